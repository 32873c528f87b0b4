// Undo and redo over long random work on console snapshots, instrument slots
// and the sampler: for each, a seeded script of 500 commands with random but
// plausible parameters runs through Engine::execute. No command fails inside
// its handler, a refusal changes nothing, the last session saved reopens
// equal, undoing everything gives back the first session and redoing
// everything the last.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../cmd_edit/undo_script.h"
#include "davud/dsp/registry.h"
#include "davud/engine/cmd/command.h"
#include "table_fixture.h"

namespace mix_families_undo_property_test {

using namespace table_fixture;
using davud_model::mixer::Insert;
using Rng = std::mt19937_64;

// Long random command scripts are run against one prepared session to test that undo and redo
// restore it exactly. Each command family has a table from command id to a function that draws
// parameters; the test picks the table by name and hands it to the shared script runner with a
// seeded generator. The runner is also given a way to build a `Draw` over the engine's present
// session, so parameters can refer to what earlier commands left there. Many draws are wrong on
// purpose, because refusals must leave the session unchanged too.
constexpr int kCommands = 500;

// Adds to the shared draws what these families need. It keeps a reference to the file list, so the
// fixture that owns the list must outlive it.
class Draw : public undo_script::Draws {
 public:
  Draw(Rng& rng, const Session& session, const std::vector<std::string>& files)
      : Draws(rng, session), files_(files) {}

  double number(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
  template <std::size_t N>
  Json one_of(const char* const (&items)[N]) {
    // `between` includes both ends, hence the minus one.
    return items[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(N) - 1))];
  }
  // Mostly a track that can hold an instrument, then any track by id or by
  // name, now and then one that does not exist.
  Json track() {
    // Of ten outcomes, 0 is a missing id, 1 to 6 a track that can hold an instrument, 7 and 8 any
    // track by id, and 9 any track by name.
    const std::int64_t pick = between(0, 9);
    if (pick == 0) return 999'999;
    const auto& t = pick < 7 ? some_track(true) : some_track(false);
    return pick == 9 ? Json(t.name) : Json(t.id.value);
  }
  // A snapshot by name or index, mostly one that exists.
  Json snapshot() {
    static const char* const kNames[] = {"Verse", "Chorus", "Bridge", "Outro"};
    if (coin()) return Json{{"name", one_of(kNames)}};
    // Negative values do not count as an index, and 4 is past the end of a short list, so refusals
    // are drawn as well as hits.
    return Json{{"index", between(-2, 4)}};
  }
  // One parameter of the named plug-in's description, now and then one it does not have.
  std::string param_of(std::string_view plugin) {
    const auto* info = davud_dsp::plugin_info(plugin);
    // The order matters: the null test guards the access after it, and the test for an empty list
    // keeps `between` from being called with -1 as its upper end. One draw in ten names an unknown
    // parameter even when the plug-in has some.
    if (info == nullptr || info->params.empty() || between(0, 9) == 0) return "no_such_param";
    return info->params[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(info->params.size()) - 1))].id;
  }
  // A parameter of the instrument on the track, mostly (or of a built-in one).
  std::string instrument_param(const Json& track) {
    static const char* const kInstruments[] = {"subtractive_synth", "deruro", "drum_synth", "sampler"};
    // Stays null for the made-up track id, which then falls through to one of the built-in
    // instruments.
    const davud_model::track::Track* t = nullptr;
    if (track.is_number()) t = session_.track(davud_model::TrackId{track.get<std::uint64_t>()});
    if (track.is_string()) t = session_.track_by_name(track.get<std::string>());
    // Four times in five the parameter belongs to the instrument really on the track. Otherwise it
    // comes from a random built-in one and often does not fit.
    if (t != nullptr && t->instrument && between(0, 4) > 0) return param_of(t->instrument->plugin);
    return param_of(one_of(kInstruments).get<std::string>());
  }
  // Needs a non-empty list. Just the sampler family fills it, and just that family's table draws
  // files.
  Json file() { return files_[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(files_.size()) - 1))]; }

 private:
  const davud_model::track::Track& some_track(bool midi) {
    std::vector<const davud_model::track::Track*> found;
    for (const auto& t : session_.tracks) {
      if (!midi || t.kind == TrackKind::Midi || t.kind == TrackKind::Instrument) found.push_back(&t);
    }
    return *found[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(found.size()) - 1))];
  }

  const std::vector<std::string>& files_;
};

using Maker = std::function<Json(Draw&)>;
using Makers = std::map<std::string, Maker>;

