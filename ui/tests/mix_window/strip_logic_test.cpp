/*
 * Checks the calculations behind a mixer strip: which faders move together and how far, pan values
 * and the height of the pan band, the fader and meter rectangles, and the strip's short texts.
 * Tracks come from make_track and go straight into model objects, so neither an engine nor drawing
 * takes part. The fader tests follow a drag: linked_faders picks the followers with their start
 * levels, and fader_levels turns the grabbed fader's move into a new level for each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "davud/model/session.h"
#include "davud/ui/mix_window/faders.h"
#include "davud/ui/mix_window/foot.h"
#include "davud/ui/mix_window/pan.h"
#include "davud/ui/mix_window/toggles.h"

namespace strip_logic_test {

namespace mw = davud_ui::mix_window;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::track::TrackKind;

// The default pan is derived from the format so that the two agree; setting only the format would
// leave the pan of a fresh Track.
davud_model::track::Track make_track(std::uint64_t id, TrackKind kind, float db,
                                     ChannelFormat format = ChannelFormat::stereo()) {
  davud_model::track::Track track;
  track.id = TrackId{id};
  track.kind = kind;
  track.format = format;
  track.mixer.volume_db = db;
  track.mixer.pan = davud_model::mixer::Mixer::default_pan(format);
  return track;
}

// Track 4 is a video track, the kind the link leaves out, and no track has id 9, which the case of
// the gone track relies on.
davud_model::session::Session four_tracks() {
  davud_model::session::Session session;
  session.tracks.push_back(make_track(1, TrackKind::Audio, 0.0F));
  session.tracks.push_back(make_track(2, TrackKind::Audio, -143.0F));
  session.tracks.push_back(make_track(3, TrackKind::Aux, 11.0F));
  session.tracks.push_back(make_track(4, TrackKind::Video, -6.0F));
  return session;
}

// Passed to linked_faders as the way to read a follower's start level.
float stored(const davud_model::track::Track& track) { return track.mixer.volume_db; }

// Others follow only when the grabbed fader is itself selected: grabbing 1 while 2 and 3 are
// selected moves 1 alone. Followers come in selection order without the grabbed one, so a
// selection of 3, 1, 2 gives 3, 2. Ids that are no longer in the session are skipped.
TEST(LinkedFaders, WhoFollowsTheGrabbedFader) {
  auto session = four_tracks();
  struct Case {
    const char* name;
    std::vector<std::uint64_t> selected;
    std::uint64_t grabbed;
    bool loose;
    std::vector<std::uint64_t> want;
  } cases[] = {
      {"three selected", {1, 2, 3}, 1, false, {2, 3}},
      {"selection order kept", {3, 1, 2}, 1, false, {3, 2}},
      {"grabbed one not selected", {2, 3}, 1, false, {}},
      {"alone", {1}, 1, false, {}},
      {"loose fader window", {1, 2, 3}, 1, true, {}},
      {"video never follows", {1, 4, 2}, 1, false, {2}},
      {"gone track left out", {1, 9, 3}, 1, false, {3}},
  };
  for (const auto& c : cases) {
    // All cases share one session, so the selection is emptied first; otherwise ids of earlier
    // cases would pile up.
    session.edit.selected_tracks.clear();
    for (const auto id : c.selected) session.edit.selected_tracks.push_back(TrackId{id});
    const auto linked = mw::linked_faders(session, TrackId{c.grabbed}, c.loose, stored);
    std::vector<std::uint64_t> ids;
    for (const auto& [id, level] : linked) ids.push_back(id.value);
    EXPECT_EQ(ids, c.want) << c.name;
  }
}

// The arguments after the id are the grabbed fader's new level and its start level, and their
// difference moves every follower. Here 3 - 0 = 3, so -143 becomes -140 and -144 becomes -141,
// while 11 would become 14 and stops at 12. The grabbed track comes first in the result.
TEST(LinkedFaders, MoveByTheSameDbWithinTheRange) {
  const std::vector<mw::Level> linked{{TrackId{2}, -143.0F}, {TrackId{3}, 11.0F}, {TrackId{5}, -144.0F}};
  const auto levels = mw::fader_levels(TrackId{1}, 3.0F, 0.0F, linked);
  const std::vector<mw::Level> want{
      {TrackId{1}, 3.0F}, {TrackId{2}, -140.0F}, {TrackId{3}, 12.0F}, {TrackId{5}, -141.0F}};
  EXPECT_EQ(levels, want);
  // A follower is held at the bottom too: -143 - 150 lies far below the range and ends at -144.
  const auto down = mw::fader_levels(TrackId{1}, -150.0F, 0.0F, linked);
  EXPECT_EQ(down[1].second, -144.0F);
  EXPECT_EQ(mw::fader_levels(TrackId{1}, -6.0F, -1.0F, {}).size(), 1U);
}

// The width is kept as a share of the room between the centre and the nearer side. The pair -0.5,
// 0.5 fills half of it; at -0.2 the room is 0.8, so each side lies 0.4 away, giving -0.6 and 0.2.
// At 1 no room is left and both values meet there. A pair that starts at 1, 1 has no share to read
// and opens to full width. A crossed pair stays crossed.
TEST(SetTrackPan, PairsKeepTheirWidth) {
  struct Case {
    std::vector<float> pan;
    float to;
    std::vector<float> want;
  } cases[] = {
      {{-0.5F, 0.5F}, 1.0F, {1.0F, 1.0F}},
      {{-0.5F, 0.5F}, -0.2F, {-0.6F, 0.2F}},
      {{-1.0F, 1.0F}, 0.5F, {0.0F, 1.0F}},
      {{-1.0F, 1.0F}, 0.0F, {-1.0F, 1.0F}},
      {{1.0F, 1.0F}, 0.0F, {-1.0F, 1.0F}},
      {{0.3F, -0.3F}, 0.0F, {0.3F, -0.3F}},
      {{0.4F}, 0.7F, {0.7F}},
      {{0.0F}, 3.0F, {1.0F}},
      {{}, -2.0F, {-1.0F}},
  };
  for (const auto& c : cases) {
    const auto got = mw::track_pan_values(c.pan, c.to);
    // The sizes are asserted before the loop indexes both lists. An empty pan is expected to yield
    // one value, and targets outside -1 to 1 are held at the ends.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6F) << c.to << " #" << i;
  }
}

// The panner's pad is 4 points less than the given width and at most 88: 90 gives 86, 56 gives 52,
// and 120 would give 116 but stops at 88. A 5.1 destination adds 17 points to it. The knobs take a
// fixed 54, also when the bus cannot be found or the track is the master. Zero means the strip has
// no pan band.
TEST(PanBand, KnobsOrPannerByDestination) {
  davud_model::session::Session session;
  session.busses.push_back({davud_model::BusId{1}, "Surround", ChannelFormat{ChannelFormat::Kind::Surround51, 0}});
  session.busses.push_back({davud_model::BusId{2}, "Stereo", ChannelFormat::stereo()});
  using davud_model::mixer::Route;
  struct Case {
    const char* name;
    TrackKind kind;
    ChannelFormat format;
    Route output;
    float width;
    float want;
  } cases[] = {
      {"mono on a 5.1 bus", TrackKind::Audio, ChannelFormat::mono(), Route{Route::Bus{davud_model::BusId{1}}}, 90.0F,
       86.0F + 17.0F},
      {"wide pad stops at 88", TrackKind::Audio, ChannelFormat::mono(), Route{Route::Bus{davud_model::BusId{1}}},
       120.0F, 88.0F + 17.0F},
      {"stereo on a stereo bus", TrackKind::Audio, ChannelFormat::stereo(), Route{Route::Bus{davud_model::BusId{2}}},
       90.0F, 54.0F},
      {"5.1 track never pans", TrackKind::Audio, ChannelFormat{ChannelFormat::Kind::Surround51, 0},
       Route{Route::Bus{davud_model::BusId{1}}}, 90.0F, 0.0F},
      {"lost bus: knobs", TrackKind::Audio, ChannelFormat::mono(), Route{Route::Bus{davud_model::BusId{7}}}, 90.0F,
       54.0F},
      {"master: knobs", TrackKind::Master, ChannelFormat::stereo(), Route{Route::Bus{davud_model::BusId{1}}}, 90.0F,
       54.0F},
      {"vca: nothing", TrackKind::Vca, ChannelFormat::stereo(), Route{Route::Main{}}, 90.0F, 0.0F},
      {"narrow pad", TrackKind::Audio, ChannelFormat::mono(), Route{Route::Bus{davud_model::BusId{1}}}, 56.0F,
       52.0F + 17.0F},
  };
  for (const auto& c : cases) {
    auto track = make_track(1, c.kind, 0.0F, c.format);
    track.mixer.output = c.output;
    EXPECT_FLOAT_EQ(mw::pan_band_height(session, track, c.width), c.want) << c.name;
  }
  // The track's output route is left as built and leads to the main output, so the first output's
  // format decides. For 7.1.4 the addition is 28 points instead of 17.
  session.outputs.front().format = ChannelFormat{ChannelFormat::Kind::Spatial714, 0};
  auto heights = make_track(1, TrackKind::Audio, 0.0F);
  EXPECT_FLOAT_EQ(mw::pan_band_height(session, heights, 90.0F), 86.0F + 28.0F);
}

// The fader runs from the given top to 64 points above the strip's bottom, here 700 - 64 - 300 =
// 336. From a top of 650 that would be -14, which is why a least height is needed. A multichannel
// meter takes the width the fader leaves: 42 points beside a fader of 40, and 56 beside the narrow
// one of 26. The master's own format is mono in its case, yet it gets the 12-point pair, because
// the output it feeds counts.
TEST(FaderBand, FaderAndMeterRectangles) {
  davud_model::session::Session session;
  struct Case {
    const char* name;
    TrackKind kind;
    ChannelFormat format;
    bool narrow;
    float fader_width;
    bool multichannel;
    float meter_width;
  } cases[] = {
      {"mono", TrackKind::Audio, ChannelFormat::mono(), false, 50.0F, false, 6.0F},
      {"stereo", TrackKind::Audio, ChannelFormat::stereo(), false, 50.0F, false, 12.0F},
      {"5.1", TrackKind::Audio, ChannelFormat{ChannelFormat::Kind::Surround51, 0}, false, 40.0F, true, 90.0F - 2 - 40 - 4 - 2},
      {"narrow 5.1", TrackKind::Audio, ChannelFormat{ChannelFormat::Kind::Surround51, 0}, true, 26.0F, true, 90.0F - 2 - 26 - 4 - 2},
      {"master on stereo", TrackKind::Master, ChannelFormat::mono(), false, 50.0F, false, 12.0F},
  };
  for (const auto& c : cases) {
    auto track = make_track(1, c.kind, 0.0F, c.format);
    mw::StripCtx strip;
    // The context holds a pointer, so the track has to outlive the fader_band call.
    strip.track = &track;
    strip.rect = {0.0F, 0.0F, 98.0F, 700.0F};
    strip.inner_left = 4.0F;
    strip.inner_width = 90.0F;
    strip.narrow = c.narrow;
    const auto band = mw::fader_band(strip, 300.0F, session);
    EXPECT_FLOAT_EQ(band.fader.width(), c.fader_width) << c.name;
    EXPECT_FLOAT_EQ(band.fader.height(), 700.0F - 64.0F - 300.0F) << c.name;
    EXPECT_EQ(band.multichannel, c.multichannel) << c.name;
    EXPECT_FLOAT_EQ(band.meter.width(), c.meter_width) << c.name;
  }
  // The master on a 7th-order main output meters a pair.
  session.outputs.front().format = ChannelFormat::ambisonics(7);
  auto master = make_track(1, TrackKind::Master, 0.0F);
  mw::StripCtx strip;
  strip.track = &master;
  strip.rect = {0.0F, 0.0F, 294.0F, 700.0F};
  strip.inner_left = 4.0F;
  strip.inner_width = 90.0F;
  // Seventh order means (7 + 1) squared, so 64 channels, and the flag must still stay off.
  EXPECT_FALSE(mw::fader_band(strip, 300.0F, session).multichannel);
  // A tall fader keeps 120 points.
  EXPECT_FLOAT_EQ(mw::fader_band(strip, 650.0F, session).fader.height(), 120.0F);
}

// A number appears only for a finite value above -99: -98.9 is printed, -99.0 already gives the
// dashes. A missing measurement, NaN and infinity give them too, so the readout keeps its shape.
TEST(StripTexts, LoudnessReadout) {
  struct Case {
    std::optional<float> lufs;
    const char* text;
  } cases[] = {
      {std::nullopt, "--.- LUFS"},       {-14.24F, "-14.2 LUFS"}, {-98.9F, "-98.9 LUFS"},
      {-99.0F, "--.- LUFS"},             {-144.0F, "--.- LUFS"},  {NAN, "--.- LUFS"},
      {INFINITY, "--.- LUFS"},           {0.0F, "0.0 LUFS"},
  };
  for (const auto& c : cases) EXPECT_EQ(mw::loudness_text(c.lufs), c.text) << c.text;
}

TEST(StripTexts, GainReductionInWholeDbAboveATenth) {
  struct Case {
    float reduction;
    std::optional<std::string> text;
  } cases[] = {
      {0.0F, std::nullopt}, {0.1F, std::nullopt}, {0.11F, "-0"},  {0.5F, "-1"},      {3.4F, "-3"},
      {3.6F, "-4"},         {12.0F, "-12"},     {NAN, std::nullopt}, {-2.0F, std::nullopt}, {INFINITY, "-999"},
  };
  for (const auto& c : cases) EXPECT_EQ(mw::reduction_text(c.reduction), c.text) << c.reduction;
}

TEST(StripTexts, LevelKindModeAndTapeTilt) {
  // The word covers more than the exact bottom: -143.9 already reads -inf.
  EXPECT_EQ(mw::level_text(-144.0F), "-inf");
  EXPECT_EQ(mw::level_text(-143.9F), "-inf");
  EXPECT_EQ(mw::level_text(-6.0F), "-6.0");
  EXPECT_EQ(mw::level_text(12.0F), "12.0");
  EXPECT_EQ(mw::kind_caption(TrackKind::Instrument), "inst");
  EXPECT_EQ(mw::kind_caption(TrackKind::Midi), "midi");
  EXPECT_EQ(mw::kind_caption(TrackKind::Video), "video");
  using davud_model::automation::AutomationMode;
  struct Mode {
    AutomationMode mode;
    const char* full;
    const char* short_form;
    const char* word;
  } modes[] = {
      {AutomationMode::Off, "auto off", "off", "off"},
      {AutomationMode::Read, "auto read", "read", "read"},
      {AutomationMode::Touch, "auto touch", "touch", "touch"},
      {AutomationMode::Latch, "auto latch", "latch", "latch"},
      {AutomationMode::TouchLatch, "touch/latch", "t/l", "touch/latch"},
      {AutomationMode::Write, "auto write", "write", "write"},
      {AutomationMode::Trim, "auto trim", "trim", "trim"},
  };
  // The flag picks the short form. Only TouchLatch has a short form that differs from its word.
  for (const auto& m : modes) {
    EXPECT_EQ(mw::mode_text(m.mode, false), m.full);
    EXPECT_EQ(mw::mode_text(m.mode, true), m.short_form);
    EXPECT_EQ(mw::mode_word(m.mode), m.word);
  }
  EXPECT_FLOAT_EQ(davud_ui::console::tape_tilt(0), -0.0225F);
  // Equal seeds must give equal tilts, or the angle would change from one call to the next.
  EXPECT_EQ(davud_ui::console::tape_tilt(42), davud_ui::console::tape_tilt(42));
  // The lower end is included, since seed 0 lands on it, and the upper end is not. The last seed
  // has all 64 bits set and covers the top of the seed range.
  for (std::uint64_t seed : {1ULL, 7ULL, 123456789ULL, ~0ULL}) {
    EXPECT_GE(davud_ui::console::tape_tilt(seed), -0.0225F);
    EXPECT_LT(davud_ui::console::tape_tilt(seed), 0.0225F);
  }
}

}  // namespace strip_logic_test
