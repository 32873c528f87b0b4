/*
 * Draws the settings page where a user searches the commands, sees their keys and gives them new
 * ones. Each frame, shortcuts_body reads the command awaiting a key and the search text from the
 * toolkit, handles a key press, and then builds its rows with key_rows and fixed_keys. Clicks on
 * rows are noted while drawing and acted on afterwards, and the awaiting command is stored again
 * at the end. A press travels through pressed_chord, captured and give_key, which runs the
 * "ui.key" command and puts an error or a notice in the status text.
 */
#include "davud/ui/settings/shortcuts_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <imgui.h>

#include "davud/kit/imgui/items.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/widgets/forwarding.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/text_case.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::panels::windows {

namespace {

using Json = nlohmann::ordered_json;
using settings::Card;
using settings::RowControls;

// Applied in key_rows after the rows with a key have moved to the front, so the rows cut off first
// are those without one.
constexpr std::size_t kMostRows = 160;
constexpr std::string_view kDeleteKey = "\x01";  // stands for the platform's delete key text

// The views point at string literals, so the tables own nothing. Title and description are looked
// up with i18n::tr at display time, which makes the wording here the translation key: changing it
// detaches the existing translations.
struct FixedRow {
  std::string_view key, title, description;
};

constexpr std::string_view kDeleteDescription =
    "Takes out the selected stretch of audio (the clip splits around it) or the selected clips";
constexpr std::string_view kHeightsDescription = "Makes the tracks of the Timeline taller or shorter, smoothly";
constexpr std::string_view kZoomDescription = "Zooms the Timeline in or out at the pointer";

// The array size is written out by hand. An extra row fails to compile, but a size larger than the
// list would leave blank rows on the page. Keys are written with Cmd for every platform, and
// fixed_keys rewrites them.
constexpr std::array<FixedRow, 23> kReaper{{
    {"Cmd+Space", "Play/Pause", "Stops where it is; the next Play goes on from there"},
    {"Alt+Space", "Play from the Cursor", "Plays from the cursor, past the time selection"},
    {"Home", "Go to Start", "The cursor to the start of the project"},
    {"Left / Right", "Move the Cursor", "A little to the left or right"},
    {"Shift+Left / Right", "Time Selection", "Selects from the cursor to the left or right"},
    {"Cmd+Shift+Left / Right", "Cursor to Grid", "The cursor to the previous or next grid division"},
    {"Alt+Arrows", "Scroll the View", "Moves the view without moving the cursor"},
    {"+ / -", "Zoom", "Zooms in or out horizontally"},
    {"Page Up / Page Down", "Track Heights", "Makes every track taller or shorter"},
    {"` / Shift+`", "Smallest / Tallest Tracks", "The selected tracks at the least or greatest height, and back"},
    {"1-9, 0", "Go to Marker", "Goes to markers 1 to 10"},
    {"Cmd+1-9, Cmd+0", "Set Marker", "Puts marker 1 to 10 at the cursor"},
    {"Tab / Shift+Tab", "Next / Previous Transient",
     "The cursor to the next or previous transient of the selected tracks"},
    {"Cmd+[ / Cmd+]", "Item Edge", "The cursor to the clip edge on the left or right"},
    {", / .", "Nudge", "Nudges the selection left or right"},
    {"Shift+, / Shift+.", "Move Selection", "Moves the time selection by its own length"},
    {"Shift+S", "Split at Time Selection", "Splits the clips at the edges of the time selection"},
    {"Alt+S", "Snapping", "Turns snapping to the grid on or off"},
    {"Alt+P", "Edit Mode", "Steps through the edit modes"},
    {kDeleteKey, "Delete", kDeleteDescription},
    {"Cmd+Delete", "Cut Selected Area", "Cuts the selected stretch of the selected clips"},
    {"Alt+Scroll", "Track Heights", kHeightsDescription},
    {"Cmd+Scroll", "Zoom", kZoomDescription},
}};

constexpr std::array<FixedRow, 5> kProTools{{
    {"Tab", "Timeline / Console", "Switches between the Timeline and the Console"},
    {"V", "Multi Tool", "Trim, select and move in one tool"},
    {"B", "Split", "Cuts a clip where you click"},
    {kDeleteKey, "Delete", kDeleteDescription},
    {"Alt+Scroll", "Track Heights", kHeightsDescription},
}};

constexpr std::array<FixedRow, 7> kLogic{{
    {"Space", "Play/Stop", "Plays from the cursor, or stops"},
    {"Enter", "Go to Start", "The cursor to the start of the project"},
    {"Left / Right", "Move the Cursor", "A little to the left or right"},
    {"Cmd+Up / Down", "Track Heights", "Makes every track shorter or taller"},
    {kDeleteKey, "Delete", kDeleteDescription},
    {"Alt+Scroll", "Track Heights", kHeightsDescription},
    {"Cmd+Scroll", "Zoom", kZoomDescription},
}};

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, because an empty one is found at every position
// and the loop would not end.
std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// These names repeat the option labels of the "Key map" choice in shortcuts_body, so the two have
// to change together. The return after the switch also covers a value outside the enum.
std::string_view keymap_label(keymap::Keymap map) {
  switch (map) {
    case keymap::Keymap::ProTools: return "Pro Tools";
    case keymap::Keymap::Logic: return "Logic Pro";
    case keymap::Keymap::Reaper: break;
  }
  return "Reaper";
}

bool apple() {
#if defined(__APPLE__)
  return true;
#else
  return false;
#endif
}

}  // namespace

