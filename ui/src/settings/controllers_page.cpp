// The Controllers page: cards of rows drawn from the surface preferences
// each frame. Edits go straight into the preferences the surface pass uses
// and are written back into the settings document at the end of the frame.

#include "davud/ui/settings/controllers_page.h"

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/midi_setup/cards.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/settings/controllers_rows.h"
#include "davud/ui/records/surface/actions.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::surface::page {

namespace {

using Json = nlohmann::ordered_json;
using settings::Card;
using settings::RowControls;
using Kit = davud_kit::ui::Context;

constexpr float kPortWidth = 260.0F;
constexpr float kActionWidth = 260.0F;
constexpr float kActionListHeight = 360.0F;
constexpr float kSearchWidth = 240.0F;
constexpr float kKindWidth = 220.0F;
constexpr float kReadsWidth = 220.0F;
constexpr float kSendWidth = 80.0F;
constexpr float kAnswerWidth = 200.0F;
constexpr float kSliderWidth = 200.0F;
// Slots 0 to 9, which slot_letter shows as "A" to "J". A binding may still hold a higher slot;
// learn_card then highlights no entry.
constexpr std::uint8_t kSendSlots = 10;
// The longest wait asked for between frames while a device is being set up or MIDI learn is
// listening.
constexpr double kRepaintSeconds = 0.1;

// One frame of the page: where it reads and writes, and what it showed.
struct Page {
  // These are references, so a card's edit reaches the stored preferences without a copy back.
  // `host` is const, yet the cards write its `set_up` and `desk` through it, so a const reference
  // does not mean that the page leaves it unchanged.
  AppCore& core;
  const Controllers& host;
  Kit& kit;
  Prefs& prefs;
  Live& live;
  // Filled in drawing order and moved into `host.drawn` when the frame's page is finished.
  Json rows = Json::array();
};

// Takes away the main viewport's origin, so that the reported rectangles do not depend on where
// the window stands on the screen: with the viewport at x = 100, a left edge of 130 is reported as
// 30.
Json in_main_window(const davud_kit::layout::Rect& r) {
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  return Json::array({r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y});
}

// Attaches the control to the row noted last, so it belongs inside that row's control callback.
// With no row noted yet the control is dropped from the report.
void note_control(Page& page, std::string_view text, const davud_kit::layout::Rect& rect) {
  if (page.rows.empty()) return;
  page.rows.back()["controls"].push_back(Json{{"text", text}, {"rect", in_main_window(rect)}});
}

// A card row, noted for the report before its controls are drawn.
void row(Page& page, Card& card, std::string_view card_name, std::string_view name, std::string_view label,
         std::string_view explanation, const std::function<void(RowControls&)>& control) {
  // The entry has to exist before the card runs `control`, because note_control appends to the
  // last entry. If this came after row_said, each control would land on the row before it.
  page.rows.push_back(Json{{"card", card_name},
                           {"name", name},
                           {"label", label},
                           {"explanation", explanation},
                           {"controls", Json::array()}});
  card.row_said(name, label, explanation, control);
}

// A key button at the row's right; true when clicked.
bool key_at(Page& page, RowControls& controls, std::string_view text, bool accent) {
  // The width is measured on the translated text, since that is what has to fit, with 26 added
  // around it. The report gets the untranslated text, so a key keeps one name in it whatever the
  // language.
  const float w = widgets::text_size(widgets::Family::Bold, 11.5F, i18n::tr(text)).first + 26.0F;
  const auto place = controls.place(w, 28.0F);
  const bool clicked = settings::key(page.kit, text, accent).clicked;
  note_control(page, text, place);
  return clicked;
}

// Reports the click and changes nothing itself: `on` is the state to draw, and the caller stores
// the opposite when this returns true.
bool switch_at(Page& page, RowControls& controls, bool on, std::string_view name) {
  const auto place = controls.place(38.0F, 22.0F);
  const bool clicked = settings::switch_widget(page.kit, on, name).clicked;
  note_control(page, name, place);
  return clicked;
}

// A combo box at the row's right: its id salt (also its name for readers),
// the closed box's text, its width.
struct Combo {
  // Becomes the ImGui id behind "##", so two boxes in the same id scope need different salts.
  // Boxes that exist per device carry the index for that, such as "surface_in:1".
  std::string salt;
  std::string shown;
  float width = 0;
};

// Draws the combo box offering `entries`; the index picked in this frame.
std::optional<std::size_t> combo_at(Page& page, RowControls& controls, const Combo& combo,
                                    const std::vector<std::string>& entries, std::optional<std::size_t> selected) {
  const auto place = controls.place(combo.width, ImGui::GetFrameHeight());
  ImGui::SetNextItemWidth(combo.width);
  std::optional<std::size_t> picked;
  const std::string id = "##" + combo.salt;
  const bool open = ImGui::BeginCombo(id.c_str(), combo.shown.c_str());
  widgets::announce(page.kit, ImGui::GetItemID(), davud_kit::ui::Role::ComboBox, combo.salt, place, combo.shown);
  // The closed box is noted whether or not its list is open, so the report has an entry for the
  // control in both cases.
  note_control(page, combo.salt, place);
  if (open) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The index sets apart entries with equal text, such as two ports of the same name, which
      // would otherwise share an ImGui id.
      ImGui::PushID(static_cast<int>(i));
      // An empty `selected` equals no index, so nothing is highlighted when the current value is
      // not among the entries.
      const bool chosen = ImGui::Selectable(entries[i].c_str(), selected == i);
      const ImVec2 lo = ImGui::GetItemRectMin();
      const ImVec2 hi = ImGui::GetItemRectMax();
      widgets::announce(page.kit, ImGui::GetItemID(), davud_kit::ui::Role::ListBox, entries[i],
                        {lo.x, lo.y, hi.x, hi.y}, combo.salt, selected == i);
      if (chosen) picked = i;
      ImGui::PopID();
    }
    // ImGui wants EndCombo only after a BeginCombo that returned true.
    ImGui::EndCombo();
  }
  return picked;
}

