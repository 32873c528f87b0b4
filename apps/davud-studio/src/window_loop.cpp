#include "davud/studio/window_loop.h"

#include "davud/kit/imgui/context.h"
#include "davud/kit/imgui/input_queue.h"
#include "davud/kit/imgui/timers.h"
#include "davud/studio/frame_damage.h"
#include "davud/studio/moving_layer.h"
#include "davud/studio/saved_pixels.h"
#include "davud/studio/os_window_hints.h"
#include "davud/ui/widgets/own_window.h"
#include "davud/studio/pointer_cursors.h"
#include "davud/studio/sub_buffer_copy.h"
#include "davud/studio/viewport_painter.h"
#include "davud/ui/look/hidden_fills.h"

#include "davud/vst3_host/ffi/ui_loop.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <map>
#include <utility>

namespace davud_studio::window {

namespace {

// Set between glfwInit and glfwTerminate, so wake() never calls into an
// uninitialised library.
std::atomic<bool> glfw_ready{false};

// The native window as the frame passes see it.
class GlfwWindow final : public davud_ui::Window {
 public:
  // Each question to the X server waits for its answer, so what GLFW reports
  // through events (size, minimised, maximised) is asked once here and kept
  // from those events afterwards.
  explicit GlfwWindow(GLFWwindow* handle)
      : handle_(handle),
        iconified_(glfwGetWindowAttrib(handle, GLFW_ICONIFIED) != 0),
        maximized_(glfwGetWindowAttrib(handle, GLFW_MAXIMIZED) != 0) {
    glfwGetWindowSize(handle, &size_[0], &size_[1]);
    glfwGetFramebufferSize(handle, &framebuffer_[0], &framebuffer_[1]);
  }

