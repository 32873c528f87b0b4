// Applying an effect insert into audio: the command, the status line and the
// undo steps that become one.

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "davud/model/session.h"
#include "davud/ui/sound_app.h"

namespace davud_ui {

namespace plugins_detail {

// Slot number that means the track's instrument instead of an index into its inserts.
constexpr std::uint64_t kInstrumentSlot = std::numeric_limits<std::uint64_t>::max();
// Labels of the undo steps that may lie between inserting an effect and applying it. They are
// compared as text with the labels in the undo list, so a renamed step would no longer be joined.
constexpr std::array<std::string_view, 3> kSetUpLabels = {"Set Plugin Parameter", "Load Plugin Preset",
                                                          "Bypass Insert"};

// The processor in that slot of that track in a session, if any.
std::optional<davud_model::mixer::Insert> insert_of(const davud_engine::Session& session, davud_model::TrackId track,
                                                    std::uint64_t slot) {
  // A missing track, a slot past the end and an empty instrument slot all give none. The
  // instrument slot has to be tested before the range check, which would otherwise reject it.
  const auto index = session.track_index(track);
  if (!index) return std::nullopt;
  const auto& owner = session.tracks[*index];
  if (slot == kInstrumentSlot) return owner.instrument;
  if (slot >= owner.mixer.inserts.size()) return std::nullopt;
  return owner.mixer.inserts[slot];
}

// Whether the step from `before` to `after` changed the processor in that slot.
bool touches(const davud_engine::Session& before, const davud_engine::Session& after, davud_model::TrackId track,
             std::uint64_t slot) {
  // Compared by value, so an insert that appears, vanishes or changes its settings counts; one
  // absent on both sides does not.
  return insert_of(before, track, slot) != insert_of(after, track, slot);
}

}  // namespace plugins_detail

// On failure only the status line tells of it: the window entry, the apply offer and the undo list
// are left alone.
void SoundApp::apply_effect(davud_model::TrackId track, std::uint64_t slot) {
  if (player) player->close_editor(track, slot);
  auto result = run("mix.insert_apply", nlohmann::ordered_json{{"track", track.value}, {"slot", slot}});
  if (!result) {
    status = result.error();
    return;
  }
  // The count and name are only for the status line, so a result without them falls back to 0
  // clips and "Effect".
  std::size_t clips = 0;
  if (result->is_object()) {
    if (auto found = result->find("clips"); found != result->end() && found->is_array()) clips = found->size();
  }
  std::string name = "Effect";
  if (result->is_object()) {
    if (auto found = result->find("effect"); found != result->end() && found->is_string()) name = found->get<std::string>();
  }
  status = fmt::format("{} applied to {} {}", name, clips, clips == 1 ? "clip" : "clips");
  const WindowKey key{track.value, slot};
  std::erase(state.plugin_windows, key);
  std::erase(state.apply_offers, key);
  applied_effect_is_one_undo(track, slot);
}

// Joins the apply step, which must be the newest on the undo list, with the set-up steps of the
// same slot back to its insertion, so that one undo takes back the whole. A step of another kind
// or for another slot in between leaves the list as it is.
void SoundApp::applied_effect_is_one_undo(davud_model::TrackId track, std::uint64_t slot) {
  using plugins_detail::touches;
  const auto& undo = engine.undo_list();
  const std::size_t n = undo.size();
  if (n < 2) return;
  // The session after step i: the one before step i + 1, or the current one.
  auto after = [&](std::size_t i) -> const davud_engine::Session& {
    return i + 1 < n ? *undo[i + 1].session : engine.session();
  };
  auto of_this_slot = [&](std::size_t i) { return touches(*undo[i].session, after(i), track, slot); };
  auto set_up = [&](std::size_t i) {
    return std::find(plugins_detail::kSetUpLabels.begin(), plugins_detail::kSetUpLabels.end(), undo[i].label) !=
               plugins_detail::kSetUpLabels.end() &&
           of_this_slot(i);
  };
  auto inserted = [&](std::size_t i) { return undo[i].label == "Insert Plugin" && of_this_slot(i); };

  const std::size_t before_apply = n - 2;
  if (inserted(before_apply)) {
    engine.join_last_undo_steps(2, "Apply Effect");
    return;
  }
  if (!set_up(before_apply)) return;
  // Counts the insertion, one set-up step and the apply. For the steps insert, set parameter,
  // apply, `before_apply` is 1, the loop finds the insertion at 0 and joins 3; each further set-up
  // step adds one.
  std::size_t count = 3;
  // Running out of steps without meeting the insertion joins nothing.
  for (std::size_t i = before_apply; i-- > 0; ++count) {
    if (inserted(i)) {
      engine.join_last_undo_steps(count, "Apply Effect");
      return;
    }
    if (!set_up(i)) return;
  }
}

}  // namespace davud_ui