// The port chooser: the port picked ("" for "None"), or nothing.
std::optional<std::string> port_choice(Page& page, Card& card, std::string_view salt, std::size_t device,
                                       std::string_view label, std::string_view current,
                                       const std::vector<std::string>& offered, bool with_none) {
  std::vector<std::string> entries;
  std::optional<std::size_t> selected;
  // "None" takes index 0 and moves the offered ports up by one. The index is therefore looked up
  // in `entries` below, not in `offered`.
  if (with_none) {
    entries.emplace_back(i18n::tr("None"));
    if (current.empty()) selected = 0;
  }
  for (const auto& name : offered) {
    // The size before the push is the index this name is about to get. The first of several equal
    // names wins, and a stored port that is not offered leaves nothing selected, while port_shown
    // still names it in the closed box.
    if (!current.empty() && name == current && !selected) selected = entries.size();
    entries.push_back(name);
  }
  std::optional<std::size_t> picked;
  row(page, card, "CONTROL SURFACES", label, i18n::tr(label), "", [&](RowControls& controls) {
    const Combo combo{std::string(salt) + ":" + std::to_string(device), port_shown(current, offered), kPortWidth};
    picked = combo_at(page, controls, combo, entries, selected);
  });
  if (!picked) return std::nullopt;
  // An empty string is a real answer here, meaning that the port is to be cleared; the nullopt
  // above means that the user picked nothing in this frame.
  if (with_none && *picked == 0) return std::string();
  return entries[*picked];
}