  void send_title(const std::string& title) override { glfwSetWindowTitle(handle_, title.c_str()); }
  void send_close() override { close_now_ = true; }
  void send_cancel_close() override { close_asked_ = false; }
  void request_repaint() override { repaint_ = true; }
  // Counted from the start of the frame that asks, so frames asked for every
  // 33 ms come every 33 ms and not 33 ms after the last one was painted.
  void request_repaint_after(double seconds) override {
    request_repaint_at(std::max(frame_began_at_ + std::max(seconds, 0.0), glfwGetTime()));
  }
  void request_repaint_at(double at) { next_frame_at_ = next_frame_at_ ? std::min(*next_frame_at_, at) : at; }
  void begin_frame() {
    frame_began_at_ = glfwGetTime();
    // Asked again on every frame while the window is unmapped, so that it is
    // painted as soon as it shows; while it shows, after any event of the
    // window or once a second (one painted a moment longer after it was
    // unmapped shows nothing wrong).
    if (unmapped_.value_or(true) || std::exchange(window_news_, false) || frame_began_at_ - unmapped_asked_at_ >= kMappedLook) {
      unmapped_.reset();
    }
  }
  void request_capture(davud_kit::capture::Callback done) override {
    captures_.push_back(std::move(done));
    repaint_ = true;
  }
  // A minimised or hidden window is not painted unless a pass asks for it.
  bool discards_frame() const override { return out_of_sight() && !keep_painting_; }
  void keep_painting_while_hidden() override { keep_painting_ = true; }
  std::optional<bool> minimised() const override { return iconified_; }
  // GLFW reports no event when the window is unmapped: asked of the X server
  // at most once a frame, however many passes ask (see begin_frame).
  bool hidden() const override {
    if (!unmapped_) {
      unmapped_ = glfwGetWindowAttrib(handle_, GLFW_VISIBLE) == 0;
      unmapped_asked_at_ = frame_began_at_;
    }
    return *unmapped_;
  }
  bool send_full_screen(std::uint32_t viewport_id, bool on) override {
    GLFWwindow* handle = viewport_window(viewport_id);
    if (handle == nullptr) return false;
    if (on) {
      if (glfwGetWindowMonitor(handle) != nullptr) return true;
      GLFWmonitor* monitor = monitor_of(handle);
      const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
      if (mode == nullptr) return false;
      WindowedAt windowed;
      glfwGetWindowPos(handle, &windowed.x, &windowed.y);
      glfwGetWindowSize(handle, &windowed.w, &windowed.h);
      windowed_[viewport_id] = windowed;
      glfwSetWindowMonitor(handle, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
      return true;
    }
    if (glfwGetWindowMonitor(handle) == nullptr) return true;
    WindowedAt back{100, 100, 640, 360};
    if (auto it = windowed_.find(viewport_id); it != windowed_.end()) back = it->second;
    glfwSetWindowMonitor(handle, nullptr, back.x, back.y, back.w, back.h, GLFW_DONT_CARE);
    return true;
  }
  bool full_screen(std::uint32_t viewport_id) const override {
    GLFWwindow* handle = viewport_window(viewport_id);
    return handle != nullptr && glfwGetWindowMonitor(handle) != nullptr;
  }
  bool close_requested() const override { return close_asked_; }
  std::optional<bool> focused() const override { return focused_; }
  bool maximized() const override { return maximized_; }
  std::optional<std::array<float, 2>> inner_size() const override {
    const auto [width, height] = size_;
    if (width <= 0 || height <= 0) return std::nullopt;
    return std::array<float, 2>{static_cast<float>(width) / zoom_factor(), static_cast<float>(height) / zoom_factor()};
  }
  float zoom_factor() const override { return 1.0f; }
  double input_time() const override { return glfwGetTime(); }
  std::map<std::string, std::string>& memory() override { return memory_; }

  // ---- the loop's side ----
  void on_close_asked() { close_asked_ = true; }
  // The window system lost the window's pixels (uncovered, restored, mapped).
  void on_refresh() { exposed_ = window_news_ = true; }
  bool take_exposed() { return std::exchange(exposed_, false); }
  bool wants_capture() const { return !captures_.empty(); }
  void on_focus(bool focused) {
    focused_ = focused;
    window_news_ = true;
  }
  void on_iconify(bool iconified) {
    iconified_ = iconified;
    window_news_ = true;
  }
  void on_maximize(bool maximized) {
    maximized_ = maximized;
    window_news_ = true;
  }
  void on_size(int width, int height) {
    size_ = {width, height};
    window_news_ = true;
  }
  void on_framebuffer_size(int width, int height) { framebuffer_ = {width, height}; }
  // The back buffer's size in pixels, never below zero.
  std::array<int, 2> framebuffer_size() const { return {std::max(framebuffer_[0], 0), std::max(framebuffer_[1], 0)}; }
  void on_drop(int count, const char** paths) {
    for (int i = 0; i < count; ++i) dropped_.emplace_back(paths[i]);
  }
  std::vector<std::filesystem::path> take_drops() { return std::exchange(dropped_, {}); }
  bool take_repaint() { return std::exchange(repaint_, false); }
  // Minimised or hidden: the window system shows none of what is painted.
  bool out_of_sight() const { return minimised().value_or(false) || hidden(); }
  // Seconds the loop may wait for input before the frame asked for, at most
  // a second: every pass that needs frames sooner asks for them, and threads
  // with news wake the loop.
  double take_wait() {
    const auto at = std::exchange(next_frame_at_, std::nullopt);
    if (!at) return kMostWait;
    return std::clamp(*at - glfwGetTime(), 0.0, kMostWait);
  }
  bool closing() const { return close_now_; }
  // A close the user asked for goes ahead unless the frame cancelled it.
  void end_frame() {
    if (close_asked_) close_now_ = true;
    close_asked_ = false;
    keep_painting_ = false;
  }

  // Reads the frame just drawn (before the swap) for every waiting capture.
  void capture() {
    if (captures_.empty()) return;
    const auto [width, height] = framebuffer_size();
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(width) * height);
    if (!pixels->empty()) {
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
      // OpenGL's rows run bottom-up; the picture's top-down.
      const auto row = static_cast<std::ptrdiff_t>(width);
      for (std::ptrdiff_t y = 0; y < height / 2; ++y) {
        std::swap_ranges(pixels->begin() + y * row, pixels->begin() + (y + 1) * row,
                         pixels->begin() + (height - 1 - y) * row);
      }
    }
    const davud_kit::capture::Image image{static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                                          std::move(pixels)};
    for (auto& done : std::exchange(captures_, {})) done(image);
  }

 private:
  struct WindowedAt {
    int x = 0, y = 0, w = 0, h = 0;
  };
  // The OS window of a toolkit viewport other than the main one.
  GLFWwindow* viewport_window(std::uint32_t viewport_id) const {
    if (ImGui::GetCurrentContext() == nullptr) return nullptr;
    ImGuiViewport* viewport = ImGui::FindViewportByID(viewport_id);
    if (viewport == nullptr || viewport->PlatformHandle == nullptr) return nullptr;
    auto* handle = static_cast<GLFWwindow*>(viewport->PlatformHandle);
    return handle == handle_ ? nullptr : handle;
  }
  // The monitor holding the window's centre; the primary one when none does.
  static GLFWmonitor* monitor_of(GLFWwindow* handle) {
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(handle, &x, &y);
    glfwGetWindowSize(handle, &w, &h);
    const int cx = x + w / 2;
    const int cy = y + h / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
      int mx = 0, my = 0;
      glfwGetMonitorPos(monitors[i], &mx, &my);
      const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
      if (mode != nullptr && cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height) return monitors[i];
    }
    return glfwGetPrimaryMonitor();
  }

