#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_null.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/sound_app.h"

namespace edit_window_bench_detail {

constexpr int kTracks = 200;
constexpr int kClipsPerTrack = 2000;
constexpr std::int64_t kClipLength = 24'000;  // half a second at 48 kHz
constexpr std::int64_t kSourceFrames = 480'000;
constexpr float kWidth = 1920.0F;
constexpr float kHeight = 1080.0F;
constexpr double kBudgetMs = 1000.0 / 60.0;

class Headless {
 public:
  Headless() : context_(ImGui::CreateContext()) {
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplNull_Init();
  }
  ~Headless() {
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(context_);
  }

 private:
  ImGuiContext* context_;
};

// 200 tracks, each 2,000 clips end to end over one shared ten-second source.
davud_model::session::Session big_session() {
  auto session = davud_model::session::Session::create("bench", 48'000);
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  std::vector<float> samples(kSourceFrames);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.5F * std::sin(0.0576F * static_cast<float>(i)) * (0.5F + 0.5F * std::sin(0.0001F * static_cast<float>(i)));
  }
  buffer.channels.push_back(std::move(samples));
  davud_model::source::Source source;
  source.id = davud_model::SourceId{1};
  source.frames = kSourceFrames;
  source.channels = 1;
  source.sample_rate = 48'000;
  session.sources.push_back(source);
  session.pool.insert(source.id, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  std::uint64_t next = 1;
  for (int t = 0; t < kTracks; ++t) {
    auto track = davud_model::track::Track::create(davud_model::TrackId{static_cast<std::uint64_t>(t + 1)},
                                                   "Track " + std::to_string(t + 1),
                                                   davud_model::track::TrackKind::Audio,
                                                   davud_model::mixer::ChannelFormat::mono(),
                                                   {static_cast<std::uint8_t>(60 + t % 150), 140, 220});
    for (int c = 0; c < kClipsPerTrack; ++c) {
      const std::int64_t offset = (c * 7'919) % (kSourceFrames - kClipLength);
      track.clipsets[0].clips.push_back(davud_model::clip::Clip::audio(
          davud_model::ClipId{1'000 + next++}, "clip", source.id, offset, c * kClipLength, kClipLength));
    }
    session.tracks.push_back(std::move(track));
  }
  session.next_id = 1'000 + next;
  return session;
}

// The timeline drawn into a full-HD area of one toolkit window.
void timeline_frame(davud_ui::SoundApp& app) {
  ImGui_ImplNull_NewFrame();
  ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  ImGui::Begin("edit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  davud_ui::edit_window::main_area_content(davud_ui::frame::edit_window_host(app), {0.0F, 0.0F, kWidth, kHeight});
  ImGui::Dummy(ImVec2(1, 1));
  ImGui::End();
  ImGui::Render();
}

// The three zooms: a few clips across the view, one clip per few points,
// and the whole 1,000 s of each track (about a point per clip).
double zoom_of(int which) {
  switch (which) {
    case 0: return 50.0;
    case 1: return 2'000.0;
    default: return 27'000.0;
  }
}

void set_view(davud_ui::SoundApp& app, double samples_per_px, std::int64_t scroll) {
  auto& zoom = app.engine.session_mut().edit.zoom;
  zoom.samples_per_px = samples_per_px;
  zoom.scroll = scroll;
}

void report(benchmark::State& state) {
  state.counters["budget_ms"] = kBudgetMs;
}

void BM_EditWindowFrame(benchmark::State& state) {
  Headless headless;
  davud_ui::SoundApp app{davud_engine::Engine{big_session()}, nullptr, {}};
  set_view(app, zoom_of(static_cast<int>(state.range(0))), 0);
  for (int i = 0; i < 3; ++i) timeline_frame(app);  // fonts and caches settle
  for (auto _ : state) timeline_frame(app);
  report(state);
}
BENCHMARK(BM_EditWindowFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame while a re-time drag holds the middle half of 4,096 time points
// on the first track's clip (the other tracks as above), at the closest zoom:
// the held maps are worked out once for the frame, then marks, speeds and
// the warped waveform are drawn. The peer is the bare frame at zoom 0.
void BM_EditWindowRetimeDragFrame(benchmark::State& state) {
  Headless headless;
  auto session = big_session();
  constexpr std::int64_t kFrames = 4'096 * 200 + 400;
  auto map = davud_model::retime::Retime::plain(davud_model::SourceId{1}, kFrames);
  std::vector<std::uint32_t> held;
  for (std::int64_t i = 1; i <= 4'096; ++i) {
    if (const auto id = map.add(i * 200, i * 200, false); id && i > 1'024 && i <= 3'072) held.push_back(*id);
  }
  auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "held", davud_model::SourceId{1}, 0, 0, kFrames);
  clip.retime = map;
  session.tracks.mut(0).clipsets[0].clips.clear();
  session.tracks.mut(0).clipsets[0].clips.push_back(clip);
  session.edit.flags.insert("edit.retime");
  davud_ui::SoundApp app{davud_engine::Engine{std::move(session)}, nullptr, {}};
  set_view(app, zoom_of(0), 0);
  davud_ui::gesture::Retime drag;
  drag.points = held;
  drag.base = map;
  drag.clip = davud_model::ClipId{1};
  drag.delta = 37;
  app.gestures->slot = drag;
  for (int i = 0; i < 3; ++i) timeline_frame(app);
  for (auto _ : state) timeline_frame(app);
  report(state);
  state.counters["points"] = static_cast<double>(map.points.size());
}
BENCHMARK(BM_EditWindowRetimeDragFrame)->Unit(benchmark::kMillisecond);

// The peer: a bare toolkit frame that fills one rectangle per clip of the
// rows the timeline shows, the least any timeline of this size draws.
void BM_BareFrameOneRectPerVisibleClip(benchmark::State& state) {
  Headless headless;
  const auto session = big_session();
  const double spp = zoom_of(static_cast<int>(state.range(0)));
  const float kRowHeight = session.tracks[0].height.points();
  const int rows = static_cast<int>(std::ceil(kHeight / kRowHeight));
  for (auto _ : state) {
    ImGui_ImplNull_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    for (int r = 0; r < rows && r < kTracks; ++r) {
      const float top = static_cast<float>(r) * kRowHeight;
      for (const auto& clip : session.tracks[static_cast<std::size_t>(r)].clips()) {
        const float left = 150.0F + static_cast<float>(static_cast<double>(clip.start) / spp);
        const float x1 = 150.0F + static_cast<float>(static_cast<double>(clip.end()) / spp);
        if (left > kWidth) break;
        painter.AddRectFilled(ImVec2(left, top + 1.0F), ImVec2(std::max(x1, left + 1.0F), top + kRowHeight - 1.0F),
                              IM_COL32(90, 140, 220, 255), 4.0F);
      }
    }
    ImGui::End();
    ImGui::Render();
  }
  report(state);
}
BENCHMARK(BM_BareFrameOneRectPerVisibleClip)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Scrolling: each frame the view moves by a tenth of its width through the
// view command, as a scroll bar drag does, at the middle zoom.
void BM_EditWindowScrollingFrames(benchmark::State& state) {
  Headless headless;
  davud_ui::SoundApp app{davud_engine::Engine{big_session()}, nullptr, {}};
  set_view(app, zoom_of(1), 0);
  for (int i = 0; i < 3; ++i) timeline_frame(app);
  std::int64_t to = 0;
  const auto step = static_cast<std::int64_t>(kWidth * zoom_of(1) / 10.0);
  for (auto _ : state) {
    to += step;
    if (!app.engine.execute("view.scroll", {{"to", to}})) state.SkipWithError("view.scroll failed");
    timeline_frame(app);
  }
  report(state);
}
BENCHMARK(BM_EditWindowScrollingFrames)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace edit_window_bench_detail
