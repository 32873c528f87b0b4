/*
 * Narrows a note list to the stretch that can show between two x positions, and answers whether a
 * note is selected, without scanning everything for each question. note_order supplies the facts
 * notes_reaching relies on: whether the list is sorted by start, and the longest length to use as
 * reach.
 */
#include "davud/ui/panels/midi_editor/note_lookup.h"

#include <algorithm>
#include <utility>

namespace davud_ui::panels::midi_editor {

NoteOrder note_order(const std::vector<davud_midi::sequence::Note>& notes) {
  NoteOrder order;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // Equal starts still count as sorted; a single note that starts before its predecessor does
    // not.
    if (i > 0 && notes[i].start < notes[i - 1].start) order.sorted_by_start = false;
    order.longest = std::max(order.longest, notes[i].length);
  }
  return order;
}

// The reach keeps notes that start left of the view but may extend into it. Shorter notes inside
// that reach may have ended already, so the span can hold notes that are out of view.
NoteSpan notes_reaching(const std::vector<davud_midi::sequence::Note>& notes, bool sorted_by_start,
                        std::int64_t reach, const std::function<float(double)>& x_at, float from_x, float to_x,
                        float pad) {
  if (!sorted_by_start) return {0, notes.size()};
  const double ticks = static_cast<double>(std::max<std::int64_t>(reach, 0));
  // Both bounds move one way as the start grows, so each is a partition point.
  const auto ends_before = [&](const davud_midi::sequence::Note& n) {
    const double s = static_cast<double>(n.start);
    return std::max(x_at(s + ticks), x_at(s)) + pad < from_x;
  };
  const auto starts_in_reach = [&](const davud_midi::sequence::Note& n) {
    return x_at(static_cast<double>(n.start)) - pad <= to_x;
  };
  const auto first = std::partition_point(notes.begin(), notes.end(), ends_before);
  const auto last = std::partition_point(first, notes.end(), starts_in_reach);
  return {static_cast<std::size_t>(first - notes.begin()), static_cast<std::size_t>(last - notes.begin())};
}

// Takes its own copy, so sorting and dropping duplicates leave the caller's selection order alone.
// contains needs the sorted order for its binary search.
SelectedNotes::SelectedNotes(std::vector<std::size_t> indices) : sorted_(std::move(indices)) {
  if (!std::is_sorted(sorted_.begin(), sorted_.end())) std::sort(sorted_.begin(), sorted_.end());
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
}

bool SelectedNotes::contains(std::size_t index) const {
  return std::binary_search(sorted_.begin(), sorted_.end(), index);
}

}  // namespace davud_ui::panels::midi_editor
