/*
 * Opens, shows, serves and closes plug-in editors in X11 windows, and turns the values reported by
 * a plug-in into parameter edits. open() prefers a floating window made by the plug-in and
 * otherwise embeds the editor in a host window. After that idle() has to be called on the main
 * thread again and again, because the host callbacks merely leave marks in the shared HostState
 * and it is idle() that acts on them. The link's mutex guards the editor's flags and window, while
 * broke_ tells open() that a plug-in call did not come back normally. ClapEditor sits on top and
 * maps CLAP ids to the program's parameters.
 */
#include "davud/clap_host/ffi/shield.h"
#include "davud/clap_host/ffi/gui.h"

#include "davud/clap_host/ffi/run_loop.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <clap/ext/gui.h>

namespace davud_clap_host::ffi::gui {

namespace {

constexpr std::string_view kIncomplete = "incomplete clap.gui extension";
constexpr std::string_view kCannotCreate = "the plugin could not create its editor";
constexpr std::string_view kCannotShow = "the plugin could not show its editor";
constexpr std::string_view kCannotAttach = "the editor could not attach to its window";
constexpr std::string_view kNoX11Editor = "this plugin offers no editor for X11 windows";
constexpr std::string_view kOffMain = "plugin editors must be opened on the main thread";

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

// Leaves by one of three ways: the answer of the inner function, a plug-in that was given up, or a
// plug-in that threw. It needs the main thread and a plug-in that is alive and not abandoned.
std::expected<void, std::string> WindowGuiLink::open(std::string_view title) {
  if (!hostwin::on_main_thread()) return fail(kOffMain);
  const std::lock_guard lock(mutex_);
  const clap_plugin_gui_t* g = inner_.gui;
  if (!inner_.alive || host_->abandoned.load() || g == nullptr) return fail(kNoEditor);
  // A plug-in that throws while its editor opens gets no editor; the program
  // goes on. Each of its calls is shielded on its own, so that what this
  // frame holds is released also when one of them is taken back.
  broke_ = false;
  auto opened = [&]() -> std::expected<void, std::string> {
    // An editor that exists already is shown and raised again, not created a second time.
    if (inner_.created) {
      if (g->show != nullptr) (void)ask([&] { return g->show(inner_.plugin); });  // shown whatever it answers
      // The empty result returned whenever broke_ is set looks like success but is not used: the
      // code after this function looks at broke_ first and builds the real error.
      if (broke_) return {};
      if (window_) hostwin::HostWindow::raise(*window_);
      inner_.shown = true;
      return {};
    }
    if (g->is_api_supported == nullptr || g->create == nullptr) return fail(kIncomplete);
    const bool floating =
        ask([&] { return g->is_api_supported(inner_.plugin, CLAP_WINDOW_API_X11, true); }).value_or(false);
    if (broke_) return {};
    if (floating) {
      // Marks left by an earlier editor are cleared before the new one is created. Otherwise the
      // next idle() would take the old closing for a new one and destroy this editor.
      host_->editor_closed.store(false);
      host_->editor_destroyed.store(false);
      const bool made = ask([&] { return g->create(inner_.plugin, CLAP_WINDOW_API_X11, true); }).value_or(false);
      if (broke_) return {};
      if (!made) return fail(kCannotCreate);
      inner_.created = true;
      if (g->set_scale != nullptr) (void)ask([&] { return g->set_scale(inner_.plugin, 1.0); });
      // A title with a NUL inside would be cut short as a C string, so it is not suggested at all.
      // The title is only a hint, and the editor opens without it.
      if (!broke_ && g->suggest_title != nullptr && title.find('\0') == std::string_view::npos) {
        const std::string text(title);
        const char* const given = text.c_str();
        (void)ask([&] { g->suggest_title(inner_.plugin, given); });
      }
      if (broke_) return {};
      if (g->show != nullptr && ask([&] { return g->show(inner_.plugin); }).value_or(false)) {
        inner_.shown = true;
        return {};
      }
      if (broke_) return {};
      // The editor was created but would not show, so it is destroyed here; leaving it would make
      // the next open() take it for a usable one.
      destroy();
      return fail(kCannotShow);
    }
    const bool embedded =
        ask([&] { return g->is_api_supported(inner_.plugin, CLAP_WINDOW_API_X11, false); }).value_or(false);
    if (broke_) return {};
    if (embedded) return open_embedded(title);
    return fail(kNoX11Editor);
  }();
  if (!broke_) return opened;
  if (shield::taken_back()) {
    // It stopped answering and was given up: nothing of it is called again.
    host_->abandon();
    // Clearing created by hand replaces destroy(), which is meant for a plug-in that can still be
    // called. Only the host's own window is left to close.
    inner_.created = false;
    if (auto w = std::exchange(window_, std::nullopt)) hostwin::HostWindow::close(*w);
    return fail(shield::kStoppedAnswering);
  }
  shield::report("its editor");
  // A plug-in that threw can still be called, so its half-open editor is taken down in the regular
  // way.
  destroy();
  return fail(std::string(shield::kThrew) + "its editor");
}

// Runs from open() with the lock held and broke_ cleared. The order matters: the editor is created
// first, so that it can tell its size, then a window of that size is made, and only then is the
// editor attached and shown. An empty result with broke_ set is left for open() to judge.
std::expected<void, std::string> WindowGuiLink::open_embedded(std::string_view title) {
  const clap_plugin_gui_t* g = inner_.gui;
  if (g->create == nullptr || g->set_parent == nullptr) return fail(kIncomplete);
  host_->editor_closed.store(false);
  host_->editor_destroyed.store(false);
  // A size asked for by an earlier editor would otherwise be applied to the new window at the next
  // idle().
  host_->requested_size.store(0);
  const bool made_editor = ask([&] { return g->create(inner_.plugin, CLAP_WINDOW_API_X11, false); }).value_or(false);
  if (broke_) return {};
  if (!made_editor) return fail(kCannotCreate);
  inner_.created = true;
  if (g->set_scale != nullptr) (void)ask([&] { return g->set_scale(inner_.plugin, 1.0); });
  if (broke_) return {};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const bool sized =
      g->get_size != nullptr && ask([&] { return g->get_size(inner_.plugin, &width, &height); }).value_or(false);
  if (broke_) return {};
  // Each side is limited on its own, so a very wide editor keeps its height. If the plug-in gives
  // no size, or a zero on either side, the default size is used for both.
  if (sized && width != 0 && height != 0) {
    width = std::min<std::uint32_t>(width, kMaxEditorSide);
    height = std::min<std::uint32_t>(height, kMaxEditorSide);
  } else {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  auto made = hostwin::HostWindow::create(title, width, height);
  if (!made) {
    destroy();
    return std::unexpected(made.error());
  }
  clap_window_t parent{};
  parent.api = CLAP_WINDOW_API_X11;
  parent.x11 = hostwin::HostWindow::parent(*made);
  const clap_window_t* const handed = &parent;
  // The window is stored before the plug-in is called, so that open() still finds and closes it
  // when set_parent throws or is taken back.
  window_ = *made;
  const bool attached = ask([&] { return g->set_parent(inner_.plugin, handed); }).value_or(false);
  if (broke_) return {};
  if (!attached) {
    hostwin::HostWindow::close(*made);
    // With window_ emptied here, the destroy() that follows deals with the plug-in's side alone
    // and does not close the window a second time.
    window_.reset();
    destroy();
    return fail(kCannotAttach);
  }
  // An embedded editor without a show function counts as shown, because its parent window is
  // already there; a floating one without it is treated as a failure.
  if (g->show == nullptr || ask([&] { return g->show(inner_.plugin); }).value_or(false)) {
    hostwin::HostWindow::raise(*made);
    inner_.shown = true;
    return {};
  }
  if (broke_) return {};
  destroy();
  return fail(kCannotShow);
}

// Under the lock.
void WindowGuiLink::destroy() {
  // The plug-in is called only if it has an editor and is neither dead nor abandoned; the flags
  // below are reset in any case. A second call in a row therefore finds nothing left to do.
  if (inner_.created && inner_.alive && !host_->abandoned.load() && inner_.gui != nullptr &&
      inner_.gui->destroy != nullptr) {
    (void)shield::reported("gui.destroy", [&] { inner_.gui->destroy(inner_.plugin); });
  }
  inner_.created = false;
  inner_.shown = false;
  // The parent window goes after the plug-in's editor, which lives inside it. The exchange empties
  // window_ before the close, so the closed window is not left behind in the member.
  if (auto w = std::exchange(window_, std::nullopt); w && hostwin::on_main_thread()) hostwin::HostWindow::close(*w);
}

void WindowGuiLink::close() {
  if (!hostwin::on_main_thread()) return;
  const std::lock_guard lock(mutex_);
  destroy();
}

// A floating editor has no host window, so the flags alone answer for it. An embedded one is also
// checked against its window, which can be done on the main thread only; from elsewhere the answer
// is false.
bool WindowGuiLink::is_open() {
  const std::lock_guard lock(mutex_);
  if (!inner_.alive || !inner_.created || !inner_.shown) return false;
  if (!window_) return true;
  return hostwin::on_main_thread() && hostwin::HostWindow::exists(*window_) &&
         hostwin::HostWindow::is_visible(*window_);
}

// The regular turn on the main thread: it runs the callback the plug-in asked for, serves its
// timers and descriptors, applies what it or the user did to the editor, and hands out the values
// collected since the last turn. Off the main thread it does nothing and leaves those values
// waiting.
std::vector<std::pair<std::uint32_t, double>> WindowGuiLink::idle() {
  if (!hostwin::on_main_thread()) return {};
  {
    const std::lock_guard lock(mutex_);
    if (!inner_.alive || host_->abandoned.load()) return {};
    // The mark is cleared before the call, so a request that the plug-in makes during the call is
    // kept for the next turn.
    if (host_->callback_requested.exchange(false) && inner_.plugin->on_main_thread != nullptr) {
      (void)shield::reported("on_main_thread", [&] { inner_.plugin->on_main_thread(inner_.plugin); });
    }
    // The plug-in's timers and descriptors, once per UI frame.
    run_loop::serve(inner_.plugin, *host_);
    if (inner_.created) {
      // Taking the size out leaves 0, which means no request. Of several requests between two
      // turns just the last one counts, and one from an editor without a host window is dropped.
      const std::uint64_t size = host_->requested_size.exchange(0);
      if (size != 0 && window_) {
        const auto width = static_cast<std::uint32_t>(size >> 32);
        const auto height = static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
        hostwin::resize(*window_, width, height);
        if (inner_.gui->set_size != nullptr) {
          (void)shield::reported("gui.set_size", [&] { return inner_.gui->set_size(inner_.plugin, width, height); });
        }
      }
      if (window_ && (!hostwin::HostWindow::exists(*window_) || !hostwin::HostWindow::is_visible(*window_))) {
        destroy();  // its close button was used
      } else if (host_->editor_closed.exchange(false)) {
        host_->editor_destroyed.store(false);
        destroy();
      } else if (inner_.gui != nullptr) {
        // Show is handled before hide, so when both were asked for between two turns the editor
        // ends up hidden.
        if (host_->show_requested.exchange(false) && inner_.gui->show != nullptr) {
          inner_.shown = shield::reported("gui.show", [&] { return inner_.gui->show(inner_.plugin); }).value_or(false);
        }
        if (host_->hide_requested.exchange(false) && inner_.gui->hide != nullptr) {
          (void)shield::reported("gui.hide", [&] { return inner_.gui->hide(inner_.plugin); });
          inner_.shown = false;
        }
      }
    }
  }
  // The link's lock has been released by the end of the block above, so the two mutexes are not
  // held together here.
  const std::lock_guard changes(host_->changes_mutex);
  return std::exchange(host_->changes, {});
}

// Called by kill() with the link's lock held, while the plug-in still counts as alive. On the main
// thread the editor is destroyed at once.
void WindowGuiLink::shut_editor_down(GuiInner& inner) {
  if (!inner.created) return;
  if (hostwin::on_main_thread()) {
    destroy();
    return;
  }
  // Neither the window nor the plug-in's gui may be touched from here; the
  // window goes on the next UI frame rather than stay on screen, empty.
  spdlog::warn("[davud_clap_host::ffi::gui] clap: editor still open while its plugin is destroyed off the main thread");
  inner.created = false;
  if (window_) hostwin::HostWindow::close_later(*window_);
  window_.reset();
}

std::optional<hostwin::HostWindow> WindowGuiLink::window() {
  const std::lock_guard lock(mutex_);
  return window_;
}

// The editor gets a share of the link, so the link lasts as long as the editor even when the
// plug-in goes first. Without an available gui there is no editor and the result is null.
std::unique_ptr<davud_dsp::PluginEditor> WindowGuiLink::make_editor(std::shared_ptr<GuiLink> self,
                                                                   std::vector<std::uint32_t> ids,
                                                                   const davud_dsp::PluginInfo& info) {
  if (!available()) return nullptr;
  return std::make_unique<plugin::ClapEditor>(std::move(self), std::move(ids), info);
}

std::shared_ptr<GuiLink> make_window_gui_link(std::shared_ptr<host::HostState> host, const clap_plugin_t* plugin,
                                              const clap_plugin_gui_t* gui, const clap_plugin_state_t* state) {
  return std::make_shared<WindowGuiLink>(std::move(host), plugin, gui, state);
}

}  // namespace davud_clap_host::ffi::gui

namespace davud_clap_host::plugin {

std::expected<void, std::string> ClapEditor::open() {
  link_->idle();  // values that waited are dropped
  return link_->open(info_.name);
}

// Turns reported values into edits the program can take over. The CLAP ids and info_.params run in
// parallel: the position of an id in ids_ selects its parameter. Ids that are not listed, or that
// have no parameter at their position, are skipped.
std::vector<davud_dsp::ParamEdit> ClapEditor::idle() {
  std::vector<davud_dsp::ParamEdit> out;
  for (const auto& [id, reported] : link_->idle()) {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) continue;
    const auto position = static_cast<std::size_t>(found - ids_.begin());
    if (position >= info_.params.size()) continue;
    const auto& p = info_.params[position];
    // NaN would pass through the clamp unchanged, so it is replaced by the default first.
    float value = std::isnan(reported) ? p.default_value : static_cast<float>(reported);
    value = std::clamp(value, p.min, p.max);
    if (p.unit == davud_dsp::Unit::Toggle || p.unit == davud_dsp::Unit::Choice) {
      // Stepped parameters are rounded to whole numbers: 0.7 on a toggle from 0 to 1 becomes 1.
      // The second clamp is needed because rounding can leave the range again, as 2.5 under a
      // maximum of 2.5 becomes 3.
      value = std::clamp(std::round(value), p.min, p.max);
    }
    // Several values for one parameter become a single edit with the last value. Reports of 0.2
    // and then 0.5 yield one entry with 0.5, at the place of the first.
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.id == p.id; });
    if (same != out.end()) {
      same->value = value;
    } else {
      out.push_back({p.id, value});
    }
  }
  return out;
}

// Asking clears the mark, so a change is reported once and several changes between two questions
// count as one.
bool ClapEditor::state_changed() { return link_->host()->state_dirty.exchange(false); }

}  // namespace davud_clap_host::plugin