// Works out one row per command, then filters, orders and cuts the list. The user's own key is
// asked for first and the key map is consulted only when there is none.
std::vector<KeyRow> key_rows(std::string_view search, const std::optional<std::string>& captured_id, bool apple) {
  const text_case::LowerCase lowered;
  const std::string s = lowered(search);
  std::vector<KeyRow> rows;
  for (const auto& entry : shortcuts::key_commands()) {
    KeyRow row;
    row.id = entry.id;
    std::optional<std::string> key;
    // An own key that is an empty string means the user took the key away. The row then counts as
    // own but shows no key, and it must not fall back to the key map, or the removed key would
    // reappear.
    if (auto own = keymap::own_key(entry.id)) {
      row.own = true;
      if (!own->empty()) key = std::string(*own);
    } else if (auto mapped = keymap::map_key(entry.id, entry.default_chord)) {
      key = std::string(*mapped);
    }
    if (key) row.keys = shortcuts::shortcut_label(*key, apple);
    row.label = std::string(i18n::tr(entry.label));
    for (const auto& part : entry.path) {
      if (!row.path.empty()) row.path += " \u203a ";
      row.path += i18n::tr(part);
    }
    // Without a search, commands lacking a key stay hidden, except those the user changed and the
    // one awaiting a key, whose prompt would otherwise vanish. With a search every match passes,
    // which is how a command without a key can be reached. The id is part of the searched text, so
    // it can be typed as well.
    const bool passes = s.empty() ? (!row.keys.empty() || row.own || captured_id == row.id)
                                  : lowered(row.keys + " " + row.label + " " + row.path + " " + row.id).find(s) !=
                                        std::string::npos;
    if (passes) rows.push_back(std::move(row));
  }
  // Stable, so the commands keep their order within both groups. It has to come before the cut:
  // with 200 matches of which 50 have a key, all 50 stay and 110 of the others follow.
  std::ranges::stable_partition(rows, [](const KeyRow& r) { return !r.keys.empty(); });
  if (rows.size() > kMostRows) rows.resize(kMostRows);
  return rows;
}

// Builds the rows for keys that are shown but cannot be changed here. The search runs on the
// finished texts, after translation and the change from Cmd to Ctrl, so it finds what the user
// actually reads.
std::vector<FixedKey> fixed_keys(keymap::Keymap map, bool apple, std::string_view search) {
  std::span<const FixedRow> table = kReaper;
  if (map == keymap::Keymap::ProTools) table = kProTools;
  if (map == keymap::Keymap::Logic) table = kLogic;
  const text_case::LowerCase lowered;
  const std::string s = lowered(search);
  std::vector<FixedKey> out;
  for (const auto& row : table) {
    // The placeholder is compared as a whole text, so it works only as the entire key of a row,
    // not as part of a longer one.
    std::string key = row.key == kDeleteKey ? std::string(apple ? "Delete" : "Delete / Backspace")
                                            : shortcuts::shortcut_label(row.key, apple);
    // Texts that are no single chord still name Cmd, which reads Ctrl here.
    if (!apple) key = replaced_all(key.empty() ? std::string(row.key) : key, "Cmd", "Ctrl");
    // Matters where apple is true: a text for which shortcut_label gives nothing is shown as
    // written in the table. Elsewhere the line above has already filled it in. There "Cmd+1-9,
    // Cmd+0", if it has no label, becomes "Ctrl+1-9, Ctrl+0".
    if (key.empty()) key = std::string(row.key);
    FixedKey fixed{std::move(key), std::string(i18n::tr(row.title)), std::string(i18n::tr(row.description))};
    if (!s.empty() && lowered(fixed.key + " " + fixed.title + " " + fixed.description).find(s) == std::string::npos) {
      continue;
    }
    out.push_back(std::move(fixed));
  }
  return out;
}

