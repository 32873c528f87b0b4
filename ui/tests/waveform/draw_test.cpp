#include "davud/ui/waveform/draw.h"

#include "davud/ui/look/hidden_fills.h"
#include "davud/ui/waveform/same_runs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <cstdio>

#include "../widgets/widget_harness.h"

namespace waveform_draw_test {

using davud_ui::waveform::Rect;
using davud_ui::widgets::Rgba;
using namespace davud_ui::waveform;

constexpr Rgba kInk{255, 255, 255, 255};

std::shared_ptr<const davud_model::source::SourceAudio> tone(std::size_t channels, std::size_t frames, float amplitude) {
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  for (std::size_t c = 0; c < channels; ++c) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = amplitude * std::sin(0.05F * static_cast<float>(i));
    buffer.channels.push_back(std::move(samples));
  }
  return std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));
}

struct Drawn {
  std::size_t vertices = 0;
  float top = 1e9F;
  float bottom = -1e9F;
};

// Draws in a frame and reports the vertices the call added and their y extent.
Drawn draw_once(widgets_test::Frames& frames, const davud_model::session::Session& session,
                const davud_model::clip::Clip& clip, const davud_model::source::SourceAudio& audio, std::size_t channels,
                const std::function<void(const WaveView&)>& call = {}) {
  Drawn drawn;
  frames.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int before = list->VtxBuffer.Size;
    const WaveView view{list, &session, Rect{0, 0, 800, 400}, 1.0F};
    if (call) {
      call(view);
    } else {
      draw(view, clip, audio, channels, Rect{0, 100, 800, 300}, kInk);
    }
    for (int i = before; i < list->VtxBuffer.Size; ++i) {
      drawn.top = std::min(drawn.top, list->VtxBuffer[i].pos.y);
      drawn.bottom = std::max(drawn.bottom, list->VtxBuffer[i].pos.y);
    }
    drawn.vertices = static_cast<std::size_t>(list->VtxBuffer.Size - before);
  });
  return drawn;
}

TEST(WaveformDraw, LanesFollowTheSourceChannelsAndTheBandHeight) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("w", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 0;
  const auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 48'000);
  const struct {
    std::size_t source_channels;
    std::size_t requested;
    float top;
    float bottom;
  } cases[] = {
      // A -6 dBFS tone reaches half the band either side of the lane's centre.
      {1, 2, 200.0F - 0.5F * 92.0F, 200.0F + 0.5F * 92.0F},  // a mono source fills the whole rectangle
      {2, 0, 200.0F - 0.5F * 92.0F, 200.0F + 0.5F * 92.0F},  // none asked: the first channel alone
      {2, 2, 150.0F - 0.5F * 46.0F, 250.0F + 0.5F * 46.0F},  // two lanes of 100 points
  };
  for (const auto& c : cases) {
    const auto audio = tone(c.source_channels, 48'000, 0.5F);
    const Drawn drawn = draw_once(frames, session, clip, *audio, c.requested);
    ASSERT_GT(drawn.vertices, 0U);
    // The feather adds half a device pixel and the silent-column hairline little else.
    EXPECT_NEAR(drawn.top, c.top, 1.0F) << c.source_channels << " " << c.requested;
    EXPECT_NEAR(drawn.bottom, c.bottom, 1.0F) << c.source_channels << " " << c.requested;
  }
}

TEST(WaveformDraw, TrialGainAndZoomApplyToOneCallOnly) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("w", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  const auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 48'000);
  const auto audio = tone(1, 48'000, 0.25F);
  const Drawn plain = draw_once(frames, session, clip, *audio, 1);
  const struct {
    float gain;
    float half_extent;  // of the band's half height, 92
  } cases[] = {{2.0F, 0.5F}, {0.0F, 0.25F}, {-2.0F, 0.25F}, {std::nanf(""), 0.25F}};
  for (const auto& c : cases) {
    const Drawn gained = draw_once(frames, session, clip, *audio, 1, [&](const WaveView& view) {
      with_gain(c.gain, [&] { draw(view, clip, *audio, 1, Rect{0, 100, 800, 300}, kInk); });
    });
    EXPECT_NEAR(gained.top, 200.0F - c.half_extent * 92.0F, 1.0F) << c.gain;
  }
  // After with_gain the ordinary drawing is unchanged.
  const Drawn again = draw_once(frames, session, clip, *audio, 1);
  EXPECT_EQ(again.vertices, plain.vertices);
  EXPECT_EQ(again.top, plain.top);
  // Zoomed in to one sample per point: a polyline instead of a mesh, then back.
  const Drawn zoomed = draw_once(frames, session, clip, *audio, 1, [&](const WaveView& view) {
    draw_zoomed_with_fade(view, 1.0, 0, clip, *audio, 1, Rect{0, 100, 800, 300}, kInk, Fade{});
  });
  EXPECT_GT(zoomed.vertices, 0U);
  EXPECT_NE(zoomed.vertices, plain.vertices);
  EXPECT_EQ(draw_once(frames, session, clip, *audio, 1).vertices, plain.vertices);
}

// Every vertex position one call adds, in order.
std::vector<std::pair<float, float>> vertices_of(widgets_test::Frames& frames,
                                                 const std::function<void(const WaveView&)>& call,
                                                 const davud_model::session::Session& session) {
  std::vector<std::pair<float, float>> out;
  frames.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int before = list->VtxBuffer.Size;
    call(WaveView{list, &session, Rect{0, 0, 800, 400}, 1.0F});
    for (int i = before; i < list->VtxBuffer.Size; ++i) {
      out.emplace_back(list->VtxBuffer[i].pos.x, list->VtxBuffer[i].pos.y);
    }
  });
  return out;
}

