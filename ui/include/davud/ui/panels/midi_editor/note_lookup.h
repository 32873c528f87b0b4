#pragma once
// Lookups the note views make every frame over a clip's notes: which run of
// notes can reach the visible x range (so a 50,000-note clip draws only what
// is in view) and whether a note is selected, without a walk per note.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "davud/midi/sequence.h"

namespace davud_ui::panels::midi_editor {

// Gathered once per frame: whether the notes run in start order (the order
// the model keeps) and the longest note's length in ticks (never below 0).
struct NoteOrder {
  bool sorted_by_start = true;
  std::int64_t longest = 0;
};
NoteOrder note_order(const std::vector<davud_midi::sequence::Note>& notes);

// A half-open run of note indices.
struct NoteSpan {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The run of `notes` outside which no note reaches the points [from_x, to_x]:
// a note starting at s is taken to cover x_at(s) - pad up to
// max(x_at(s + reach), x_at(s)) + pad. `x_at` must not decrease as the tick
// grows. Notes out of start order give the whole list.
NoteSpan notes_reaching(const std::vector<davud_midi::sequence::Note>& notes, bool sorted_by_start,
                        std::int64_t reach, const std::function<float(double)>& x_at, float from_x, float to_x,
                        float pad);

// The selected note indices, sorted once, for a lookup per note.
class SelectedNotes {
 public:
  explicit SelectedNotes(std::vector<std::size_t> indices);
  bool contains(std::size_t index) const;
  // The indices in ascending order, each once.
  const std::vector<std::size_t>& sorted() const { return sorted_; }

 private:
  std::vector<std::size_t> sorted_;
};

}  // namespace davud_ui::panels::midi_editor
