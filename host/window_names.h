// The classes and texts of the host's windows and the markers of the
// messages they receive.
#pragma once
#include "pellorin.h"

namespace host {

inline constexpr char16_t kResultMarker[] = u"" PELLORIN_RESULT_MARKER;
inline constexpr char16_t kTraceMarker[] = u"" PELLORIN_TRACE_MARKER;
inline constexpr unsigned kMarkerLength = PELLORIN_MARKER_LENGTH;

inline constexpr char kHostWindowClass[] = "PellorinHostWindow";
// The library finds the trace window by these: a top-level class that holds
// the form class in any letter case, and a child of the picture-box class
// whose text is the trace-window marker.
inline constexpr char kTraceWindowClass[] = "PellorinTrace.ThunderRT6FormDC";
inline constexpr char kTracePictureBoxClass[] =
    PELLORIN_TRACE_PICTURE_BOX_CLASS;
inline constexpr char kTraceWindowText[] = PELLORIN_TRACE_WINDOW_MARKER;

}  // namespace host
