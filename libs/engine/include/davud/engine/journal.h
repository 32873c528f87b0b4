#pragma once
// The command journal: the id and parameters of every journaled command that
// ran successfully, oldest first, kept in memory only. Bounded in both
// directions: at most 10,000 entries, and parameters whose compact JSON text
// passes 64 KiB are kept as the marker {"__truncated__": true}.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/json/writer.h"

namespace davud_engine {

namespace journal_params {

// A byte sink that takes at most 65,536 bytes in total; the measure of a
// parameter value's compact text.
class Bounded final : public davud_json::Sink {
 public:
  static constexpr std::size_t kCap = 65'536;

  // Takes what fits; fails with "journal entry cap" when a byte is refused.
  std::expected<void, std::string> write_all(std::string_view bytes);
  // The Sink form: a refusal is remembered, later bytes are dropped.
  void write(std::string_view bytes) override;

  bool refused() const { return refused_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<char> bytes_;
  bool refused_ = false;
};

// True when the value's compact JSON text is at most 65,536 bytes long.
bool fits(const nlohmann::ordered_json& params);

}  // namespace journal_params

struct JournalEntry {
  std::string id;
  std::shared_ptr<const nlohmann::ordered_json> params;  // a copy, or the marker
};

class Journal {
 public:
  static constexpr std::size_t kMaxEntries = 10'000;

  void append(std::string_view id, const nlohmann::ordered_json& params);
  const std::deque<JournalEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

  // {"__truncated__": true}
  static nlohmann::ordered_json marker();

 private:
  std::deque<JournalEntry> entries_;
};

}  // namespace davud_engine
