/*
 * Holds what an editor and the audio side share of one plug-in: its pointers, whether it is alive,
 * and the lock under which it is used. Saving its state and ending its life both go through that
 * lock, so the plug-in cannot be ended by kill() in the middle of a save. The editor functions
 * here are the answers of a link without an editor, and make_gui_link() builds the link that has
 * windows.
 */
#include "davud/clap_host/gui_link.h"

#include "davud/clap_host/ffi/events.h"
#include "davud/clap_host/ffi/gui.h"
#include "davud/clap_host/ffi/shield.h"

namespace davud_clap_host::ffi::gui {

// A link made without a plug-in still gets a host state, because the methods read host_ without
// testing it for null.
GuiLink::GuiLink() : host_(std::make_shared<host::HostState>()) {}

GuiLink::GuiLink(std::shared_ptr<host::HostState> host, const clap_plugin_t* plugin, const clap_plugin_gui_t* gui,
                 const clap_plugin_state_t* state)
    : host_(std::move(host)) {
  inner_.plugin = plugin;
  inner_.gui = gui;
  inner_.state = state;
  inner_.alive = plugin != nullptr;
}

bool GuiLink::available() {
  const std::lock_guard lock(mutex_);
  return inner_.alive && !host_->abandoned.load() && inner_.gui != nullptr;
}

std::optional<std::vector<std::uint8_t>> GuiLink::save_state() { return save_state({}); }

// The function passed as before runs under the lock, directly ahead of the save, so kill() cannot
// come between the two. No value is returned when the plug-in cannot save, refuses, throws or is
// given up; an empty vector, in contrast, is a save that succeeded without writing.
std::optional<std::vector<std::uint8_t>> GuiLink::save_state(const std::function<void(const clap_plugin_t*)>& before) {
  const std::lock_guard lock(mutex_);
  if (!inner_.alive || host_->abandoned.load() || inner_.state == nullptr || inner_.state->save == nullptr) {
    return std::nullopt;
  }
  if (before) before(inner_.plugin);
  // The lock above and the bytes below are released by this frame's own
  // return, also when the save is taken back from the plug-in.
  std::vector<std::uint8_t> bytes;
  const clap_ostream_t stream = events::output_stream(bytes);
  const clap_plugin_state_t* const state = inner_.state;
  const clap_plugin_t* const plugin = inner_.plugin;
  const clap_ostream_t* const handed = &stream;
  const auto saved = shield::reported("state.save", [state, plugin, handed] { return state->save(plugin, handed); });
  if (!saved && shield::taken_back()) {
    host_->abandon();
    return std::nullopt;
  }
  // A throw is remembered apart from a plain refusal, as both return no value to the caller.
  if (!saved) save_threw_.store(true);
  if (!saved.value_or(false)) return std::nullopt;
  return bytes;
}

// The editor is shut down before alive is cleared, because the window link calls the plug-in's
// destroy only while it counts as alive. A second call finds alive false and does nothing more.
void GuiLink::kill() {
  const std::lock_guard lock(mutex_);
  if (inner_.alive && !host_->abandoned.load()) shut_editor_down(inner_);
  inner_.alive = false;
}

std::expected<void, std::string> GuiLink::open(std::string_view) {
  return std::unexpected(std::string(kNoEditor));
}

std::unique_ptr<davud_dsp::PluginEditor> GuiLink::make_editor(std::shared_ptr<GuiLink>, std::vector<std::uint32_t>,
                                                              const davud_dsp::PluginInfo&) {
  return nullptr;
}

std::shared_ptr<GuiLink> make_gui_link(std::shared_ptr<host::HostState> host, const clap_plugin_t* plugin,
                                       const clap_plugin_gui_t* gui, const clap_plugin_state_t* state) {
  return make_window_gui_link(std::move(host), plugin, gui, state);
}

}  // namespace davud_clap_host::ffi::gui
