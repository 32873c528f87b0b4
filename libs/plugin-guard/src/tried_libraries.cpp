#include "tried_libraries.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "davud/json/codec.h"
#include "davud/plugin_formats/kept_file.h"

namespace davud_plugin_guard::library::tried_libraries_detail {

namespace {

namespace fs = std::filesystem;

// A few thousand libraries at most; anything far larger is not a record.
constexpr std::uintmax_t kMaxRecordBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxEntries = 8192;

// Each entry [path, [device, inode, size, modified, changed]], the times in
// nanoseconds.
using TriedEntries = std::vector<std::pair<std::string, std::vector<std::int64_t>>>;

std::int64_t nanoseconds_of(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileIdentity identity_of(const std::string& path) {
  FileIdentity identity{path};
  struct stat facts{};
  if (::stat(path.c_str(), &facts) == 0) {
    identity.device = static_cast<std::int64_t>(facts.st_dev);
    identity.inode = static_cast<std::int64_t>(facts.st_ino);
    identity.size = static_cast<std::int64_t>(facts.st_size);
    identity.modified_ns = nanoseconds_of(facts.st_mtim);
    identity.changed_ns = nanoseconds_of(facts.st_ctim);
  }
  return identity;
}

std::vector<FileIdentity> read(const std::filesystem::path& file) {
  std::vector<FileIdentity> record;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxRecordBytes) return record;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto entries = davud_json::from_text<TriedEntries>(text);
  if (!entries) return record;
  for (auto& [path, facts] : *entries) {
    if (path.empty() || facts.size() != 5 || record.size() >= kMaxEntries) continue;
    record.push_back({std::move(path), facts[0], facts[1], facts[2], facts[3], facts[4]});
  }
  return record;
}

bool add(const std::filesystem::path& file, const FileIdentity& tried) {
  std::vector<FileIdentity> record = read(file);
  std::erase_if(record, [&](const FileIdentity& kept) { return kept.path == tried.path; });
  // The oldest go first once the record is full.
  if (record.size() >= kMaxEntries) record.erase(record.begin(), record.begin() + (record.size() - kMaxEntries + 1));
  record.push_back(tried);
  TriedEntries entries;
  entries.reserve(record.size());
  for (const FileIdentity& kept : record) {
    entries.emplace_back(kept.path, std::vector<std::int64_t>{kept.device, kept.inode, kept.size, kept.modified_ns,
                                                              kept.changed_ns});
  }
  return davud_plugin_formats::replace_file(file, davud_json::to_text(entries) + "\n").has_value();
}

}  // namespace davud_plugin_guard::library::tried_libraries_detail
