/*
 * Checks what releasing a drag does to the session, and how a drawn stroke is thinned to few
 * points. The stroke tests number their points and compare which numbers survive
 * simplified_stroke, first on hand-made shapes and then against a Python script that judges random
 * strokes. The release tests fill in a gesture by hand and pass it to finish_drag with no drag
 * frames before it, while the trim test calls trim_clip directly. Results are read from the
 * commands the fake host recorded and from the session in its engine. Recorded commands add up
 * over the life of a host, so a release that should run nothing is checked before one that should.
 */
#include "davud/ui/edit_window/drag_commit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_drag_commit_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::drag;
using namespace gesture_fixture;
namespace g = davud_ui::gesture;
using davud_model::automation::AutoParam;
using davud_model::session::EditMode;
using fake_gesture_host::FakeHost;
using Json = nlohmann::ordered_json;

// Points numbered by their index as their time, so the kept ones show by number.
std::vector<StrokePoint> numbered(const std::vector<std::pair<float, float>>& xy) {
  std::vector<StrokePoint> out;
  for (std::size_t i = 0; i < xy.size(); ++i) {
    out.push_back(StrokePoint{xy[i].first, xy[i].second, static_cast<std::int64_t>(i), static_cast<float>(i)});
  }
  return out;
}

// The time of a surviving point is its index in the input, so the result can be compared with a
// plain list of indices; the value is ignored.
std::vector<std::int64_t> kept_of(const std::vector<StrokePoint>& points) {
  std::vector<std::int64_t> out;
  for (const auto& [time, value] : simplified_stroke(points)) out.push_back(time);
  return out;
}

TEST(SimplifiedStroke, KeepsEndsAndPointsFartherThanOneAndAHalf) {
  // Distance is measured at right angles to the line between the ends of the current piece, which
  // is split at its farthest point. With (10, 3) and (20, 3) between (0, 0) and (30, 0), both are
  // 3 away and the first is kept; (20, 3) is then about 1.48 from the line (10, 3) to (30, 0) and
  // is dropped.
  const struct {
    std::vector<std::pair<float, float>> xy;
    std::vector<std::int64_t> kept;
  } cases[] = {
      {{}, {}},
      {{{5, 5}}, {0}},
      {{{5, 5}, {6, 5}}, {0, 1}},
      {{{0, 0}, {10, 1}, {20, 2}, {30, 3}}, {0, 3}},        // a straight line: its ends
      {{{0, 0}, {10, 1.5F}, {20, 0}}, {0, 2}},              // exactly 1.5 away: dropped
      {{{0, 0}, {10, 1.6F}, {20, 0}}, {0, 1, 2}},
      {{{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}}, {0, 1, 2, 3, 4}},
      {{{0, 0}, {10, 5}, {20, 5.5F}, {30, 5}, {40, 0}}, {0, 1, 2, 3, 4}},  // each half bends again
      {{{0, 0}, {10, 2.9F}, {20, 5.5F}, {30, 2.9F}, {40, 0}}, {0, 2, 4}},  // the peak; both halves straight enough
      {{{0, 0}, {10, 3}, {20, 3}, {30, 0}}, {0, 1, 3}},     // equal distances: the first
      {{{3, 3}, {3, 3}, {3, 3}}, {0, 2}},                   // a line of no length
  };
  for (const auto& c : cases) EXPECT_EQ(kept_of(numbered(c.xy)), c.kept) << c.xy.size();
}

