/*
 * Checks where a Session puts its grid lines and how positions snap to them. The samples, frame
 * and feet grids are worked out from edit.grid together with the session's rates and stored
 * starts, while edit.grid_clips_markers takes the points from the session's own clips and markers
 * instead. A test sets those fields directly, then asks for the lines in a range, the nearest
 * line, or the line at or before a position, in samples. The last test covers position texts,
 * which depend on the same settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/model/session.h"

namespace session_grid_test_detail {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::AudioContent;
using davud_model::clip::Clip;
using davud_model::markers::MarkerKind;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;
using davud_model::track::TrackKind;
using Lines = std::vector<std::int64_t>;
namespace grid = davud_time::grid;

// Source 1 is not added to the sessions built here; the grid needs just start and length. The end
// point is their sum, so (100, 1000, 2000) gives points at 1000 and 3000.
Clip clip_at(std::uint64_t id, std::int64_t start, std::int64_t length) {
  Clip c;
  c.id = ClipId{id};
  c.start = start;
  c.length = length;
  c.content = AudioContent{SourceId{1}, 0};
  return c;
}

// One track with a clip from 1000 to 3000 and a marker at 5000, in clip and marker mode.
Session clip_marker_session() {
  Session s;
  s.add_track(TrackKind::Audio, ChannelFormat::mono());
  s.tracks.mut(0).clipsets[0].clips.push_back(clip_at(100, 1000, 2000));
  s.add_marker("m", MarkerKind::Marker, 5000, 5000);
  s.edit.grid_clips_markers = true;
  return s;
}

TEST(SessionGrid, SamplesGrid) {
  Session s;
  s.edit.grid = grid::Samples{1000};
  EXPECT_EQ(s.grid_lines(0, 3500, 10), (Lines{0, 1000, 2000, 3000}));
  // 1500 lies exactly between 1000 and 2000, and a tie goes to the earlier line; one sample more
  // tips it over.
  EXPECT_EQ(s.snap_to_grid(1500), 1000);
  EXPECT_EQ(s.snap_to_grid(1501), 2000);
  EXPECT_EQ(s.grid_line_at_or_before(1999), 1000);
  // The excluded clips matter only in clip and marker mode.
  const std::vector<ClipId> excluded{ClipId{1}};
  EXPECT_EQ(s.snap_to_grid_excluding(1501, excluded), 2000);
}

TEST(SessionGrid, FrameGridFollowsTheTimecodeStart) {
  Session s;  // 48 kHz, 30 fps: a frame is 1600 samples
  s.edit.grid = grid::Frames{1};
  s.timecode_start = 700;
  // Lines fall where position plus timecode start is a multiple of 1600, so the first one after 0
  // is 1600 - 700 = 900.
  const Lines lines = s.grid_lines(0, 5000, 10);
  EXPECT_EQ(lines, (Lines{900, 2500, 4100}));
  for (std::int64_t p : lines) EXPECT_EQ((p + s.timecode_start) % 1600, 0);
  EXPECT_EQ(s.grid_line_at_or_before(2499), 900);
  EXPECT_EQ(s.snap_to_grid(1700), 900);
  EXPECT_EQ(s.snap_to_grid(1701), 2500);
}

TEST(SessionGrid, FeetFramesGridUsesTheStoredStart) {
  Session s;
  s.frame_rate = davud_time::timecode::FrameRate::Fps24;  // 2000 samples a frame
  s.edit.grid = grid::FeetFrames{grid::FeetFramesValue::Foot};
  EXPECT_EQ(s.grid_lines(0, 70000, 10), (Lines{0, 32000, 64000}));
  // The start is counted in frames: position 0 now reads as frame 8, so the foot lines, 16 frames
  // apart, lie 8 frames or 16000 samples to either side of it.
  s.edit.values["feet_frames.start"] = 8.0;
  EXPECT_EQ(s.grid_lines(-20000, 50000, 10), (Lines{-16000, 16000, 48000}));
  EXPECT_EQ(s.grid_line_at_or_before(15999), -16000);
  s.edit.values["feet_frames.start"] = std::nan("");
  EXPECT_EQ(s.feet_frames_start(), 0);
  EXPECT_EQ(s.grid_lines(0, 70000, 10), (Lines{0, 32000, 64000}));
}

TEST(SessionGrid, FeetFramesStartReading) {
  Session s;
  EXPECT_EQ(s.feet_frames_start(), 0);
  // Reading saturates a finite value above the 64-bit range, cuts a fraction toward zero, and
  // takes NaN or infinity as 0.
  s.edit.values["feet_frames.start"] = 1.9e19;
  EXPECT_EQ(s.feet_frames_start(), std::numeric_limits<std::int64_t>::max());
  s.edit.values["feet_frames.start"] = -2.5;
  EXPECT_EQ(s.feet_frames_start(), -2);
  s.edit.values["feet_frames.start"] = INFINITY;
  EXPECT_EQ(s.feet_frames_start(), 0);
}

TEST(SessionGrid, ClipAndMarkerPoints) {
  const Session s = clip_marker_session();
  // The session start is offered as a point when the range includes it, though no clip or marker
  // lies there.
  EXPECT_EQ(s.grid_lines(-100, 10000, 100), (Lines{0, 1000, 3000, 5000}));
  EXPECT_EQ(s.grid_lines(500, 10000, 100), (Lines{1000, 3000, 5000}));
  EXPECT_EQ(s.snap_to_grid(2100), 3000);
  EXPECT_EQ(s.snap_to_grid(2000), 1000);
  EXPECT_EQ(s.grid_line_at_or_before(4999), 3000);
  // With no point at or before the position, it comes back unchanged.
  EXPECT_EQ(s.grid_line_at_or_before(-5), -5);
}

TEST(SessionGrid, ExcludedClips) {
  Session s;
  s.add_track(TrackKind::Audio, ChannelFormat::mono());
  s.tracks.mut(0).clipsets[0].clips.push_back(clip_at(100, 1000, 2000));
  s.edit.grid_clips_markers = true;
  const std::vector<ClipId> excluded{ClipId{100}};
  EXPECT_EQ(s.snap_to_grid_excluding(600, excluded), 600);  // 0 is not offered alone
  EXPECT_EQ(s.grid_line_at_or_before_excluding(700, excluded), 0);
  EXPECT_EQ(s.snap_to_grid(600), 1000);
}

TEST(SessionGrid, ZeroLosesTies) {
  Session s;
  s.add_marker("m", MarkerKind::Marker, 10, 10);
  s.edit.grid_clips_markers = true;
  // 5 is equally far from 0 and 10. The implied session start loses this tie, while a real marker
  // at 0 wins it by the usual rule for the earlier point.
  EXPECT_EQ(s.snap_to_grid(5), 10);
  s.add_marker("zero", MarkerKind::Marker, 0, 0);  // a point of its own keeps its place
  EXPECT_EQ(s.snap_to_grid(5), 0);
}

TEST(SessionGrid, OnlyShownActiveClipsAndEveryMarker) {
  Session s = clip_marker_session();
  const auto folder = s.add_track(TrackKind::Folder, ChannelFormat::stereo());
  s.add_track(TrackKind::Audio, ChannelFormat::mono());
  s.add_track(TrackKind::Audio, ChannelFormat::mono());
  s.add_track(TrackKind::Audio, ChannelFormat::mono());
  s.tracks.mut(1).folder_open = false;
  s.tracks.mut(2).folder = folder;
  s.tracks.mut(2).clipsets[0].clips.push_back(clip_at(101, 7000, 10));  // in a closed folder
  s.tracks.mut(3).hidden = true;
  s.tracks.mut(3).clipsets[0].clips.push_back(clip_at(102, 7100, 10));  // hidden
  auto& versions = s.tracks.mut(4);
  versions.clipsets.push_back(davud_model::track::Clipset::create("alt"));
  versions.clipsets[1].clips.push_back(clip_at(103, 7200, 10));         // inactive version
  versions.folder = davud_model::TrackId{424242};
  versions.clipsets[0].clips.push_back(clip_at(104, 7300, 10));         // orphan folder id: shown
  s.add_marker("range", MarkerKind::Selection, 8000, 8500);
  s.markers.back().ruler = 4;
  // The range leaves out the points at 1000, 3000 and 5000. A selection marker gives both its
  // ends, whichever ruler it is on.
  EXPECT_EQ(s.grid_lines(6000, 9000, 100), (Lines{7300, 7310, 8000, 8500}));
}

TEST(SessionGrid, ThinningByBuckets) {
  Session s;
  s.edit.grid_clips_markers = true;
  for (int i = 0; i < 1000; ++i) s.add_marker("m", MarkerKind::Marker, i * 10 + 1, i * 10 + 1);
  // The range of 10000 samples is cut into 100 buckets of 100, and each gives its first marker: 1,
  // 101, 201 and so on.
  const Lines hundred = s.grid_lines(1, 10001, 100);
  ASSERT_EQ(hundred.size(), 100U);
  for (std::size_t k = 0; k < hundred.size(); ++k) EXPECT_EQ(hundred[k], static_cast<std::int64_t>(k) * 100 + 1);
  EXPECT_EQ(s.grid_lines(1, 10001, 1), (Lines{1}));
  EXPECT_TRUE(s.grid_lines(1, 10001, 0).empty());
  // Uneven points (and the session start) keep the first of each bucket.
  Session uneven;
  uneven.edit.grid_clips_markers = true;
  for (std::int64_t p : {1, 2, 3, 50, 51, 99}) uneven.add_marker("m", MarkerKind::Marker, p, p);
  // Four buckets of 25 samples: the first holds 0 to 3 and gives 0, the second is empty and gives
  // nothing, the others give 50 and 99.
  EXPECT_EQ(uneven.grid_lines(0, 100, 4), (Lines{0, 50, 99}));
}

TEST(SessionGrid, PositionTextsUseTheSessionSettings) {
  Session s;
  s.timecode_start = 3600LL * 48000;
  s.frame_rate = davud_time::timecode::FrameRate::Fps25;
  using davud_time::format::TimeFormat;
  EXPECT_EQ(s.format_position(0, TimeFormat::Timecode), "01:00:00:00");
  // Bars and beats count from the session start and ignore the timecode start.
  EXPECT_EQ(s.format_position(0, TimeFormat::BarsBeats), "1| 1| 000");
  EXPECT_EQ(s.parse_position("01:00:01:00", TimeFormat::Timecode), 48000);
  s.edit.values["feet_frames.start"] = 16.0;
  s.frame_rate = davud_time::timecode::FrameRate::Fps24;
  EXPECT_EQ(s.format_position(0, TimeFormat::FeetFrames), "1+00");
  const auto bad = s.parse_position("x", TimeFormat::Samples);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "cannot parse `x` as a Samples value");
}

}  // namespace session_grid_test_detail
