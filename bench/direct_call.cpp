/*
 * Runs the getVal handler with no request or dispatch. A call context gets a light-mutex result
 * collector and the path, section, key and result parameters. pellorin::GetVal then runs on it
 * with a null first argument, and PackResults turns what the collector gathered into the returned
 * text.
 */
#include "bench/direct_call.h"

#include "execution/call_context.h"
#include "execution/dispatch.h"
#include "execution/result_collector.h"
#include "ini/commands/commands.h"

namespace bench {

std::u16string CallGetValDirectly(const std::u16string& path,
                                  const std::u16string& section,
                                  const std::u16string& key) {
  using pellorin::PluginString;
  pellorin::ResultCollector collector(platform::MutexKind::kLight);
  pellorin::CallContext context;
  context.Data().collector = &collector;
  auto text = [](const std::u16string& s) {
    return PluginString(s.data(), static_cast<int>(s.size()));
  };
  context.AddParam(PluginString(u"path"), text(path));
  context.AddParam(PluginString(u"section"), text(section));
  context.AddParam(PluginString(u"key"), text(key));
  context.AddParam(PluginString(u"result"), PluginString(u"val"));
  pellorin::GetVal(nullptr, context);
  PluginString packed = pellorin::PackResults(collector);
  // An empty pack returns at once, before Text() is read.
  if (packed.Length() == 0) return {};
  return std::u16string(packed.Text(),
                        static_cast<std::size_t>(packed.Length()));
}

}  // namespace bench
