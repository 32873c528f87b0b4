#include "davud/ui/frame/control_handle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "davud/engine/catalog.h"
#include "davud/engine/cmd/assist/ask.h"
#include "davud/engine/file_access.h"
#include "davud/engine/session_views.h"
#include "davud/kit/imgui/viewports.h"
#include "davud/ui/assistant/assist_ui.h"
#include "davud/ui/brand/header_bar.h"
#include "davud/ui/brand/passes.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/sound_app/control_gestures.h"
#include "davud/ui/sound_app/control_screenshots.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/frame/frame.h"
#include "davud/ui/frame/hosts_control.h"
#include "davud/ui/frame/hosts_settings.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/midi_setup/pages.h"
#include "davud/ui/mix_window/module_picker.h"
#include "davud/ui/mix_window/separate.h"
#include "davud/ui/menus/aliases.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/menus/invoke.h"
#include "davud/ui/menus/item_state.h"
#include "davud/ui/menus/vst3_waits.h"
#include "davud/ui/menus/vst3_window.h"
#include "davud/ui/outside_menu/outside_menu.h"
#include "davud/ui/palette/palette.h"
#include "davud/ui/panels/clips.h"
#include "davud/ui/settings/controllers_page.h"
#include "davud/ui/settings/window.h"
#include "davud/ui/share/links.h"
#include "davud/ui/share/window.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/updates/window.h"
#include "davud/ui/welcome.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/window.h"

