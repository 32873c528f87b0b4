#pragma once
// The engine's clipboard: clips, automation, clip level, clip effect
// settings and markers cut or copied from a time range, with the naming
// schemes the copied clips refer to, so that pasted clips keep them in any
// session. Engine state, not document state.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/auto_name.h"
#include "davud/model/automation.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/markers.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine {

struct Clipboard {
  std::vector<std::vector<davud_model::clip::Clip>> clips;  // one list per source track
  std::vector<std::vector<davud_model::automation::AutomationLane>> lanes;
  std::vector<std::vector<std::pair<std::int64_t, float>>> points;  // copied clip level
  std::vector<std::pair<std::string, double>> named_values;         // copied clip effect settings
  std::vector<davud_model::markers::MarkerEntry> markers;
  std::map<std::uint64_t, davud_model::session::AutoName> auto_names;  // keyed as the clips refer to them
  std::vector<davud_model::TrackId> tracks;                          // where the content came from
  std::optional<std::int64_t> cut_at;  // range start when filled by a cut of clips
  std::int64_t length = 0;             // samples
  std::int64_t grid_offset = 0;        // range start after the grid line at or before it
  bool cut = false;
  bool automation_only = false;

  // An empty clipboard for the range from start to end (both differences saturate).
  static Clipboard of_range(const davud_model::session::Session& session, std::int64_t start, std::int64_t end);

  // Empty when it holds no list of clips.
  bool empty() const { return clips.empty(); }

  // Records the session's naming schemes of the copied clips.
  void keep_auto_names(const davud_model::session::Session& session);

  // Merges the naming schemes into `session` (the same scheme is matched,
  // others get new keys) and re-points the copied clips to the session's keys.
  void adopt_auto_names(davud_model::session::Session& session);

  friend bool operator==(const Clipboard&, const Clipboard&) = default;
};

}  // namespace davud_engine
