// A small gallery of the widget kit on a real window (GLFW + OpenGL under
// Xvfb in the tests).
//
//   widget_gallery shots DIR   draws the gallery in the light and the dark
//                              theme and writes DIR/gallery-light.ppm and
//                              DIR/gallery-dark.ppm
//   widget_gallery own DIR     opens the main window at (100, 50), 1000 x 700,
//                              with a tool window in an OS window of its own,
//                              prints "ready" and keeps drawing until DIR/done
//                              appears (or 30 s pass)

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/ui/form/form.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/faders.h"
#include "davud/ui/widgets/knobs.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/surround_panner.h"
#include "davud/ui/widgets/toggles.h"
#include "davud/ui/widgets/window.h"

namespace gallery {

namespace w = davud_ui::widgets;

// Owns one GLFW window with its OpenGL backend, ImGui context and kit context. The constructor
// only stores the geometry; open() must have returned true before kit() or frame() is used, since
// both dereference what it creates. Copying is deleted because two owners would tear the same
// window and contexts down twice.
class Program {
 public:
  Program(int x, int y, int width, int height) : x_(x), y_(y), width_(width), height_(height) {}
  // Tears down in the reverse order of open(). The kit context was built on the ImGui context, so
  // it goes first; both backends keep data in the ImGui context and the renderer frees OpenGL
  // objects, so they shut down while that context and the window still exist.
  ~Program() {
    if (window_ == nullptr) return;
    kit_.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool open() {
    if (glfwInit() != GLFW_TRUE) return false;
    // Hints affect the next glfwCreateWindow, so they come before it. Version 3.3 core matches the
    // "#version 330 core" given to the renderer below.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(width_, height_, "widget gallery", nullptr, nullptr);
    if (window_ == nullptr) return false;
    glfwSetWindowPos(window_, x_, y_);
    // The renderer backend issues OpenGL calls, which need a current context on this thread.
    glfwMakeContextCurrent(window_);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name stops ImGui from loading or saving window places, so no run inherits a layout
    // from an earlier one.
    io.IniFilename = nullptr;
    // Lets a window that leaves the main one become an OS window of its own; "own" mode depends on
    // it. With this flag ImGui positions are desktop coordinates, not offsets within the main
    // window.
    io.ConfigFlags |= ImGuiConfigFlags_ViewportsEnable;
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    davud_ui::fonts::install(*ImGui::GetCurrentContext(), true);
    kit_ = std::make_unique<davud_kit::ui::Context>(ImGui::GetCurrentContext());
    return true;
  }

  davud_kit::ui::Context& kit() { return *kit_; }

  // One frame; with `capture` the main window's pixels (top row first, RGB).
  void frame(const std::function<void()>& ui, std::vector<unsigned char>* capture = nullptr) {
    // Events are polled first so this frame sees them. The backends' NewFrame calls supply display
    // size, time and input, so they must precede ImGui::NewFrame.
    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    const ImGuiViewport* main = ImGui::GetMainViewport();
    // Makes the "main" window cover the main viewport exactly. Its origin is main->Pos rather than
    // (0, 0), because positions are desktop coordinates: in "own" mode the window is asked to sit
    // at (100, 50).
    ImGui::SetNextWindowPos(main->Pos);
    ImGui::SetNextWindowSize(main->Size);
    ImGui::SetNextWindowViewport(main->ID);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("main", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoDocking);
    // Begin has already taken the zero padding, so popping here gives windows and children opened
    // by ui() the theme's padding again.
    ImGui::PopStyleVar();
    ui();
    ImGui::End();
    ImGui::Render();
    // The framebuffer is measured in pixels and can differ from the window size on a scaled
    // display, so the viewport and the capture use this size.
    int fw = 0;
    int fh = 0;
    glfwGetFramebufferSize(window_, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The pixels are read before the swap, after which the back buffer's contents are undefined.
    if (capture != nullptr) {
      std::vector<unsigned char> pixels(static_cast<std::size_t>(fw) * static_cast<std::size_t>(fh) * 3);
      glReadBuffer(GL_BACK);
      // The default alignment of 4 would pad rows: 10 pixels take 30 bytes but would be stored as
      // 32. Alignment 1 keeps each row at exactly fw * 3 bytes, as the buffer size assumes.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, fw, fh, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
      capture->assign(pixels.size(), 0);
      const std::size_t row = static_cast<std::size_t>(fw) * 3;
      // OpenGL returns the bottom row first, so rows are copied in reverse: with fh = 580, output
      // row 0 comes from row 579.
      for (int y = 0; y < fh; ++y) {
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * (fh - 1 - y)), row,
                    capture->begin() + static_cast<std::ptrdiff_t>(row * y));
      }
      captured_width_ = fw;
      captured_height_ = fh;
    }
    // Creates, moves and draws the OS windows of the other viewports, which needs the finished
    // ImGui::Render. Drawing them can leave another context current, so the main one is made
    // current again before the swap and the next frame.
    ImGui::UpdatePlatformWindows();
    ImGui::RenderPlatformWindowsDefault();
    glfwMakeContextCurrent(window_);
    glfwSwapBuffers(window_);
  }

