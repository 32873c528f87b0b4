// The editor window side of a hosted VST3 plug-in: its view embedded in an
// editor host window, with the frame through which it resizes.
#include <optional>

#include "davud/editor_window/window.h"
#include "davud/vst3_host/editor_link.h"
#include "davud/vst3_host/ffi/plug_frame.h"
#include "davud/vst3_host/vst3_editor.h"
#include "pluginterfaces/gui/iplugview.h"

namespace davud_vst3_host::ffi::editor {

using namespace Steinberg;
using window::HostWindow;

namespace {

// Default view area for a view that does not tell its size.
constexpr int32 kDefaultWidth = 400;
constexpr int32 kDefaultHeight = 300;

class WindowSurface final : public EditorSurface {
 public:
  std::expected<void, std::string> open(Vst::IEditController& controller, std::string_view title) override {
    if (window_) {
      if (HostWindow::is_visible(*window_)) {
        HostWindow::raise(*window_);
        return {};
      }
      tear_down();  // hidden by its close button, or gone
    }
    // Each call into the view is a foreign call: one taken back leaves this
    // frame's window, frame and view reference to be let go on the way out.
    const auto gave_up = [] { return std::unexpected(std::string("the plug-in stopped answering and was given up")); };
    const tresult no = kResultFalse;
    Vst::IEditController* const asked = &controller;
    auto view = ComRef<IPlugView>::adopt(foreign::ask(given_up, static_cast<IPlugView*>(nullptr),
                                                      [asked] { return asked->createView(Vst::ViewType::kEditor); }));
    if (foreign::given_up(given_up)) return gave_up();
    if (!view) return std::unexpected(std::string("this plugin has no editor"));
    IPlugView* const shown = view.get();
    const bool supported = foreign::ask(given_up, no, [shown] {
                             return shown->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID);
                           }) == kResultOk;
    if (foreign::given_up(given_up)) {
      view.leave();
      return gave_up();
    }
    if (!supported) return std::unexpected(std::string("the editor does not support this platform's windows"));
    ViewRect rect(0, 0, kDefaultWidth, kDefaultHeight);
    ViewRect* const size = &rect;
    (void)foreign::ask(
        given_up, no, [shown, size] { return shown->getSize(size); });  // a view that does not answer keeps the default
    if (foreign::given_up(given_up)) {
      view.leave();
      return gave_up();
    }
    const int width = view_side(rect.left, rect.right);
    const int height = view_side(rect.top, rect.bottom);
    auto made = HostWindow::create(title, width, height);
    if (!made) return std::unexpected(made.error());

    auto frame = ComRef<PlugFrame>::adopt(PlugFrame::make(made->handle));
    IPlugFrame* const handed = frame.get();
    (void)foreign::ask(given_up, no, [shown, handed] { return shown->setFrame(handed); });
    void* const parent = reinterpret_cast<void*>(HostWindow::parent(*made));
    const bool attached =
        !foreign::given_up(given_up) && foreign::ask(given_up, no, [shown, parent] {
                                          return shown->attached(parent, kPlatformTypeX11EmbedWindowID);
                                        }) == kResultOk;
    if (foreign::given_up(given_up)) {
      view.leave();
      HostWindow::close(*made);
      return gave_up();
    }
    if (!attached) {
      (void)foreign::ask(given_up, no, [shown] { return shown->setFrame(nullptr); });
      if (foreign::given_up(given_up)) view.leave();
      HostWindow::close(*made);
      return std::unexpected(std::string("the editor could not attach to its window"));
    }
    HostWindow::raise(*made);
    view_ = std::move(view);
    frame_ = std::move(frame);
    window_ = *made;
    return {};
  }

  void leave_plugin() override {
    view_.leave();
    frame_.reset();
    if (window_ && window::on_main_thread()) HostWindow::close(*window_);
    window_.reset();
  }

  void close() override { tear_down(); }

  bool is_open() const override {
    if (!window_) return false;
    return !window::on_main_thread() || HostWindow::is_visible(*window_);
  }

  void idle() override {
    if (window_ && !HostWindow::is_visible(*window_)) tear_down();
  }

  void set_bar(const std::optional<davud_dsp::EditorBar>& bar) override {
    if (window_) HostWindow::set_bar(*window_, bar);
  }

  std::vector<davud_dsp::BarAction> take_bar_actions() override {
    return window_ ? HostWindow::take_bar_actions(*window_) : std::vector<davud_dsp::BarAction>{};
  }

  bool end(bool on_main_thread) override {
    if (on_main_thread) {
      tear_down();
      return false;
    }
    // The view and its window belong to the main thread: left as they are.
    return window_.has_value();
  }

 private:
  // View first (it must leave the window before the window goes), then the
  // frame, then the window with its bar.
  void tear_down() {
    if (foreign::given_up(given_up)) {
      leave_plugin();
      return;
    }
    if (view_) {
      IPlugView* const shown = view_.get();
      (void)foreign::ask(given_up, tresult{kResultFalse}, [shown] { return shown->removed(); });
      (void)foreign::ask(given_up, tresult{kResultFalse}, [shown] { return shown->setFrame(nullptr); });
      if (foreign::given_up(given_up)) {
        leave_plugin();
        return;
      }
      view_.reset();
    }
    frame_.reset();
    if (window_) {
      HostWindow::close(*window_);
      window_.reset();
    }
  }

  std::optional<HostWindow> window_;
  ComRef<IPlugView> view_;
  ComRef<PlugFrame> frame_;
};

}  // namespace

std::expected<void, std::string> EditorSurface::open(Vst::IEditController& /*controller*/,
                                                     std::string_view /*title*/) {
  return std::unexpected(std::string("this plugin has no editor"));
}

std::unique_ptr<EditorSurface> make_editor_surface() { return std::make_unique<WindowSurface>(); }

std::unique_ptr<davud_dsp::PluginEditor> make_plugin_editor(EditorParts parts) {
  if (!parts.link || !parts.host || parts.info == nullptr) return nullptr;
  return std::make_unique<plugin::Vst3Editor>(std::move(parts));
}

}  // namespace davud_vst3_host::ffi::editor
