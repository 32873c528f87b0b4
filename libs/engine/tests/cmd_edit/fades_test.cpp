// The fade commands through Engine::execute: creating and deleting fades over
// a selection or on one clip side, fading to a clip edge from the Edit
// cursor, and moving and re-centring crossfades.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/edit/crossfade.h"
#include "davud/engine/edit/fades.h"
#include "edit_fixture.h"

namespace fades_cmd_test {

using namespace edit_fixture;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;

// Drives the fade and crossfade commands with JSON parameters and checks both the answer and the
// fades left on the clips. Tests put clips into the session first, then use run for a call that
// must succeed, or fail for the refusal text, which bad builds for comparison. Clips are looked up
// again by id after a command, so the checks see the session as the command left it. The second
// fixture below starts from the same session but adds two overlapping clips that already
// crossfade.
class FadesCmd : public EditTest {
 protected:
  FadesCmd() : EditTest(split_fade_session()) {}
};

// The request for 10,000 samples is cut to the clip's 4000. With no shape or curvature given, the
// fade becomes equal power with curvature 0.
TEST_F(FadesCmd, CreateOnAClipSetsOneSideCappedAtTheClipLength) {
  const ClipId id = add_clip(kA, 1000, 4000);
  EXPECT_EQ(run("edit.fades_create", {{"clip", id.value}, {"side", "in"}, {"length", 10'000}}), (Json{{"fades", 1}}));
  EXPECT_EQ(clip(id).fade_in, (Fade{4000, FadeShape::EqualPower, 0.0F}));

  // Clears the fade-in that fills the whole clip, so the fade-out case starts from a clip without
  // fades.
  clip_mut(id).fade_in = Fade{};
  EXPECT_EQ(run("edit.fades_create",
                {{"clip", id.value}, {"side", "out"}, {"length", 3000}, {"shape", "s-curve"}, {"curvature", -0.5}}),
            (Json{{"fades", 1}}));
  EXPECT_EQ(clip(id).fade_out, (Fade{3000, FadeShape::SCurve, -0.5F}));
  // A fade-in longer than what the fade-out leaves is taken as given; the fade-out stays.
  run("edit.fades_create", {{"clip", id.value}, {"side", "in"}, {"length", 2500}, {"shape", "Linear"}});
  // 2500 + 3000 is 1500 more than the clip's 4000 samples, yet neither fade is shortened. Shape
  // names match in any case, as "Linear" shows, while side does not: the next test has "In"
  // refused.
  EXPECT_EQ(clip(id).fade_in, (Fade{2500, FadeShape::Linear, 0.0F}));
  EXPECT_EQ(clip(id).fade_out, (Fade{3000, FadeShape::SCurve, -0.5F}));
}

// Where a request has several faults, the expected message shows which check comes first. The
// first row has a bad shape and also lacks side and length, and the shape is what gets reported.
TEST_F(FadesCmd, CreateRefusesBadParametersInTheirOrder) {
  const ClipId id = add_clip(kA, 1000, 4000);
  select({kA}, 0, 100);  // so that forms without a clip get past the row's predicate
  const std::uint64_t c = id.value;
  struct Case {
    Json params;
    const char* message;
  };
  // A key counts as given by being present, not by its value: "start" set to null still clashes
  // with the clip form. Numbers are not converted either, so a length of 2.5 is refused rather
  // than rounded, and the text "7" is no clip id.
  const std::vector<Case> cases = {
      {{{"shape", "round"}, {"clip", c}}, "shape must be linear|equal power|s-curve|exponential|logarithmic"},
      {{{"shape", 2}}, "shape must be linear|equal power|s-curve|exponential|logarithmic"},
      {{{"side", "in"}, {"length", 10}}, "clip must be an id"},
      {{{"clip", -1}, {"side", "in"}, {"length", 10}}, "clip must be an id"},
      {{{"clip", "7"}, {"side", "in"}, {"length", 10}}, "clip must be an id"},
      // The curvature is checked before anything else of the clip form.
      {{{"clip", c}, {"side", "up"}, {"tracks", Json::array({"A"})}, {"curvature", 1.5}},
       "curvature must be a finite number from -1 to 1"},
      {{{"clip", c}, {"side", "in"}, {"length", 10}, {"curvature", "flat"}}, "curvature must be a finite number from -1 to 1"},
      {{{"curvature", 0.5}}, "curvature requires a clip and side"},
      {{{"clip", c}, {"side", "in"}, {"length", 10}, {"start", nullptr}}, "clip fades cannot also specify tracks or an edit range"},
      {{{"clip", c}, {"side", "in"}, {"length", 10}, {"track", "A"}}, "clip fades cannot also specify tracks or an edit range"},
      {{{"clip", c}, {"side", "in"}, {"length", 10}, {"clips", Json::array({c})}}, "clip fades cannot also specify tracks or an edit range"},
      {{{"clip", c}, {"length", 10}}, "side must be in or out"},
      {{{"clip", c}, {"side", "In"}, {"length", 10}}, "side must be in or out"},
      {{{"clip", c}, {"side", "in"}}, "length must be a positive sample count"},
      {{{"clip", c}, {"side", "in"}, {"length", 0}}, "length must be a positive sample count"},
      {{{"clip", c}, {"side", "in"}, {"length", -5}}, "length must be a positive sample count"},
      {{{"clip", c}, {"side", "in"}, {"length", 2.5}}, "length must be a positive sample count"},
      {{{"clip", 424242}, {"side", "in"}, {"length", 10}}, "clip not found"},
  };
  for (const auto& k : cases) {
    // Several rows share a message, so the request is printed to tell which one failed.
    EXPECT_EQ(fail("edit.fades_create", k.params), bad("edit.fades_create", k.message)) << k.params.dump();
  }
}

// The clip spans 1000 to 9000. A selection from 500 to 2000 reaches only its start, so one fade is
// made, running from the clip start to the selection end: 2000 - 1000 = 1000 samples.
TEST_F(FadesCmd, CreateOverTheSelectionFadesTheEdgesItReaches) {
  const ClipId id = add_clip(kA, 1000, 8000);
  EXPECT_EQ(run("edit.fades_create", {{"track", "A"}, {"start", 500}, {"end", 2000}, {"shape", "exponential"}}),
            (Json{{"fades", 1}}));
  EXPECT_EQ(clip(id).fade_in.len, 1000);
  EXPECT_EQ(clip(id).fade_in.shape, FadeShape::Exponential);

  // 3000 to 4000 lies wholly inside the clip and reaches neither edge, which is an error here and
  // not an answer of 0 fades.
  EXPECT_EQ(fail("edit.fades_create", {{"track", "A"}, {"start", 3000}, {"end", 4000}}),
            bad("edit.fades_create", "the selection must cover a clip start, end or the boundary between two clips"));
}

TEST_F(FadesCmd, DeleteOneSideOrEveryFadeInTheSelection) {
  // This clip ends at 10,000 and the next starts at 8000, so they overlap for 2000 samples, the
  // length given to both crossfade curves below.
  const ClipId y = add_clip(kA, 0, 10'000);
  const ClipId x = add_clip(kA, 8000, 10'000, kSource, 20'000);
  const ClipId lone = add_clip(kB, 1000, 5000);
  clip_mut(lone).fade_in = Fade{500, FadeShape::Linear, 0.0F};
  clip_mut(lone).fade_out = Fade{700, FadeShape::Linear, 0.0F};
  clip_mut(x).fade_in = Fade{2000, FadeShape::EqualPower, 0.0F};
  clip_mut(y).fade_out = Fade{2000, FadeShape::EqualPower, 0.0F};

  EXPECT_EQ(run("edit.fades_delete", {{"clip", lone.value}, {"side", "out"}}), (Json{{"deleted", 1}}));
  EXPECT_EQ(clip(lone).fade_out.len, 0);
  EXPECT_EQ(clip(lone).fade_in.len, 500);
  // One side of a crossfade takes both curves.
  EXPECT_EQ(run("edit.fades_delete", {{"clip", x.value}, {"side", "in"}}), (Json{{"deleted", 2}}));
  // The answer counts curves, not crossfades: naming only x also removed the fade-out of y, hence
  // 2.
  EXPECT_EQ(clip(x).fade_in.len, 0);
  EXPECT_EQ(clip(y).fade_out.len, 0);

  // The fade-out of this clip went in the first call, so only the 500-sample fade-in is left to
  // count.
  EXPECT_EQ(run("edit.fades_delete", {{"track", "B"}, {"start", 0}, {"end", 9000}}), (Json{{"deleted", 1}}));
  EXPECT_EQ(clip(lone).fade_in.len, 0);
  // With nothing left to delete the same request still succeeds and answers 0, unlike a create
  // that reaches no edge.
  EXPECT_EQ(run("edit.fades_delete", {{"track", "B"}, {"start", 0}, {"end", 9000}}), (Json{{"deleted", 0}}));
}

TEST_F(FadesCmd, DeleteRefusesAClipOutsideTheActiveVersionsAndABadSide) {
  const ClipId id = add_clip(kA, 0, 1000);
  // A clip only in an inactive version of the track.
  auto& versions = engine.session_mut().tracks.mut(kB).clipsets;
  // The copy goes at the end and the active version is not switched, so a clip added to the copy
  // alone is in the session but not on the track's active version.
  versions.push_back(versions[0]);
  const ClipId hidden = engine.session_mut().new_clip_id();
  versions.back().clips.push_back(Clip::audio(hidden, "old", kSource, 0, 0, 1000));
  constexpr std::string_view kId = "edit.fades_delete";
  EXPECT_EQ(fail(kId, {{"clip", hidden.value}, {"side", "in"}}), bad(kId, "`clip`: the id of a clip"));
  EXPECT_EQ(fail(kId, {{"clip", "1"}, {"side", "in"}}), bad(kId, "`clip`: the id of a clip"));
  // The backticks around side belong to this command's wording. Create reports the same fault
  // without them, so the two texts are not interchangeable.
  EXPECT_EQ(fail(kId, {{"clip", id.value}, {"side", 1}}), bad(kId, "`side` must be in or out"));
}

// The clip spans 1000 to 5000. From a cursor at 3000, the fade to the start is 3000 - 1000 = 2000
// samples and the fade to the end is 5000 - 3000 = 2000. A cursor over no clip is no error; the
// answer is 0 fades.
TEST_F(FadesCmd, FadeToStartOrEndFadesTheClipUnderTheCursor) {
  struct Case {
    const char* id;
    std::int64_t cursor;
    std::uint64_t fades;
    std::int64_t fade_in, fade_out;
  };
  const std::vector<Case> cases = {
      {"edit.fade_to_start", 3000, 1, 2000, 0},
      {"edit.fade_to_end", 3000, 1, 0, 2000},
      {"edit.fade_to_end", 5000, 0, 0, 0},  // at the clip's end: not that clip
      {"edit.fade_to_start", 500, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.cursor));
    // Starts each row from a fresh session; otherwise the clips and fades of earlier rows would
    // still lie under the cursor.
    reset(split_fade_session());
    const ClipId id = add_clip(kA, 1000, 4000);
    // Equal start and end make an empty selection, which serves as the cursor.
    select({kA}, c.cursor, c.cursor);
    EXPECT_EQ(run(c.id, Json::object()), (Json{{"fades", c.fades}}));
    EXPECT_EQ(clip(id).fade_in.len, c.fade_in);
    EXPECT_EQ(clip(id).fade_out.len, c.fade_out);
    if (c.fade_in > 0) {
      EXPECT_EQ(clip(id).fade_in.shape, FadeShape::EqualPower);
    }
  }
  EXPECT_EQ(fail("edit.fade_to_end", {{"track", "Z"}}), bad("edit.fade_to_end", "no track named `Z`"));
}

// Holds y from 0 to 10,000 and x from 8000 to 18,000, crossfading over 8000 to 10,000. The
// crossfade is addressed through x, the clip that begins with it; y is refused as a target.
class CrossfadeCmd : public EditTest {
 protected:
  CrossfadeCmd() : EditTest(split_fade_session()) {
    y = add_clip(kA, 0, 10'000);
    x = add_clip(kA, 8000, 10'000, kSource, 20'000);
    clip_mut(x).fade_in = Fade{2000, FadeShape::EqualPower, 0.0F};
    clip_mut(y).fade_out = Fade{2000, FadeShape::EqualPower, 0.0F};
  }
  ClipId x, y;
};

TEST_F(CrossfadeCmd, MoveAnswersTheNewSpanAndRefusesAMoveThatGoesNowhere) {
  const davud_engine::Snapshot before = engine.snapshot();
  for (const Json& move : {Json{{"slide", 500}}, Json{{"start", -500}}, Json{{"end", 700}}, Json{{"slide", -200}, {"end", 300}}}) {
    SCOPED_TRACE(move.dump());
    // Puts the crossfade back to 8000 to 10,000, so that each move is measured from the same place
    // and not from the result of the one before.
    engine.replace_session(*before);
    Json params = move;
    params["clip"] = x.value;
    const Json answer = run("edit.crossfade_adjust", params);
    const auto now = davud_engine::edit::crossfade_of(engine.session(), x);
    // Must stop the test here, since the next line reads through the optional.
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(answer, (Json{{"start", now->start}, {"end", now->end}}));
    // The comparison above shows only that the answer agrees with the session. This one shows that
    // the crossfade moved at all.
    EXPECT_NE(answer, (Json{{"start", 8000}, {"end", 10'000}}));
  }

  // Fractions, texts and numbers beyond the signed range count as no move.
  for (const Json& slide : {Json(2.5), Json("500"), Json(std::uint64_t{1} << 63)}) {
    // The last value, 2 to the power 63, is one more than a signed 64-bit number can hold. All
    // three get the refusal for a move without effect, not a complaint about the parameter's type.
    EXPECT_EQ(fail("edit.crossfade_adjust", {{"clip", x.value}, {"slide", slide}}),
              bad("edit.crossfade_adjust", "the crossfade is already as far as it goes"))
        << slide.dump();
  }
}

TEST_F(CrossfadeCmd, CentrePutsTheCrossingWhereAskedOnce) {
  // A slide of 0 may accompany a centre because it moves nothing; a slide of -1 is refused in the
  // next test.
  const Json answer = run("edit.crossfade_adjust", {{"clip", x.value}, {"centre", {0.3, 0.6}}, {"slide", 0}});
  EXPECT_EQ(answer["start"], 8000);
  EXPECT_EQ(answer["end"], 10'000);
  // The centre is reached by bending the two curves, so it is compared within 0.01, while the span
  // must stay exactly as it was.
  EXPECT_NEAR(answer["centre"][0].get<double>(), 0.3, 0.01);
  EXPECT_NEAR(answer["centre"][1].get<double>(), 0.6, 0.01);
  // The bends are the curvature of x's fade-in, then of y's fade-out. Widening a float to double
  // loses nothing, so exact comparison works.
  EXPECT_EQ(answer["bends"][0].get<double>(), static_cast<double>(clip(x).fade_in.curvature));
  EXPECT_EQ(answer["bends"][1].get<double>(), static_cast<double>(clip(y).fade_out.curvature));
  EXPECT_NE(clip(x).fade_in.curvature, 0.0F);

  EXPECT_EQ(fail("edit.crossfade_adjust", {{"clip", x.value}, {"centre", {0.3, 0.6}}}),
            bad("edit.crossfade_adjust", "the centre of the crossfade is already there"));
}

TEST_F(CrossfadeCmd, RefusesBadParametersBeforeTouchingTheSession) {
  constexpr std::string_view kId = "edit.crossfade_adjust";
  struct Case {
    Json params;
    const char* message;
  };
  const std::uint64_t xv = x.value;
  // A centre needs two numbers from 0 to 1. Null counts as a given but malformed centre, not as a
  // missing one.
  const std::vector<Case> cases = {
      {Json::object(), "`clip` id required"},
      {{{"clip", -3}}, "`clip` id required"},
      {{{"clip", y.value}}, "that clip does not begin with a crossfade"},
      {{{"clip", 99'999}, {"centre", {0.5, 0.5}}}, "that clip does not begin with a crossfade"},
      {{{"clip", xv}, {"centre", {0.5, 1.2}}}, "centre must be [along, gain], each from 0 to 1"},
      {{{"clip", xv}, {"centre", {0.5}}}, "centre must be [along, gain], each from 0 to 1"},
      {{{"clip", xv}, {"centre", {"0.5", 0.5}}}, "centre must be [along, gain], each from 0 to 1"},
      {{{"clip", xv}, {"centre", nullptr}}, "centre must be [along, gain], each from 0 to 1"},
      {{{"clip", xv}, {"centre", {0.5, 0.5}}, {"start", 10}}, "centre cannot be given with slide, start or end"},
      {{{"clip", xv}, {"centre", {0.5, 0.5}}, {"slide", -1}}, "centre cannot be given with slide, start or end"},
  };
  for (const auto& c : cases) EXPECT_EQ(fail(kId, c.params), bad(kId, c.message)) << c.params.dump();
  // Later items of the centre list are ignored.
  run(std::string(kId), {{"clip", xv}, {"centre", {0.4, 0.5, "extra"}}});
}

}  // namespace fades_cmd_test
