#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_null.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/io/import.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/studio/frame_damage.h"
#include "davud/studio/moving_layer.h"
#include "davud/studio/png.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/hidden_fills.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/window.h"

namespace ui_frame_bench_detail {

// A window that is never shown: the passes may ask it anything.
class QuietWindow final : public davud_ui::Window {
 public:
  void send_title(const std::string&) override {}
  void send_close() override {}
  void send_cancel_close() override {}
  void request_repaint() override {}
  void request_capture(davud_kit::capture::Callback) override {}
  bool close_requested() const override { return false; }
  std::optional<bool> focused() const override { return true; }
  bool maximized() const override { return false; }
  std::optional<std::array<float, 2>> inner_size() const override { return size; }
  float zoom_factor() const override { return 1.0f; }
  double input_time() const override { return now; }
  std::map<std::string, std::string>& memory() override { return slots; }
  double now = 0.0;
  std::array<float, 2> size{1920, 1080};
  std::map<std::string, std::string> slots;
};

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

std::unique_ptr<davud_ui::SoundApp> app_with_tracks(int count) {
  auto app = std::make_unique<davud_ui::SoundApp>(davud_engine::Engine{}, nullptr, davud_ui::services::Services{});
  app->system_fonts = false;
  for (int i = 0; i < count; ++i) {
    if (!app->run("track.new", {{"name", "Track " + std::to_string(i + 1)}})) std::abort();
  }
  return app;
}

void BM_SoundAppFrame_500Tracks(benchmark::State& state) {
  Headless headless;
  auto app = app_with_tracks(500);
  QuietWindow window;
  auto frame = [&] {
    ImGui_ImplNull_NewFrame();
    davud_ui::RawInput input;
    app->raw_input_hook(window, input);
    ImGui::NewFrame();
    app->guarded([&] { app->logic(window); });
    app->guarded([&] { app->ui(window); });
    ImGui::Render();
    window.now += 1.0 / 60.0;
  };
  // Fonts and the theme settle in the first frames.
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_SoundAppFrame_500Tracks)->Unit(benchmark::kMicrosecond);

// Pixels the rasteriser fills for a frame's triangles, each clipped to its
// command's clip rectangle (by its bounding box): on software OpenGL a frame
// costs about what it covers, so the total over the window's area is the
// overdraw. With DAVUD_BENCH_COVERAGE set, the draw lists that cover most are
// printed once, to find what need not be drawn.
struct Coverage {
  double pixels = 0.0;
  std::vector<std::pair<std::string, double>> lists;
};

Coverage coverage(const ImDrawData& data) {
  Coverage out;
  for (const ImDrawList* list : data.CmdLists) {
    double covered = 0.0;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;
      const ImVec4 clip = cmd.ClipRect;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImVec2 a = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])].pos;
        const ImVec2 b = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + 1)])].pos;
        const ImVec2 c = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + 2)])].pos;
        const double area = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
        const double x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
        const double y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
        const double box = (x1 - x0) * (y1 - y0);
        const double cw = std::max(0.0, std::min<double>(x1, clip.z) - std::max<double>(x0, clip.x));
        const double ch = std::max(0.0, std::min<double>(y1, clip.w) - std::max<double>(y0, clip.y));
        covered += box > 0.0 ? area * (cw * ch) / box : 0.0;
      }
    }
    out.pixels += covered;
    out.lists.emplace_back(list->_OwnerName != nullptr ? list->_OwnerName : "?", covered);
  }
  return out;
}

enum class Shown { Edit, Console, Score };