  GLFWwindow* handle_;
  std::map<std::uint32_t, WindowedAt> windowed_;
  bool close_asked_ = false;
  bool exposed_ = false;
  bool close_now_ = false;
  static constexpr double kMostWait = 1.0;
  bool repaint_ = false;
  std::optional<double> next_frame_at_;  // input-clock seconds
  double frame_began_at_ = 0.0;
  bool iconified_;
  bool maximized_;
  std::array<int, 2> size_{};  // in window points
  std::array<int, 2> framebuffer_{};
  mutable std::optional<bool> unmapped_;  // the last answer, while it holds
  mutable double unmapped_asked_at_ = 0.0;
  bool window_news_ = false;  // an event of the window since unmapped_ was asked
  static constexpr double kMappedLook = 1.0;
  std::optional<bool> focused_;
  std::vector<std::filesystem::path> dropped_;
  std::vector<davud_kit::capture::Callback> captures_;
  bool keep_painting_ = false;
  std::map<std::string, std::string> memory_;
};

GlfwWindow* of(GLFWwindow* handle) { return static_cast<GlfwWindow*>(glfwGetWindowUserPointer(handle)); }

// The toolkit lets go of every key and button in a frame that says the
// program lost the focus. A press that came in that same frame is the user
// at work in one of its windows all the same (the focus moved as a window
// opened or closed while the hand was on its way), and letting go of it
// loses the click. Such a loss is held back until the buttons are up, then
// given to the toolkit unless one of the program's windows has the focus by
// then; a focus event of its own decides first.
class FocusLossHold {
 public:
  // Before the toolkit takes the frame's input; `ours_focused` tells whether
  // one of the program's OS windows has the focus now.
  void before_frame(ImGuiContext& context, bool ours_focused) {
    namespace queue = davud_kit::imgui;
    int last_focus = -1;
    bool lost = false;
    bool press_after = false;
    for (int i = 0; i < queue::queued_count(context); ++i) {
      const queue::QueuedEvent event = queue::queued_event(context, i);
      if (event.kind == queue::QueuedKind::Focus) {
        last_focus = i;
        lost = !event.focused;
        press_after = false;
      } else if (event.kind == queue::QueuedKind::MouseButton && event.down) {
        press_after = true;
      }
    }
    if (last_focus >= 0) held_ = false;
    if (last_focus >= 0 && lost && press_after) {
      queue::drop_queued(context, last_focus);
      held_ = true;
      return;
    }
    if (!held_ || ImGui::IsAnyMouseDown() || press_after) return;
    held_ = false;
    if (!ours_focused) queue::io_of(context).AddFocusEvent(false);
  }