// A few moves of the console, so that snapshots hold different mixes.
void add_console_moves(Makers& table) {
  table.emplace("mix.volume", [](Draw& d) { return Json{{"tracks", d.tracks()}, {"db", d.number(-60, 12)}}; });
  table.emplace("mix.pan", [](Draw& d) { return Json{{"tracks", d.tracks()}, {"pan", d.number(-1, 1)}}; });
  table.emplace("mix.mute", [](Draw& d) { return Json{{"tracks", d.tracks()}}; });
}

const Makers& snapshot_makers() {
  // The table is built once, inside a lambda, so that the console moves can be added before it
  // becomes constant.
  static const Makers table = [] {
    Makers t = {
        {"mix.snapshot_save",
         [](Draw& d) {
           static const char* const kNames[] = {"Verse", "Chorus", "Bridge", "Outro", " ", "\t"};
           // A quarter of the saves give no name and take the default. The small set of names
           // makes repeated saves replace snapshots, and the blank ones are refused.
           return d.between(0, 3) == 0 ? Json::object() : Json{{"name", d.one_of(kNames)}};
         }},
        {"mix.snapshot_recall", [](Draw& d) { return d.snapshot(); }},
        {"mix.snapshot_next", [](Draw&) { return Json::object(); }},
        {"mix.snapshot_previous", [](Draw&) { return Json::object(); }},
        {"mix.snapshot_rename",
         [](Draw& d) {
           // `Intro` is not among the names that `snapshot` draws, so a snapshot renamed to it can
           // be reached by index but not by name.
           static const char* const kNames[] = {"Verse", "Chorus", "Bridge", "Outro", "Intro", ""};
           Json j = d.snapshot();
           j["to"] = d.one_of(kNames);
           return j;
         }},
        {"mix.snapshot_delete", [](Draw& d) { return d.snapshot(); }},
    };
    add_console_moves(t);
    return t;
  }();
  return table;
}

