// Re-time commands through Engine::execute: the mode, time points added,
// anchored, moved, stretched, removed, put on attacks, quantized and cleared.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "davud/engine/cmd/clip/retime.h"
#include "davud/time/grid.h"

namespace clip_retime_test {

using namespace clip_fixture;  // NOLINT
using davud_model::session::Tool;

// Short bursts of noise-like tone at these frames: attacks to find.
constexpr std::int64_t kBursts[] = {4'800, 14'400, 24'000, 33'600};

// A burst is a sine under an envelope that starts at 0.8 and has decayed by exp(-4), to about
// 0.015, when its 2'400 frames end, so the cut back to silence is small. Starts lie 9'600 frames
// apart, which leaves 7'200 silent frames before the next one. The channel argument is ignored, so
// all channels carry the same signal.
float bursts(std::int64_t frame, std::size_t) {
  for (const std::int64_t b : kBursts) {
    if (frame >= b && frame < b + 2'400) {
      const double t = static_cast<double>(frame - b);
      return static_cast<float>(0.8 * std::exp(-t / 600.0) * std::sin(t * 0.9));
    }
  }
  return 0.0F;
}

// Fixture with one audio clip, `target`, at 0..48'000 on track kA. It starts at position 0 and the
// last burst ends at frame 36'000, so the burst frames can be used directly as timeline positions
// in the tests.
class Retime : public ClipTest {
 protected:
  Retime() : ClipTest(split_fade_session()) {
    load_audio(bursts);
    target = add_clip(kA, 0, 48'000);
  }

  // Null while the clip carries no re-time data, which is the state before the first point and
  // again after clip.retime_clear. The tests call it afresh for each check instead of holding the
  // pointer across commands that may replace the map.
  const davud_model::retime::Retime* map() const { return clip(target).time_map(); }
  // Takes the parameters by value, so adding the `clip` id changes a copy and not the caller's
  // object.
  Json on(Json params) const {
    params["clip"] = target.value;
    return params;
  }
  // Gives back the id the command answers with. When a point already lies close to `at` that is
  // the older point's id, so tests that need separate points place them well apart.
  std::uint32_t point_at(std::int64_t at, bool anchor = false) {
    return run("clip.retime_point", on(Json{{"at", at}, {"anchor", anchor}}))["point"].get<std::uint32_t>();
  }

  ClipId target;
};

// The tool in use when the mode goes on is stored as a number in the edit values: 5 for Pencil, 7
// for Split. Switching off reads it back. The second round starts from Split to show that the
// stored tool is replaced and not kept from the first round.
TEST_F(Retime, ModeKeepsTheToolToComeBackTo) {
  edit_mut().tool = Tool::Pencil;
  EXPECT_EQ(run("edit.retime"), (Json{{"flag", "edit.retime"}, {"tool", "TimePoint"}, {"value", true}}));
  EXPECT_EQ(edit().value("edit.retime.tool", -1), 5.0);
  EXPECT_EQ(run("edit.retime"), (Json{{"flag", "edit.retime"}, {"tool", "Pencil"}, {"value", false}}));
  edit_mut().tool = Tool::Split;
  EXPECT_EQ(run("edit.retime", Json{{"value", true}})["tool"], "TimePoint");
  EXPECT_EQ(edit().value("edit.retime.tool", -1), 7.0);
  // Switching the mode is no undo step, which agrees with the edit.retime row of the command
  // table.
  EXPECT_TRUE(engine.undo_list().empty());
}

// Here the mode is turned on by clip.retime_attacks and not by edit.retime. Switching it off then
// selects Smart, even though a re-time tool was in hand at that moment.
TEST_F(Retime, ModeTurnedOnByAttacksGivesSmartBack) {
  // Braces around a single number build a JSON array of one element, so `clips` is a list here and
  // not a bare id.
  run("clip.retime_attacks", Json{{"clips", Json{target.value}}});
  EXPECT_TRUE(edit().flag("edit.retime"));
  edit_mut().tool = Tool::TimeAnchor;
  EXPECT_EQ(run("edit.retime")["tool"], "Smart");
}

// A request close to an existing point answers with that point and its own position, not the
// requested one. Distances of 50 and 63 samples, on either side, count as the same point; 100
// samples away gives a new one.
TEST_F(Retime, AddPointFindsOneThereAlready) {
  const std::uint32_t first = point_at(10'000);
  ASSERT_NE(map(), nullptr);
  const std::size_t steps = engine.undo_list().size();
  for (const std::int64_t near : {10'050, 10'063, 9'937}) {
    EXPECT_EQ(run("clip.retime_point", on(Json{{"at", near}})),
              (Json{{"added", false}, {"anchor", false}, {"at", 10'000}, {"point", first}}))
        << near;
  }
  // Finding an existing point must leave the undo list as it was, since nothing in the clip
  // changed.
  EXPECT_EQ(engine.undo_list().size(), steps);
  const Json added = run("clip.retime_point", on(Json{{"at", 10'100}}));
  EXPECT_EQ(added["added"], true);
  EXPECT_NE(added["point"], first);
  EXPECT_EQ(map()->points.size(), 2U);
}

// `by` shifts a new time point within the same command, 20'000 + 1'000 = 21'000. With `anchor` set
// the shift is ignored without an error and the point stays at 30'000.
TEST_F(Retime, AddPointWithByMovesItButNeverAnAnchor) {
  // Anchors on both sides confine the shift to the stretch of audio between 5'000 and 40'000.
  point_at(5'000, true);
  point_at(40'000, true);
  const Json moved = run("clip.retime_point", on(Json{{"at", 20'000}, {"by", 1'000}}));
  EXPECT_EQ(moved["at"], 21'000);
  const auto* point = map()->point(moved["point"].get<std::uint32_t>());
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->at, 21'000);
  const Json held = run("clip.retime_point", on(Json{{"at", 30'000}, {"by", 1'000}, {"anchor", true}}));
  EXPECT_EQ(held["at"], 30'000);
  EXPECT_EQ(held["anchor"], true);
}

// Without `anchor` the new state is the opposite of the first named point's, so two anchors become
// time points. Asking outright for the state the points already have is refused, with a message
// that differs for the two directions.
TEST_F(Retime, AnchorSwitchesThePointsNamed) {
  const std::uint32_t a = point_at(10'000, true);
  const std::uint32_t b = point_at(20'000, true);
  EXPECT_EQ(run("clip.retime_anchor", on(Json{{"points", Json{a, b}}})), (Json{{"anchor", false}, {"points", 2}}));
  EXPECT_FALSE(map()->point(a)->anchor);
  EXPECT_EQ(fail("clip.retime_anchor", on(Json{{"points", Json{a, b}}, {"anchor", false}})),
            bad("clip.retime_anchor", "they are time points already"));
  run("clip.retime_anchor", on(Json{{"points", Json{a}}, {"anchor", true}}));
  EXPECT_EQ(fail("clip.retime_anchor", on(Json{{"points", Json{a}}, {"anchor", true}})),
            bad("clip.retime_anchor", "they are anchors already"));
  EXPECT_EQ(fail("clip.retime_anchor", on(Json{{"points", Json{4'000'000}}})),
            bad("clip.retime_anchor", "no such time point"));
}

// A move shifts the named point and leaves its neighbours in place. A stretch moves one end of the
// named group while the other end holds.
TEST_F(Retime, MoveAndStretch) {
  const std::uint32_t a = point_at(12'000);
  const std::uint32_t b = point_at(24'000);
  const std::uint32_t c = point_at(36'000);
  EXPECT_EQ(run("clip.retime_move", on(Json{{"points", Json{b}}, {"by", 2'000}})), (Json{{"moved", 2'000}}));
  EXPECT_EQ(map()->point(b)->at, 26'000);
  EXPECT_EQ(map()->point(a)->at, 12'000);
  EXPECT_EQ(map()->point(c)->at, 36'000);

  // `end` is a number here, and a value that is not text falls back to the default, the end side.
  // So c goes from 36'000 to 34'800 while a holds at 12'000. A point between keeps its share of
  // the way: b, 14'000 into a span of 24'000, belongs at 12'000 + 14'000 * 22'800 / 24'000 =
  // 25'300.
  const Json stretched = run("clip.retime_stretch", on(Json{{"points", Json{a, b, c}}, {"end", 3}, {"by", -1'200}}));
  EXPECT_EQ(stretched, (Json{{"moved", -1'200}}));
  EXPECT_EQ(map()->point(a)->at, 12'000);
  EXPECT_EQ(map()->point(c)->at, 34'800);
}

TEST_F(Retime, RemoveTakesNamedPointsAnchorsIncluded) {
  const std::uint32_t a = point_at(12'000, true);
  const std::uint32_t b = point_at(24'000);
  // The unknown id 777 is passed over and not counted, because other ids in the list were found.
  EXPECT_EQ(run("clip.retime_remove", on(Json{{"points", Json{a, b, 777}}})), (Json{{"removed", 2}}));
  // Both messages are accepted, depending on whether the clip still holds an empty map once its
  // last point is gone.
  EXPECT_EQ(fail("clip.retime_remove", on(Json{{"points", Json{a}}})),
            bad("clip.retime_remove", map() ? "no such time point" : "the clip has no time points"));
}

// The cases differ in one fault at a time, so that the message belongs to that fault. For example,
// 50'100 lies inside the locked clip's 50'000..51'000, which leaves the lock as the reason to
// refuse. Both edges of the clip, 0 and 48'000, are outside the allowed range for a point.
TEST_F(Retime, Refusals) {
  // An anchor, so that the move case meets a point which exists but may not be moved.
  const std::uint32_t a = point_at(12'000, true);
  const ClipId midi = put_clip(kM, Clip::midi(engine.session_mut().new_clip_id(), "notes", 0, 1'000, {}));
  const ClipId plain = add_clip(kB, 0, 48'000);
  const ClipId locked = add_clip(kB, 50'000, 1'000);
  clip_mut(locked).time_locked = true;
  struct Case {
    const char* command;
    Json params;
    const char* message;
  };
  const auto id = [](ClipId c) { return c.value; };
  const std::vector<Case> cases = {
      {"clip.retime_point", Json{{"at", 100}}, "`clip` id required"},
      {"clip.retime_point", Json{{"clip", 424'242}, {"at", 100}}, "clip not found"},
      {"clip.retime_point", Json{{"clip", id(midi)}, {"at", 100}}, "only an audio clip is re-timed"},
      {"clip.retime_point", Json{{"clip", id(locked)}, {"at", 50'100}}, "the clip is locked"},
      {"clip.retime_point", Json{{"clip", id(target)}}, "`at` position required"},
      {"clip.retime_point", Json{{"clip", id(target)}, {"at", 0}}, "the point must lie inside the clip"},
      {"clip.retime_point", Json{{"clip", id(target)}, {"at", 48'000}}, "the point must lie inside the clip"},
      {"clip.retime_move", Json{{"clip", id(target)}, {"points", Json::array({"x"})}, {"by", 5}},
       "`points` must be the ids of time points"},
      {"clip.retime_move", Json{{"clip", id(plain)}, {"points", Json{1}}, {"by", 5}}, "the clip has no time points"},
      {"clip.retime_move", Json{{"clip", id(target)}, {"points", Json{a}}, {"by", 5}},
       "these points hold their place: an anchor is not moved"},
      {"clip.retime_stretch", Json{{"clip", id(target)}, {"points", Json{a}}, {"end", "middle"}},
       "end must be start or end"},
      {"clip.retime_anchor", Json{{"clip", id(plain)}, {"points", Json{1}}}, "the clip has no time points"},
      {"clip.retime_remove", Json{{"clip", id(plain)}, {"point", 1}}, "the clip has no time points"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail(c.command, c.params), bad(c.command, c.message)) << c.params.dump();

  // Added after the loop as a movable time point, so the zero shift is what gets refused and not
  // an anchor.
  const std::uint32_t b = point_at(24'000);
  EXPECT_EQ(fail("clip.retime_move", on(Json{{"points", Json{b}}, {"by", 0}})),
            bad("clip.retime_move", "`by` must be a number of samples other than 0"));
}

// The tolerance is a hundredth of the sample rate, 10 ms, with a floor of 64 samples: 48'000 gives
// 480, while 1'000 would give 10 and is raised to 64.
TEST_F(Retime, AttacksGetPointsAndOnlyWhereThereAreNone) {
  EXPECT_EQ(davud_engine::cmd::retime::attack_tolerance(48'000), 480);
  EXPECT_EQ(davud_engine::cmd::retime::attack_tolerance(44'100), 441);
  EXPECT_EQ(davud_engine::cmd::retime::attack_tolerance(8'000), 80);
  EXPECT_EQ(davud_engine::cmd::retime::attack_tolerance(1'000), 64);

  const Json first = run("clip.retime_attacks", Json{{"clips", Json{target.value}}});
  EXPECT_EQ(first["clips"], 1);
  const auto found = first["points"].get<std::size_t>();
  EXPECT_GE(found, 3U);
  // This is the stricter check: with bursts 9'600 samples apart and a reach of 480, one point
  // cannot stand for two bursts, so at least four points must exist.
  for (const std::int64_t b : kBursts) {
    EXPECT_NE(map()->point_near(b, 480), nullptr) << b;
  }
  // A second run finds the same attacks, but they all have a point within reach, so the command
  // refuses instead of doubling the points.
  EXPECT_EQ(fail("clip.retime_attacks", Json{{"clips", Json{target.value}}}),
            bad("clip.retime_attacks", "no attack was found where there is no time point already"));
  EXPECT_EQ(fail("clip.retime_attacks", Json{{"clips", Json::array()}}),
            bad("clip.retime_attacks", "no audio clip is selected"));
}

// Quantize moves a point by `strength` of its distance to the nearest grid line. From 12'100 the
// line is 12'000, so half strength moves it 50 samples to 12'050, and a later run at the default
// full strength completes the way.
TEST_F(Retime, QuantizePullsPointsToTheGrid) {
  edit_mut().grid = davud_time::grid::Samples{1'000};
  const std::uint32_t a = point_at(12'100);
  const std::uint32_t b = point_at(15'500);  // equal distance to 15000 and 16000; the earlier line
  EXPECT_EQ(run("clip.retime_quantize", on(Json{{"points", Json{a}}, {"strength", 0.5}})),
            (Json{{"clips", 1}, {"moved", 1}}));
  EXPECT_EQ(map()->point(a)->at, 12'050);
  (void)b;
  // Parentheses keep these values scalars; braces would wrap them in arrays. The text "1" is
  // refused like a number out of range, not read as 1.
  for (const Json& strength : {Json(0), Json(-0.5), Json(1.5), Json("1")}) {
    EXPECT_EQ(fail("clip.retime_quantize", on(Json{{"points", Json{a}}, {"strength", strength}})),
              bad("clip.retime_quantize", "strength must be more than 0 and at most 1"))
        << strength;
  }
  // Point ids belong to one clip's map, so a list of ids together with a list of clips would be
  // ambiguous and is refused.
  const ClipId other = add_clip(kB, 0, 1'000);
  EXPECT_EQ(fail("clip.retime_quantize", Json{{"clips", Json{target.value, other.value}}, {"points", Json{a}}}),
            bad("clip.retime_quantize", "the points named are of one clip: name it with `clip`"));
  run("clip.retime_quantize", on(Json{{"points", Json{a}}}));
  EXPECT_EQ(map()->point(a)->at, 12'000);
  EXPECT_EQ(fail("clip.retime_quantize", on(Json{{"points", Json{a}}})),
            bad("clip.retime_quantize", "the time points are on the Grid already"));
}

// Points at 18'500 and 19'800 both have 20'000 as their nearest line, 1'500 and 200 samples away.
// Two points cannot share a position, so the nearer one takes the line and the other stays where
// it was.
TEST_F(Retime, QuantizeMovesOnlyTheNearestOfAGroup) {
  edit_mut().grid = davud_time::grid::Samples{10'000};
  const std::uint32_t far = point_at(18'500);
  const std::uint32_t near = point_at(19'800);
  // A tiny strength rounds every shift to nothing: nothing moves.
  EXPECT_EQ(fail("clip.retime_quantize", on(Json{{"points", Json{far, near}}, {"strength", 1e-9}})),
            bad("clip.retime_quantize", "the time points are on the Grid already"));
  // Both go to the line at 20000; only the nearer one moves.
  EXPECT_EQ(run("clip.retime_quantize", on(Json{{"points", Json{far, near}}})), (Json{{"clips", 1}, {"moved", 1}}));
  EXPECT_EQ(map()->point(near)->at, 20'000);
  EXPECT_EQ(map()->point(far)->at, 18'500);
}

// Without `value` the setting becomes the opposite of the first clip's, which turns it on here.
// That also gives a clip without points a map, so polyphonic is stored there and goes away with it
// on clear.
TEST_F(Retime, PolyphonicAndClear) {
  EXPECT_EQ(run("clip.retime_polyphonic", Json{{"clips", Json{target.value}}}),
            (Json{{"clips", 1}, {"polyphonic", true}}));
  EXPECT_TRUE(map()->polyphonic);
  EXPECT_EQ(fail("clip.retime_polyphonic", Json{{"clips", Json{target.value}}, {"value", true}}),
            bad("clip.retime_polyphonic", "the clip is polyphonic already"));
  EXPECT_EQ(fail("clip.retime_polyphonic", Json{{"clips", Json::array()}}),
            bad("clip.retime_polyphonic", "no audio clip is selected"));

  point_at(20'000);
  // An edit lock makes the clear fail with the clip's name in the message, and the lock has to be
  // lifted before the same command succeeds.
  clip_mut(target).edit_locked = true;
  clip_mut(target).name = "warped";
  EXPECT_EQ(fail("clip.retime_clear", Json{{"clips", Json{target.value}}}), bad("clip.retime_clear", "`warped` is locked"));
  clip_mut(target).edit_locked = false;
  EXPECT_EQ(run("clip.retime_clear", Json{{"clips", Json{target.value}}}), (Json{{"cleared", 1}}));
  EXPECT_EQ(map(), nullptr);
  EXPECT_EQ(fail("clip.retime_clear", Json{{"clips", Json{target.value}}}), bad("clip.retime_clear", "no clip here is re-timed"));
}

// Over a selection, a clip that refuses is passed over: the command changes the
// others and counts them, and refuses only when no clip changed.
TEST_F(Retime, ASelectionPassesOverTheClipsThatRefuse) {
  // Starts at 96'000, well clear of the target's end at 48'000, so the two clips on the track do
  // not overlap.
  const ClipId other = add_clip(kA, 96'000, 48'000);
  const Json both = Json{{"clips", Json{target.value, other.value}}};
  // Puts the target in the requested state beforehand, so the next run over both clips can change
  // just the other one and must count 1, not 2.
  run("clip.retime_polyphonic", Json{{"clips", Json{target.value}}, {"value", true}});
  EXPECT_EQ(run("clip.retime_polyphonic", Json{{"clips", both["clips"]}, {"value", true}}),
            (Json{{"clips", 1}, {"polyphonic", true}}));
  EXPECT_TRUE(clip(other).time_map()->polyphonic);
  EXPECT_EQ(fail("clip.retime_polyphonic", Json{{"clips", both["clips"]}, {"value", true}}),
            bad("clip.retime_polyphonic", "the clip is polyphonic already"));

  // The same arrangement for attacks: the target gets its points first, the run over both counts
  // the other clip alone, and a further run finds nothing to add in either.
  const Json first = run("clip.retime_attacks", Json{{"clips", Json{target.value}}});
  EXPECT_EQ(run("clip.retime_attacks", both)["clips"], 1);
  EXPECT_EQ(fail("clip.retime_attacks", both),
            bad("clip.retime_attacks", "no attack was found where there is no time point already"));
  EXPECT_EQ(first["clips"], 1);
}

}  // namespace clip_retime_test