// Stereo audio held as interleaved frames draws exactly as its planar copy,
// lane by lane, from the overview and sample by sample.
TEST(WaveformDraw, InterleavedAudioDrawsAsItsPlanarCopy) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("w", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  const auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 48'000);
  constexpr std::size_t kFrames = 48'000;
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  buffer.channels = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
  auto woven = std::make_shared<std::vector<float>>(2 * kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    buffer.channels[0][i] = 0.5F * std::sin(0.05F * static_cast<float>(i));
    buffer.channels[1][i] = 0.2F * std::sin(0.013F * static_cast<float>(i)) + (i % 5'000 == 0 ? 0.7F : 0.0F);
    (*woven)[2 * i] = buffer.channels[0][i];
    (*woven)[2 * i + 1] = buffer.channels[1][i];
  }
  const davud_model::source::SourceAudio planar(buffer);
  const davud_audio_io::float_wav_index::Interleaved frames_of{woven->data(), 2, kFrames};
  const davud_model::source::SourceAudio interleaved(woven, frames_of, 48'000, planar.peaks());
  for (const double samples_per_point : {100.0, 1.0, 0.25}) {
    const auto drawn = [&](const davud_model::source::SourceAudio& audio) {
      return vertices_of(frames, [&](const WaveView& view) {
        draw_zoomed_with_fade(view, samples_per_point, 700, clip, audio, 2, Rect{0, 100, 800, 300}, kInk, Fade{});
      }, session);
    };
    const auto expected = drawn(planar);
    ASSERT_FALSE(expected.empty()) << samples_per_point;
    EXPECT_EQ(drawn(interleaved), expected) << samples_per_point;
  }
}

// The columns of the frames before are drawn again only for the very audio
// they were read from: other audio of the same length, even where the
// allocator puts it at the freed audio's address, shows its own level.
TEST(WaveformDraw, AudioReplacedAtTheSameAddressShowsItsOwnLevel) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("w", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  const auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 48'000);
  bool same_address_seen = false;
  const float* last = nullptr;
  for (const float amplitude : {0.5F, 0.25F, 0.5F, 0.125F}) {
    auto audio = tone(1, 48'000, amplitude);
    same_address_seen = same_address_seen || audio->channels()[0].data() == last;
    last = audio->channels()[0].data();
    for (int frame = 0; frame < 2; ++frame) {
      const Drawn drawn = draw_once(frames, session, clip, *audio, 1);
      EXPECT_NEAR(drawn.top, 200.0F - amplitude * 92.0F, 1.0F) << amplitude << " frame " << frame;
    }
  }
  if (!same_address_seen) std::fprintf(stderr, "note: no audio came at a freed address in this run\n");
}

// A lane's mesh is kept from frame to frame, and drawn again only while
// nothing it is drawn from changed: each change below, drawn in the frame
// after the unchanged lane, gives the very vertices of the changed lane
// drawn from nothing kept (after two frames that draw only another zoom,
// so that what was kept goes). Each change
// shows: its lane drawn from nothing differs from the unchanged one.
TEST(WaveformDraw, AKeptMeshIsDrawnAgainOnlyWhileWhatItIsDrawnFromIsTheSame) {
  widgets_test::Frames frames;
  using davud_model::clip::Clip;
  using davud_model::clip::FadeShape;
  using davud_model::session::Session;
  struct Scene {
    Session session = Session::create("w", 48'000);
    Clip clip = Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 48'000);
    Rect rect{0, 100, 800, 300};
    Rgba colour = kInk;
    float trial = 1.0F;
    std::optional<Fade> preview;
  };
  const auto audio = tone(2, 48'000, 0.5F);
  const auto base = [] {
    Scene scene;
    scene.session.edit.zoom.samples_per_px = 100.0;
    scene.clip.gain_env = {{0, 0.0F}, {24'000, -6.0F}, {48'000, 0.0F}};
    scene.clip.fade_in.len = 4'800;
    scene.clip.fade_out.len = 9'600;
    return scene;
  };
  // The lane's vertices, bit for bit.
  const auto vertices = [&](const Scene& scene) {
    std::vector<std::uint32_t> words;
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int before = list->VtxBuffer.Size;
      const WaveView view{list, &scene.session, Rect{0, 0, 800, 400}, 1.0F};
      with_gain(scene.trial, [&] {
        if (scene.preview) {
          const auto& zoom = scene.session.edit.zoom;
          draw_zoomed_with_fade(view, zoom.samples_per_px, zoom.scroll, scene.clip, *audio, 2, scene.rect,
                                scene.colour, *scene.preview);
        } else {
          draw(view, scene.clip, *audio, 2, scene.rect, scene.colour);
        }
      });
      for (int i = before; i < list->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = list->VtxBuffer[i];
        words.insert(words.end(), {std::bit_cast<std::uint32_t>(v.pos.x), std::bit_cast<std::uint32_t>(v.pos.y),
                                   std::bit_cast<std::uint32_t>(v.uv.x), std::bit_cast<std::uint32_t>(v.uv.y), v.col});
      }
    });
    return words;
  };
  const struct {
    const char* change;
    std::function<void(Scene&)> apply;
  } cases[] = {
      {"clip level", [](Scene& s) { s.clip.gain_db = -3.0F; }},
      {"envelope point level", [](Scene& s) { s.clip.gain_env[1].second = -12.0F; }},
      {"envelope point place", [](Scene& s) { s.clip.gain_env[1].first = 12'000; }},
      {"envelope point added", [](Scene& s) { s.clip.gain_env.insert(s.clip.gain_env.begin() + 2, {36'000, -20.0F}); }},
      {"envelope gone", [](Scene& s) { s.clip.gain_env.clear(); }},
      {"fade-in length", [](Scene& s) { s.clip.fade_in.len = 12'000; }},
      {"fade-in shape", [](Scene& s) { s.clip.fade_in.shape = FadeShape::Linear; }},
      {"fade-out curvature", [](Scene& s) { s.clip.fade_out.curvature = 0.8F; }},
      {"fade-out shape", [](Scene& s) { s.clip.fade_out.shape = FadeShape::Exponential; }},
      {"clip start", [](Scene& s) { s.clip.start = 4'800; }},
      {"clip length", [](Scene& s) { s.clip.length = 40'000; }},
      {"waveform zoom", [](Scene& s) { s.session.edit.zoom.waveform_zoom = 2.0F; }},
      {"zoom", [](Scene& s) { s.session.edit.zoom.samples_per_px = 80.0; }},
      {"scroll", [](Scene& s) { s.session.edit.zoom.scroll = 1'000; }},
      {"trial gain", [](Scene& s) { s.trial = 0.5F; }},
      {"preview fade", [](Scene& s) { s.preview = Fade{0, 24'000, 0.0F, true}; }},
      {"lane height", [](Scene& s) { s.rect.bottom = 340; }},
      {"lane place", [](Scene& s) { s.rect = {0, 120, 800, 320}; }},
      {"colour", [](Scene& s) { s.colour = Rgba{200, 40, 40, 255}; }},
  };
  const Scene unchanged = base();
  for (const auto& c : cases) {
    Scene changed = base();
    c.apply(changed);
    const auto before = vertices(unchanged);
    const auto kept = vertices(changed);
    Scene elsewhere = base();
    elsewhere.session.edit.zoom.samples_per_px = 400.0;
    vertices(elsewhere);
    vertices(elsewhere);
    const auto fresh = vertices(changed);
    ASSERT_FALSE(fresh.empty()) << c.change;
    EXPECT_NE(fresh, before) << c.change << " changes nothing drawn";
    EXPECT_EQ(kept, fresh) << c.change << ": the kept mesh was drawn";
    // And drawn again unchanged, the same lane is kept.
    EXPECT_EQ(vertices(changed), fresh) << c.change;
  }
}

// A kept mesh drawn where its list holds other vertices before it (fewer,
// more, or none, frame after frame) names its own vertices: each triangle
// of the lane is the one drawn first.
TEST(WaveformDraw, AKeptMeshLandingElsewhereInItsListNamesItsOwnVertices) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("w", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  const auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 48'000);
  const auto audio = tone(2, 48'000, 0.5F);
  // The corners of the lane's triangles, in order, after `before` rectangles.
  const auto triangles = [&](int before) {
    std::vector<float> corners;
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      for (int k = 0; k < before; ++k) list->AddRectFilled(ImVec2(1, 1), ImVec2(5, 5), IM_COL32(9, 9, 9, 255));
      const int first = list->IdxBuffer.Size;
      const WaveView view{list, &session, Rect{0, 0, 800, 400}, 1.0F};
      draw(view, clip, *audio, 2, Rect{0, 100, 800, 300}, kInk);
      const ImDrawCmd& command = list->CmdBuffer.back();
      for (int i = first; i < list->IdxBuffer.Size; ++i) {
        const ImDrawVert& v = list->VtxBuffer[static_cast<int>(command.VtxOffset + list->IdxBuffer[i])];
        corners.insert(corners.end(), {v.pos.x, v.pos.y, static_cast<float>(v.col)});
      }
    });
    return corners;
  };
  const auto first = triangles(0);
  ASSERT_FALSE(first.empty());
  for (const int before : {0, 3, 3, 1, 0, 7}) EXPECT_EQ(triangles(before), first) << before << " rectangles before";
}

// A lane's mesh laid where it lay in the frame before is noted as the same,
// and the vertices and indices noted are those of the frame before there;
// one laid elsewhere, after a frame that did not draw it, or in a channel of
// a split list (its indices are numbered anew when the channels are joined),
// is not noted.
TEST(WaveformDraw, AMeshLaidWhereItLayInTheFrameBeforeIsNotedAsTheSame) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("w", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  const auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 48'000);
  const auto audio = tone(2, 48'000, 0.5F);
  struct Seen {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<SameRun> runs;
  };
  // A frame drawing `before` rectangles and then, when asked, the clip
  // (in the second of two channels, when asked).
  const auto seen = [&](int before, bool clip_drawn, bool in_channel = false) {
    Seen out;
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      for (int k = 0; k < before; ++k) list->AddRectFilled(ImVec2(1, 1), ImVec2(5, 5), IM_COL32(9, 9, 9, 255));
      const WaveView view{list, &session, Rect{0, 0, 800, 400}, 1.0F};
      if (in_channel) {
        list->ChannelsSplit(2);
        list->ChannelsSetCurrent(1);
      }
      if (clip_drawn) draw(view, clip, *audio, 2, Rect{0, 100, 800, 300}, kInk);
      const auto runs = same_runs(*list);
      out.runs.assign(runs.begin(), runs.end());
      if (in_channel) list->ChannelsMerge();
      out.vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
      out.indices.assign(list->IdxBuffer.begin(), list->IdxBuffer.end());
    });
    return out;
  };
  const struct {
    int before;
    bool drawn;
    bool noted;
    bool in_channel = false;
  } steps[] = {{0, true, false}, {0, true, true},         {3, true, false},       {3, true, true},
               {3, false, false}, {3, true, false},       {3, true, true},        {3, true, false, true},
               {3, true, false, true}, {3, true, false}, {3, true, true}};
  // The list's buffers grown once to hold every frame (a buffer moved while drawing moves what was drawn).
  Seen last = seen(7, true);
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Seen now = seen(steps[n].before, steps[n].drawn, steps[n].in_channel);
    EXPECT_EQ(now.runs.size(), steps[n].noted ? 2U : 0U) << "step " << n;  // one mesh a lane
    for (const SameRun& run : now.runs) {
      ASSERT_LE(run.end_vertex, std::min(now.vertices.size(), last.vertices.size())) << "step " << n;
      ASSERT_LE(run.end_index, std::min(now.indices.size(), last.indices.size())) << "step " << n;
      EXPECT_GT(run.end_index, run.first_index) << "step " << n;
      const auto bytes = [](const auto* data, std::size_t first, std::size_t end) {
        const auto* from = reinterpret_cast<const unsigned char*>(data + first);
        return std::vector<unsigned char>(from, from + (end - first) * sizeof(*data));
      };
      EXPECT_EQ(bytes(now.vertices.data(), run.first_vertex, run.end_vertex),
                bytes(last.vertices.data(), run.first_vertex, run.end_vertex)) << "step " << n;
      EXPECT_EQ(bytes(now.indices.data(), run.first_index, run.end_index),
                bytes(last.indices.data(), run.first_index, run.end_index)) << "step " << n;
    }
    last = now;
  }
}

// A lane's mesh whose triangles the painting emptied in place (hidden under
// an opaque fill) lays its indices whole again in the next frame.
TEST(WaveformDraw, AMeshWhoseTrianglesWereEmptiedIsLaidWholeAgain) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("w", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  const auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 48'000);
  const auto audio = tone(1, 48'000, 1.0F);
  // The list's indices after the clip is drawn; `covered`: an opaque fill over it, and hidden fills emptied.
  const auto drawn = [&](bool covered) {
    std::vector<ImDrawIdx> indices;
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const WaveView view{list, &session, Rect{0, 0, 800, 400}, 1.0F};
      draw(view, clip, *audio, 1, Rect{0, 20, 800, 380}, kInk);
      indices.assign(list->IdxBuffer.begin(), list->IdxBuffer.end());
      if (covered) list->AddRectFilled(ImVec2(0, 0), ImVec2(800, 400), IM_COL32(9, 9, 9, 255));
    });
    if (covered) {
      EXPECT_GT(davud_ui::look::drop_hidden_fills(*ImGui::GetDrawData()).triangles, 0);
    }
    return indices;
  };
  (void)drawn(true);  // the list's buffers grown once to hold the fill too
  const std::vector<ImDrawIdx> laid = drawn(false);
  ASSERT_FALSE(laid.empty());
  EXPECT_EQ(drawn(false), laid);
  (void)drawn(true);
  EXPECT_EQ(drawn(false), laid);
  EXPECT_EQ(drawn(false), laid);
}

}  // namespace waveform_draw_test
