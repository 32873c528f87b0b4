/*
 * Sends a performer to the player for its role and then tidies the result, so that notes start
 * inside the song, end by its end, and are sorted without duplicates.
 */
#include <algorithm>

#include "davud/band/keys.h"
#include "davud/band/parts.h"

namespace davud_band {

std::vector<Note> perform(const Song& song, const Performer& performer, const Partners& partners) {
  if (song.bars.empty()) return {};
  std::vector<Note> notes;
  switch (performer.role) {
    case Role::Drums: notes = drums::play(song, performer); break;
    case Role::Bass: notes = bass::play(song, performer, partners); break;
    case Role::Keys: notes = keys::play(song, performer, partners); break;
    case Role::Guitar: notes = guitar::play(song, performer); break;
    case Role::Strings: notes = strings::play(song, performer, partners); break;
  }
  return clean_part(std::move(notes), song.end());
}

std::vector<Note> clean_part(std::vector<Note> notes, std::int64_t end) {
  std::erase_if(notes, [&](const Note& n) { return n.start < 0 || n.start >= end; });
  for (Note& n : notes) {
    // A note that starts 100 ticks before the end is cut to 100 at most.
    n.length = std::clamp<std::int64_t>(n.length, 1, std::max<std::int64_t>(end - n.start, 1));
    if (n.velocity == 0) n.velocity = 1;
    if (n.velocity > 127) n.velocity = 127;
  }
  // Stable sorting puts notes of equal start and pitch side by side in the order they were
  // generated, so the loop below keeps the first one.
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
  });
  std::vector<Note> out;
  out.reserve(notes.size());
  for (const Note& n : notes)
    if (out.empty() || out.back().start != n.start || out.back().pitch != n.pitch) out.push_back(n);
  return out;
}

}  // namespace davud_band
