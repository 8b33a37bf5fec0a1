/*
 * Reads the plug-in manifest by plain string search instead of an XML parser. The text is turned
 * into UTF-8 bytes and split on newlines, and any line whose first non-space text opens an error,
 * command or parameter tag has its quoted attributes pulled out. A parameter line belongs to the
 * most recently read command, so the order of lines matters, and a tag missing a needed attribute
 * is skipped without notice. Error descriptions are percent-decoded and names XML-decoded; command
 * lookup folds only ASCII case.
 */
#include "host/manifest_reader.h"

#include <cstdlib>

#include "client/utf8.h"

namespace host {

using pellorin_client::Utf16ToUtf8;
using pellorin_client::Utf8ToUtf16;
namespace {

// The raw value of attribute `name` in a tag line, or false when absent.
bool Attribute(const std::string& line, const std::string& name,
               std::string* value) {
  // The leading space and the '="' anchor the match, so "name" does not match inside "filename=";
  // the value ends at the next '"', which is why names escape quotes as entities.
  const std::string key = " " + name + "=\"";
  const auto start = line.find(key);
  if (start == std::string::npos) return false;
  const auto from = start + key.size();
  const auto end = line.find('"', from);
  if (end == std::string::npos) return false;
  *value = line.substr(from, end - from);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Descriptions are percent-encoded UTF-8.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a complete %XX escape is decoded; a '%' not followed by two hex digits is kept, so
    // "100%" stays "100%".
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      // "%27" gives 2*16+7 = 39, an apostrophe; "%c3%a9" gives two bytes that together form one
      // UTF-8 character.
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 +
                                      HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Names carry the five XML entities; everything else is UTF-8 already.
std::string XmlDecode(const std::string& text) {
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&quot;", '"'},
                   {"&amp;", '&'},
                   {"&apos;", '\''},
                   {"&lt;", '<'},
                   {"&gt;", '>'}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        const std::string entity = e.entity;
        if (text.compare(i, entity.size(), entity) == 0) {
          out.push_back(e.c);
          // One less than the entity's length, because the loop's ++i steps past the last
          // character.
          i += entity.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    // An '&' that starts none of the five entities is copied as it stands.
    if (!replaced) out.push_back(text[i]);
  }
  return out;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b) {
  // Only a to z are folded, so non-ASCII UTF-8 bytes must match exactly.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

const ManifestCommand* Manifest::FindCommand(const std::string& name) const {
  for (const auto& c : commands) {
    if (EqualNoCase(c.name, name)) return &c;
  }
  return nullptr;
}

std::string Manifest::DescribeCode(std::int32_t code) const {
  std::string text;
  if (code == 0) {
    text = "Success.";
  } else {
    const auto found = error_texts.find(code);
    // Code 0 always reads "Success.", even if the manifest declares a text for it.
    text = found == error_texts.end() ? "Unknown return code." : found->second;
  }
  // Code and text are separated by two spaces: 3 gives "3  Can't open the file for writing.".
  return std::to_string(code) + "  " + text;
}

std::string ManifestBytes(const std::u16string& xml) {
  std::string out;
  for (char16_t u : xml) {
    // A unit below 256 is taken as a single byte, so a manifest whose UTF-8 bytes were widened one
    // per unit comes back as its UTF-8; higher units are encoded as UTF-8.
    if (u < 256) {
      out.push_back(static_cast<char>(u));
    } else {
      out += Utf16ToUtf8(std::u16string(1, u));
    }
  }
  return out;
}

Manifest ReadManifest(const std::u16string& xml) {
  Manifest manifest;
  const std::string bytes = ManifestBytes(xml);
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    // at moves past the newline; a last line with no '\n' takes the rest of the text and ends the
    // loop.
    at = end + 1;
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    std::string value;
    // Each tag prefix includes the following space, so "<errors>" is not taken for "<error ".
    if (line.compare(first, 7, "<error ") == 0) {
      std::string code;
      if (Attribute(line, "code", &code) &&
          Attribute(line, "description", &value)) {
        // atol turns a non-numeric code into 0; a later line with the same code overwrites the
        // earlier text.
        manifest
            .error_texts[static_cast<std::int32_t>(std::atol(code.c_str()))] =
            PercentDecode(value);
      }
    } else if (line.compare(first, 9, "<command ") == 0) {
      if (Attribute(line, "name", &value)) {
        // Duplicate names are kept as separate entries, and FindCommand returns the first of them.
        manifest.commands.push_back({XmlDecode(value), {}, {}});
      }
    } else if (line.compare(first, 11, "<parameter ") == 0) {
      std::string type;
      // A parameter that comes before any command line is dropped.
      if (!manifest.commands.empty() && Attribute(line, "name", &value)) {
        ManifestCommand& command = manifest.commands.back();
        command.params.push_back(XmlDecode(value));
        // Only the exact uppercase type "OUT" marks an OUT parameter.
        if (Attribute(line, "type", &type) && type == "OUT") {
          command.out_params.push_back(command.params.back());
        }
      }
    }
  }
  return manifest;
}

}  // namespace host
