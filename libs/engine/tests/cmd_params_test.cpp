// The parameter readers and the shared predicates: what each JSON form
// reads as, the fallbacks to the selection, and the exact error texts.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd_fixture.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace cmd_params_test_detail {

namespace cmd = davud_engine::cmd;
using cmd_test::add_clip;
using cmd_test::add_track;
using davud_engine::Engine;
using davud_engine::EngineError;
using davud_model::ClipId;
using davud_model::TrackId;
using Json = nlohmann::ordered_json;

// Checks how JSON parameters become numbers, ids, positions and ranges, and which refusal texts
// the predicates give for a given engine state. The readers return an `expected`, sometimes around
// an `optional`: the outer layer tells a malformed value from a good one, the inner one tells that
// the key was absent. Tests that need a session share a fixture with three tracks and change its
// edit selection, clipboard or clips between assertions, so the order of statements inside a test
// matters. Error texts are compared whole, and any change of wording in the engine shows up here.
constexpr std::int64_t kLimit = std::int64_t{1} << 40;

// The display text of a failed read, or "ok".
template <class T>
std::string error_of(const std::expected<T, EngineError>& result) {
  // A successful read comes back as "ok", so a test expecting an error text fails on the
  // comparison instead of touching an error that does not exist.
  if (result) return "ok";
  EXPECT_EQ(result.error().kind, EngineError::Kind::BadParams);
  return result.error().display();
}

// The constructor adds the tracks in the order Bass, Drums, Keys. That is the session order which
// the selection fallbacks return, so adding or reordering tracks here changes the expected lists
// below.
class ParamsTest : public ::testing::Test {
 protected:
  ParamsTest() {
    bass = add_track(engine, "Bass");
    drums = add_track(engine, "Drums");
    keys = add_track(engine, "Keys");
  }
  // Replaces the whole track selection and keeps the order given, which lets a test select tracks
  // out of session order.
  void select_tracks(std::vector<TrackId> ids) { engine.session_mut().edit.selected_tracks = std::move(ids); }

  Engine engine;
  TrackId bass, drums, keys;
};

