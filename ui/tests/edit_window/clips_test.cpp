/*
 * Checks how clips are laid out, coloured and painted in a track lane, from the body rectangle to
 * notes, waveforms, crossfades, trim previews and the selection tint. The fixture maps 100 samples
 * to one point with no scroll, so expected x values are sample positions divided by 100. Layout
 * and colour helpers are compared directly; painting runs through a helper that opens a frame and
 * collects the vertices added, and the tests then find each part by its colour. The look and theme
 * flags are global and change those colours, so the painting tests set them first.
 */
#include "davud/ui/edit_window/clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../widgets/widget_harness.h"

namespace clips_paint_test {

using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_ui::edit_window::layout::Rect;
using davud_ui::widgets::Rgba;
using davud_ui::widgets::opaque;
using namespace davud_ui::edit_window::clips;

constexpr Rect kTimeline{0.0F, 0.0F, 1000.0F, 400.0F};
// Tests below repeat this colour as a literal when they work out expected fills and inks, so the
// two must change together.
constexpr davud_model::Rgb kColour{60, 140, 220};

// Source 1 is listed with 480,000 frames, which gives trims room, but its audio is not in the
// pool. Until load_tone runs, clips on it paint as offline.
Session session_with(std::vector<Clip> clips, bool name_strip = true) {
  Session session = Session::create("clips", 48'000);
  session.edit.zoom.samples_per_px = 100.0;  // 100 samples per point
  session.edit.zoom.scroll = 0;
  session.edit.set_flag("view.clip.name", name_strip);
  Track track = Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                              davud_model::mixer::ChannelFormat::mono(), kColour);
  for (auto& c : clips) track.clipsets[0].clips.push_back(std::move(c));
  track.clipsets[0].sort();
  session.tracks.push_back(std::move(track));
  davud_model::source::Source source;
  source.id = davud_model::SourceId{1};
  source.frames = 480'000;
  source.channels = 1;
  source.sample_rate = 48'000;
  session.sources.push_back(source);
  session.next_id = 100;
  return session;
}

// Fills the pool for source 1 with as many samples as the source declares. A point covers 100
// samples, or 5 radians of the sine, which is more than half a cycle, so the waveform has height
// at every point.
void load_tone(Session& session) {
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  std::vector<float> samples(480'000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5F * std::sin(0.05F * static_cast<float>(i));
  buffer.channels.push_back(std::move(samples));
  session.pool.insert(davud_model::SourceId{1}, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
}

// The offset into the source is 0, so such a clip has no earlier audio for its start to move into.
// The trim test builds its own clips for that reason.
Clip audio(std::uint64_t id, std::int64_t start, std::int64_t length) {
  return Clip::audio(ClipId{id}, "clip " + std::to_string(id), davud_model::SourceId{1}, 0, start, length);
}

// Keeps addresses into the session, which must therefore outlive the context. The painter is
// filled in by painted().
ClipPaint context_for(const Session& session, Rect lane) {
  ClipPaint context;
  context.session = &session;
  context.track = &session.tracks[0];
  context.timeline = kTimeline;
  context.lane = lane;
  return context;
}

// The vertices one painting call added: colour and position.
struct Painted {
  std::vector<ImDrawVert> vertices;

  // Counts vertices, not shapes: a plain filled rectangle adds 4. The soft edges of smoothed
  // shapes have another alpha and so do not match.
  std::size_t count(Rgba colour) const {
    const ImU32 packed = davud_ui::widgets::packed(colour);
    return static_cast<std::size_t>(
        std::count_if(vertices.begin(), vertices.end(), [&](const ImDrawVert& v) { return v.col == packed; }));
  }
  // The x extent of the vertices of that colour.
  std::pair<float, float> x_extent(Rgba colour) const {
    const ImU32 packed = davud_ui::widgets::packed(colour);
    // Starts inside out, so a colour that was not painted comes back with left greater than right.
    // The name test relies on this to notice missing text.
    std::pair<float, float> out{1e9F, -1e9F};
    for (const auto& v : vertices) {
      if (v.col != packed) continue;
      out.first = std::min(out.first, v.pos.x);
      out.second = std::max(out.second, v.pos.x);
    }
    return out;
  }
};

// Takes the context by value, so the painter set here does not leak into the caller's copy and
// cannot be used after its frame.
Painted painted(widgets_test::Frames& frames, ClipPaint context, const std::function<void(const ClipPaint&)>& call) {
  Painted out;
  frames.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    context.painter = list;
    // Vertices already in the list are left out by starting from this size. The new ones are
    // copied, as later frames reuse the buffer.
    const int before = list->VtxBuffer.Size;
    call(context);
    for (int i = before; i < list->VtxBuffer.Size; ++i) out.vertices.push_back(list->VtxBuffer[i]);
  });
  return out;
}

// The body leaves one point free at the lane's top and bottom. A clip starting left of the lane
// keeps its true left edge at -50, and the visible rectangle is what gets cut to the lane. The
// 13-point name strip needs both the flag and a lane at least 40 points high.
TEST(ClipPainting, GeometryOfBodyNameStripAndContent) {
  const struct {
    std::int64_t start;
    std::int64_t length;
    float lane_height;
    bool name_flag;
    Rect body;
    float name_height;
  } cases[] = {
      {10'000, 20'000, 60.0F, true, {100.0F, 101.0F, 300.0F, 159.0F}, 13.0F},
      {10'000, 20, 60.0F, true, {100.0F, 101.0F, 101.0F, 159.0F}, 13.0F},  // shorter than a point: 1 wide
      {10'000, 20'000, 39.0F, true, {100.0F, 101.0F, 300.0F, 138.0F}, 0.0F},  // 39 high: no name strip
      {10'000, 20'000, 40.0F, true, {100.0F, 101.0F, 300.0F, 139.0F}, 13.0F},
      {10'000, 20'000, 60.0F, false, {100.0F, 101.0F, 300.0F, 159.0F}, 0.0F},
      {-5'000, 20'000, 60.0F, true, {-50.0F, 101.0F, 150.0F, 159.0F}, 13.0F},
  };
  for (const auto& c : cases) {
    const Session session = session_with({}, c.name_flag);
    const Rect lane{0.0F, 100.0F, 1000.0F, 100.0F + c.lane_height};
    const ClipGeometry g = clip_geometry(context_for(session, lane), audio(1, c.start, c.length));
    EXPECT_EQ(g.body, c.body) << c.start << " " << c.length << " " << c.lane_height;
    EXPECT_EQ(g.name_height, c.name_height);
    // The height can also be had without a clip, and must agree with the geometry or the strip and
    // the content would not meet.
    EXPECT_EQ(clip_name_height(session, lane), c.name_height);
    EXPECT_FLOAT_EQ(g.content.top, c.body.top + c.name_height);
    EXPECT_FLOAT_EQ(g.visible.left, std::max(c.body.left, lane.left));
  }
}

// Lightening mixes every channel with 255, alpha included: a zero at 0.22 gives 56.1, stored as
// 56. Darkening scales every channel but adds its last argument to alpha alone, so a colour gets
// darker without turning equally transparent.
TEST(ClipPainting, ColourArithmeticOfTheKit) {
  EXPECT_EQ(lightened({100, 0, 255, 255}, 0.1F), (Rgba{116, 26, 255, 255}));  // v * 0.9 + 25.5
  EXPECT_EQ(lightened({0, 0, 0, 0}, 0.22F), (Rgba{56, 56, 56, 56}));
  EXPECT_EQ(darkened({100, 200, 0, 255}, 0.82F, 45.9F), (Rgba{82, 164, 0, 255}));  // alpha held at 255
  EXPECT_EQ(darkened({100, 200, 0, 100}, 0.88F, 30.6F), (Rgba{88, 176, 0, 119}));  // 88 + 30.6 + 0.5
  EXPECT_FLOAT_EQ(luma(opaque(100, 100, 100)), 100.0F);
}

// A muted clip and one on an automation lane share the same dimmed fill and grey wave, but muting
// alone greys the name's base colour too. Transparency is a further factor of 0.55 on whichever
// fill was chosen.
TEST(ClipPainting, FillAndInkByMuteAutomationAndTransparency) {
  davud_ui::theme::VIVID_LOOK = false;
  const auto colours = davud_ui::theme::clip_colors({60, 140, 220});
  const Rgba body = rgba_of(colours.body);
  const Rgba out = davud_ui::widgets::times(rgba_of(davud_ui::theme::clip_body_out({60, 140, 220})), 0.45F);
  const Rgba grey = opaque(70, 70, 70);
  const struct {
    bool muted;
    bool automation;
    bool transparency;
    Rgba fill;
    Rgba ink;
    Rgba name_base;
  } cases[] = {
      {false, false, false, body, rgba_of(colours.wave), rgba_of(colours.accent)},
      {true, false, false, out, grey, grey},
      {false, true, false, out, grey, rgba_of(colours.accent)},
      {true, true, false, out, grey, grey},  // dimmed once, not twice
      {false, false, true, davud_ui::widgets::times(body, 0.55F), rgba_of(colours.wave), rgba_of(colours.accent)},
      {true, false, true, davud_ui::widgets::times(out, 0.55F), grey, grey},
  };
  for (const auto& c : cases) {
    Session session = session_with({});
    session.edit.set_flag("view.clip.transparency", c.transparency);
    Clip clip = audio(1, 0, 1000);
    clip.muted = c.muted;
    const ClipLook look = clip_look(session, session.tracks[0], clip, c.automation);
    EXPECT_EQ(look.fill, c.fill) << c.muted << c.automation << c.transparency;
    EXPECT_EQ(look.wave_ink, c.ink) << c.muted << c.automation << c.transparency;
    EXPECT_EQ(look.name_base, c.name_base) << c.muted << c.automation << c.transparency;
  }
  // A clip's own colour wins over the track's.
  Session session = session_with({});
  Clip coloured = audio(1, 0, 1000);
  coloured.color = davud_model::Rgb{200, 20, 20};
  EXPECT_EQ(clip_look(session, session.tracks[0], coloured, false).fill,
            rgba_of(davud_ui::theme::clip_colors({200, 20, 20}).body));
}

// The edge takes the clip colour when the time selection runs exactly from the earliest start to
// the latest end of the selected clips, here 1,000 to 9,000. The gap between the clips, from 3,000
// to 5,000, does not matter, but an end one sample short does.
TEST(ClipPainting, SelectionEdgeColour) {
  const auto tokens = davud_ui::theme::Tokens::dark();
  const Rgba edit_colour = opaque(52, 255, 140);
  const Rgba clip_colour = opaque(70, 160, 255);
  const struct {
    std::vector<ClipId> selected;
    davud_time::Range selection;
    Rgba colour;
  } cases[] = {
      {{ClipId{1}, ClipId{2}}, {1'000, 9'000}, clip_colour},  // exactly from the first start to the last end
      {{ClipId{2}}, {5'000, 9'000}, clip_colour},
      {{ClipId{1}, ClipId{2}}, {1'000, 8'999}, edit_colour},
      {{}, {1'000, 9'000}, edit_colour},
      {{ClipId{1}, ClipId{2}}, {9'000, 1'000}, edit_colour},  // an empty selection
      {{ClipId{1}, ClipId{7}}, {1'000, 9'000}, edit_colour},  // a selected clip that is not found
  };
  for (const auto& c : cases) {
    Session session = session_with({audio(1, 1'000, 2'000), audio(2, 5'000, 4'000)});
    session.edit.selected_clips = c.selected;
    session.edit.selection = c.selection;
    EXPECT_EQ(selection_edge(session, tokens), c.colour) << c.selected.size() << " " << c.selection.end;
  }
  // A session without clips also falls back to the edit colour, here in its light theme value.
  EXPECT_EQ(selection_edge(Session::create("e", 48'000), davud_ui::theme::Tokens::light()), opaque(0, 150, 84));
}

// A tick is 25 samples, or a quarter of a point. The third note starts at tick 1,920, which is x
// 240 + 480 = 720, and would run 2,400 points on if the clip's end at 960 did not cut it.
TEST(ClipPainting, MidiNotesPlacedByPitchTempoAndClipEnd) {
  davud_ui::theme::LIGHT_THEME = false;
  davud_midi::sequence::Sequence sequence;
  const auto note = [](std::uint8_t pitch, std::int64_t start, std::int64_t length, std::uint8_t velocity) {
    davud_midi::sequence::Note n;
    n.pitch = pitch;
    n.start = start;
    n.length = length;
    n.velocity = velocity;
    return n;
  };
  // At 120 BPM a quarter (960 ticks) is 24,000 samples, 240 points.
  sequence.notes = {note(60, 0, 960, 127), note(64, 960, 1, 0), note(62, 1920, 9600, 64), note(70, 96'000, 960, 1)};
  Session session = session_with({});
  const Clip clip = Clip::midi(ClipId{1}, "m", 24'000, 72'000, sequence);  // from x 240 to 960
  const Rect lane{0.0F, 100.0F, 1000.0F, 200.0F};
  const ClipPaint context = context_for(session, lane);
  const ClipGeometry g = clip_geometry(context, clip);
  ASSERT_FLOAT_EQ(g.content.top, 114.0F);  // content 85 points high
  const Rgba ink = opaque(200, 100, 50);
  const auto marks = note_marks(context, clip, g, ink);
  // The pitches run from 58 to 72: a span of 14.
  ASSERT_EQ(marks.size(), 3U);  // the last note starts past the visible lane
  // The pitch range is the lowest and highest note with 2 added on either side. The undrawn note
  // at 70 still counts towards it, so the picture does not rescale as notes scroll out of view.
  const float span_height = g.content.height() - 6.0F;
  // Half a note's height: 79 / 14 is about 5.6 points, inside the limits of 1.5 and 6.
  const float hh = std::clamp(span_height / 14.0F, 1.5F, 6.0F) / 2.0F;
  EXPECT_FLOAT_EQ(marks[0].rect.left, 240.0F);
  EXPECT_FLOAT_EQ(marks[0].rect.right, 480.0F);
  EXPECT_FLOAT_EQ(marks[0].rect.top, g.content.bottom - 3.0F - 2.0F / 14.0F * span_height - hh);
  EXPECT_FLOAT_EQ(marks[1].rect.right - marks[1].rect.left, 2.0F);  // one tick is drawn 2 points wide
  EXPECT_FLOAT_EQ(marks[2].rect.right, 960.0F);                     // cut at the clip's end
  EXPECT_EQ(marks[0].colour, ink);                                   // full velocity: the ink itself
  // Velocity 0 still shows at half strength, so a silent note stays visible.
  EXPECT_EQ(marks[1].colour, davud_ui::widgets::times(ink, 0.5F));
  davud_ui::theme::LIGHT_THEME = true;
  // The theme is read at the call, so the same context and geometry now give the light theme's
  // note colour in place of the ink passed in.
  EXPECT_EQ(note_marks(context, clip, g, ink)[2].colour, opaque(20, 84, 40));
  davud_ui::theme::LIGHT_THEME = false;

  // Without notes nothing is drawn in the content.
  const Clip empty = Clip::midi(ClipId{2}, "m", 0, 72'000, {});
  EXPECT_TRUE(note_marks(context, empty, clip_geometry(context, empty), ink).empty());
}

// The clips lie at 10,000 to 30,000, 50,000 to 70,000 and 150,000 to 170,000. A preview returns a
// changed clip for painting and leaves the session as it was.
TEST(ClipPainting, TrimPreviewMovesTheGrabbedClipAndItsCompanions) {
  // Each clip starts 100,000 frames into the source, so its start may move left.
  const auto placed = [](std::uint64_t id, std::int64_t start) {
    return Clip::audio(ClipId{id}, "c", davud_model::SourceId{1}, 100'000, start, 20'000);
  };
  Session session = session_with({placed(1, 10'000), placed(2, 50'000), placed(3, 150'000)});
  ClipPaint context = context_for(session, Rect{0.0F, 100.0F, 1000.0F, 160.0F});
  const Clip& first = session.tracks[0].clips()[0];
  const Clip& second = session.tracks[0].clips()[1];
  const Clip& third = session.tracks[0].clips()[2];
  // Grabs clip 2 by its start edge, with clip 3 as companion, and moves the edge to 40,000. That
  // is clear of clip 1's end at 30,000, so the grabbed clip gets the full move.
  context.trim = TrimPreview{ClipId{2}, {ClipId{3}}, 40'000, true};
  EXPECT_EQ(previewed_clip(context, second, false).start, 40'000);
  EXPECT_EQ(previewed_clip(context, second, true), second);  // not on automation lanes
  // The companion is trimmed to the grabbed clip's new start, as far as its
  // own neighbour (the second clip, ending at 70,000) allows.
  EXPECT_EQ(previewed_clip(context, third, false).start, 70'000);
  EXPECT_EQ(previewed_clip(context, first, false), first);  // not trimmed with it
  context.alt = true;  // Alt: only the grabbed clip shows its trim
  EXPECT_EQ(previewed_clip(context, third, false), third);
  EXPECT_EQ(previewed_clip(context, second, false).start, 40'000);
  context.alt = false;
  // The end edge stops at the next clip.
  context.trim = TrimPreview{ClipId{1}, {}, 60'000, false};
  // The edge was dragged to 60,000, but clip 2 starts at 50,000. The source has frames left beyond
  // that, so the neighbour decides.
  EXPECT_EQ(previewed_clip(context, first, false).end(), 50'000);
  // A locked clip is drawn as stored.
  session.tracks.mut(0).clipsets[0].clip_mut(ClipId{1})->edit_locked = true;
  // The same drag is still set, yet the end stays at 10,000 + 20,000.
  EXPECT_EQ(previewed_clip(context, session.tracks[0].clips()[0], false).end(), 30'000);
}

// While a range is being dragged, the tint skips it and is painted as two rectangles, x 100 to 300
// and 400 to 700. Otherwise it is one rectangle over the whole body, even though the same time
// selection is set.
TEST(ClipPainting, SelectionTintLeavesTheDraggedRangeOut) {
  davud_ui::theme::LIGHT_THEME = false;
  widgets_test::Frames frames;
  Session session = session_with({audio(1, 10'000, 60'000)});  // x 100 .. 700
  session.edit.selected_clips = {ClipId{1}};
  session.edit.selected_tracks = {davud_model::TrackId{1}};
  session.edit.selection = {30'000, 40'000};  // x 300 .. 400
  const Rgba tint{18, 58, 118, 46};
  const Rect lane{0.0F, 100.0F, 1000.0F, 160.0F};
  const struct {
    bool vivid;
    bool dragging;
    std::size_t parts;
  } cases[] = {{false, false, 1}, {false, true, 2}, {true, true, 2}, {true, false, 1}};
  for (const auto& c : cases) {
    davud_ui::theme::VIVID_LOOK = c.vivid;
    ClipPaint context = context_for(session, lane);
    context.selection_drag = c.dragging;
    const Painted p = painted(frames, context, [](const ClipPaint& ctx) {
      draw_clip(ctx, ctx.track->clips()[0], false);
    });
    // Four vertices per rectangle, so the count tells one part from two.
    EXPECT_EQ(p.count(tint), 4U * c.parts) << c.vivid << c.dragging;
    const auto [left, right] = p.x_extent(tint);
    // The outer edges stay put in both cases; dragging opens a gap inside the tint without
    // shortening it.
    EXPECT_FLOAT_EQ(left, 100.0F);
    EXPECT_FLOAT_EQ(right, 700.0F);
    if (c.dragging) {
      for (const auto& v : p.vertices) {
        if (v.col == davud_ui::widgets::packed(tint)) {
          EXPECT_TRUE(v.pos.x <= 300.0F || v.pos.x >= 400.0F) << v.pos.x;
        }
      }
    }
    EXPECT_TRUE(davud_ui::theme::VIVID_LOOK == c.vivid);  // the look is put back
  }
  // An unselected clip gets no tint.
  session.edit.selected_clips.clear();
  // The time selection is still set here, so this shows that the tint follows the selected clips
  // and not the range.
  const Painted plain = painted(frames, context_for(session, lane), [](const ClipPaint& ctx) {
    draw_clip(ctx, ctx.track->clips()[0], false);
  });
  EXPECT_EQ(plain.count(tint), 0U);
}

// The source's audio decides what the waveform view shows: the offline mark without it, the wave
// with it. The "blocks" view shows neither, whether or not the audio is loaded.
TEST(ClipPainting, ContentByKindViewAndLoadedAudio) {
  davud_ui::theme::VIVID_LOOK = false;
  widgets_test::Frames frames;
  const Rgba offline = opaque(220, 120, 120);
  const Rect lane{0.0F, 100.0F, 1000.0F, 200.0F};
  const auto paint = [&](const Session& session, bool automation) {
    return painted(frames, context_for(session, lane), [&](const ClipPaint& ctx) {
      paint_clip(ctx, ctx.track->clips()[0], automation);
    });
  };
  Session missing = session_with({audio(1, 10'000, 60'000)});
  EXPECT_GT(paint(missing, false).count(offline), 0U);
  EXPECT_GT(paint(missing, true).count(offline), 0U);  // also on a lane that shows automation
  missing.tracks.mut(0).view = "blocks";
  EXPECT_EQ(paint(missing, false).count(offline), 0U);

  Session loaded = session_with({audio(1, 10'000, 60'000)});
  load_tone(loaded);
  const Rgba ink = rgba_of(davud_ui::theme::clip_colors({60, 140, 220}).wave);
  const Painted wave = paint(loaded, false);
  EXPECT_EQ(wave.count(offline), 0U);
  EXPECT_GT(wave.count(ink), 0U);
  const auto [left, right] = wave.x_extent(ink);
  // The clip spans x 100 to 700, and the wave must not spill over its sides.
  EXPECT_GE(left, 100.0F);
  EXPECT_LE(right, 700.0F);
  // On an automation lane the waveform is grey.
  EXPECT_EQ(paint(loaded, true).count(ink), 0U);
  EXPECT_GT(paint(loaded, true).count(opaque(70, 70, 70)), 0U);
  loaded.tracks.mut(0).view = "blocks";
  EXPECT_EQ(paint(loaded, false).count(ink), 0U);
}

// Clip 1 covers x 0 to 600 and clip 2 x 400 to 1,000. Both fades are 20,000 samples, the exact
// length of the overlap from 40,000 to 60,000.
TEST(ClipPainting, OverlapIsDrawnFromTheCrossfadeMix) {
  davud_ui::theme::VIVID_LOOK = false;
  widgets_test::Frames frames;
  Clip outgoing = audio(1, 0, 60'000);
  outgoing.fade_out = davud_model::clip::Fade{20'000, davud_model::clip::FadeShape::Linear, 0.0F};
  Clip incoming = audio(2, 40'000, 60'000);
  incoming.fade_in = davud_model::clip::Fade{20'000, davud_model::clip::FadeShape::Linear, 0.0F};
  Session session = session_with({outgoing, incoming});
  load_tone(session);
  // The context holds only a pointer to the cache, so the cache lives in the test and carries over
  // from one painting to the next.
  davud_ui::edit_window::crossmix::MixCache cache;
  const Rect lane{0.0F, 100.0F, 1000.0F, 160.0F};
  ClipPaint context = context_for(session, lane);
  context.mixes = &cache;
  const auto paint_second = [&](const ClipPaint& ctx) { paint_clip(ctx, ctx.track->clips()[1], false); };
  const Rgba ink = rgba_of(davud_ui::theme::clip_colors({60, 140, 220}).wave);
  const Painted p = painted(frames, context, paint_second);
  EXPECT_EQ(cache.size(), 1U);  // the overlap, mixed once
  const auto [left, right] = p.x_extent(ink);
  EXPECT_NEAR(left, 400.0F, 1.0F);  // the mix from the incoming clip's start on
  EXPECT_NEAR(right, 1000.0F, 1.0F);
  painted(frames, context, paint_second);
  EXPECT_EQ(cache.size(), 1U);  // found again, not mixed again
  // On an automation lane the clip's own audio is drawn, without a mix.
  davud_ui::edit_window::crossmix::MixCache unused;
  // A fresh cache, because the first already holds this overlap and its size would not show
  // whether a mix was asked for again.
  context.mixes = &unused;
  painted(frames, context, [](const ClipPaint& ctx) { paint_clip(ctx, ctx.track->clips()[1], true); });
  EXPECT_EQ(unused.size(), 0U);
}

// The name moves to the visible part of the clip, 4 points in from the lane's left edge at 50.
// Placed from the body's own left edge at -200, it would be out of sight.
TEST(ClipPainting, NameStaysInViewWhenTheClipStartsLeftOfTheLane) {
  davud_ui::theme::VIVID_LOOK = false;
  widgets_test::Frames frames;
  const Session session = session_with({audio(1, -20'000, 60'000)});  // x -200 .. 400
  const Rect lane{50.0F, 100.0F, 1000.0F, 160.0F};
  const Painted p = painted(frames, context_for(session, lane), [](const ClipPaint& ctx) {
    paint_clip(ctx, ctx.track->clips()[0], false);
  });
  const auto [left, right] = p.x_extent(opaque(12, 12, 12));
  // Fails when no text was painted, since the extent then comes back inside out.
  ASSERT_LT(left, right);
  EXPECT_GE(left, 54.0F - 1.0F);  // 4 points right of the lane's left edge
  // The upper bound keeps the name close to the edge, with a few points to spare for the shape of
  // the first letter.
  EXPECT_LT(left, 60.0F);

  // A 39-point lane draws no name.
  const Painted low = painted(frames, context_for(session, Rect{50.0F, 100.0F, 1000.0F, 139.0F}),
                              [](const ClipPaint& ctx) { paint_clip(ctx, ctx.track->clips()[0], false); });
  EXPECT_EQ(low.count(opaque(12, 12, 12)), 0U);
}

}  // namespace clips_paint_test
