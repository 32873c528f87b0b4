#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_null.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "davud/engine/cmd/snapshots/snapshots.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/mix_snapshot.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/mix_window/content.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"

namespace mixer_bench {

constexpr int kTracks = 200;
constexpr int kSnapshots = 20;
constexpr int kBusses = 4;
constexpr std::uint32_t kRate = 48'000;
constexpr std::int64_t kFrameSamples = kRate / 60;
constexpr float kWidth = 1920.0F;
constexpr float kHeight = 1080.0F;
constexpr double kBudgetMs = 1000.0 / 60.0;

namespace model = davud_model;

// A windowless toolkit context the console draws into, as the program's own.
class Headless {
 public:
  explicit Headless(davud_ui::SoundApp* app) : context_(ImGui::CreateContext()), app_(app) {
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplNull_Init();
    if (app_ != nullptr) app_->gui_context = std::make_shared<davud_kit::ui::Context>(context_);
  }
  ~Headless() {
    if (app_ != nullptr) app_->gui_context.reset();
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(context_);
  }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

 private:
  ImGuiContext* context_;
  davud_ui::SoundApp* app_;
};

// A lane of `count` points a quarter second apart, swinging between two values.
model::automation::AutomationLane swinging_lane(model::automation::AutoParam param, float low, float high, int count,
                                                int phase) {
  model::automation::AutomationLane lane;
  lane.param = param;
  for (int i = 0; i < count; ++i) {
    lane.points.push_back({static_cast<std::int64_t>(i) * kRate / 4, (i + phase) % 2 == 0 ? low : high, 0.3F});
  }
  return lane;
}

// 200 stereo audio tracks, each with two modules, sends to four busses,
// and volume, pan and mute lanes of ten minutes in Read mode.
model::session::Session console_session() {
  auto session = model::session::Session::create("bench", kRate);
  for (int b = 0; b < kBusses; ++b) {
    session.busses.push_back({model::BusId{static_cast<std::uint64_t>(b + 1)}, "Bus " + std::to_string(b + 1),
                              model::mixer::ChannelFormat::stereo()});
  }
  for (int t = 0; t < kTracks; ++t) {
    auto track = model::track::Track::create(model::TrackId{static_cast<std::uint64_t>(t + 100)},
                                             "Track " + std::to_string(t + 1), model::track::TrackKind::Audio,
                                             model::mixer::ChannelFormat::stereo(),
                                             {static_cast<std::uint8_t>(60 + t % 150), 140, 220});
    auto& mixer = track.mixer;
    mixer.volume_db = -6.0F + static_cast<float>(t % 12);
    mixer.inserts[0] = model::mixer::Insert::create("eq_7band");
    mixer.inserts[1] = model::mixer::Insert::create("compressor");
    mixer.inserts[6] = model::mixer::Insert::create("eq_7band");
    for (int b = 0; b < kBusses; ++b) {
      model::mixer::SendSlot send;
      send.target = {model::mixer::Route::Bus{model::BusId{static_cast<std::uint64_t>(b + 1)}}};
      send.level_db = -10.0F - static_cast<float>(b);
      mixer.sends[static_cast<std::size_t>(b * 2)] = send;
    }
    mixer.automation_mode = model::automation::AutomationMode::Read;
    track.automation.push_back(swinging_lane(model::automation::AutoParam::volume(), -20.0F, 0.0F, 2'400, t));
    track.automation.push_back(swinging_lane(model::automation::AutoParam::pan(0), -0.8F, 0.8F, 2'400, t));
    track.automation.push_back(swinging_lane(model::automation::AutoParam::mute(), 0.0F, 1.0F, 240, t));
    session.tracks.push_back(std::move(track));
  }
  session.next_id = 1'000;
  return session;
}

// Readings as the audio side lends them: a level per strip that moves every
// frame, now and then over full scale so clip lamps light.
void feed_meters(davud_ui::SoundApp& app, std::map<model::TrackId, davud_mix::meter::StripMeter>& strips,
                 davud_mix::meter::StripMeter& master, int frame) {
  for (const auto& track : app.engine.session().tracks) {
    auto& strip = strips[track.id];
    const float swing = 0.5F + 0.5F * std::sin(0.13F * static_cast<float>(frame) + 0.7F * static_cast<float>(track.id.value));
    strip.peaks = {swing * 1.05F, swing * 0.9F};
    strip.peak_left = strip.peaks[0];
    strip.peak_right = strip.peaks[1];
    strip.frames = static_cast<std::uint64_t>(kFrameSamples);
    strip.sum_sq_left = 0.5 * swing * swing * static_cast<double>(kFrameSamples);
    strip.sum_sq_right = strip.sum_sq_left * 0.8;
    strip.gain_reduction_db = 6.0F * swing;
    strip.console_reduction_db = 3.0F * swing;
    for (std::size_t s = 0; s < strip.sends.size(); ++s) strip.sends[s] = swing * 0.5F;
  }
  master = strips.begin()->second;
  app.passes->meters.frame(&strips, &master, 1.0F / 60.0F, false, {});
}

// One console frame while playing: the transport moves a frame's worth of
// samples, the automation pass and the meters run, then every strip draws.
void console_frame(davud_ui::SoundApp& app, std::map<model::TrackId, davud_mix::meter::StripMeter>& strips,
                   davud_mix::meter::StripMeter& master, int frame) {
  auto& transport = app.engine.transport();
  transport.playing = true;
  transport.position = static_cast<std::int64_t>(frame) * kFrameSamples;
  app.passes->touch.frame(app.engine, app.passes->hands);
  feed_meters(app, strips, master, frame);
  ImGui_ImplNull_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kWidth, kHeight);
  io.DeltaTime = 1.0F / 60.0F;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  ImGui::Begin("console", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  davud_ui::mix_window::content(davud_ui::frame::mix_window_host(app));
  ImGui::End();
  ImGui::Render();
}

// The budget, and the vertices the last frame handed to the renderer (the
// strips outside the view only keep their room and move their meters).
void report_frame(benchmark::State& state) {
  state.counters["budget_ms"] = kBudgetMs;
  state.counters["strips"] = kTracks;
  const ImDrawData* drawn = ImGui::GetDrawData();
  state.counters["vertices"] = drawn != nullptr ? drawn->TotalVtxCount : 0;
}

void BM_ConsoleFrame(benchmark::State& state) {
  davud_ui::SoundApp app{davud_engine::Engine{console_session()}, nullptr, {}};
  Headless headless{&app};
  app.state.mix_views = {"vu",         "mic_preamps", "instruments", "object", "channel", "inserts_ae",
                         "inserts_fj", "sends_ae",    "sends_fj",    "eq_curve", "io",    "color"};
  std::map<model::TrackId, davud_mix::meter::StripMeter> strips;
  davud_mix::meter::StripMeter master;
  int frame = 0;
  for (; frame < 3; ++frame) console_frame(app, strips, master, frame);  // fonts and caches settle
  for (auto _ : state) console_frame(app, strips, master, frame++);
  report_frame(state);
}
BENCHMARK(BM_ConsoleFrame)->Unit(benchmark::kMillisecond);

// The peer: a bare toolkit frame of the same size in a scrolling row that
// fills one rectangle per strip and one moving meter bar in it.
void BM_BareFrameOneRectAndBarPerStrip(benchmark::State& state) {
  Headless headless{nullptr};
  constexpr float kStripWidth = 96.0F;
  int frame = 0;
  for (auto _ : state) {
    ImGui_ImplNull_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::BeginChild("row", ImVec2(kWidth, kHeight), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    for (int s = 0; s < kTracks; ++s) {
      const float left = origin.x + static_cast<float>(s) * (kStripWidth + 1.0F);
      painter.AddRectFilled(ImVec2(left, origin.y), ImVec2(left + kStripWidth, origin.y + kHeight - 20.0F),
                            IM_COL32(40, 42, 48, 255));
      const float level = 0.5F + 0.5F * std::sin(0.13F * static_cast<float>(frame) + 0.7F * static_cast<float>(s));
      const float bottom = origin.y + kHeight - 40.0F;
      painter.AddRectFilled(ImVec2(left + 70.0F, bottom - level * 400.0F), ImVec2(left + 76.0F, bottom),
                            IM_COL32(80, 200, 90, 255));
    }
    ImGui::Dummy(ImVec2(static_cast<float>(kTracks) * (kStripWidth + 1.0F), kHeight - 20.0F));
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
    ++frame;
  }
  report_frame(state);
}
BENCHMARK(BM_BareFrameOneRectAndBarPerStrip)->Unit(benchmark::kMillisecond);

// 20 snapshots of all 200 strips, each differing from the live strips only
// in the last track's level but the newest, which matches: the search reads
// every snapshot to the end before it finds the current one.
model::session::Session snapshot_session() {
  auto session = console_session();
  for (int i = 0; i < kSnapshots; ++i) {
    model::mixer::MixSnapshot snapshot;
    snapshot.name = "Snapshot " + std::to_string(i + 1);
    for (const auto& track : session.tracks) snapshot.tracks.emplace_back(track.id, track.mixer);
    if (i + 1 < kSnapshots) snapshot.tracks.back().second.volume_db -= static_cast<float>(i + 1);
    session.mix_snapshots.push_back(std::move(snapshot));
  }
  return session;
}

void BM_CurrentSnapshot(benchmark::State& state) {
  const auto session = snapshot_session();
  for (auto _ : state) {
    const auto current = davud_engine::cmd::snapshots::current(session);
    if (current != std::size_t{kSnapshots - 1}) {
      state.SkipWithError("the newest snapshot was not found current");
      break;
    }
    benchmark::DoNotOptimize(current);
  }
  state.counters["budget_ms"] = kBudgetMs;
  state.counters["snapshots"] = kSnapshots;
  state.counters["tracks"] = kTracks;
}
BENCHMARK(BM_CurrentSnapshot)->Unit(benchmark::kMicrosecond);

// The peer: one plain copy of the 200 tracks' mixer records.
void BM_CopyMixerRecords(benchmark::State& state) {
  const auto session = snapshot_session();
  for (auto _ : state) {
    std::vector<model::mixer::Mixer> copy;
    copy.reserve(session.tracks.size());
    for (const auto& track : session.tracks) copy.push_back(track.mixer);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.counters["tracks"] = kTracks;
}
BENCHMARK(BM_CopyMixerRecords)->Unit(benchmark::kMicrosecond);

}  // namespace mixer_bench