// The action chooser: the action key picked, or nothing. Its list is built
// only while it is open; its search text is kept by the toolkit per chooser.
std::optional<std::string> action_choice(Page& page, Card& card, std::string_view card_name, std::string_view salt,
                                         std::string_view name, std::string_view label, std::string_view current,
                                         bool all_kinds) {
  std::optional<std::string> picked;
  row(page, card, card_name, name, label, "", [&](RowControls& controls) {
    const auto place = controls.place(kActionWidth, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(kActionWidth);
    // Applies to the next window begun, so it has to stand before BeginCombo. It limits the height
    // of the open list and leaves its width free.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, kActionListHeight));
    const std::string id = "##" + std::string(salt);
    const std::string shown = actions::name_of(current);
    const bool open = ImGui::BeginCombo(id.c_str(), shown.c_str(), ImGuiComboFlags_HeightLargest);
    widgets::announce(page.kit, ImGui::GetItemID(), davud_kit::ui::Role::ComboBox, salt, place, shown);
    note_control(page, salt, place);
    // Leaves the callback before the search and the list are built, and also before EndCombo,
    // which must not run for a closed box.
    if (!open) return;
    const davud_kit::ui::Id filter_id = davud_kit::ui::derive(0, "action_filter", std::string(salt));
    // A chooser that was never searched has no entry here and gets an empty text, which
    // action_entries takes as "show everything".
    std::string search = page.kit.memory().get<std::string>(filter_id).value_or(std::string());
    ImGui::SetNextItemWidth(kSearchWidth);
    const std::string hint(i18n::tr("Search"));
    // The edit is stored before the entries are built, so the list already follows a typed letter
    // in the same frame.
    if (ImGui::InputTextWithHint("##action_search", hint.c_str(), &search)) {
      page.kit.memory().insert(filter_id, search);
    }
    {
      const ImVec2 lo = ImGui::GetItemRectMin();
      const ImVec2 hi = ImGui::GetItemRectMax();
      widgets::announce(page.kit, ImGui::GetItemID(), davud_kit::ui::Role::TextField, "Search",
                        {lo.x, lo.y, hi.x, hi.y}, search);
    }
    const auto paths = menu_paths();
    const auto entries = action_entries(all_kinds, search, paths);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& entry = entries[i];
      // An empty key marks a heading. It is drawn as plain disabled text and can't be picked, so
      // an empty action key never leaves this chooser.
      if (entry.key.empty()) {
        ImGui::TextDisabled("%s", entry.label.c_str());
        continue;
      }
      // The index counts headings too, which keeps the ids different even when two actions have
      // the same label.
      ImGui::PushID(static_cast<int>(i));
      const bool selected = entry.key == current;
      if (ImGui::Selectable(entry.label.c_str(), selected)) picked = entry.key;
      const ImVec2 lo = ImGui::GetItemRectMin();
      const ImVec2 hi = ImGui::GetItemRectMax();
      widgets::announce(page.kit, ImGui::GetItemID(), davud_kit::ui::Role::ListBox, entry.label,
                        {lo.x, lo.y, hi.x, hi.y}, entry.key, selected);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  });
  return picked;
}

// ---- the cards ----

void found_card(Page& page, const std::vector<Found>& found) {
  settings::card(page.kit, "FOUND", [&](Card& card) {
    for (const auto& port : found) {
      bool add = false;
      const std::string said = std::string(i18n::tr("Looks like a surface that speaks")) + " " +
                               std::string(kind_label(port.kind));
      row(page, card, "FOUND", port.port, port.port, said,
          [&](RowControls& controls) { add = key_at(page, controls, "Add", true); });
      // The callback only notes the click; the list is changed after the row is done.
      if (!add) continue;
      // Growing the device list does not disturb this loop, because `found` was worked out before
      // the card was drawn. The port leaves the card in the next frame, when its input counts as
      // used.
      page.prefs.devices.push_back(found_device(port, page.live.outputs));
      // Opens the set-up rows of the device just added, which is the last one. surfaces_card runs
      // later in the same frame and shows them at once.
      page.host.set_up = page.prefs.devices.size() - 1;
      page.host.desk.look_again = true;
    }
  });
}

// The set-up rows of device `at`; true when the device moved to another place.
bool set_up_rows(Page& page, Card& card, std::size_t at) {
  // A copy, so the rows of one frame agree with each other while edits go to the stored device. A
  // changed protocol, for instance, alters the set of rows from the next frame on.
  const Device device = page.prefs.devices[at];
  auto& devices = page.prefs.devices;
  // Looked up anew for each write instead of keeping a pointer, which would dangle if the vector
  // were reallocated or shortened in between.
  const auto live_device = [&]() -> Device* { return at < devices.size() ? &devices[at] : nullptr; };
  // Protocol.
  {
    std::vector<std::string> kinds;
    // The order must match the numeric values of Kind: the current kind is cast to an index into
    // this list, and the picked index is cast back to a kind. A new kind in the wrong position
    // would store a different protocol from the one shown.
    for (const auto kind : {Kind::Mackie, Kind::Extender, Kind::Hui}) kinds.emplace_back(i18n::tr(kind_label(kind)));
    std::optional<std::size_t> picked;
    row(page, card, "CONTROL SURFACES", "Protocol", i18n::tr("Protocol"), "", [&](RowControls& controls) {
      const Combo combo{"surface_kind:" + std::to_string(at), std::string(i18n::tr(kind_label(device.kind))), kKindWidth};
      picked = combo_at(page, controls, combo, kinds, static_cast<std::size_t>(device.kind));
    });
    if (picked) {
      if (Device* d = live_device()) d->kind = static_cast<Kind>(*picked);
    }
  }
  if (auto input =
          port_choice(page, card, "surface_in", at, "MIDI input", device.input, page.host.desk.inputs, false)) {
    // The input chooser has no "None" entry, so an input can be exchanged here but not cleared.
    if (Device* d = live_device()) d->input = *input;
    page.host.desk.look_again = true;
  }
  if (auto output = port_choice(page, card, "surface_out", at, "MIDI output", device.output, page.live.outputs, true)) {
    if (Device* d = live_device()) d->output = *output;
  }
  // The switch is drawn for this protocol alone; choosing another one hides it but leaves the
  // stored `focus` as it was.
  if (device.kind == Kind::Mackie) {
    bool flip = false;
    row(page, card, "CONTROL SURFACES", "One fader", i18n::tr("One fader"),
        settings::shown_explanation("A unit with a single fader: it follows the selected track, or the floating fader"),
        [&](RowControls& controls) { flip = switch_at(page, controls, device.focus, "One fader"); });
    if (flip) {
      if (Device* d = live_device()) d->focus = !device.focus;
    }
  }
  // Order means something only with two or more devices, and a device set to one fader gets no
  // place row.
  if (devices.size() >= 2 && !device.focus) {
    std::optional<Side> side;
    row(page, card, "CONTROL SURFACES", "Place", i18n::tr("Place"),
        settings::shown_explanation("Left to right, as the surfaces stand on the desk"), [&](RowControls& controls) {
          // The last device can't go right and the first can't go left. With two devices, index 1
          // has "Right" disabled and index 0 has "Left" disabled. swap_with checks the same bounds
          // again.
          ImGui::BeginDisabled(at + 1 >= devices.size());
          if (key_at(page, controls, "Right", false)) side = Side::Right;
          ImGui::EndDisabled();
          ImGui::BeginDisabled(at == 0);
          if (key_at(page, controls, "Left", false)) side = Side::Left;
          ImGui::EndDisabled();
        });
    if (side) {
      if (const auto moved = swap_with(devices, at, *side)) {
        // The open set-up rows follow the device to its new index. Without this they would show
        // the neighbour that took its old place.
        page.host.set_up = *moved;
        return true;
      }
    }
  }
  // An extender gets no key rows, so the action choosers below are left out for it.
  if (device.kind == Kind::Extender) return false;
  for (const auto& key : named_keys()) {
    // Device index and key name together keep each chooser's box and search text apart:
    // "surface_key:0:f1" and "surface_key:1:f1" do not share a search.
    const std::string salt = "surface_key:" + std::to_string(at) + ":" + std::string(key.name);
    const auto action = action_choice(page, card, "CONTROL SURFACES", salt, key.label, i18n::tr(key.label),
                                      device.key_action(key.name), false);
    if (action) {
      // Creates the entry when the key had none and replaces it otherwise.
      if (Device* d = live_device()) d->keys[std::string(key.name)] = *action;
    }
  }
  return false;
}

void surfaces_card(Page& page) {
  // The loop walks this copy because the callbacks' results can remove, move or change stored
  // devices while it runs. It is taken after found_card, so a device added there is already in it.
  const std::vector<Device> devices = page.prefs.devices;
  const double now = page.host.desk.now;
  settings::card(page.kit, "CONTROL SURFACES", [&](Card& card) {
    if (devices.empty()) {
      row(page, card, "CONTROL SURFACES", "Control surfaces", i18n::tr("None yet"),
          settings::shown_explanation("Mackie Control, its extenders and HUI: add the surface, then choose its MIDI ports"),
          {});
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const Device& device = devices[i];
      // One index is held for the whole page, so at most one device is open. An empty `set_up`
      // equals no index.
      const bool open = page.host.set_up == i;
      bool toggled = false;
      bool removed = false;
      bool set_up = false;
      const std::string_view kind(kind_label(device.kind));
      row(page, card, "CONTROL SURFACES", kind, header_label(device), header_explanation(device),
          [&](RowControls& controls) {
            toggled = switch_at(page, controls, device.on, kind);
            // Reserves the room of the light drawn on the next line, which takes no place of its
            // own.
            controls.place(12.0F, 18.0F);
            midi_in::light(page.kit, header_lit(device, page.live.heard, now), device.on);
            removed = key_at(page, controls, "Remove", false);
            set_up = key_at(page, controls, open ? "Done" : "Set Up", false);
          });
      // Keeps the index valid for the stored list before any of the writes below, since `i` counts
      // through the copy.
      if (i >= page.prefs.devices.size()) return;
      if (toggled) {
        page.prefs.devices[i].on = !page.prefs.devices[i].on;
        page.host.desk.look_again = true;
      }
      // "Done" closes this device; "Set Up" opens it and thereby closes any other.
      if (set_up) page.host.set_up = open ? std::nullopt : std::optional<std::size_t>(i);
      if (removed) {
        page.prefs.devices.erase(page.prefs.devices.begin() + static_cast<std::ptrdiff_t>(i));
        // Later devices move down by one on a removal, so a kept index could point at a different
        // device or past the end: after removing 0 of three, index 2 no longer exists.
        page.host.set_up.reset();
        page.host.desk.look_again = true;
        return;  // the indexes below no longer match the stored list
      }
      // A device moved by "Left" or "Right" ends the card for this frame, as a
      // removal does: the copy's order no longer matches the stored list.
      if (page.host.set_up == i && i < page.prefs.devices.size() && set_up_rows(page, card, i)) return;
    }
    bool add = false;
    // A row without name or text that only carries the button. The button is accented while there
    // are no devices, when adding one is the main thing to do.
    row(page, card, "CONTROL SURFACES", "", "", "",
        [&](RowControls& controls) { add = key_at(page, controls, "Add Surface", devices.empty()); });
    if (add) {
      // Gets the stored list, not the copy, so that inputs already in use at this moment are
      // passed over.
      page.prefs.devices.push_back(new_surface(page.host.desk.inputs, page.prefs.devices, page.live.outputs));
      page.host.set_up = page.prefs.devices.size() - 1;
      page.host.desk.look_again = true;
    }
  });
}

// "Acts on": the target picked for the pending binding.
void target_choice(Page& page, Card& card, const learn::Binding& binding) {
  const auto& session = page.core.engine.session();
  std::optional<learn::Target> picked;
  row(page, card, "MIDI LEARN", "Acts on", i18n::tr("Acts on"), "", [&](RowControls& controls) {
    const auto place = controls.place(kPortWidth, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(kPortWidth);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, kActionListHeight));
    const std::string shown = target_shown(binding.target, session);
    const bool open = ImGui::BeginCombo("##learn_target", shown.c_str(), ImGuiComboFlags_HeightLargest);
    widgets::announce(page.kit, ImGui::GetItemID(), davud_kit::ui::Role::ComboBox, "learn_target", place, shown);
    note_control(page, "learn_target", place);
    if (!open) return;
    // Built only while the list is open, as the session's tracks have to be walked for it.
    const auto entries = target_entries(session);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const bool selected = entries[i].target == binding.target;
      if (ImGui::Selectable(entries[i].label.c_str(), selected)) picked = entries[i].target;
      const ImVec2 lo = ImGui::GetItemRectMin();
      const ImVec2 hi = ImGui::GetItemRectMax();
      widgets::announce(page.kit, ImGui::GetItemID(), davud_kit::ui::Role::ListBox, entries[i].label,
                        {lo.x, lo.y, hi.x, hi.y}, "learn_target", selected);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  });
  // `binding` refers to learn_card's copy for this frame, so the pick goes to the live state and
  // shows in the closed box from the next frame on.
  if (picked) page.live.learning.pending.target = *picked;
}

