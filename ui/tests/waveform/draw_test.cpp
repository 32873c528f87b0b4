#include "davud/ui/waveform/draw.h"

#include <gtest/gtest.h>

#include <cmath>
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
    same_address_seen = same_address_seen || audio->audio.channels[0].data() == last;
    last = audio->audio.channels[0].data();
    for (int frame = 0; frame < 2; ++frame) {
      const Drawn drawn = draw_once(frames, session, clip, *audio, 1);
      EXPECT_NEAR(drawn.top, 200.0F - amplitude * 92.0F, 1.0F) << amplitude << " frame " << frame;
    }
  }
  if (!same_address_seen) std::fprintf(stderr, "note: no audio came at a freed address in this run\n");
}

}  // namespace waveform_draw_test
