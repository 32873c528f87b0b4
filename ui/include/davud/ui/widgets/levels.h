#pragma once
// The clip level law (a level in dB to a travel position 0..1 over
// -144..+36 dB, and back) and the dB and pan readout texts.

#include <string>

namespace davud_ui::widgets {

float clip_level_to_pos(float db);
float clip_level_from_pos(float pos);
// One decimal, no unit; "-inf" at -143.9 dB and below.
std::string db_text(float db);
// "0", "<30" (left) or "30>" (right), pan x 100 rounded half away from zero.
std::string pan_text(float pan);

}  // namespace davud_ui::widgets
