// The window loop on a virtual X server of the test's own, with Mesa's
// software renderer: scripted input through the toolkit's event queue, windows
// that leave the main window, and screenshots of the main window.

#include "davud/studio/window_loop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include "davud/kit/testing/imgui_state.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "davud/ui/synthetic_input.h"
#include "child_stop.h"

namespace window_loop_test_detail {

namespace fs = std::filesystem;
using davud_ui::synthetic::Button;
using davud_ui::synthetic::Event;
using davud_ui::synthetic::PointerButton;
using davud_ui::synthetic::PointerMoved;

// Sets an environment variable for the lifetime of the value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// An Xvfb on the first free display, ended with the test.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      pid_ = 0;
      return;
    }
    std::string number;
    char ch = 0;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~XServer() { davud_testing::stop_child(pid_); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

// Hooks made of functions; each frame is numbered from 0. The loop closes the
// window once `frames` frames were drawn.
struct ScriptedApp final : davud_studio::window::AppHooks {
  int frames = 30;
  std::function<void(int frame)> before;                              // the input hook, before the feed
  std::function<void(int frame, std::size_t delivered)> draw;         // inside the frame
  davud_ui::synthetic::Feed feed;
  int frame = 0;
  std::function<void(int frame, davud_ui::Window& window)> step;  // the logic pass
  std::optional<davud_kit::capture::Image> shot;
  int shot_frame = -1;  // the frame whose picture is taken

  void raw_input_hook(davud_ui::Window&, davud_ui::RawInput&) override {
    if (before) before(frame);
    feed.before_frame(*ImGui::GetCurrentContext());
  }
  void logic(davud_ui::Window& window) override {
    if (step) step(frame, window);
    if (frame == shot_frame) {
      window.request_capture([this](davud_kit::capture::Image image) { shot = std::move(image); });
    }
  }
  void ui(davud_ui::Window& window) override {
    const std::size_t delivered = feed.after_begin(*ImGui::GetCurrentContext());
    if (draw) draw(frame, delivered);
    ++frame;
    if (frame >= frames) {
      window.send_close();
    } else {
      window.request_repaint();
    }
  }
  std::array<float, 4> clear_color() const override { return {0.1f, 0.2f, 0.3f, 1.0f}; }
  void on_exit() override {}
};

class WindowLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(x_.name().empty()) << "Xvfb is needed"; }

  // Runs the loop in a 640 x 400 window with an app that `setup` scripts.
  void run(const std::function<void(ScriptedApp&)>& setup) {
    davud_studio::window::NativeOptions options;
    options.title = "loop test";
    options.app_id = "davud-loop-test";
    options.inner_size = {640.0f, 400.0f};
    options.min_inner_size = {320.0f, 200.0f};
    auto result = davud_studio::window::run("loop test", options, [&](davud_ui::Window&) {
      auto app = std::make_unique<ScriptedApp>();
      setup(*app);
      return app;
    });
    ASSERT_TRUE(result.has_value()) << result.error();
  }

  XServer x_;
  ScopedEnv display_{"DISPLAY", x_.name()};
  ScopedEnv threads_{"LP_NUM_THREADS", "2"};
};

