/*
 * Writes the benchmark's INI files deterministically: a xorshift generator with a fixed seed
 * drives every random choice, so each run yields the same bytes. WriteRealisticIni appends whole
 * sections until the byte target is reached, then adds one last section with a known value. The
 * other writers emit fixed-pattern files. OpenOrDie ends the process with status 2 on a path it
 * cannot open, so the writers never get a null file.
 */
#include "bench/ini_data.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {
namespace {

// A small fixed-seed generator: the same file on every machine.
class Random {
 public:
  std::uint32_t Next() {
    // Xorshift64 with shifts 13, 7 and 17; the seed must be non-zero, since a zero state stays
    // zero. The high 32 bits are returned.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  // A value from 0 to n - 1 by remainder, so n must not be zero; for example, Below(5) gives 0 to
  // 4.
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenOrDie(const std::string& path, const char* mode) {
  File f(std::fopen(path.c_str(), mode));
  if (!f) {
    std::fprintf(stderr, "bench: cannot open %s\n", path.c_str());
    std::exit(2);
  }
  return f;
}

const char* const kWords[] = {"alpha", "harbour", "window", "blue",  "level",
                              "cache", "north",   "report", "quick", "engine",
                              "table", "silver",  "margin", "photo", "delta"};
constexpr std::uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

// One of five forms picked by Below(5): a number under 100000, a Windows path, three words, true
// or false, or word_section_key such as alpha_3_7. No word is longer than seven letters, so every
// form fits the 160-byte buffer.
std::string Value(Random& r, std::size_t section, std::size_t key) {
  char text[160];
  switch (r.Below(5)) {
    case 0:
      std::snprintf(text, sizeof text, "%u", r.Below(100000));
      break;
    case 1:
      std::snprintf(text, sizeof text, "C:\\Program Files\\%s\\%s%zu.dat",
                    kWords[r.Below(kWordCount)], kWords[r.Below(kWordCount)],
                    key);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%s %s %s", kWords[r.Below(kWordCount)],
                    kWords[r.Below(kWordCount)], kWords[r.Below(kWordCount)]);
      break;
    case 3:
      std::snprintf(text, sizeof text, "%s", r.Below(2) ? "true" : "false");
      break;
    default:
      std::snprintf(text, sizeof text, "%s_%zu_%zu",
                    kWords[r.Below(kWordCount)], section, key);
      break;
  }
  return text;
}

}  // namespace

RealisticIni WriteRealisticIni(const std::string& path, std::size_t bytes) {
  // The sections are counted first so that the middle one is known.
  RealisticIni info;
  File f = OpenOrDie(path, "wb");
  Random r;
  std::string text;
  std::size_t written = 0;
  std::size_t section = 0;
  std::string name;
  while (written < bytes) {
    ++section;
    text.clear();
    char line[256];
    // Six digits: section 42 gives [Module000042], and name takes characters 1 to 12, which is
    // Module000042.
    std::snprintf(line, sizeof line, "[Module%06zu]\r\n", section);
    name.assign(line + 1, line + 13);
    text += line;
    std::snprintf(line, sizeof line, "; settings of the %s module\r\n",
                  kWords[r.Below(kWordCount)]);
    text += line;
    // Each section has 20 to 40 keys, and about one key in twelve is preceded by a comment line.
    std::uint32_t keys = 20 + r.Below(21);
    for (std::uint32_t k = 0; k < keys; ++k) {
      if (r.Below(12) == 0) {
        std::snprintf(line, sizeof line, ";%s %s\r\n",
                      kWords[r.Below(kWordCount)], kWords[r.Below(kWordCount)]);
        text += line;
      }
      const bool lookup = k == 7;
      // Any key other than key07 is indented about one time in four.
      const char* indent = (!lookup && r.Below(4) == 0) ? "    " : "";
      static const char* const kEquals[] = {"=", " = ", " =", "= ", "  =  "};
      const char* eq = kEquals[r.Below(5)];
      std::string value = Value(r, section, k);
      std::snprintf(line, sizeof line, "%skey%02u%s%s\r\n", indent, k, eq,
                    value.c_str());
      text += line;
    }
    text += "\r\n";
    // Only whole sections are written, so the file overshoots bytes by up to one section. With
    // bytes of zero, only the last section below is written.
    std::fwrite(text.data(), 1, text.size(), f.get());
    written += text.size();
  }
  // The last section answers the read benchmark with a value of its own.
  ++section;
  text.clear();
  char line[256];
  std::snprintf(line, sizeof line, "[Module%06zu]\r\n", section);
  text += line;
  info.last_section.assign(line + 1, line + 13);
  for (std::uint32_t k = 0; k < 20; ++k) {
    // The last section has 20 keys, with key07 spaced as "key07 = " and holding kLastValue, and no
    // blank line after it.
    if (k == 7) {
      std::snprintf(line, sizeof line, "key07 = %s\r\n", kLastValue);
    } else {
      std::snprintf(line, sizeof line, "key%02u=%s\r\n", k,
                    Value(r, section, k).c_str());
    }
    text += line;
  }
  std::fwrite(text.data(), 1, text.size(), f.get());
  written += text.size();
  // release hands the file to fclose once, so the deleter does not close it again; a failed close
  // ends the process with status 2.
  if (std::fclose(f.release()) != 0) std::exit(2);

  char middle[32];
  // The count includes the last section: 101 sections give Module000050.
  std::snprintf(middle, sizeof middle, "Module%06zu", section / 2);
  info.middle_section = middle;
  info.sections = section;
  info.bytes = written;
  return info;
}

void WriteManySections(const std::string& path, std::size_t count) {
  File f = OpenOrDie(path, "wb");
  for (std::size_t i = 1; i <= count; ++i) {
    std::fprintf(f.get(), "[S%06zu]\r\na=%zu\r\nb = two\r\nc= three\r\n\r\n", i,
                 i);
  }
}

void WriteManyKeys(const std::string& path, std::size_t count) {
  File f = OpenOrDie(path, "wb");
  std::fprintf(f.get(), "[Before]\r\nx=1\r\n\r\n[Big]\r\n");
  for (std::size_t i = 1; i <= count; ++i) {
    std::fprintf(f.get(), "k%06zu = value %zu\r\n", i, i);
  }
  std::fprintf(f.get(), "\r\n[After]\r\ny=2\r\n");
}

void WriteTinyIni(const std::string& path) {
  File f = OpenOrDie(path, "wb");
  std::fputs(
      "; a small settings file\r\n"
      "[General]\r\n"
      "Title = Harbour log\r\n"
      "Width=800\r\n"
      "Height=600\r\n"
      "\r\n"
      "[Main]\r\n"
      "Color=Blue\r\n"
      "Size = 12\r\n"
      "Font = Courier New\r\n"
      "\r\n"
      "[Paths]\r\n"
      "Data=C:\\data\\harbour\r\n"
      "Logs=C:\\data\\logs\r\n",
      f.get());
}

bool CopyFile(const std::string& from, const std::string& to) {
  File in(std::fopen(from.c_str(), "rb"));
  File out(std::fopen(to.c_str(), "wb"));
  // Both files are opened before the check, so when one fails, the destination may already be
  // created and left behind.
  if (!in || !out) return false;
  std::unique_ptr<char[]> block(new char[1 << 20]);
  std::size_t n;
  while ((n = std::fread(block.get(), 1, 1 << 20, in.get())) > 0) {
    if (std::fwrite(block.get(), 1, n, out.get()) != n) return false;
  }
  return std::fclose(out.release()) == 0;
}

std::size_t FileSize(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  // Returns 0 when the file cannot be opened; otherwise the size comes from seeking to the end.
  if (!f) return 0;
  std::fseek(f.get(), 0, SEEK_END);
  return static_cast<std::size_t>(std::ftell(f.get()));
}

}  // namespace bench
