#pragma once
// The score options of a project: title, composer, measures per line of the
// printed page and whether part names are shown. They live in the session's
// edit state (texts and the name switch in `flags`, the number in `values`),
// so they are saved with the project and take part in undo.

#include <cstdint>
#include <string>

#include "davud/model/edit_state.h"
#include "davud/model/session.h"

namespace davud_engine::score {

inline constexpr std::uint32_t kMinBarsPerSystem = 1;
inline constexpr std::uint32_t kMaxBarsPerSystem = 16;
inline constexpr std::uint32_t kDefaultBarsPerSystem = 4;
// Stored title and composer keep at most this many characters.
inline constexpr std::size_t kMaxSetupText = 200;

struct ScoreSetup {
  std::string title;
  std::string composer;  // empty for none
  std::uint32_t bars_per_system = kDefaultBarsPerSystem;
  bool show_track_names = true;

  // The setup kept in the session; the session's name stands in for a title
  // never set. Never fails.
  static ScoreSetup from_session(const davud_model::session::Session& session);
  // Writes the setup into an edit state taken for writing: texts cleaned of
  // control characters and cut to 200 characters, the count clamped to 1..16.
  static void store(const ScoreSetup& setup, davud_model::session::EditState& edit);

  friend bool operator==(const ScoreSetup&, const ScoreSetup&) = default;
};

// The stored keys.
inline constexpr std::string_view kTitleKey = "score.title=";
inline constexpr std::string_view kComposerKey = "score.composer=";
inline constexpr std::string_view kHideNamesFlag = "score.hide_names";
inline constexpr std::string_view kBarsPerSystemKey = "score.bars_per_system";

// `bars_per_system` as the writers use it: 0 reads as 1, above 16 as 16.
std::uint32_t clamp_bars_per_system(std::uint32_t bars) noexcept;

}  // namespace davud_engine::score