  // The header takes its size from the last captured frame, so `rgb` must be that frame's pixels
  // or header and data disagree. If the file can't be opened the stream is already failed, the
  // writes do nothing and the result is false.
  bool write_ppm(const std::filesystem::path& path, const std::vector<unsigned char>& rgb) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << captured_width_ << " " << captured_height_ << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return static_cast<bool>(out);
  }

 private:
  int x_, y_, width_, height_;
  GLFWwindow* window_ = nullptr;
  // Held by pointer because it can't be built until open() has an ImGui context, and must be gone
  // before that context is destroyed.
  std::unique_ptr<davud_kit::ui::Context> kit_;
  int captured_width_ = 0;
  int captured_height_ = 0;
};

// The widgets at fixed places; the screenshot checker knows these numbers.
struct Gallery {
  // Borrowed from Program, which must outlive the gallery.
  davud_kit::ui::Context& kit;
  // The widgets are redrawn from these values each frame, so they live here rather than inside
  // draw().
  float volume = 0.0F;
  float pan = 0.3F;
  bool box_a = true;
  bool box_b = false;
  double gain = 3.5;
  bool metronome = true;
  std::uint32_t voices = 4;
  std::string mode = "stereo";

  void draw() {
    // The coordinates below are screen positions. They equal places in the picture because shots()
    // asks for its window at (0, 0).
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // Faders: a wide one with labels at 0 dB, a narrow one at -20 dB.
    w::fader(kit, {20, 20, 60, 272}, volume, 101, "Volume");
    w::fader(kit, {70, 20, 90, 272}, -20.0F, 102, "Narrow");
    // Meters: full scale with a lit clip light; -20 dBFS with a hold at -6.
    w::meter(kit, {110, 20, 122, 272}, 1.0F, 1.0F, true);
    // Meters take linear amplitude while the faders above take decibels: 20 x log10(0.1) = -20 dB,
    // and 20 x log10(0.5) is about -6 dB.
    w::meter(kit, {130, 20, 142, 272}, 0.1F, 0.5F, false);
    // Uses the same rect as the meter above it, so the two share one vertical range.
    w::meter_scale(painter, {130, 20, 142, 272}, 146.0F);
    const float levels[] = {0.9F, 0.5F, 0.2F};
    const std::string labels[] = {"L", "R", "Centre"};
    w::multi_meter(kit, {180, 20, 212, 272}, levels, labels, false);
    // Knobs.
    w::knob_3d(painter, {260, 60}, 24, w::knob_angle(0.7F), std::nullopt, {232, 236, 248, 255});
    w::knob_flat(painter, {330, 60}, 24, w::knob_angle(0.25F), std::nullopt, {62, 116, 180, 255});
    // Unlike the two knobs painted at a given centre, this one is placed at the layout cursor,
    // which must be set first.
    ImGui::SetCursorScreenPos(ImVec2(380, 30));
    w::pan_knob(kit, 60, pan, "Pan");
    // Painted surfaces.
    w::bevel_face(painter, {240, 120, 320, 150}, 5.0F, {90, 120, 200, 255}, false);
    w::bevel_face(painter, {330, 120, 410, 150}, 5.0F, {90, 120, 200, 255}, true);
    w::vgradient(painter, {420, 120, 470, 150}, {255, 0, 0, 255}, {0, 0, 255, 255});
    w::chrome_cap_across(kit, painter, {240, 170, 288, 195}, 300.0F);
    w::writing_veil(painter, {360, 165, 460, 200}, 4.0F);
    // Toggles and fields.
    ImGui::SetCursorScreenPos(ImVec2(240, 220));
    w::text_toggle(kit, 30, 20, "M", true, {200, 40, 40, 255}, "Mute");
    ImGui::SameLine();
    w::text_toggle(kit, 30, 20, "S", false, {250, 208, 70, 255}, "Solo");
    ImGui::SameLine();
    w::rec_toggle(kit, 24, 20, true, "Record");
    ImGui::SameLine();
    w::icon_button(kit, 24, 24, "close", false, "Close");
    ImGui::SetCursorScreenPos(ImVec2(240, 250));
    w::selector_box_named(kit, 120, 20, "A rather long input name", {228, 231, 238, 255}, {"Input", "In", "Input"});
    ImGui::SetCursorScreenPos(ImVec2(240, 280));
    w::checkbox(kit, box_a, "Loop");
    w::checkbox(kit, box_b, "Click");
    // Surround panner.
    const std::vector<w::PannerSpeaker> speakers{{"L", -1, 1, false},  {"R", 1, 1, false},   {"C", 0, 1, false},
                                                 {"Ls", -1, -1, false}, {"Rs", 1, -1, false}, {"Ltf", -1, 1, true}};
    // Position, divergence and elevation are constants and the returned edit is dropped, so the
    // puck stays put.
    ImGui::SetCursorScreenPos(ImVec2(500, 20));
    w::surround_panner(kit, 100, speakers, 0.3F, 0.4F, 0.3F, true, 0.5F);
    // The form kit in a 400 x 240 region.
    ImGui::SetCursorScreenPos(ImVec2(20, 330));
    // EndChild must follow whatever BeginChild returns.
    ImGui::BeginChild("form", ImVec2(400, 240));
    davud_ui::form::caption(kit, "Playback");
    davud_ui::form::card(kit, [&] {
      davud_ui::form::slider(kit, gain, 0, 10, "Gain", "", "gain", {"dB", 1});
      davud_ui::form::switch_row(kit, metronome, "Metronome", "Clicks while recording");
      davud_ui::form::counter(kit, voices, {1, 16}, "Voices", "", "voices");
    });
    davud_ui::form::rule(kit);
    const std::vector<std::pair<std::string, std::string_view>> modes{{"mono", "Mono"}, {"stereo", "Stereo"}};
    // A value comes back just on a pick; without one `mode` stays as it was.
    if (auto picked = davud_ui::form::choice(kit, mode, modes)) mode = *picked;
    davud_ui::form::action(kit, "Open project", "From a folder", true);
    ImGui::EndChild();
  }
};

