/*
 * Draws the application's menu bar as an ImGui window at the top of the main viewport and acts on
 * picks. menu_bar walks the menu tree, and draw_children and menu_node recurse through its
 * submenus. A leaf's path is turned into a command id, which helps decide its state, label and
 * shortcut and is what a pick invokes. The functions here leave the rectangles of their items in
 * app.menus->drawn, which menu_bar empties first, so the list describes the latest frame.
 */
#include "davud/ui/frame/menu_bar.h"

#include <imgui.h>

#include <optional>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/dialogs_files.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/i18n/step_names.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/instrument_menu.h"
#include "davud/ui/menus/invoke.h"
#include "davud/ui/menus/item_state.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/records/shortcuts/chord.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::menus {

namespace {

using Json = nlohmann::ordered_json;

std::string tr_text(std::string_view english) { return std::string(i18n::tr(english)); }

ImU32 colour(theme::Colour dark, theme::Colour light) { return theme::LIGHT_THEME ? light : dark; }

// Notes where the last item lay, for scripts that aim at menus.
void note_drawn(SoundApp& app, std::string path) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 size = ImGui::GetItemRectSize();
  // Stored as left, top, width and height rather than as two corners. Callers must note an item
  // before drawing the next one, which would replace the rectangle read here.
  app.menus->drawn.emplace_back(std::move(path), std::array<float, 4>{min.x, min.y, size.x, size.y});
}

bool apple_platform() {
#if defined(__APPLE__)
  return true;
#else
  return false;
#endif
}

// Calls back into menu_node, so submenus are drawn to whatever depth the tree has. The separator
// comes after the child that divides() names, and the instrument menu is placed by the child's
// full path, not by its label.
void draw_children(SoundApp& app, const MenuNode& node, std::span<const Alias> aliases) {
  for (const auto& child : node.children) {
    menu_node(app, child, aliases);
    if (divides(node.children, child)) ImGui::Separator();
    // The instrument choice of the selected MIDI track belongs right below "New...".
    if (child.path == "Track > New...") instrument_menu(frame::mix_window_host(app));
  }
}

// These entries stand outside the menu tree, so their commands and the rules for greying them out
// are written here.
void application_menu(SoundApp& app, bool enabled) {
  const bool open = ImGui::BeginMenu(tr_text("DAVUD STUDIO").c_str(), enabled);
  note_drawn(app, "DAVUD STUDIO");
  // EndMenu may follow only a BeginMenu that returned true.
  if (!open) return;
  const auto item = [&](std::string_view english, bool item_enabled) {
    const bool picked = ImGui::MenuItem(tr_text(english).c_str(), nullptr, false, item_enabled);
    // The noted path uses the English text, so a script finds the item in whatever language is
    // shown.
    note_drawn(app, "DAVUD STUDIO > " + std::string(english));
    return picked;
  };
  if (item("About DAVUD STUDIO", true)) app.state.show_about = true;
  const auto& transport = app.engine.transport();
  // Settings can't be picked while the transport plays or records.
  if (item("Settings...", !transport.playing && !transport.recording)) {
    (void)app.run("setup.preferences", Json{{"value", true}});
  }
  if (item("Check for Updates\xE2\x80\xA6", true)) (void)app.run("app.checkForUpdates", Json::object());
  ImGui::Separator();
  if (item("Quit", true)) {
    // True from ask_to_save means that it has taken over the quit, with the id and params given to
    // it; running the command here as well would bypass the question.
    if (!frame::ask_to_save(app, "app.quit", Json::object())) (void)app.run("app.quit", Json::object());
  }
  ImGui::EndMenu();
}

}  // namespace

// Names the step at the back of the undo or redo list in the item's label. Nullopt, for other ids
// or none, makes menu_node fall back to the label of the node.
std::optional<std::string> live_label(const SoundApp& app, std::optional<std::string_view> id) {
  if (!id) return std::nullopt;
  if (*id == "edit.undo") {
    const auto& undo = app.engine.undo_list();
    if (undo.empty()) return "Can't Undo";
    return "Undo " + tr_text(i18n::step_name(undo.back().label));
  }
  if (*id == "edit.redo") {
    const auto& redo = app.engine.redo_list();
    if (redo.empty()) return "Can't Redo";
    return "Redo " + tr_text(i18n::step_name(redo.back().label));
  }
  return std::nullopt;
}

std::optional<std::string> item_chord(std::string_view id) {
  // The built-in chord is passed as the default. An empty chord counts as none, so the item shows
  // no shortcut.
  const auto chord = keymap::shortcut_of(id, shortcuts::default_chord(id));
  if (!chord || chord->empty()) return std::nullopt;
  return std::string(*chord);
}

