// Track attributes through Engine::execute: names, notes, colours, heights,
// views, the on/off flags, stretch algorithm, monitoring and go-to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/model/track_height.h"
#include "track_fixture.h"

namespace attributes_test {

using namespace track_fixture;
using davud_model::Rgb;
using davud_model::mixer::Route;
using davud_model::track::TrackHeight;

// Sends track commands by name to the engine through `run` or `fail`, then reads the outcome from
// the answer, the session and often the undo history. `run` is used for accepted calls and `fail`
// for refused ones, whose result must equal `bad` built from the same command and the exact
// message. Two helpers aim the calls: `on` names a single track, while `on_all` names tracks 0 and
// 1 and so leaves track 2 as a bystander. Rows of a table share one engine, so a row starts from
// the state the previous one left unless the test calls `reset`.
class CmdTrackAttributes : public TrackTest {
 protected:
  // Takes `params` by value, so the `track` key goes into a copy and the caller's object stays as
  // written. Cases that must lack a track are spelled out without this helper.
  Json on(std::size_t index, Json params) const {
    params["track"] = track(index).value;
    return params;
  }
  Json on_all(Json params) const {
    params["tracks"] = Json::array({track(0).value, track(1).value});
    return params;
  }
};

// Names lose their outer blanks and are cut to 64 characters, so 70 letters come back as 64. The
// answer carries the name as stored, not as sent.
TEST_F(CmdTrackAttributes, RenameCutsTrimsAndRefusesTakenNames) {
  EXPECT_EQ(run("track.rename", on(0, {{"name", "  Lead  "}})), (Json{{"name", "Lead"}}));
  EXPECT_EQ(track_at(0).name, "Lead");
  const std::string long_name(70, 'x');
  EXPECT_EQ(run("track.rename", on(0, {{"name", long_name}})), (Json{{"name", std::string(64, 'x')}}));
  // 63 letters plus two characters of two bytes each make 65 characters in 67 bytes. Keeping 64
  // characters leaves 65 bytes; a cut at 64 bytes would split the first accented character in
  // half.
  const std::string accents = std::string(63, 'a') + "\xC3\xA9\xC3\xA9";
  run("track.rename", on(0, {{"name", accents}}));
  EXPECT_EQ(track_at(0).name, std::string(63, 'a') + "\xC3\xA9") << "cut on a character, not a byte";

  struct Case {
    Json params;
    const char* message;
  };
  // A blank, non-string or absent name gets the same message. `B` belongs to track 1, so giving it
  // to track 0 is refused rather than numbered.
  const Case cases[] = {
      {on(0, {{"name", " \t "}}), "`name` required"},
      {on(0, {{"name", 5}}), "`name` required"},
      {on(0, Json::object()), "`name` required"},
      {{{"name", "X"}}, "`track` required"},
      {on(0, {{"name", "B"}}), "a track named `B` already exists"},
      {{{"track", 999}, {"name", "X"}}, "no track with id 999"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("track.rename", c.params), bad("track.rename", c.message)) << c.params;
}

// The history is compared as a whole after the second rename, so its single entry also proves that
// renaming `B` to `B` added nothing.
TEST_F(CmdTrackAttributes, RenameToTheSameNameRecordsNoStep) {
  run("track.rename", on(1, {{"name", "B"}}));
  EXPECT_TRUE(engine.undo_history().empty());
  run("track.rename", on(1, {{"name", "Bass"}}));
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Rename Track"});
}

TEST_F(CmdTrackAttributes, RenamingAFolderRenamesItsBus) {
  run("track.new", {{"kind", "folder"}, {"name", "Drums"}});
  // The bus is followed by id, because its name changes with each rename and two more busses join
  // the list below.
  const BusId own = engine.session().busses.at(0).id;
  engine.session_mut().add_bus("Kit Bus", ChannelFormat::stereo());
  engine.session_mut().add_bus("KIT BUS 2", ChannelFormat::stereo());
  // The folder wants `Kit Bus`, which is taken, so the next candidate is `Kit Bus 2`. `KIT BUS 2`
  // differs in case and does not block it.
  run("track.rename", {{"track", "Drums"}, {"name", "Kit"}});
  EXPECT_EQ(engine.session().bus(own)->name, "Kit Bus 2") << "names are compared case for case";
  run("track.rename", {{"track", "Kit"}, {"name", "Perc"}});
  EXPECT_EQ(engine.session().bus(own)->name, "Perc Bus");
  const auto steps = engine.undo_history().size();
  run("track.rename", {{"track", "Perc"}, {"name", "Perc"}});
  EXPECT_EQ(engine.undo_history().size(), steps) << "its own bus does not collide with itself";
}

// Unlike names, comments keep their blanks and line breaks. A value that is not a string is
// accepted and empties the text instead of failing.
TEST_F(CmdTrackAttributes, CommentsAreTakenAsGiven) {
  run("track.comments", on(0, {{"comments", "  take 3 \n"}}));
  EXPECT_EQ(track_at(0).comments, "  take 3 \n");
  run("track.comments", on(0, {{"comments", 3}}));
  EXPECT_EQ(track_at(0).comments, "");
}

// Sizes are held between 8 and 24 points, so 30 becomes 24 and 2 becomes 8. An absent key and a
// null differ: the first keeps the stored value, the second clears it.
TEST_F(CmdTrackAttributes, NoteStyle) {
  run("track.note_style", on(0, {{"color", {300, 0, 7}}, {"size", 30}}));
  EXPECT_EQ(track_at(0).note_color, (Rgb{255, 0, 7}));
  EXPECT_EQ(track_at(0).note_size, 24.0F);
  run("track.note_style", on(0, {{"size", 2}}));
  EXPECT_EQ(track_at(0).note_size, 8.0F);
  EXPECT_EQ(track_at(0).note_color, (Rgb{255, 0, 7})) << "an absent key leaves it";
  run("track.note_style", on(0, {{"color", nullptr}, {"size", nullptr}}));
  EXPECT_FALSE(track_at(0).note_color.has_value());
  EXPECT_FALSE(track_at(0).note_size.has_value());

  struct Case {
    Json params;
    const char* message;
  };
  // Only values that are too large are clamped, as 300 was above; a negative or fractional
  // component refuses the call. A valid colour does not excuse a bad size.
  const Case cases[] = {
      {on(0, {{"color", {1, 2}}}), "`color` takes [r,g,b] or null"},
      {on(0, {{"color", "red"}}), "`color` takes [r,g,b] or null"},
      {on(0, {{"color", {1, 2, -3}}}), "`color` takes three numbers 0-255"},
      {on(0, {{"color", {1, 2.5, 3}}}), "`color` takes three numbers 0-255"},
      {on(0, {{"color", {1, 2, 3}}, {"size", "big"}}), "`size` takes a number of points or null"},
      {{{"size", 10}}, "`track` required"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("track.note_style", c.params), bad("track.note_style", c.message)) << c.params;
}

TEST_F(CmdTrackAttributes, ColorFromPaletteOrBytes) {
  struct Case {
    Json color;
    Rgb expected;
  };
  // A plain integer picks from the palette, an array gives the bytes directly. Components are
  // handled more loosely than in `track.note_style`: 999 becomes 255, while -4, 1.5 and a string
  // each become 0.
  const Case cases[] = {
      {17, {106, 155, 211}},
      {0, {98, 120, 211}},
      {15, {190, 129, 145}},
      {Json::array({10, "x", 20}), {10, 0, 20}},
      {Json::array({999, -4, 1.5}), {255, 0, 0}},
  };
  for (const Case& c : cases) {
    const Json result = run("track.color", on_all({{"color", c.color}}));
    EXPECT_EQ(result, (Json{{"color", {c.expected[0], c.expected[1], c.expected[2]}}})) << c.color;
    EXPECT_EQ(track_at(0).color, c.expected) << c.color;
    EXPECT_EQ(track_at(1).color, c.expected) << c.color;
  }
  // A negative or fractional index, an array of two and a string all fail with one message, so the
  // form of the whole value is strict even though single components are not.
  for (const Json& refused : {Json(-1), Json({1, 2}), Json("red"), Json(2.5)}) {
    EXPECT_EQ(fail("track.color", on_all({{"color", refused}})),
              bad("track.color", "`color` must be [r,g,b] or a palette index"))
        << refused;
  }
  EXPECT_EQ(fail("track.color", {{"tracks", Json::array()}, {"color", 1}}), bad("track.color", "no tracks: pass `track`/`tracks` or select tracks"));
}

TEST_F(CmdTrackAttributes, HeightByPointsOrPreset) {
  struct Case {
    Json height;
    TrackHeight expected;
  };
  // A number is a height in points and a string is the number of a preset. 100 is kept as a custom
  // height, 87.6 and 45.5 turn into presets 4 and 3, and 5 and 1000 end at the outermost presets,
  // 1 and 7.
  const Case cases[] = {
      {87.6, TrackHeight::size(4)}, {100, TrackHeight::custom(100)}, {5, TrackHeight::size(1)},
      {1000, TrackHeight::size(7)}, {"3", TrackHeight::size(3)},     {45.5, TrackHeight::size(3)},
  };
  for (const Case& c : cases) {
    run("track.height", on_all({{"height", c.height}}));
    EXPECT_EQ(track_at(0).height, c.expected) << c.height;
    EXPECT_EQ(track_at(1).height, c.expected) << c.height;
  }
  // Presets run from 1 to 7, so the strings `0` and `8` lie just outside either end.
  for (const Json& refused : {Json("8"), Json("0"), Json(nullptr), Json::array()}) {
    EXPECT_EQ(fail("track.height", on_all({{"height", refused}})), bad("track.height", "unknown height")) << refused;
  }
}

TEST_F(CmdTrackAttributes, HeightSteps) {
  struct Case {
    TrackHeight from;
    bool taller;
    TrackHeight expected;
  };
  // A step always lands on a preset. Custom 100 lies between presets 4 and 5, so up gives 5 and
  // down gives 4. Custom 900 steps down to 6 as if it stood at preset 7, and a fit of 10 steps up
  // to 2 as if it stood at 1.
  const Case cases[] = {
      {TrackHeight::custom(100), true, TrackHeight::size(5)},  {TrackHeight::custom(100), false, TrackHeight::size(4)},
      {TrackHeight::size(2), false, TrackHeight::size(1)},     {TrackHeight::size(6), true, TrackHeight::size(7)},
      {TrackHeight::custom(900), false, TrackHeight::size(6)}, {TrackHeight::fit(10), true, TrackHeight::size(2)},
  };
  for (const Case& c : cases) {
    track_mut(0).height = c.from;
    const Json result = run(c.taller ? "track.height_up" : "track.height_down", on(0, Json::object()));
    EXPECT_EQ(result, (Json{{"changed", 1}}));
    EXPECT_EQ(track_at(0).height, c.expected);
  }
  // At either end of the range the command still succeeds but counts no changed track. The history
  // size is read after the loop above, so that only these two calls are measured.
  track_mut(0).height = TrackHeight::size(7);
  track_mut(1).height = TrackHeight::size(1);
  const auto steps = engine.undo_history().size();
  EXPECT_EQ(run("track.height_up", on(0, Json::object())), (Json{{"changed", 0}}));
  EXPECT_EQ(run("track.height_down", on(1, Json::object())), (Json{{"changed", 0}}));
  EXPECT_EQ(engine.undo_history().size(), steps) << "nothing changed, no step";
  EXPECT_EQ(fail("track.height_down", {{"tracks", Json::array()}}),
            bad("track.height_down", "no tracks: pass `track`/`tracks` or select tracks"));
}

TEST_F(CmdTrackAttributes, ViewsByNameOrAutomationParameter) {
  // `regions` is an alias stored and answered as `notes`; the other names are kept as given.
  const std::pair<const char*, const char*> accepted[] = {
      {"waveform", "waveform"}, {"regions", "notes"}, {"clipsets", "clipsets"}, {"clip_level", "clip_level"},
      {"volume", "volume"},     {"pan", "pan"},       {"mute", "mute"},
  };
  for (const auto& [given, stored] : accepted) {
    EXPECT_EQ(run("track.view", on_all({{"view", given}})), (Json{{"view", stored}})) << given;
    EXPECT_EQ(track_at(1).view, stored);
  }
  EXPECT_EQ(fail("track.view", on_all({{"view", "spectrum"}})), bad("track.view", "unknown view `spectrum`"));
  EXPECT_EQ(fail("track.view", on_all({{"view", 2}})), bad("track.view", "`view` required"));
}

// With no key, a mixed selection is first switched on as a whole; only when both tracks are on
// does the next call switch them off. This is why the test starts with just track 1 set.
TEST_F(CmdTrackAttributes, FlagsToggleOrTakeTheFirstDecisiveKey) {
  using Track = davud_model::track::Track;
  struct Case {
    const char* id;
    bool Track::*field;
  };
  // The member pointer ties each command to the field it must change, so one loop checks all five.
  // Every command also accepts the keys of the others: `inactive` decides for `track.pin` too.
  const Case commands[] = {{"track.make_inactive", &Track::inactive},
                           {"track.hide", &Track::hidden},
                           {"track.pin", &Track::pinned},
                           {"track.freeze", &Track::frozen},
                           {"track.timebase", &Track::ticks_timebase}};
  for (const Case& c : commands) {
    reset();
    track_mut(1).*c.field = true;
    const Json ids = Json::array({track(0).value, track(1).value});
    EXPECT_EQ(run(c.id, on_all(Json::object())), (Json{{"tracks", ids}, {"value", true}})) << c.id;
    EXPECT_TRUE(track_at(0).*c.field && track_at(1).*c.field) << c.id;
    EXPECT_EQ(run(c.id, on_all(Json::object())), (Json{{"tracks", ids}, {"value", false}})) << c.id;
    EXPECT_EQ(run(c.id, on_all({{"inactive", true}, {"hidden", false}})), (Json{{"tracks", ids}, {"value", true}}))
        << c.id << ": the first present key decides";
    EXPECT_EQ(run(c.id, on_all({{"ticks", false}})), (Json{{"tracks", ids}, {"value", false}})) << c.id;
    // The flag is off after the call before, so toggling gives true. `value` is looked at before
    // `ticks`, whose false would otherwise have won.
    EXPECT_EQ(run(c.id, on_all({{"value", "yes"}, {"ticks", false}})), (Json{{"tracks", ids}, {"value", true}}))
        << c.id << ": a decisive key that is not a boolean toggles";
    EXPECT_FALSE(track_at(2).*c.field) << c.id;
  }
}

// Algorithm names are stored as text. The word `none` is not stored: it is answered with null and
// leaves the field without a value.
TEST_F(CmdTrackAttributes, StretchModeIsStoredUnlessNone) {
  EXPECT_EQ(run("track.stretch_mode", on_all({{"algorithm", "elastic"}})), (Json{{"algorithm", "elastic"}}));
  EXPECT_EQ(track_at(0).stretch_mode, "elastic");
  EXPECT_EQ(run("track.stretch_mode", on_all({{"algorithm", ""}})), (Json{{"algorithm", ""}}));
  EXPECT_EQ(run("track.stretch_mode", on_all({{"algorithm", "none"}})), (Json{{"algorithm", nullptr}}));
  EXPECT_FALSE(track_at(1).stretch_mode.has_value());
}

TEST_F(CmdTrackAttributes, MonitorArmedTracksWithoutTouchingTheDocument) {
  EXPECT_EQ(run("track.set_record_to_input_only"), (Json{{"tracks", 0}}));
  // Tracks 0 and 2 are armed around an unarmed track 1, which must stay unmonitored. The dirty
  // state is read after arming, so the comparison covers the command alone.
  engine.runtime_session_mut().tracks.mut(0).mixer.record_arm = true;
  engine.runtime_session_mut().tracks.mut(2).mixer.record_arm = true;
  const bool dirty = engine.is_dirty();
  EXPECT_EQ(run("track.set_record_to_input_only"), (Json{{"tracks", 2}}));
  EXPECT_TRUE(track_at(0).mixer.input_monitor);
  EXPECT_FALSE(track_at(1).mixer.input_monitor);
  EXPECT_TRUE(track_at(2).mixer.input_monitor);
  EXPECT_EQ(engine.is_dirty(), dirty);
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(CmdTrackAttributes, GoToSelectsTheTrackAndPeakLightsChangeNothing) {
  EXPECT_EQ(run("track.scroll_to", {{"track", "c"}}), (Json{{"track", track(2).value}}));
  EXPECT_EQ(edit().selected_tracks, std::vector<TrackId>{track(2)});
  EXPECT_EQ(fail("track.scroll_to", Json::object()), bad("track.scroll_to", "`track` required"));
  // The snapshot is taken after the selection has moved, so the equality below judges only the
  // clearing command. The empty history covers both: selecting by `track.scroll_to` records no
  // step either.
  const auto before = engine.snapshot();
  EXPECT_EQ(run("track.clear_clip_indicators"), (Json{{"cleared", true}}));
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_EQ(engine.session(), *before);
}

}  // namespace attributes_test