// The key in the outcome has three meanings: no value leaves the command as it was, an empty
// string takes its key away, and other text is the new key.
CaptureOutcome captured(const shortcuts::Chord& chord, bool apple) {
  const auto& m = chord.modifiers;
  // Escape, Backspace and Delete have their special meaning only when pressed alone. Shift+Escape
  // or Cmd+Delete goes on to chord_of and can be given to a command.
  const bool plain = !m.alt && !m.ctrl && !m.shift && !m.command && !m.mac_cmd;
  if (plain && chord.key == shortcuts::Key::Escape) return {true, std::nullopt};
  if (plain && (chord.key == shortcuts::Key::Backspace || chord.key == shortcuts::Key::Delete)) {
    return {true, std::string()};
  }
  return {true, shortcuts::chord_of(chord.key, m, apple)};
}

// Returns the first pressed key in ImGui's key order, so of two keys that go down in the same
// frame one is ignored. Call it only while a key is awaited, since it also drops the typed
// characters of the frame.
std::optional<shortcuts::Chord> pressed_chord(bool apple) {
  ImGuiIO& io = ImGui::GetIO();
  // Typed text of the frame is not for any field while a key is awaited.
  io.InputQueueCharacters.resize(0);
  for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
    const auto imgui_key = static_cast<ImGuiKey>(k);
    if (!ImGui::IsKeyPressed(imgui_key, true)) continue;
    const auto key = shortcuts::from_imgui(imgui_key);
    // A modifier alone is no chord. Skipping it keeps the capture waiting while Shift is held,
    // until the key that goes with it arrives.
    if (!key || shortcuts::is_modifier_key(*key)) continue;
    shortcuts::Modifiers m;
    m.alt = io.KeyAlt;
    m.ctrl = io.KeyCtrl;
    m.shift = io.KeyShift;
    m.mac_cmd = apple && io.KeySuper;
    // On Apple platforms the Super key sets both command and mac_cmd. Elsewhere mac_cmd stays
    // false and Ctrl sets both ctrl and command, so a chord with Ctrl carries two flags there.
    m.command = apple ? io.KeySuper : io.KeyCtrl;
    return shortcuts::Chord{*key, m};
  }
  return std::nullopt;
}

// An id that is not in the command list is returned as it is, so a notice still names something.
std::string command_name(std::string_view id) {
  for (const auto& entry : shortcuts::key_commands()) {
    if (entry.id == id) return std::string(i18n::tr(entry.label));
  }
  return std::string(id);
}

// Tells the user which commands lost their key to the new assignment. Resetting or removing a key
// gives no notice, and neither does a reply without a "took_from" list holding at least one
// string.
std::optional<std::string> took_notice(const std::optional<std::string>& key, const nlohmann::ordered_json& reply,
                                       bool apple) {
  if (!key || key->empty() || !reply.is_object()) return std::nullopt;
  auto took = reply.find("took_from");
  if (took == reply.end() || !took->is_array()) return std::nullopt;
  std::string names;
  for (const auto& id : *took) {
    if (!id.is_string()) continue;
    if (!names.empty()) names += ", ";
    names += command_name(id.get<std::string>());
  }
  if (names.empty()) return std::nullopt;
  std::string text(i18n::tr("%K was the key of %C: it has no key now"));
  // The sentence is translated before the placeholders are filled, so a translation may put them
  // in any order. For the key S taken from Split and Cut, the English text reads "S was the key of
  // Split, Cut: it has no key now". The names go in last, so they are not searched for %K.
  text = replaced_all(text, "%K", shortcuts::shortcut_label(*key, apple));
  return replaced_all(text, "%C", names);
}

