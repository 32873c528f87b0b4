/*
 * Keeps a sequence's notes and controller events in order, drops duplicates and finds the last
 * tick. The sorts are stable, so entries that compare equal keep their input order; for
 * controllers on one tick that order can carry meaning, such as a bank select ahead of a program
 * change.
 */
#include "davud/midi/sequence.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <tuple>
#include <unordered_map>

#include "davud/time/saturating.h"

namespace davud_midi::sequence {

namespace {

bool note_order_less(const Note& a, const Note& b) {
  return std::tie(a.start, a.pitch, a.channel, a.length, a.velocity) <
         std::tie(b.start, b.pitch, b.channel, b.length, b.velocity);
}

bool ctrl_tick_less(const CtrlEvent& a, const CtrlEvent& b) { return a.tick < b.tick; }

// What makes two controller events stand for the same control: channel, kind
// and the carried number (0 for kinds without one), packed into one key.
std::uint32_t ctrl_identity(const CtrlEvent& e) {
  // The number takes the low 8 bits, the variant index the next 8 and the channel the bits above,
  // so different controls get different keys: Cc number 7 on channel 2 gives 0x20007.
  std::uint32_t number = 0;
  if (const auto* cc = std::get_if<Cc>(&e.kind)) number = cc->number;
  if (const auto* poly = std::get_if<PolyPressure>(&e.kind)) number = poly->key;
  return (static_cast<std::uint32_t>(e.channel) << 16) | (static_cast<std::uint32_t>(e.kind.index()) << 8) | number;
}

}  // namespace

void Sequence::sort() {
  if (notes.size() >= 2) std::stable_sort(notes.begin(), notes.end(), note_order_less);
  if (ctrls.size() >= 2) std::stable_sort(ctrls.begin(), ctrls.end(), ctrl_tick_less);
}

std::uint64_t Sequence::remove_duplicates() {
  const std::size_t before = notes.size() + ctrls.size();

  if (notes.size() >= 2) {
    // Longest first within a (start, pitch, channel) group, so the survivor
    // is the first of its group.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
      if (a.start != b.start) return a.start < b.start;
      if (a.pitch != b.pitch) return a.pitch < b.pitch;
      if (a.channel != b.channel) return a.channel < b.channel;
      return a.length > b.length;
    });
    auto same_slot = [](const Note& a, const Note& b) {
      return a.start == b.start && a.pitch == b.pitch && a.channel == b.channel;
    };
    // std::unique keeps the first of each run, here the longest note, and relies on the sort
    // having made equal slots adjacent.
    notes.erase(std::unique(notes.begin(), notes.end(), same_slot), notes.end());
  }

  if (!ctrls.empty()) {
    if (ctrls.size() >= 2) std::stable_sort(ctrls.begin(), ctrls.end(), ctrl_tick_less);
    struct Latest {
      std::int64_t tick;
      std::size_t position;
    };
    std::unordered_map<std::uint32_t, Latest> latest;
    std::vector<CtrlEvent> kept;
    kept.reserve(ctrls.size());
    for (const CtrlEvent& event : ctrls) {
      // Holding just the last tick per control suffices because the events are sorted by tick. A
      // repeat on the same tick overwrites the kept event in its place: Cc 7 at 10, Cc 11, then Cc
      // 7 at 90 leaves Cc 7 at 90 followed by Cc 11.
      auto [it, inserted] = latest.try_emplace(ctrl_identity(event), Latest{event.tick, kept.size()});
      if (!inserted && it->second.tick == event.tick) {
        kept[it->second.position] = event;
        continue;
      }
      it->second = Latest{event.tick, kept.size()};
      kept.push_back(event);
    }
    ctrls = std::move(kept);
  }

  sort();
  return before - (notes.size() + ctrls.size());
}

std::int64_t Sequence::end_tick() const {
  // Starting from the minimum lets a sequence that ends before tick 0 report its negative end; an
  // empty one gives 0.
  std::int64_t end = std::numeric_limits<std::int64_t>::min();
  for (const Note& note : notes) end = std::max(end, davud_time::sat_add(note.start, note.length));
  for (const CtrlEvent& event : ctrls) end = std::max(end, event.tick);
  return notes.empty() && ctrls.empty() ? 0 : end;
}

}  // namespace davud_midi::sequence