// A window at a fixed place of the main window with one 100 x 40 button at
// (20, 20) of the main window; true when it was clicked.
bool button_window() {
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  ImGui::SetNextWindowPos(origin);
  ImGui::SetNextWindowSize(ImVec2(300, 200));
  bool clicked = false;
  ImGui::Begin("##buttons", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::SetCursorScreenPos(ImVec2(origin.x + 20, origin.y + 20));
  clicked = ImGui::Button("Press", ImVec2(100, 40));
  ImGui::End();
  return clicked;
}

TEST_F(WindowLoopTest, AScriptedClickRegistersOnceInThreeFrames) {
  constexpr int kStart = 3;  // the button has been on screen for some frames
  std::vector<int> clicked_in;
  std::vector<std::size_t> delivered_in(12, 0);
  run([&](ScriptedApp& scripted) {
    scripted.frames = 12;
    scripted.before = [&scripted](int frame) {
      if (frame == kStart) {
        const std::vector<Event> click = {PointerMoved{{70, 40}}, PointerButton{{70, 40}, Button::Primary, true, {}},
                                          PointerButton{{70, 40}, Button::Primary, false, {}}};
        scripted.feed.push(click);
      }
    };
    scripted.draw = [&](int frame, std::size_t delivered) {
      delivered_in[static_cast<std::size_t>(frame)] = delivered;
      if (button_window()) clicked_in.push_back(frame);
    };
  });
  // Move, press, release: one frame each, and one click on the third.
  EXPECT_EQ(clicked_in, std::vector<int>{kStart + 2});
  EXPECT_EQ(delivered_in, (std::vector<std::size_t>{0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(WindowLoopTest, AWindowDraggedOutOfTheMainWindowBecomesASecondOsWindow) {
  int viewports_before = 0;
  int viewports_after = 0;
  bool own_viewport = false;
  bool os_window_shown = false;
  ImVec2 os_window_pos;
  run([&](ScriptedApp& scripted) {
    scripted.frames = 40;
    scripted.before = [&scripted](int frame) {
      if (frame != 4) return;
      // Grab the title bar and drag it well past the main window's right edge.
      std::vector<Event> drag = {PointerMoved{{100, 50}}, PointerButton{{100, 50}, Button::Primary, true, {}}};
      for (int step = 1; step <= 8; ++step) drag.push_back(PointerMoved{{100.0f + 100.0f * step, 50.0f}});
      drag.push_back(PointerButton{{900, 50}, Button::Primary, false, {}});
      scripted.feed.push(drag);
    };
    scripted.draw = [&](int frame, std::size_t) {
      const ImVec2 origin = ImGui::GetMainViewport()->Pos;
      ImGui::SetNextWindowPos(ImVec2(origin.x + 40, origin.y + 40), ImGuiCond_FirstUseEver);
      ImGui::SetNextWindowSize(ImVec2(200, 120), ImGuiCond_FirstUseEver);
      ImGui::Begin("Floating", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImGui::TextUnformatted("out and about");
      ImGuiWindow* window = ImGui::GetCurrentWindow();
      ImGui::End();
      const int viewports = ImGui::GetPlatformIO().Viewports.Size;
      if (frame == 3) viewports_before = viewports;
      if (frame == 39) {
        viewports_after = viewports;
        own_viewport = window->Viewport != ImGui::GetMainViewport();
        if (auto* handle = static_cast<GLFWwindow*>(window->Viewport->PlatformHandle); own_viewport && handle) {
          os_window_shown = glfwGetWindowAttrib(handle, GLFW_VISIBLE) == GLFW_TRUE;
          int x = 0, y = 0;
          glfwGetWindowPos(handle, &x, &y);
          os_window_pos = ImVec2(static_cast<float>(x), static_cast<float>(y));
        }
      }
    };
  });
  EXPECT_EQ(viewports_before, 1);
  EXPECT_EQ(viewports_after, 2);
  EXPECT_TRUE(own_viewport);
  EXPECT_TRUE(os_window_shown);
  // Grabbed 60 points from its left edge and let go at x = 900 of the main window.
  EXPECT_NEAR(os_window_pos.x, 840.0f, 2.0f);
}

TEST_F(WindowLoopTest, AScriptedClickReachesAButtonInAnotherOsWindow) {
  int clicks = 0;
  bool outside_viewport = false;
  run([&](ScriptedApp& scripted) {
    scripted.frames = 14;
    scripted.before = [&scripted](int frame) {
      if (frame != 4) return;
      // (760, 140) of the main window's coordinates lies beyond its right edge at 640.
      const std::vector<Event> click = {PointerMoved{{760, 140}}, PointerButton{{760, 140}, Button::Primary, true, {}},
                                        PointerButton{{760, 140}, Button::Primary, false, {}}};
      scripted.feed.push(click);
    };
    scripted.draw = [&](int, std::size_t) {
      button_window();
      const ImVec2 origin = ImGui::GetMainViewport()->Pos;
      ImGui::SetNextWindowPos(ImVec2(origin.x + 700, origin.y + 100));
      ImGui::SetNextWindowSize(ImVec2(200, 120));
      ImGui::Begin("Outside", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
      ImGui::SetCursorScreenPos(ImVec2(origin.x + 720, origin.y + 120));
      if (ImGui::Button("There", ImVec2(100, 40))) ++clicks;
      outside_viewport = ImGui::GetWindowViewport() != ImGui::GetMainViewport();
      ImGui::End();
    };
  });
  EXPECT_TRUE(outside_viewport);
  EXPECT_EQ(clicks, 1);
}

// A captured picture's size and RGBA bytes.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};
Picture picture_of(const davud_kit::capture::Image& image) {
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  if (image.pixels) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.pixels->data());
    picture.rgba.assign(bytes, bytes + image.pixels->size() * 4);
  }
  return picture;
}

TEST_F(WindowLoopTest, AScreenshotShowsTheMainWindowOnlyWhileAnotherOsWindowIsOpen) {
  std::optional<davud_kit::capture::Image> shot;
  int viewports = 0;
  run([&](ScriptedApp& scripted) {
    scripted.frames = 8;
    scripted.shot_frame = 5;
    scripted.draw = [&](int, std::size_t) {
      button_window();
      // A window that starts outside the main window lives in an OS window of its own.
      ImGui::SetNextWindowPos(ImVec2(ImGui::GetMainViewport()->Pos.x + 700, 100));
      ImGui::SetNextWindowSize(ImVec2(200, 120));
      ImGui::Begin("Outside", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImGui::TextUnformatted("elsewhere");
      ImGui::End();
      viewports = ImGui::GetPlatformIO().Viewports.Size;
    };
    scripted.before = [&scripted, &shot](int) {
      if (scripted.shot) shot = scripted.shot;
    };
  });
  EXPECT_EQ(viewports, 2);
  ASSERT_TRUE(shot.has_value());
  const Picture picture = picture_of(*shot);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  // Bottom right: the clear colour (0.1, 0.2, 0.3), untouched by any window.
  const std::size_t corner = (static_cast<std::size_t>(399) * 640 + 639) * 4;
  EXPECT_NEAR(picture.rgba[corner + 0], 26, 1);
  EXPECT_NEAR(picture.rgba[corner + 1], 51, 1);
  EXPECT_NEAR(picture.rgba[corner + 2], 77, 1);
  // Top left is the button window's background, not the clear colour.
  EXPECT_NE(picture.rgba[2], 77);
}

// Hidden, the window's frames go on without being painted: a capture asked
// for then waits until a frame is kept painting.
TEST_F(WindowLoopTest, AHiddenWindowPaintsOnlyTheFramesThatAskForIt) {
  int now = -1;
  std::vector<int> captured;
  std::optional<davud_kit::capture::Image> shot;
  bool hidden = false;
  bool discarded = false;
  bool kept = false;
  run([&](ScriptedApp& scripted) {
    scripted.frames = 14;
    scripted.step = [&](int frame, davud_ui::Window& window) {
      now = frame;
      if (frame == 2) glfwHideWindow(glfwGetCurrentContext());
      if (frame == 4) {
        hidden = window.hidden();
        discarded = window.discards_frame();
        window.request_capture([&](davud_kit::capture::Image image) {
          captured.push_back(now);
          shot = std::move(image);
        });
      }
      if (frame == 9) {
        window.keep_painting_while_hidden();
        kept = !window.discards_frame();
      }
    };
  });
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(discarded);
  EXPECT_TRUE(kept);
  EXPECT_EQ(captured, std::vector<int>{9});
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, 640u);
  EXPECT_EQ(shot->height, 400u);
}

}  // namespace window_loop_test_detail