 private:
  bool held_ = false;
};

// The window backend tells the toolkit which OS window the pointer is over
// once a frame, after every event of the frame: a pointer that moved into a
// new OS window (a list that just opened) and clicked there before the next
// frame has its press and release queued ahead of the news, and the toolkit
// gives the click to the window the pointer was over before, which closes the
// list without choosing. The pointer has not moved since the last move queued
// ahead of the news, so the news belongs right after that move.
void hover_with_its_move(ImGuiContext& context) {
  namespace queue = davud_kit::imgui;
  const auto kind_at = [&context](int i) { return queue::queued_event(context, i).kind; };
  int hovered = -1;
  for (int i = queue::queued_count(context) - 1; i >= 0 && hovered < 0; --i) {
    if (kind_at(i) == queue::QueuedKind::MouseViewport) hovered = i;
  }
  if (hovered < 0) return;
  int moved = -1;
  for (int i = 0; i < hovered; ++i) {
    if (kind_at(i) == queue::QueuedKind::MousePos) moved = i;
  }
  bool buttons_between = false;
  for (int i = moved + 1; i < hovered; ++i) {
    buttons_between = buttons_between || kind_at(i) == queue::QueuedKind::MouseButton;
  }
  // Buttons left over from an earlier frame, with no move of this frame before
  // them, were pressed where that frame's news already said.
  if (moved < 0 || !buttons_between) return;
  queue::move_queued(context, hovered, moved + 1);
}

// Whether one of the program's OS windows has the keyboard focus.
bool own_window_focused() {
  for (const ImGuiViewport* viewport : ImGui::GetPlatformIO().Viewports) {
    auto* handle = static_cast<GLFWwindow*>(viewport->PlatformHandle);
    if (handle != nullptr && glfwGetWindowAttrib(handle, GLFW_FOCUSED) != 0) return true;
  }
  return false;
}

// Glyphs laid into the font atlas's texture fill space that no glyph drawn
// before used (a full atlas is packed again into a texture of its own), so
// the pixels painted with the glyphs already there stay as they were; other
// textures may be filled anew under the same triangles (a video frame).
bool glyphs_added(const ImTextureData& texture) {
  return texture.Status == ImTextureStatus_WantUpdates && &texture == ImGui::GetIO().Fonts->TexData;
}

// GLFW, its window and the UI context, released in reverse order.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (renderer_) ImGui_ImplOpenGL3_Shutdown();
    if (platform_) ImGui_ImplGlfw_Shutdown();
    if (context_) ImGui::DestroyContext(context_);
    if (handle_) glfwDestroyWindow(handle_);
    if (initialised_) {
      glfw_ready = false;
      glfwTerminate();
    }
  }

  std::expected<void, std::string> open(const NativeOptions& options) {
    if (glfwInit() != GLFW_TRUE) return std::unexpected(last_error("cannot start the window system"));
    initialised_ = true;
    glfw_ready = true;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, options.decorations ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    const std::array<int, 2> size = fitted_size(options);
    handle_ = glfwCreateWindow(size[0], size[1], options.title.c_str(), nullptr, nullptr);
    if (!handle_) return std::unexpected(last_error("cannot open the window"));
    glfwSetWindowSizeLimits(handle_, static_cast<int>(options.min_inner_size[0]),
                            static_cast<int>(options.min_inner_size[1]), GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (options.icon && options.icon->width > 0) {
      GLFWimage image{options.icon->width, options.icon->height, const_cast<unsigned char*>(options.icon->rgba.data())};
      glfwSetWindowIcon(handle_, 1, &image);
    }
    if (options.centered) center(options);
    glfwMakeContextCurrent(handle_);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // everything kept between runs goes through ui.json
    // A window dragged out of the main window becomes an OS window of its own.
    io.ConfigFlags |= ImGuiConfigFlags_ViewportsEnable;
    ImGui::StyleColorsDark();
    // Windows of their own look the same as inside the main window.
    ImGui::GetStyle().WindowRounding = 0.0f;
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;

    window_ = std::make_unique<GlfwWindow>(handle_);
    glfwSetWindowUserPointer(handle_, window_.get());
    // Ours first: the backend chains to them for the main window and installs
    // its own on every window it opens for a viewport.
    install_callbacks(options.drag_and_drop);
    platform_ = ImGui_ImplGlfw_InitForOpenGL(handle_, true);
    if (platform_) {
      keep_short_lived_windows_unfocused();
      hand_focus_back_when_closed();
    }
    // The pointer's shape is the program's own (see PointerCursors).
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    renderer_ = platform_ && ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!renderer_) return std::unexpected("cannot start OpenGL 3.3 drawing");
    glfwShowWindow(handle_);
    return {};
  }

  GLFWwindow* handle() const { return handle_; }
  GlfwWindow& window() { return *window_; }

 private:
  static std::string last_error(std::string_view what) {
    const char* text = nullptr;
    glfwGetError(&text);
    return std::string(what) + (text ? std::string(": ") + text : std::string());
  }

  // The asked size, no larger than the primary screen's work area (a size
  // kept from a larger screen, or the default on a small one, would open a
  // window whose right and lower parts lie off the screen, out of reach of a
  // window without system decorations), and never below the minimum.
  static std::array<int, 2> fitted_size(const NativeOptions& options) {
    std::array<int, 2> size{static_cast<int>(options.inner_size[0]), static_cast<int>(options.inner_size[1])};
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return size;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    glfwGetMonitorWorkarea(monitor, &left, &top, &width, &height);
    if (width <= 0 || height <= 0) return size;
    size[0] = std::max(std::min(size[0], width), static_cast<int>(options.min_inner_size[0]));
    size[1] = std::max(std::min(size[1], height), static_cast<int>(options.min_inner_size[1]));
    return size;
  }

  void center(const NativeOptions&) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    int width = 0;
    int height = 0;
    glfwGetWindowSize(handle_, &width, &height);
    glfwSetWindowPos(handle_, std::max(0, (mode->width - width) / 2), std::max(0, (mode->height - height) / 2));
  }

  void install_callbacks(bool drag_and_drop) {
    glfwSetWindowCloseCallback(handle_, [](GLFWwindow* handle) {
      // The application decides: the close becomes a request it sees this frame.
      glfwSetWindowShouldClose(handle, GLFW_FALSE);
      of(handle)->on_close_asked();
    });
    glfwSetWindowFocusCallback(handle_, [](GLFWwindow* handle, int focused) { of(handle)->on_focus(focused != 0); });
    glfwSetWindowRefreshCallback(handle_, [](GLFWwindow* handle) { of(handle)->on_refresh(); });
    glfwSetWindowIconifyCallback(handle_, [](GLFWwindow* handle, int iconified) { of(handle)->on_iconify(iconified != 0); });
    glfwSetWindowMaximizeCallback(handle_, [](GLFWwindow* handle, int maximized) { of(handle)->on_maximize(maximized != 0); });
    glfwSetWindowSizeCallback(handle_, [](GLFWwindow* handle, int width, int height) { of(handle)->on_size(width, height); });
    glfwSetFramebufferSizeCallback(handle_, [](GLFWwindow* handle, int width, int height) {
      of(handle)->on_framebuffer_size(width, height);
    });
    if (drag_and_drop) {
      glfwSetDropCallback(handle_, [](GLFWwindow* handle, int count, const char** paths) {
        of(handle)->on_drop(count, paths);
      });
    }
  }

  bool initialised_ = false;
  bool platform_ = false;
  bool renderer_ = false;
  GLFWwindow* handle_ = nullptr;
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<GlfwWindow> window_;
};

