// The faces of the 32 built-in processors and the small EQ, written out as
// data: which sections each shows, their titles and switches, and for every
// control the parameter it edits, its label and its kind.

#include <array>

#include "davud/ui/panels/faces/layout.h"

namespace davud_ui::panels::faces {

namespace {

// These five helpers differ just in the kind they set. The first argument is the parameter to
// edit, the second the text shown, and swapping them still compiles. Both are views, so they need
// text that outlives the face, as literals do.
Item L(std::string_view param, std::string_view label) { return {param, label, ItemKind::LargeKnob}; }
Item M(std::string_view param, std::string_view label) { return {param, label, ItemKind::Knob}; }
Item S(std::string_view param, std::string_view label) { return {param, label, ItemKind::SmallKnob}; }
Item G(std::string_view param, std::string_view label) { return {param, label, ItemKind::Segments}; }
Item D(std::string_view param, std::string_view label) { return {param, label, ItemKind::Menu}; }

// In the list of lines, the outer braces hold lines and the inner ones the items on a line. {{a,
// b}} is therefore one line of two controls, and {{a}, {b}} is two lines of one.
Sec sec(std::string_view title, std::vector<Line> lines) { return Sec{title, std::move(lines), std::nullopt}; }
// Takes the switch parameter second, although Sec stores it last. A section has room for one
// switch.
Sec switched(std::string_view title, std::string_view switch_param, std::vector<Line> lines) {
  return Sec{title, std::move(lines), switch_param};
}
// An empty title together with no switch, for faces whose single group of controls needs no
// heading.
Sec untitled(std::vector<Line> lines) { return Sec{{}, std::move(lines), std::nullopt}; }
// Joins several sections into one block, so they take a single place in a row of blocks.
Stack stack(std::vector<Sec> secs) { return Stack{std::move(secs)}; }
// A view used as a block beside sections is given a width. view_row below makes a whole row and is
// given a height, so the number changes meaning when a face moves from one to the other.
ViewBlock view(ViewKind kind, float width) { return {kind, width}; }
ViewRow view_row(ViewKind kind, float height) { return {kind, height}; }
BlockRow blocks(std::vector<Block> list) { return BlockRow{std::move(list)}; }

// Each accent named here is used by at least two faces, so changing one recolours them together. A
// colour used by a single face is written out in that face.
constexpr widgets::Rgba teal{70, 204, 190, 255};
constexpr widgets::Rgba amber{242, 174, 66, 255};
constexpr widgets::Rgba slate{150, 172, 196, 255};
constexpr widgets::Rgba sky{104, 190, 240, 255};
constexpr widgets::Rgba violet{196, 124, 236, 255};
constexpr widgets::Rgba ember{242, 116, 74, 255};
constexpr widgets::Rgba clay{226, 152, 88, 255};
constexpr widgets::Rgba mint{92, 208, 142, 255};
constexpr widgets::Rgba lilac{158, 136, 250, 255};

using enum ViewKind;

// A face lists its rows from the first down, followed by its accent. Here a view row precedes
// seven blocks: five numbered bands, with a stack at each end pairing a switched cut filter with
// the input or output gain. Each band puts its four controls on lines of their own, in the order
// shape, gain, frequency, Q. The number stands in the title alone; the parameters go by prefix,
// such as low_mid_ for band 2.
const Face CONTOUR_EQ{
    {view_row(Eq, 200.0F),
     blocks({stack({sec("INPUT", {{S("input_gain", "Gain")}}),
                    switched("LOW CUT", "hpf_on", {{S("hpf_freq", "Freq")}, {D("hpf_slope", "Slope")}})}),
             sec("1 · LOW", {{D("low_shelf_type", "Shape")},
                             {M("low_shelf_gain", "Gain")},
                             {S("low_shelf_freq", "Freq")},
                             {S("low_shelf_q", "Q")}}),
             sec("2 · LOW MID", {{D("low_mid_type", "Shape")},
                                 {M("low_mid_gain", "Gain")},
                                 {S("low_mid_freq", "Freq")},
                                 {S("low_mid_q", "Q")}}),
             sec("3 · MID",
                 {{D("mid_type", "Shape")}, {M("mid_gain", "Gain")}, {S("mid_freq", "Freq")}, {S("mid_q", "Q")}}),
             sec("4 · HIGH MID", {{D("high_mid_type", "Shape")},
                                  {M("high_mid_gain", "Gain")},
                                  {S("high_mid_freq", "Freq")},
                                  {S("high_mid_q", "Q")}}),
             sec("5 · HIGH", {{D("high_shelf_type", "Shape")},
                              {M("high_shelf_gain", "Gain")},
                              {S("high_shelf_freq", "Freq")},
                              {S("high_shelf_q", "Q")}}),
             stack({switched("HIGH CUT", "lpf_on", {{S("lpf_freq", "Freq")}, {D("lpf_slope", "Slope")}}),
                    sec("OUTPUT", {{S("output_gain", "Gain")}})})})},
    teal};

// One band needs no numbered columns, so its controls share a single line, and the output gain has
// a section to itself. The view kind is the same Eq as in the larger equaliser, in a lower row.
const Face FOCUS_EQ{{view_row(Eq, 176.0F),
                     blocks({sec("BAND", {{D("type", "Type"), L("freq", "Frequency"), L("gain", "Gain"), M("q", "Q")}}),
                             sec("OUT", {{M("output_gain", "Output")}})})},
                    teal};

// A view without a single control, with both of its sizes given. It has no entry in kTable, so
// face() cannot find it; small_eq() is the way to it.
const Face SMALL_EQ{{SizedViewRow{Eq, 500.0F, 260.0F}}, teal};

// The view stands in the same row as the controls, so 256 is its width. Large knobs fill the first
// line and the four smaller ones the second. The filter has its own switch, sc_hpf_on, which keeps
// it apart from the compressor's controls.
const Face GRIP{
    {blocks({view(Dynamics, 256.0F),
             sec("COMPRESSOR", {{L("threshold", "Threshold"), L("ratio", "Ratio"), L("makeup", "Makeup")},
                                {M("attack", "Attack"), M("release", "Release"), M("knee", "Knee"),
                                 M("lookahead", "Lookahead")}}),
             stack({switched("SIDECHAIN FILTER", "sc_hpf_on", {{S("sc_hpf_freq", "High Pass")}}),
                    sec("OUTPUT", {{S("mix", "Mix"), S("limiter", "Limit")}})})})},
    amber};

// Shares the Dynamics view kind with GRIP and SUMMIT, so a change to how that kind is drawn
// reaches all three.
const Face HUSH{{blocks({view(Dynamics, 232.0F),
                         sec("GATE", {{L("threshold", "Threshold"), L("range", "Range"), L("ratio", "Ratio")},
                                      {M("attack", "Attack"), M("hold", "Hold"), M("release", "Release")}})})},
                {232, 196, 96, 255}};

const Face SUMMIT{
    {blocks({view(Dynamics, 190.0F),
             untitled({{L("threshold", "Threshold"), L("ceiling", "Ceiling")}, {M("release", "Release")}})})},
    {236, 96, 96, 255}};

// The view gets a row above the controls, so 132 is a height, and all four controls fit on one
// line.
const Face DE_ESSER{{view_row(Band, 132.0F),
                     blocks({untitled({{L("freq", "Frequency"), L("threshold", "Threshold"), L("range", "Range"),
                                        M("listen", "Listen")}})})},
                    amber};

// Gate, compressor and EQ each carry a switch of their own: gate_on, comp_on and eq_on. The low
// cut inside the EQ can also be turned on, but the section's one switch is taken, so hpf_on
// appears as an ordinary item. Three controls in the EQ are labelled "Freq" and differ just by
// parameter: low_freq, mid_freq and high_freq. A label therefore does not identify a control; the
// parameter does.
const Face CONSOLE{
    {blocks({stack({sec("INPUT", {{S("input_gain", "Gain")}}), sec("OUTPUT", {{S("output_gain", "Gain")}})}),
             switched("GATE", "gate_on",
                      {{M("gate_threshold", "Threshold")}, {S("gate_range", "Range"), S("gate_release", "Release")}}),
             switched("COMPRESSOR", "comp_on",
                      {{M("comp_threshold", "Threshold"), M("comp_ratio", "Ratio"), M("comp_makeup", "Makeup")},
                       {S("comp_attack", "Attack"), S("comp_release", "Release")}}),
             switched("EQ", "eq_on",
                      {{M("hpf_freq", "Low Cut"), M("low_gain", "Low"), M("mid_gain", "Mid"), M("high_gain", "High")},
                       {S("hpf_on", "Cut On"), S("low_freq", "Freq"), S("mid_freq", "Freq"), S("mid_q", "Q"),
                        S("high_freq", "Freq")}})})},
    sky};

// Edits the same eight parameter names as PLATE. Here they form one untitled block beside the
// view, large knobs first, while PLATE spreads them over three titled sections beneath it.
const Face ROOM{{blocks({view(Decay, 264.0F),
                         untitled({{L("decay", "Decay"), L("size", "Size"), L("mix", "Mix")},
                                   {S("pre_delay", "Pre-Delay"), S("damping", "Damping"), S("low_cut", "Low Cut"),
                                    S("diffusion", "Diffusion"), S("width", "Width")}})})},
                lilac};

const Face PLATE{{view_row(Decay, 124.0F),
                  blocks({sec("PLATE", {{L("decay", "Decay"), L("size", "Size")}}),
                          sec("TONE", {{M("pre_delay", "Pre-Delay"), M("damping", "Damping"), M("low_cut", "Low Cut")}}),
                          sec("FIELD", {{M("diffusion", "Diffusion"), M("width", "Width"), M("mix", "Mix")}})})},
                 {150, 192, 236, 255}};

// Labels follow what the user reads, not the parameter: lpf is shown as "High Cut", the wording
// CONTOUR_EQ uses for its own lpf section.
const Face DRIFT{{view_row(Echo, 132.0F),
                  blocks({sec("DELAY", {{L("time", "Time"), L("feedback", "Feedback"), L("mix", "Mix")}}),
                          sec("DRIFT", {{M("mod_rate", "Rate"), M("mod_depth", "Depth")}}),
                          sec("TONE", {{M("lpf", "High Cut")}})})},
                 {92, 164, 250, 255}};

// The first of five faces with the Sweep view; the others are FLANGER, PHASER, AUTO_PAN and
// RING_MOD. Two of them place it as a block 224 wide and three as a row of its own.
const Face CHORUS{{blocks({view(Sweep, 224.0F),
                           untitled({{L("rate", "Rate"), L("depth", "Depth"), L("mix", "Mix")},
                                     {M("delay", "Delay"), M("feedback", "Feedback"), M("spread", "Spread")}})})},
                  {232, 116, 190, 255}};

const Face FLANGER{{view_row(Sweep, 112.0F),
                    blocks({untitled({{L("rate", "Rate"), L("depth", "Depth"), L("feedback", "Feedback"),
                                       M("delay", "Delay"), M("mix", "Mix")}})})},
                   {244, 124, 140, 255}};

// The stages are shown as segments and not as a knob, in the same line as two medium knobs.
const Face PHASER{{blocks({view(Sweep, 224.0F),
                           untitled({{L("rate", "Rate"), L("depth", "Depth"), L("center", "Center")},
                                     {G("stages", "Stages"), M("feedback", "Feedback"), M("mix", "Mix")}})})},
                  violet};

// Uses three rows: the view, then the movement controls, then sync, envelope and output. Each
// blocks() call starts a new row, so moving a section to another call moves it up or down on the
// face.
const Face AUTO_PAN{
    {view_row(Sweep, 104.0F),
     blocks({sec("LFO", {{L("rate", "Rate (BPM)"), D("waveform", "Waveform"), G("source", "Source")}}),
             sec("PAN", {{L("width", "Width"), L("manual", "Manual"), D("path", "Path")}})}),
     blocks({sec("SYNC", {{S("link_tempo", "To BPM"), D("duration", "Duration"), D("trigger", "Trigger"),
                           S("retrigger", "Retrigger")}}),
             sec("ENVELOPE", {{S("threshold", "Threshold"), S("attack", "Attack"), S("release", "Release")}}),
             sec("OUT", {{S("output", "Output")}})})},
    violet};

// Its three sections each keep to one line, and the menus come first in CARRIER and MODULATION,
// ahead of the knobs.
const Face RING_MOD{
    {view_row(Sweep, 96.0F),
     blocks({sec("CARRIER", {{D("effect", "Effect"), L("frequency", "Frequency"), L("resonance", "Resonance")}}),
             sec("MODULATION", {{D("mod_source", "Source"), M("mod_rate", "Rate"), M("mod_depth", "Depth")}}),
             sec("OUT", {{M("mix", "Mix")}})})},
    {134, 214, 104, 255}};

// The control labelled "Asymmetry" edits the parameter bias, so a search for the label will not
// find the parameter's name.
const Face SATURATOR{{blocks({view(Shaper, 176.0F),
                              untitled({{L("drive", "Drive"), M("bias", "Asymmetry"), M("tone", "Tone"),
                                         M("mix", "Mix"), M("output", "Output")}})})},
                     ember};

// OUT puts its two knobs on separate lines, which gives it two lines like TAPE beside it.
const Face REEL{{blocks({view(Tape, 268.0F),
                         sec("TAPE", {{G("speed", "Speed"), G("formula", "Formula")},
                                      {L("drive", "Drive"), M("wow", "Wow"), M("bump", "Head Bump")}}),
                         sec("OUT", {{M("mix", "Mix")}, {M("output", "Output")}})})},
                clay};

const Face CRUSHER{{blocks({view(Shaper, 176.0F),
                            untitled({{L("bits", "Bit Depth"), L("sample_rate", "Sample Rate"), M("noise", "Noise"),
                                       M("mix", "Mix")}})})},
                   mint};

// Shares the Shaper view with SATURATOR and CRUSHER, in a narrower block of 150 against their 176.
const Face RECTIFIER{
    {blocks({view(Shaper, 150.0F), untitled({{G("mode", "Mode"), M("mix", "Mix"), M("output", "Output")}})})}, ember};

// Has no view. LOWER, UPPER and DIRECT repeat one shape, a large gain above a small solo, and
// differ by the parameter prefix. All six sections have two lines, so a control added on a third
// would make its section the tallest.
const Face SUB_BASS{
    {blocks({sec("SOURCE", {{M("input", "Input"), D("range", "Range")}, {M("drive", "Drive"), D("character", "Character")}}),
             sec("LOWER", {{L("lower_gain", "Gain")}, {S("lower_solo", "Solo")}}),
             sec("UPPER", {{L("upper_gain", "Gain")}, {S("upper_solo", "Solo")}}),
             sec("DIRECT", {{L("direct_gain", "Gain")}, {S("direct_solo", "Solo")}}),
             sec("FILTERS", {{M("hp_freq", "HP Freq"), M("hp_q", "HP Q")}, {M("lp_freq", "LP Freq"), M("lp_q", "LP Q")}}),
             sec("OUT", {{M("mix", "Mix"), M("output", "Output")}, {S("wet_solo", "Wet Solo")}})})},
    clay};

// Pitch in mixed case is the view kind brought in by `using enum`; PITCH is this face. TONE below
// has the same pair, so the case of the letters matters.
const Face PITCH{{view_row(Pitch, 84.0F),
                  blocks({untitled({{L("semitones", "Semitones"), L("cents", "Fine"), L("mix", "Mix")}})})},
                 mint};

// Two controls for two separate parameters, delay_ms and delay_samples; nothing here ties one to
// the other.
const Face SAMPLE_DELAY{
    {view_row(Offset, 132.0F), blocks({untitled({{L("delay_ms", "Delay"), L("delay_samples", "Samples")}})})}, slate};

const Face GAIN{{blocks({view(Level, 250.0F), untitled({{L("gain", "Gain")}})})}, slate};

// Edits a parameter named gain, just as GAIN does, but labels it "Trim". Equal parameter names in
// different faces do not clash, since a face is looked up by processor id first.
const Face TRIM{{blocks({view(Level, 250.0F), untitled({{L("gain", "Trim"), M("invert", "Phase")}})})}, slate};

// Just a view row, with no control listed.
const Face INVERT{{view_row(Polarity, 112.0F)}, slate};

const Face DC_FILTER{{blocks({view(LowCut, 250.0F), untitled({{L("cutoff", "Cutoff")}})})}, slate};

// The opposite case: controls alone, without a view.
const Face DITHER{{blocks({untitled({{G("bits", "Bit Depth"), M("noise_shaping", "Noise Shaping")}})})}, slate};

const Face TONE{{view_row(Tone, 104.0F),
                 blocks({untitled({{G("waveform", "Waveform")}, {L("freq", "Frequency"), L("level", "Level")}})})},
                sky};

// The view is the last block of the first row, after two sections; blocks keep the order in which
// they are listed. The two envelope sections share their labels and are told apart by the prefixes
// amp_ and filter_.
const Face SYNTH{
    {blocks({sec("OSCILLATORS", {{G("osc1_wave", "Osc 1"), G("osc2_wave", "Osc 2")},
                                 {M("osc2_semitones", "Osc 2 Pitch"), M("osc2_detune", "Detune"), M("osc_mix", "Mix")}}),
             sec("FILTER", {{L("cutoff", "Cutoff"), L("resonance", "Resonance"), L("filter_env_amount", "Envelope")}}),
             view(Envelope, 176.0F)}),
     blocks({sec("AMP ENVELOPE", {{M("amp_attack", "Attack"), M("amp_decay", "Decay"), M("amp_sustain", "Sustain"),
                                   M("amp_release", "Release")}}),
             sec("FILTER ENVELOPE", {{M("filter_attack", "Attack"), M("filter_decay", "Decay"),
                                      M("filter_sustain", "Sustain"), M("filter_release", "Release")}}),
             sec("MASTER", {{M("glide", "Glide"), M("velocity", "Velocity"), M("level", "Level")}})})},
    sky};

const Face DERURO{{blocks({sec("DERURO", {{M("tone", "Tone"), M("release", "Release")}}),
                           sec("MASTER", {{M("level", "Level")}})})},
                  ember};

// Two rows of three sections. In HI-HAT the labels "Closed" and "Open" are both decays: hat_decay
// and open_hat_decay.
const Face DRUMS{{blocks({sec("KICK", {{M("kick_tune", "Tune"), M("kick_decay", "Decay")}}),
                          sec("SNARE", {{M("snare_tune", "Tune"), M("snare_snappy", "Snappy"), M("snare_decay", "Decay")}}),
                          sec("MASTER", {{M("level", "Level")}})}),
                  blocks({sec("HI-HAT", {{M("hat_decay", "Closed"), M("open_hat_decay", "Open")}}),
                          sec("TOM", {{M("tom_tune", "Tune"), M("tom_decay", "Decay")}}),
                          sec("CYMBAL", {{M("cymbal_decay", "Decay")}})})},
                 ember};

// "Start" appears twice, for start under PLAYBACK and loop_start under LOOP, so check the
// parameter and not the label when moving either.
const Face SAMPLER{
    {blocks({sec("PITCH", {{M("root_note", "Root Note"), M("transpose", "Transpose"), M("fine_tune", "Fine"),
                            S("key_track", "Key Track")}}),
             sec("ZONE", {{S("key_low", "Low Key"), S("key_high", "High Key"), S("vel_low", "Low Vel"),
                           S("vel_high", "High Vel")}}),
             sec("OUT", {{M("velocity", "Velocity"), M("level", "Level")}})}),
     blocks({sec("ENVELOPE", {{M("attack", "Attack"), M("decay", "Decay"), M("sustain", "Sustain"),
                               M("release", "Release")}}),
             sec("PLAYBACK", {{G("play_mode", "Mode"), M("start", "Start")}}),
             sec("LOOP", {{G("loop_mode", "Loop"), S("loop_start", "Start"), S("loop_end", "End")}})})},
    lilac};

// Ties processor ids to faces. The ids are unlike the constants' names: GRIP is found as
// "compressor" and CRUSHER as "lofi". The size is fixed at 32, so an entry too many fails to
// compile, while one too few would leave an empty id with a null face at the end; change the
// number together with the list. The faces contain vectors filled at program start, so static
// initialisers in other files must not count on them yet.
const std::array<std::pair<std::string_view, const Face*>, 32> kTable{{
    {"eq_7band", &CONTOUR_EQ},
    {"eq_1band", &FOCUS_EQ},
    {"compressor", &GRIP},
    {"expander_gate", &HUSH},
    {"maximizer", &SUMMIT},
    {"de_esser", &DE_ESSER},
    {"channel_strip", &CONSOLE},
    {"room_reverb", &ROOM},
    {"plate_reverb", &PLATE},
    {"mod_delay", &DRIFT},
    {"chorus", &CHORUS},
    {"flanger", &FLANGER},
    {"phaser", &PHASER},
    {"auto_pan", &AUTO_PAN},
    {"ring_mod", &RING_MOD},
    {"saturator", &SATURATOR},
    {"tape_machine", &REEL},
    {"lofi", &CRUSHER},
    {"rectifier", &RECTIFIER},
    {"subharmonic", &SUB_BASS},
    {"pitch_shifter", &PITCH},
    {"time_shift", &SAMPLE_DELAY},
    {"gain", &GAIN},
    {"trim", &TRIM},
    {"invert", &INVERT},
    {"dc_offset_removal", &DC_FILTER},
    {"dither", &DITHER},
    {"signal_generator", &TONE},
    {"subtractive_synth", &SYNTH},
    {"deruro", &DERURO},
    {"drum_synth", &DRUMS},
    {"sampler", &SAMPLER},
}};

}  // namespace

// Compares ids exactly, case included, one entry after another: "gain" gives GAIN's face, "Gain"
// gives null. Callers must test for null. The pointer refers to a constant that lasts as long as
// the program, so it is not to be freed.
const Face* face(std::string_view id) {
  for (const auto& [key, found] : kTable) {
    if (key == id) return found;
  }
  return nullptr;
}

// Returns a reference where face() returns a pointer, because there is no lookup here that could
// fail.
const Face& small_eq() { return SMALL_EQ; }

// A view of the table itself, without a copy, in the order written above. It stays valid for the
// whole run and does not include the small EQ.
std::span<const std::pair<std::string_view, const Face*>> catalogue() { return kTable; }

}  // namespace davud_ui::panels::faces