std::string learn_explanation(const Learning& learning) {
  // Listening comes first, so the prompt is shown even if a caught message were still held.
  if (learning.listening) return std::string(i18n::tr("Move a knob or a fader, or press a key, on the controller"));
  if (learning.caught_port) return learning.caught_msg.text() + "  \u00b7  " + *learning.caught_port;
  return std::string(i18n::tr("Any knob, fader, pad or key of any controller, for any action"));
}

void learn_card(Page& page) {
  // The rows are drawn from this copy and the edits go to `live`, so one pick can't change which
  // of the rows below are drawn in the same frame.
  const Learning learning = page.live.learning;
  Learning& live = page.live.learning;
  settings::card(page.kit, "MIDI LEARN", [&](Card& card) {
    bool flip = false;
    row(page, card, "MIDI LEARN", "Learn", i18n::tr("Learn"), learn_explanation(learning), [&](RowControls& controls) {
      flip = key_at(page, controls, learning.listening ? "Listening" : "Learn", !learning.listening);
    });
    if (flip) {
      live.listening = !learning.listening;
      // Starting and stopping both drop a caught message. The rows for it still appear in this
      // frame, as they follow the copy, and are gone in the next.
      live.caught_port.reset();
    }
    // Everything below edits a pending binding, which needs a caught message first.
    if (!learning.caught_port) return;
    const learn::Binding& binding = learning.pending;
    if (auto action = action_choice(page, card, "MIDI LEARN", "learn_action", "Does", i18n::tr("Does"), binding.action,
                                    all_kinds_for(learning.caught_msg))) {
      live.pending.action = *action;
      // A new action may need another way of reading the same message. When no guess comes back,
      // the former reading stays.
      if (auto reads = learn::guess_reads(*action, learning.caught_msg, learning.caught_raw)) live.pending.reads = *reads;
    }
    if (acts_on_track(binding.action)) target_choice(page, card, binding);
    if (binding.action == "send") {
      std::vector<std::string> letters;
      for (std::uint8_t slot = 0; slot < kSendSlots; ++slot) letters.push_back(slot_letter(slot));
      std::optional<std::size_t> picked;
      row(page, card, "MIDI LEARN", "Send", "Send", "", [&](RowControls& controls) {
        // A slot beyond the offered ones selects nothing, though the closed box still names it:
        // slot 12 shows as "M" while the list ends at "J".
        picked = combo_at(page, controls, Combo{"learn_send", slot_letter(binding.slot), kSendWidth}, letters,
                          binding.slot < kSendSlots ? std::optional<std::size_t>(binding.slot) : std::nullopt);
      });
      // The index is the slot number, so picking "C" stores 2.
      if (picked) live.pending.slot = static_cast<std::uint8_t>(*picked);
    }
    const auto offered = reads_offered(binding.action, learning.caught_msg);
    // No choice of reading exists for menu items and plain presses, nor for a level driven by a
    // message other than Cc or Bend; the row is then left out.
    if (!offered.empty()) {
      std::vector<std::string> labels;
      std::optional<std::size_t> selected;
      for (const auto reads : offered) {
        // `labels` grows in step with `offered`, so its size is the index of the reading at hand,
        // and the picked index can be used on `offered` below. A reading that is not offered
        // leaves nothing selected.
        if (reads == binding.reads) selected = labels.size();
        labels.emplace_back(i18n::tr(learn::reads_label(reads)));
      }
      std::optional<std::size_t> picked;
      row(page, card, "MIDI LEARN", "Reads as", i18n::tr("Reads as"), "", [&](RowControls& controls) {
        const Combo combo{"learn_reads", std::string(i18n::tr(learn::reads_label(binding.reads))), kReadsWidth};
        picked = combo_at(page, controls, combo, labels, selected);
      });
      if (picked) live.pending.reads = offered[*picked];
    }
    bool add = false;
    bool cancel = false;
    row(page, card, "MIDI LEARN", "", "", "", [&](RowControls& controls) {
      add = key_at(page, controls, "Add", true);
      cancel = key_at(page, controls, "Cancel", false);
    });
    if (add) {
      // Also resets the learning state, so the card is back to its single "Learn" row in the next
      // frame.
      add_learned(page.prefs, page.live);
      page.host.desk.look_again = true;
    } else if (cancel) {
      reset_learning(live);
    }
  });
}

