/*
 * Holds constant preset data and hands it out as one table that pairs a plugin id with its list of
 * presets. Each preset names only the parameters it cares about; apply_preset gives the rest their
 * plugin defaults, so changing a default also changes the sound of presets that leave that
 * parameter out. Ids are plain strings matched at run time, so a misspelt parameter id compiles
 * and is then silently skipped. Nothing here is computed or modified while the program runs.
 */
#include "presets_tables.h"

// The equalisers, dynamics, channel strip, utility and dither presets.

namespace davud_dsp::factory_presets::detail {

namespace {

// The rows show how type is used: 3 for low cuts, 1 and 2 for the low and high shelf, 0 for the
// dip and the lift, 4 for the roll-off, 5 for notches and 6 for the telephone band. Types 3 to 6
// carry no gain here, so it goes to its default. A q of 0.707 is the maximally flat value for a
// second-order filter. With the usual definition of q as centre over bandwidth, the 50 Hz notch is
// 50 / 8 = 6.25 Hz wide.
constexpr Preset kEq1Presets[] = {
    {"Rumble Cut 80 Hz", {{{"type", 3}, {"freq", 80}, {"q", 0.707f}}}},
    {"Vocal Low Cut 100 Hz", {{{"type", 3}, {"freq", 100}, {"q", 0.707f}}}},
    {"Warm Low Shelf", {{{"type", 1}, {"freq", 120}, {"gain", 3}, {"q", 0.707f}}}},
    {"Mud Dip 300 Hz", {{{"type", 0}, {"freq", 300}, {"gain", -3.5f}, {"q", 1.4f}}}},
    {"Presence Lift 4 kHz", {{{"type", 0}, {"freq", 4000}, {"gain", 3}, {"q", 1}}}},
    {"Air Shelf 12 kHz", {{{"type", 2}, {"freq", 12000}, {"gain", 3.5f}, {"q", 0.707f}}}},
    {"Top Roll-Off 10 kHz", {{{"type", 4}, {"freq", 10000}, {"q", 0.707f}}}},
    {"Hum Notch 50 Hz", {{{"type", 5}, {"freq", 50}, {"q", 8}}}},
    {"Hum Notch 60 Hz", {{{"type", 5}, {"freq", 60}, {"q", 8}}}},
    {"Telephone Band", {{{"type", 6}, {"freq", 1500}, {"q", 0.9f}}}},
};

// The two outer filters need their switch as well as a frequency, so every row that sets hpf_freq
// or lpf_freq also turns hpf_on or lpf_on to 1. The five inner bands have no switch in these rows
// and are set by gain and frequency. De-Mud names one band and leaves the other six at their
// defaults. Where a low boost meets a low cut, the cut sits below it: Kick Punch cuts at 30 and
// lifts from 60, an octave higher.
constexpr Preset kEq7Presets[] = {
    {"Vocal Clarity",
     {{{"hpf_on", 1}, {"hpf_freq", 90}, {"hpf_slope", 2}, {"low_mid_freq", 280}, {"low_mid_gain", -3}, {"low_mid_q", 1.2f},
       {"high_mid_freq", 4500}, {"high_mid_gain", 2.5f}, {"high_shelf_freq", 11000}, {"high_shelf_gain", 2.5f}}}},
    {"Vocal Warmth",
     {{{"hpf_on", 1}, {"hpf_freq", 70}, {"low_shelf_freq", 160}, {"low_shelf_gain", 2}, {"mid_freq", 2500}, {"mid_gain", -1.5f},
       {"mid_q", 1.2f}, {"high_shelf_freq", 10000}, {"high_shelf_gain", 1.5f}}}},
    {"Kick Punch",
     {{{"hpf_on", 1}, {"hpf_freq", 30}, {"hpf_slope", 2}, {"low_shelf_freq", 60}, {"low_shelf_gain", 4}, {"low_mid_freq", 350},
       {"low_mid_gain", -5}, {"low_mid_q", 1.4f}, {"high_mid_freq", 3500}, {"high_mid_gain", 3.5f}, {"high_mid_q", 1.2f}, {"lpf_on", 1},
       {"lpf_freq", 12000}}}},
    {"Snare Crack",
     {{{"hpf_on", 1}, {"hpf_freq", 90}, {"low_mid_freq", 200}, {"low_mid_gain", 3}, {"low_mid_q", 1.2f}, {"mid_freq", 800}, {"mid_gain", -3},
       {"mid_q", 1.5f}, {"high_mid_freq", 5000}, {"high_mid_gain", 3.5f}, {"high_shelf_freq", 10000}, {"high_shelf_gain", 2}}}},
    {"Overheads Open",
     {{{"hpf_on", 1}, {"hpf_freq", 250}, {"mid_freq", 900}, {"mid_gain", -2}, {"high_shelf_freq", 10000}, {"high_shelf_gain", 3}}}},
    {"Bass Definition",
     {{{"hpf_on", 1}, {"hpf_freq", 35}, {"low_shelf_freq", 80}, {"low_shelf_gain", 2.5f}, {"low_mid_freq", 250}, {"low_mid_gain", -3},
       {"low_mid_q", 1.2f}, {"mid_freq", 800}, {"mid_gain", 2.5f}, {"lpf_on", 1}, {"lpf_freq", 8000}}}},
    {"Acoustic Guitar Sparkle",
     {{{"hpf_on", 1}, {"hpf_freq", 90}, {"low_mid_freq", 220}, {"low_mid_gain", -3}, {"low_mid_q", 1.3f}, {"mid_freq", 2500},
       {"mid_gain", 1.5f}, {"high_shelf_freq", 9000}, {"high_shelf_gain", 3}}}},
    {"Electric Guitar Bite",
     {{{"hpf_on", 1}, {"hpf_freq", 100}, {"low_mid_freq", 400}, {"low_mid_gain", -2.5f}, {"mid_freq", 2200}, {"mid_gain", 3}, {"lpf_on", 1},
       {"lpf_freq", 10000}}}},
    {"Piano Balance",
     {{{"hpf_on", 1}, {"hpf_freq", 40}, {"low_mid_freq", 300}, {"low_mid_gain", -2}, {"high_mid_freq", 5000}, {"high_mid_gain", 2},
       {"high_shelf_freq", 12000}, {"high_shelf_gain", 1.5f}}}},
    {"De-Mud", {{{"low_mid_freq", 300}, {"low_mid_gain", -4}, {"low_mid_q", 1.2f}}}},
    {"Mix Bus Smile",
     {{{"low_shelf_freq", 70}, {"low_shelf_gain", 1.5f}, {"mid_freq", 700}, {"mid_gain", -1}, {"mid_q", 0.7f}, {"high_shelf_freq", 12000},
       {"high_shelf_gain", 1.5f}}}},
    {"Mastering Air",
     {{{"hpf_on", 1}, {"hpf_freq", 25}, {"hpf_slope", 2}, {"high_shelf_freq", 14000}, {"high_shelf_gain", 1.5f}, {"high_shelf_q", 0.6f}}}},
    {"Telephone",
     {{{"hpf_on", 1}, {"hpf_freq", 400}, {"hpf_slope", 3}, {"mid_freq", 1500}, {"mid_gain", 4}, {"mid_q", 0.9f}, {"lpf_on", 1},
       {"lpf_freq", 3200}, {"lpf_slope", 3}}}},
};

// By the usual ratio arithmetic and leaving the knee aside, Gentle 2:1 takes a peak at -6, which
// is 12 over the threshold of -18, down to 6 over, or -12, and the makeup of 2 brings it to -10.
// Only Parallel Smash names mix, so the others use its default. Peak Catcher is the one row
// without makeup and the one that turns on limiter and lookahead. Setting sc_hpf_freq goes
// together with sc_hpf_on.
constexpr Preset kCompressorPresets[] = {
    {"Gentle 2:1", {{{"threshold", -18}, {"ratio", 2}, {"attack", 20}, {"release", 200}, {"knee", 12}, {"makeup", 2}}}},
    {"Vocal Leveler", {{{"threshold", -22}, {"ratio", 3}, {"attack", 8}, {"release", 120}, {"knee", 8}, {"makeup", 4}}}},
    {"Vocal Up Front", {{{"threshold", -26}, {"ratio", 4.5f}, {"attack", 4}, {"release", 80}, {"knee", 6}, {"makeup", 6}}}},
    {"Kick Punch", {{{"threshold", -16}, {"ratio", 4}, {"attack", 30}, {"release", 80}, {"knee", 3}, {"makeup", 3}}}},
    {"Snare Snap", {{{"threshold", -18}, {"ratio", 5}, {"attack", 15}, {"release", 90}, {"knee", 3}, {"makeup", 4}}}},
    {"Drum Bus Glue",
     {{{"threshold", -18}, {"ratio", 4}, {"attack", 30}, {"release", 150}, {"knee", 6}, {"makeup", 3}, {"sc_hpf_on", 1}, {"sc_hpf_freq", 100}}}},
    {"Bass Even", {{{"threshold", -22}, {"ratio", 5}, {"attack", 20}, {"release", 200}, {"knee", 8}, {"makeup", 4}}}},
    {"Acoustic Guitar Smooth", {{{"threshold", -20}, {"ratio", 3}, {"attack", 15}, {"release", 180}, {"knee", 10}, {"makeup", 3}}}},
    {"Mix Bus Glue",
     {{{"threshold", -14}, {"ratio", 2}, {"attack", 30}, {"release", 250}, {"knee", 10}, {"makeup", 1.5f}, {"sc_hpf_on", 1}, {"sc_hpf_freq", 90}}}},
    {"Parallel Smash", {{{"threshold", -35}, {"ratio", 12}, {"attack", 1}, {"release", 60}, {"knee", 0}, {"makeup", 10}, {"mix", 35}}}},
    {"Peak Catcher",
     {{{"threshold", -8}, {"ratio", 10}, {"attack", 0.5f}, {"release", 60}, {"knee", 2}, {"lookahead", 3}, {"limiter", 1}}}},
};

// A ratio of 100 makes four of these rows act as gates, while ratios of 2 to 4 only push quiet
// sound further down. In a usual 2:1 expander a signal 10 under the threshold drops by another 10,
// and range caps the drop: Vocal Noise Floor stops at 15 however quiet the input gets. Hold and
// release lengthen from kick to snare to tom, so that longer drum tails are not cut off.
constexpr Preset kGatePresets[] = {
    {"Tight Kick Gate", {{{"threshold", -30}, {"ratio", 100}, {"range", 60}, {"attack", 0.1f}, {"hold", 40}, {"release", 80}}}},
    {"Snare Gate", {{{"threshold", -28}, {"ratio", 100}, {"range", 50}, {"attack", 0.1f}, {"hold", 60}, {"release", 120}}}},
    {"Tom Gate", {{{"threshold", -32}, {"ratio", 100}, {"range", 60}, {"attack", 0.2f}, {"hold", 120}, {"release", 250}}}},
    {"Vocal Noise Floor", {{{"threshold", -50}, {"ratio", 2}, {"range", 15}, {"attack", 2}, {"hold", 150}, {"release", 300}}}},
    {"Guitar Amp Hum", {{{"threshold", -45}, {"ratio", 4}, {"range", 30}, {"attack", 1}, {"hold", 100}, {"release", 200}}}},
    {"Soft Expander 2:1", {{{"threshold", -40}, {"ratio", 2}, {"range", 20}, {"attack", 5}, {"hold", 80}, {"release", 250}}}},
    {"Hard Chop", {{{"threshold", -24}, {"ratio", 100}, {"range", 80}, {"attack", 0.05f}, {"hold", 10}, {"release", 20}}}},
};

// Sibilance sits higher in female voices than in male ones; cymbals higher still.
constexpr Preset kDeEsserPresets[] = {
    {"Gentle Polish", {{{"freq", 7000}, {"range", 4}, {"threshold", -24}}}},
    {"Female Vocal", {{{"freq", 7500}, {"range", 8}, {"threshold", -30}}}},
    {"Male Vocal", {{{"freq", 5500}, {"range", 8}, {"threshold", -30}}}},
    {"Bright Voiceover", {{{"freq", 6500}, {"range", 10}, {"threshold", -34}}}},
    {"Heavy Sibilance", {{{"freq", 6000}, {"range", 16}, {"threshold", -38}}}},
    {"Cymbal Tamer", {{{"freq", 9000}, {"range", 6}, {"threshold", -28}}}},
};

// Each ceiling lies below 0 because the waveform rebuilt from samples can peak higher than the
// samples themselves. The distance from threshold up to ceiling grows from 1.5 in Gentle Lift
// through 2 and 5.7 to 8.7 in Maximum Loudness, and release shortens alongside from 150 to 40.
// Safety Ceiling is the exception, with its threshold above its ceiling.
constexpr Preset kMaximizerPresets[] = {
    {"Safety Ceiling", {{{"threshold", 0}, {"ceiling", -1}, {"release", 50}}}},
    {"Gentle Lift", {{{"threshold", -2}, {"ceiling", -0.5f}, {"release", 150}}}},
    {"Streaming Master", {{{"threshold", -3}, {"ceiling", -1}, {"release", 100}}}},
    {"Loud Master", {{{"threshold", -6}, {"ceiling", -0.3f}, {"release", 60}}}},
    {"Maximum Loudness", {{{"threshold", -9}, {"ceiling", -0.3f}, {"release", 40}}}},
    {"Drum Bus Brickwall", {{{"threshold", -5}, {"ceiling", -0.5f}, {"release", 20}}}},
};

// Each section has its own switch. All nine rows turn on the compressor and the high-pass, but
// only Podcast Voice and the three drum rows turn on the gate; elsewhere gate_on keeps its
// default. Several rows repeat numbers from the single-plugin presets above: the compressor values
// of Kick, Bass DI and Acoustic Guitar equal those of Kick Punch, Bass Even and Acoustic Guitar
// Smooth. Nothing links the copies, so a change to one does not reach the other.
constexpr Preset kStripPresets[] = {
    {"Lead Vocal",
     {{{"hpf_on", 1}, {"hpf_freq", 90}, {"comp_on", 1}, {"comp_threshold", -20}, {"comp_ratio", 3}, {"comp_attack", 8}, {"comp_release", 120},
       {"comp_makeup", 4}, {"low_gain", -1}, {"low_freq", 200}, {"mid_gain", -2}, {"mid_freq", 350}, {"mid_q", 1.2f}, {"high_gain", 2.5f},
       {"high_freq", 10000}}}},
    {"Backing Vocals",
     {{{"hpf_on", 1}, {"hpf_freq", 120}, {"comp_on", 1}, {"comp_threshold", -22}, {"comp_ratio", 4}, {"comp_attack", 10},
       {"comp_release", 150}, {"comp_makeup", 4}, {"low_gain", -2}, {"low_freq", 150}, {"mid_gain", -3}, {"mid_freq", 400},
       {"high_gain", 1.5f}, {"high_freq", 9000}}}},
    {"Podcast Voice",
     {{{"gate_on", 1}, {"gate_threshold", -50}, {"gate_range", 15}, {"gate_release", 200}, {"hpf_on", 1}, {"hpf_freq", 80}, {"comp_on", 1},
       {"comp_threshold", -24}, {"comp_ratio", 3.5f}, {"comp_attack", 5}, {"comp_release", 150}, {"comp_makeup", 6}, {"mid_gain", -2},
       {"mid_freq", 300}, {"high_gain", 2}, {"high_freq", 6000}}}},
    {"Kick",
     {{{"gate_on", 1}, {"gate_threshold", -35}, {"gate_range", 40}, {"gate_release", 100}, {"comp_on", 1}, {"comp_threshold", -16},
       {"comp_ratio", 4}, {"comp_attack", 30}, {"comp_release", 80}, {"comp_makeup", 3}, {"hpf_on", 1}, {"hpf_freq", 30}, {"low_gain", 4},
       {"low_freq", 60}, {"mid_gain", -5}, {"mid_freq", 350}, {"mid_q", 1.4f}, {"high_gain", 3}, {"high_freq", 4000}}}},
    {"Snare",
     {{{"gate_on", 1}, {"gate_threshold", -30}, {"gate_range", 30}, {"gate_release", 150}, {"comp_on", 1}, {"comp_threshold", -18},
       {"comp_ratio", 4}, {"comp_attack", 15}, {"comp_release", 100}, {"comp_makeup", 3}, {"hpf_on", 1}, {"hpf_freq", 90}, {"low_gain", 2},
       {"low_freq", 200}, {"mid_gain", -3}, {"mid_freq", 800}, {"mid_q", 1.5f}, {"high_gain", 3}, {"high_freq", 8000}}}},
    {"Toms",
     {{{"gate_on", 1}, {"gate_threshold", -35}, {"gate_range", 40}, {"gate_release", 300}, {"comp_on", 1}, {"comp_threshold", -18},
       {"comp_ratio", 3}, {"comp_attack", 20}, {"comp_release", 150}, {"comp_makeup", 2}, {"hpf_on", 1}, {"hpf_freq", 60}, {"low_gain", 3},
       {"low_freq", 100}, {"mid_gain", -4}, {"mid_freq", 400}, {"mid_q", 1.2f}, {"high_gain", 2}, {"high_freq", 5000}}}},
    {"Bass DI",
     {{{"comp_on", 1}, {"comp_threshold", -22}, {"comp_ratio", 5}, {"comp_attack", 20}, {"comp_release", 200}, {"comp_makeup", 4},
       {"hpf_on", 1}, {"hpf_freq", 35}, {"low_gain", 2.5f}, {"low_freq", 80}, {"mid_gain", 2}, {"mid_freq", 800}, {"high_gain", -2},
       {"high_freq", 5000}}}},
    {"Acoustic Guitar",
     {{{"comp_on", 1}, {"comp_threshold", -20}, {"comp_ratio", 3}, {"comp_attack", 15}, {"comp_release", 180}, {"comp_makeup", 3},
       {"hpf_on", 1}, {"hpf_freq", 90}, {"low_gain", -1.5f}, {"low_freq", 150}, {"mid_gain", -3}, {"mid_freq", 220}, {"mid_q", 1.3f},
       {"high_gain", 3}, {"high_freq", 9000}}}},
    {"Electric Guitar",
     {{{"comp_on", 1}, {"comp_threshold", -18}, {"comp_ratio", 2.5f}, {"comp_attack", 20}, {"comp_release", 150}, {"comp_makeup", 2},
       {"hpf_on", 1}, {"hpf_freq", 100}, {"low_gain", -1}, {"low_freq", 200}, {"mid_gain", 3}, {"mid_freq", 2200}, {"high_gain", -2},
       {"high_freq", 10000}}}},
};

// The plugin adds its two settings together, so each row names one and relies on the other's
// default of 0. Sample rows keep their count at any rate, while millisecond rows scale with it.
// The frame rows are 1000 divided by the frame rate, and rounding to whole samples hides the
// cut-off decimals: at 48 kHz, 33.333 ms is 1599.98 samples and becomes 1600, and 41.667 ms
// becomes 2000.
constexpr Preset kTimeShiftPresets[] = {
    {"64 Samples", {{{"delay_samples", 64}}}},
    {"256 Samples", {{{"delay_samples", 256}}}},
    {"1024 Samples", {{{"delay_samples", 1024}}}},
    {"1 ms", {{{"delay_ms", 1}}}},
    {"5 ms", {{{"delay_ms", 5}}}},
    {"10 ms, Haas Width", {{{"delay_ms", 10}}}},
    {"20 ms", {{{"delay_ms", 20}}}},
    {"One Frame at 30 fps", {{{"delay_ms", 33.333f}}}},
    {"One Frame at 25 fps", {{{"delay_ms", 40}}}},
    {"One Frame at 24 fps", {{{"delay_ms", 41.667f}}}},
};

// On the decibel scale for amplitude, -20 is a factor of 0.1, 6 is about 2 and -6 about 0.5, so an
// up row and its matching down row cancel out. The -96 of Silence is a factor of about 0.000016 on
// that scale.
constexpr Preset kGainPresets[] = {
    {"Up 3 dB", {{{"gain", 3}}}},     {"Up 6 dB", {{{"gain", 6}}}},       {"Up 12 dB", {{{"gain", 12}}}},
    {"Down 3 dB", {{{"gain", -3}}}},  {"Down 6 dB", {{{"gain", -6}}}},    {"Down 12 dB", {{{"gain", -12}}}},
    {"Down 20 dB", {{{"gain", -20}}}}, {"Silence", {{{"gain", -96}}}},
};

// The gain rows leave out invert and the plain flip leaves out gain. Since apply_preset resets
// what is left out, choosing a gain row after a polarity row puts invert back to its default, and
// the two effects combine only in the last row, which names both.
constexpr Preset kTrimPresets[] = {
    {"Gain Stage, Down 6 dB", {{{"gain", -6}}}},
    {"Gain Stage, Down 12 dB", {{{"gain", -12}}}},
    {"Gain Stage, Down 18 dB", {{{"gain", -18}}}},
    {"Quiet Source, Up 6 dB", {{{"gain", 6}}}},
    {"Quiet Source, Up 12 dB", {{{"gain", 12}}}},
    {"Polarity Flipped", {{{"invert", 1}}}},
    {"Polarity Flipped, Down 6 dB", {{{"gain", -6}, {"invert", 1}}}},
};

// A higher cutoff settles faster after an offset changes but takes more bass. For a first-order
// high-pass the time constant is 1 / (2 pi f), about 80 ms at 2 Hz and 4 ms at 40 Hz, the latter
// close to a bass guitar's low E at 41 Hz.
constexpr Preset kDcPresets[] = {
    {"Gentle 2 Hz", {{{"cutoff", 2}}}},      {"Standard 5 Hz", {{{"cutoff", 5}}}}, {"Tight 10 Hz", {{{"cutoff", 10}}}},
    {"Sub Clean 20 Hz", {{{"cutoff", 20}}}}, {"Strict 40 Hz", {{{"cutoff", 40}}}},
};

// The rows use waveform 0 for the steady tones, 1 for the square, 4 for white noise and 5 for
// pink. The noise rows omit freq. A level of -20 dBFS is a tenth of full scale. The square is set
// 4 dB below the -20 rows; at equal peak level a square carries about 3 dB more power than a sine.
constexpr Preset kGeneratorPresets[] = {
    {"1 kHz Reference at -20 dBFS", {{{"waveform", 0}, {"freq", 1000}, {"level", -20}}}},
    {"1 kHz Reference at -18 dBFS", {{{"waveform", 0}, {"freq", 1000}, {"level", -18}}}},
    {"Tuning A 440 Hz", {{{"waveform", 0}, {"freq", 440}, {"level", -20}}}},
    {"Sub Check 40 Hz", {{{"waveform", 0}, {"freq", 40}, {"level", -20}}}},
    {"Low Check 100 Hz", {{{"waveform", 0}, {"freq", 100}, {"level", -20}}}},
    {"High Check 10 kHz", {{{"waveform", 0}, {"freq", 10000}, {"level", -20}}}},
    {"Pink Noise at -20 dBFS", {{{"waveform", 5}, {"level", -20}}}},
    {"White Noise at -20 dBFS", {{{"waveform", 4}, {"level", -20}}}},
    {"Square 100 Hz, Polarity Check", {{{"waveform", 1}, {"freq", 100}, {"level", -24}}}},
};

// Here bits is a position in a list of choices and not a word length: 0 selects 16 bits, 1 selects
// 20 and 2 selects 24. Each bit is worth about 6 dB, so the rounding error at 24 bits lies some 48
// dB below that at 16.
constexpr Preset kDitherPresets[] = {
    {"16 Bit, Shaped, for CD", {{{"bits", 0}, {"noise_shaping", 1}}}},
    {"16 Bit, Flat", {{{"bits", 0}, {"noise_shaping", 0}}}},
    {"20 Bit, Shaped", {{{"bits", 1}, {"noise_shaping", 1}}}},
    {"24 Bit, Shaped", {{{"bits", 2}, {"noise_shaping", 1}}}},
    {"24 Bit, Flat", {{{"bits", 2}, {"noise_shaping", 0}}}},
};

// Links each plugin id to its array above; an array without a row here cannot be reached from
// outside. A misspelt plugin id causes no error, and the lookup just returns an empty list. The
// lookup takes the first match, so a repeated id would hide the later row.
constexpr PresetTable kDynamicsTables[] = {
    {"eq_1band", kEq1Presets},
    {"eq_7band", kEq7Presets},
    {"compressor", kCompressorPresets},
    {"expander_gate", kGatePresets},
    {"de_esser", kDeEsserPresets},
    {"maximizer", kMaximizerPresets},
    {"channel_strip", kStripPresets},
    {"time_shift", kTimeShiftPresets},
    {"gain", kGainPresets},
    {"trim", kTrimPresets},
    {"dc_offset_removal", kDcPresets},
    {"signal_generator", kGeneratorPresets},
    {"dither", kDitherPresets},
};

}  // namespace

// Returns a view of constant data that lives as long as the program, so callers can keep the span
// and have nothing to free.
std::span<const PresetTable> dynamics_tables() { return kDynamicsTables; }

}  // namespace davud_dsp::factory_presets::detail
