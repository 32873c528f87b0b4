/*
 * Keeps a list of recent entries, each an id with its JSON parameters, bounded both in entry size
 * and in number. The parameters are first written as compact JSON into a sink that counts against
 * a byte cap, only to learn whether they fit. Those that do not are replaced by a small marker
 * object, so the entry itself is still recorded.
 */
#include "davud/engine/journal.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/json/value_writer.h"

namespace davud_engine {

namespace journal_params {

std::expected<void, std::string> Bounded::write_all(std::string_view bytes) {
  if (bytes.empty()) return {};
  // The inner min keeps this unsigned subtraction from wrapping below zero.
  const std::size_t room = kCap - std::min(kCap, bytes_.size());
  const std::size_t taken = std::min(room, bytes.size());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  if (taken < bytes.size()) return std::unexpected(std::string("journal entry cap"));
  return {};
}

void Bounded::write(std::string_view bytes) {
  // A refusal is final: a later, shorter write must not be accepted after a gap.
  if (refused_) return;
  if (!write_all(bytes)) refused_ = true;
}

bool fits(const nlohmann::ordered_json& params) {
  Bounded sink;
  {
    davud_json::TextWriter writer(sink, davud_json::Layout::Compact);
    // Stops as soon as the sink has refused a byte, so a huge value costs no
    // more than the cap.
    davud_json::write_value(writer, params, [&] { return sink.refused(); });
    // Flushing can hand over bytes the writer still holds, so the verdict is read only after it.
    if (!sink.refused()) writer.flush();
  }
  return !sink.refused();
}

}  // namespace journal_params

nlohmann::ordered_json Journal::marker() {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["__truncated__"] = true;
  return out;
}

void Journal::append(std::string_view id, const nlohmann::ordered_json& params) {
  entries_.push_back(JournalEntry{
      std::string(id), std::make_shared<const nlohmann::ordered_json>(journal_params::fits(params) ? params : marker())});
  // Each call adds one entry, so dropping one from the front restores the limit.
  if (entries_.size() > kMaxEntries) entries_.pop_front();
}

}  // namespace davud_engine
