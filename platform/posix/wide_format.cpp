// The stand-in's bounded wide formatter, following the Microsoft C runtime's
// wide conventions: %s and %c take UTF-16 text, %hs / %S narrow text; %d,
// %i, %u, %o, %x, %X with flags, width and precision (also '*'); %p prints
// the pointer as %08X would on a 32-bit system; %% a percent sign.
#include "platform/wide_format.h"

#include <cstdint>
#include <string>

namespace platform {
namespace {

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  enum class Size { kDefault, kShort, kLong, kLongLong } size = Size::kDefault;
  bool narrow = false;  // h or S / C: narrow text
  bool wide = false;    // l or w: wide text
};

void Pad(std::u16string* out, int n, Unit fill) {
  if (n > 0) out->append(static_cast<std::size_t>(n), fill);
}

// Places body with its sign/prefix in a field of spec.width.
void EmitField(std::u16string* out, const Spec& spec,
               const std::u16string& prefix, const std::u16string& body,
               bool zero_pad) {
  const int len = static_cast<int>(prefix.size() + body.size());
  const int pad = spec.width - len;
  if (spec.left) {
    out->append(prefix);
    out->append(body);
    Pad(out, pad, u' ');
  } else if (zero_pad) {
    out->append(prefix);
    Pad(out, pad, u'0');
    out->append(body);
  } else {
    Pad(out, pad, u' ');
    out->append(prefix);
    out->append(body);
  }
}

void EmitInteger(std::u16string* out, const Spec& spec, Unit conv,
                 std::uint64_t magnitude, bool negative) {
  const unsigned base = conv == u'o'                     ? 8
                        : (conv == u'x' || conv == u'X') ? 16
                                                         : 10;
  const char* digits = conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string body;
  for (std::uint64_t v = magnitude; v != 0; v /= base) {
    body.insert(body.begin(), static_cast<Unit>(digits[v % base]));
  }
  // A precision of 0 prints no digits for the value 0.
  if (magnitude == 0 && spec.precision != 0) body = u"0";
  if (spec.precision > static_cast<int>(body.size())) {
    body.insert(0, static_cast<std::size_t>(spec.precision) - body.size(),
                u'0');
  }
  std::u16string prefix;
  if (negative) {
    prefix = u"-";
  } else if (conv == u'd' || conv == u'i') {
    if (spec.plus) {
      prefix = u"+";
    } else if (spec.space) {
      prefix = u" ";
    }
  }
  if (spec.alt && magnitude != 0) {
    if (conv == u'x') prefix += u"0x";
    if (conv == u'X') prefix += u"0X";
  }
  if (spec.alt && conv == u'o' && (body.empty() || body[0] != u'0')) {
    body.insert(body.begin(), u'0');
  }
  EmitField(out, spec, prefix, body,
            spec.zero && !spec.left && spec.precision < 0);
}

void EmitText(std::u16string* out, const Spec& spec, std::u16string text) {
  if (spec.precision >= 0 &&
      static_cast<std::size_t>(spec.precision) < text.size()) {
    text.resize(static_cast<std::size_t>(spec.precision));
  }
  EmitField(out, spec, u"", text, spec.zero && !spec.left);
}

int ReadNumber(const Unit** p) {
  int n = 0;
  while (**p >= u'0' && **p <= u'9') {
    if (n < 100000000) n = n * 10 + (**p - u'0');
    ++*p;
  }
  return n;
}

}  // namespace

