// The audio editor on a sox tone and a video lane with its film strip, on a
// real window (GLFW + OpenGL under Xvfb in the tests), in the light and the
// dark theme, driven by pointer events through the toolkit's queue: a
// selection, the cursor, the cut notice, the volume popup held at +6 dB and a
// Fade In being dragged. Each picture is written with the places its checker
// needs.
//
//   editor_shots DIR TONE.f32 MOVIE   writes DIR/<scene>-<theme>.ppm and DIR/geometry.json
//
// TONE.f32 is one second of two-channel 32-bit float audio at 48 kHz;
// MOVIE a 16:9 movie of at least two seconds.

#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/audio-io/buffer.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/ui/audio_editor/view.h"
#include "davud/ui/audio_editor/window.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/video_track/lane.h"
#include "davud/ui/video_track/pool.h"
#include "fake_window.h"
#include "support/offscreen_shots.h"

namespace editor_shots {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::Clip;
using Json = nlohmann::ordered_json;

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr std::int64_t kRate = 48'000;
constexpr std::int64_t kStart = 48'000;  // the clip plays from 1 s to 2 s
constexpr std::int64_t kLength = 48'000;
constexpr ClipId kClip{101};
constexpr ClipId kFilm{201};
constexpr SourceId kTone{7};
constexpr SourceId kMovie{8};
// The waveform area of an editor over the whole window.
constexpr float kL = 12.0F;
constexpr float kT = 122.0F;
constexpr float kR = kWidth - 12.0F;
constexpr float kB = kHeight - 38.0F;
// The video lane and the edit view over it: 100 samples a point from 0 at x 40.
constexpr float kOrigin = 40.0F;
constexpr double kSamplesPerPoint = 100.0;
const davud_ui::video_track::Rect kLane{40.0F, 300.0F, 1160.0F, 372.0F};
constexpr std::int64_t kFilmStart = 24'000;
constexpr std::int64_t kFilmLength = 72'000;

std::vector<float> read_floats(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// An application with one audio track holding the tone's clip and one video
// track holding a clip of the movie.
void seed(davud_ui::SoundApp& app, const std::vector<float>& tone, const std::string& movie) {
  (void)app.run("track.new", Json{{"kind", "audio"}, {"name", "Tone"}});
  (void)app.run("track.new", Json{{"kind", "video"}, {"name", "Film"}});
  auto& session = app.engine.session_mut();
  davud_model::source::Source source;
  source.id = kTone;
  source.name = "tone";
  source.channels = 2;
  source.frames = static_cast<std::uint64_t>(tone.size() / 2);
  source.sample_rate = kRate;
  session.sources.push_back(source);
  auto buffer = davud_audio_io::AudioBuffer::make(kRate, 2, tone.size() / 2);
  for (std::size_t f = 0; f < tone.size() / 2; ++f) {
    for (std::size_t c = 0; c < 2; ++c) buffer.channels[c][f] = tone[2 * f + c];
  }
  session.pool.insert(kTone, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  davud_model::source::VideoSource film;
  film.id = kMovie.value;
  film.name = "film";
  film.path = movie;
  film.width = 1920;
  film.height = 1080;
  film.frame_rate = 25.0;
  session.videos.push_back(film);
  auto put = [&](std::size_t track, Clip clip) {
    auto& owner = session.tracks.mut(track);
    owner.clipsets.at(owner.active_clipset).clips.push_back(std::move(clip));
  };
  put(0, Clip::audio(kClip, "Tone", kTone, 0, kStart, kLength));
  put(1, Clip::video(kFilm, "Film", kMovie, 0, kFilmStart, kFilmLength));
  session.edit.zoom.samples_per_px = kSamplesPerPoint;
  session.edit.zoom.scroll = 0;
}

// The pointer the scenes move, queued into every frame after the window
// system's own pointer.
struct Pointer {
  float x = 3.0F;
  float y = kHeight - 3.0F;
  bool down = false;
};

class Stage {
 public:
  Stage(davud_test::offscreen::Window& window, davud_ui::SoundApp& app) : window_(window), app_(app) {}

  davud_test::offscreen::Picture frame(const std::function<void()>& draw) {
    return window_.frame_after_input(
        [&] {
          ImGui::GetIO().AddMousePosEvent(pointer.x, pointer.y);
          ImGui::GetIO().AddMouseButtonEvent(0, pointer.down);
        },
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
          ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
          ImGui::Begin("##main", nullptr,
                       ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoBringToFrontOnFocus);
          ImGui::PopStyleVar();
          draw();
          ImGui::End();
        });
  }
  davud_test::offscreen::Picture editor_frame() {
    return frame([&] {
      if (app_.state.audio_editor_clip)
        davud_ui::audio_editor::show(app_.core, davud_ui::frame::audio_editor_host(app_), fake_);
    });
  }
  // Frames at rest for 0.7 s of the toolkit's clock, the last one kept: hover
  // texts have come up by then, and the cut notice still counts 5.
  davud_test::offscreen::Picture settle() {
    davud_test::offscreen::Picture picture;
    const double from = ImGui::GetTime();
    for (int i = 0; i < 4 || ImGui::GetTime() - from < 0.7; ++i) picture = editor_frame();
    return picture;
  }
  void move(float x, float y) {
    pointer.x = x;
    pointer.y = y;
    (void)editor_frame();
  }
  void press(bool down) {
    pointer.down = down;
    (void)editor_frame();
  }
  void park() {
    pointer = Pointer{};
    (void)editor_frame();
  }

  Pointer pointer;

 private:
  davud_test::offscreen::Window& window_;
  davud_ui::SoundApp& app_;
  davud_ui::testing::FakeWindow fake_;
};

// The selection on the tone's track.
void select(davud_ui::SoundApp& app, std::int64_t start, std::int64_t end, bool on_track = true) {
  auto& edit = app.engine.session_mut().edit;
  edit.selection = {start, end};
  edit.selected_tracks.clear();
  if (on_track) edit.selected_tracks.push_back(app.engine.session().tracks[0].id);
}

float x_of(const davud_ui::audio_editor::View& view, std::int64_t sample) {
  return davud_ui::audio_editor::x_of(view, kL, sample);
}

// Editor scenes of one theme, on a fresh application each time.
bool editor_scenes(davud_test::offscreen::Window& window, const std::filesystem::path& dir, const std::string& theme,
                   const std::vector<float>& tone, const std::string& movie, Json& geometry) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  seed(app, tone, movie);
  Stage stage(window, app);
  davud_ui::audio_editor::open(app.core, kClip);
  (void)stage.settle();
  const auto view = davud_ui::audio_editor::load_view(davud_ui::docking::kit_context(app.core).memory(), kClip);
  if (!view) {
    std::cerr << "the editor stored no view\n";
    return false;
  }
  Json& place = geometry[theme];
  place["area"] = {kL, kT, kR, kB};
  place["clip"] = {x_of(*view, kStart), x_of(*view, kStart + kLength)};
  auto write = [&](const std::string& scene, const davud_test::offscreen::Picture& picture) {
    return davud_test::offscreen::write_ppm(dir / (scene + "-" + theme + ".ppm"), picture);
  };

  select(app, kStart + 12'000, kStart + 36'000);
  if (!write("selection", stage.settle())) return false;
  place["selection"] = {x_of(*view, kStart + 12'000), x_of(*view, kStart + 36'000)};

  select(app, kStart + 24'000, kStart + 24'000);
  if (!write("cursor", stage.settle())) return false;
  place["cursor"] = x_of(*view, kStart + 24'000);

  select(app, 0, 0, false);
  app.state.cut_notice = std::pair{kClip.value, std::nan("")};
  if (!write("notice", stage.settle())) return false;
  place["notice"] = {kWidth / 2.0F - 60.0F, 96.0F - 12.0F};
  app.state.cut_notice.reset();
  (void)stage.settle();

  // The volume key in the middle of the controls row opens its fader; the
  // fader's cap, 87 points down its 174, is held 17.5 points up: +6 dB.
  stage.move(kWidth / 2.0F, 96.0F);
  stage.press(true);
  stage.press(false);
  stage.park();
  const float cap_x = kWidth / 2.0F;
  const float cap_y = 96.0F + 15.0F + 6.0F + 8.0F + 87.0F;
  stage.move(cap_x, cap_y);
  stage.press(true);
  stage.move(cap_x, cap_y - 10.0F);
  stage.move(cap_x, cap_y - 17.5F);
  if (!write("volume", stage.settle())) return false;
  place["volume"] = {cap_x, cap_y};
  // Back to 0 dB before letting go prints nothing; the key closes the fader.
  stage.move(cap_x, cap_y);
  stage.press(false);
  stage.move(kWidth / 2.0F, 96.0F);
  stage.press(true);
  stage.press(false);
  stage.park();

  // Fade In dragged from its key to the middle of the clip, near the top:
  // held, so the preview shows; letting go prints it, so it comes last.
  const float fade_x = x_of(*view, kStart + 24'000);
  stage.move(60.0F, 96.0F);
  stage.press(true);
  stage.move(200.0F, 300.0F);
  stage.move(fade_x, kT + 10.0F);
  if (!write("fade", stage.settle())) return false;
  place["fade"] = fade_x;
  stage.press(false);
  stage.park();
  place["status"] = app.status;
  return true;
}

// The film strip of the video track, once every visible thumbnail arrived.
bool lane_scene(davud_test::offscreen::Window& window, const std::filesystem::path& dir, const std::string& theme,
                const std::vector<float>& tone, const std::string& movie, Json& geometry) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  seed(app, tone, movie);
  Stage stage(window, app);
  const auto& session = app.engine.session();
  const auto& track = session.tracks[1];
  auto draw = [&] {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled(ImVec2(kLane.left, kLane.top), ImVec2(kLane.right, kLane.bottom), IM_COL32(60, 62, 66, 255));
    davud_ui::video_track::draw_lane(*app.video, painter, session, track, kOrigin, kLane);
  };
  const auto strip = davud_ui::video_track::strip_of(kLane, 1.0F, session.edit.flag("view.clip.name"));
  const davud_ui::video_track::LaneView view{kOrigin, 0, kSamplesPerPoint};
  const float inner_left = kOrigin + static_cast<float>(kFilmStart / kSamplesPerPoint) + 1.0F;
  const float inner_right = kOrigin + static_cast<float>((kFilmStart + kFilmLength) / kSamplesPerPoint) - 1.0F;
  const float tile_width = 16.0F / 9.0F * (strip->bottom - strip->top);
  const auto tiles = davud_ui::video_track::tiles_of(session, *track.clips().begin(), 0, view, inner_left, inner_right,
                                                      inner_left, inner_right, tile_width);
  const auto key = davud_ui::video_track::MovieKey::of(kMovie, movie);
  auto all_ready = [&] {
    std::size_t ready = 0;
    for (const auto& [thumb, slot] : app.video->thumbs()) {
      if (thumb.movie == key && std::holds_alternative<davud_ui::video_track::slot::Ready>(slot)) ++ready;
    }
    return ready >= tiles.size();
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!all_ready() && std::chrono::steady_clock::now() < until) (void)stage.frame(draw);
  davud_test::offscreen::Picture picture;
  for (int i = 0; i < 3; ++i) picture = stage.frame(draw);
  Json& place = geometry[theme]["lane"];
  place["ready"] = all_ready();
  place["strip"] = {strip->top, strip->bottom};
  place["clip"] = {inner_left, inner_right};
  for (const auto& tile : tiles) place["tiles"].push_back({tile.left, tile.right, tile.seconds});
  return davud_test::offscreen::write_ppm(dir / ("lane-" + theme + ".ppm"), picture);
}

int shots(const std::filesystem::path& dir, const std::filesystem::path& tone_file, const std::string& movie) {
  davud_test::offscreen::Window window("editor shots", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  const std::vector<float> tone = read_floats(tone_file);
  if (tone.size() < 2 * static_cast<std::size_t>(kLength)) {
    std::cerr << "the tone is shorter than a second\n";
    return 2;
  }
  Json geometry = Json::object();
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    const std::string theme = light ? "light" : "dark";
    if (!editor_scenes(window, dir, theme, tone, movie, geometry)) return 1;
    if (!lane_scene(window, dir, theme, tone, movie, geometry)) return 1;
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace editor_shots

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: editor_shots DIR TONE.f32 MOVIE\n";
    return 2;
  }
  return editor_shots::shots(argv[1], argv[2], argv[3]);
}
