/*
 * Searches the commands by typed text and runs the chosen one. While core.state.show_search is
 * set, each call of show draws the field, filters and orders entries through rank, moves the
 * highlight and notes a pick, which is carried out once the window is finished. pick either opens
 * a tool window that asks for values or invokes the command as its menu item would. The query and
 * the highlighted index live in the Host and are reset on closing; the drawn rows go to the kit's
 * memory for drawn_rows.
 */
#include "davud/ui/palette/palette.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "davud/engine/cmd/command.h"
#include "davud/kit/ui/ids.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/menus/menu_node.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/records/shortcuts/chord.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/records/updates/text.h"

namespace davud_ui::palette {

namespace {

// Paths are looked up in the menu bar with the plain join and shown with the other; pick turns a
// shown path back before invoking it.
constexpr std::string_view kShownJoin = " \u203a ";
constexpr std::string_view kMenuJoin = " > ";

davud_kit::ui::Id drawn_id() { return davud_kit::ui::derive(0, "davud.palette_rows"); }

// from must not be empty: an empty match never moves start forward, so the loop would not end.
// Inserted text is not searched again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(from, start);
    out += text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (at == std::string_view::npos) return out;
    out += to;
    start = at + from.size();
  }
}

// Lower case for matching: ASCII letters, and the Latin-1 and Cyrillic capitals most labels could hold.
std::u32string lowered(std::string_view text) {
  // Puts out one code point for each one read. score depends on this when it uses a position in
  // the lowered text to find the byte in the original.
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    char32_t c = updates::text::decode(text, at, length);
    // A zero length from the decoder still has to move on by a byte, or the loop would stall.
    if (length == 0) length = 1;
    at += length;
    // In these ranges the small letter lies 0x20 higher: U+00C9 becomes U+00E9. U+00D7 is the
    // multiplication sign and has no small form.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    // U+0410 becomes U+0430. Capitals outside the range, such as U+0401, stay as they are.
    if (c >= 0x410 && c <= 0x42F) c += 0x20;
    out.push_back(c);
  }
  return out;
}

// The byte position in the UTF-8 text of the code point at `index`.
std::size_t byte_position(std::string_view text, std::size_t index) {
  // In "Énd" index 1 is byte 2, as the first letter takes two bytes. An index past the end stops
  // at the end of the text.
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && at < text.size(); ++i) {
    std::size_t length = 1;
    (void)updates::text::decode(text, at, length);
    at += std::max<std::size_t>(length, 1);
  }
  return at;
}

std::optional<std::string_view> chord_for(std::string_view id, std::optional<std::string_view> fallback) {
  return keymap::shortcut_of(id, fallback);
}

void add_paths(const std::vector<menus::MenuNode>& nodes, std::set<std::string, std::less<>>& into) {
  for (const auto& node : nodes) {
    // Menus are added as well as their items, because a command's path names the menu it sits in.
    into.insert(node.path);
    add_paths(node.children, into);
  }
}

// Whether the menu bar has a menu or an item at `path` (its parts joined by " > ").
bool in_menu_bar(std::string_view path) {
  // Built on the first call and kept, so the set reflects the menu tree as it was then.
  static const std::set<std::string, std::less<>> paths = [] {
    std::set<std::string, std::less<>> all;
    add_paths(menus::tree(), all);
    return all;
  }();
  return paths.contains(path);
}

// A path shown only where the menu bar has it: a command of a menu the bar
// does not show has no menu place.
std::string shown_path(std::string menu_form) {
  if (menu_form.empty() || !in_menu_bar(menu_form)) return {};
  return replace_all(menu_form, kMenuJoin, kShownJoin);
}

// The tool window that asks for what the commands of a menu the bar does not
// show need: a pick opens it rather than running the command bare.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAskingWindows{{
    {"Timing & MIDI > BPM Shapes", "window.tempo_ops"},
    {"Timing & MIDI > Timeline Edits", "window.time_ops"},
    {"Timing & MIDI > MIDI Edits", "window.midi_ops"},
}};

// Gives a window when three things hold: the id is an engine command, its label ends in three
// dots, and its menu is in the table. The parts "Timing & MIDI" and "BPM Shapes" join to the first
// key and give window.tempo_ops.
std::optional<std::string_view> asking_window(std::string_view id) {
  const auto* row = davud_engine::cmd::find_command(id);
  // A label without "..." asks nothing ("Humanize" has its defaults): it runs as it is.
  if (row == nullptr || !row->label.ends_with("...")) return std::nullopt;
  std::string menu;
  for (std::string_view part : row->menu) {
    if (!menu.empty()) menu += kMenuJoin;
    menu += part;
  }
  for (const auto& [where, window] : kAskingWindows) {
    if (menu == where) return window;
  }
  return std::nullopt;
}

}  // namespace

