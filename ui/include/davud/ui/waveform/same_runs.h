#pragma once
// Runs of a draw list that this frame's waveforms drew just as in the frame
// before, at the same places: the same vertices and the same indices. While
// the transport plays, the lanes' meshes are most of the window's drawing and
// stay where they are; the frame's comparison with the drawing last painted
// need not look into them.

#include <cstddef>
#include <span>

struct ImDrawList;

namespace davud_ui::waveform {

// Vertices [first_vertex, end_vertex) and indices [first_index, end_index).
struct SameRun {
  std::size_t first_vertex = 0;
  std::size_t end_vertex = 0;
  std::size_t first_index = 0;
  std::size_t end_index = 0;
};

// The runs of `list` noted in the toolkit's current frame, in drawing order.
std::span<const SameRun> same_runs(const ImDrawList& list);
// Notes a run of `list` drawn as in the frame before, in drawing order.
void note_same_run(const ImDrawList& list, const SameRun& run);

}  // namespace davud_ui::waveform
