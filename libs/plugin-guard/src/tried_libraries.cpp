#include "tried_libraries.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "davud/json/codec.h"
#include "davud/json/mapping.h"
#include "davud/plugin_formats/kept_file.h"

namespace davud_plugin_guard::library::tried_libraries_detail {

namespace {

// One entry of the record: the path, [device, inode, size, modified,
// changed] (the times in nanoseconds), and for a load that did not come back
// loaded what came of it and why; a trial of a load into a namespace apart
// says so. An earlier release wrote the first two alone, as an array, for
// the loads that came back loaded.
struct KeptTrialRow {
  std::string path;
  std::vector<std::int64_t> facts;
  std::string outcome;  // empty: loaded
  std::string reason;
  bool apart = false;
};

}  // namespace

}  // namespace davud_plugin_guard::library::tried_libraries_detail

namespace davud_json {

template <>
struct Mapping<davud_plugin_guard::library::tried_libraries_detail::KeptTrialRow> {
  static constexpr std::string_view expecting = "a tried library";
  static void map(auto& io, auto& row) {
    io.required("path", row.path);
    io.required("file", row.facts);
    io.omissible("outcome", row.outcome);
    io.omissible("reason", row.reason);
    io.omissible("apart", row.apart);
  }
};

template <>
struct Codec<davud_plugin_guard::library::tried_libraries_detail::KeptTrialRow> {
  using Row = davud_plugin_guard::library::tried_libraries_detail::KeptTrialRow;
  static void write(Writer& writer, const Row& row) { write_mapped(writer, row); }
  static Result<Row> read(Reader& reader) { return read_mapped<Row>(reader); }
};

}  // namespace davud_json

namespace davud_plugin_guard::library::tried_libraries_detail {

namespace {

namespace fs = std::filesystem;

// A few thousand libraries at most; anything far larger is not a record.
constexpr std::uintmax_t kMaxRecordBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxEntries = 8192;
// The loader's words are a line or two; more is not kept.
constexpr std::size_t kMaxReasonBytes = 1024;

// The outcomes as the record names them; Loaded is left unnamed.
constexpr std::array<std::pair<Outcome, std::string_view>, 3> kOutcomeWords{{
    {Outcome::Failed, "failed"},
    {Outcome::Crashed, "crashed"},
    {Outcome::Stopped, "stopped"},
}};

std::string_view word_of(Outcome outcome) {
  for (const auto& [kind, word] : kOutcomeWords) {
    if (kind == outcome) return word;
  }
  return {};
}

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

std::vector<Tried> read(const std::filesystem::path& file) {
  std::vector<Tried> record;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxRecordBytes) return record;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto rows = davud_json::from_text<std::vector<KeptTrialRow>>(text);
  if (!rows) return record;
  for (auto& row : *rows) {
    if (row.path.empty() || row.facts.size() != 5 || record.size() >= kMaxEntries) continue;
    Tried tried{{std::move(row.path), row.facts[0], row.facts[1], row.facts[2], row.facts[3], row.facts[4]}};
    tried.apart = row.apart;
    if (!row.outcome.empty()) {
      const auto known = std::ranges::find(kOutcomeWords, std::string_view(row.outcome),
                                           &std::pair<Outcome, std::string_view>::second);
      // An outcome this release does not know is no verdict: the library is tried again.
      if (known == kOutcomeWords.end()) continue;
      tried.outcome = known->first;
      tried.reason = std::move(row.reason);
      if (tried.reason.size() > kMaxReasonBytes) tried.reason.resize(kMaxReasonBytes);
    }
    record.push_back(std::move(tried));
  }
  return record;
}

namespace {

bool write_record(const std::filesystem::path& file, const std::vector<Tried>& record) {
  std::vector<KeptTrialRow> rows;
  rows.reserve(record.size());
  for (const Tried& kept : record) {
    const FileIdentity& facts = kept.file;
    KeptTrialRow row{facts.path,
                     {facts.device, facts.inode, facts.size, facts.modified_ns, facts.changed_ns},
                     std::string(word_of(kept.outcome)),
                     kept.outcome == Outcome::Loaded ? std::string() : kept.reason.substr(0, kMaxReasonBytes),
                     kept.apart};
    rows.push_back(std::move(row));
  }
  return davud_plugin_formats::replace_file(file, davud_json::to_text(rows) + "\n").has_value();
}

}  // namespace

bool add(const std::filesystem::path& file, const Tried& tried) {
  std::vector<Tried> record = read(file);
  std::erase_if(record, [&](const Tried& kept) { return kept.file.path == tried.file.path && kept.apart == tried.apart; });
  // The oldest go first once the record is full.
  if (record.size() >= kMaxEntries) record.erase(record.begin(), record.begin() + (record.size() - kMaxEntries + 1));
  record.push_back(tried);
  return write_record(file, record);
}

bool remove_all_of(const std::filesystem::path& file, Outcome outcome) {
  std::vector<Tried> record = read(file);
  if (std::erase_if(record, [&](const Tried& kept) { return kept.outcome == outcome; }) == 0) return true;
  return write_record(file, record);
}

}  // namespace davud_plugin_guard::library::tried_libraries_detail