int FormatWide(Unit* buf, std::size_t count, const Unit* format, va_list args) {
  if (format == nullptr || (buf == nullptr && count != 0)) return -1;
  va_list ap;
  va_copy(ap, args);
  std::u16string out;
  for (const Unit* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    const Unit* start = p++;
    Spec spec;
    for (;; ++p) {
      if (*p == u'-') {
        spec.left = true;
      } else if (*p == u'+') {
        spec.plus = true;
      } else if (*p == u' ') {
        spec.space = true;
      } else if (*p == u'#') {
        spec.alt = true;
      } else if (*p == u'0') {
        spec.zero = true;
      } else {
        break;
      }
    }
    if (*p == u'*') {
      spec.width = va_arg(ap, int);
      if (spec.width < 0) {
        spec.left = true;
        spec.width = -spec.width;
      }
      ++p;
    } else {
      spec.width = ReadNumber(&p);
    }
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        spec.precision = va_arg(ap, int);
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        spec.precision = ReadNumber(&p);
      }
    }
    if (*p == u'h') {
      spec.size = Spec::Size::kShort;
      spec.narrow = true;
      ++p;
    } else if (*p == u'l' && p[1] == u'l') {
      spec.size = Spec::Size::kLongLong;
      p += 2;
    } else if (*p == u'l' || *p == u'w') {
      spec.size = Spec::Size::kLong;
      spec.wide = true;
      ++p;
    } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
      spec.size = Spec::Size::kLongLong;
      p += 3;
    } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
      p += 3;
    }
    const Unit conv = *p;
    switch (conv) {
      case u'd':
      case u'i': {
        std::int64_t v;
        if (spec.size == Spec::Size::kLongLong) {
          v = va_arg(ap, long long);
        } else if (spec.size == Spec::Size::kShort) {
          v = static_cast<short>(va_arg(ap, int));
        } else {
          // long is 32 bits on Windows, as int is.
          v = spec.size == Spec::Size::kLong
                  ? static_cast<std::int32_t>(va_arg(ap, long))
                  : va_arg(ap, int);
        }
        const bool negative = v < 0;
        const std::uint64_t magnitude = negative
                                            ? ~static_cast<std::uint64_t>(v) + 1
                                            : static_cast<std::uint64_t>(v);
        EmitInteger(&out, spec, conv, magnitude, negative);
        break;
      }
      case u'u':
      case u'o':
      case u'x':
      case u'X': {
        std::uint64_t v;
        if (spec.size == Spec::Size::kLongLong) {
          v = va_arg(ap, unsigned long long);
        } else if (spec.size == Spec::Size::kShort) {
          v = static_cast<unsigned short>(va_arg(ap, unsigned));
        } else {
          v = spec.size == Spec::Size::kLong
                  ? static_cast<std::uint32_t>(va_arg(ap, unsigned long))
                  : va_arg(ap, unsigned);
        }
        EmitInteger(&out, spec, conv, v, false);
        break;
      }
      case u'p': {
        Spec hex;
        hex.precision = 8;
        hex.width = spec.width;
        hex.left = spec.left;
        const auto v = reinterpret_cast<std::uintptr_t>(va_arg(ap, void*));
        EmitInteger(&out, hex, u'X', static_cast<std::uint32_t>(v), false);
        break;
      }
      case u'c':
      case u'C': {
        const int v = va_arg(ap, int);
        const bool narrow = (conv == u'C') ? !spec.wide : spec.narrow;
        const Unit u =
            narrow ? static_cast<unsigned char>(v) : static_cast<Unit>(v);
        EmitText(&out, spec, std::u16string(1, u));
        break;
      }
      case u's':
      case u'S': {
        const bool narrow = (conv == u'S') ? !spec.wide : spec.narrow;
        std::u16string text;
        if (narrow) {
          const char* s = va_arg(ap, const char*);
          if (s == nullptr) s = "(null)";
          for (; *s != '\0'; ++s)
            text.push_back(static_cast<unsigned char>(*s));
        } else {
          const Unit* s = va_arg(ap, const Unit*);
          text = s != nullptr ? std::u16string(s) : std::u16string(u"(null)");
        }
        EmitText(&out, spec, std::move(text));
        break;
      }
      case u'%':
        out.push_back(u'%');
        break;
      default:
        // Not a conversion we know: keep the text as it was written.
        out.append(start, static_cast<std::size_t>(p - start) + (conv != 0));
        if (conv == 0) --p;
        break;
    }
  }
  va_end(ap);
  const std::size_t n = out.size();
  const std::size_t copy = n < count ? n : count;
  if (copy != 0) out.copy(buf, copy);
  if (n > count) return -1;
  if (n < count) buf[n] = 0;
  return static_cast<int>(n);
}

}  // namespace platform
