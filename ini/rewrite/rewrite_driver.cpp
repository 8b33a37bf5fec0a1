/*
 * Decides whether the rewritten text reads in the same encoding as the text read.
 */
#include "ini/rewrite/rewrite_driver.h"

namespace pellorin {

bool KeepsReading(const IniReader& in, IniWriter& out) {
  if (HasMark(in.Encoding()) || HasMark(out.Encoding())) return true;
  const UnmarkedReading read = in.Reading();
  const UnmarkedReading written = out.WrittenReading();
  // An undecided output, or an undecided input that became code-page text, keeps the reading.
  return written == UnmarkedReading::kUndecided || written == read ||
         (read == UnmarkedReading::kUndecided &&
          written == UnmarkedReading::kCodePage);
}

}  // namespace pellorin
