#pragma once
// The UI side of one hosted VST3 instance: its component and controller
// behind one lock, the state and parameter calls made from the UI thread,
// and the editor window, which an EditorSurface shows.
//
// The window side is implemented with the editor window (ffi/editor.cpp);
// until then the surface does nothing and the plug-in shows no editor.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "davud/dsp/editor.h"
#include "davud/dsp/plugin_info.h"
#include "davud/vst3_host/ffi/com.h"
#include "davud/vst3_host/ffi/host.h"
#include "davud/vst3_host/mapping.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace davud_vst3_host::ffi::editor {

// The view and window of an open editor. Every call is made with the link's
// lock held; window and view calls belong to the main thread.
class EditorSurface {
 public:
  virtual ~EditorSurface() = default;
  virtual std::expected<void, std::string> open(Steinberg::Vst::IEditController& controller, std::string_view title);
  virtual void close() {}
  virtual bool is_open() const { return false; }
  virtual void idle() {}
  virtual void set_bar(const std::optional<davud_dsp::EditorBar>& /*bar*/) {}
  virtual std::vector<davud_dsp::BarAction> take_bar_actions() { return {}; }
  // The instance is ending: on the main thread the view is torn down; on
  // another thread it is left behind untouched and the answer is true.
  virtual bool end(bool /*on_main_thread*/) { return false; }
  // The plug-in was given up: its view is let go without a call, and the
  // window goes (main thread), or is left for the next UI frame.
  virtual void leave_plugin() {}

  // Set by the link: the flag of the plug-in's module (foreign::ask).
  foreign::GivenUp given_up;
};

// The surface of a new link (the editor window's own, or the do-nothing one).
std::unique_ptr<EditorSurface> make_editor_surface();

class EditorLink {
 public:
  // `given_up` is the flag of the plug-in's module (none: never given up).
  EditorLink(ComRef<Steinberg::Vst::IComponent> component, ComRef<Steinberg::Vst::IEditController> controller,
             foreign::GivenUp given_up = nullptr);
  EditorLink(const EditorLink&) = delete;
  EditorLink& operator=(const EditorLink&) = delete;

  bool has_controller();

  // The "SCV3" blob of the component and controller states; any thread.
  std::optional<std::vector<std::uint8_t>> save_state();
  // Restores a blob; main thread only (elsewhere false).
  bool load_state(std::span<const std::uint8_t> blob);
  // setParamNormalized with the value clamped; non-finite values are ignored.
  void sync_param(std::uint32_t id, double normalized);
  // The same, main thread only.
  void set_normalized(std::uint32_t id, double normalized);
  std::optional<std::string> value_text(std::uint32_t id, double normalized);
  std::optional<double> to_normalized(std::uint32_t id, double plain);
  std::optional<double> to_plain(std::uint32_t id, double normalized);

  // The editor window.
  std::expected<void, std::string> open(std::string_view title);
  void close();
  bool is_open();
  void idle();
  void set_bar(const std::optional<davud_dsp::EditorBar>& bar);
  std::vector<davud_dsp::BarAction> take_bar_actions();

  // The instance is ending: tears the editor down (main thread) or leaves it
  // behind (true), then drops the component and controller.
  bool end_for_instance();
  // The plug-in was given up (a call into it was taken back): the link lets
  // go of its component, controller and view without calling them.
  void leave_plugin();

 private:
  // A call into the plug-in: `fallback`, without a call, once it was given up.
  template <class R, class F>
  R ask(R fallback, F&& body) {
    return foreign::ask(given_up_, fallback, std::forward<F>(body));
  }

  std::mutex mutex_;
  foreign::GivenUp given_up_;
  ComRef<Steinberg::Vst::IComponent> component_;
  ComRef<Steinberg::Vst::IEditController> controller_;
  std::unique_ptr<EditorSurface> surface_;
};

// Restores a blob into a component and (optional) controller: the component
// half must be accepted; the controller then gets the component state and,
// when the blob has one, its own.
// Each call is a foreign call of the plug-in whose module `given_up` flags;
// the streams handed to it are this call's own, released on its way out
// whether or not a call was taken back.
bool restore_blob(Steinberg::Vst::IComponent& component, Steinberg::Vst::IEditController* controller,
                  std::span<const std::uint8_t> blob, const foreign::GivenUp& given_up = nullptr);

// What the program's editor of a hosted plug-in is made of.
struct EditorParts {
  std::shared_ptr<EditorLink> link;
  ComRef<host::HostContext> host;
  const davud_dsp::PluginInfo* info = nullptr;
  std::unordered_map<std::string, std::size_t> index_of;
  std::vector<std::string> units;
  std::vector<std::uint32_t> ids;
  std::vector<plugin::Mapping> mappings;
};

// The program's editor for a hosted plug-in; none until the editor window
// side provides one.
std::unique_ptr<davud_dsp::PluginEditor> make_plugin_editor(EditorParts parts);

}  // namespace davud_vst3_host::ffi::editor
