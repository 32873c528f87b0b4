/*
 * Applies a partial settings change by way of JSON: the state is written out, the given members
 * are laid over it and the whole is read back, so new values pass the same reader as stored ones.
 * Members lost on that way are copied from the old state. The live state is replaced only once
 * every step has succeeded.
 */
#include "davud/ui/app/ui_set.h"

#include <algorithm>

namespace davud_ui::app::ui_set {

namespace {

// The members that a read leaves at their defaults and that outlive a "ui.set".
void keep_runtime(const UiState& from, UiState& to) {
  // A runtime member missing from this list would fall back to its default on every change.
  to.cut_notice = from.cut_notice;
  to.cut_noticed = from.cut_noticed;
  to.surface_row = from.surface_row;
  to.open_send = from.open_send;
  to.open_send_in_console = from.open_send_in_console;
  to.apply_offers = from.apply_offers;
  to.small_windows = from.small_windows;
  to.track_notes_open = from.track_notes_open;
  to.guardian_revision = from.guardian_revision;
  to.guarded_revision = from.guarded_revision;
  to.show_vst3_scan = from.show_vst3_scan;
  to.effect_tail = from.effect_tail;
  to.audio_editor_loop = from.audio_editor_loop;
  to.show_midi_inputs = from.show_midi_inputs;
  // A settings change does not close the audio editor.
  to.audio_editor_clip = from.audio_editor_clip;
}

}  // namespace

std::expected<UiState, std::string> merged_state(const UiState& state, const Json& params) {
  constexpr std::string_view kPrefix = "bad ui state: ";
  auto current = to_value(state);
  if (!current) return std::unexpected(current.error());
  Json merged = std::move(*current);
  if (params.is_object()) {
    // Merges the top level only: a nested object replaces the old one whole.
    for (const auto& [key, value] : params.items()) merged[key] = value;
  }
  auto read = UiState::deserialize(merged);
  if (!read) return std::unexpected(std::string(kPrefix) + read.error().message);
  UiState next = std::move(*read);
  keep_runtime(state, next);
  // Out-of-range values are corrected, not refused: 0 becomes 1 and 500 becomes 64.
  next.undo_levels = std::clamp<std::uint64_t>(next.undo_levels, 1, 64);
  next.docking_version = std::max<std::uint32_t>(next.docking_version, 2);
  return next;
}

std::expected<Json, std::string> set_ui_state(UiState& state, const Json& params) {
  auto next = merged_state(state, params);
  if (!next) return std::unexpected(next.error());
  // Written from the new state, so the answer shows corrected values, and before the assignment,
  // so a failure here leaves `state` untouched.
  auto answer = to_value(*next);
  if (!answer) return std::unexpected(answer.error());
  state = std::move(*next);
  return std::move(*answer);
}

}  // namespace davud_ui::app::ui_set
