#pragma once
// The preferences' own enumerations: which page of the Settings window is
// open and when visual effects are reduced. Each is one byte holding the
// index of its value; the first value is the default.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/ui/document/reading.h"

namespace davud_ui::preferences {

enum class PreferencesPage : std::uint8_t {
  Display,
  Operation,
  Editing,
  Mixing,
  Metering,
  Processing,
  Midi,
  Collaboration,
  Synchronization,
};

inline constexpr std::array<std::string_view, 9> preferences_page_words{
    "display", "operation", "editing", "mixing", "metering",
    "processing", "midi", "collaboration", "synchronization"};

enum class ReduceVisualEffects : std::uint8_t { Never, Playback, Always };

inline constexpr std::array<std::string_view, 3> reduce_visual_effects_words{"never", "playback",
                                                                             "always"};

std::string_view word(PreferencesPage page);
std::string_view word(ReduceVisualEffects mode);

// The label the appearance settings show for a mode ("Only During Playback").
std::string_view label(ReduceVisualEffects mode);

// Exactly one of the three words: no trimming, case counts.
std::optional<ReduceVisualEffects> parse_reduce_visual_effects(std::string_view text);

// The refusal of the "ui.reduce_visual_effects" command for an unknown word.
std::string unknown_reduce_visual_effects_message(std::string_view text);

}  // namespace davud_ui::preferences

template <>
struct davud_json::Codec<davud_ui::preferences::PreferencesPage> {
  static void write(Writer& writer, davud_ui::preferences::PreferencesPage page);
  static Result<davud_ui::preferences::PreferencesPage> read(Reader& reader);
};

template <>
struct davud_json::Codec<davud_ui::preferences::ReduceVisualEffects> {
  static void write(Writer& writer, davud_ui::preferences::ReduceVisualEffects mode);
  static Result<davud_ui::preferences::ReduceVisualEffects> read(Reader& reader);
};