// The pixels saved around a moving layer reach this far past it: the play
// cursor moves a few pixels a frame, and while it stays within them no
// frame waits for the rasteriser to save them again.
constexpr int kSavedAround = 24;

// Whether the moving layer is shown and moves within the pixels saved, which
// no part of the frame (`painted`) reaches: they still hold what lies under it.
bool moves_within(const MovingLayer& moving, const SavedPixels& saved, const std::vector<PixelRect>& painted) {
  const auto& now = moving.pixels();
  const auto& shown = moving.shown_pixels();
  return now && saved.keeps(*now) && (!shown || saved.keeps(*shown)) &&
         std::none_of(painted.begin(), painted.end(), [&](const PixelRect& part) { return meet(part, *saved.rect()); });
}

// Draws the moving layer over the picture painted without it, saving the
// pixels under it first unless those saved hold them still, and notes it as
// shown; false when they could not be saved (it is drawn all the same).
// `painted` are the parts just painted, none after a whole paint.
bool paint_layer(MovingLayer& moving, SavedPixels& saved, const std::vector<PixelRect>* painted, int width,
                 int height) {
  bool kept = true;
  if (const auto& pixels = moving.pixels()) {
    if (painted == nullptr || !moves_within(moving, saved, *painted)) {
      const int l = std::max(0, pixels->x - kSavedAround), t = std::max(0, pixels->y - kSavedAround);
      const int r = std::min(width, pixels->x + pixels->w + kSavedAround);
      const int b = std::min(height, pixels->y + pixels->h + kSavedAround);
      kept = saved.save({l, t, r - l, b - t}, height);
    }
    ImGui_ImplOpenGL3_RenderDrawData(&moving.drawing());
  } else {
    saved.forget();
  }
  moving.shown();
  return kept;
}

