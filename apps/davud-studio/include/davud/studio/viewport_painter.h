#pragma once
// Draws the OS windows of the toolkit's viewports other than the main one,
// each only when it would show something other than what it shows now. A
// window's pixels stay on the screen until it is drawn again, and under a
// software renderer every window drawn costs a fill of its whole area: with
// a dozen OS windows open, redrawing the unchanged ones made every frame a
// dozen times dearer.
//
// A window is drawn again when its drawing changed (the bytes of its draw
// lists, its place, size and scale, and how often each texture it shows was
// filled: a video frame goes into the same texture), when it shows a
// texture the toolkit does not list or runs a draw callback (either can
// change its pixels under the same drawing), and when the window system lost
// its pixels (uncovered, restored, mapped: GLFW's refresh callback, which the
// painter installs on each window with the window's user pointer pointing at
// itself).
//
// The main window follows the same rule through `main_unchanged`: the loop
// paints it and swaps its buffers only when it would show something else,
// or when a capture wants its pixels.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

struct GLFWwindow;
struct ImDrawData;
struct ImTextureData;

namespace davud_studio::window {

class ViewportPainter {
 public:
  ViewportPainter() = default;
  ViewportPainter(const ViewportPainter&) = delete;
  ViewportPainter& operator=(const ViewportPainter&) = delete;

  // After ImGui::Render and before the renderer takes the frame's texture
  // updates: notes which textures are filled anew.
  void note_textures();
  // In place of ImGui::RenderPlatformWindowsDefault, after UpdatePlatformWindows.
  void paint();
  // Whether the main window's drawing, painted with `clear` behind it into a
  // framebuffer of `width` x `height`, is what it showed after the frame it
  // was last painted in, so that it need not be painted again; notes it.
  // `exposed`: the window system lost its pixels since.
  bool main_unchanged(const ImDrawData* drawing, const std::array<float, 4>& clear, int width, int height,
                      bool exposed);

 private:
  // What a viewport's drawing looks like; none when its pixels can change
  // under the same drawing, so that it is drawn every frame.
  std::optional<std::uint64_t> fingerprint(const ImDrawData* drawing) const;

  struct Shown {
    GLFWwindow* handle = nullptr;
    std::optional<std::uint64_t> drawing;  // none: drawn every frame
  };
  static void on_refresh(GLFWwindow* handle);

  std::unordered_map<unsigned, Shown> shown_;  // by viewport id
  std::optional<std::uint64_t> main_shown_;    // none: painted whatever it draws
  std::unordered_set<GLFWwindow*> exposed_;
  // How many times each texture the toolkit lists was created or filled.
  std::unordered_map<const ImTextureData*, std::uint64_t> fills_;
};

}  // namespace davud_studio::window
