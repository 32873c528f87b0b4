// The arithmetic of the send controls: slot areas, the drag and bar laws,
// the steps, where the send window goes after a move, the bus filter and
// the fitted titles. Nothing here draws.

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "davud/model/mixer_fader.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::mix_window::sends {

namespace {

constexpr float kNumberWidth = 13.0F;
constexpr float kDigitWidth = 30.0F;
// Fader travel per unit of drag; the fine step is 7.5 times smaller.
constexpr float kStep = 0.003F;
constexpr float kFineStep = 0.0004F;

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The first `n` Unicode characters of a UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Stops at the start of character n, so the cut never splits a character. A text with n
    // characters or fewer comes back whole.
    if (seen == n) return text.substr(0, i);
    ++seen;
  }
  return text;
}

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Splits a slot into a number part and a value part. An unused slot is all number. A used one 40
// wide starting at 100 gets its number from 100 to 113 and its value from 113 to 140; one narrower
// than 30 has no number part and is all value.
SlotAreas slot_areas(const widgets::Rect& r, bool used) {
  SlotAreas areas;
  areas.digit = r.width() >= kDigitWidth;
  if (!used) {
    areas.number = r;
    return areas;
  }
  float split = r.left;
  if (areas.digit) {
    split = std::min(r.left + kNumberWidth, r.right);
    areas.number = widgets::Rect{r.left, r.top, split, r.bottom};
  }
  areas.value = widgets::Rect{split, r.top, r.right, r.bottom};
  return areas;
}

// Slots count from 0 but show from 1, by last digit: slot 0 gives '1', slot 9 gives '0' and slot
// 10 gives '1' again.
char slot_digit(std::size_t slot) { return static_cast<char>('0' + (slot + 1) % 10); }

// The drag moves along the fader's travel, not in decibels, so the change in dB depends on where
// the fader stands. Screen y grows downwards, hence the minus: a dy of -100 raises the position by
// 0.3, or by 0.04 when fine.
float drag_level(float stored_db, float dy, bool fine) {
  const float at = davud_model::mixer::fader_db_to_pos(stored_db);
  return davud_model::mixer::fader_pos_to_db(at - (fine ? kFineStep : kStep) * dy);
}

// Treats a move as a swap: a window on the source follows to the destination, and one on the
// destination goes to the source. Other windows, or none, stay as they were.
std::optional<WindowKey> window_after_move(const std::optional<WindowKey>& shown, WindowKey from, WindowKey to) {
  if (!shown) return shown;
  if (*shown == from) return to;
  if (*shown == to) return from;
  return shown;
}

// Unless the mixer is separate, the window shows only in the view it was opened from: the flag
// must agree with whether the main window is the mixer.
bool send_window_visible(const UiState& state) {
  return state.mix_separate || state.open_send_in_console == (state.window == state::MainWindow::Mix);
}

// Returns indices into buses, in their order. Only the names are lowered here, so search must
// already be lower case; an empty one matches everything.
std::vector<std::size_t> matching_buses(const std::vector<davud_model::mixer::Bus>& buses, std::string_view search) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < buses.size(); ++i) {
    if (search.empty() || lowered(buses[i].name).find(search) != std::string::npos) rows.push_back(i);
  }
  return rows;
}

std::string choose_header(std::size_t slot) {
  return "Send " + std::to_string(slot + 1) + " \xC2\xB7 Choose destination";
}

float stepped_level(float shown_db, Step step) {
  // Steps start from -60 at the lowest, so a silent send at minus infinity goes to -57 with Plus3
  // instead of staying infinite. At the top, 11 plus 3 is held at 12.
  const float from = std::isfinite(shown_db) ? std::max(shown_db, -60.0F) : -60.0F;
  switch (step) {
    case Step::Minus3: return std::clamp(from - 3.0F, -60.0F, 12.0F);
    case Step::Minus1: return std::clamp(from - 1.0F, -60.0F, 12.0F);
    case Step::Plus1: return std::clamp(from + 1.0F, -60.0F, 12.0F);
    case Step::Plus3: return std::clamp(from + 3.0F, -60.0F, 12.0F);
    case Step::Zero: return 0.0F;
    case Step::Off: return -144.0F;
  }
  return 0.0F;
}

float bar_level(float fraction) {
  // The finite check comes first because clamp would let a NaN through.
  const float p = std::isfinite(fraction) ? std::clamp(fraction, 0.0F, 1.0F) : 0.0F;
  return std::clamp(davud_model::mixer::fader_pos_to_db(p), -144.0F, 12.0F);
}

// Finds the track that stands behind a send's bus: the first Aux track whose input is that same
// bus. There is none when the route is not a bus or no Aux track listens to it.
std::optional<davud_model::TrackId> rename_target(const davud_model::session::Session& session,
                                                  const davud_model::mixer::Route& target) {
  const auto* bus = std::get_if<davud_model::mixer::Route::Bus>(&target.target);
  if (bus == nullptr) return std::nullopt;
  for (const auto& track : session.tracks) {
    if (track.kind != davud_model::track::TrackKind::Aux) continue;
    const auto* input = std::get_if<davud_model::mixer::Route::Bus>(&track.mixer.input.target);
    if (input != nullptr && input->id == bus->id) return track.id;
  }
  return std::nullopt;
}

// Shortens only the second part, one character at a time, until the width fits. Blanks before the
// dots are removed, so "Hall verb" cut to five characters reads "Hall...". The first part is never
// cut, so the last resort, "(...)", may still exceed the limit.
std::string fitted_title(std::string_view first, std::string_view second, float limit,
                         const std::function<float(std::string_view)>& width) {
  const std::string whole = std::string(first) + " (" + std::string(second) + ")";
  if (width(whole) <= limit) return whole;
  // Stopping at 1 matters: n is unsigned and could not go below 0. An empty second part skips the
  // loop.
  for (std::size_t n = char_count(second); n >= 1; --n) {
    std::string_view kept = first_chars(second, n);
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t' || kept.back() == '\n')) kept.remove_suffix(1);
    const std::string candidate = std::string(first) + " (" + std::string(kept) + "...)";
    if (width(candidate) <= limit) return candidate;
  }
  return std::string(first) + " (...)";
}

std::string window_title(std::string_view track_name, std::size_t slot) {
  return std::string(track_name) + " \xC2\xB7 Send " + std::to_string(slot + 1);
}

widgets::Rgba send_purple() { return widgets::themed({75, 158, 88, 255}, {64, 52, 160, 255}); }

}  // namespace davud_ui::mix_window::sends