// Engine commands come first, then the interface's own. The list is built anew on each call, so a
// changed shortcut shows up in the next frame. A command without a chord or a menu place has an
// empty string there.
std::vector<Entry> entries() {
  std::vector<Entry> out;
  for (const auto& row : davud_engine::cmd::command_specs()) {
    std::string menu;
    for (std::string_view part : row.menu) {
      if (!menu.empty()) menu += kMenuJoin;
      menu += part;
    }
    const auto chord = chord_for(row.id, shortcuts::default_chord(row));
    out.push_back(Entry{std::string(row.id), std::string(row.label), shown_path(std::move(menu)),
                        chord ? std::string(*chord) : std::string()});
  }
  for (const auto& row : shortcuts::ui_command_table()) {
    const auto chord = chord_for(row.id, row.chord);
    out.push_back(Entry{std::string(row.id), std::string(row.label), shown_path(std::string(row.menu_path)),
                        chord ? std::string(*chord) : std::string()});
  }
  return out;
}

std::optional<long long> score(const Entry& entry, std::string_view query) {
  const std::string_view q = updates::text::trim(query);
  // An empty query matches everything with equal points, which leaves the order to the labels.
  if (q.empty()) return 0;
  // Label, path and id are searched as one text, with the label first so that a hit in it earns
  // more.
  const std::string haystack_text = entry.label + " " + entry.path + " " + entry.id;
  const std::u32string h = lowered(haystack_text);
  const std::u32string needle = lowered(q);
  if (const auto found = h.find(needle); found != std::u32string::npos) {
    const std::size_t bytes = byte_position(haystack_text, found);
    if (bytes >= 2147483648ULL) return 1;
    // An earlier hit scores higher: "mal" in "Normalize" starts at byte 3 and gives 997. The
    // position counts bytes, so letters of several bytes before the hit cost more.
    return 1000 - static_cast<long long>(bytes);
  }
  // Without a direct hit, the letters must occur in order with gaps allowed, and each character
  // passed over costs a point. For "nz", "Normalize" passes six and gives 494, below a direct hit
  // within the first 500 bytes.
  long long passed = 0;
  std::size_t at = 0;
  for (char32_t c : needle) {
    while (at < h.size() && h[at] != c) {
      ++passed;
      ++at;
    }
    // A letter that cannot be found any more drops the entry from the list.
    if (at == h.size()) return std::nullopt;
    ++at;
  }
  return 500 - passed;
}

std::vector<Entry> rank(std::vector<Entry> list, std::string_view query) {
  std::vector<std::pair<long long, Entry>> scored;
  for (auto& entry : list) {
    if (auto points = score(entry, query)) scored.emplace_back(*points, std::move(entry));
  }
  // Higher points first, then the label; entries equal in both keep their order from entries.
  // Sorting comes before the cut to kMaxRows, so the best rows are the ones that stay.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.label < b.second.label;
  });
  std::vector<Entry> out;
  for (auto& [points, entry] : scored) {
    if (out.size() == kMaxRows) break;
    out.push_back(std::move(entry));
  }
  return out;
}

// Stops at both ends and does not wrap. The final clamp matters when typing shortens the list:
// index 7 with three rows becomes 2, and no rows give 0.
std::size_t step_index(std::size_t index, std::size_t rows, bool down, bool up) {
  const std::size_t last = rows == 0 ? 0 : rows - 1;
  if (down) index = std::min(index + 1, last);
  if (up && index > 0) --index;
  return std::min(index, last);
}

void pick(const Host& host, std::string_view id) {
  // A command whose values a tool window asks for opens that window.
  if (const auto window = asking_window(id)) {
    (void)host.core.run(*window, nlohmann::ordered_json{{"value", true}, {"command", id}});
    host.core.state.show_search = false;
    host.query.clear();
    host.index = 0;
    return;
  }
  // The command runs as its menu item would: its dialog, picker or save
  // question first, its failures where the item puts them.
  std::string path;
  for (const auto& entry : entries()) {
    if (entry.id != id) continue;
    path = replace_all(entry.path, kShownJoin, kMenuJoin);
    break;
  }
  host.invoke_menu(id, path);
  host.core.state.show_search = false;
  host.query.clear();
  host.index = 0;
}

