/*
 * Checks the small marks drawn on a clip (gain line and handle, time label, effects mark, stretch
 * badge, overlap shadows, rating stars) against expected positions, texts and colours. The fixture
 * sets 100 samples per point and no scroll, so a sample position divided by 100 is its x. Most
 * helpers are called directly with a session and a clip, while shadows and stars are painted
 * inside a frame and recognised by the packed colour of the vertices they add. The theme's look
 * flag is global, so the tests whose colours depend on it set it first.
 */
#include "davud/ui/edit_window/clip_badges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../widgets/widget_harness.h"

namespace clip_badges_test {

using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_ui::edit_window::layout::Rect;
using davud_ui::widgets::Rgba;
using davud_ui::widgets::opaque;
using namespace davud_ui::edit_window::clips;

constexpr Rect kTimeline{0.0F, 0.0F, 1000.0F, 400.0F};
constexpr Rect kLane{0.0F, 100.0F, 1000.0F, 200.0F};

// The clips are sorted after they are added, so a clip's index in the track may differ from its
// place in the argument. Many tests pass no clips and hand theirs straight to the function under
// test, which then works from that argument.
Session session_with(std::vector<Clip> clips) {
  Session session = Session::create("badges", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 0;
  session.edit.set_flag("view.clip.name", true);
  Track track = Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                              davud_model::mixer::ChannelFormat::mono(), {60, 140, 220});
  for (auto& c : clips) track.clipsets[0].clips.push_back(std::move(c));
  track.clipsets[0].sort();
  session.tracks.push_back(std::move(track));
  davud_model::source::Source source;
  source.id = davud_model::SourceId{1};
  source.frames = 480'000;
  source.channels = 1;
  source.sample_rate = 48'000;
  // The original time adds a clip's offset in the source to this: 172,800,000 + 24,000 samples is
  // one hour and half a second.
  source.time_reference = 48'000 * 3600;  // one hour
  session.sources.push_back(source);
  return session;
}

Clip audio(std::uint64_t id, std::int64_t start, std::int64_t length) {
  return Clip::audio(ClipId{id}, "c", davud_model::SourceId{1}, 0, start, length);
}

// Stores addresses into the session, so the session must outlive the context. The painter stays
// unset here; tests that paint fill it in once a frame is open.
ClipPaint context_for(const Session& session, Rect lane = kLane) {
  ClipPaint context;
  context.session = &session;
  context.track = &session.tracks[0];
  context.timeline = kTimeline;
  context.lane = lane;
  return context;
}

// The scale keeps 3 points free at the top and bottom of the content: +36 dB lies at 103, -36 dB
// at 175, and levels beyond them are held there. In between one dB is one point, so -6 dB lies 6
// points below the middle, at 139 + 6 = 145.
TEST(ClipBadges, LevelScaleOverTheContent) {
  const Rect content{0.0F, 100.0F, 100.0F, 178.0F};  // 72 points for 72 dB
  const struct {
    float db;
    float y;
  } cases[] = {{-36.0F, 175.0F}, {36.0F, 103.0F}, {0.0F, 139.0F}, {-80.0F, 175.0F}, {48.0F, 103.0F}, {-6.0F, 145.0F}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(level_y(content, c.db), c.y) << c.db;
}

// The line has a point at each end of the body and one per envelope point, so two envelope points
// give four. Envelope gains add to the clip's gain: 6 dB with a point at -6 dB draws at 0. The
// "clip_level" view also draws a gain that is too small to show in the waveform view.
TEST(ClipBadges, LevelLineByGainEnvelopeAndView) {
  const struct {
    float gain;
    std::vector<davud_model::clip::GainPoint> envelope;
    const char* view;
    bool flag;
    std::optional<std::vector<float>> ys;  // of the points, left to right
  } cases[] = {
      {0.005F, {}, "waveform", true, std::nullopt},       // too small a gain
      {0.005F, {}, "clip_level", true, std::vector<float>{0.005F, 0.005F}},
      {-6.0F, {}, "waveform", true, std::vector<float>{-6.0F, -6.0F}},
      {-6.0F, {}, "waveform", false, std::nullopt},        // the flag is off
      {0.0F, {{1'000, 50.0F}, {5'000, -60.0F}}, "waveform", true, std::vector<float>{36.0F, 36.0F, -36.0F, -36.0F}},
      {6.0F, {{1'000, -6.0F}}, "waveform", true, std::vector<float>{0.0F, 0.0F, 0.0F}},
  };
  for (const auto& c : cases) {
    Session session = session_with({});
    session.edit.set_flag("view.clip.level_line", c.flag);
    // The view is set before context_for takes the track's address, so the context points at the
    // track as changed.
    session.tracks.mut(0).view = c.view;
    Clip clip = audio(1, 10'000, 20'000);  // x 100 .. 300
    clip.gain_db = c.gain;
    clip.gain_env = c.envelope;
    const ClipPaint context = context_for(session);
    const ClipGeometry g = clip_geometry(context, clip);
    const auto line = level_line(context, clip, g);
    // An ASSERT, because the lines below read both optionals. It leaves the whole test, so later
    // cases do not run after a mismatch.
    ASSERT_EQ(line.has_value(), c.ys.has_value()) << c.gain << " " << c.view;
    if (!line) continue;
    ASSERT_EQ(line->size(), c.ys->size());
    EXPECT_FLOAT_EQ(line->front().x, 100.0F);  // from the body's left edge
    EXPECT_FLOAT_EQ(line->back().x, 300.0F);   // to its right edge
    // Both sides go through the clamped scale, so the expected 36 stands for the envelope's 50 dB,
    // which lands at the same height.
    for (std::size_t i = 0; i < line->size(); ++i) EXPECT_FLOAT_EQ((*line)[i].y, level_y(g.content, (*c.ys)[i])) << i;
    if (line->size() == 4) {
      EXPECT_FLOAT_EQ((*line)[1].x, 110.0F);  // an envelope point 1,000 samples in
    }
  }
  // A content 12 points high or lower draws no line.
  Session low = session_with({});
  low.edit.set_flag("view.clip.level_line", true);
  Clip clip = audio(1, 10'000, 20'000);
  clip.gain_db = -6.0F;
  // The lane is 14 points high. The body leaves out one point at the top and bottom, and so low a
  // lane has no name strip, which leaves a content of exactly 12 points.
  const ClipPaint context = context_for(low, Rect{0.0F, 100.0F, 1000.0F, 114.0F});
  EXPECT_FALSE(level_line(context, clip, clip_geometry(context, clip)));
}

// The handle is 9 by 13 points, 4 points right of the clip's visible left edge and 3 above the
// lane's bottom: for a lane ending at 200 it spans 184 to 197. It needs a clip 48 points wide, a
// lane 30 points high, and either a gain or the info flag.
TEST(ClipBadges, LevelHandlePlacement) {
  const struct {
    std::int64_t start;
    std::int64_t length;
    float gain;
    bool info;
    float lane_height;
    bool midi;
    std::optional<Rect> icon;
  } cases[] = {
      {10'000, 4'800, -3.0F, false, 100.0F, false, Rect{104.0F, 184.0F, 113.0F, 197.0F}},  // 48 points wide
      {10'000, 4'700, -3.0F, false, 100.0F, false, std::nullopt},                         // 47 points
      {10'000, 20'000, 0.0F, false, 100.0F, false, std::nullopt},                         // no gain, no flag
      {10'000, 20'000, 0.0F, true, 100.0F, false, Rect{104.0F, 184.0F, 113.0F, 197.0F}},
      {10'000, 20'000, -3.0F, false, 29.0F, false, std::nullopt},
      {10'000, 20'000, -3.0F, false, 30.0F, false, Rect{104.0F, 114.0F, 113.0F, 127.0F}},
      {-10'000, 20'000, -3.0F, false, 100.0F, false, Rect{4.0F, 184.0F, 13.0F, 197.0F}},  // from the visible left
      {10'000, 20'000, -3.0F, true, 100.0F, true, std::nullopt},                          // not for MIDI
  };
  for (const auto& c : cases) {
    Session session = session_with({});
    session.edit.set_flag("view.clip.level_info", c.info);
    Clip clip = c.midi ? Clip::midi(ClipId{1}, "m", c.start, c.length, {}) : audio(1, c.start, c.length);
    clip.gain_db = c.gain;
    const Rect lane{0.0F, 100.0F, 1000.0F, 100.0F + c.lane_height};
    EXPECT_EQ(clip_level_icon(session, kTimeline, lane, clip), c.icon) << c.start << " " << c.length;
  }
  EXPECT_EQ(gain_text(-3.04F), "-3.0 dB");
  EXPECT_EQ(gain_text(0.0F), "+0.0 dB");
  // 12.25 is exact in binary, so one decimal is a true tie; it goes to the even digit 2 and not up
  // to 12.3.
  EXPECT_EQ(gain_text(12.25F), "+12.2 dB");
}

// The current time is the clip's start in the main counter's format: sample 48,000 is one second,
// "0:01.000". It wins when the original time is switched on as well. The original time needs a
// source, so a MIDI clip has none.
TEST(ClipBadges, TimeLabelChoices) {
  const struct {
    std::vector<const char*> flags;
    bool midi;
    std::optional<std::string> text;
  } cases[] = {
      {{}, false, std::nullopt},
      {{"view.clip.time.original"}, false, std::string("01:00:00:15")},
      {{"view.clip.time.user"}, false, std::string("01:00:00:15")},
      {{"view.clip.time.original"}, true, std::nullopt},
      {{"view.clip.time.current", "view.clip.time.original"}, false, std::string("0:01.000")},
  };
  for (const auto& c : cases) {
    Session session = session_with({});
    // At 30 fps a frame is 1,600 samples, so the offset of 24,000 gives the 15 frames at the end
    // of the label.
    session.frame_rate = davud_time::timecode::FrameRate::Fps30;
    for (const char* flag : c.flags) session.edit.set_flag(flag, true);
    session.edit.main_counter = davud_time::format::TimeFormat::MinSecs;
    // Half a second into the source: 15 frames at 30 fps.
    Clip clip = c.midi ? Clip::midi(ClipId{1}, "m", 48'000, 1'000, {})
                       : Clip::audio(ClipId{1}, "c", davud_model::SourceId{1}, 24'000, 48'000, 1'000);
    const auto label = time_label(session, clip);
    EXPECT_EQ(label, c.text) << c.flags.size() << c.midi;
  }
  // A source that is not in the session shows nothing.
  Session session = session_with({});
  session.edit.set_flag("view.clip.time.original", true);
  EXPECT_EQ(time_label(session, Clip::audio(ClipId{1}, "c", davud_model::SourceId{9}, 0, 0, 100)), std::nullopt);
}

TEST(ClipBadges, EffectsMarkNeedsTheWholeClipIdAndADot) {
  Session session = session_with({});
  // Clip 1 guards against a bare prefix match, since "clip_fx.1" also begins this key. Clip 120
  // guards against the reverse.
  session.edit.values["clip_fx.12.gain"] = 1.0;
  session.edit.values["clip_fx.7"] = 1.0;
  const struct {
    std::uint64_t id;
    bool marked;
  } cases[] = {{12, true}, {1, false}, {7, false}, {120, false}};
  for (const auto& c : cases) EXPECT_EQ(has_effects(session, ClipId{c.id}), c.marked) << c.id;
}

// The badge sits 9 points left of the body's right edge and 7 below its top: 300 - 9 = 291 and 101
// + 7 = 108. A time lock moves it 13 further left. A body 90 points wide keeps the badge but loses
// the text, and one 22 wide loses both.
TEST(ClipBadges, StretchBadgeRatioPlacementAndText) {
  const Rect body{100.0F, 101.0F, 300.0F, 199.0F};  // 200 points wide
  const auto retimed = [](bool warped) {
    Clip clip = Clip::audio(ClipId{3}, "c", davud_model::SourceId{2}, 0, 0, 1'000);
    clip.retime = davud_model::retime::Retime::plain(davud_model::SourceId{1}, 1'000);
    clip.retime->audio = davud_model::SourceId{2};
    // The added point makes the mapping uneven. Without it the re-timed clip plays straight
    // through and gets no badge.
    if (warped) clip.retime->add(300, 500, false);  // source 300 plays at 500
    return clip;
  };
  Clip plain = audio(1, 0, 1'000);
  Clip stretched = plain;
  stretched.stretch = 1.5;
  Clip nearly = plain;
  // Off by half a millionth, which counts as unstretched, so rounding in a stored ratio does not
  // bring up a badge.
  nearly.stretch = 1.0000005;
  Clip locked = stretched;
  locked.time_locked = true;
  const struct {
    Clip clip;
    std::optional<double> kept_ratio;
    Rect body;
    float lane_height;
    std::optional<StretchBadge> badge;
  } cases[] = {
      {plain, std::nullopt, body, 100.0F, std::nullopt},
      {nearly, std::nullopt, body, 100.0F, std::nullopt},
      {stretched, std::nullopt, body, 100.0F, StretchBadge{291.0F, 108.0F, "150.0%"}},
      {locked, std::nullopt, body, 100.0F, StretchBadge{278.0F, 108.0F, "150.0%"}},  // room for the lock
      {stretched, std::nullopt, Rect{100.0F, 101.0F, 190.0F, 199.0F}, 100.0F, StretchBadge{181.0F, 108.0F, {}}},
      {stretched, std::nullopt, Rect{100.0F, 101.0F, 122.0F, 199.0F}, 100.0F, std::nullopt},
      {stretched, std::nullopt, body, 16.0F, std::nullopt},
      {plain, 0.5, body, 100.0F, StretchBadge{291.0F, 108.0F, "50.0%"}},  // the kept ratio wins
      {retimed(true), std::nullopt, body, 100.0F, StretchBadge{291.0F, 108.0F, {}}},  // re-timed: snail only
      {retimed(false), std::nullopt, body, 100.0F, std::nullopt},
  };
  for (const auto& c : cases) {
    Session session = session_with({});
    // The key holds the clip id. The plain and stretched clips are copies with id 1, so the kept
    // ratio applies to them and not to the re-timed clip 3.
    if (c.kept_ratio) session.edit.values["stretch_mode.1.ratio"] = *c.kept_ratio;
    // Lane and body vary independently: the 16-point lane is paired with the full-size body, so
    // the lane's height alone hides the badge.
    const Rect lane{0.0F, 100.0F, 1000.0F, 100.0F + c.lane_height};
    const auto badge = stretch_badge(session, c.clip, c.body, lane);
    ASSERT_EQ(badge.has_value(), c.badge.has_value()) << c.clip.stretch << " " << c.body.width();
    if (!badge) continue;
    EXPECT_FLOAT_EQ(badge->x, c.badge->x);
    EXPECT_FLOAT_EQ(badge->y, c.badge->y);
    EXPECT_EQ(badge->text, c.badge->text);
  }
}

// The background's luma picks the formula: 89 still counts as dark and 91 as light. Results are
// rounded, as in 100 * 0.28 + 183.6 = 211.6, which becomes 212.
TEST(ClipBadges, StretchInkContrastsWithItsBackground) {
  davud_ui::theme::VIVID_LOOK = false;
  const struct {
    davud_model::Rgb colour;
    Rgba background;
    Rgba ink;
  } cases[] = {
      {{100, 200, 50}, opaque(200, 200, 200), opaque(22, 44, 11)},    // light background: v * 0.22
      {{100, 200, 50}, opaque(20, 20, 20), opaque(212, 240, 198)},    // dark: v * 0.28 + 183.6
      {{0, 0, 0}, opaque(89, 89, 89), opaque(184, 184, 184)},         // luma 89: a light tint
      {{255, 255, 255}, opaque(91, 91, 91), opaque(56, 56, 56)},
  };
  for (const auto& c : cases) EXPECT_EQ(stretch_ink(c.colour, c.background), c.ink);
  davud_ui::theme::VIVID_LOOK = true;
  const auto vivid = davud_ui::theme::vivid({100, 200, 50});
  // The vivid look applies the same light-background factor, but to the vivid form of the colour.
  // Adding 0.5 before the cast rounds, since the cast alone cuts off the fraction.
  EXPECT_EQ(stretch_ink({100, 200, 50}, opaque(200, 200, 200)),
            opaque(static_cast<std::uint8_t>(vivid.r * 0.22F + 0.5F), static_cast<std::uint8_t>(vivid.g * 0.22F + 0.5F),
                   static_cast<std::uint8_t>(vivid.b * 0.22F + 0.5F)));
  davud_ui::theme::VIVID_LOOK = false;
}

// The vertices of one colour that painting a clip adds.
std::vector<ImDrawVert> painted_in(widgets_test::Frames& frames, const Session& session, const Clip& clip, Rgba colour,
                                   Rect lane = kLane) {
  std::vector<ImDrawVert> out;
  frames.frame([&] {
    ClipPaint context = context_for(session, lane);
    context.painter = ImGui::GetWindowDrawList();
    // The draw list may already hold vertices, so the ones from this index on belong to the clip.
    // They are copied out because the buffer is reused by later frames.
    const int before = context.painter->VtxBuffer.Size;
    paint_clip(context, clip, false);
    for (int i = before; i < context.painter->VtxBuffer.Size; ++i) {
      if (context.painter->VtxBuffer[i].col == davud_ui::widgets::packed(colour)) {
        out.push_back(context.painter->VtxBuffer[i]);
      }
    }
  });
  return out;
}

// The painted clip spans x 100 to 300. A shadow is one plain rectangle, hence 4 vertices, over the
// part the other clip covers: 200 to 250 in the first case.
TEST(ClipBadges, OverlapShadowsOnlyForClipsStartingInside) {
  davud_ui::theme::VIVID_LOOK = false;
  widgets_test::Frames frames;
  const Rgba shadow{0, 0, 0, 70};
  const struct {
    std::int64_t other_start;
    std::int64_t other_length;
    std::size_t vertices;
    float right;
  } cases[] = {
      {20'000, 5'000, 4, 250.0F},
      {20'000, 50'000, 4, 300.0F},  // cut at this clip's end
      {10'000, 5'000, 0, 0.0F},     // starts where this clip starts
      {30'000, 5'000, 0, 0.0F},     // starts where it ends
      {0, 15'000, 0, 0.0F},         // starts before it
  };
  // The result must be the same whether or not the context promises that the clips are sorted by
  // start.
  for (const bool in_order : {true, false}) {
    for (const auto& c : cases) {
      Session session = session_with({audio(1, 10'000, 20'000), audio(2, c.other_start, c.other_length)});
      session.edit.set_flag("view.clip.overlap_shadows", true);
      const auto& clips = session.tracks[0].clips();
      // Looked up by id, because sorting puts the other clip first when it starts at 0.
      const Clip& self = clips[0].id == ClipId{1} ? clips[0] : clips[1];
      std::vector<ImDrawVert> shadows;
      frames.frame([&] {
        ClipPaint context = context_for(session);
        context.clips_in_order = in_order;
        context.painter = ImGui::GetWindowDrawList();
        const int before = context.painter->VtxBuffer.Size;
        paint_clip(context, self, false);
        for (int i = before; i < context.painter->VtxBuffer.Size; ++i) {
          if (context.painter->VtxBuffer[i].col == davud_ui::widgets::packed(shadow)) {
            shadows.push_back(context.painter->VtxBuffer[i]);
          }
        }
      });
      EXPECT_EQ(shadows.size(), c.vertices) << c.other_start << " " << in_order;
      for (const auto& v : shadows) EXPECT_LE(v.pos.x, c.right);
    }
  }
}

// The tests compare vertex counts, not numbers of stars: more stars must add vertices, and a
// rating of 9 must add as many as 5.
TEST(ClipBadges, RatingStarsAtMostFiveAndOnlyWithTheNameStrip) {
  davud_ui::theme::VIVID_LOOK = false;
  widgets_test::Frames frames;
  const Rgba ink = opaque(16, 16, 16);
  const auto stars = [&](std::uint8_t rating, Rect lane) {
    Session session = session_with({});
    session.edit.set_flag("view.clip.rating", true);
    // 600 points wide, which leaves room for five stars beside the name.
    Clip clip = audio(1, 10'000, 60'000);
    clip.rating = rating;
    return painted_in(frames, session, clip, ink, lane).size();
  };
  EXPECT_EQ(stars(0, kLane), 0U);
  EXPECT_GT(stars(1, kLane), 0U);
  EXPECT_GT(stars(5, kLane), stars(4, kLane));
  EXPECT_EQ(stars(9, kLane), stars(5, kLane));
  EXPECT_EQ(stars(5, Rect{0.0F, 100.0F, 1000.0F, 139.0F}), 0U);  // no name strip, no stars
}

}  // namespace clip_badges_test