const Makers& instrument_makers() {
  static const Makers table = {
      {"mix.instrument",
       [](Draw& d) {
         // The first four are the instruments that `instrument_param` falls back on; the last two
         // lie outside that list.
         static const char* const kPlugins[] = {"subtractive_synth", "deruro", "drum_synth", "sampler", "compressor",
                                                "vst3:0123"};
         // Kept in a variable so that the parameter below is drawn for this same plug-in.
         const Json plugin = d.one_of(kPlugins);
         Json j = {{"track", d.track()}, {"plugin", plugin}};
         if (d.coin()) j["params"] = {{d.param_of(plugin.get<std::string>()), d.number(-100, 100)}};
         return j;
       }},
      {"mix.instrument_param",
       [](Draw& d) {
         // Drawn once and used twice: a second draw could name another track, and the parameter
         // would then be chosen for the wrong instrument.
         const Json track = d.track();
         return Json{{"track", track}, {"param", d.instrument_param(track)}, {"value", d.number(-100, 20'000)}};
       }},
      {"mix.curve_eq",
       [](Draw& d) {
         // A quarter of the draws switch the equaliser on or off, a quarter reset it, and half set
         // a parameter.
         switch (d.between(0, 3)) {
           case 0: return Json{{"track", d.track()}, {"on", d.coin()}};
           case 1: return Json{{"track", d.track()}, {"reset", true}};
           default: return Json{{"track", d.track()}, {"param", d.param_of("eq_7band")}, {"value", d.number(-30, 30)}};
         }
       }},
      {"mix.instrument_remove", [](Draw& d) { return Json{{"track", d.track()}}; }},
      {"mix.instrument_bypass",
       [](Draw& d) { return d.coin() ? Json{{"track", d.track()}} : Json{{"track", d.track()}, {"value", d.coin()}}; }},
      {"mix.instrument_move", [](Draw& d) { return Json{{"track", d.track()}, {"to_track", d.track()}, {"copy", d.coin()}}; }},
  };
  return table;
}

const Makers& sampler_makers() {
  static const Makers table = {
      {"mix.sampler_load",
       [](Draw& d) {
         // Two of the five files do not load, so some of these commands fail at the file even when
         // track and parameters are right.
         Json j = {{"track", d.track()}, {"path", d.file()}};
         if (d.coin()) j["params"] = {{d.param_of("sampler"), d.number(-10, 130)}};
         return j;
       }},
      {"mix.sampler_clear", [](Draw& d) { return Json{{"track", d.track()}}; }},
      {"mix.instrument",
       [](Draw& d) {
         // Swapping between these two gives later loads both cases: a sampler whose parameters are
         // kept and another instrument to be replaced.
         static const char* const kPlugins[] = {"sampler", "deruro"};
         return Json{{"track", d.track()}, {"plugin", d.one_of(kPlugins)}};
       }},
  };
  return table;
}

// Audio A, MIDI M with the subtractive synth, instrument tracks I and J (J
// without an instrument), aux X, and a group over A, M and I so that console
// moves follow it.
Session mixing_project() {
  Session session = session_with({{TrackKind::Audio, "A"},
                                  {TrackKind::Midi, "M"},
                                  {TrackKind::Instrument, "I"},
                                  {TrackKind::Instrument, "J"},
                                  {TrackKind::Aux, "X"}});
  // The positions follow the list above: 1 is M, 2 is I, 3 is J and 0 is A.
  session.tracks.mut(1).instrument = Insert::create("subtractive_synth");
  session.tracks.mut(2).instrument = Insert::create("deruro");
  session.tracks.mut(3).instrument.reset();
  session.tracks.mut(0).mixer.curve_eq = Insert::create("eq_7band");
  davud_model::markers::Group group;
  // The id comes from the session's own allocator, so it cannot clash with ids handed out later.
  group.id = session.alloc();
  group.letter.assign(1, 'a');
  group.members = {session.tracks[0].id, session.tracks[1].id, session.tracks[2].id};
  group.mix = group.active = true;
  // The group links volume and mute but not pan, so the random moves cover linked and unlinked
  // controls.
  group.attributes = {"volume", "mute"};
  session.groups.push_back(group);
  session.edit.selected_tracks = {session.tracks[1].id};
  return session;
}

class MixFamiliesUndoProperty : public ::testing::TestWithParam<std::tuple<std::string, std::uint64_t>> {
 protected:
  // Short sox-made files for the sampler, and two paths that do not load.
  void SetUp() override {
    // The other families load no audio and can run without sox.
    if (std::get<0>(GetParam()) != "sampler") return;
    // The seed is part of the name, so the two sampler runs do not share a directory when they run
    // at the same time.
    dir_ = std::filesystem::path(DAVUD_TEST_TMP) / fmt::format("sampler_property_{}", std::get<1>(GetParam()));
    std::filesystem::create_directories(dir_);
    const std::pair<const char*, const char*> made[] = {
        {"a.wav", "-r 48000 -c 1 -b 16"}, {"b.wav", "-r 44100 -c 2 -b 24"}, {"c.flac", "-r 48000 -c 2"}};
    for (const auto& [name, options] : made) {
      const auto path = (dir_ / name).string();
      const std::string command = fmt::format("timeout 60 sox -n {} '{}' synth 0.05 sine 440 vol 0.5", options, path);
      // A fatal failure in `SetUp` keeps the test body from running, so the script never starts
      // with files missing from the list.
      ASSERT_EQ(std::system(command.c_str()), 0) << "sox is required: " << command;
      files_.push_back(path);
    }
    // Listed but never created, to exercise loads that fail on a missing file.
    files_.push_back((dir_ / "missing.wav").string());
    const auto junk = dir_ / "junk.wav";
    std::ofstream(junk) << "not audio";
    files_.push_back(junk.string());
  }

  std::filesystem::path dir_;
  std::vector<std::string> files_;
};

TEST_P(MixFamiliesUndoProperty, UndoingEverythingGivesBackTheFirstSessionAndRedoingTheLast) {
  // The keys must match the names given to the suite below, since `at` throws on an unknown one.
  // The values are functions, so just the chosen table gets built.
  static const std::map<std::string, const Makers& (*)()> kFamilies = {
      {"snapshots", &snapshot_makers}, {"instrument", &instrument_makers}, {"sampler", &sampler_makers}};
  const auto& [family, seed] = GetParam();
  Rng rng(seed);
  Engine engine(mixing_project());
  // The lambda captures by reference and asks for the session at each call, so a new `Draw` sees
  // the tracks and snapshots as they are then. With the script drawn from one seeded generator, a
  // failing seed can be run again.
  undo_script::expect_script_undoes_and_reopens(engine, rng, kFamilies.at(family)(), kCommands,
                                                [&] { return Draw(rng, engine.session(), files_); });
}

// Three families with two seeds each make six tests.
INSTANTIATE_TEST_SUITE_P(Families, MixFamiliesUndoProperty,
                         ::testing::Combine(::testing::Values("snapshots", "instrument", "sampler"),
                                            ::testing::Values(1U, 2U)),
                         [](const auto& info) {
                           // Gives names such as `sampler_2`; the test library accepts letters,
                           // digits and underscores here.
                           return std::get<0>(info.param) + "_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace mix_families_undo_property_test
