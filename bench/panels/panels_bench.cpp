#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_null.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/clips.h"
#include "davud/ui/panels/history.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/panels/processor_window/window_frame.h"
#include "davud/ui/panels/score_editor.h"
#include "davud/ui/sound_app.h"

namespace panels_bench_detail {

constexpr int kNotes = 50'000;
constexpr int kAudioTracks = 20;
constexpr int kClipsPerTrack = 1'000;  // 20,000 in the Clip Library
constexpr int kEqWindows = 5;
constexpr int kHistorySteps = 500;
constexpr std::int64_t kClipLength = 24'000;
constexpr float kWidth = 1920.0F;
constexpr float kHeight = 1080.0F;
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr std::uint64_t kMidiTrack = 1;
constexpr std::uint64_t kMidiClip = 2;

// 20 audio tracks of 1,000 named clips each over one short source, and a
// MIDI track whose one clip holds 50,000 notes: four-note sixteenth chords
// walking up and down the keyboard.
davud_model::session::Session big_session() {
  namespace m = davud_model;
  auto session = m::session::Session::create("bench", 48'000);
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  buffer.channels.push_back(std::vector<float>(48'000, 0.25F));
  m::source::Source source;
  source.id = m::SourceId{3};
  source.name = "Drums";
  source.frames = 48'000;
  source.channels = 1;
  source.sample_rate = 48'000;
  session.sources.push_back(source);
  session.pool.insert(source.id, std::make_shared<const m::source::SourceAudio>(std::move(buffer)));

  davud_midi::sequence::Sequence notes;
  notes.notes.reserve(kNotes);
  for (int i = 0; i < kNotes; ++i) {
    const int step = i / 4;
    davud_midi::sequence::Note n;
    n.pitch = static_cast<std::uint8_t>(36 + (step % 48) + 7 * (i % 4));
    n.velocity = static_cast<std::uint8_t>(40 + (i * 13) % 87);
    n.start = static_cast<std::int64_t>(step) * 240;
    n.length = 240 * (1 + i % 3);
    notes.notes.push_back(n);
  }
  notes.sort();
  const std::int64_t ticks = static_cast<std::int64_t>(kNotes / 4 + 4) * 240;
  auto keys = m::track::Track::create(m::TrackId{kMidiTrack}, "Keys", m::track::TrackKind::Midi,
                                      m::mixer::ChannelFormat::stereo(), {200, 120, 60});
  keys.clipsets[0].clips.push_back(m::clip::Clip::midi(m::ClipId{kMidiClip}, "Etude", 0,
                                                       session.tempo.tick_to_samples(ticks, 48'000), std::move(notes)));
  session.tracks.push_back(std::move(keys));

  std::uint64_t next = 100;
  for (int t = 0; t < kAudioTracks; ++t) {
    auto track = m::track::Track::create(m::TrackId{next++}, "Track " + std::to_string(t + 1),
                                         m::track::TrackKind::Audio, m::mixer::ChannelFormat::stereo(),
                                         {static_cast<std::uint8_t>(60 + 7 * t), 140, 220});
    for (int c = 0; c < kClipsPerTrack; ++c) {
      track.clipsets[0].clips.push_back(m::clip::Clip::audio(m::ClipId{next++}, "Take " + std::to_string(c + 1),
                                                             source.id, 0, c * kClipLength, kClipLength));
    }
    session.tracks.push_back(std::move(track));
  }
  session.next_id = next;
  return session;
}

// A windowless toolkit context and a real app over the big session, the MIDI
// clip selected for the NoteGrid and the Score Editor.
class Pass {
 public:
  Pass() : context_(ImGui::CreateContext()), app_{davud_engine::Engine{big_session()}, nullptr, {}} {
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplNull_Init();
    app_.gui_context = std::make_shared<davud_kit::ui::Context>(context_);
    ok("edit.select", {{"clips", nlohmann::ordered_json::array({kMidiClip})}});
  }
  ~Pass() {
    app_.gui_context.reset();
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(context_);
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  davud_ui::SoundApp& app() { return app_; }
  davud_kit::ui::Context& kit() { return *app_.gui_context; }
  bool ok(std::string_view command, const nlohmann::ordered_json& params) {
    return app_.run(command, params).has_value();
  }

  // One full-HD frame: `docked` draws inside the main window, `floating`
  // after it (windows of their own).
  void frame(const std::function<void()>& docked, const std::function<void()>& floating = {}) {
    ImGui_ImplNull_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0F / 60.0F;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (docked) docked();
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::End();
    if (floating) floating();
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  }

 private:
  ImGuiContext* context_;
  davud_ui::SoundApp app_;
};

// The budget, and the vertices of the last frame drawn: what the frame
// handed on to the GPU.
void report(benchmark::State& state) {
  state.counters["budget_ms"] = kBudgetMs;
  if (const ImDrawData* drawn = ImGui::GetDrawData()) state.counters["vertices"] = drawn->TotalVtxCount;
}

template <typename Draw>
void run(benchmark::State& state, Draw draw) {
  for (int i = 0; i < 3; ++i) draw();  // fonts and caches settle
  for (auto _ : state) draw();
  report(state);
}

// The NoteGrid docked over the whole area, the 50,000-note clip at a zoom of
// 1 (the whole clip in view, as it opens) and 64 (the closest: about 12 bars).
void BM_NoteGrid50kNotes(benchmark::State& state) {
  Pass pass;
  auto& app = pass.app();
  const auto draw = [&] {
    pass.frame([&] {
      davud_ui::panels::midi_editor::show(davud_ui::frame::midi_editor_host(app), {0.0F, 0.0F, kWidth, kHeight});
    });
  };
  draw();  // the clip becomes the editor's target, which resets the view
  app.midi_editor->zoom = static_cast<float>(state.range(0));
  run(state, draw);
  if (app.midi_editor->zoom != static_cast<float>(state.range(0))) state.SkipWithError("the zoom did not hold");
  state.counters["notes"] = kNotes;
}
BENCHMARK(BM_NoteGrid50kNotes)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

// The Score Editor window over the same clip.
void BM_ScoreEditor50kNotes(benchmark::State& state) {
  Pass pass;
  pass.app().state.show_score = true;
  run(state, [&] { pass.frame({}, [&] { davud_ui::panels::score_editor::show(pass.app().core, pass.kit()); }); });
  if (!pass.app().state.show_score) state.SkipWithError("the Score Editor closed");
}
BENCHMARK(BM_ScoreEditor50kNotes)->Unit(benchmark::kMillisecond);

// The Clip Library listing the source and all 20,000 clips.
void BM_ClipLibrary20kClips(benchmark::State& state) {
  Pass pass;
  run(state, [&] { pass.frame([&] { davud_ui::panels::clips::clip_list(pass.app().core, *pass.app().dialogs); }); });
  state.counters["rows"] =
      static_cast<double>(davud_ui::panels::clips::clip_rows(pass.app().engine.session(), "").size());
}
BENCHMARK(BM_ClipLibrary20kClips)->Unit(benchmark::kMillisecond);

// Five seven-band EQ windows open at once, one per track.
void BM_FiveEqWindows(benchmark::State& state) {
  Pass pass;
  auto& app = pass.app();
  for (int t = 0; t < kEqWindows; ++t) {
    const std::uint64_t track = 100 + static_cast<std::uint64_t>(t) * (kClipsPerTrack + 1);
    if (!pass.ok("mix.insert", {{"track", track}, {"slot", 0}, {"plugin", "eq_7band"}})) {
      state.SkipWithError("mix.insert failed");
      return;
    }
    app.state.plugin_windows.emplace_back(track, 0);
  }
  run(state, [&] {
    pass.frame({},
               [&] { davud_ui::panels::plugins::processor_windows(davud_ui::frame::processor_host(app), pass.kit()); });
  });
  if (app.state.plugin_windows.size() != kEqWindows) state.SkipWithError("an EQ window closed");
}
BENCHMARK(BM_FiveEqWindows)->Unit(benchmark::kMillisecond);

// The Undo History after 500 renames: each iteration jumps 500 steps (back,
// then forward again, as a click on the far row does) and draws the panel.
void BM_UndoHistoryJump500(benchmark::State& state) {
  Pass pass;
  auto& app = pass.app();
  app.engine.set_history_limit(kHistorySteps + 10);
  for (int i = 0; i < kHistorySteps; ++i) {
    if (!pass.ok("track.rename", {{"track", kMidiTrack}, {"name", "Keys " + std::to_string(i + 1)}})) {
      state.SkipWithError("track.rename failed");
      return;
    }
  }
  const std::size_t steps = app.engine.undo_history().size();
  const auto draw = [&] { pass.frame([&] { davud_ui::panels::history::undo_history(app.core); }); };
  for (int i = 0; i < 3; ++i) draw();
  // A first jump there and back proves the steps travel.
  davud_ui::panels::history::travel(app.core, -kHistorySteps);
  const bool back = app.engine.undo_history().empty();
  davud_ui::panels::history::travel(app.core, kHistorySteps);
  if (!back || app.engine.undo_history().size() != steps) {
    state.SkipWithError("the jump did not travel 500 steps");
    return;
  }
  std::int64_t direction = -1;
  for (auto _ : state) {
    davud_ui::panels::history::travel(app.core, direction * kHistorySteps);
    draw();
    direction = -direction;
  }
  report(state);
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_UndoHistoryJump500)->Unit(benchmark::kMillisecond);

// The peer: a bare toolkit frame of the same size, one empty window.
void BM_BareFrame(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplNull_Init();
  for (auto _ : state) {
    ImGui_ImplNull_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::End();
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  }
  report(state);
  ImGui_ImplNull_Shutdown();
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_BareFrame)->Unit(benchmark::kMillisecond);

}  // namespace panels_bench_detail