// Shapely's line simplifier keeps the same points on random strokes of gentle
// slope (one run of the judge for all of them: most of its time is starting).
TEST(SimplifiedStroke, AgreesWithShapely) {
  // The fixed seed gives the same strokes on each run of one build, so a mismatch can be
  // reproduced.
  std::mt19937 random(0x5eed);
  std::uniform_real_distribution<float> step_x(1.0F, 4.0F);
  std::uniform_real_distribution<float> wobble(-1.2F, 1.2F);
  std::uniform_real_distribution<float> slope(-0.3F, 0.3F);
  // The process id keeps test processes that run at the same time from overwriting each other's
  // input.
  const auto file = std::filesystem::temp_directory_path() / ("stroke_judge_" + std::to_string(::getpid()) + ".txt");
  std::vector<std::vector<std::pair<float, float>>> strokes;
  {
    std::ofstream out(file);
    // Nine significant digits bring a float back unchanged from text, which the exact comparison
    // of coordinates below relies on.
    out.precision(9);
    for (int stroke = 0; stroke < 40; ++stroke) {
      std::vector<std::pair<float, float>> xy;
      float x = 100.0F;
      float y = 200.0F;
      const float drift = slope(random);
      // Strokes grow from 3 points to 198 (3 + 39 * 5).
      const int count = 3 + stroke * 5;
      for (int i = 0; i < count; ++i) {
        xy.emplace_back(x, y);
        // The step is at least 1, so x keeps rising and no two points of a stroke coincide; a
        // judged coordinate therefore names one index.
        const float dx = step_x(random);
        x += dx;
        y += drift * dx + wobble(random);
      }
      for (const auto& [px, py] : xy) out << px << " " << py << "\n";
      // A blank line ends a stroke in the judge's input.
      out << "\n";
      strokes.push_back(std::move(xy));
    }
  }
  // Appended rather than added: GCC 12 warns falsely (-Warray-bounds) on the sum.
  std::string command = DAVUD_UI_PYTHON;
  command.append(" '").append(DAVUD_UI_TEST_SCRIPTS).append("/edit_window/stroke_judge.py' '");
  command.append(file.string()).append("'");
  // The deleter closes the pipe if an assertion leaves the test early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
  // release() gives up ownership first, so the pipe is closed once and the script's exit status
  // can be checked; the deleter would discard it.
  ASSERT_EQ(::pclose(pipe.release()), 0) << text;
  std::filesystem::remove(file);
  std::istringstream lines(text);
  std::string line;
  std::size_t judged_strokes = 0;
  for (const auto& xy : strokes) {
    std::vector<std::int64_t> judged;
    std::size_t from = 0;
    // The judge prints the points it kept, one per line, and closes each stroke with a line "end".
    while (std::getline(lines, line) && line != "end") {
      double jx = 0.0;
      double jy = 0.0;
      std::istringstream(line) >> jx >> jy;
      // The search resumes after the last match, so the indices come out rising and without
      // repeats.
      for (std::size_t i = from; i < xy.size(); ++i) {
        if (xy[i].first == static_cast<float>(jx) && xy[i].second == static_cast<float>(jy)) {
          judged.push_back(static_cast<std::int64_t>(i));
          from = i + 1;
          break;
        }
      }
    }
    if (line == "end") ++judged_strokes;
    EXPECT_EQ(kept_of(numbered(xy)), judged) << "stroke " << judged_strokes << " of " << xy.size() << " points";
  }
  // Catches output that stops before the last stroke.
  EXPECT_EQ(judged_strokes, strokes.size()) << text;
}

// Clip 10 [10000, 30000) on track 1 (volume view), clip 20 [10000, 20000) on track 2.
Session commit_session(EditMode mode = EditMode::FreeMove) {
  Session session = session_of({track(1, {audio(10, 10'000, 20'000)}), track(2, {audio(20, 10'000, 10'000)})});
  session.tracks.mut(0).view = "volume";
  session.edit.edit_mode = mode;
  return session;
}

// Plays one release: puts the gesture in the slot, then commits it against a snapshot taken now,
// so a second call on the same host sees what the first one changed. The slot must be empty
// afterwards, also when nothing was committed.
void finish(FakeHost& host, GestureState& state, davud_ui::Gesture gesture, std::optional<scroll::Point> pointer,
            bool alt = false) {
  state.start(std::move(gesture));
  const davud_engine::Snapshot snapshot = host.engine().snapshot();
  finish_drag(host, state, *snapshot, 100.0F, 900.0F, pointer, alt);
  EXPECT_FALSE(state.slot);
}

