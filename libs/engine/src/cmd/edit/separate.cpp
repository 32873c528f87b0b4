// The split commands. Each reads all its parameters first, then takes the
// session for writing and hands each track to the editing algorithms.

#include "davud/engine/cmd/edit/separate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/io/render_consolidate.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/rejoin.h"
#include "davud/engine/edit/split.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/strip.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit {

namespace {

// Turns JSON parameters into split, rejoin and consolidate edits and answers with a count of what
// was done. Each command resolves its tracks first and then a position or range, returning the
// first error before it asks for the writable session, so rejected parameters leave the session
// untouched. Fixed positions and grid lines both end in `split_all`, while the transient command
// has to find positions track by track and so runs its own loop. Consolidating makes two passes
// over the tracks, MIDI first and rendered audio second, and adds both to one count.
constexpr std::size_t kMaxGridSplits = 10'000;

// `sensitivity` as a finite number narrowed to single precision, else 0.5; limited to 0..1.
float sensitivity_of(const nlohmann::ordered_json& params) {
  float value = 0.5F;
  if (params.is_object()) {
    const auto it = params.find("sensitivity");
    if (it != params.end() && it->is_number()) {
      // A double beyond single precision becomes infinite here and the check below then keeps 0.5,
      // rather than letting the clamp turn it into 1. So 1e300 gives 0.5, while 7 is finite and is
      // limited to 1.
      const auto narrowed = static_cast<float>(it->get<double>());
      if (std::isfinite(narrowed)) value = narrowed;
    }
  }
  return std::clamp(value, 0.0F, 1.0F);
}

// Splits every track at every position, tracks first; answers {"separated": n}.
nlohmann::ordered_json split_all(Engine& engine, const std::vector<davud_model::TrackId>& tracks,
                                 const std::vector<std::int64_t>& positions) {
  auto& session = engine.session_mut();
  std::uint64_t n = 0;
  for (const auto track : tracks) {
    // The reply adds up what `separate_at` reports for each track and position, so it need not
    // equal tracks times positions.
    for (const std::int64_t at : positions) n += davud_engine::edit::separate_at(session, track, at);
  }
  return {{"separated", n}};
}

}  // namespace

CommandResult separate(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.separate";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());
  std::vector<std::int64_t> positions;
  // A given `at` wins and the range is then not read at all, so a bad range beside a good `at`
  // raises no error.
  if (*at) {
    positions.push_back(**at);
  } else {
    const auto range = range_param(engine, kId, params);
    if (!range) return std::unexpected(range.error());
    positions.push_back(range->start);
    // A collapsed range yields one position instead of the same one twice: 100 to 100 splits at
    // 100, 100 to 500 splits at 100 and 500.
    if (range->end > range->start) positions.push_back(range->end);
  }
  return split_all(engine, *tracks, positions);
}

CommandResult separate_on_grid(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.separate_on_grid";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const auto& session = engine.session();
  // Clip edges and markers are few and must not be thinned; plain grid lines are capped.
  const std::size_t cap =
      session.edit.grid_clips_markers ? std::numeric_limits<std::size_t>::max() : kMaxGridSplits + 1;
  const std::vector<std::int64_t> lines = session.grid_lines(range->start, range->end, cap);
  // Exactly 10,000 lines pass and 10,001 fail. The cap asks for one line more than the limit so
  // that an overfull range can be told from a full one. With clip edges and markers in the grid
  // there is no cap, but the limit on the total still holds here.
  if (lines.size() > kMaxGridSplits) {
    return std::unexpected(bad(kId, "the range contains more than 10,000 grid boundaries"));
  }
  return split_all(engine, *tracks, lines);
}

CommandResult separate_at_transients(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.separate_at_transients";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const float sensitivity = sensitivity_of(params);
  auto& session = engine.session_mut();
  std::uint64_t n = 0;
  for (const auto track : *tracks) {
    // Each track is analysed as it stands after the splits of the tracks before it.
    const auto onsets = io::strip::transients_in(session, track, range->start, range->end, sensitivity);
    // A track's onsets are gathered before its first split, so its own splits do not shift the
    // search.
    for (const std::int64_t at : onsets) n += davud_engine::edit::separate_at(session, track, at);
  }
  return nlohmann::ordered_json{{"separated", n}};
}

CommandResult rejoin(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.rejoin";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  std::int64_t from = range->start;
  std::int64_t to = range->end;
  // A caret at 48000 becomes the window 47999 to 48001. The steps saturate, so a start at either
  // end of the 64-bit range cannot wrap round.
  if (!(to > from)) {
    // An empty range stands for the seam of a split made at its start.
    from = davud_time::sat_sub(range->start, 1);
    to = davud_time::sat_add(range->start, 1);
  }
  auto& session = engine.session_mut();
  std::uint64_t n = 0;
  for (const auto track : *tracks) n += davud_engine::edit::rejoin(session, track, from, to);
  return nlohmann::ordered_json{{"joined", n}};
}

CommandResult consolidate(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.consolidate";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  if (!(range->start < range->end)) return std::unexpected(bad(kId, "selection is empty"));

  std::uint64_t n = 0;
  {
    // The inner block ends the use of this session reference before the second pass, which works
    // through the engine itself.
    auto& session = engine.session_mut();
    for (const auto track : *tracks) {
      if (davud_engine::edit::consolidate_midi(session, track, range->start, range->end)) ++n;
    }
  }
  for (const auto track : *tracks) {
    const auto rendered = io::render::consolidate(engine, kId, track, range->start, range->end);
    if (!rendered) return std::unexpected(rendered.error());
    // Success alone is not counted; the returned value must also be true. A track where both
    // passes report work adds 2, so the reply can exceed the number of tracks.
    if (*rendered) ++n;
  }
  return nlohmann::ordered_json{{"consolidated", n}};
}

}  // namespace davud_engine::cmd::edit
