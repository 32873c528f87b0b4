// The band commands through Engine::execute: results, errors, undo steps,
// hand-edited parts, locked and rested bars, and saving a band.

#include <gtest/gtest.h>

#include <random>

#include "band_fixture.h"
#include "davud/engine/cmd/band/band.h"
#include "davud/engine/cmd/band/steps.h"

namespace band_test {
namespace band_commands_test_detail {

namespace eb = davud_engine::band;

// Writes straight into the clip instead of running a command, so the musician's `made` fingerprint
// stays that of the old notes and the part counts as edited. The musician must have a MIDI clip
// with at least one note, since `front()` on an empty list is undefined. A failed assertion leaves
// only this helper; the calling test goes on.
void edit_by_hand(Engine& engine, const Musician& m) {
  auto* clip = engine.session_mut().find_clip_mut(*m.clip);
  ASSERT_TRUE(clip);
  auto& content = std::get<davud_model::clip::MidiContent>(clip->content);
  content.sequence.mut().notes.front().velocity = 3;
}

TEST_F(BandTest, StateOfANewSession) {
  auto state = run("band.state");
  EXPECT_EQ(state["style"], "pop");
  EXPECT_EQ(state["style_name"], "Pop");
  EXPECT_EQ(state["key"], "C major");
  EXPECT_EQ(state["own_key"], "C major");
  EXPECT_EQ(state["start_bar"], 1);
  EXPECT_EQ(state["bars"], 16);
  EXPECT_EQ(state["swing"], 50.0);
  // The value is held as a float, and 0.35F widened to double is not 0.35. The dump pins the
  // digits that a client receives, so rounding on the way out would fail here.
  EXPECT_EQ(state["human"], static_cast<double>(0.35F));
  EXPECT_EQ(state["human"].dump(), "0.3499999940395355");
  EXPECT_EQ(state["tempo"], 120.0);
  EXPECT_EQ(state["meter"], "4/4");
  // A 4/4 bar is 4 beats of 960 ticks, 3840 in all.
  EXPECT_EQ(state["length_ticks"], 16 * 3840);
  EXPECT_TRUE(state["musicians"].empty());
  EXPECT_FALSE(state["following"]["on"]);
  EXPECT_FALSE(state["following"]["in_use"]);
  EXPECT_TRUE(state["following"]["reference"].is_null());
  EXPECT_TRUE(state["following"]["heard"].empty());
  EXPECT_EQ(state["catalog"].size(), 5U);
  EXPECT_EQ(state["styles"].size(), 26U);
  EXPECT_EQ(state["default_sounds"]["bass"], "electric");
  // Keys come out in byte order at every level.
  std::vector<std::string> keys;
  // The fixture's `Json` is an ordered type that keeps insertion order, so this checks the order
  // the command itself produces. A plain `nlohmann::json` would sort the keys and prove nothing.
  for (const auto& [k, v] : state.items()) keys.push_back(k);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  keys.clear();
  for (const auto& [k, v] : state["following"].items()) keys.push_back(k);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // Reading the state must not leave an undo step.
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(BandTest, AddingADrummer) {
  const std::string before = document();
  auto added = run("band.drummer");
  ASSERT_EQ(band().musicians.size(), 1U);
  const Musician& m = musician(0);
  EXPECT_EQ(added["musician"], 1);
  EXPECT_EQ(added["name"], "Drums");
  EXPECT_EQ(m.sound, "studio");
  EXPECT_EQ(m.playing, "style");
  EXPECT_TRUE(m.touches.empty());
  EXPECT_EQ(m.complexity, 0.5F);
  EXPECT_EQ(m.takes, 1U);
  // Worked out, 2654435769 xor 131072 is 2654304697, which is already odd. The final `| 1` keeps a
  // seed odd, and so never zero, for other inputs too.
  EXPECT_EQ(m.seed, ((1ULL * 2654435769ULL) ^ std::rotl(1ULL, 17)) | 1ULL);
  const auto* track = engine.session().track(m.track);
  ASSERT_TRUE(track);
  EXPECT_EQ(track->name, "Drums");
  EXPECT_EQ(track->kind, davud_model::track::TrackKind::Instrument);
  ASSERT_TRUE(track->instrument);
  EXPECT_EQ(track->instrument->plugin, "drum_synth");
  ASSERT_TRUE(m.clip);
  auto found = engine.session().find_clip(*m.clip);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->clip->name, "Drums A");
  EXPECT_EQ(engine.session().edit.selected_tracks, std::vector<davud_model::TrackId>{m.track});
  EXPECT_FALSE(part(m).empty());
  // `made` holds the fingerprint of the notes as the band wrote them. As long as it matches the
  // clip, the part counts as not edited by hand.
  EXPECT_EQ(m.made, eb::fingerprint(part(m)));
  // No chords were asked for, yet the first musician needs some to play over, so adding one also
  // fills in the progression.
  EXPECT_FALSE(band().progression.empty());
  // Track, clip, musician and progression all belong to one step, so a single undo must bring back
  // the identical document.
  EXPECT_EQ(engine.undo_history().size(), 1U);
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(document(), before);
}

TEST_F(BandTest, NamesCountTheMusiciansOfTheRole) {
  run("band.bassist");
  run("band.bassist", {{"sound", "upright"}});
  EXPECT_EQ(musician(1).name, "Bass 2");
  EXPECT_EQ(musician(1).sound, "upright");
  // The remaining bass keeps the name "Bass 2". The next one is numbered by how many basses there
  // are, 1 + 1, and is called "Bass 2" as well. Names can therefore repeat, and commands pick a
  // musician by id.
  run("band.remove", {{"musician", 1}});
  run("band.bassist");
  EXPECT_EQ(musician(1).name, "Bass 2");
  // A chosen instrument takes the place of a catalogue sound, so `sound` stays empty.
  run("band.add", {{"role", "keys"}, {"instrument", "vst3:0123"}});
  EXPECT_EQ(musician(2).sound, "");
  EXPECT_EQ(engine.session().track(musician(2).track)->instrument->plugin, "vst3:0123");
  // `band.add` drops a way of playing that the role does not have and falls back to "style",
  // whereas `band.set` refuses one. A seed of 0 is replaced as well.
  run("band.add", {{"role", "drums"}, {"playing", "walking"}, {"seed", 0}});
  EXPECT_EQ(musician(3).playing, "style");
  EXPECT_NE(musician(3).seed, 0U);
}

TEST_F(BandTest, EveryCommandErrorLeavesTheSessionAsItWas) {
  run("band.bassist");
  const std::string before = document();
  const std::size_t steps = engine.undo_history().size();
  // Two rows mix a good value with a bad one: complexity 0.9 with an unknown touch, and 4 bars
  // with an unreadable key. The good half must not stick. An id sent as text or as a negative
  // number counts as missing, not as unknown.
  const std::pair<const char*, Json> cases[] = {
      {"band.add", {{"role", "Drums"}}},
      {"band.add", Json::object()},
      {"band.drummer", {{"sound", "upright"}}},
      {"band.set", {{"musician", "1"}}},
      {"band.set", {{"musician", 9}}},
      {"band.set", {{"musician", 1}, {"touch", "cowbell"}}},
      {"band.set", {{"musician", 1}, {"playing", "ride"}}},
      {"band.set", {{"musician", 1}, {"sound", "tight"}}},
      {"band.set", {{"musician", 1}, {"instrument", "   "}}},
      {"band.set", {{"musician", 1}, {"complexity", 0.9}, {"touch", "cowbell"}}},
      {"band.remove", {{"musician", -1}}},
      {"band.setup", {{"style", "polka"}}},
      {"band.setup", {{"key", "Z minor"}}},
      {"band.setup", {{"chords", "C G Zz"}}},
      {"band.setup", {{"bars", 4}, {"key", "nothing"}}},
      {"band.lock", {{"musician", 1}}},
      {"band.rest", {{"musician", 7}, {"from", 2}}},
      {"band.play", {{"musician", 5}}},
  };
  // Entry i belongs to row i of `cases`. Both lists must keep the same order and length, because
  // the loop runs to the size of `cases` and would read past the end of a shorter list.
  const char* messages[] = {
      "bad parameters for `band.add`: `role` must be drums, bass, keys, guitar or strings",
      "bad parameters for `band.add`: `role` must be drums, bass, keys, guitar or strings",
      "bad parameters for `band.add`: `upright` is not a drums sound",
      "bad parameters for `band`: `musician` (id) required",
      "bad parameters for `band`: no musician 9",
      "bad parameters for `band.set`: unknown touch `cowbell`",
      "bad parameters for `band.set`: `ride` is not a way the bass plays",
      "bad parameters for `band`: `tight` is not a bass sound",
      "bad parameters for `band`: `instrument` is empty",
      "bad parameters for `band.set`: unknown touch `cowbell`",
      "bad parameters for `band`: `musician` (id) required",
      "bad parameters for `band.setup`: unknown style `polka`",
      "bad parameters for `band.setup`: `Z minor` is not a key",
      "bad parameters for `band.setup`: `C G Zz` has a chord the band cannot read",
      "bad parameters for `band.setup`: `nothing` is not a key",
      "bad parameters for `band`: `from` (bar) required",
      "bad parameters for `band`: no musician 7",
      "bad parameters for `band`: no musician 5",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fails(cases[i].first, cases[i].second), messages[i]) << cases[i].first << " " << cases[i].second.dump();
    // The rows share one session, so a change leaked by one refused command would also show up in
    // the rows after it.
    EXPECT_EQ(document(), before) << cases[i].first;
    EXPECT_EQ(engine.undo_history().size(), steps);
  }
}

TEST_F(BandTest, EveryRowIsOneUndoStep) {
  run("band.drummer");
  run("band.bassist");
  // The rows build on each other: ids 1 and 2 are the drummer and the bassist added above, and the
  // row that removes musician 2 comes last because an earlier row still sets it. Each row has to
  // change the document, or the inequality check below fails.
  const std::pair<const char*, Json> rows[] = {
      {"band.setup", {{"style", "funk"}}},
      {"band.add", {{"role", "guitar"}}},
      {"band.keys", Json::object()},
      {"band.guitarist", Json::object()},
      {"band.strings", Json::object()},
      {"band.play", {{"from", 2}, {"to", 3}}},
      {"band.play_selection", Json::object()},
      {"band.set", {{"musician", 2}, {"touch", "walking"}, {"play", true}}},
      {"band.lock", {{"musician", 1}, {"from", 3}, {"to", 4}}},
      {"band.rest", {{"musician", 1}, {"from", 5}}},
      {"band.remove", {{"musician", 2}}},
  };
  for (const auto& [id, params] : rows) {
    const std::string before = document();
    const std::size_t steps = engine.undo_history().size();
    run(id, params);
    EXPECT_EQ(engine.undo_history().size(), steps + 1) << id;
    EXPECT_NE(document(), before) << id;
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(document(), before) << id;
    // The step is put back so that the next row starts from the session this one made.
    ASSERT_TRUE(engine.redo());
  }
}

TEST_F(BandTest, HandEditedPartsAreKeptUnlessReplaced) {
  run("band.drummer");
  run("band.bassist");
  edit_by_hand(engine, musician(0));
  EXPECT_TRUE(eb::edited(engine.session(), musician(0)));
  EXPECT_TRUE(run("band.state")["musicians"][0]["edited"]);
  // Playing everyone passes over the edited drums and lists them under `kept`. Naming the drummer
  // alone, as below, is an error instead, unless `replace` is sent.
  auto all = run("band.play");
  EXPECT_EQ(all["played"], Json::array({"Bass"}));
  EXPECT_EQ(all["kept"], Json::array({"Drums"}));
  EXPECT_EQ(fails("band.play", {{"musician", 1}}),
            "bad parameters for `band.play`: Drums was edited by hand: send `replace: true` to play over it");
  auto replaced = run("band.play", {{"musician", 1}, {"replace", true}});
  EXPECT_EQ(replaced["played"], Json::array({"Drums"}));
  EXPECT_FALSE(eb::edited(engine.session(), musician(0)));
  auto found = engine.session().find_clip(*musician(0).clip);
  EXPECT_EQ(found->clip->name, "Drums B");  // the first replay above made a new take of the bass only
}

TEST_F(BandTest, SameTakeGivesTheSameNotesANewTakeOthers) {
  run("band.keys");
  const auto first = part(musician(0));
  // With `new` false the seed and the take stay as they are, and the same notes must come out
  // again. Without it the take goes from 1 to 2, which is the letter B in the clip's name.
  run("band.play", {{"new", false}});
  EXPECT_EQ(part(musician(0)), first);
  run("band.play");
  EXPECT_NE(part(musician(0)), first);
  EXPECT_EQ(musician(0).takes, 2U);
  EXPECT_EQ(engine.session().find_clip(*musician(0).clip)->clip->name, "Keys B");
}

TEST_F(BandTest, LockedBarsKeepTheirNotesRestBarsAreEmpty) {
  run("band.drummer");
  const auto first = part(musician(0));
  const auto song = eb::song_of(engine.session());
  // Bars here count from 0 with both ends included, while the commands count from 1, so locked
  // bars 5 to 8 are indexes 4 to 7. `bar_index` is used rather than a division by the bar length
  // because a note played slightly ahead of a bar line belongs to the bar it leads into.
  auto in_bars = [&](const std::vector<davud_midi::sequence::Note>& notes, std::size_t a, std::size_t b) {
    std::vector<davud_midi::sequence::Note> out;
    for (const auto& n : notes) {
      auto i = eb::bar_index(song.bars, n.start);
      if (i >= a && i <= b) out.push_back(n);
    }
    return out;
  };
  run("band.lock", {{"musician", 1}, {"from", 5}, {"to", 8}});
  run("band.play");
  const auto second = part(musician(0));
  EXPECT_EQ(in_bars(second, 4, 7), in_bars(first, 4, 7));
  // The unlocked bars must differ, or the equality above could hold just because no new take was
  // played.
  EXPECT_NE(in_bars(second, 0, 3), in_bars(first, 0, 3));
  run("band.rest", {{"musician", 1}, {"from", 1}, {"to", 2}});
  EXPECT_TRUE(in_bars(part(musician(0)), 0, 1).empty());
  // Resting two bars must not start a new take: the bars beside them keep the notes of the second
  // one.
  EXPECT_EQ(in_bars(part(musician(0)), 2, 3), in_bars(second, 2, 3));
  run("band.rest", {{"musician", 1}, {"from", 1}, {"to", 2}, {"rest", false}});
  // Lifting the rest brings back the very notes of the second take, so a rest hides what is played
  // there without losing it.
  EXPECT_EQ(in_bars(part(musician(0)), 0, 1), in_bars(second, 0, 1));
}

TEST_F(BandTest, RestingBarsOutsideTheSongPlaysNothing) {
  run("band.drummer");
  edit_by_hand(engine, musician(0));
  const auto edited_part = part(musician(0));
  // The song has 16 bars, so bars 40 to 42 touch none of it. The range is remembered, but the part
  // is not played again, which would have wiped out the hand edit.
  run("band.rest", {{"musician", 1}, {"from", 40}, {"to", 42}});
  EXPECT_EQ(musician(0).rests, (std::vector<davud_model::band::BarRange>{{40, 42}}));
  EXPECT_EQ(part(musician(0)), edited_part);
  EXPECT_TRUE(eb::edited(engine.session(), musician(0)));
}

// Ranges include both ends and come out sorted, with neighbours joined: bars 5 to 6 next to {3, 4}
// give {3, 6}. Taking 4 to 5 out of that splits it into {3, 3} and {6, 6}. Filling 3 to 7 between
// {1, 2} and {8, 9} leaves one range. Marking 1 to 100000 stops at 4097, and taking away bars that
// were not marked changes nothing.
TEST(BandMark, AddsRemovesAndMergesRanges) {
  using Ranges = std::vector<davud_model::band::BarRange>;
  struct Case {
    Ranges start;
    std::uint32_t first, last;
    bool on;
    Ranges expected;
  };
  const Case cases[] = {
      {{}, 3, 4, true, {{3, 4}}},
      {{{3, 4}}, 5, 6, true, {{3, 6}}},
      {{{3, 6}}, 4, 5, false, {{3, 3}, {6, 6}}},
      {{}, 1, 100000, true, {{1, 4097}}},
      {{{1, 2}, {8, 9}}, 3, 7, true, {{1, 9}}},
      {{{2, 2}}, 5, 5, false, {{2, 2}}},
  };
  for (const Case& c : cases) {
    Ranges r = c.start;
    davud_engine::cmd::band::mark(r, c.first, c.last, c.on);
    EXPECT_EQ(r, c.expected);
  }
}

TEST_F(BandTest, SetupClampsAndReportsChanges) {
  // Sending the value the band already has counts as no change.
  EXPECT_EQ(run("band.setup", {{"style", "pop"}}), (Json{{"changed", false}}));
  // A bar count that is not whole is ignored, neither rounded nor refused.
  EXPECT_EQ(run("band.setup", {{"bars", 2.5}}), (Json{{"changed", false}}));
  // Out-of-range numbers are pulled to the nearest limit, not refused. Together with the next
  // request this pins bars to 1 to 512, the start bar to 1 to 9999, swing to at most 75, human to
  // at least 0 and the tempo to at most 400.
  run("band.setup", {{"bars", 0}, {"start_bar", 20000}, {"swing", 90}, {"human", -1}});
  EXPECT_EQ(band().bars, 1U);
  EXPECT_EQ(band().start_bar, 9999U);
  EXPECT_EQ(band().swing, 75.0F);
  EXPECT_EQ(band().human, 0.0F);
  run("band.setup", {{"bars", 1000}, {"start_bar", 0}, {"bpm", 1000}});
  EXPECT_EQ(band().bars, 512U);
  EXPECT_EQ(band().start_bar, 1U);
  EXPECT_EQ(engine.session().tempo.tempo_at_tick(0), 400.0);
  // A style brings its own swing, 52 for funk. In the next request the swing sent along with the
  // style wins, and the style is found by its display name and stored by its id.
  run("band.setup", {{"style", "funk"}});
  EXPECT_EQ(band().style, "funk");
  EXPECT_EQ(band().swing, 52.0F);
  run("band.setup", {{"style", "Jazz Swing"}, {"swing", 60}});
  EXPECT_EQ(band().style, "jazz");
  EXPECT_EQ(band().swing, 60.0F);
  // Key names are read in Spanish too. This one is D sharp minor, stored under its flat spelling,
  // so comparisons must use the stored form.
  run("band.setup", {{"key", "re sostenido menor"}});
  EXPECT_EQ(band().key, "Eb minor");
  const auto seed = band().seed;
  // `new_chords` wins over chords sent in the same request: the typed ones are dropped and the
  // seed changes, so other chords are made up.
  run("band.setup", {{"chords", "ii7 V7"}, {"new_chords", true}});
  EXPECT_EQ(band().chords, "");
  EXPECT_NE(band().seed, seed);
  run("band.setup", {{"chords", "  Am7 D7 | G  "}});
  EXPECT_EQ(band().chords, "Am7 D7 | G");
  EXPECT_EQ(band().progression, "Am7 D7 | G");
  // Blank chords are not an error; they clear the ones set before.
  run("band.setup", {{"chords", "   "}});
  EXPECT_EQ(band().chords, "");
  run("band.drummer");
  // Once the band has a musician, a changed setting plays the parts again, and the reply lists who
  // played.
  auto replay = run("band.setup", {{"energy", 0.8}});
  EXPECT_EQ(replay["played"], Json::array({"Drums"}));
}

TEST_F(BandTest, SetChangesTouchesWaysSeedsAndNames) {
  run("band.keys");
  run("band.set", {{"musician", 1}, {"touch", "octave:1"}});
  run("band.set", {{"musician", 1}, {"playing", "pad"}});
  EXPECT_EQ(musician(0).touches, (std::vector<std::string>{"octave:1", "pad"}));
  // Ways of playing exclude one another, so "arpeggio" takes the place of "pad". The octave is not
  // a way of playing and stays.
  run("band.set", {{"musician", 1}, {"playing", "arpeggio"}});
  EXPECT_EQ(musician(0).touches, (std::vector<std::string>{"octave:1", "arpeggio"}));
  run("band.set", {{"musician", 1}, {"touch", "ghosts"}});
  run("band.set", {{"musician", 1}, {"touch", "ghosts"}});
  // The touch was sent twice, yet one removal must leave none behind.
  run("band.set", {{"musician", 1}, {"untouch", "ghosts"}});
  EXPECT_EQ(musician(0).touches, (std::vector<std::string>{"octave:1", "arpeggio"}));
  // As in `band.add`, a seed of 0 is not kept; here it becomes 1.
  run("band.set", {{"musician", 1}, {"seed", 0}});
  EXPECT_EQ(musician(0).seed, 1U);
  const auto takes = musician(0).takes;
  run("band.set", {{"musician", 1}, {"new_seed", true}});
  const auto one = musician(0).seed;
  run("band.set", {{"musician", 1}, {"new_seed", true}});
  // Each new seed counts as a take, so two requests add 2.
  EXPECT_EQ(musician(0).takes, takes + 2);
  EXPECT_NE(musician(0).seed, one);
  EXPECT_EQ(musician(0).seed % 2, 1U);
  // The name is cut to 60 characters. A complexity that is not a number is skipped without failing
  // the request, so the name still goes through.
  run("band.set", {{"musician", 1}, {"name", std::string(70, 'k')}, {"complexity", "high"}});
  EXPECT_EQ(musician(0).name, std::string(60, 'k'));
  // A blank name is ignored and the old one stays.
  run("band.set", {{"musician", 1}, {"name", "   "}});
  EXPECT_EQ(musician(0).name, std::string(60, 'k'));
  run("band.set", {{"musician", 1}, {"sound", "organ"}, {"complexity", 7}});
  EXPECT_EQ(musician(0).sound, "organ");
  EXPECT_EQ(musician(0).complexity, 1.0F);
}

TEST_F(BandTest, RandomCommandsThenUndosRestoreTheFirstSnapshot) {
  const std::string first = document();
  // The standard fixes the output of `mt19937` for a given seed, so a failing run can be repeated
  // exactly.
  std::mt19937 random(43);
  const char* roles[] = {"drums", "bass", "keys", "guitar", "strings"};
  const char* styles[] = {"pop", "jazz", "funk", "metal", "bossa", "trap"};
  std::size_t ok = 0;
  for (int i = 0; i < 300; ++i) {
    const auto count = band().musicians.size();
    // With no musicians the id falls back to 1, which then names nobody. Such refused commands,
    // like the unreadable chords in case 7, are part of the walk: they must not disturb the undo
    // history either.
    const std::uint64_t some = count ? band().musicians[random() % count].id : 1;
    const std::uint32_t bar = 1 + random() % 20;
    Json params;
    std::string id;
    switch (random() % 9) {
      case 0: id = "band.add"; params = {{"role", roles[random() % 5]}}; break;
      case 1: id = "band.setup"; params = {{"style", styles[random() % 6]}, {"bars", 1 + random() % 12}}; break;
      case 2: id = "band.play"; params = {{"from", bar}, {"to", bar + random() % 4}}; break;
      case 3: id = "band.lock"; params = {{"musician", some}, {"from", bar}, {"locked", random() % 2 == 0}}; break;
      case 4: id = "band.rest"; params = {{"musician", some}, {"from", bar}, {"to", bar + 1}}; break;
      case 5: id = "band.set"; params = {{"musician", some}, {"complexity", (random() % 100) / 100.0}, {"play", true}}; break;
      case 6: id = "band.remove"; params = {{"musician", some}}; break;
      case 7: id = "band.setup"; params = {{"chords", random() % 2 ? "ii7 V7 | I" : "Zz"}}; break;
      default: id = "band.state"; break;
    }
    if (engine.execute(id, params)) ++ok;
  }
  // Guards against a walk in which most commands were refused and the undo check proved little.
  EXPECT_GT(ok, 150U);
  // Undoes until nothing is left. This needs a history deep enough to hold every step of the walk;
  // a lower limit would leave the first snapshot out of reach.
  while (engine.undo()) {
  }
  EXPECT_EQ(document(), first);
}

TEST_F(BandTest, ASavedSessionWithABandReopensEqual) {
  run("band.drummer");
  run("band.bassist");
  run("band.lock", {{"musician", 2}, {"from", 3}, {"to", 5}});
  run("band.set", {{"musician", 1}, {"touch", "ride"}, {"feel", 0.3}});
  auto text = engine.session().to_json();
  ASSERT_TRUE(text);
  // The text is compared as well as the band, so a value that shifts slightly on its way through
  // the file also fails.
  auto back = davud_model::session::Session::from_json(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->band, band());
  EXPECT_EQ(*back->to_json(), *text);
}

}  // namespace band_commands_test_detail
using namespace band_commands_test_detail;
}  // namespace band_test

