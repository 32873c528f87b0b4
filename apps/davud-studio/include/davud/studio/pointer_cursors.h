#pragma once
// The pointer's shape on every OS window of the program, set from the
// toolkit's cursor of the frame. The toolkit's own platform layer knows only
// the shapes of its list, and on this GLFW only the straight ones: the
// program sets the pointer itself, with the crosshair past that list and the
// two diagonal resize arrows drawn as images.

#include <array>
#include <unordered_map>

struct GLFWcursor;
struct GLFWwindow;

namespace davud_studio::window {

// Pixels of a diagonal double arrow, `size` by `size` RGBA, white with a
// black edge on a clear ground, its hot spot at the centre: from the top left
// to the bottom right (`falling`), else from the top right to the bottom left.
inline constexpr int kDiagonalArrowSize = 17;
std::array<unsigned char, kDiagonalArrowSize * kDiagonalArrowSize * 4> diagonal_arrow(bool falling);

class PointerCursors {
 public:
  PointerCursors();  // after glfwInit
  ~PointerCursors();
  PointerCursors(const PointerCursors&) = delete;
  PointerCursors& operator=(const PointerCursors&) = delete;

  // Once per frame after ImGui::Render: the frame's cursor on each window of
  // the toolkit's viewports (hidden for the toolkit's "none").
  void apply();

 private:
  GLFWcursor* shape(int cursor) const;

  struct Shown {
    GLFWcursor* shape = nullptr;
    bool hidden = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  // Indexed by the toolkit's cursor number; the last one is the crosshair.
  std::array<GLFWcursor*, 12> shapes_{};
  std::unordered_map<GLFWwindow*, Shown> shown_;
};

}  // namespace davud_studio::window
