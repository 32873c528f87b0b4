/*
 * Measures a copied range and carries the automatic name records of its clips between sessions.
 * Clips refer to records by key, and keys are only valid within one session. Records are therefore
 * collected from the source session first, then matched or added in the target, and the clips'
 * keys rewritten.
 */
#include "davud/engine/clipboard.h"

#include <algorithm>
#include <limits>

#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine {

Clipboard Clipboard::of_range(const davud_model::session::Session& session, std::int64_t start, std::int64_t end) {
  Clipboard out;
  out.length = davud_time::sat_sub(end, start);
  // Distance from the grid line to the start: a start of 1050 with its line at 1000 gives 50.
  out.grid_offset = davud_time::sat_sub(start, session.grid_line_at_or_before_excluding(start, {}));
  return out;
}

void Clipboard::keep_auto_names(const davud_model::session::Session& session) {
  std::vector<std::pair<std::uint64_t, davud_model::session::AutoName>> found;
  for (const auto& list : clips) {
    for (const auto& clip : list) {
      if (!clip.auto_name) continue;
      auto record = session.auto_names.find(*clip.auto_name);
      if (record != session.auto_names.end()) found.emplace_back(record->first, record->second);
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto_names.clear();
  for (auto& [key, record] : found) auto_names.emplace(key, std::move(record));  // equal keys collapse
}

void Clipboard::adopt_auto_names(davud_model::session::Session& session) {
  std::map<std::uint64_t, std::uint64_t> targets;  // clipboard key -> session key
  for (const auto& [key, record] : auto_names) {
    std::optional<std::uint64_t> target;
    // A record with id 0 is not matched against the session and gets a fresh key.
    if (record.id != 0) {
      for (const auto& [session_key, existing] : session.auto_names) {
        if (existing.id == record.id && existing.name == record.name && existing.zeros == record.zeros &&
            existing.suffix == record.suffix) {
          target = session_key;
          break;
        }
      }
    }
    if (!target) {
      // Key 0 is skipped, and the counter stops at the maximum instead of wrapping.
      const std::uint64_t fresh = session.next_id == 0 ? 1 : session.next_id;
      session.next_id = fresh == std::numeric_limits<std::uint64_t>::max() ? fresh : fresh + 1;
      session.auto_names.insert_or_assign(fresh, record);
      target = fresh;
    }
    targets[key] = *target;
  }
  for (auto& list : clips) {
    for (auto& clip : list) {
      if (!clip.auto_name) continue;
      auto mapped = targets.find(*clip.auto_name);
      if (mapped == targets.end()) {
        clip.auto_name.reset();
      } else {
        clip.auto_name = mapped->second;
      }
    }
  }
  // Stores the records under the session's keys, to match the rewritten clips. Two old keys with
  // one target leave a single record.
  std::map<std::uint64_t, davud_model::session::AutoName> rebuilt;
  for (const auto& [key, target] : targets) {
    auto record = session.auto_names.find(target);
    if (record != session.auto_names.end()) rebuilt.emplace(target, record->second);
  }
  auto_names = std::move(rebuilt);
}

}  // namespace davud_engine
