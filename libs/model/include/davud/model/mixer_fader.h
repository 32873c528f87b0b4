#pragma once
// The one fader law of the program, shared by every level fader, the send
// controls and the control surfaces: linear in dB above -24 dB (a quarter of
// the travel; 0 dB at 0.75, +12 dB at the top), a power curve below it down
// to -144 dB (silence) at the bottom.

namespace davud_model::mixer {

// Travel 0 to 1 for a level; not finite counts as silence.
float fader_db_to_pos(float db) noexcept;
// The level at a travel; not finite counts as the bottom.
float fader_pos_to_db(float pos) noexcept;

}  // namespace davud_model::mixer
