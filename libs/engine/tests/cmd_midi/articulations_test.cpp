// A track's articulation list and articulation changes in clips through Engine::execute.

#include <gtest/gtest.h>

#include "midi_fixture.h"

namespace articulations_test {

using namespace midi_fixture;
using davud_midi::sequence::Articulation;

// Runs midi.articulations, which lists or replaces a track's articulations, and midi.articulation,
// which puts a change into a clip or removes it. A change refers to an articulation by its place
// in the track's list, so with_two stores the list before it makes the clip. Accepted calls are
// checked through the answer and the clip's stored controller events, refused ones through the
// exact error text.
class CmdMidiArticulations : public MidiTest {
 protected:
  Json set(const Json& list) { return run("midi.articulations", {{"track", track(kInstrument).value}, {"set", list}}); }
  std::string refuse(const Json& list) {
    return fail("midi.articulations", {{"track", track(kInstrument).value}, {"set", list}});
  }
  // Legato (key 24) and Staccato (key 25) on the instrument track, and a clip there with notes at 480 and 960 (in that list order).
  ClipId with_two() {
    set(Json::array({{{"name", "Legato"}, {"key", 24}}, {{"name", "Staccato"}, {"key", 25}}}));
    // The later note is passed first, yet index 1 means the note at 960 in the cases below, so
    // indices follow the notes' start order and not the order given here.
    return add_midi_clip(kInstrument, 0, 48'000, {{960, 10, 60, 100, 64, 0}, {480, 10, 62, 100, 64, 0}});
  }
  std::vector<CtrlEvent> changes(ClipId c) const { return sequence(c).ctrls; }
};

// Names lose their outer spaces and are cut to 40 characters. Keys may be numbers or note names in
// either letter case, with octaves counted from C-2 = 0: C1 is (1 + 2) * 12 = 36, C#3 is 5 * 12 +
// 1 = 61 and G8 is 10 * 12 + 7 = 127.
TEST_F(CmdMidiArticulations, SetReadsNamesAndKeys) {
  const Json answer = set(Json::array({{{"name", "  Long  "}, {"key", "c1"}},
                                       {{"name", "Sharp"}, {"key", " C#3 "}},
                                       {{"name", std::string(50, 'x')}, {"key", 0}},
                                       {{"name", "Top"}, {"key", 127}}}));
  EXPECT_EQ(answer, (Json{{"track", track(kInstrument).value},
                          {"articulations",
                           {{{"name", "Long"}, {"key", 36}, {"key_name", "C1"}},
                            {{"name", "Sharp"}, {"key", 61}, {"key_name", "C#3"}},
                            {{"name", std::string(40, 'x')}, {"key", 0}, {"key_name", "C-2"}},
                            {{"name", "Top"}, {"key", 127}, {"key_name", "G8"}}}}}));
  // Listing without "set" changes nothing.
  const auto steps = engine.undo_history().size();
  // The earlier answer is reused as the expected value, so listing must return the cleaned names
  // and keys in the same form as setting them.
  EXPECT_EQ(run("midi.articulations", {{"track", track(kInstrument).value}}), answer);
  EXPECT_EQ(engine.undo_history().size(), steps);
  // An empty list is valid input and clears the articulations, unlike a value that is not a list.
  EXPECT_EQ(set(Json::array())["articulations"], Json::array());
}

TEST_F(CmdMidiArticulations, SetRefusalsStoreNothing) {
  set(Json::array({{{"name", "Keep"}, {"key", 1}}}));
  Json many = Json::array();
  // Builds 49 valid entries, one above the limit, so that the count alone is the reason for
  // refusal.
  for (int i = 0; i < 49; ++i) {
    std::string name = std::to_string(i);  // appended, not "a" + ...: GCC 12 warns falsely (-Wrestrict) there
    name.append("a");
    many.push_back({{"name", name}, {"key", i}});
  }
  // One bad entry refuses the whole list, even after a good one, as with "Fine" followed by "Bad".
  // A key must be an integer: 1.0 is refused although its value is whole. The flat spelling Db1 is
  // not accepted as a note name either.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json("legato"), "`set` must be a list of {name, key}"},
      {many, "at most 48 articulations"},
      {Json::array({{{"name", "   "}, {"key", 1}}}), "every articulation needs a `name`"},
      {Json::array({{{"name", "Fine"}, {"key", 1}}, "Bad"}), "every articulation needs a `name`"},
      {Json::array({{{"name", "Staccato"}, {"key", "Db1"}}}), "`key` of Staccato: a MIDI pitch 0..127 or a note name"},
      {Json::array({{{"name", "Staccato"}, {"key", 128}}}), "`key` of Staccato: a MIDI pitch 0..127 or a note name"},
      {Json::array({{{"name", "Staccato"}, {"key", 1.0}}}), "`key` of Staccato: a MIDI pitch 0..127 or a note name"},
      {Json::array({{{"name", "Staccato"}, {"key", -1}}}), "`key` of Staccato: a MIDI pitch 0..127 or a note name"},
      {Json::array({{{"name", "Staccato"}}}), "`key` of Staccato: a MIDI pitch 0..127 or a note name"},
  };
  for (const auto& [list, message] : cases) EXPECT_EQ(refuse(list), bad("midi.articulations", message)) << list.dump();
  // Dropping the last entry leaves exactly 48, which shows that the limit itself is allowed.
  many.erase(many.size() - 1);
  EXPECT_EQ(set(many)["articulations"].size(), 48U);
  // The kind of track is checked even when the call only asks for the list.
  EXPECT_EQ(fail("midi.articulations", {{"track", track(kAudio).value}}),
            bad("midi.articulations", "not a MIDI or instrument track"));
}

TEST_F(CmdMidiArticulations, ChangesGoWhereAskedOnePerTick) {
  const ClipId c = with_two();
  struct Case {
    Json params;
    Json answer;
  };
  // The cases share one clip and build on each other, so their order matters. Indices {1, 0}
  // choose the earliest of the notes, tick 480. An explicit at_ticks of 960 wins over index 0, and
  // -4 is raised to 0. The fourth case writes to 960 again and replaces what is there. Null then
  // removes the change at 0, and at tick 5, where there is none, it still succeeds.
  const std::vector<Case> cases = {
      {{{"articulation", "legato"}, {"indices", {1, 0}}}, {{"at_ticks", 480}, {"articulation", 0}, {"name", "Legato"}}},
      {{{"articulation", 1}, {"indices", {0}}, {"at_ticks", 960}}, {{"at_ticks", 960}, {"articulation", 1}, {"name", "Staccato"}}},
      {{{"articulation", " STACCATO "}, {"at_ticks", -4}}, {{"at_ticks", 0}, {"articulation", 1}, {"name", "Staccato"}}},
      {{{"articulation", 1}, {"indices", {1}}}, {{"at_ticks", 960}, {"articulation", 1}, {"name", "Staccato"}}},
      {{{"articulation", nullptr}, {"at_ticks", 0}}, {{"at_ticks", 0}, {"articulation", nullptr}, {"name", nullptr}}},
      {{{"articulation", nullptr}, {"at_ticks", 5}}, {{"at_ticks", 5}, {"articulation", nullptr}, {"name", nullptr}}},
  };
  for (const Case& k : cases) {
    Json params = k.params;
    params["clip"] = c.value;
    EXPECT_EQ(run("midi.articulation", params), k.answer) << k.params.dump();
  }
  // Two events remain out of four placed: the one at 0 was removed and 960 holds a single change.
  // The last field of each event is the place in the track's list, 0 for Legato and 1 for
  // Staccato.
  EXPECT_EQ(changes(c), (std::vector<CtrlEvent>{{480, 0, Articulation{}, 0}, {960, 0, Articulation{}, 1}}));
}

TEST_F(CmdMidiArticulations, ChangeRefusalsInTheirOrder) {
  const ClipId c = with_two();
  const ClipId audio = add_clip(kAudio, 0, 100);
  struct Case {
    Json params;
    std::string message;
  };
  // The rows fix which check comes first. The articulation is looked up before the kind of clip is
  // tested, so an audio clip with articulation 0 fails on the lookup, and only null, which needs
  // no lookup, gets as far as "not a MIDI clip". The position comes last: index 7 matches no note
  // and 1.5 is not a whole tick, so neither gives one.
  const std::vector<Case> cases = {
      {{{"articulation", 0}}, "`clip` id required"},
      {{{"clip", 555'555}, {"articulation", 0}}, "no such clip"},
      {{{"clip", c.value}}, "`articulation` required: its place in the list, its name, or null"},
      {{{"clip", c.value}, {"articulation", 2}}, "the track has no such articulation (see `midi.articulations`)"},
      {{{"clip", c.value}, {"articulation", -1}}, "the track has no such articulation (see `midi.articulations`)"},
      {{{"clip", c.value}, {"articulation", 0.0}}, "the track has no such articulation (see `midi.articulations`)"},
      {{{"clip", c.value}, {"articulation", "Pizz"}}, "the track has no such articulation (see `midi.articulations`)"},
      {{{"clip", c.value}, {"articulation", true}}, "the track has no such articulation (see `midi.articulations`)"},
      {{{"clip", audio.value}, {"articulation", 0}}, "the track has no such articulation (see `midi.articulations`)"},
      {{{"clip", audio.value}, {"articulation", nullptr}, {"at_ticks", 0}}, "not a MIDI clip"},
      {{{"clip", c.value}, {"articulation", 0}, {"indices", {7}}}, "`at_ticks` or `indices` of notes required"},
      {{{"clip", c.value}, {"articulation", 0}, {"at_ticks", 1.5}}, "`at_ticks` or `indices` of notes required"},
  };
  for (const Case& k : cases) EXPECT_EQ(fail("midi.articulation", k.params), bad("midi.articulation", k.message)) << k.params.dump();
}

}  // namespace articulations_test