// Returns 2 without a window, 1 when a picture can't be written and 0 when both are.
int shots(const std::filesystem::path& dir) {
  Program program(0, 0, 720, 580);
  if (!program.open()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  // One gallery serves both themes, so widget values carry over from the light pass to the dark
  // one.
  Gallery g{program.kit()};
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    std::vector<unsigned char> pixels;
    // ImGui lays some things out from sizes measured in the previous frame, so four frames run
    // uncaptured and the fifth is kept.
    for (int i = 0; i < 4; ++i) program.frame([&] { g.draw(); });
    program.frame([&] { g.draw(); }, &pixels);
    if (!program.write_ppm(dir / (light ? "gallery-light.ppm" : "gallery-dark.ppm"), pixels)) return 1;
  }
  return 0;
}

// Returns 2 without a window, otherwise 0, whether DIR/done ended the loop or the time ran out.
int own(const std::filesystem::path& dir) {
  Program program(100, 50, 1000, 700);
  if (!program.open()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::theme::apply(*ImGui::GetCurrentContext(), false);
  bool open = true;
  auto ui = [&] {
    // The window description is rebuilt each frame and consumed by show(), while `open` lives
    // outside the lambda and so keeps its value between frames.
    w::Window tool = w::window(program.kit(), "Loudness").default_size({480, 360});
    tool.open = &open;
    std::move(tool).show(program.kit(), [&] {
      ImGui::TextUnformatted("Integrated: -14.0 LUFS");
      return 0;
    });
  };
  // Taken before the 40 warm-up frames, so they count toward the 30 seconds.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) program.frame(ui);
  // The count includes the main viewport, so 2 means the tool window has one of its own. std::endl
  // flushes, so a process waiting on a pipe gets the line at once.
  std::cout << "ready viewports=" << ImGui::GetPlatformIO().Viewports.Size << std::endl;
  while (!std::filesystem::exists(dir / "done") && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    program.frame(ui);
  }
  return 0;
}

}  // namespace gallery

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: widget_gallery shots|own DIR\n";
    return 2;
  }
  // A std::string makes the comparisons below compare text rather than pointers.
  const std::string mode = argv[1];
  if (mode == "shots") return gallery::shots(argv[2]);
  if (mode == "own") return gallery::own(argv[2]);
  std::cerr << "unknown mode " << mode << "\n";
  return 2;
}