TEST(ParamsPlainTest, NumbersBooleansAndTexts) {
  const Json p = Json::parse(R"({"a": 2.5, "b": -2.5, "c": 1e300, "d": "7", "e": 3, "f": true, "g": null,
                                 "h": 18446744073709551615, "i": -1e300, "s": "text", "k": 1e40})");
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where truncation would give 2 and
  // -2.
  EXPECT_EQ(cmd::i64_or(p, "a", 0), 3);
  EXPECT_EQ(cmd::i64_or(p, "b", 0), -3);
  // Numbers outside the 64-bit range saturate. A plain cast of 1e300 to an integer would be
  // undefined behaviour in C++.
  EXPECT_EQ(cmd::i64_or(p, "c", 0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(cmd::i64_or(p, "i", 0), std::numeric_limits<std::int64_t>::min());
  // This is 2^64 - 1, which the parser stores as unsigned. Reinterpreted as signed it would be -1,
  // so it has to be clamped as well.
  EXPECT_EQ(cmd::i64_or(p, "h", 0), std::numeric_limits<std::int64_t>::max());
  // A string of digits is not converted: "7" gives the fallback 9, just as a missing key does.
  EXPECT_EQ(cmd::i64_or(p, "d", 9), 9);
  EXPECT_EQ(cmd::i64_or(p, "missing", 9), 9);
  EXPECT_EQ(cmd::f64_or(p, "e", 0.5), 3.0);
  // A null under an existing key counts as no number and gives the fallback.
  EXPECT_EQ(cmd::f64_or(p, "g", 0.5), 0.5);
  EXPECT_EQ(cmd::f32_or(p, "a", 0.0F), 2.5F);
  EXPECT_EQ(cmd::f32_or(p, "d", 1.0F), 1.0F);
  // A finite number beyond the 32-bit range is clamped, never turned into infinity.
  EXPECT_EQ(cmd::f32_or(p, "k", 1.0F), std::numeric_limits<float>::max());
  // The negative side needs `lowest()`, because `min()` for a float is the smallest positive
  // normal value.
  EXPECT_EQ(cmd::f32_or(Json{{"k", -1e40}}, "k", 1.0F), std::numeric_limits<float>::lowest());
  EXPECT_TRUE(cmd::bool_or(p, "f", false));
  // The number 3 is not taken as true. The fallback here is false and the next one is true, so the
  // two lines together show that the fallback decides.
  EXPECT_FALSE(cmd::bool_or(p, "e", false));
  EXPECT_TRUE(cmd::bool_or(p, "d", true));
  EXPECT_EQ(cmd::str_param(p, "s"), "text");
  EXPECT_EQ(cmd::str_param(p, "e"), std::nullopt);
  // Parameters that are not an object read as an object without keys.
  EXPECT_EQ(cmd::i64_or(Json::array({1, 2}), "a", 4), 4);
  // The parameters are a string equal to the key, which still must not be mistaken for an object
  // holding that key.
  EXPECT_EQ(cmd::str_param(Json("s"), "s"), std::nullopt);
}

TEST(ParamsPlainTest, ClipIdTakesOnlyANonNegativeInteger) {
  EXPECT_EQ(cmd::clip_id(Json{{"clip", 5}}, "x.y")->value, 5U);
  // 12.0 is refused although it has no fraction, because JSON floats are not accepted as ids.
  // Wrong type, negative value, missing key and non-object parameters all end in the same text.
  for (const Json& p : {Json{{"clip", "12"}}, Json{{"clip", -1}}, Json{{"clip", 12.0}}, Json::object(), Json(3)}) {
    EXPECT_EQ(error_of(cmd::clip_id(p, "x.y")), "bad parameters for `x.y`: `clip` id required") << p.dump();
  }
  EXPECT_EQ(cmd::bad("a.b", "why").display(), "bad parameters for `a.b`: why");
}

TEST_F(ParamsTest, TrackParamReadsIdsAndNames) {
  // An absent key is a success holding an empty optional, which leaves it to the caller to decide
  // whether the track is required.
  EXPECT_EQ(cmd::track_param(engine, "t.x", Json::object(), "track")->has_value(), false);
  // The first `*` opens the `expected`, the second the `optional` inside it.
  EXPECT_EQ(**cmd::track_param(engine, "t.x", Json{{"track", drums.value}}, "track"), drums);
  // Names match without regard to case: "keys" finds the track "Keys".
  EXPECT_EQ(**cmd::track_param(engine, "t.x", Json{{"track", "keys"}}, "track"), keys);
  // The id 0 is well formed but belongs to no track, so its text differs from that of -1, 2.0 and
  // null, which are not ids at all. A null is an error here and not the same as leaving the key
  // out.
  const struct {
    Json params;
    std::string error;
  } cases[] = {
      {Json{{"track", 0}}, "bad parameters for `t.x`: no track with id 0"},
      {Json{{"track", -1}}, "bad parameters for `t.x`: `track` must be a track id or name"},
      {Json{{"track", 2.0}}, "bad parameters for `t.x`: `track` must be a track id or name"},
      {Json{{"track", nullptr}}, "bad parameters for `t.x`: `track` must be a track id or name"},
      {Json{{"track", "Flute"}}, "bad parameters for `t.x`: no track named `Flute`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(cmd::track_param(engine, "t.x", c.params, "track")), c.error);
}

TEST_F(ParamsTest, TracksParamListsEachTrackOnce) {
  // Ids and names may be mixed. Keys appears three times, twice by id and once by name, and stays
  // at its first place, so the result follows the request and not the session order.
  const Json p{{"tracks", Json::array({keys.value, "Keys", keys.value, "bass"})}};
  EXPECT_EQ(*cmd::tracks_param(engine, "t.x", p), (std::vector<TrackId>{keys, bass}));
  // One unknown entry fails the whole list even though Bass is valid. The entry is quoted as JSON,
  // so a name carries double quotes and the id 99 below does not.
  EXPECT_EQ(error_of(cmd::tracks_param(engine, "t.x", Json{{"tracks", Json::array({bass.value, "Flute"})}})),
            "bad parameters for `t.x`: unknown track \"Flute\"");
  EXPECT_EQ(error_of(cmd::tracks_param(engine, "t.x", Json{{"tracks", Json::array({99})}})),
            "bad parameters for `t.x`: unknown track 99");
  // An empty list stays empty, without falling back to the selection.
  select_tracks({drums});
  EXPECT_TRUE(cmd::tracks_param(engine, "t.x", Json{{"tracks", Json::array()}})->empty());
  // `tracks_required` turns the empty list into an error even though Drums is selected at this
  // point.
  EXPECT_EQ(error_of(cmd::tracks_required(engine, "t.x", Json{{"tracks", Json::array()}})),
            "bad parameters for `t.x`: no tracks: pass `track`/`tracks` or select tracks");
  // "tracks" that is not an array is ignored and "track" is read instead.
  EXPECT_EQ(*cmd::tracks_param(engine, "t.x", Json{{"tracks", "Bass"}, {"track", "Keys"}}), std::vector<TrackId>{keys});
  // Once "track" is read, a wrong type in it is an error; the selected Drums is not used in its
  // place.
  EXPECT_EQ(error_of(cmd::tracks_param(engine, "t.x", Json{{"tracks", "Bass"}, {"track", true}})),
            "bad parameters for `t.x`: `track` must be a track id or name");
  // The selection comes back in session order.
  select_tracks({keys, bass});
  EXPECT_EQ(*cmd::tracks_param(engine, "t.x", Json::object()), (std::vector<TrackId>{bass, keys}));
  select_tracks({});
  EXPECT_EQ(error_of(cmd::tracks_required(engine, "t.x", Json::object())),
            "bad parameters for `t.x`: no tracks: pass `track`/`tracks` or select tracks");
}

TEST_F(ParamsTest, ClipIdsFallBackToSelectionThenToTheEditSelection) {
  // Unlike the track list, this one drops bad entries silently: "x", -2 and 1.0 vanish and the
  // second 5 is a duplicate. No clip exists yet, so ids are not checked against the session
  // either.
  EXPECT_EQ(cmd::clip_ids_param(engine, Json{{"clips", Json::array({5, "x", 5, -2, 1.0})}}),
            std::vector<ClipId>{ClipId{5}});
  // An empty "clips" array is a complete answer and hides "clip".
  EXPECT_TRUE(cmd::clip_ids_param(engine, Json{{"clips", Json::array()}, {"clip", 4}}).empty());
  EXPECT_EQ(cmd::clip_ids_param(engine, Json{{"clip", 4}}), std::vector<ClipId>{ClipId{4}});

  // The clips cover samples 0 to 1000 and 1000 to 2000 on Bass, and 500 to 1500 on Drums. The
  // selections below are chosen against these edges.
  const ClipId first = add_clip(engine, bass, 0, 1000);
  const ClipId second = add_clip(engine, bass, 1000, 1000);
  const ClipId other = add_clip(engine, drums, 500, 1000);
  select_tracks({bass});
  auto& edit = engine.session_mut().edit;
  edit.selection = {1000, 1000};  // an insertion point where one clip ends and the next starts
  // A clip's end is exclusive, so position 1000 belongs to the second clip only.
  EXPECT_EQ(cmd::clip_ids_param(engine, Json::object()), std::vector<ClipId>{second});
  // The range 900 to 1100 touches all three clips, but the one on Drums is left out until its
  // track is selected.
  engine.session_mut().edit.selection = {900, 1100};
  EXPECT_EQ(cmd::clip_ids_param(engine, Json::object()), (std::vector<ClipId>{first, second}));
  select_tracks({drums, bass});
  // Drums was selected first, yet the clips on Bass come first: the result follows the session's
  // track order.
  EXPECT_EQ(cmd::clip_ids_param(engine, Json::object()), (std::vector<ClipId>{first, second, other}));
  // Selected clips take precedence over the edit selection and keep the order in which they are
  // stored.
  engine.session_mut().edit.selected_clips = {other, first};
  EXPECT_EQ(cmd::clip_ids_param(engine, Json::object()), (std::vector<ClipId>{other, first}));
}

TEST_F(ParamsTest, PositionsInEveryForm) {
  const auto at = [&](Json value) { return cmd::position_param(engine, "p.x", Json{{"at", std::move(value)}}, "at"); };
  EXPECT_EQ(cmd::position_param(engine, "p.x", Json::object(), "at")->has_value(), false);
  // At 48,000 samples a second, 1.5 s is 72,000 samples.
  EXPECT_EQ(**at(Json::object({{"seconds", 1.5}})), 72'000);
  // Positions are held within plus and minus 2^40 samples, far inside the 64-bit range. 1e20 would
  // not even fit 64 bits, so the limit has to apply before the conversion to an integer.
  EXPECT_EQ(**at(1e20), kLimit);
  EXPECT_EQ(**at(-1e20), -kLimit);
  EXPECT_EQ(**at(Json(18446744073709551615ULL)), kLimit);
  // Fractions of a sample round half away from zero, in both directions.
  EXPECT_EQ(**at(10.5), 11);
  EXPECT_EQ(**at(-10.5), -11);
  EXPECT_EQ(**at(480), 480);
  EXPECT_EQ(**at("samples:960"), 960);
  EXPECT_EQ(**at("min_secs:0:01.000"), 48'000);
  // No format prefix: the main counter's format (minutes and seconds) first.
  EXPECT_EQ(**at("0:02.000"), 96'000);
  // The prefix picks the format, but the message quotes the text whole, prefix included.
  EXPECT_EQ(error_of(at("samples:abc")), "bad parameters for `p.x`: cannot parse position `samples:abc`");
  EXPECT_EQ(error_of(at("not a time")), "bad parameters for `p.x`: cannot parse position `not a time`");
  // A value of the wrong shape gets another message than text that cannot be parsed. An object
  // whose "seconds" is a string counts as the wrong shape.
  for (const Json& wrong : {Json(nullptr), Json(true), Json::array(), Json::object({{"seconds", "1"}})}) {
    EXPECT_EQ(error_of(at(wrong)), "bad parameters for `p.x`: `at` must be samples, {seconds}, or a time string")
        << wrong.dump();
  }
}

TEST_F(ParamsTest, RangesAroundTheEditSelection) {
  // The stored selection runs backwards on purpose, so the cases show which results are put in
  // order and which are passed through.
  engine.session_mut().edit.selection = {500, 200};
  const auto range = [&](const char* text) { return cmd::range_param(engine, "r.x", Json::parse(text)); };
  // With start 100 and length -50 the end is 50, and the two are swapped to 50 and 100. An end of
  // 10 alone takes the start 500 from the selection and is swapped to 10 and 500. "end" wins over
  // "length", a start alone gives an empty range, and a null start counts as absent, so a length
  // of 5 runs from 500 to 505.
  const struct {
    const char* params;
    std::int64_t start, end;
  } cases[] = {
      {R"({})", 500, 200},  // the selection exactly as stored
      {R"({"start": 100, "length": -50})", 50, 100},
      {R"({"end": 10})", 10, 500},
      {R"({"start": 100, "end": 50, "length": 999})", 50, 100},
      {R"({"start": 100, "length": 30})", 100, 130},
      {R"({"start": 100})", 100, 100},
      {R"({"start": null})", 500, 200},
      {R"({"start": null, "length": 5})", 500, 505},
  };
  for (const auto& c : cases) {
    const auto read = range(c.params);
    // Must be an ASSERT, because the lines after it dereference the result.
    ASSERT_TRUE(read.has_value()) << c.params;
    EXPECT_EQ(read->start, c.start) << c.params;
    EXPECT_EQ(read->end, c.end) << c.params;
  }
  // Null is accepted for "start" but not for "end".
  EXPECT_EQ(error_of(range(R"({"end": null})")),
            "bad parameters for `r.x`: `end` must be samples, {seconds}, or a time string");
  // Both values are wrong; "start" is read first, so its error is the one reported.
  EXPECT_EQ(error_of(range(R"({"start": "x", "end": true})")), "bad parameters for `r.x`: cannot parse position `x`");
  EXPECT_EQ(error_of(range(R"({"length": false})")),
            "bad parameters for `r.x`: `length` must be samples, {seconds}, or a time string");
}

TEST_F(ParamsTest, SharedPredicates) {
  // Turns a predicate's answer into text, so that availability and refusal are compared in the
  // same way.
  const auto reason = [&](cmd::Predicate predicate) -> std::string {
    const auto answer = predicate(engine);
    return answer ? "ok" : answer.error();
  };
  // The fixture's tracks satisfy `has_tracks`, but adding them selected nothing and left nothing
  // to undo.
  EXPECT_EQ(reason(&cmd::always), "ok");
  EXPECT_EQ(reason(&cmd::has_tracks), "ok");
  EXPECT_EQ(reason(&cmd::has_selection), "nothing is selected");
  EXPECT_EQ(reason(&cmd::has_range), "make an edit selection first");
  EXPECT_EQ(reason(&cmd::has_clipboard), "the clipboard is empty");
  EXPECT_EQ(reason(&cmd::can_undo), "nothing to undo");
  EXPECT_EQ(reason(&cmd::can_redo), "nothing to redo");

  select_tracks({bass});
  engine.session_mut().edit.selection = {100, 100};
  // An insertion point on a selected track is a selection but not yet a range.
  EXPECT_EQ(reason(&cmd::has_selection), "ok");
  EXPECT_EQ(reason(&cmd::has_range), "make an edit selection first");
  // A selected clip stands in for a range even while the edit selection is empty. The session
  // holds no clip with this id; the entry in the selection is enough.
  engine.session_mut().edit.selected_clips = {ClipId{3}};
  EXPECT_EQ(reason(&cmd::has_range), "ok");
  engine.session_mut().edit.selected_clips.clear();
  // One sample is already a range.
  engine.session_mut().edit.selection = {100, 101};
  EXPECT_EQ(reason(&cmd::has_range), "ok");
  engine.clipboard().clips.emplace_back();
  EXPECT_EQ(reason(&cmd::has_clipboard), "ok");

  // The fixture's engine has tracks from the start, so this refusal needs a fresh one.
  Engine empty;
  EXPECT_EQ(cmd::has_tracks(empty).error(), "the project has no tracks");
}

TEST_F(ParamsTest, PredicatesOfSingleFamilies) {
  const auto reason = [&](cmd::Predicate predicate) -> std::string {
    const auto answer = predicate(engine);
    return answer ? "ok" : answer.error();
  };
  // The refusals hold for the fixture as constructed: three tracks without clips, nothing
  // selected, an empty clipboard and no saved path.
  const struct {
    cmd::Predicate predicate;
    const char* refusal;
  } refusals[] = {
      {&cmd::file::has_document_path, "the project has not been saved"},
      {&cmd::edit::has_last_selection, "no previous selection to restore"},
      {&cmd::edit_more::has_clip_level_clipboard, "no clip level has been copied"},
      {&cmd::edit_more::has_clip_effects_clipboard, "no clip effects have been copied"},
      {&cmd::edit_more::has_marker_clipboard, "no markers on the clipboard"},
      {&cmd::edit_more::has_automation_clipboard, "no automation has been copied"},
      {&cmd::track::can_split_mono, "select a stereo audio track first"},
      {&cmd::track::can_convert_to_audio, "select a MIDI track with notes first"},
      {&cmd::clip::has_snap_point, "no selected clip has a snap point"},
      {&cmd::snapshots::has_snapshots, "no Console snapshot has been saved yet"},
      {&cmd::clip_list::has_list_selection, "select clips or files in the Clip Library"},
      {&cmd::auto_rename::has_clip_selection, "select a clip in the Clip Library"},
  };
  for (const auto& r : refusals) EXPECT_EQ(reason(r.predicate), r.refusal);

  engine.set_path("/songs/a.kelx");
  // A default-constructed value is enough, since having a previous selection is what counts and
  // not what it contains.
  engine.set_previous_selection(davud_engine::PreviousSelection{});
  engine.clipboard().points.emplace_back();
  engine.clipboard().named_values.emplace_back("eq", 1.0);
  engine.clipboard().markers.emplace_back();
  // Lanes without points are not copied automation.
  engine.clipboard().lanes.push_back({davud_model::automation::AutomationLane{}});
  // The clipboard already holds an entry in `points`, so this also shows that automation is judged
  // by its lanes alone.
  EXPECT_EQ(reason(&cmd::edit_more::has_automation_clipboard), "no automation has been copied");
  engine.clipboard().lanes.back().back().points.emplace_back();
  engine.session_mut().mix_snapshots.emplace_back();
  for (const auto predicate :
       {&cmd::file::has_document_path, &cmd::edit::has_last_selection, &cmd::edit_more::has_clip_level_clipboard,
        &cmd::edit_more::has_clip_effects_clipboard, &cmd::edit_more::has_marker_clipboard,
        &cmd::edit_more::has_automation_clipboard, &cmd::snapshots::has_snapshots}) {
    EXPECT_EQ(reason(predicate), "ok");
  }

  // Selected tracks decide the track predicates; a mono or unselected track does not count.
  const TrackId midi = add_track(engine, "Piano", davud_model::track::TrackKind::Midi);
  // The MIDI track is no stereo audio track and has no notes yet, so both predicates refuse it.
  select_tracks({midi});
  EXPECT_EQ(reason(&cmd::track::can_split_mono), "select a stereo audio track first");
  EXPECT_EQ(reason(&cmd::track::can_convert_to_audio), "select a MIDI track with notes first");
  davud_midi::sequence::Sequence notes;
  // A single default note is enough for the conversion to be offered.
  notes.notes.emplace_back();
  auto& piano = cmd_test::track_mut(engine, midi);
  // The clip goes into the active clipset, the version of the track that plays.
  piano.clipsets[piano.active_clipset].clips.push_back(
      davud_model::clip::Clip::midi(engine.session_mut().new_clip_id(), "m", 0, 100, notes));
  EXPECT_EQ(reason(&cmd::track::can_convert_to_audio), "ok");
  // One fitting track among the selected ones is enough; the MIDI track beside it does not stand
  // in the way.
  select_tracks({midi, bass});
  EXPECT_EQ(reason(&cmd::track::can_split_mono), "ok");

  // The snap point is judged on the clips the parameters would default to.
  const auto clip = add_clip(engine, bass, 0, 100);
  engine.session_mut().edit.selected_clips = {clip};
  EXPECT_EQ(reason(&cmd::clip::has_snap_point), "no selected clip has a snap point");
  // The clip covers samples 0 to 99. A snap point of 100 lies just past its end and does not
  // count, while 99 is the last one that does.
  engine.session_mut().find_clip_mut(clip)->snap_point = 100;
  EXPECT_EQ(reason(&cmd::clip::has_snap_point), "no selected clip has a snap point");
  engine.session_mut().find_clip_mut(clip)->snap_point = 99;
  EXPECT_EQ(reason(&cmd::clip::has_snap_point), "ok");
  EXPECT_EQ(reason(&cmd::auto_rename::has_clip_selection), "ok");
  engine.session_mut().edit.selected_clips.clear();
  // With the clips deselected, a selected source alone satisfies the list predicate.
  engine.session_mut().edit.selected_sources = {davud_model::SourceId{1}};
  EXPECT_EQ(reason(&cmd::clip_list::has_list_selection), "ok");
}

}  // namespace cmd_params_test_detail
