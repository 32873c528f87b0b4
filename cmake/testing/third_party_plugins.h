#pragma once
// Another maker's plug-ins for the tests that host real ones: bundles of
// Debian's zam-plugins package (scripts/setup keeps it in a cache folder),
// unpacked into a folder of the test's own, never into the system's.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace davud_testing {

// Unpacks the package's `members` ("usr/lib/clap/ZamHeadX2.clap", ...) under
// `root`; false when the package is missing or could not be unpacked.
inline bool unpack_third_party(const std::filesystem::path& package, const std::filesystem::path& root,
                               const std::vector<std::string>& members) {
  if (!std::filesystem::exists(package)) return false;
  std::filesystem::create_directories(root);
  std::string command = "dpkg-deb --fsys-tarfile '" + package.string() + "' | tar -x -C '" + root.string() + "'";
  for (const auto& member : members) command += " './" + member + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace davud_testing
