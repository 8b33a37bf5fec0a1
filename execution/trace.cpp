// Trace lines to the trace window, and the search for that window by its
// classes and the marker text of its picture box.
#include <cstdarg>

#include "execution/delivery_gate.h"
#include "execution/host_messaging.h"
#include "foundation/field_packet.h"
#include "pellorin.h"
#include "platform/window.h"
#include "plugin/properties.h"

namespace pellorin {

namespace {

constexpr int kNameBuffer = 261;
const char kFormClass[] = PELLORIN_TRACE_FORM_CLASS;
const char kPictureBoxClass[] = PELLORIN_TRACE_PICTURE_BOX_CLASS;

// A window's class name or text, read by one of the two window calls and
// trimmed.
template <class Read>
PluginString TrimmedName(platform::Window w, Read read) {
  char buf[kNameBuffer] = {};
  read(w, buf, kNameBuffer);
  PluginString s(buf);
  s.Trim();
  return s;
}

PluginString ClassOf(platform::Window w) {
  return TrimmedName(w, platform::WindowClassName);
}

PluginString TextOf(platform::Window w) {
  return TrimmedName(w, platform::WindowText);
}

bool HasMarkedPictureBox(platform::Window form) {
  const PluginString picture_box(kPictureBoxClass);
  const PluginString marker(TRACE_WINDOW_MARKER);
  for (platform::Window c =
           platform::RelatedWindow(form, platform::WindowRelation::kChild);
       c != 0;
       c = platform::RelatedWindow(c, platform::WindowRelation::kNext)) {
    if (ClassOf(c).Compare(picture_box) == 0 &&
        TextOf(c).Compare(marker) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The first trace window in Z order that belongs to the host's own process,
// or else the first of any process: several hosts on one desktop each see
// their own lines, and a trace viewer of its own still sees them all.
platform::Window FindTraceWindow() {
  const PluginString form_class(kFormClass);
  // The handle is a 32-bit value; compare it as such.
  const platform::Window host = static_cast<std::uint32_t>(HostWindow());
  platform::Window first = 0;
  for (platform::Window w = platform::RelatedWindow(
           platform::DesktopWindow(), platform::WindowRelation::kChild);
       w != 0;
       w = platform::RelatedWindow(w, platform::WindowRelation::kNext)) {
    PluginString cls = ClassOf(w);
    cls.MakeUpper();
    if (cls.Find(form_class) < 0 || w == host) continue;
    if (!HasMarkedPictureBox(w)) continue;
    if (platform::WindowOfThisProcess(w)) return w;
    if (first == 0) first = w;
  }
  return first;
}

void TraceText(const PluginString& text, const PluginString& colour) {
  DeliveryGate gate;
  if (!gate.Open()) return;
  const platform::Window window = FindTraceWindow();
  if (window == 0) return;
  const PluginString packet =
      colour.IsEmpty()
          ? WriteFieldPacket(PluginString("Text"), {text})
          : WriteFieldPacket(PluginString("Text"),
                             {text, PluginString("Color"), colour});
  PostHostMessage(TRACE_MARKER, window, packet);
}

void Trace(const Unit* format, ...) {
  PluginString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  TraceText(text, PluginString());
}

}  // namespace pellorin