// The frame's passes: the window's news, the hosted editors' events, the
// application's hooks, and the toolkit's drawing of them.
void run_passes(GlfwWindow& window, GLFWwindow* handle, AppHooks& app, FocusLossHold& focus_loss) {
  window.begin_frame();
  // Hosted plug-in editors: their windows' events, timers and descriptors.
  davud_vst3_host::ffi::ui_loop::pump();
  davud_ui::RawInput input{.dropped_files = window.take_drops(),
                           .middle_down = glfwGetMouseButton(handle, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS};
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  hover_with_its_move(*ImGui::GetCurrentContext());
  focus_loss.before_frame(*ImGui::GetCurrentContext(), own_window_focused());
  // The frame's input is queued now and the toolkit has not taken it yet:
  // the hook may edit it (scripted input goes in here).
  app.raw_input_hook(window, input);
  ImGui::NewFrame();
  app.logic(window);
  app.ui(window);
  davud_ui::widgets::lists_above_their_windows();
  ImGui::Render();
}

// Whether the toolkit has textures to be made, filled or freed, and whether
// those are only new glyphs in the font atlas.
struct TextureNews {
  bool due = false;
  bool new_glyphs_alone = true;
};

TextureNews texture_news() {
  TextureNews news;
  for (const ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
    if (texture->Status == ImTextureStatus_OK) continue;
    news.due = true;
    news.new_glyphs_alone = news.new_glyphs_alone && glyphs_added(*texture);
  }
  return news;
}

// How the main window's frame is painted: in `parts` where it can be compared
// with the frame last painted, else whole; with the moving layer drawn again
// or not; or not at all.
struct PaintPlan {
  std::optional<std::vector<PixelRect>> parts;
  bool layer_due = false;
  bool paint = true;
};

// What the main window's painting keeps from one frame to the next. Where its
// back buffer can be put on the screen in parts, a frame paints and sends
// only what it changed; otherwise it is painted whole and swapped.
class MainPainting {
 public:
  explicit MainPainting(GLFWwindow* handle)
      : sub_buffer_(SubBufferCopy::of(handle)), saved_under_(sub_buffer_ ? SavedPixels::make() : std::nullopt) {}
  MainPainting(const MainPainting&) = delete;
  MainPainting& operator=(const MainPainting&) = delete;

  // After the toolkit's drawing: only the main window's painting saves what
  // is under a moving layer.
  void note_drawing() {
    for (ImGuiViewport* viewport : ImGui::GetPlatformIO().Viewports) {
      if (viewport != ImGui::GetMainViewport() && viewport->DrawData != nullptr) MovingLayer::unmark(*viewport->DrawData);
    }
    viewports_.note_textures();
  }

  // Paints the main window's frame into its back buffer, if anything is to
  // be painted; false when nothing was.
  bool paint_main(GlfwWindow& window, const AppHooks& app) {
    // A minimised or hidden window runs its frames without painting them,
    // unless a pass asked for this one (a screenshot, scripted input).
    if (window.discards_frame()) return false;
    const auto [width, height] = window.framebuffer_size();
    const auto colour = app.clear_color();
    ImDrawData& drawn = prepared_drawing(width, height);
    PaintPlan plan = planned(window, drawn, colour, width, height);
    if (!plan.paint) return false;
    glViewport(0, 0, width, height);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    damage_.painted(drawn, colour, width, height);
    const bool layer_kept = plan.parts ? paint_parts(drawn, std::move(*plan.parts), plan.layer_due, width, height)
                                       : paint_whole(drawn, width, height);
    // Software OpenGL learns of a new size at a swap: a frame of
    // another size is swapped, and the next one painted whole into the
    // back buffer made at that size.
    swap_ = !sub_buffer_ || width != sent_width_ || height != sent_height_;
    // Pixels that could not be saved cannot be put back: from now on
    // the moving layer is painted with the rest, after a whole paint.
    if (!layer_kept) saved_under_.reset();
    if (swap_ || !layer_kept) damage_.forget();
    sent_width_ = width;
    sent_height_ = height;
    // Screenshots show the main window: read before other windows take the GL context.
    window.capture();
    return true;
  }

  // The OS windows of the toolkit's viewports other than the main one.
  void paint_other_windows() {
    for (ImGuiViewport* viewport : ImGui::GetPlatformIO().Viewports) {
      if (viewport != ImGui::GetMainViewport() && viewport->DrawData != nullptr) {
        (void)davud_ui::look::drop_hidden_fills(*viewport->DrawData, opaque_);
      }
    }
    viewports_.paint();
  }

  // Puts the main window's frame just painted on the screen: the parts
  // painted, or the whole back buffer swapped.
  void show(GLFWwindow* handle) {
    if (!swap_) {
      for (const PixelRect& part : sent_together(sent_)) sub_buffer_->copy(part, sent_height_);
    } else {
      glfwSwapBuffers(handle);
    }
  }

 private:
  bool layered() const { return sub_buffer_.has_value() && saved_under_.has_value(); }

  // The frame's drawing of the main window, its moving layer taken out
  // where the layer is painted apart.
  ImDrawData& prepared_drawing(int width, int height) {
    // The toolkit gives a minimised window's drawing no size, so that it is
    // skipped; a frame kept painting draws it at the window's size.
    ImDrawData& drawn = *ImGui::GetDrawData();
    if (drawn.DisplaySize.x <= 0.0f || drawn.DisplaySize.y <= 0.0f) drawn.DisplaySize = ImGui::GetMainViewport()->Size;
    if (layered()) {
      moving_.take(drawn, width, height);
    } else {
      MovingLayer::unmark(drawn);
    }
    // Software OpenGL pays for every pixel covered: what a later opaque
    // fill hides is not handed over. Where the frame is painted in parts,
    // that is looked for only among what reaches them, after the drawing
    // is compared as drawn with the one last painted.
    opaque_pictures_.frame(drawn);
    if (!sub_buffer_) (void)davud_ui::look::drop_hidden_fills(drawn, opaque_);
    return drawn;
  }

  // A frame that shows just what the window shows (the once-a-second
  // frame of an idle program) is not painted again: software OpenGL
  // would fill the whole window for the same pixels.
  // Textures the toolkit wants made, filled or freed are handed over by
  // the painting, so a frame with any of them is painted.
  PaintPlan planned(GlfwWindow& window, const ImDrawData& drawn, const std::array<float, 4>& colour, int width,
                    int height) {
    const TextureNews textures = texture_news();
    const bool exposed = window.take_exposed();
    PaintPlan plan;
    if (!sub_buffer_) {
      plan.paint = !viewports_.main_unchanged(&drawn, colour, width, height, exposed) || window.wants_capture() ||
                   textures.due;
      return plan;
    }
    // Painted whole: the first frame, after the window system lost the
    // pixels or the size changed, with textures filled anew, for a
    // capture, and whatever cannot be compared with the frame last painted.
    if (!exposed && (!textures.due || textures.new_glyphs_alone) && !window.wants_capture()) {
      plan.parts = damage_.changed(drawn, colour, width, height, davud_ui::waveform::same_runs);
    }
    // The moving layer is drawn again where it moved, or where a part
    // painted near it (the pixels saved around it are then saved again).
    plan.layer_due = layered() && (!moving_.same_as_shown() ||
                                   (plan.parts && saved_under_->rect() &&
                                    std::any_of(plan.parts->begin(), plan.parts->end(), [&](const PixelRect& part) {
                                      return meet(part, *saved_under_->rect());
                                    })));
    // Where it was shown and no pixels are kept to put back, the frame is painted whole.
    if (plan.parts && plan.layer_due && moving_.shown_pixels() && !saved_under_->keeps(*moving_.shown_pixels())) {
      plan.parts.reset();
    }
    plan.paint = !plan.parts || !plan.parts->empty() || textures.due || plan.layer_due;
    return plan;
  }

  // Paints the parts of the frame that changed; false when the pixels under
  // the moving layer could not be saved.
  bool paint_parts(ImDrawData& drawn, std::vector<PixelRect> parts, bool layer_due, int width, int height) {
    bool layer_kept = true;
    // Where it was, the pixels from under it, before the parts paint
    // over them. While it moves within the pixels saved, away from
    // every part, those pixels, the parts and the layer are drawn in
    // one go: each drawing handed over costs the driver as much again.
    const auto shown_layer = moving_.shown_pixels();
    const bool still = layer_due && moves_within(moving_, *saved_under_, parts);
    ImDrawData* put_back = layer_due && shown_layer ? saved_under_->put_back(*shown_layer, drawn) : nullptr;
    if (put_back != nullptr && !still) ImGui_ImplOpenGL3_RenderDrawData(put_back);
    const Restricted within(drawn, parts, &damage_);
    (void)davud_ui::look::drop_hidden_fills(drawn, opaque_);
    // A part the drawing fills with an opaque rectangle (a window's
    // background) is not cleared first: software OpenGL would fill
    // its pixels once more, and draw a call of its own for each.
    glEnable(GL_SCISSOR_TEST);
    for (const PixelRect& part : parts) {
      if (davud_ui::look::surely_painted_over(drawn, part.x, part.y, part.w, part.h, opaque_)) continue;
      glScissor(part.x, height - part.y - part.h, part.w, part.h);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    if (still) {
      // Taken back out as the narrowing gives the drawing back.
      if (put_back != nullptr) drawn.CmdLists.push_front(put_back->CmdLists[0]);
      drawn.CmdLists.push_back(moving_.drawing().CmdLists[0]);
    }
    ImGui_ImplOpenGL3_RenderDrawData(&drawn);
    if (still) {
      moving_.shown();
    } else if (layer_due) {
      layer_kept = paint_layer(moving_, *saved_under_, &parts, width, height);
    }
    if (layer_due) {
      if (shown_layer) parts.push_back(*shown_layer);
      if (const auto& now = moving_.pixels()) parts.push_back(*now);
    }
    sent_ = std::move(parts);
    return layer_kept;
  }

  // Paints the whole frame; false when the pixels under the moving layer
  // could not be saved.
  bool paint_whole(ImDrawData& drawn, int width, int height) {
    bool layer_kept = true;
    if (sub_buffer_) (void)davud_ui::look::drop_hidden_fills(drawn, opaque_);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&drawn);
    if (layered()) layer_kept = paint_layer(moving_, *saved_under_, nullptr, width, height);
    sent_.assign(1, PixelRect{0, 0, width, height});
    return layer_kept;
  }

  ViewportPainter viewports_;
  const std::optional<SubBufferCopy> sub_buffer_;
  FrameDamage damage_;
  // What moves on its own over the picture (the play cursor) is drawn over
  // the pixels saved from under it, which go back when it moves.
  MovingLayer moving_;
  std::optional<SavedPixels> saved_under_;
  std::vector<PixelRect> sent_;  // the parts of the frame painted last
  int sent_width_ = 0;
  int sent_height_ = 0;
  bool swap_ = true;
  davud_ui::look::OpaquePictures opaque_pictures_;
  const davud_ui::look::OpaqueTexture opaque_ = [this](const ImTextureData* texture) {
    return opaque_pictures_(texture);
  };
};

// When the next frame comes: at once (`repaint`), else after at most `wait`
// seconds of waiting for input.
struct NextFrame {
  bool repaint = true;
  double wait = 0.0;
};

// Keep drawing while the UI animates or a pass asked for another frame.
// Hosted editors' windows and timers are served each frame, so an open
// editor keeps the loop turning.
// Input the toolkit held back for the next frame (a press and release of
// one key arrive in one frame, it shows them in two) needs that frame.
// A text field waiting for typing needs frames only as its caret blinks.
NextFrame next_frame(GlfwWindow& window) {
  if (ImGui::GetIO().WantTextInput) window.request_repaint_at(glfwGetTime() + davud_kit::imgui::until_caret_blinks());
  // A tooltip whose delay is running needs the frame it ends at.
  if (const auto due = davud_kit::imgui::until_hover_delay_ends()) window.request_repaint_at(glfwGetTime() + *due);
  if (davud_kit::imgui::window_shows_next_frame()) window.request_repaint();
  NextFrame next;
  next.wait = window.take_wait();
  next.repaint = window.take_repaint() || ImGui::IsAnyMouseDown() ||
                 davud_kit::imgui::queued_count(*ImGui::GetCurrentContext()) != 0 || davud_vst3_host::ffi::ui_loop::busy();
  return next;
}

// Takes the window system's events: those waiting, or, idle, waits for
// input, a request or the frame asked for.
void take_events(const NextFrame& next) {
  if (next.repaint || next.wait <= 0.0) {
    glfwPollEvents();
  } else {
    glfwWaitEventsTimeout(next.wait);
  }
}

}  // namespace

