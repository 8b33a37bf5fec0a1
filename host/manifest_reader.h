// What the host takes from the plug-in's XML manifest: the meaning of each
// return code and the OUT parameters of each command.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

struct ManifestCommand {
  std::string name;                     // UTF-8
  std::vector<std::string> params;      // UTF-8, in declaration order
  std::vector<std::string> out_params;  // the OUT ones among them
};

struct Manifest {
  std::map<std::int32_t, std::string> error_texts;  // code -> UTF-8 text
  std::vector<ManifestCommand> commands;

  // The command named `name` compared without regard to ASCII case, as the
  // library compares command names; null when there is none.
  const ManifestCommand* FindCommand(const std::string& name) const;

  // "2  INI file not found." for a declared code.
  std::string DescribeCode(std::int32_t code) const;
};

// Reads the manifest line by line; lines it does not know are skipped.
Manifest ReadManifest(const std::u16string& xml);

// The manifest text as UTF-8: units below 256 are its UTF-8 bytes.
std::string ManifestBytes(const std::u16string& xml);

// ASCII-only case folding, the comparison the library uses for names.
bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace host
