#pragma once
// The link between a CLAP plug-in instance and the UI thread: the plug-in's
// "clap.gui" and "clap.state" extensions behind one lock, so that editor
// operations and state saves never run at the same time. This base link
// saves state and knows whether there is an editor; showing the editor in a
// window is added by the editor side, which overrides open, close, is_open,
// idle and shut_editor_down (they do nothing here) and is made by make_gui_link.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <clap/ext/gui.h>
#include <clap/ext/state.h>
#include <clap/plugin.h>

#include "davud/clap_host/ffi/host.h"
#include "davud/dsp/editor.h"
#include "davud/dsp/plugin_info.h"

namespace davud_clap_host::ffi::gui {

inline constexpr std::string_view kNoEditor = "this plugin has no editor";

// What the link calls into, guarded by its lock.
struct GuiInner {
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_gui_t* gui = nullptr;
  const clap_plugin_state_t* state = nullptr;
  bool alive = false;
  bool created = false;
  bool shown = false;
};

class GuiLink {
 public:
  // A link with a fresh HostState and no plug-in.
  GuiLink();
  GuiLink(std::shared_ptr<host::HostState> host, const clap_plugin_t* plugin, const clap_plugin_gui_t* gui,
          const clap_plugin_state_t* state);
  virtual ~GuiLink() = default;
  GuiLink(const GuiLink&) = delete;
  GuiLink& operator=(const GuiLink&) = delete;

  const std::shared_ptr<host::HostState>& host() const { return host_; }

  // The plug-in is alive and has a gui extension.
  bool available();
  // The plug-in's state through its "clap.state" save; nothing when it has
  // none, refuses, or writes more than the stream takes.
  std::optional<std::vector<std::uint8_t>> save_state();
  // The same, first handing the live plug-in to `before` under the same lock
  // (nothing is called once the instance has ended).
  std::optional<std::vector<std::uint8_t>> save_state(const std::function<void(const clap_plugin_t*)>& before);
  // A save threw (the shield caught it at the plug-in's C interface).
  bool save_threw() const noexcept { return save_threw_.load(); }
  // The instance is ending: the editor is shut down and the plug-in is no
  // longer called.
  void kill();

  // Editor operations, UI thread only.
  virtual std::expected<void, std::string> open(std::string_view title);
  virtual void close() {}
  virtual bool is_open() { return false; }
  // The parameter values changed inside the plug-in's editor since the last call.
  virtual std::vector<std::pair<std::uint32_t, double>> idle() { return {}; }
  // The program's editor for this plug-in; nothing from this base link.
  virtual std::unique_ptr<davud_dsp::PluginEditor> make_editor(std::shared_ptr<GuiLink> self,
                                                              std::vector<std::uint32_t> ids,
                                                              const davud_dsp::PluginInfo& info);

 protected:
  // Called under the lock by kill, before `alive` is cleared.
  virtual void shut_editor_down(GuiInner&) {}

  std::shared_ptr<host::HostState> host_;
  std::mutex mutex_;
  GuiInner inner_;
  std::atomic<bool> save_threw_{false};
};

// The link an instance gets once its plug-in's init has succeeded: this base
// link until an editor-side link is made here instead. An editor-side idle
// also serves the plug-in's timers and descriptors (run_loop::serve).
std::shared_ptr<GuiLink> make_gui_link(std::shared_ptr<host::HostState> host, const clap_plugin_t* plugin,
                                       const clap_plugin_gui_t* gui, const clap_plugin_state_t* state);

}  // namespace davud_clap_host::ffi::gui
