#pragma once
// The Large Time Display: the current position in very large digits with the
// transport state, the position in a second format, the tempo and the meter,
// in a freely sizable window of its own while `show_big_counter` is on.

#include <cstddef>
#include <string>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/time/format.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::transport {

using Rect = davud_kit::layout::Rect;

// What the face shows.
struct FaceTexts {
  std::string main;    // the position in the main counter's format
  std::string second;  // in minutes and seconds under bars and beats, else in bars and beats
  std::string tempo;   // "120.00 BPM"
  std::string meter;   // "4/4"
  std::string label;   // the main format's name, upper-cased: "BARS & BEATS"
  std::string status;  // "REC", "PLAY" or "STOP"
  friend bool operator==(const FaceTexts&, const FaceTexts&) = default;
};
FaceTexts face_texts(const AppCore& core);
// "Bars & Beats", "Time", "Timecode", "Film Feet", "Samples".
std::string_view format_name(davud_time::format::TimeFormat format);

// The face's sizes for a face rectangle and a main text of `characters` characters.
struct FaceSizes {
  float band = 0;   // the bottom band's height
  float split = 0;  // the top of the band
  float digits = 0; // the main digits' size
  friend bool operator==(const FaceSizes&, const FaceSizes&) = default;
};
FaceSizes face_sizes(const Rect& face, std::size_t characters);
// The digit colour while recording: each channel digit x 0.55 + red x 0.45.
widgets::Rgba recording_tint(widgets::Rgba digit, widgets::Rgba red);

// Paints the face into all of the current region's available area.
void big_counter_face(AppCore& core);
// Shows the window for this frame while `show_big_counter` is on; closing it turns the setting off.
void big_counter(AppCore& core, davud_kit::ui::Context& kit);

}  // namespace davud_ui::panels::transport
