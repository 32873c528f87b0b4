// Capturing the last MIDI take through Engine::execute. 48 kHz at 120 bpm in
// 4/4: 25 samples a tick, a bar 3840 ticks.

#include <gtest/gtest.h>

#include "../cmd_midi/midi_fixture.h"

namespace retro_record_test {

using namespace midi_fixture;

class CmdEventMoreRetroRecord : public MidiTest {
 protected:
  Json capture(const Json& notes, std::size_t track_index = kInstrument) {
    return run("event.retrospective_record", {{"track", track(track_index).value}, {"notes", notes}});
  }
  const Sequence& original(ClipId c) const { return engine.session().midi_originals.at(c.value).get(); }
};

TEST_F(CmdEventMoreRetroRecord, NothingCapturedIsNoClipEvenWithoutMidiTracks) {
  reset(session_with({{TrackKind::Audio, "A"}}));
  for (const Json& params : {Json::object(), Json{{"notes", Json::array()}}, Json{{"notes", "x"}}, Json(5)}) {
    EXPECT_EQ(run("event.retrospective_record", params), (Json{{"recorded", 0}})) << params.dump();
  }
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(CmdEventMoreRetroRecord, TheClipStartsOnTheBarBeforeTheFirstNote) {
  const Json answer = capture(Json::array({{{"start_ticks", 4000}, {"pitch", 64}},
                                           {{"start", 4200 * 25}, {"length_ticks", 0}, {"channel", 20}, {"velocity", 0}}}));
  const ClipId c{answer["clip"].get<std::uint64_t>()};
  EXPECT_EQ(answer, (Json{{"clip", c.value}, {"quantized", false}, {"recorded", 2}}));
  EXPECT_EQ(rows(c), (std::vector<NoteRow>{{160, 240, 64, 100, 64, 0}, {360, 1, 60, 1, 64, 15}}));
  EXPECT_EQ(extents(kInstrument), (std::vector<Extent>{{3840 * 25, 400 * 25}}));
  EXPECT_EQ(clip(c).name, "I");
  EXPECT_EQ(original(c), sequence(c));
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Capture Last MIDI Take"});
}

TEST_F(CmdEventMoreRetroRecord, InputQuantizeMovesTheClipNotesButNotTheStoredPerformance) {
  run("event.input_quantize", {{"enabled", true}, {"grid", 240}, {"strength", 100}});
  const Json answer = capture(Json::array({{{"start_ticks", 250}, {"length_ticks", 100}}}));
  const ClipId c{answer["clip"].get<std::uint64_t>()};
  EXPECT_EQ(answer["quantized"], true);
  EXPECT_EQ(rows(c), (std::vector<NoteRow>{{240, 100, 60, 100, 64, 0}}));
  EXPECT_EQ(original(c).notes.at(0).start, 250);
}

TEST_F(CmdEventMoreRetroRecord, Refusals) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"notes", {{{"start_ticks", 1.5}}}}, {"track", "I"}}, "each note needs `start` or `start_ticks`"},
      {{{"notes", {{{"start_ticks", 0}}, 7}}, {"track", "I"}}, "each note needs `start` or `start_ticks`"},
      {{{"notes", {{{"start", "bogus"}}}}, {"track", "I"}}, "cannot parse position `bogus`"},
      {{{"notes", {{{"start_ticks", 0}}}}, {"track", "A"}}, "`track` is not a MIDI or instrument track"},
      {{{"notes", {{{"start_ticks", 0}}}}}, "select a MIDI or instrument track"},
  };
  for (const auto& [params, message] : cases) {
    EXPECT_EQ(fail("event.retrospective_record", params), bad("event.retrospective_record", message)) << params.dump();
  }
}

TEST_F(CmdEventMoreRetroRecord, KeepsAtMostAHundredThousandNotesAndClearsWhatLiesUnder) {
  add_midi_clip(kInstrument, 0, 1000);
  Json notes = Json::array();
  for (int i = 0; i < 100'001; ++i) notes.push_back({{"start_ticks", i}});
  const Json answer = capture(notes);
  EXPECT_EQ(answer["recorded"], 100'000);
  ASSERT_EQ(extents(kInstrument).size(), 1U);
  EXPECT_EQ(extents(kInstrument)[0].first, 0);
}

}  // namespace retro_record_test