void learned_card(Page& page) {
  // Taken after learn_card, so a binding added in this frame is listed with the index it has in
  // the stored list.
  const std::vector<learn::Binding> bindings = page.prefs.bindings;
  settings::card(page.kit, "LEARNED", [&](Card& card) {
    for (std::size_t i = 0; i < bindings.size(); ++i) {
      bool remove = false;
      const std::string label = learned_label(bindings[i]);
      row(page, card, "LEARNED", label, label, learned_explanation(bindings[i]),
          [&](RowControls& controls) { remove = key_at(page, controls, "Remove", false); });
      // The index sent to the command counts through the copy, which matches the stored list only
      // until something is removed. Hence the return right after it, which also leaves out the
      // answer rows below for this frame.
      if (remove) {
        (void)page.core.run("setup.controllers", Json{{"unlearn", i}});
        return;
      }
    }
    const auto& outputs = page.live.outputs;
    for (const auto& port : feedback_ports(bindings)) {
      // Two fixed entries stand before the outputs, so output k is entry k + 2: the first output
      // is entry 2, and a pick of 3 means outputs[1].
      std::vector<std::string> entries{std::string(i18n::tr("Automatic")), std::string(i18n::tr("None"))};
      entries.insert(entries.end(), outputs.begin(), outputs.end());
      // The map holds three states: no entry means automatic, an empty string means none, and
      // anything else is an output's name. A named output that is absent at the moment leaves
      // nothing selected.
      const auto entry = page.prefs.answer_on.find(port);
      std::optional<std::size_t> selected;
      if (entry == page.prefs.answer_on.end()) {
        selected = 0;
      } else if (entry->second.empty()) {
        selected = 1;
      } else if (const auto it = std::find(outputs.begin(), outputs.end(), entry->second); it != outputs.end()) {
        selected = 2 + static_cast<std::size_t>(it - outputs.begin());
      }
      const std::string label = std::string(i18n::tr("Lights and faders of")) + " " + port;
      std::optional<std::size_t> picked;
      row(page, card, "LEARNED", label, label, settings::shown_explanation("Lights and faders answered on"),
          [&](RowControls& controls) {
            const Combo combo{"answer_on:" + port, answer_shown(page.prefs, port, outputs), kAnswerWidth};
            picked = combo_at(page, controls, combo, entries, selected);
          });
      if (!picked) continue;
      if (*picked == 0) {
        // Automatic is stored by removing the entry; an empty value would mean "None".
        page.prefs.answer_on.erase(port);
        page.live.answers.clear();
      } else if (*picked == 1) {
        page.prefs.answer_on[port] = "";
      } else {
        page.prefs.answer_on[port] = outputs[*picked - 2];
        page.live.answers.clear();
      }
    }
  });
}

