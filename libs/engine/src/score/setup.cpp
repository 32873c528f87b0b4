/*
 * Loads and stores the score's settings in the session's edit state. Numbers sit in its value map;
 * title and composer are flags made of a key followed by the text, and hiding the names is a plain
 * flag.
 */
#include "davud/engine/score/setup.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "utf8_walk.h"

namespace davud_engine::score {

namespace {

// The rest of the first flag (in the set's order) that starts with `key`.
std::optional<std::string> stored_text(const std::set<std::string>& flags, std::string_view key) {
  // In sorted order the strings sharing a prefix stand together, beginning at the lower bound of
  // the prefix itself.
  for (auto it = flags.lower_bound(std::string(key)); it != flags.end(); ++it) {
    if (!it->starts_with(key)) break;
    return it->substr(key.size());
  }
  return std::nullopt;
}

void remove_prefixed(std::set<std::string>& flags, std::string_view key) {
  auto it = flags.lower_bound(std::string(key));
  while (it != flags.end() && it->starts_with(key)) it = flags.erase(it);
}

// Control characters (C0, DEL and C1) dropped, at most 200 characters kept.
// Malformed bytes are kept as they are; the writers drop them when escaping.
std::string clean(std::string_view text) {
  std::string out;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < text.size() && kept < kMaxSetupText;) {
    const auto step = utf8_walk::next(text, at);
    const bool control = !step.malformed && (step.code < 0x20 || (step.code >= 0x7F && step.code <= 0x9F));
    if (!control) {
      out.append(text.substr(at, step.size));
      // Counts decoded steps, not bytes, so the limit does not split a multi-byte character.
      ++kept;
    }
    at += step.size;
  }
  return out;
}

}  // namespace

std::uint32_t clamp_bars_per_system(std::uint32_t bars) noexcept {
  return std::clamp(bars, kMinBarsPerSystem, kMaxBarsPerSystem);
}

ScoreSetup ScoreSetup::from_session(const davud_model::session::Session& session) {
  const auto& edit = session.edit;
  ScoreSetup setup;
  if (auto found = edit.values.find(std::string(kBarsPerSystemKey));
      found != edit.values.end() && std::isfinite(found->second)) {
    // Clamped before the cast, as converting a double outside the integer's range is undefined. A
    // fraction is cut off, and a non-finite value leaves the default.
    const double clamped = std::clamp(found->second, double{kMinBarsPerSystem}, double{kMaxBarsPerSystem});
    setup.bars_per_system = static_cast<std::uint32_t>(clamped);
  }
  // The session's name stands in when no title was stored; a title stored as empty stays empty.
  setup.title = stored_text(edit.flags, kTitleKey).value_or(session.name);
  setup.composer = stored_text(edit.flags, kComposerKey).value_or(std::string());
  setup.show_track_names = !edit.flags.contains(std::string(kHideNamesFlag));
  return setup;
}

void ScoreSetup::store(const ScoreSetup& setup, davud_model::session::EditState& edit) {
  // The text is part of the flag, so inserting a new title would leave the old one beside it, and
  // stored_text would return whichever sorts first.
  remove_prefixed(edit.flags, kTitleKey);
  remove_prefixed(edit.flags, kComposerKey);
  edit.flags.insert(std::string(kTitleKey) + clean(setup.title));
  edit.flags.insert(std::string(kComposerKey) + clean(setup.composer));
  edit.values[std::string(kBarsPerSystemKey)] = clamp_bars_per_system(setup.bars_per_system);
  if (setup.show_track_names) {
    edit.flags.erase(std::string(kHideNamesFlag));
  } else {
    edit.flags.insert(std::string(kHideNamesFlag));
  }
}

}  // namespace davud_engine::score