namespace davud_ui::control {

namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Texts from plug-ins, files and requests may hold bytes that are not UTF-8:
// they travel as U+FFFD rather than failing the request.
Json to_plain(const Ordered& value) {
  return Json::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
Ordered to_ordered(const Json& value) {
  return Ordered::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json execute(SoundApp& app, const Json& params) {
  std::string id;
  if (params.is_object()) {
    const char* key = params.contains("command") ? "command" : "id";
    if (auto found = params.find(key); found != params.end() && found->is_string()) id = found->get<std::string>();
  }
  Ordered arguments = Ordered::object();
  if (params.is_object()) {
    if (auto found = params.find("params"); found != params.end()) arguments = to_ordered(*found);
  }
  auto result = app.run(id, arguments);
  if (!result) return err(result.error());
  return ok(to_plain(*result));
}

// A slow assistant action asked for by another program runs as the Assist
// window's job, beside the window (which goes on drawing, playing and
// answering, and offers to cancel it): the request is answered when the job
// ends. A typed request that means one does the same. False for any other.
bool hold_assist_job(SoundApp& app, ControlRequest& request) {
  const Json& params = request.params();
  if ((request.method() != "engine.execute" && request.method() != "command") || !params.is_object() || !app.gui_context)
    return false;
  const char* key = params.contains("command") ? "command" : "id";
  const auto found = params.find(key);
  if (found == params.end() || !found->is_string()) return false;
  std::string id = found->get<std::string>();
  Ordered arguments = Ordered::object();
  if (auto given = params.find("params"); given != params.end()) arguments = to_ordered(*given);
  bool typed = false;
  if (id == "assist.ask" && arguments.is_object() && arguments.contains("text") && arguments["text"].is_string()) {
    if (auto slow = davud_engine::cmd::assist::slow_request(arguments["text"].get<std::string>())) {
      id = slow->id;
      arguments = slow->params;
      typed = true;
    }
  }
  if (!assist_ui::is_slow(id, arguments)) return false;
  auto held = std::make_shared<ControlRequest>(std::move(request));
  auto ended = [held, typed, id](std::expected<Ordered, std::string> done) {
    if (!done) {
      held->reply(err(done.error()));
    } else {
      held->reply(ok(to_plain(typed ? Ordered{{"reply", assist_ui::summary(id, *done)}} : *done)));
    }
  };
  const std::string label = assist_ui::job_label(id, arguments);
  if (auto refused = assist_ui::start_job(app.core, *app.gui_context, label, id, std::move(arguments), ended)) {
    held->reply(err(*refused));
  }
  return true;
}

Json commands(SoundApp& app, const Json& params) {
  auto result = app.engine.execute("engine.commands", to_ordered(params));
  if (!result) return err(result.error().display());
  Json list = to_plain(*result);
  if (!list.is_array()) return ok(list);
  std::optional<std::string> filter;
  if (params.is_object()) {
    if (auto found = params.find("filter"); found != params.end() && found->is_string()) {
      filter = lower_ascii(found->get<std::string>());
    }
  }
  for (const auto& row : SoundApp::ui_commands()) {
    if (filter && lower_ascii(row.id).find(*filter) == std::string::npos &&
        lower_ascii(row.label).find(*filter) == std::string::npos) {
      continue;
    }
    // The chord in effect under the active key map and the user's own chords.
    std::optional<std::string_view> chord;
    for (const auto& command : shortcuts::ui_command_table()) {
      if (command.id == row.id) chord = keymap::shortcut_of(row.id, command.chord);
    }
    list.push_back(Json{{"id", row.id}, {"label", row.label}, {"menu", row.menu},
                        {"shortcut", chord ? Json(std::string(*chord)) : Json(nullptr)}, {"enabled", true},
                        {"params", "{}"}});
  }
  return ok(list);
}

Json inspect(SoundApp& app, const Json& params) {
  const bool full = params.is_object() && params.value("detail", Json()).is_string() &&
                    params["detail"].get<std::string>() == "full";
  return ok(to_plain(davud_engine::inspect::session(app.engine, full)));
}

Json menu_list() {
  const auto extra = menus::ui_aliases();
  Json list = Json::array();
  for (const auto& entry : davud_engine::catalog::entries()) {
    auto command = davud_engine::catalog::implemented_by(entry.path, extra);
    list.push_back(Json{{"command", command ? Json(*command) : Json(nullptr)}, {"path", entry.path}});
  }
  return list;
}

Json menu_invoke(SoundApp& app, const Json& params) {
  std::string path;
  std::optional<std::string> id;
  if (params.is_object()) {
    if (auto found = params.find("path"); found != params.end() && found->is_string()) path = found->get<std::string>();
    if (auto found = params.find("id"); found != params.end() && found->is_string()) id = found->get<std::string>();
  }
  // The menu's own items (effects, recent projects, window items) first, then the catalogue.
  if (!id) id = menus::command_for_path(path, menus::ui_aliases());
  if (!id) return err("menu item `" + path + "` is not implemented yet");
  // A click on a disabled item does nothing; say why instead.
  if (menus::busy(app.core, *app.long_jobs))
    return err("menu item `" + path + "` is disabled while the application is busy");
  // As a click on the item: its failures go where the item's own pick puts them.
  menus::invoke_menu(app.core, frame::pick_host(app), *id, path);
  const Ordered inspected = app.inspect(ImGui::GetCurrentContext());
  return ok(Json{{"dialog", to_plain(inspected["dialog"])}, {"invoked", *id}});
}

// Every rectangle of the report is in the main window's points, the same
// points ui.click and ui.drag take, wherever the window stands on the screen.
Json ui_inspect(SoundApp& app) {
  Ordered view = app.inspect(ImGui::GetCurrentContext());
  const ImVec2 origin = ImGui::GetCurrentContext() ? ImGui::GetMainViewport()->Pos : ImVec2(0.0F, 0.0F);
  view["edit_layout"] = app.edit_layout.to_json({origin.x, origin.y});
  // [x, y, width, height] noted in the toolkit's points.
  const auto in_window = [&](const std::array<float, 4>& rect) {
    return std::array<float, 4>{rect[0] - origin.x, rect[1] - origin.y, rect[2], rect[3]};
  };
  // Where the menu bar's buttons and its open menus' items lay in the last frame.
  Ordered menus = Ordered::array();
  for (const auto& [path, rect] : app.menus->drawn) menus.push_back(Ordered{{"path", path}, {"rect", in_window(rect)}});
  // An open lane menu's items, drawn in the last frame.
  if (app.lane_menu_drawn.frame + 1 >= ImGui::GetFrameCount()) {
    for (const auto& [path, rect] : app.lane_menu_drawn.items) {
      menus.push_back(Ordered{{"path", path}, {"rect", in_window(rect)}});
    }
  }
  view["menu_bar"] = std::move(menus);
  // The open outside menu, in the same window points as the clicks take.
  Ordered outside = nullptr;
  if (app.gui_context && ImGui::GetCurrentContext()) {
    const ImVec2 corner = ImGui::GetMainViewport()->Pos;
    outside = outside_menu::report(*app.gui_context, {corner.x, corner.y});
  }
  view["outside_menu"] = std::move(outside);
  // The header bar's view switch and the Software Update window, as last drawn.
  nlohmann::ordered_json header = nullptr;
  nlohmann::ordered_json update_window = nullptr;
  nlohmann::ordered_json share_window = nullptr;
  if (app.gui_context && ImGui::GetCurrentContext()) {
    const ImVec2 corner = ImGui::GetMainViewport()->Pos;
    header = brand::header_report(*app.gui_context, corner.x, corner.y);
    update_window = updates::banner_report(*app.gui_context, corner.x, corner.y);
    share_window = share::report(*app.gui_context, app.shares.get(), corner.x, corner.y);
  }
  view["header_bar"] = std::move(header);
  view["share_link"] = std::move(share_window);
  view["software_update"] = std::move(update_window);
  view["console_window"] = mix_window::separate_report(app.core);
  if (app.gui_context && ImGui::GetCurrentContext()) {
    const ImVec2 corner = ImGui::GetMainViewport()->Pos;
    view["module_picker"] = mix_window::module_picker::report(*app.gui_context, {corner.x, corner.y});
  }
  view["midi_cards"] = midi_in::cards_report(*app.desk);
  view["controllers_page"] = surface::page::report(frame::controllers_page(app));
  view["midi_editor"] = panels::midi_editor::report(frame::midi_editor_host(app));
  view["vst3_scan"] = davud_ui::menus::vst3_scan_view(app.core, *app.menus);
  // The command palette's rows as last drawn.
  Ordered palette_rows = Ordered::array();
  for (const auto& row : palette::drawn_rows(app.core)) {
    palette_rows.push_back(Ordered{{"highlighted", row.highlighted},
                                   {"id", row.id},
                                   {"rect", Ordered::array({row.rect[0] - origin.x, row.rect[1] - origin.y,
                                                            row.rect[2] - origin.x, row.rect[3] - origin.y})}});
  }
  view["palette"] = std::move(palette_rows);
  // The Clip Library's Remove Unused button as last drawn.
  Ordered clip_library = nullptr;
  if (const auto button = panels::clips::drawn_button(app.core)) {
    clip_library = Ordered{{"remove_unused", Ordered{{"enabled", button->enabled},
                                                     {"rect", Ordered::array({button->rect[0] - origin.x,
                                                                              button->rect[1] - origin.y,
                                                                              button->rect[2] - origin.x,
                                                                              button->rect[3] - origin.y})}}}};
  }
  view["clip_library"] = std::move(clip_library);
  // The tooltip on screen, as the user reads it.
  view["tooltip"] = nullptr;
  if (app.gui_context) {
    if (auto shown = widgets::tooltip_shown(*app.gui_context)) view["tooltip"] = *shown;
  }
  // The OS windows of the toolkit beside the main one: where they lie, whether
  // they hold an open list or menu, and whether they are kept above others.
  Ordered os_windows = Ordered::array();
  if (ImGui::GetCurrentContext() != nullptr) {
    for (int i = 1; i < davud_kit::imgui::viewport_count(); ++i) {
      const ImGuiViewport* viewport = davud_kit::imgui::viewport_at(i);
      const auto shown = davud_kit::imgui::shown_window(viewport);
      if (!shown || !shown->was_active) continue;
      const ImGuiWindowFlags flags = shown->flags;
      os_windows.push_back(Ordered{
          {"above", (viewport->Flags & ImGuiViewportFlags_TopMost) != 0},
          {"list", (flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0 && (flags & ImGuiWindowFlags_Modal) == 0},
          {"rect", Ordered::array({viewport->Pos.x - origin.x, viewport->Pos.y - origin.y,
                                   viewport->Pos.x + viewport->Size.x - origin.x, viewport->Pos.y + viewport->Size.y - origin.y})}});
    }
  }
  view["os_windows"] = std::move(os_windows);
  view["settings_window"] = nullptr;
  if (app.gui_context) view["settings_window"] = settings::report(app.core, *app.gui_context, {origin.x, origin.y});
  // Only while ui.text_log records them.
  if (app.drawn_texts) {
    view["drawn_texts"] = *app.drawn_texts;
    view["accessible_names"] = app.accessible_names;
  }
  view["welcome"] = welcome::report(*app.welcome, {origin.x, origin.y});
  view["project_open"] = project_open::report(app.core);
  // Keys in byte order, "edit_layout" among them.
  return ok(to_plain(view));
}

}  // namespace

std::optional<nlohmann::json> handle(SoundApp& app, Window& window, ControlRequest& request) {
  const std::string& method = request.method();
  const Json& params = request.params();
  // A VST3 listing that would wait for a scan is answered when the scan ends.
  if (menus::hold_vst3_listing(app.core, request)) return std::nullopt;
  if (hold_assist_job(app, request)) return std::nullopt;
  if (method == "engine.execute" || method == "command") return execute(app, params);
  if (method == "engine.commands") return commands(app, params);
  if (method == "engine.coverage") return ok(to_plain(menus::coverage()));
  if (method == "session.inspect" || method == "document.inspect") return inspect(app, params);
  if (method == "ui.inspect") return ui_inspect(app);
  if (method == "ui.menu.list") return ok(menu_list());
  if (method == "ui.text_log") {
    // {"on": true}: from the next frame on, ui.inspect gives the texts each frame draws
    // and the names its widgets announce.
    const auto found = params.is_object() ? params.find("on") : params.end();
    if (found == params.end() || !found->is_boolean()) return err("ui.text_log needs \"on\": true or false");
    const bool on = found->get<bool>();
    app.drawn_texts = on ? std::optional<std::string>(std::string()) : std::nullopt;
    return ok(Json{{"on", on}});
  }
  if (method == "ui.menu.invoke") return menu_invoke(app, params);
  if (method == "ui.set") {
    // The method answers the settings themselves; the command wraps them in "ui".
    auto result = app.run("ui.set", to_ordered(params));
    if (!result) return err(result.error());
    return ok(to_plain(result->is_object() && result->contains("ui") ? (*result)["ui"] : *result));
  }
  if (method == "app.quit") {
    app.quit_requested = true;
    return ok(Json::object());
  }
  if (method == "ui.screenshot") return request_screenshot(frame::shots(app), window, request);
  if (auto gesture = gesture_for(method, params)) {
    if (!*gesture) return err(gesture->error());
    return queue_reply(frame::gestures(app), request, std::move(**gesture), GestureClock::now());
  }
  return err("unknown method `" + method + "`");
}

void drain(SoundApp& app, Window& window) {
  if (!app.control) return;
  // Held listings ask for frames until their scan has ended.
  if (menus::answer_vst3_listings(app.core)) window.request_repaint_after(0.1);
  auto receiver = std::move(*app.control);
  app.control.reset();
  std::size_t handled = 0;
  bool took_any = false;
  while (handled < kRequestsPerFrame) {
    // Requests are handled one after the other behind scripted input: none is
    // taken while an earlier one's events are still on their way.
    if (!app.gesture_acks.empty() || app.synthetic.busy()) break;
    auto request = std::exchange(app.control_waiting, std::nullopt);
    if (!request) request = receiver.try_receive();
    if (!request) break;
    took_any = true;
    // While a project's audio decodes, what asks about the document waits for the opened one.
    if (project_open::holds(app.core, request->method()) ||
        (app.gui_context && brand::launch_holds(app.splash, *app.gui_context, request->method()))) {
      app.control_waiting = std::move(request);
      break;
    }
    ++handled;
    try {
      // A request from another program reaches only the granted folders.
      davud_engine::file_access::ScopeGuard scope{davud_engine::file_access::Scope{
          app.control_roots ? app.control_roots
                            : std::make_shared<const davud_engine::file_access::AutomationRoots>()}};
      if (auto reply = handle(app, window, *request)) request->reply(std::move(*reply));
    } catch (...) {
      request->reply(err("control request failed"));
    }
    // A language a request chose is the one the next request speaks in
    // already: a job it starts is named, and may end and be told, before
    // the next frame would take the language up.
    app::frame::language(app, window);
  }
  app.control = std::move(receiver);
  if (took_any) window.request_repaint();
}

}  // namespace davud_ui::control