// A missing key is sent as JSON null and asks for the key map's own key back, while an empty
// string is sent as it is and means no key at all. The two must not be merged.
void give_key(AppCore& core, std::string_view command, const std::optional<std::string>& key) {
  auto reply = core.run("ui.key", Json{{"command", std::string(command)}, {"key", key ? Json(*key) : Json(nullptr)}});
  if (!reply) {
    core.status = reply.error();
    return;
  }
  // Without a notice the status text is left alone, so an earlier message stays.
  if (auto notice = took_notice(key, *reply, apple())) core.status = *notice;
}

// The command awaiting a key is held in the local "taking" for the whole frame. The steps below
// change that copy, and the last line stores it, so a return in between would lose the change.
void shortcuts_body(AppCore& core, davud_kit::ui::Context& kit) {
  const bool mac = apple();
  const keymap::Keymap map = core.state.keymap;
  std::size_t own_count = 0;
  // Own keys are kept per key map. The count covers the current map alone and decides whether the
  // reset button can be pressed.
  if (auto found = core.state.own_keys.find(std::string(keymap::word(map))); found != core.state.own_keys.end()) {
    own_count = found->second.size();
  }
  std::optional<std::string> taking = shortcuts::taking_key(kit);
  settings::card(kit, "", [&](Card& c) {
    c.choice(core, "Key map", "The keys of another program; the mouse wheel stays as it is", keymap_label(map),
             "ui.keymap",
             {{"Reaper", Json{{"map", "reaper"}}},
              {"Pro Tools", Json{{"map", "pro_tools"}}},
              {"Logic Pro", Json{{"map", "logic"}}}});
    bool reset_all = false;
    c.row_said("Your own keys", i18n::tr("Your own keys"),
               settings::shown_explanation("Click a key below, then press the new one. Yours come first"),
               [&](RowControls& controls) {
                 const std::string label(i18n::tr("Reset All Keys"));
                 controls.place(ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0F,
                                ImGui::GetFrameHeight());
                 ImGui::BeginDisabled(own_count == 0);
                 reset_all = ImGui::Button((label + "##keys_reset").c_str());
                 ImGui::EndDisabled();
               });
    // Resetting all keys also ends a capture in progress, so the next press is not assigned to a
    // command the user has just reset.
    if (reset_all) {
      (void)core.run("ui.keys_reset", Json::object());
      taking.reset();
    }
  });
  // The search text lives in the toolkit's memory, kept across pages.
  const davud_kit::ui::Id search_id = davud_kit::ui::derive(0, "shortcut_search");
  std::string search = kit.memory().get<std::string>(search_id).value_or("");
  {
    // Takes at most 255 bytes of the search. The copy writes no terminator, so the zeroed array
    // supplies it.
    char text[256] = {};
    search.copy(text, sizeof text - 1);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::InputTextWithHint("##shortcut_search", std::string(i18n::tr("Find a shortcut")).c_str(), text, sizeof text);
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    // Announced with the English wording, not the translated hint, so the control keeps one name
    // in every language.
    widgets::announce(kit, search_id, davud_kit::ui::Role::TextField, "Find a shortcut",
                      settings::Rect{lo.x, lo.y, hi.x, hi.y}, text);
    search = text;
    // Stored before the rows are built, and the same text is passed to them, so a typed letter
    // filters the list in the same frame.
    kit.memory().insert(search_id, search);
  }
  // The capture step: the key pressed now goes to the command awaiting one.
  if (taking) {
    // Handled before the rows are built, so the prompt is already gone in the frame of the press.
    // Escape yields no key: nothing is run, but the capture ends all the same.
    if (auto chord = pressed_chord(mac)) {
      const CaptureOutcome outcome = captured(*chord, mac);
      if (outcome.key) give_key(core, *taking, outcome.key);
      taking.reset();
    }
    // A click in this window or its children gives up the wait. When it lands on another key
    // button, that button starts a new capture further down. A click outside the window leaves the
    // command waiting.
    if (taking && ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows) && ImGui::IsAnyMouseDown() &&
        (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2))) {
      taking.reset();
    }
  }
  const std::vector<KeyRow> rows = key_rows(search, taking, mac);
  const std::vector<FixedKey> fixed = fixed_keys(map, mac, search);
  if (!fixed.empty()) {
    settings::card(kit, "Timeline", [&](Card& c) {
      for (const auto& key : fixed) {
        c.row_said(key.title, key.title, key.description, [&](RowControls& controls) {
          const auto [w, h] = std::pair{ImGui::CalcTextSize(key.key.c_str()).x, ImGui::GetTextLineHeight()};
          controls.place(w, h);
          ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(settings::muted_colour()));
          ImGui::TextUnformatted(key.key.c_str());
          ImGui::PopStyleColor();
        });
      }
    });
  }
  if (rows.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(settings::muted_colour()));
    ImGui::TextUnformatted(std::string(i18n::tr("No command of that name.")).c_str());
    ImGui::PopStyleColor();
  }
  // Clicks are only recorded while the rows are drawn. Changing the keys or "taking" inside the
  // loop would let rows of one frame disagree.
  std::optional<std::string> start;
  std::optional<std::string> reset;
  settings::card(kit, "", [&](Card& c) {
    for (const auto& row : rows) {
      c.row_said(row.id, row.label, row.path, [&](RowControls& controls) {
        // The awaiting row shows a prompt in place of its buttons and asks for a repaint each time
        // it is drawn. The return leaves this row's callback only, and the loop goes on.
        if (taking == row.id) {
          const std::string wait(i18n::tr("Press the new key (Esc leaves it, Delete takes it away)"));
          controls.place(ImGui::CalcTextSize(wait.c_str()).x, ImGui::GetTextLineHeight());
          ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(settings::accent_colour()));
          ImGui::TextUnformatted(wait.c_str());
          ImGui::PopStyleColor();
          core.repaint_wanted = true;
          return;
        }
        if (row.own) {
          // ImGui tells widgets apart by their label, and "Reset" can appear in many rows, so the
          // row's id is added behind "##", which is not displayed. The width is measured on the
          // visible text alone.
          const std::string label = std::string(i18n::tr("Reset")) + "##reset_key:" + row.id;
          const std::string reset_text(i18n::tr("Reset"));
          controls.place(ImGui::CalcTextSize(reset_text.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0F,
                         ImGui::GetFrameHeight());
          if (ImGui::SmallButton(label.c_str())) reset = row.id;
          if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s", std::string(i18n::tr("Back to the key of the key map")).c_str());
          }
        }
        const std::string shown = row.keys.empty() ? std::string(i18n::tr("Add Key")) : row.keys;
        controls.place(ImGui::CalcTextSize(shown.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0F,
                       ImGui::GetFrameHeight());
        widgets::Rgba ink = row.own ? settings::accent_colour() : settings::muted_colour();
        if (row.keys.empty()) {
          // Buttons for commands without a key are drawn at 70 percent of each channel, alpha
          // included. The added 0.5 rounds, so 200 becomes 140.
          auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * 0.7 + 0.5, 0.0, 255.0)); };
          ink = {dim(ink.r), dim(ink.g), dim(ink.b), dim(ink.a)};
        }
        ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(ink));
        const bool clicked = ImGui::SmallButton((shown + "##key:" + row.id).c_str());
        ImGui::PopStyleColor();
        // The rectangle and id belong to the last item ImGui handled, so these reads must directly
        // follow the button.
        const ImVec2 lo = ImGui::GetItemRectMin();
        const ImVec2 hi = ImGui::GetItemRectMax();
        widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, "key:" + row.id,
                          settings::Rect{lo.x, lo.y, hi.x, hi.y}, shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::tr("Click, then press the new key")).c_str());
        if (clicked && !start) start = row.id;
      });
    }
  });
  // Starting a capture wins over a reset. A focused text field is released first, or the awaited
  // key could end up in the search text.
  if (start) {
    taking = start;
    if (ImGui::GetIO().WantTextInput) davud_kit::imgui::clear_active_item();
  } else if (reset) {
    give_key(core, *reset, std::nullopt);
    taking.reset();
  }
  // Keeps the request for the next frame, when the key is looked for, or clears it. The settings
  // report reads the same value as "key_wanted".
  shortcuts::take_key_for(kit, taking);
}

}  // namespace davud_ui::panels::windows