void options_card(Page& page) {
  // The three values are read once, so each switch draws and negates the same value.
  const bool mmc = page.prefs.mmc;
  const bool meters = page.prefs.meters;
  const std::uint32_t hold = page.prefs.hold_ms;
  settings::card(page.kit, "OPTIONS", [&](Card& card) {
    bool flip_mmc = false;
    row(page, card, "OPTIONS", "Keyboard transport keys", i18n::tr("Keyboard transport keys"),
        settings::shown_explanation("Play, stop, record and wind from a keyboard's own keys (MIDI Machine Control)"),
        [&](RowControls& controls) { flip_mmc = switch_at(page, controls, mmc, "Keyboard transport keys"); });
    if (flip_mmc) page.prefs.mmc = !mmc;
    bool flip_meters = false;
    row(page, card, "OPTIONS", "Meters on the surfaces", i18n::tr("Meters on the surfaces"), "",
        [&](RowControls& controls) { flip_meters = switch_at(page, controls, meters, "Meters on the surfaces"); });
    if (flip_meters) page.prefs.meters = !meters;
    std::optional<std::uint32_t> moved;
    row(page, card, "OPTIONS", "Faders without a touch sensor", i18n::tr("Faders without a touch sensor"),
        settings::shown_explanation("How long such a fader counts as held after it moves, for Touch automation"),
        [&](RowControls& controls) {
          const auto place = controls.place(kSliderWidth, ImGui::GetFrameHeight());
          ImGui::SetNextItemWidth(kSliderWidth);
          // Limited before the cast, because a very large stored value would not fit an int:
          // 4294967295 would typically turn into -1.
          int value = static_cast<int>(std::min<std::uint32_t>(hold, 1000000));
          const std::string format = "%d " + std::string(i18n::tr("ms"));
          if (ImGui::SliderInt("##hold_ms", &value, 100, 2000, format.c_str(), ImGuiSliderFlags_AlwaysClamp)) {
            // The slider moves in single milliseconds and hold_step brings the value to steps of
            // 50, so dragging to 1234 stores 1250.
            moved = hold_step(value);
          }
          widgets::announce(page.kit, ImGui::GetItemID(), davud_kit::ui::Role::Slider, "Faders without a touch sensor",
                            place, std::to_string(hold) + " ms");
          note_control(page, "hold_ms", place);
        });
    // Written only when the step really changes. A stored value between two steps stays as it is
    // until the slider is moved.
    if (moved && *moved != hold) page.prefs.hold_ms = *moved;
  });
}

