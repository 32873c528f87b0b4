/*
 * Looks up the built-in plugins by id in two separate ways: a table of pointers to their
 * descriptions, and a chain of comparisons that builds an instance. The table is filled on first
 * use and then shared by every lookup, while each creation gives a new object owned by the caller.
 * The two paths do not consult each other, so a plugin has to be entered in both, under the same
 * id, to be described and created alike. An unknown id gives a null pointer on either path.
 */
#include "davud/dsp/registry.h"

#include "davud/dsp/plugins/auto_pan.h"
#include "davud/dsp/plugins/dynamics.h"
#include "davud/dsp/plugins/eq.h"
#include "davud/dsp/plugins/channel_strip.h"
#include "davud/dsp/plugins/dc_removal.h"
#include "davud/dsp/plugins/de_esser.h"
#include "davud/dsp/plugins/dither.h"
#include "davud/dsp/plugins/expander_gate.h"
#include "davud/dsp/plugins/gain.h"
#include "davud/dsp/plugins/invert.h"
#include "davud/dsp/plugins/maximizer.h"
#include "davud/dsp/plugins/signal_generator.h"
#include "davud/dsp/plugins/time_shift.h"
#include "davud/dsp/plugins/modulation.h"
#include "davud/dsp/plugins/phaser.h"
#include "davud/dsp/plugins/ring_mod.h"
#include "davud/dsp/plugins/saturator.h"
#include "davud/dsp/plugins/subharmonic.h"
#include "davud/dsp/plugins/tape.h"
#include "davud/dsp/plugins/pitch.h"
#include "davud/dsp/plugins/reverb.h"
#include "davud/dsp/plugins/deruro.h"
#include "davud/dsp/plugins/drums.h"
#include "davud/dsp/plugins/sampler.h"
#include "davud/dsp/plugins/synth.h"

