// The toolbar on a real window (GLFW + OpenGL under Xvfb in the tests),
// 1600 points wide, written as a picture in the light and the dark theme.
//
//   toolbar_shots DIR   writes DIR/toolbar-light.ppm and DIR/toolbar-dark.ppm

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/toolbar/strip.h"

namespace toolbar_shots {

// Size asked of GLFW, in screen coordinates. The picture takes its size from the framebuffer,
// which can have more pixels on a scaled display.
constexpr int kWidth = 1600;
constexpr int kHeight = 120;

// Owns the GLFW window, its GL context, the ImGui context and both backends. A null handle means
// that no ImGui context exists, so callers must test it before drawing.
struct Window {
  GLFWwindow* handle = nullptr;
  Window() {
    if (glfwInit() != GLFW_TRUE) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    handle = glfwCreateWindow(kWidth, kHeight, "toolbar", nullptr, nullptr);
    if (handle == nullptr) return;
    glfwSetWindowPos(handle, 0, 0);
    glfwMakeContextCurrent(handle);
    ImGui::CreateContext();
    // Without an ini file ImGui neither loads nor saves window state, so an earlier run cannot
    // change the picture.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(handle, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    davud_ui::fonts::install(*ImGui::GetCurrentContext(), true);
  }
  // Teardown runs in reverse: the backends still need the ImGui context and the current GL context
  // when they shut down.
  ~Window() {
    if (handle == nullptr) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(handle);
    glfwTerminate();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
};

// One frame of the toolbar at the window's top; the pixels, top row first.
std::vector<unsigned char> frame(Window& window, davud_ui::SoundApp& app, davud_kit::ui::Context& kit,
                                 davud_ui::toolbar::Toolbar& bar, int& fw, int& fh) {
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  // Begin reads the padding, so it can be popped straight after and does not reach windows opened
  // inside the toolbar.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar();
  davud_ui::toolbar::show(app, kit, bar);
  ImGui::End();
  ImGui::Render();
  glfwGetFramebufferSize(window.handle, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  std::vector<unsigned char> pixels(static_cast<std::size_t>(fw) * static_cast<std::size_t>(fh) * 3);
  // The read must come before the swap, after which the back buffer's contents are undefined.
  glReadBuffer(GL_BACK);
  // The default alignment of 4 would pad rows whose byte count is not a multiple of 4 and overrun
  // the tightly sized buffer: 1601 pixels make 4803 bytes, padded to 4804.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, fw, fh, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  std::vector<unsigned char> flipped(pixels.size());
  const std::size_t row = static_cast<std::size_t>(fw) * 3;
  // OpenGL's first row is the bottom one and PPM's is the top one; at a height of 120, output row
  // 0 comes from row 119.
  for (int y = 0; y < fh; ++y) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(fh - 1 - y)), row,
                flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  }
  glfwSwapBuffers(window.handle);
  return flipped;
}

int shots(const std::filesystem::path& dir) {
  // Declared first and so destroyed last: the kit, the app and the bar go while the ImGui context
  // still exists.
  Window window;
  if (window.handle == nullptr) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_kit::ui::Context kit(ImGui::GetCurrentContext());
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // A known state: loop playback on (a ring on Play), a clipped output at
  // -6 dB on the left and -20 dB on the right.
  (void)app.run("options.loop_playback", nlohmann::ordered_json::object());
  auto& master = app.passes.meters.master;
  // Meter values are linear amplitudes: 10^(-6/20) is about 0.501, and 0.1 is -20 dB.
  master.peak = {std::pow(10.0F, -6.0F / 20.0F), 0.1F};
  master.hold = {std::pow(10.0F, -6.0F / 20.0F), 0.1F};
  master.clip = true;
  davud_ui::toolbar::Toolbar bar;
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    int fw = 0;
    int fh = 0;
    std::vector<unsigned char> pixels;
    // Each call replaces the pixels, so the fifth frame is the one written; the four before it let
    // state carried between frames settle in the new theme.
    for (int i = 0; i < 5; ++i) pixels = frame(window, app, kit, bar, fw, fh);
    std::ofstream out(dir / (light ? "toolbar-light.ppm" : "toolbar-dark.ppm"), std::ios::binary);
    out << "P6\n" << fw << " " << fh << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // One check covers opening and writing, since a stream that failed to open stays failed. The
    // light picture comes first and remains if the dark one fails.
    if (!out) return 1;
  }
  return 0;
}

}  // namespace toolbar_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: toolbar_shots DIR\n";
    return 2;
  }
  return toolbar_shots::shots(argv[1]);
}