// The surface preferences as the settings document holds them now.
void follow_document(AppCore& core, Desk& desk) {
  // Nothing is parsed while the document is the one last read. A change made elsewhere makes the
  // two differ and is taken over here, replacing the preferences in use.
  if (core.state.controllers == desk.read_from) return;
  if (auto prefs = prefs_from_json(core.state.controllers)) desk.station.prefs = std::move(*prefs);
  // Remembered even if the parsing gave nothing: the preferences then stay as they were, and the
  // same document is not tried again in each frame.
  desk.read_from = core.state.controllers;
}

// A changed setup is saved at once, so that a learned binding outlives a crash.
void keep_in_document(AppCore& core, const Controllers& host) {
  core.state.controllers = to_json(host.desk.station.prefs);
  // Marks the page's own write as already read. Otherwise follow_document would take it for an
  // outside change and parse it back in the next frame.
  host.desk.read_from = core.state.controllers;
  host.prefs_save_requested = true;
}

}  // namespace

void section(AppCore& core, const Controllers& host, davud_kit::ui::Context& kit) {
  Page page{core, host, kit, host.desk.station.prefs, host.desk.station.live};
  // Has to come last on both ways out, since it moves the rows away. The frame number lets
  // report() tell a page on show from one left behind.
  const auto finish = [&] {
    host.drawn = std::move(page.rows);
    host.drawn_frame = static_cast<std::uint64_t>(ImGui::GetFrameCount());
  };
  // Without MIDI ports the page is a single explaining row, and neither the document nor the
  // preferences are touched.
  if (!host.midi_ports) {
    settings::card(kit, "CONTROL SURFACES", [&](Card& card) {
      row(page, card, "CONTROL SURFACES", "Controllers", "",
          settings::shown_explanation("Controllers are used in the desktop application."), {});
    });
    finish();
    return;
  }
  // Must come before the copy below: preferences loaded from the document would otherwise look
  // like an edit and ask for a save.
  follow_document(core, host.desk);
  const Prefs before = page.prefs;
  // Activity lights and a caught message show without the user moving.
  if (host.set_up || page.live.learning.listening) {
    // Keeps a shorter wait that is already set: 0.05 stays, while 0.5 and an unset value both
    // become 0.1.
    host.repaint_within = std::min(host.repaint_within.value_or(kRepaintSeconds), kRepaintSeconds);
  }
  if (const auto found = found_ports(host.desk.inputs, page.prefs.devices); !found.empty()) found_card(page, found);
  surfaces_card(page);
  learn_card(page);
  if (!page.prefs.bindings.empty()) learned_card(page);
  options_card(page);
  // One comparison over the whole frame stands in for a "changed" mark in each card, so a card
  // just writes to the preferences. A switch flipped and flipped back within a frame would save
  // nothing.
  if (page.prefs != before) keep_in_document(core, host);
  finish();
}

nlohmann::ordered_json report(const Controllers& page) {
  const auto frame = static_cast<std::uint64_t>(ImGui::GetFrameCount());
  // Frame 0 stands for "never drawn". One frame of delay is allowed, because the report may be
  // asked for before the page is drawn again: rows of frame 99 are given out in frame 100, and
  // null from 101 on.
  if (page.drawn_frame == 0 || page.drawn_frame + 1 < frame) return nullptr;
  return nlohmann::ordered_json{{"rows", page.drawn}};
}

}  // namespace davud_ui::surface::page
