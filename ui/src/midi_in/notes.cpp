/*
 * Turns the key presses and releases of a take into notes with a start and an end. notes_of pairs
 * the events, closes keys still down at the stop, folds looped passes back into the range with
 * in_pass, drops what starts outside the range and sorts the rest. A separate helper reads a list
 * of names from JSON.
 */
#include "davud/ui/midi_in/notes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace davud_ui::midi_in {

namespace {

struct Pressed {
  std::uint8_t key;
  std::uint8_t velocity;
  std::int64_t start;
};

// A range whose end lies this far out is treated as open, so it is not used as a note's end.
constexpr std::int64_t far_position = std::int64_t{1} << 40;

}  // namespace

std::int64_t in_pass(std::optional<TakeRange> range, std::int64_t position) {
  if (!range || !range->looped || range->hi <= range->lo || position < range->hi) return position;
  const std::int64_t pass = range->hi - range->lo;
  // With a range of 100 to 300, position 750 is 650 past the start; the remainder by 200 is 50,
  // giving 150.
  return range->lo + (position - range->lo) % pass;
}

std::vector<TakeNote> notes_of(std::span<const KeyEvent> events, std::optional<TakeRange> range, std::int64_t stop) {
  std::vector<Pressed> pressed;
  std::vector<TakeNote> notes;
  for (const auto& event : events) {
    // A key has one open press at most: pressing it again ends the first note there and starts a
    // new one.
    auto it = std::find_if(pressed.begin(), pressed.end(), [&](const auto& p) { return p.key == event.key; });
    if (it != pressed.end()) {
      const auto held = *it;
      *it = pressed.back();
      pressed.pop_back();
      std::int64_t end = held.start + 1;
      // A release at or before the start means the position didn't move on, or jumped back. The
      // note then lasts to the end of the range if that is usable, else a single step.
      if (event.position > held.start) {
        end = event.position;
      } else if (range && range->hi < far_position && range->hi > held.start) {
        end = range->hi;
      }
      notes.push_back({held.key, held.velocity, held.start, end});
    }
    if (event.velocity != 0) pressed.push_back({event.key, event.velocity, event.position});
  }
  for (const auto& held : pressed) {
    notes.push_back({held.key, held.velocity, held.start, stop > held.start ? stop : held.start + 1});
  }
  if (range && range->looped) {
    for (auto& note : notes) {
      // Start and end move back together. In a range of 100 to 300, a note from 750 to 920 becomes
      // 150 to 320, and its end is cut to 300.
      const std::int64_t back = note.start - in_pass(range, note.start);
      note.start -= back;
      note.end = std::max(std::min(note.end - back, range->hi), note.start + 1);
    }
  }
  if (range) {
    // Done after the folding, or notes from later passes would be lost.
    std::erase_if(notes, [&](const TakeNote& n) { return n.start < range->lo || n.start >= range->hi; });
  }
  std::stable_sort(notes.begin(), notes.end(), [](const TakeNote& a, const TakeNote& b) {
    return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
  });
  return notes;
}

std::vector<std::string> names_from(const nlohmann::ordered_json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& element : array) {
    // At most 64 names are kept; blank ones and values that aren't strings are skipped and don't
    // count.
    if (out.size() == 64) break;
    if (!element.is_string()) continue;
    const auto& text = element.get_ref<const std::string&>();
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    if (!blank) out.push_back(text);
  }
  return out;
}

}  // namespace davud_ui::midi_in
