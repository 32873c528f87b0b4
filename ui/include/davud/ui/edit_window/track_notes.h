#pragma once
// Track notes in small floating windows of their own, one per track, any
// number open at once, cascading where they first open. Typing in one is one
// undo step per run of keystrokes; the bin empties the notes in a step of its own.
//
//   track_notes::show(core);   // once a frame, in the floating-window pass
//
// The open list is the application's `track_notes_open`, toggled by the UI
// command window.track_notes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::track_notes {

// "name · Notes".
std::string window_title(std::string_view track_name);
// Where the k-th open window first appears: the main area's centre plus (24k − 120, 24k − 110).
std::array<float, 2> cascade_position(std::array<float, 2> centre, std::size_t k);
// The bin acts only on notes that hold more than white space.
bool can_delete(std::string_view comments);

// Draws every open notes window; drops the ids of tracks that are gone.
void show(AppCore& core);

}  // namespace davud_ui::track_notes
