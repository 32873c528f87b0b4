// Key changes, the bar numbering answer and all-notes-off.

#include "davud/engine/cmd/event/simple.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::event {

// Keeps the session's key signatures as a list sorted by position with one entry per position, and
// answers two small commands beside it. A key change without a position goes to 0 and one without
// a key is C major; all-notes-off queues a request for the transport.
CommandResult add_key_change(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.add_key_change";
  std::string key = str_param(params, "key").value_or("C major");
  davud_model::session::truncate_chars(key, davud_model::session::kMaxNameChars);
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());
  const std::int64_t position = at->value_or(0);

  auto& keys = engine.session_mut().key_signatures;
  // Dropping the entry at the same position first makes a second key change there replace the
  // first.
  std::erase_if(keys, [position](const auto& entry) { return entry.first == position; });
  keys.emplace_back(position, std::move(key));
  // The new entry was appended, so the order by position has to be restored.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return nlohmann::ordered_json::object();
}

CommandResult renumber_bars(Engine&, const nlohmann::ordered_json&) {
  return nlohmann::ordered_json{{"note", "bars start at 1"}};
}

CommandResult all_notes_off(Engine& engine, const nlohmann::ordered_json&) {
  engine.transport_requests().push_back(TransportRequest{TransportRequest::Kind::AllNotesOff, 0});
  return nlohmann::ordered_json::object();
}

}  // namespace davud_engine::cmd::event