void wake() {
  if (glfw_ready) glfwPostEmptyEvent();
}

std::expected<void, std::string> run(std::string_view, const NativeOptions& options, Factory factory) {
  Session session;
  if (auto opened = session.open(options); !opened) return opened;
  auto& window = session.window();
  std::unique_ptr<AppHooks> app = factory(window);

  MainPainting painting(session.handle());
  PointerCursors cursors;
  OsWindowHints window_hints;
  NextFrame next;
  FocusLossHold focus_loss;
  while (true) {
    take_events(next);
    run_passes(window, session.handle(), *app, focus_loss);
    // A quit the program went ahead with (not one the user asked of the
    // window, which the frame may cancel) paints nothing more: no one would
    // see that frame, which the software driver takes milliseconds over.
    if (window.closing() && !window.wants_capture()) break;
    painting.note_drawing();
    cursors.apply();
    const bool painted = painting.paint_main(window, *app);
    ImGui::UpdatePlatformWindows();
    window_hints.apply();
    painting.paint_other_windows();
    glfwMakeContextCurrent(session.handle());
    if (painted) painting.show(session.handle());
    window.end_frame();
    if (window.closing()) break;
    next = next_frame(window);
  }
  app->on_exit();
  app.reset();
  return {};
}

}  // namespace davud_studio::window
