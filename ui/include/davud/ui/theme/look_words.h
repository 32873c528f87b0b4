#pragma once
// The two look choices stored in the settings document: the theme and how
// track colours are drawn. One byte each; the words are the stored forms.

#include <array>
#include <cstdint>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/ui/settings/reading.h"

namespace davud_ui::theme {

enum class ThemeMode : std::uint8_t { System, Light, Dark };
inline constexpr std::array<std::string_view, 3> theme_mode_words{"system", "light", "dark"};

enum class TrackLook : std::uint8_t { Dark, Vivid };
inline constexpr std::array<std::string_view, 2> track_look_words{"dark", "vivid"};

std::string_view word(ThemeMode mode);
std::string_view word(TrackLook look);

}  // namespace davud_ui::theme

template <>
struct davud_json::Codec<davud_ui::theme::ThemeMode> {
  static void write(Writer& writer, davud_ui::theme::ThemeMode mode);
  static Result<davud_ui::theme::ThemeMode> read(Reader& reader);
};

template <>
struct davud_json::Codec<davud_ui::theme::TrackLook> {
  static void write(Writer& writer, davud_ui::theme::TrackLook look);
  static Result<davud_ui::theme::TrackLook> read(Reader& reader);
};
