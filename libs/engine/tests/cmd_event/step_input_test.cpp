// Step input at the edit cursor and the input quantize settings through
// Engine::execute. 48 kHz at 120 bpm: 25 samples a tick, 24,000 a quarter note.

#include <gtest/gtest.h>

#include "../cmd_midi/midi_fixture.h"

namespace step_input_test {

using namespace midi_fixture;

inline constexpr std::int64_t kBeat = 24'000;

class CmdEventMoreStepInput : public MidiTest {
 protected:
  Json step(Json params = Json::object()) {
    params["track"] = track(kMidi).value;
    return run("event.step_input", params);
  }
  void cursor(std::int64_t at) { edit_mut().selection = davud_time::Range{at, at}; }
  std::vector<int> pitches(ClipId c) const {
    std::vector<int> out;
    for (const auto& n : sequence(c).notes) out.push_back(n.pitch);
    return out;
  }
};

TEST_F(CmdEventMoreStepInput, OverEmptySpaceMakesAClipOneStepLongAndAdvances) {
  cursor(kBeat);
  const Json first = step({{"pitch", 62}});
  const ClipId c{first["clip"].get<std::uint64_t>()};
  EXPECT_EQ(first, (Json{{"clip", c.value}, {"notes", 1}, {"next", kBeat + kBeat / 2}}));
  EXPECT_EQ(clip(c).name, "M");
  EXPECT_EQ(extents(kMidi), (std::vector<Extent>{{kBeat, kBeat / 2}}));
  // The cursor sits at the clip's end: the next step appends and lengthens.
  const Json second = step({{"pitches", {60, 64, 67}}, {"duration", "1/4t"}});
  EXPECT_EQ(second, (Json{{"clip", c.value}, {"notes", 3}, {"next", kBeat + kBeat / 2 + 16'000}}));
  EXPECT_EQ(rows(c), (std::vector<NoteRow>{{0, 480, 62, 100, 64, 0}, {480, 640, 60, 100, 64, 0},
                                           {480, 640, 64, 100, 64, 0}, {480, 640, 67, 100, 64, 0}}));
  EXPECT_EQ(extents(kMidi), (std::vector<Extent>{{kBeat, kBeat / 2 + 16'000}}));
  EXPECT_EQ(edit().selection, (davud_time::Range{kBeat + kBeat / 2 + 16'000, kBeat + kBeat / 2 + 16'000}));
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Step Input...", "Step Input..."}));
}

TEST_F(CmdEventMoreStepInput, ReadsItsValuesLeniently) {
  struct Case {
    Json params;
    std::vector<int> pitches;
    int velocity;
    std::int64_t length;
  };
  const std::vector<Case> cases = {
      {{{"pitches", {-5, 200, 61.5}}}, {0, 127}, 100, 480},
      {{{"pitches", Json::array()}, {"pitch", 70}}, {}, 100, 480},
      {{{"pitch", 61.5}, {"velocity", 0}}, {62}, 1, 480},
      {{{"velocity", 99.5}, {"duration", 7}}, {60}, 100, 7},
      {{{"velocity", "loud"}, {"duration", "1/3"}, {"pitch", "C3"}}, {60}, 100, 480},
      {{{"rest", true}, {"pitch", 40}}, {}, 100, 480},
  };
  for (const Case& c : cases) {
    reset(midi_session());
    const Json answer = step(c.params);
    const ClipId id{answer["clip"].get<std::uint64_t>()};
    EXPECT_EQ(pitches(id), c.pitches) << c.params.dump();
    EXPECT_EQ(answer["notes"], c.pitches.size()) << c.params.dump();
    EXPECT_EQ(answer["next"], c.length * 25) << c.params.dump();
    for (const auto& n : sequence(id).notes) {
      EXPECT_EQ(n.velocity, c.velocity) << c.params.dump();
      EXPECT_EQ(n.length, c.length) << c.params.dump();
    }
  }
  reset(midi_session());
  Json many = Json::array();
  for (int p = 40; p < 60; ++p) many.push_back(p);
  EXPECT_EQ(step({{"pitches", many}})["notes"], 16);
}

TEST_F(CmdEventMoreStepInput, InsideAClipAddsThereAndLengthensOnlyUpToTheNextClip) {
  const ClipId c = add_midi_clip(kMidi, 0, kBeat);
  const ClipId next = add_midi_clip(kMidi, kBeat + 5000, kBeat);
  cursor(kBeat / 2);
  EXPECT_EQ(step({{"duration", "1/4"}}), (Json{{"clip", c.value}, {"notes", 1}, {"next", kBeat + kBeat / 2}}));
  EXPECT_EQ(rows(c), (std::vector<NoteRow>{{480, 960, 60, 100, 64, 0}}));
  EXPECT_EQ(extents(kMidi), (std::vector<Extent>{{0, kBeat + 5000}, {kBeat + 5000, kBeat}}));
  EXPECT_TRUE(exists(next));
  // A step that ends inside the clip never shortens it; "advance": false keeps the cursor.
  cursor(100);
  EXPECT_EQ(step({{"advance", false}, {"duration", 4}})["next"], 200);
  EXPECT_EQ(edit().selection, (davud_time::Range{100, 100}));
  EXPECT_EQ(clip(c).length, kBeat + 5000);
}

TEST_F(CmdEventMoreStepInput, RefusesWithoutAMidiTargetAndChangesNothing) {
  EXPECT_EQ(fail("event.step_input", Json::object()), bad("event.step_input", "select a MIDI or instrument track"));
  EXPECT_EQ(fail("event.step_input", {{"track", track(kAudio).value}}),
            bad("event.step_input", "`track` is not a MIDI or instrument track"));
}

class CmdEventMoreInputQuantize : public MidiTest {};

TEST_F(CmdEventMoreInputQuantize, StoresWhatIsGivenAndIsNoUndoStep) {
  struct Case {
    Json params;
    Json state;
  };
  const std::vector<Case> cases = {
      {Json::object(), {{"enabled", false}, {"grid_ticks", 240.0}, {"strength", 100.0}, {"swing", 0.0}}},
      {{{"grid", "1/8"}, {"strength", 150}}, {{"enabled", false}, {"grid_ticks", 480.0}, {"strength", 100.0}, {"swing", 0.0}}},
      {{{"enabled", true}, {"swing", -3}}, {{"enabled", true}, {"grid_ticks", 480.0}, {"strength", 100.0}, {"swing", 0.0}}},
      {{{"enabled", "yes"}, {"grid", nullptr}, {"strength", 40.5}}, {{"enabled", true}, {"grid_ticks", 240.0}, {"strength", 40.5}, {"swing", 0.0}}},
      {{{"enabled", false}, {"grid", "1/4t"}, {"swing", "lots"}}, {{"enabled", false}, {"grid_ticks", 640.0}, {"strength", 40.5}, {"swing", 0.0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(run("event.input_quantize", c.params), c.state) << c.params.dump();
  EXPECT_TRUE(engine.undo_history().empty());
  const Json window = run("event.midi_ops_window");
  EXPECT_EQ(window["input_quantize"], cases.back().state);
  EXPECT_EQ(window["performances"], 0);
  EXPECT_EQ(window["rtp"], Json::object());
}

}  // namespace step_input_test
