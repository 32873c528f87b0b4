#pragma once
// The note style menu of the note column: the note's text colour from a row
// of swatches and its size from four steps, each set with
// `track.note_style`. Which swatch and size are current is plain data.

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/model/track.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window::header {

struct NoteSwatch {
  std::string_view name;
  std::optional<std::array<std::uint8_t, 3>> rgb;  // none: the theme's text colour
};
const std::array<NoteSwatch, 10>& note_swatches();

struct NoteSize {
  std::string_view name;
  float points = 10.5F;
};
const std::array<NoteSize, 4>& note_sizes();

// The swatch the track's note colour is, when it is one of them.
std::optional<std::size_t> current_swatch(const davud_model::track::Track& track);
// The size step the track's note size is within 0.01 points, when it is one.
std::optional<std::size_t> current_note_size(const davud_model::track::Track& track);

// The parameters that set a swatch or a size step ("Default" and "Small" send null).
nlohmann::ordered_json swatch_params(davud_model::TrackId track, std::size_t swatch);
nlohmann::ordered_json size_params(davud_model::TrackId track, std::size_t size);

// The menu inside an open popup.
void note_menu(AppCore& core, const davud_model::track::Track& track);

}  // namespace davud_ui::edit_window::header
