// A real GLFW + OpenGL window for test programs that draw ImGui frames and
// read them back as pictures (under Xvfb in the tests). One per program:
// it owns GLFW, the ImGui context and its backends.
#pragma once

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "davud/ui/look/fonts.h"

namespace davud_test::offscreen {

// Rows top to bottom, RGB bytes.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

class Window {
 public:
  Window(const char* title, int width, int height) {
    if (glfwInit() != GLFW_TRUE) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    handle_ = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (handle_ == nullptr) return;
    glfwSetWindowPos(handle_, 0, 0);
    glfwMakeContextCurrent(handle_);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(handle_, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    davud_ui::fonts::install(*ImGui::GetCurrentContext(), true);
  }
  ~Window() {
    if (handle_ == nullptr) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(handle_);
    glfwTerminate();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // False when no window system answered (no display): callers exit with 2.
  [[nodiscard]] bool ok() const { return handle_ != nullptr; }

  // With the pointer kept away, nothing is drawn hovered whatever the real
  // pointer does.
  void keep_pointer_away(bool away) { pointer_away_ = away; }

  // One ImGui frame around `draw`, rendered and read back.
  template <typename Draw>
  Picture frame(Draw&& draw) {
    return frame_after_input([] {}, std::forward<Draw>(draw));
  }

  // The same, with `input` queuing the program's own pointer and key events
  // after the window system's, so that they decide this frame's input.
  template <typename Input, typename Draw>
  Picture frame_after_input(Input&& input, Draw&& draw) {
    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (pointer_away_) ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    std::forward<Input>(input)();
    ImGui::NewFrame();
    std::forward<Draw>(draw)();
    ImGui::Render();
    Picture picture;
    glfwGetFramebufferSize(handle_, &picture.width, &picture.height);
    glViewport(0, 0, picture.width, picture.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const std::size_t row = static_cast<std::size_t>(picture.width) * 3;
    std::vector<unsigned char> bottom_up(row * static_cast<std::size_t>(picture.height));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    picture.rgb.resize(bottom_up.size());
    for (int y = 0; y < picture.height; ++y) {
      const auto from = static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(picture.height - 1 - y));
      std::copy_n(bottom_up.begin() + from, row,
                  picture.rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
    }
    glfwSwapBuffers(handle_);
    return picture;
  }

 private:
  GLFWwindow* handle_ = nullptr;
  bool pointer_away_ = false;
};

inline bool write_ppm(const std::filesystem::path& file, const Picture& picture) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return static_cast<bool>(out);
}

}  // namespace davud_test::offscreen