std::vector<DrawnRow> drawn_rows(const AppCore& core) {
  // Memory still holds the last drawn rows after the palette closes, so the state is checked
  // first.
  if (!core.state.show_search || !core.gui_context) return {};
  return core.gui_context->memory()
      .get<std::vector<DrawnRow>>(drawn_id())
      .value_or(std::vector<DrawnRow>{});
}

void show(const Host& host) {
  if (!host.core.state.show_search || !ImGui::GetCurrentContext()) return;
  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + 90.0f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(560.0f, 380.0f), ImGuiCond_Always);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings;
  std::optional<std::string> picked;
  std::vector<DrawnRow> drawn;
  if (ImGui::Begin("Search", nullptr, kFlags)) {
    ImGui::SetNextItemWidth(-1.0f);
    // Typing always goes into the field.
    ImGui::SetKeyboardFocusHere();
    std::array<char, 512> buffer{};
    // Leaves room for the terminating zero: at most 511 bytes of the query reach the field.
    const std::size_t copied = std::min(host.query.size(), buffer.size() - 1);
    std::copy_n(host.query.begin(), copied, buffer.begin());
    const std::string hint(i18n::tr("Search commands\u2026"));
    if (ImGui::InputTextWithHint("##query", hint.c_str(), buffer.data(), buffer.size())) {
      host.query = buffer.data();
    }
    // Ranked after the field is drawn, so a typed letter changes the list in the same frame.
    const auto shown = rank(entries(), host.query);
    host.index = step_index(host.index, shown.size(), ImGui::IsKeyPressed(ImGuiKey_DownArrow),
                            ImGui::IsKeyPressed(ImGuiKey_UpArrow));
    const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    const ImVec2 moved = ImGui::GetIO().MouseDelta;
    const bool pointer_moved = moved.x != 0.0f || moved.y != 0.0f;
    ImGui::Separator();
    const ImVec4 secondary = theme::LIGHT_THEME ? ImVec4(0x44 / 255.0f, 0x46 / 255.0f, 0x4C / 255.0f, 1.0f)
                                                : ImVec4(0x8A / 255.0f, 0x90 / 255.0f, 0x9E / 255.0f, 1.0f);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto& entry = shown[i];
      // Labels can repeat, so the row number sets the ids apart.
      ImGui::PushID(static_cast<int>(i));
      // The row is just as wide as its label, which leaves room for the path and shortcut on the
      // same line.
      if (ImGui::Selectable(entry.label.c_str(), i == host.index, ImGuiSelectableFlags_None,
                            ImVec2(ImGui::CalcTextSize(entry.label.c_str()).x, 0.0f))) {
        picked = entry.id;
      }
      // The row the pointer moves onto becomes the highlighted one, so Return
      // runs what is under the pointer; a pointer at rest leaves the arrows be.
      if (pointer_moved && ImGui::IsItemHovered()) host.index = i;
      const ImVec2 lo = ImGui::GetItemRectMin();
      const ImVec2 hi = ImGui::GetItemRectMax();
      drawn.push_back(DrawnRow{entry.id, {lo.x, lo.y, hi.x, hi.y}, false});
      ImGui::SameLine();
      ImGui::TextColored(secondary, "%s", entry.path.c_str());
      const std::string label = shortcuts::shortcut_label(entry.chord, false);
      if (!label.empty()) {
        ImGui::SameLine();
        // A null font keeps the current one and changes its size.
        ImGui::PushFont(nullptr, 10.0f);
        ImGui::TextColored(secondary, "%s", label.c_str());
        ImGui::PopFont();
      }
      ImGui::PopID();
    }
    // Checked after the rows, so a highlight moved by the pointer in this frame is the one that
    // runs.
    if (enter && host.index < shown.size()) picked = shown[host.index].id;
    // Set in a second pass, because the pointer may have moved the highlight after earlier rows
    // were recorded.
    for (std::size_t i = 0; i < drawn.size(); ++i) drawn[i].highlighted = i == host.index;
  }
  // ImGui needs End even when Begin returned false.
  ImGui::End();
  if (host.core.gui_context) host.core.gui_context->memory().insert(drawn_id(), std::move(drawn));
  // Runs outside Begin and End, so whatever the command opens is not drawn into this window. A
  // pick goes before Escape when both come in one frame.
  if (picked) {
    pick(host, *picked);
  } else if (escape) {
    host.core.state.show_search = false;
    host.query.clear();
    host.index = 0;
  }
}

}  // namespace davud_ui::palette
