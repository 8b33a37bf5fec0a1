// The stand-in's bounded wide formatter, following the Microsoft C runtime's
// wide conventions for what the library formats: %s (also %ls) takes UTF-16
// text and %c one unit; %d, %i, %u, %o, %x, %X take a 32-bit integer with
// flags, width and precision; %% is a percent sign. Integers go through the
// C library's own snprintf; only the UTF-16 text is placed here.
#include "platform/wide_format.h"

#include <cstdio>
#include <string>

namespace platform {
namespace {

// One conversion as written: its flags, width and precision in ASCII, for
// snprintf, and the same read as numbers for text.
struct Spec {
  std::string text = "%";
  bool left = false;
  int width = 0;
  int precision = -1;
};

// Integers: the conversion's own spec and the 32-bit argument to snprintf.
void AppendInteger(const Spec& spec, char conversion, int value,
                   std::u16string* out) {
  char digits[64];
  const std::string format = spec.text + conversion;
  const int n = std::snprintf(digits, sizeof digits, format.c_str(), value);
  for (int i = 0; i < n && i < static_cast<int>(sizeof digits) - 1; ++i) {
    out->push_back(static_cast<Unit>(static_cast<unsigned char>(digits[i])));
  }
}

// UTF-16 text, cut to the precision and padded with blanks to the width.
void AppendText(const Spec& spec, const Unit* text, std::size_t length,
                std::u16string* out) {
  if (spec.precision >= 0 &&
      length > static_cast<std::size_t>(spec.precision)) {
    length = static_cast<std::size_t>(spec.precision);
  }
  const std::size_t pad =
      static_cast<std::size_t>(spec.width) > length ? spec.width - length : 0;
  if (!spec.left) out->append(pad, u' ');
  out->append(text, length);
  if (spec.left) out->append(pad, u' ');
}

}  // namespace

int FormatWide(Unit* buf, std::size_t count, const Unit* format, va_list args) {
  std::u16string out;
  for (const Unit* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    Spec spec;
    for (++p;
         *p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0';
         ++p) {
      spec.left = spec.left || *p == u'-';
      spec.text.push_back(static_cast<char>(*p));
    }
    for (; *p >= u'0' && *p <= u'9'; ++p) {
      spec.width = spec.width * 10 + (*p - u'0');
      spec.text.push_back(static_cast<char>(*p));
    }
    if (*p == u'.') {
      spec.precision = 0;
      spec.text.push_back('.');
      for (++p; *p >= u'0' && *p <= u'9'; ++p) {
        spec.precision = spec.precision * 10 + (*p - u'0');
        spec.text.push_back(static_cast<char>(*p));
      }
    }
    if (*p == u'l' || *p == u'w') ++p;  // wide text is the default here
    switch (*p) {
      case u'd':
      case u'i':
      case u'u':
      case u'o':
      case u'x':
      case u'X':
        AppendInteger(spec, static_cast<char>(*p), va_arg(args, int), &out);
        break;
      case u's': {
        const Unit* text = va_arg(args, const Unit*);
        if (text == nullptr) text = u"(null)";
        std::size_t length = 0;
        while (text[length] != 0) ++length;
        AppendText(spec, text, length, &out);
        break;
      }
      case u'c': {
        const Unit unit = static_cast<Unit>(va_arg(args, int));
        AppendText(spec, &unit, 1, &out);
        break;
      }
      case u'%':
        out.push_back(u'%');
        break;
      case 0:
        --p;  // a lone "%" at the end
        break;
      default:
        out.push_back(*p);  // not a conversion of ours: kept as it stands
    }
  }
  if (out.size() > count) return -1;
  out.copy(buf, out.size());
  if (out.size() < count) buf[out.size()] = 0;
  return static_cast<int>(out.size());
}

}  // namespace platform
