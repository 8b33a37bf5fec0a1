// The classes and texts of the host's windows and the markers of the
// messages they receive.
#pragma once

namespace host {

inline constexpr char16_t kResultMarker[] = u"B9A8638E9F624A5796B7BAFF89AD132C";
inline constexpr char16_t kTraceMarker[] = u"EC42B487ABC84B7596BAD352123F45DA";
inline constexpr unsigned kMarkerLength = 32;

inline constexpr char kHostWindowClass[] = "PellorinHostWindow";
// The library finds the trace window by these: a top-level class that holds
// "THUNDERRT6FORMDC" in any letter case, and a child of the picture-box
// class whose text is the trace-window marker.
inline constexpr char kTraceWindowClass[] = "PellorinTrace.ThunderRT6FormDC";
inline constexpr char kTracePictureBoxClass[] = "ThunderRT6PictureBoxDC";
inline constexpr char kTraceWindowText[] = "6E9283A435E84D2093E7A75619154548";

}  // namespace host