// The whole application at 1600x1000 with 64 stereo tracks, as the program
// opens it on a screen of that size: the edit window, the console as main
// window, or the Score Editor over the edit window. Beside the main thread's
// time, the pixels handed to the rasteriser (overdraw) and vertices.
void BM_SoundAppFrame_64Tracks(benchmark::State& state) {
  Headless headless;
  ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
  auto app = app_with_tracks(64);
  app->gui_context = std::make_shared<davud_kit::ui::Context>(ImGui::GetCurrentContext());
  const auto shown = static_cast<Shown>(state.range(0));
  if (shown == Shown::Console && !app->run("window.mix", {})) std::abort();
  if (shown == Shown::Score && !app->run("window.score", {})) std::abort();
  QuietWindow window;
  window.size = {1600, 1000};
  davud_ui::look::OpaquePictures opaque_pictures;
  const davud_ui::look::OpaqueTexture opaque = [&](const ImTextureData* texture) { return opaque_pictures(texture); };
  auto frame = [&] {
    ImGui_ImplNull_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
    davud_ui::RawInput input;
    app->raw_input_hook(window, input);
    ImGui::NewFrame();
    app->guarded([&] { app->logic(window); });
    app->guarded([&] { app->ui(window); });
    ImGui::Render();
    // As the program's loop does before handing the frame to OpenGL.
    if (state.range(1) != 0) {
      opaque_pictures.frame(*ImGui::GetDrawData());
      (void)davud_ui::look::drop_hidden_fills(*ImGui::GetDrawData(), opaque);
    }
    window.now += 1.0 / 30.0;
  };
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : state) frame();
  const Coverage covered = coverage(*ImGui::GetDrawData());
  state.counters["budget_ms"] = shown == Shown::Edit ? 1000.0 / 30.0 : 1000.0 / 60.0;
  state.counters["overdraw"] = covered.pixels / (1600.0 * 1000.0);
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
  if (std::getenv("DAVUD_BENCH_COVERAGE") != nullptr) {
    auto lists = covered.lists;
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < lists.size() && i < 15; ++i) {
      std::fprintf(stderr, "  %-50s %6.3f windows\n", lists[i].first.c_str(), lists[i].second / (1600.0 * 1000.0));
    }
  }
}
BENCHMARK(BM_SoundAppFrame_64Tracks)
    ->ArgNames({"edit0_console1_score2", "hidden_dropped"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The project of the open bench: stereo tracks, each playing 60 s of noise
// from the start (one decoded audio shared by all, as the frame only reads
// its overview), fitted to the 1600x1000 window, with the cursor moving as
// it does while playing, on the null backend.
class PlayingEditWindow {
 public:
  explicit PlayingEditWindow(int tracks) : app_(app_with_tracks(tracks)) {
    ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
    app_->gui_context = std::make_shared<davud_kit::ui::Context>(ImGui::GetCurrentContext());
    davud_audio_io::AudioBuffer noise = davud_audio_io::AudioBuffer::make(48000, 2, kFrames);
    std::uint32_t seed = 1;
    for (auto& channel : noise.channels) {
      for (float& sample : channel) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f * 0.1f;
      }
    }
    const auto audio = std::make_shared<const davud_model::source::SourceAudio>(std::move(noise));
    auto& session = app_->engine.session_mut();
    for (std::size_t t = 0; t < session.tracks.size(); ++t) {
      // Appended, not "T" + string: GCC 12 warns falsely (-Wrestrict) there.
      const std::string name = std::string("T").append(std::to_string(t + 1));
      const auto source = davud_engine::io::import::add_source_audio(session, name + ".wav", audio, std::nullopt,
                                                                      davud_audio_io::FileFormat::Wav);
      auto& track = session.tracks.mut(t);
      track.clipsets[track.active_clipset].clips.push_back(davud_model::clip::Clip::audio(
          session.new_clip_id(), name, source, 0, 0, static_cast<std::int64_t>(kFrames)));
    }
    if (!app_->run("view.zoom_fit", {})) std::abort();
    window_.size = {1600, 1000};
  }
  // One frame; `judge` sees the drawing as the window's painting does, before its hidden fills are dropped.
  void frame(const std::function<void(ImDrawData&)>& judge = {}) {
    ImGui_ImplNull_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
    davud_ui::RawInput input;
    app_->raw_input_hook(window_, input);
    ImGui::NewFrame();
    app_->guarded([&] { app_->logic(window_); });
    app_->guarded([&] { app_->ui(window_); });
    ImGui::Render();
    if (judge) judge(*ImGui::GetDrawData());
    opaque_pictures_.frame(*ImGui::GetDrawData());
    const davud_ui::look::OpaqueTexture opaque = [&](const ImTextureData* texture) {
      return opaque_pictures_(texture);
    };
    (void)davud_ui::look::drop_hidden_fills(*ImGui::GetDrawData(), opaque);
    window_.now += 1.0 / 30.0;
    cursor_ += 1600;  // a thirtieth of a second at 48 kHz
    (void)app_->engine.execute("transport.locate", {{"at", cursor_ % static_cast<std::int64_t>(kFrames)}});
  }

 private:
  static constexpr std::size_t kFrames = 60 * 48000;
  Headless headless_;
  std::unique_ptr<davud_ui::SoundApp> app_;
  QuietWindow window_;
  davud_ui::look::OpaquePictures opaque_pictures_;
  std::int64_t cursor_ = 0;
};

// One edit-window frame of 64 tracks: the main thread's cost of a frame with
// drawing left out.
void BM_SoundAppFrame_64TracksOfAudio(benchmark::State& state) {
  PlayingEditWindow window(64);
  for (int i = 0; i < 5; ++i) window.frame();
  for (auto _ : state) window.frame();
  state.counters["budget_ms"] = 4.0;
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_SoundAppFrame_64TracksOfAudio)->Unit(benchmark::kMillisecond);

// The same with 8 tracks, as the playing bench plays them.
void BM_SoundAppFrame_8TracksOfAudio(benchmark::State& state) {
  PlayingEditWindow window(8);
  for (int i = 0; i < 5; ++i) window.frame();
  for (auto _ : state) window.frame();
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_SoundAppFrame_8TracksOfAudio)->Unit(benchmark::kMillisecond);

// What the window's painting spends on each frame of the 8 tracks playing
// to find the parts it changed, to keep the drawing for the next frame's
// comparison and to narrow it to those parts; the frame itself is not timed.
void BM_FrameDamage_8TracksPlaying(benchmark::State& state) {
  PlayingEditWindow window(8);
  davud_studio::window::FrameDamage damage;
  const std::array<float, 4> clear{0.0F, 0.0F, 0.0F, 1.0F};
  std::size_t parts = 0;
  std::size_t triangles = 0;  // handed to the rasteriser
  std::size_t draws = 0;      // draw calls they take
  davud_studio::window::MovingLayer moving;
  const auto judge = [&](ImDrawData& drawing) {
    // The play cursor is drawn apart, over the pixels saved from under it.
    moving.take(drawing, 1600, 1000);
    const auto changed = damage.changed(drawing, clear, 1600, 1000);
    parts += changed ? changed->size() : 0;
    damage.painted(drawing, clear, 1600, 1000);
    if (changed && !changed->empty()) {
      const davud_studio::window::Restricted within(drawing, *changed, &damage);
      for (const ImDrawList* list : drawing.CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
          triangles += cmd.ElemCount / 3;
          draws += cmd.ElemCount > 0 ? 1 : 0;
        }
      }
    }
    if (moving.pixels()) {
      for (const ImDrawCmd& cmd : moving.drawing().CmdLists[0]->CmdBuffer) {
        triangles += cmd.ElemCount / 3;
        draws += cmd.ElemCount > 0 ? 1 : 0;
      }
    }
  };
  for (int i = 0; i < 5; ++i) window.frame(judge);
  for (auto _ : state) {
    state.PauseTiming();
    window.frame([&](ImDrawData& drawing) {
      state.ResumeTiming();
      judge(drawing);
      state.PauseTiming();
    });
    state.ResumeTiming();
  }
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
  state.counters["parts_per_frame"] =
      benchmark::Counter(static_cast<double>(parts), benchmark::Counter::kAvgIterations);
  state.counters["triangles_per_frame"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kAvgIterations);
  state.counters["draws_per_frame"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameDamage_8TracksPlaying)->Unit(benchmark::kMicrosecond);


// Peer: Dear ImGui alone drawing a window of 500 rows.
void BM_ImGuiFrame_500Rows(benchmark::State& state) {
  Headless headless;
  auto frame = [] {
    ImGui_ImplNull_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    for (int i = 0; i < 500; ++i) ImGui::Text("Track %d", i + 1);
    ImGui::End();
    ImGui::Render();
  };
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_ImGuiFrame_500Rows)->Unit(benchmark::kMicrosecond);

// The system's files as they are, or without any of the symbol faces: the
// start-up's font work with and without the face that ends every family.
class FilesWithoutSymbols final : public davud_ui::fonts::FileSource {
 public:
  explicit FilesWithoutSymbols(bool hide) : hide_(hide) {}
  std::optional<std::uint64_t> size(std::string_view path) override {
    return hidden(path) ? std::nullopt : files_.size(path);
  }
  std::optional<std::vector<unsigned char>> read(std::string_view path) override {
    return hidden(path) ? std::nullopt : files_.read(path);
  }
  std::optional<davud_ui::fonts::FileBytes> hold(std::string_view path) override {
    return hidden(path) ? std::nullopt : files_.hold(path);
  }

 private:
  bool hidden(std::string_view path) const {
    if (!hide_) return false;
    const auto symbols = davud_ui::fonts::symbol_candidates();
    return std::any_of(symbols.begin(), symbols.end(), [&](const auto& c) { return c.path == path; });
  }
  bool hide_;
  davud_ui::fonts::SystemFiles files_;
};

// What the start costs in fonts: the set built from the system's files and
// handed to a fresh toolkit context, and the first frame that lays the
// Browser's rows (a folder mark, a file mark) into the atlas. Argument 1
// with the symbol face, 0 without it.
void BM_FontSetAndFirstRows(benchmark::State& state) {
  FilesWithoutSymbols files(state.range(0) == 0);
  for (auto _ : state) {
    Headless headless;
    auto definitions = davud_ui::fonts::definitions(true, davud_ui::fonts::toolkit_defaults(),
                                                     davud_ui::i18n::Lang::En, files);
    davud_ui::fonts::install(*ImGui::GetCurrentContext(), definitions);
    ImGui_ImplNull_NewFrame();
    ImGui::NewFrame();
    ImGui::Begin("Browser");
    ImGui::TextUnformatted("\xF0\x9F\x93\x81 Samples");
    ImGui::TextUnformatted("\xF0\x9F\x94\x8A saz.wav");
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
}
BENCHMARK(BM_FontSetAndFirstRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 1920x1080 frame that looks like the window: flat panels, lighter strips
// and rows of small glyph-like marks.
std::vector<std::uint8_t> window_like_frame(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t shade = (y / 24) % 2 ? 38 : 46;
      if (x < 260) shade = 30;
      const bool glyph_row = (y % 24) > 6 && (y % 24) < 17;
      noise = noise * 1664525u + 1013904223u;
      if (glyph_row && (x % 200) < 120 && (noise >> 28) < 6) shade = 210;
      auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = shade;
      p[1] = shade;
      p[2] = static_cast<std::uint8_t>(shade + 6);
      p[3] = 255;
    }
  }
  return pixels;
}

void BM_ScreenshotPng_1920x1080(benchmark::State& state) {
  const auto pixels = window_like_frame(1920, 1080);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = davud_studio::png::encode_rgba(1920, 1080, pixels, 1920 * 4);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScreenshotPng_1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: ffmpeg encoding the same raw frame to PNG (its start-up included).
void BM_FfmpegPng_1920x1080(benchmark::State& state) {
  if (std::system("command -v ffmpeg >/dev/null") != 0) {
    state.SkipWithError("ffmpeg is needed");
    return;
  }
  const auto pixels = window_like_frame(1920, 1080);
  const auto folder = std::filesystem::temp_directory_path() / ("davud-bench-png-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto raw = folder / "frame.rgba";
  const auto png = folder / "frame.png";
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(pixels.data()),
                                             static_cast<std::streamsize>(pixels.size()));
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -i '" + raw.string() +
                              "' -frames:v 1 '" + png.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
  std::error_code ignored;
  state.counters["png_bytes"] = static_cast<double>(std::filesystem::file_size(png, ignored));
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_FfmpegPng_1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace ui_frame_bench_detail
