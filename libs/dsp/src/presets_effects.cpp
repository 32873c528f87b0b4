/*
 * Supplies constant preset data in the same form as the dynamics tables, searched after them by
 * factory_presets. Rows list only the values that matter to their sound, and apply_preset fills in
 * plugin defaults for the rest. Parameters that pick from a list hold its index, so reordering a
 * plugin's choices would change these presets without a compile error. Rows meant for a send set
 * mix to 100, because the dry signal already reaches the output by the main path and a second copy
 * would upset the balance. Values are fixed numbers; only the rows with link_tempo set are meant
 * to follow the tempo.
 */
#include "presets_tables.h"

// The reverb, delay, modulation, harmonic and pitch presets. Tempo-named
// delays assume 120 BPM (an eighth note is 250 ms).

namespace davud_dsp::factory_presets::detail {

namespace {

// Decay and size rise together through the whole set, from 0.3 and 15 in Small Booth to 8 and 100
// in Cathedral, so keep them in step when adding a room. Lower damping gives the darker rooms:
// 3500 for Warm Chamber and 2000 for Dark Space, against 8000 for the booth. Five rows set
// low_cut, which keeps bass from building up in the tail; the others take its default. Apart from
// the send row, mix stays between 18 and 35 so that the dry sound leads.
constexpr Preset kRoomPresets[] = {
    {"Small Booth", {{{"mix", 20}, {"pre_delay", 0}, {"decay", 0.3f}, {"size", 15}, {"damping", 8000}, {"diffusion", 60}}}},
    {"Tight Drum Room",
     {{{"mix", 20}, {"pre_delay", 5}, {"decay", 0.6f}, {"size", 30}, {"damping", 7000}, {"diffusion", 75}, {"low_cut", 120}}}},
    {"Guitar Room", {{{"mix", 25}, {"pre_delay", 10}, {"decay", 0.9f}, {"size", 40}, {"damping", 6000}, {"diffusion", 70}, {"low_cut", 100}}}},
    {"Vocal Ambience",
     {{{"mix", 18}, {"pre_delay", 20}, {"decay", 0.8f}, {"size", 35}, {"damping", 7000}, {"diffusion", 80}, {"low_cut", 150}}}},
    {"Studio Live Room", {{{"mix", 25}, {"pre_delay", 12}, {"decay", 1.2f}, {"size", 55}, {"damping", 8000}, {"diffusion", 75}}}},
    {"Warm Chamber", {{{"mix", 28}, {"pre_delay", 15}, {"decay", 1.8f}, {"size", 60}, {"damping", 3500}, {"diffusion", 85}, {"low_cut", 80}}}},
    {"Dark Space", {{{"mix", 30}, {"pre_delay", 20}, {"decay", 2.5f}, {"size", 70}, {"damping", 2000}, {"diffusion", 80}}}},
    {"Large Hall", {{{"mix", 30}, {"pre_delay", 30}, {"decay", 3.5f}, {"size", 90}, {"damping", 6000}, {"diffusion", 85}}}},
    {"Cathedral", {{{"mix", 35}, {"pre_delay", 45}, {"decay", 8}, {"size", 100}, {"damping", 4500}, {"diffusion", 90}}}},
    {"Send Room, All Wet",
     {{{"mix", 100}, {"pre_delay", 10}, {"decay", 1.2f}, {"size", 50}, {"damping", 6000}, {"diffusion", 70}, {"low_cut", 150}}}},
};

// These rows use the same parameter ids as the room presets, but they are looked up under another
// plugin id and fall back on that plugin's defaults, so a row copied across may sound different
// where it leaves out low_cut. Diffusion runs from 80 to 95 here, against 60 to 90 for the rooms.
// The brightest damping, 18000, still fits below half of a 44.1 kHz sample rate, which is 22050.
// In Send Plate a mix of 25 would return three parts dry for one part wet, hence the 100.
constexpr Preset kPlatePresets[] = {
    {"Short Plate", {{{"mix", 25}, {"pre_delay", 5}, {"decay", 0.8f}, {"size", 30}, {"damping", 10000}, {"diffusion", 85}}}},
    {"Vocal Plate", {{{"mix", 25}, {"pre_delay", 30}, {"decay", 2.2f}, {"size", 50}, {"damping", 8000}, {"diffusion", 85}, {"low_cut", 150}}}},
    {"Drum Plate", {{{"mix", 22}, {"pre_delay", 10}, {"decay", 1.4f}, {"size", 45}, {"damping", 9000}, {"diffusion", 90}, {"low_cut", 120}}}},
    {"Bright Snare Plate",
     {{{"mix", 28}, {"pre_delay", 5}, {"decay", 1.6f}, {"size", 40}, {"damping", 16000}, {"diffusion", 90}, {"low_cut", 200}}}},
    {"Dark Vintage Plate", {{{"mix", 30}, {"pre_delay", 20}, {"decay", 2.5f}, {"size", 55}, {"damping", 3500}, {"diffusion", 80}}}},
    {"Long Ballad Plate",
     {{{"mix", 30}, {"pre_delay", 40}, {"decay", 5}, {"size", 80}, {"damping", 7000}, {"diffusion", 85}, {"low_cut", 120}}}},
    {"Shimmering Plate", {{{"mix", 35}, {"pre_delay", 25}, {"decay", 4}, {"size", 70}, {"damping", 18000}, {"diffusion", 95}}}},
    {"Send Plate, All Wet",
     {{{"mix", 100}, {"pre_delay", 20}, {"decay", 2.5f}, {"size", 50}, {"damping", 10000}, {"diffusion", 85}, {"low_cut", 150}}}},
};

// A quarter note lasts 60000 / BPM milliseconds: 500 at 120 BPM, with the eighth at 250 and the
// dotted eighth at 250 x 1.5 = 375. These times are stored as plain numbers, so at 100 BPM, where
// an eighth is 300, the named rows no longer line up. Feedback taken as a percentage sets how long
// the repeats last: at 30 they fall by 60 dB in about 6 repeats, at 70 in about 20, which for Dub
// Repeats is some 7.5 seconds. Rows that want movement name both mod_rate and mod_depth; the
// others name neither.
constexpr Preset kModDelayPresets[] = {
    {"Slapback", {{{"time", 110}, {"feedback", 5}, {"mix", 25}, {"lpf", 6000}}}},
    {"Vocal Doubler", {{{"time", 25}, {"feedback", 0}, {"mix", 35}, {"mod_rate", 0.8f}, {"mod_depth", 20}, {"lpf", 10000}}}},
    {"Wide Chorus Delay", {{{"time", 40}, {"feedback", 20}, {"mix", 35}, {"mod_rate", 0.6f}, {"mod_depth", 60}, {"lpf", 9000}}}},
    {"Eighth Note at 120 BPM", {{{"time", 250}, {"feedback", 30}, {"mix", 25}}}},
    {"Dotted Eighth at 120 BPM", {{{"time", 375}, {"feedback", 35}, {"mix", 25}}}},
    {"Quarter Note at 120 BPM", {{{"time", 500}, {"feedback", 30}, {"mix", 25}}}},
    {"Tape Echo", {{{"time", 320}, {"feedback", 45}, {"mix", 30}, {"mod_rate", 0.4f}, {"mod_depth", 25}, {"lpf", 3500}}}},
    {"Dub Repeats", {{{"time", 375}, {"feedback", 70}, {"mix", 35}, {"lpf", 2500}}}},
    {"Long Ambient Wash", {{{"time", 900}, {"feedback", 65}, {"mix", 40}, {"mod_rate", 0.2f}, {"mod_depth", 40}, {"lpf", 5000}}}},
    {"Send Quarter Note, All Wet", {{{"time", 500}, {"feedback", 30}, {"mix", 100}}}},
};

// Rates follow the transport's tempo; the cycle is the musical duration.
constexpr Preset kAutoPanPresets[] = {
    {"Subtle Movement", {{{"width", 30}, {"link_tempo", 1}, {"duration", 5}}}},
    {"Slow Drift", {{{"width", 60}, {"link_tempo", 1}, {"duration", 6}}}},
    {"Classic Auto Pan", {{{"width", 100}, {"link_tempo", 1}, {"duration", 4}}}},
    {"Fast Tremolo Pan", {{{"width", 100}, {"link_tempo", 1}, {"duration", 0}}}},
    {"Hard Left Right", {{{"width", 100}, {"waveform", 2}, {"link_tempo", 1}, {"duration", 2}}}},
    {"Eighth Note Chop", {{{"width", 100}, {"waveform", 2}, {"link_tempo", 1}, {"duration", 1}}}},
    {"One Bar Sweep", {{{"trigger", 2}, {"waveform", 3}, {"link_tempo", 1}, {"duration", 4}}}},
    {"Two Bar Sweep", {{{"trigger", 2}, {"waveform", 1}, {"link_tempo", 1}, {"duration", 5}}}},
    {"Follow the Level", {{{"source", 1}, {"threshold", -30}, {"attack", 10}, {"release", 300}}}},
};

// With rate in Hz, Slow Detune at 0.1 takes ten seconds for one cycle, while Fast Vibrato makes
// five cycles a second. Fast Vibrato also sets mix to 100: without the dry signal there is nothing
// for the moving copy to beat against, so it is heard as a change of pitch and not as a chorus.
// Feedback is named in three rows and spread in another three, where Subtle Widener sets it to 100
// and Fast Vibrato to 0. The rest keep the defaults of both.
constexpr Preset kChorusPresets[] = {
    {"Classic Chorus", {{{"rate", 0.8f}, {"depth", 50}, {"delay", 12}, {"mix", 50}}}},
    {"Subtle Widener", {{{"rate", 0.3f}, {"depth", 20}, {"delay", 8}, {"mix", 30}, {"spread", 100}}}},
    {"Vocal Thickener", {{{"rate", 0.5f}, {"depth", 30}, {"delay", 15}, {"mix", 35}}}},
    {"Lush Ensemble", {{{"rate", 0.6f}, {"depth", 80}, {"delay", 20}, {"feedback", 20}, {"mix", 55}}}},
    {"Eighties Guitar", {{{"rate", 1.2f}, {"depth", 60}, {"delay", 10}, {"feedback", 15}, {"mix", 50}}}},
    {"Bass Chorus", {{{"rate", 0.6f}, {"depth", 40}, {"delay", 8}, {"mix", 40}, {"spread", 30}}}},
    {"Slow Detune", {{{"rate", 0.1f}, {"depth", 35}, {"delay", 18}, {"mix", 45}}}},
    {"Dream Pad", {{{"rate", 0.25f}, {"depth", 90}, {"delay", 25}, {"feedback", 35}, {"mix", 60}}}},
    {"Fast Vibrato", {{{"rate", 5}, {"depth", 40}, {"delay", 5}, {"mix", 100}, {"spread", 0}}}},
};

// Delays of 1 to 5 are mostly shorter than in the chorus, which puts the comb's peaks far enough
// apart to hear them sweep. With positive feedback, peaks fall at multiples of 1 / delay, so a
// delay of 5 ms gives 200 Hz, 400 Hz and so on. Static Comb keeps them still with a depth of 0,
// which leaves its rate nothing to move. The negative feedback of Hollow Sweep shifts peaks
// halfway between: for 2.5 ms they lie near 200, 600 and 1000 Hz. Feedback stays at 85 or below in
// size, since a loop that reaches 100 percent no longer dies away.
constexpr Preset kFlangerPresets[] = {
    {"Classic Jet", {{{"rate", 0.25f}, {"depth", 70}, {"delay", 2}, {"feedback", 60}, {"mix", 50}}}},
    {"Slow Sweep", {{{"rate", 0.08f}, {"depth", 80}, {"delay", 3}, {"feedback", 50}, {"mix", 50}}}},
    {"Subtle Motion", {{{"rate", 0.2f}, {"depth", 40}, {"delay", 1.5f}, {"feedback", 20}, {"mix", 30}}}},
    {"Hollow Sweep", {{{"rate", 0.3f}, {"depth", 70}, {"delay", 2.5f}, {"feedback", -60}, {"mix", 50}}}},
    {"Metallic Tube", {{{"rate", 0.15f}, {"depth", 50}, {"delay", 1}, {"feedback", 85}, {"mix", 55}}}},
    {"Drum Bus Whoosh", {{{"rate", 0.1f}, {"depth", 90}, {"delay", 4}, {"feedback", 70}, {"mix", 40}}}},
    {"Fast Warble", {{{"rate", 3}, {"depth", 40}, {"delay", 1.5f}, {"feedback", 30}, {"mix", 50}}}},
    {"Static Comb", {{{"rate", 0.02f}, {"depth", 0}, {"delay", 5}, {"feedback", 80}, {"mix", 50}}}},
};

// stages: 0 = 2, 1 = 4, 2 = 6, 3 = 8, 4 = 12 stages.
constexpr Preset kPhaserPresets[] = {
    {"Classic Four Stage", {{{"rate", 0.5f}, {"depth", 70}, {"stages", 1}, {"feedback", 40}, {"center", 800}, {"mix", 50}}}},
    {"Subtle Shimmer", {{{"rate", 0.3f}, {"depth", 40}, {"stages", 0}, {"feedback", 20}, {"center", 1200}, {"mix", 30}}}},
    {"Electric Piano", {{{"rate", 0.6f}, {"depth", 60}, {"stages", 1}, {"feedback", 30}, {"center", 700}, {"mix", 50}}}},
    {"Funky Guitar", {{{"rate", 1.5f}, {"depth", 80}, {"stages", 2}, {"feedback", 50}, {"center", 1000}, {"mix", 50}}}},
    {"Slow Deep Swirl", {{{"rate", 0.1f}, {"depth", 90}, {"stages", 3}, {"feedback", 60}, {"center", 600}, {"mix", 50}}}},
    {"Resonant Sweep", {{{"rate", 0.25f}, {"depth", 85}, {"stages", 3}, {"feedback", 85}, {"center", 900}, {"mix", 50}}}},
    {"Notched Hollow", {{{"rate", 0.2f}, {"depth", 50}, {"stages", 4}, {"feedback", -70}, {"center", 1000}, {"mix", 50}}}},
    {"Fast Vibe", {{{"rate", 4}, {"depth", 50}, {"stages", 1}, {"feedback", 20}, {"center", 1100}, {"mix", 50}}}},
};

// effect: 0 Ring, 1 Frequency Mod, 2 Resonator +, 3 Resonator -;
// mod_source: 0 LFO, 1 Envelope, 2 Sample & Hold.
constexpr Preset kRingModPresets[] = {
    {"Classic Ring 330 Hz", {{{"effect", 0}, {"frequency", 330}, {"mix", 100}}}},
    {"Robot Voice", {{{"effect", 0}, {"frequency", 100}, {"mix", 80}}}},
    {"Fast Tremolo", {{{"effect", 0}, {"frequency", 20}, {"mix", 60}}}},
    {"Bell Tones", {{{"effect", 0}, {"frequency", 1250}, {"mix", 60}}}},
    {"Envelope Sweep", {{{"effect", 0}, {"frequency", 400}, {"mod_source", 1}, {"mod_depth", 80}, {"mix", 80}}}},
    {"Random Steps", {{{"effect", 0}, {"frequency", 500}, {"mod_source", 2}, {"mod_rate", 4}, {"mod_depth", 70}, {"mix", 80}}}},
    {"Wobble FM", {{{"effect", 1}, {"frequency", 220}, {"mod_source", 0}, {"mod_rate", 3}, {"mod_depth", 50}, {"mix", 100}}}},
    {"Tuned Resonator 220 Hz", {{{"effect", 2}, {"frequency", 220}, {"resonance", 80}, {"mix", 60}}}},
    {"Hollow Resonator", {{{"effect", 3}, {"frequency", 400}, {"resonance", 70}, {"mix", 60}}}},
};

// Every row lowers output to offset the level that drive adds, but not one for one: a drive of 4
// is paired with -1 and a drive of 36 with -14. A blended row needs less, as Parallel Grit shows
// with drive 24, mix 30 and only -3. In the four rows that leave out mix, tone falls from 16000 to
// 5000 as drive rises, which tames the added harmonics. A bias makes the curve uneven for the two
// halves of the wave, which brings in even harmonics; rows without one use the default.
constexpr Preset kSaturatorPresets[] = {
    {"Gentle Warmth", {{{"drive", 4}, {"tone", 16000}, {"output", -1}}}},
    {"Mix Bus Thickener", {{{"drive", 3}, {"bias", 5}, {"tone", 18000}, {"mix", 60}, {"output", -1}}}},
    {"Tube Glow", {{{"drive", 9}, {"bias", 15}, {"tone", 12000}, {"output", -3}}}},
    {"Vocal Heat", {{{"drive", 8}, {"tone", 10000}, {"mix", 50}, {"output", -2}}}},
    {"Bass Growl", {{{"drive", 14}, {"bias", 10}, {"tone", 6000}, {"mix", 70}, {"output", -5}}}},
    {"Drum Crunch", {{{"drive", 18}, {"tone", 9000}, {"mix", 60}, {"output", -6}}}},
    {"Parallel Grit", {{{"drive", 24}, {"tone", 8000}, {"mix", 30}, {"output", -3}}}},
    {"Hot Overdrive", {{{"drive", 28}, {"bias", 20}, {"tone", 7000}, {"output", -10}}}},
    {"Fuzz Wall", {{{"drive", 36}, {"bias", 40}, {"tone", 5000}, {"output", -14}}}},
};

// speed: 0 = 7.5, 1 = 15, 2 = 30 ips; formula: 0 Modern, 1 Vintage, 2 Hot.
constexpr Preset kTapePresets[] = {
    {"Clean 30 ips", {{{"speed", 2}, {"formula", 0}, {"drive", 15}, {"bump", 0}}}},
    {"Classic 15 ips", {{{"speed", 1}, {"formula", 0}, {"drive", 35}, {"bump", 1}}}},
    {"Vintage 7.5 ips", {{{"speed", 0}, {"formula", 1}, {"drive", 45}, {"bump", 1}, {"wow", 15}}}},
    {"Mix Bus Glue", {{{"speed", 1}, {"formula", 0}, {"drive", 25}, {"bump", 1}, {"output", -1}}}},
    {"Warm Bass", {{{"speed", 0}, {"formula", 1}, {"drive", 50}, {"bump", 1}, {"output", -2}}}},
    {"Hot Drums", {{{"speed", 1}, {"formula", 2}, {"drive", 70}, {"bump", 1}, {"output", -4}}}},
    {"Parallel Tape Crush", {{{"speed", 0}, {"formula", 2}, {"drive", 100}, {"mix", 40}, {"output", -4}}}},
    {"Worn Cassette", {{{"speed", 0}, {"formula", 1}, {"drive", 55}, {"wow", 45}, {"output", -3}}}},
    {"Lo-Fi Wobble", {{{"speed", 0}, {"formula", 1}, {"drive", 40}, {"wow", 90}, {"output", -2}}}},
};

// Each bit halves the step size: 12 bits give 4096 levels, 8 give 256 and 4 give 16. The
// sample_rate here is the plugin's own parameter and not the rate of the session. Sound above half
// of it folds back when it is not filtered first, so at 8000 a 5 kHz tone comes out at 3 kHz. Rows
// with 16 bits leave the rounding barely audible, so that Aliased Hats is mostly about the rate
// and Vinyl Dust mostly about the noise. Noise and mix keep their defaults wherever a row leaves
// them out.
constexpr Preset kLofiPresets[] = {
    {"Subtle Crunch", {{{"bits", 12}, {"sample_rate", 22050}, {"mix", 50}}}},
    {"12-Bit Sampler", {{{"bits", 12}, {"sample_rate", 26040}}}},
    {"8-Bit Console", {{{"bits", 8}, {"sample_rate", 16000}}}},
    {"Aliased Hats", {{{"bits", 16}, {"sample_rate", 8000}, {"mix", 60}}}},
    {"Vinyl Dust", {{{"bits", 16}, {"sample_rate", 32000}, {"noise", 15}}}},
    {"Old Phone Line", {{{"bits", 8}, {"sample_rate", 8000}, {"noise", 10}}}},
    {"Radio Static", {{{"bits", 10}, {"sample_rate", 11025}, {"noise", 35}}}},
    {"4-Bit Destroy", {{{"bits", 4}, {"sample_rate", 6000}}}},
};

// mode: 0 Half Wave, 1 Full Wave (an octave up).
constexpr Preset kRectifierPresets[] = {
    {"Subtle Edge", {{{"mode", 1}, {"mix", 20}}}},
    {"Blend Octave", {{{"mode", 1}, {"mix", 50}}}},
    {"Parallel Fuzz", {{{"mode", 0}, {"mix", 35}, {"output", -2}}}},
    {"Half Wave Buzz", {{{"mode", 0}, {"mix", 100}, {"output", -3}}}},
    {"Octave Up, Full Wave", {{{"mode", 1}, {"mix", 100}}}},
};

// range: 0 = 120-180, 1 = 80-120, 2 = 60-90, 3 = 40-60 Hz;
// character: 0/1 Clean, 2/3 Resonant, 4/5 Distort.
constexpr Preset kSubharmonicPresets[] = {
    {"Mix Bus Low Lift", {{{"range", 1}, {"lower_gain", -6}, {"upper_gain", -6}, {"mix", 20}}}},
    {"Kick Weight", {{{"range", 2}, {"lower_gain", 0}, {"upper_gain", -6}, {"lp_freq", 120}, {"mix", 40}}}},
    {"Tom Depth", {{{"range", 1}, {"lower_gain", -3}, {"upper_gain", 0}, {"mix", 35}}}},
    {"Bass Guitar Floor", {{{"range", 2}, {"lower_gain", -2}, {"upper_gain", -4}, {"hp_freq", 25}, {"mix", 35}}}},
    {"Synth Bass Thickener", {{{"range", 1}, {"lower_gain", -4}, {"upper_gain", 0}, {"character", 2}, {"mix", 40}}}},
    {"808 Extension", {{{"range", 3}, {"lower_gain", 0}, {"upper_gain", -3}, {"lp_freq", 100}, {"mix", 50}}}},
    {"Gritty Sub", {{{"range", 2}, {"drive", 8}, {"character", 4}, {"mix", 40}}}},
    {"Trailer Rumble", {{{"range", 3}, {"lower_gain", 6}, {"upper_gain", 0}, {"drive", 4}, {"character", 3}, {"lp_freq", 90}, {"mix", 60}}}},
    {"Sub Only, for a Send", {{{"range", 2}, {"lower_gain", 0}, {"upper_gain", -3}, {"mix", 100}, {"wet_solo", 1}}}},
};

// A shift of n semitones multiplies the frequency by 2 to the power n / 12, so 7 gives about
// 1.498, -5 about 0.749 and -24 exactly 0.25. Cents are hundredths of a semitone: 8 cents moves
// 440 Hz to about 442, which beats roughly twice a second against the dry sound, and for that the
// detune rows need a mix below 100. Octave Up and Octave Shimmer Blend share their semitones and
// differ only in mix, which the plain row leaves to the default.
constexpr Preset kPitchPresets[] = {
    {"Detune Thickener Up", {{{"cents", 8}, {"mix", 35}}}},
    {"Detune Thickener Down", {{{"cents", -8}, {"mix", 35}}}},
    {"Minor Third Up", {{{"semitones", 3}}}},
    {"Major Third Up", {{{"semitones", 4}}}},
    {"Fourth Down", {{{"semitones", -5}}}},
    {"Fifth Up", {{{"semitones", 7}}}},
    {"Octave Up", {{{"semitones", 12}}}},
    {"Octave Down", {{{"semitones", -12}}}},
    {"Octave Shimmer Blend", {{{"semitones", 12}, {"mix", 30}}}},
    {"Octave Below Blend", {{{"semitones", -12}, {"mix", 30}}}},
    {"Two Octaves Down", {{{"semitones", -24}}}},
};

// Each array in this file needs a row here, because the arrays are private to the file and can be
// reached only through this table. The id has to match the plugin's own id exactly. An id that
// also appears in the dynamics table would never be found here, since that table is searched
// first. Row order has no effect on the result as long as the ids differ.
constexpr PresetTable kEffectsTables[] = {
    {"room_reverb", kRoomPresets},     {"plate_reverb", kPlatePresets}, {"mod_delay", kModDelayPresets},
    {"auto_pan", kAutoPanPresets},     {"chorus", kChorusPresets},      {"flanger", kFlangerPresets},
    {"phaser", kPhaserPresets},        {"ring_mod", kRingModPresets},   {"saturator", kSaturatorPresets},
    {"tape_machine", kTapePresets},    {"lofi", kLofiPresets},          {"rectifier", kRectifierPresets},
    {"subharmonic", kSubharmonicPresets}, {"pitch_shifter", kPitchPresets},
};

}  // namespace

// Hands out a view without copying. The table is built at compile time, so it can be read even
// while other static objects are still being set up, and the span stays valid until the program
// ends.
std::span<const PresetTable> effects_tables() { return kEffectsTables; }

}  // namespace davud_dsp::factory_presets::detail
