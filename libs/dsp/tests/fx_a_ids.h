#pragma once
// The processor ids whose tests live beside this header.

namespace davud_dsp_test::fx_a {

inline constexpr const char* kIds[] = {"expander_gate", "de_esser", "maximizer", "channel_strip", "gain", "trim",
                                       "invert", "dc_offset_removal", "time_shift", "signal_generator", "dither"};

}  // namespace davud_dsp_test::fx_a