namespace band_test {
namespace band_commands_test_detail {

TEST(BandTakeTheBeat, TempoTakenFromWhatWasHeard) {
  // All cases start from a project at 120. Heard at 240.2, the tempo is halved to 120.1 and
  // settles on 120, just as 120.1 does, while 119.8 is kept. 61 is doubled to 122. 500 and 10 are
  // cut to the limits of 400 and 20, and 90 is taken as it is.
  const std::pair<double, double> cases[] = {{240.2, 120.0}, {61.0, 122.0}, {500.0, 400.0}, {120.1, 120.0},
                                             {119.8, 119.8}, {10.0, 20.0},  {90.0, 90.0}};
  for (auto [heard, taken] : cases)
    EXPECT_DOUBLE_EQ(davud_engine::cmd::band::adopted_tempo(120.0, heard), taken) << heard;
}

TEST(BandTakeTheBeat, ShiftPutsTheDownbeatOnABarLine) {
  using davud_engine::cmd::band::downbeat_shift;
  // `earliest` is how many samples the recording may move back; a negative shift never goes beyond
  // it. With 10000 to spare, a downbeat at 4800 moves back by 4800, but with 0 it has to go
  // forward by 91200 to the next bar line.
  struct Case {
    std::int64_t downbeat;
    std::int64_t earliest;
    std::int64_t shift;
  };
  // 120 BPM in 4/4 at 48 kHz: a bar of 96000 samples, a beat of 24000, an
  // eighth of a beat 3000 (62.5 ms).
  const Case cases[] = {
      {144, 0, 0},              // 3 ms off: left alone
      {4800, 0, 96000 - 4800},  // a 100 ms pickup before 0: into the bar before
      {24000, 0, 72000},        // a beat's pickup ends bar 1
      {4800, 10000, -4800},
      {90000, 0, 6000},
      // A few milliseconds after the start is where the recording begins: it
      // stays, or moves back only as far as the start, not most of a bar on.
      {480, 0, 0},
      {2880, 0, 0},
      {480, 200, -200},
      {2999 + 200, 200, -200},
      {3000 + 200, 200, 96000 - 3200},
  };
  // The last two rows mark the limit. Moved back by the 200 available, a downbeat at 3199 is 2999
  // off the bar line and may stay there. One at 3200 would be 3000 off, a full eighth of a beat,
  // so it goes on to the next bar line at 96000.
  for (const Case& c : cases)
    EXPECT_EQ(downbeat_shift(c.downbeat, 96000, 24000, 48000, c.earliest), c.shift) << c.downbeat << " " << c.earliest;
}

TEST_F(BandTest, TakingTheBeatKeepsAProjectWithTempoChanges) {
  // A second tempo at tick 3840, the start of bar 2, is enough for the project to count as having
  // its own tempo changes.
  ASSERT_TRUE(engine.session_mut().tempo.set_tempo(3840, 90.0));
  auto taken = davud_engine::cmd::band::take_the_beat(engine, std::nullopt, "band.follow");
  ASSERT_TRUE(taken);
  // Declining is not an error: the call succeeds, with false first and the reason under `kept`.
  EXPECT_FALSE(taken->first);
  EXPECT_EQ(taken->second["kept"], "the project has tempo changes of its own");
  // With the tempo change gone, the call gets past that check and stops at the next one, because
  // no reference has been listened to.
  engine.session_mut().tempo.remove_tempo(3840);
  taken = davud_engine::cmd::band::take_the_beat(engine, std::nullopt, "band.follow");
  EXPECT_EQ(taken->second["kept"], "no steady beat was found in the reference");
}

}  // namespace band_commands_test_detail
}  // namespace band_test
