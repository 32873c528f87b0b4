// Every setup and utility tool window on a real window (GLFW + OpenGL under
// Xvfb in the tests), drawn by the tool window set with one flag set at a
// time, written as a picture in the light and the dark theme together with
// the places of the window and of the controls it announced.
//
//   windows_shots DIR   writes DIR/<flag>-<theme>.ppm and DIR/geometry.json

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/panels/windows/tool_windows.h"
#include "davud/ui/sound_app.h"

namespace windows_shots {

constexpr int kWidth = 1000;
constexpr int kHeight = 760;

struct GlWindow {
  GLFWwindow* handle = nullptr;
  GlWindow() {
    if (glfwInit() != GLFW_TRUE) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    handle = glfwCreateWindow(kWidth, kHeight, "tool windows", nullptr, nullptr);
    if (handle == nullptr) return;
    glfwSetWindowPos(handle, 0, 0);
    glfwMakeContextCurrent(handle);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(handle, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    davud_ui::fonts::install(*ImGui::GetCurrentContext(), true);
  }
  ~GlWindow() {
    if (handle == nullptr) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(handle);
    glfwTerminate();
  }
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;
};

std::vector<unsigned char> frame(GlWindow& window, davud_ui::SoundApp& app, int& fw, int& fh) {
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  davud_ui::panels::windows::show(app, davud_ui::docking::kit_context(app));
  ImGui::Render();
  glfwGetFramebufferSize(window.handle, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  std::vector<unsigned char> pixels(static_cast<std::size_t>(fw) * static_cast<std::size_t>(fh) * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, fw, fh, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  std::vector<unsigned char> flipped(pixels.size());
  const std::size_t row = static_cast<std::size_t>(fw) * 3;
  for (int y = 0; y < fh; ++y) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(fh - 1 - y)), row,
                flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  }
  glfwSwapBuffers(window.handle);
  return flipped;
}

// A MIDI clip with three notes and an audio clip, both selected, and two tracks selected.
void seed(davud_ui::SoundApp& app) {
  using namespace davud_model;
  auto& session = app.engine.session_mut();
  auto keys = track::Track::create(TrackId{500}, "Keys", track::TrackKind::Midi, {}, {218, 136, 85});
  davud_midi::sequence::Sequence seq;
  for (const auto& [pitch, velocity] : std::vector<std::pair<int, int>>{{60, 100}, {64, 90}, {67, 80}}) {
    davud_midi::sequence::Note n;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.velocity = static_cast<std::uint8_t>(velocity);
    n.start = 480 * (pitch - 60);
    seq.notes.push_back(n);
  }
  keys.clipsets[0].clips.push_back(clip::Clip::midi(ClipId{501}, "Chords", 0, 96000, seq));
  auto drums = track::Track::create(TrackId{502}, "Drums", track::TrackKind::Audio, {}, {98, 120, 211});
  drums.clipsets[0].clips.push_back(clip::Clip::audio(ClipId{503}, "Kick", SourceId{1}, 0, 0, 48000));
  session.tracks.push_back(keys);
  session.tracks.push_back(drums);
  session.comments = "Mix notes";
  session.edit.selected_clips = {ClipId{501}, ClipId{503}};
  session.edit.selected_tracks = {TrackId{500}, TrackId{502}};
}

int shots(const std::filesystem::path& dir) {
  GlWindow window;
  if (window.handle == nullptr) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  seed(app);
  auto& kit = davud_ui::docking::kit_context(app);
  nlohmann::json geometry = nlohmann::json::object();
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const auto& row : davud_ui::panels::windows::tool_window_rows()) {
      const std::string name(row.title);
      for (const auto& other : davud_ui::panels::windows::tool_window_rows()) app.state.*other.flag = false;
      app.state.*row.flag = true;
      int fw = 0;
      int fh = 0;
      std::vector<unsigned char> pixels;
      for (int i = 0; i < 6; ++i) pixels = frame(window, app, fw, fh);
      nlohmann::json& place = geometry[light ? "light" : "dark"][name];
      for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (w->Active && !w->Hidden && std::string_view(w->Name).starts_with(name) && w->ParentWindow == nullptr) {
          place["window"] = {w->Pos.x, w->Pos.y, w->Size.x, w->Size.y};
        }
      }
      for (const auto& node : kit.access().nodes()) {
        place["controls"].push_back({{"label", node.label},
                                     {"rect", {node.rect.left, node.rect.top, node.rect.right, node.rect.bottom}},
                                     {"selected", node.selected}});
      }
      const std::string file = name + (light ? "-light.ppm" : "-dark.ppm");
      std::ofstream out(dir / file, std::ios::binary);
      out << "P6\n" << fw << " " << fh << "\n255\n";
      out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
      if (!out) return 1;
    }
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace windows_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: windows_shots DIR\n";
    return 2;
  }
  return windows_shots::shots(argv[1]);
}
