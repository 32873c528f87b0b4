#include "davud/ui/app/ui_set.h"

#include <algorithm>

#include "davud/json/value_reader.h"

namespace davud_ui::app::ui_set {

namespace ui_set_detail {

// The members that a read leaves at their defaults.
void keep_runtime(const UiState& from, UiState& to) {
  to.audio_editor_clip = from.audio_editor_clip;
  to.cut_notice = from.cut_notice;
  to.cut_noticed = from.cut_noticed;
  to.surface_row = from.surface_row;
  to.open_send = from.open_send;
  to.open_send_in_console = from.open_send_in_console;
  to.apply_offers = from.apply_offers;
  to.small_windows = from.small_windows;
  to.track_notes_open = from.track_notes_open;
  to.assist_queue = from.assist_queue;
  to.guardian_revision = from.guardian_revision;
  to.guarded_revision = from.guarded_revision;
  to.show_vst3_scan = from.show_vst3_scan;
  to.effect_tail = from.effect_tail;
  to.audio_editor_loop = from.audio_editor_loop;
  to.splash_request = from.splash_request;
  to.show_midi_inputs = from.show_midi_inputs;
}

}  // namespace ui_set_detail

std::expected<Json, std::string> set_ui_state(UiState& state, const Json& params) {
  constexpr std::string_view kPrefix = "bad ui state: ";
  if (!params.is_object()) {
    davud_json::ValueReader reader(params);
    return std::unexpected(std::string(kPrefix) + reader.unexpected_value("a map").message);
  }
  auto current = to_value(state);
  if (!current) return std::unexpected(std::string(kPrefix) + current.error());
  Json merged = std::move(*current);
  for (const auto& [key, value] : params.items()) merged[key] = value;
  auto read = UiState::deserialize(merged);
  if (!read) return std::unexpected(std::string(kPrefix) + read.error().message);
  UiState next = std::move(*read);
  ui_set_detail::keep_runtime(state, next);
  next.undo_levels = std::clamp<std::uint64_t>(next.undo_levels, 1, 64);
  next.docking_version = std::max<std::uint32_t>(next.docking_version, 2);
  auto answer = to_value(next);
  if (!answer) return std::unexpected(std::string(kPrefix) + answer.error());
  state = std::move(next);
  return std::move(*answer);
}

}  // namespace davud_ui::app::ui_set