std::string title_text(const SoundApp& app) {
  std::string title = app.engine.session().name;
  if (app.engine.is_dirty()) title += " *";
  // A changed session called Song gives "Song * - Console" in English while the mixer is in the
  // main window. With mix_separate set, the title says Timeline whatever state.window holds.
  const bool console = app.state.window == state::MainWindow::Mix && !app.state.mix_separate;
  title += " - " + std::string(i18n::tr(console ? "Console" : "Timeline"));
  return title;
}

void menu_node(SoundApp& app, const MenuNode& node, std::span<const Alias> aliases) {
  // A node with children becomes a submenu and is finished by the return in this branch; the code
  // after it handles a leaf.
  if (!node.children.empty()) {
    // The path keeps submenus of equal labels apart.
    ImGui::PushID(node.path.c_str());
    const bool open = ImGui::BeginMenu(node.label.c_str());
    // Noted before the children are drawn, since afterwards the last item could be one of theirs.
    note_drawn(app, node.path);
    if (open) {
      draw_children(app, node, aliases);
      ImGui::EndMenu();
    }
    ImGui::PopID();
    return;
  }
  // A path without a command is still drawn, but picking it does nothing, as the last line asks
  // for an id.
  const auto id = command_for_path(node.path, aliases);
  const std::optional<std::string_view> id_view = id ? std::optional<std::string_view>(*id) : std::nullopt;
  const ItemState state = item_state(app.core, frame::item_sources(app), node.path, id_view);
  // The live label wins over the one in the tree. The check mark is then put in front as part of
  // the text, because MenuItem gets false for its own selected flag.
  std::string label = live_label(app, id_view).value_or(node.label);
  if (state.checked) label = "\xE2\x9C\x94 " + label;
  std::string shortcut;
  if (id) {
    if (auto chord = item_chord(*id)) shortcut = shortcuts::shortcut_label(*chord, apple_platform());
  }
  ImGui::PushID(node.path.c_str());
  // MenuItem closes the menus around it when it is picked.
  const bool picked = ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), false, state.enabled);
  note_drawn(app, node.path);
  ImGui::PopID();
  // Comes last, once the rectangle is noted and the id stack is restored, so nothing the command
  // does can disturb either.
  if (picked && id) invoke_menu(app.core, frame::pick_host(app), *id, node.path);
}

void menu_bar(SoundApp& app, float width) {
  // While the preferences are shown, the menus are greyed out but still drawn and noted.
  const bool enabled = !app.state.show_preferences;
  app.menus->drawn.clear();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(ImVec2(width, kBarHeight));
  ImGui::SetNextWindowViewport(viewport->ID);
  const ImU32 fill = colour(theme::rgba(12, 13, 16), theme::rgba(204, 206, 210));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // Keeps ImGui from stretching the bar to the style's usual minimum window size.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  // ImGui makes a menu bar as high as the font plus twice this padding, so half of what the font
  // leaves over gives exactly kBarHeight. A bar of 28 with a font of 16, for example, needs 6
  // above and below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(ImGui::GetStyle().FramePadding.x, (kBarHeight - ImGui::GetFontSize()) * 0.5f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::PushStyleColor(ImGuiCol_MenuBarBg, fill);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_MenuBar |
                                      ImGuiWindowFlags_NoDocking | ImGuiWindowFlags_NoFocusOnAppearing;
  const bool open = ImGui::Begin(kBarWindow, nullptr, kFlags);
  // Popped right after Begin, so the menus opened below keep the normal style. The counts must
  // match the pushes above: two colours and four variables.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  if (open && ImGui::BeginMenuBar()) {
    application_menu(app, enabled);
    // Made only for an open menu: the closed bar is drawn every frame.
    std::optional<std::vector<Alias>> aliases;
    ImGui::BeginDisabled(!enabled);
    // Kept in a local because the loop refers into it; the result of a call written inside the
    // loop header might not live long enough.
    const auto kept = kept_tree();
    for (const auto& top : *kept) {
      ImGui::PushID(top.path.c_str());
      const bool open_menu = ImGui::BeginMenu(top.label.c_str());
      note_drawn(app, top.path);
      if (open_menu) {
        if (!aliases) aliases = ui_aliases();
        draw_children(app, top, *aliases);
        ImGui::EndMenu();
      }
      ImGui::PopID();
    }
    ImGui::EndDisabled();
    // The title comes after EndDisabled, so it keeps its colour while the menus are greyed out.
    const ImU32 title = colour(theme::rgba(138, 144, 158), theme::rgba(68, 70, 76));
    ImGui::PushStyleColor(ImGuiCol_Text, title);
    ImGui::TextUnformatted(title_text(app).c_str());
    ImGui::PopStyleColor();
    ImGui::EndMenuBar();
  }
  // End is due even when Begin returned false, unlike EndMenuBar and EndMenu.
  ImGui::End();
}

}  // namespace davud_ui::menus
