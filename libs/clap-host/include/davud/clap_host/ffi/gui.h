#pragma once
// Showing a CLAP plug-in's editor ("clap.gui", window API "x11"): a
// floating editor when the plug-in offers one, else its embedded editor in a
// host window of ours. Once per UI frame the link also carries out what the
// plug-in asked for through the host callbacks (a main-thread call, a new
// size, show, hide, editor closed) and hands on the parameter values it
// reported. ClapEditor is the program's editor for a CLAP plug-in.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "davud/clap_host/ffi/hostwin.h"
#include "davud/clap_host/ffi/shield.h"
#include "davud/clap_host/gui_link.h"

namespace davud_clap_host::ffi::gui {

inline constexpr int kMaxEditorSide = 16384;
inline constexpr std::uint32_t kDefaultWidth = 640;
inline constexpr std::uint32_t kDefaultHeight = 480;

class WindowGuiLink final : public GuiLink {
 public:
  using GuiLink::GuiLink;

  std::expected<void, std::string> open(std::string_view title) override;
  void close() override;
  bool is_open() override;
  std::vector<std::pair<std::uint32_t, double>> idle() override;
  std::unique_ptr<davud_dsp::PluginEditor> make_editor(std::shared_ptr<GuiLink> self, std::vector<std::uint32_t> ids,
                                                      const davud_dsp::PluginInfo& info) override;

  // The host window of an embedded editor, for tests.
  std::optional<hostwin::HostWindow> window();

 protected:
  void shut_editor_down(GuiInner& inner) override;

 private:
  std::expected<void, std::string> open_embedded(std::string_view title);
  void destroy();
  // One call of the opening behind the shield; one that threw or was taken
  // back sets broke_, and the opening calls nothing more.
  template <class F>
  auto ask(F&& call) {
    using Answer = decltype(shield::shielded(call));
    if (broke_) return Answer{};
    auto answer = shield::shielded(call);
    if (!answer) broke_ = true;
    return answer;
  }

  std::optional<hostwin::HostWindow> window_;  // under the link's lock
  bool broke_ = false;                         // under the link's lock, while an opening runs
};

// The link an instance gets: the window-showing one.
std::shared_ptr<GuiLink> make_window_gui_link(std::shared_ptr<host::HostState> host, const clap_plugin_t* plugin,
                                              const clap_plugin_gui_t* gui, const clap_plugin_state_t* state);

}  // namespace davud_clap_host::ffi::gui

namespace davud_clap_host::plugin {

// The program's editor of a CLAP plug-in: no bar, no parameter setting.
class ClapEditor final : public davud_dsp::PluginEditor {
 public:
  ClapEditor(std::shared_ptr<ffi::gui::GuiLink> link, std::vector<std::uint32_t> ids, const davud_dsp::PluginInfo& info)
      : link_(std::move(link)), ids_(std::move(ids)), info_(info) {}

  // Deals with what waited (closed notices, a hidden window) first; values
  // that waited are dropped, not reported as edits.
  std::expected<void, std::string> open() override;
  void close() override { link_->close(); }
  bool is_open() const override { return link_->is_open(); }
  // One entry per parameter, its last value, clamped to its range.
  std::vector<davud_dsp::ParamEdit> idle() override;
  // Once per mark the plug-in set.
  bool state_changed() override;

 private:
  std::shared_ptr<ffi::gui::GuiLink> link_;
  std::vector<std::uint32_t> ids_;
  const davud_dsp::PluginInfo& info_;
};

}  // namespace davud_clap_host::plugin