TEST(FinishDrag, PencilKeepsTheLastPointOfEachPixelColumn) {
  FakeHost host(commit_session());
  GestureState state;
  g::Pencil pencil;
  pencil.track = TrackId{1};
  // Right over three columns, then back over the middle one.
  const struct {
    float x;
    float y;
    std::int64_t at;
    float value;
  } drawn[] = {{200.2F, 60, 10'000, -10.0F}, {210.0F, 100, 11'000, -20.0F}, {220.0F, 60, 12'000, -10.0F},
               {209.8F, 130, 10'980, -50.0F}};
  for (const auto& d : drawn) {
    // The two lists run in parallel: entry i of points holds the sample and value drawn at screen
    // position i of stroke.
    pencil.points.push_back({d.at, d.value, 0.0F});
    pencil.stroke.emplace_back(d.x, d.y);
  }
  const auto steps = host.engine().undo_history().size();
  finish(host, state, pencil, scroll::Point{209.8F, 130});
  const auto* lane = host.engine().session().tracks[0].lane(AutoParam::volume());
  ASSERT_NE(lane, nullptr);
  // 209.8 and 210.0 both round to column 210, so the later point replaces the one at 11000 and
  // four drawn points become three. The dip to y 130 lies 70 points off the line between its
  // neighbours, so thinning keeps it.
  ASSERT_EQ(lane->points.size(), 3u);
  EXPECT_EQ(lane->points[1].at, 10'980);
  EXPECT_FLOAT_EQ(lane->points[1].value, -50.0F);
  EXPECT_EQ(host.engine().undo_history().size(), steps + 1);
  EXPECT_FALSE(host.engine().merge_key());  // the stroke ended its own merge
}

TEST(FinishDrag, FadeCurveAndCrossfadeCentreRunOnlyWhenTheCurveChanges) {
  Session session = commit_session();
  auto& fades = session.tracks.mut(0).clipsets[0].clips.mut(0);
  fades.fade_in = {4000, davud_model::clip::FadeShape::EqualPower, 0.0F};
  FakeHost host(session);
  GestureState state;
  g::FadeCurve curve;
  curve.clip = ClipId{10};
  curve.press_y = 100.0F;
  // This is the middle gain of the shape without curvature, matching the fade set above, so a
  // release at press_y gives back curvature 0.
  curve.start_gain = davud_model::clip::midpoint_gain(davud_model::clip::FadeShape::EqualPower);
  curve.scale = 80.0F;
  curve.fade_in = true;
  finish(host, state, curve, scroll::Point{300, 100});  // not moved: the curvature stays
  EXPECT_TRUE(host.runs.empty());
  finish(host, state, curve, scroll::Point{300, 80});  // 20 points up: a quarter more gain at the middle
  ASSERT_EQ(host.run_ids(), std::vector<std::string>{"edit.fades_create"});
  EXPECT_EQ(host.runs[0].second["shape"], "Equal Power");
  EXPECT_EQ(host.runs[0].second["length"], 4000);
  const auto& fade = host.engine().session().find_clip(ClipId{10})->clip->fade_in;
  EXPECT_GT(fade.curvature, 0.0F);
  // (100 - 80) / 80 = 0.25 is added to the starting gain.
  EXPECT_NEAR(fade.gain(0.5F), curve.start_gain + 0.25F, 1e-3);
}

TEST(FinishDrag, CrossfadeCentreMovesTheCrossing) {
  // The clips overlap over [16000, 20000), and both 4000-sample fades cover exactly that stretch.
  Clip early = audio(1, 0, 20'000);
  early.fade_out.len = 4000;
  Clip late = audio(2, 16'000, 20'000);
  late.fade_in.len = 4000;
  FakeHost host(session_of({track(1, {early, late})}));
  GestureState state;
  g::CrossfadeCentre centre;
  centre.clip = ClipId{2};
  centre.other = ClipId{1};
  centre.centre_x = 0.5F;
  centre.centre_y = 0.5F;
  finish(host, state, centre, std::nullopt);  // the curvatures the clips have: nothing to do
  EXPECT_TRUE(host.runs.empty());
  centre.centre_y = 0.8F;
  centre.in_curvature = 0.5F;
  finish(host, state, centre, std::nullopt);
  ASSERT_EQ(host.run_ids(), std::vector<std::string>{"edit.crossfade_adjust"});
  // The float 0.8F widened to double is not equal to the literal 0.8, so the expected value takes
  // the same conversion. The curvature set on the gesture is not part of the command.
  EXPECT_EQ(host.runs[0].second, (Json{{"clip", 2}, {"centre", {0.5, static_cast<double>(0.8F)}}}));
  EXPECT_TRUE(host.status.empty()) << host.status;
  EXPECT_NE(host.engine().session().find_clip(ClipId{2})->clip->fade_in.curvature, 0.0F);
}

TEST(FinishDrag, TrimsGroupedAndInPlaceAtMode) {
  {  // place-at: the dialog gets the trim
    FakeHost host(commit_session(EditMode::PlaceAt));
    // The first flag picks the start edge and the second asks for grouping. The end stays at
    // 30000, so a start of 15000 leaves a length of 15000.
    trim_clip(host, ClipId{10}, 15'000, true, false);
    ASSERT_TRUE(host.place_at_trim);
    EXPECT_EQ(host.place_at_trim->start, 15'000);
    EXPECT_EQ(host.place_at_trim->length, 15'000);
    EXPECT_TRUE(host.runs.empty());
  }
  {  // grouped: the command takes the mates along
    FakeHost host(commit_session());
    // The start is held at 30000 - 1 = 29999.
    trim_clip(host, ClipId{10}, 35'000, true, true);  // past the end: one sample is left
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0].second, (Json{{"clip", 10}, {"start", 29'999}, {"grouped", true}}));
  }
  {  // a trim onto the edge the clip has runs nothing; a missing clip nothing either
    FakeHost host(commit_session());
    trim_clip(host, ClipId{10}, 30'000, false, false);
    trim_clip(host, ClipId{99}, 30'000, false, false);
    EXPECT_TRUE(host.runs.empty());
  }
}

TEST(FinishDrag, ScrubStopsPlaybackAndLocates) {
  FakeHost host(commit_session());
  GestureState state;
  host.engine().transport().playing = true;
  // There is no pointer here, so the playhead position comes from the gesture itself.
  finish(host, state, g::Scrub{12'345}, std::nullopt);
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.engine().session().edit.playhead, 12'345);
}

}  // namespace edit_window_drag_commit_test