namespace davud_dsp {

namespace {

using Table = std::array<const PluginInfo*, kBuiltinCount>;

// Stores addresses, not copies, so each info function must return a reference to an object that
// outlives the table, which itself lasts until the program ends.
Table make_table() {
  // The array has kBuiltinCount slots. One entry too many fails to compile, but one too few leaves
  // null pointers at the end, which plugin_info would dereference; change the count together with
  // this list. The order here is the order in which callers of builtin_infos see the plugins.
  return Table{
      &plugins::eq::eq1_info(), &plugins::eq::eq7_info(), &plugins::dynamics::compressor_info(),
      &plugins::dynamics::expander_gate_info(), &plugins::dynamics::de_esser_info(), &plugins::dynamics::maximizer_info(), &plugins::strip::channel_strip_info(),
      &plugins::reverb::room_reverb_info(), &plugins::reverb::plate_reverb_info(), &plugins::modulation::mod_delay_info(), &plugins::auto_pan::auto_pan_info(), &plugins::modulation::chorus_info(),
      &plugins::modulation::flanger_info(), &plugins::modulation::phaser_info(), &plugins::modulation::ring_mod_info(), &plugins::harmonic::saturator_info(), &plugins::tape::tape_machine_info(),
      &plugins::harmonic::lofi_info(), &plugins::harmonic::rectifier_info(), &plugins::harmonic::subharmonic_info(), &plugins::pitch::pitch_shifter_info(), &plugins::utility::time_shift_info(),
      &plugins::utility::gain_info(), &plugins::utility::trim_info(), &plugins::utility::invert_info(), &plugins::utility::dc_removal_info(), &plugins::utility::signal_generator_info(),
      &plugins::utility::dither_info(), &plugins::synth::synth_info(), &plugins::deruro::deruro_info(), &plugins::drums::drum_info(), &plugins::sampler::sampler_info(),
  };
}

// The kinds built so far; every other id of the table gives nothing yet.
std::unique_ptr<Plugin> construct(std::string_view id) {
  // Both reverbs are one class: the id only selects which static function supplies the starting
  // object. Comparisons are exact and case-sensitive, so "Room_Reverb" falls through to the null
  // result.
  if (id == "room_reverb") return std::make_unique<plugins::reverb::Reverb>(plugins::reverb::Reverb::room());
  if (id == "plate_reverb") return std::make_unique<plugins::reverb::Reverb>(plugins::reverb::Reverb::plate());
  if (id == "mod_delay") return std::make_unique<plugins::modulation::ModDelay>();
  // Chorus and flanger likewise share one class and differ by the Kind given at construction, so a
  // change to ModFx reaches both ids.
  if (id == "chorus") return std::make_unique<plugins::modulation::ModFx>(plugins::modulation::ModFx::Kind::Chorus);
  if (id == "flanger") return std::make_unique<plugins::modulation::ModFx>(plugins::modulation::ModFx::Kind::Flanger);
  if (id == "pitch_shifter") return std::make_unique<plugins::pitch::PitchShifter>();
  if (id == "phaser") return std::make_unique<plugins::modulation::Phaser>();
  if (id == "ring_mod") return std::make_unique<plugins::modulation::RingMod>();
  if (id == "tape_machine") return std::make_unique<plugins::tape::TapeMachine>();
  if (id == "saturator") return std::make_unique<plugins::harmonic::Saturator>();
  if (id == "lofi") return std::make_unique<plugins::harmonic::LoFi>();
  if (id == "rectifier") return std::make_unique<plugins::harmonic::Rectifier>();
  if (id == "auto_pan") return std::make_unique<plugins::auto_pan::AutoPan>();
  if (id == "subharmonic") return std::make_unique<plugins::harmonic::SubHarmonic>();
  if (id == "expander_gate") return std::make_unique<plugins::dynamics::ExpanderGate>();
  if (id == "de_esser") return std::make_unique<plugins::dynamics::DeEsser>();
  if (id == "maximizer") return std::make_unique<plugins::dynamics::Maximizer>();
  if (id == "channel_strip") return std::make_unique<plugins::strip::ChannelStrip>();
  if (id == "gain") return std::make_unique<plugins::utility::Gain>();
  if (id == "trim") return std::make_unique<plugins::utility::Trim>();
  if (id == "invert") return std::make_unique<plugins::utility::Invert>();
  if (id == "dc_offset_removal") return std::make_unique<plugins::utility::DcRemoval>();
  if (id == "time_shift") return std::make_unique<plugins::utility::TimeShift>();
  if (id == "signal_generator") return std::make_unique<plugins::utility::SignalGenerator>();
  if (id == "dither") return std::make_unique<plugins::utility::Dither>();
  if (id == "subtractive_synth") return std::make_unique<plugins::synth::SubtractiveSynth>();
  if (id == "deruro") return std::make_unique<plugins::deruro::Deruro>();
  if (id == "drum_synth") return std::make_unique<plugins::drums::DrumSynth>();
  if (id == "sampler") return std::make_unique<plugins::sampler::Sampler>();
  // The remaining ids are grouped by length before they are compared. An id added here must sit
  // under the case for its exact character count: "compressor" has 10 characters, and under case 8
  // it would never match.
  switch (id.size()) {
    case 8:
      if (id == "eq_1band") return std::make_unique<plugins::eq::Eq1>();
      if (id == "eq_7band") return std::make_unique<plugins::eq::Eq7>();
      break;
    case 10:
      if (id == "compressor") return std::make_unique<plugins::dynamics::Compressor>();
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace

// The local static is built by the first call, even when that call comes from the initialiser of
// another global, and the language makes concurrent first calls wait for it. The returned
// reference stays valid for the rest of the program.
const Table& builtin_infos() {
  static const Table table = make_table();
  return table;
}

// A linear scan in table order, so with duplicate ids the first entry wins. The pointer refers to
// the shared description and must not be deleted; null means that the id is not in the table.
const PluginInfo* plugin_info(std::string_view id) {
  for (const PluginInfo* info : builtin_infos()) {
    if (info->id == id) return info;
  }
  return nullptr;
}

// Callers receive an instance on which prepare has already run with 48000, 1024 and 2, not one
// fresh from its constructor.
std::unique_ptr<Plugin> create(std::string_view id) {
  auto instance = construct(id);
  // The check is needed because construct returns null for an id it does not know, and that null
  // is passed on to the caller.
  if (instance) instance->prepare(48000.0f, 1024, 2);
  return instance;
}

}  // namespace davud_dsp
