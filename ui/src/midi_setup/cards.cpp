/*
 * Draws the MIDI cards of the settings and prepares the words they show. port_rows and
 * monitor_rows turn port names, preferences and the message log into plain rows without drawing;
 * the card functions then lay those rows out with ImGui. Clicks and typed names are picked up
 * inside a row and acted on after it is drawn, through core.run or rename. Three of the cards also
 * write what they showed into the desk's record, which starts afresh with each frame.
 */
#include "davud/ui/midi_setup/cards.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/midi_setup/pages.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::midi_in {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::packed;
using widgets::Rgba;

constexpr std::size_t kNameChars = 40;

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

const surface::LogEntry* newest_from(const Log& log, std::string_view port) {
  // Takes the first match, so it relies on the log having its newest entry in front. The pointer
  // is good only as long as the log isn't changed.
  for (const auto& entry : log) {
    if (entry.port == port) return &entry;
  }
  return nullptr;
}

std::string stored_name(const Prefs& prefs, std::string_view port) {
  const auto it = prefs.names.find(std::string(port));
  // An empty result means no name was given, and the field then shows its hint.
  return it == prefs.names.end() ? std::string() : it->second;
}

// Keeps a field's text to its first 40 characters while it is typed.
int keep_forty(ImGuiInputTextCallbackData* data) {
  int seen = 0;
  for (int at = 0; at < data->BufTextLen; ++at) {
    // Skips UTF-8 continuation bytes, so characters are counted rather than bytes: an accented
    // letter of two bytes counts once. The cut therefore falls at the start of a character and
    // never splits one.
    if ((static_cast<unsigned char>(data->Buf[at]) & 0xC0) == 0x80) continue;
    if (seen == static_cast<int>(kNameChars)) {
      data->DeleteChars(at, data->BufTextLen - at);
      break;
    }
    ++seen;
  }
  return 0;
}

// A one-line field that starts each frame from `stored`; the typed text when
// it changed in this frame.
std::optional<std::string> name_field(Kit& ui, std::string_view port, std::string_view stored, std::string_view hint,
                                      float width, float row_mid) {
  std::string text(stored);
  // Lifts the field by half its height so that it sits centred on the row.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_mid - ImGui::GetFrameHeight() / 2.0F));
  ImGui::SetNextItemWidth(width);
  // The leading ## hides the label, and the port name keeps the fields of different rows apart for
  // ImGui.
  const std::string id = "##studio_name:" + std::string(port);
  const std::string hint_text(hint);
  // The edit callback runs on every change, so an overlong paste is cut before it gets back into
  // `text`.
  const bool changed = ImGui::InputTextWithHint(id.c_str(), hint_text.c_str(), &text,
                                                ImGuiInputTextFlags_CallbackEdit, &keep_forty);
  // These calls describe the last item drawn, so they must follow the field directly.
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(ui, ImGui::GetItemID(), davud_kit::ui::Role::TextField, "Studio name " + std::string(port),
                    {lo.x, lo.y, hi.x, hi.y}, text);
  if (!changed) return std::nullopt;
  return text;
}

// Notes what a card showed, for the control server's report.
nlohmann::ordered_json& drawn(surface::Desk& desk, const char* card) {
  auto& record = desk.cards_drawn;
  const auto frame = static_cast<std::uint64_t>(ImGui::GetFrameCount());
  // The first card of a new frame throws away the previous frame's record; later cards in the same
  // frame add to it.
  if (desk.cards_frame != frame || !record.is_object()) {
    record = nlohmann::ordered_json::object();
    desk.cards_frame = frame;
  }
  auto& list = record[card];
  if (!list.is_array()) list = nlohmann::ordered_json::array();
  // The list sits inside an ordered JSON object, whose entries may move when another card is
  // added. Finish with the reference before calling this for a different card.
  return list;
}

// A rectangle in the main window's points.
nlohmann::ordered_json in_main_window(const Rect& r) {
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  // ImGui may give positions on the desktop when windows can leave the main one, so the main
  // window's corner is subtracted.
  return nlohmann::ordered_json::array({r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y});
}

nlohmann::ordered_json port_said(const PortRow& row, const Rect& knob) {
  return {{"port", row.port},   {"label", row.label}, {"explanation", row.explanation},
          {"on", row.on},       {"lit", row.lit},     {"switch", in_main_window(knob)}};
}

}  // namespace

std::vector<PortRow> port_rows(const std::vector<std::string>& ports, const Prefs& prefs, const Log& log, double now,
                               Wording wording) {
  // The wording decides both the phrases and the label: the input devices window shows the
  // studio's name for a port, the other wording the port's own.
  const bool window = wording == Wording::InputDevices;
  std::vector<PortRow> rows;
  rows.reserve(ports.size());
  for (const auto& port : ports) {
    PortRow row;
    row.port = port;
    row.on = !prefs.is_off(port);
    row.label = window ? prefs.name_of(port) : port;
    const auto* last = newest_from(log, port);
    // A port that is switched off stays dark however recent its last message is.
    row.lit = row.on && last != nullptr && now - last->at < kFreshSeconds;
    // Being off comes before the last message, so the row says why nothing plays. The fixed
    // phrases stay in English here and are translated when drawn.
    if (!row.on) {
      row.explanation = window ? "Not listened to" : "Off: not used for playing or recording";
    } else if (last == nullptr) {
      row.explanation = window ? "Play a key to see it here" : "On: play a key to see it here";
    } else {
      row.explanation = last->said.text();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<MonitorRow> monitor_rows(const Prefs& prefs, const Log& log, double now, std::size_t limit) {
  std::vector<MonitorRow> rows;
  for (const auto& entry : log) {
    if (rows.size() == limit) break;
    // Named by place in the list, from "monitor 0", so the names stay put while messages move down
    // through the rows.
    rows.push_back({"monitor " + std::to_string(rows.size()), prefs.name_of(entry.port), entry.said.text(),
                    now - entry.at < kFreshSeconds});
  }
  return rows;
}

RowWords plays_said(const std::vector<std::string>& track_names) {
  // With no tracks, the label is a phrase instead of names. The cards look at the same condition
  // to decide whether to translate it.
  if (track_names.empty()) return {"Nothing yet", "Record-arm a MIDI track to play it"};
  return {joined(track_names), "The record-armed tracks, or the selected ones with MIDI thru"};
}

RowWords recording_said(const std::vector<std::string>& track_names) {
  return {track_names.empty() ? std::string("Nothing yet") : joined(track_names),
          "Record-arm a MIDI track (R) and press Record: what the devices that are on play is recorded on it"};
}

widgets::Rgba light_colour(bool light_theme) {
  return light_theme ? widgets::opaque(36, 160, 58) : widgets::opaque(52, 222, 140);
}

widgets::Rgba halo_colour(bool light_theme) {
  const widgets::Rgba lit = light_colour(light_theme);
  const auto part = [](std::uint8_t c) {
    // Scales the colour by the same share as the alpha, 56 of 255 or about 0.22, as premultiplied
    // blending needs. Adding 0.5 rounds: 222 gives 49.34, kept as 49.
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(c) * 0.22F + 0.5F, 0.0F, 255.0F));
  };
  return {part(lit.r), part(lit.g), part(lit.b), 56};
}

void light(Kit& ui, bool lit, bool on) {
  const davud_kit::ui::Id id = widgets::region_id("midi_light");
  // Reserves the place in the layout and takes no input; the circles are painted into it by hand.
  const auto slot = widgets::allocate(ui, 12.0F, 18.0F, id, widgets::Sense::none());
  const ImVec2 centre(slot.rect.center_x(), slot.rect.center_y());
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (lit) {
    // The halo goes first so that the smaller, solid dot lies on top of it.
    painter.AddCircleFilled(centre, 6.5F, packed(halo_colour(theme::is_light())));
    painter.AddCircleFilled(centre, 4.0F, packed(light_colour(theme::is_light())));
    return;
  }
  // Unlit, a port that is on still shows a faint dot, and one that is off a fainter one. The four
  // equal values are white, already scaled by its alpha.
  const std::uint8_t alpha = on ? 46 : 18;
  painter.AddCircleFilled(centre, 4.0F, packed({alpha, alpha, alpha, alpha}));
}

void nothing_connected(Kit& ui) {
  settings::card(ui, "", [&](settings::Card& c) {
    // The row gets no words of its own; its one sentence is drawn by hand from the left edge.
    c.row_said("", "", "", [&](settings::RowControls& controls) {
      const std::string_view text =
          i18n::tr("No MIDI input is connected. Plug a keyboard in: it shows here by itself.");
      const float left = controls.row.left;
      widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Proportional, 12.0F, left,
                         controls.row.center_y(), Anchor::LeftCenter, settings::muted_colour(), text);
      controls.right = left;
    });
  });
}

void studio_names_card(AppCore& core, Kit& ui, const std::vector<std::string>& ports) {
  // A copy taken before the rows are drawn, so a rename in the loop doesn't change what the later
  // rows show in this frame.
  const Prefs prefs = stored_prefs(core.state);
  settings::card(ui, "STUDIO NAMES", [&](settings::Card& c) {
    for (const auto& port : ports) {
      std::optional<std::string> typed;
      c.row_said(port, port, i18n::tr("What the studio calls this input"), [&](settings::RowControls& controls) {
        controls.place(190.0F, ImGui::GetFrameHeight());
        // The port's own name serves as the hint, so it shows through while no studio name is set.
        typed = name_field(ui, port, stored_name(prefs, port), port, 190.0F,
                                        controls.row.center_y());
      });
      // Runs for each edit while typing, not just when the field is left. An emptied field is
      // passed on as an empty name.
      if (typed) rename(core, port, *typed);
    }
  });
}

void monitor_card(surface::Desk& desk, Kit& ui, const std::vector<MonitorRow>& rows) {
  // Recorded before drawing, and even with no rows, so the report then holds an empty list rather
  // than none.
  auto& noted = drawn(desk, "monitor");
  for (const auto& row : rows) {
    noted.push_back({{"name", row.name}, {"label", row.label}, {"text", row.text}, {"fresh", row.fresh}});
  }
  settings::card(ui, "MONITOR", [&](settings::Card& c) {
    if (rows.empty()) {
      c.row_said("Monitor", i18n::tr("Nothing has come in yet"), i18n::tr("Play a key, move a wheel, press the pedal"),
                 {});
      return;
    }
    for (const auto& row : rows) {
      c.row_said(row.name, row.label, "", [&](settings::RowControls& controls) {
        // Measured in the same font and size as it is drawn below, so the box fits the text.
        const float w = widgets::text_size(Family::Monospace, 11.5F, row.text).first;
        const Rect box = controls.place(w, 14.0F);
        widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Monospace, 11.5F, box.left,
                           box.center_y(), Anchor::LeftCenter,
                           row.fresh ? settings::text_colour() : settings::muted_colour(), row.text);
        // The identity comes from the row's name, not its text, so it stays the same when a new
        // message arrives.
        widgets::announce(ui, widgets::region_id("monitor_text:" + row.name), davud_kit::ui::Role::Other,
                          row.name, box, row.text, row.fresh);
      });
    }
  });
}

void input_devices_card(AppCore& core, surface::Desk& desk, Kit& ui, const std::vector<PortRow>& rows) {
  auto& noted = drawn(desk, "input_devices");
  settings::card(ui, "INPUT DEVICES", [&](settings::Card& c) {
    for (const auto& row : rows) {
      bool clicked = false;
      c.row_said(row.port, row.label, i18n::tr(row.explanation), [&](settings::RowControls& controls) {
        controls.place(38.0F, 22.0F);
        const auto knob = settings::switch_widget(ui, row.on, row.port);
        clicked = knob.clicked;
        // Noted inside the row because the switch's rectangle is known only once it has been
        // drawn.
        noted.push_back(port_said(row, knob.rect));
        controls.place(12.0F, 18.0F);
        light(ui, row.lit, row.on);
      });
      // row.on is the state before the click, so clicking a device that is on asks for "disable",
      // and one that is off for "enable".
      if (clicked) {
        (void)core.run("setup.midi_input_devices", nlohmann::ordered_json{{row.on ? "disable" : "enable",
                                                                           nlohmann::ordered_json::array({row.port})}});
      }
    }
  });
}

void plays_card(AppCore& core, Kit& ui, const std::vector<std::string>& track_names, bool midi_thru) {
  const RowWords plays = plays_said(track_names);
  settings::card(ui, "PLAYS", [&](settings::Card& c) {
    // Only the phrase for an empty list is translated; track names are the user's own words and
    // are shown as they are.
    c.row_said("Plays", track_names.empty() ? std::string(i18n::tr(plays.label)) : plays.label,
               i18n::tr(plays.explanation), {});
    c.switch_row(core, "MIDI thru", "Play the selected MIDI track without arming it", midi_thru, "options.midi_thru");
  });
}

void midi_devices_card(AppCore& core, surface::Desk& desk, Kit& ui, const std::vector<PortRow>& rows) {
  // Needed for the stored names alone: the rows already carry the on state and the label.
  const Prefs prefs = stored_prefs(core.state);
  auto& noted = drawn(desk, "midi_devices");
  settings::card(ui, "MIDI DEVICES", [&](settings::Card& c) {
    for (const auto& row : rows) {
      bool clicked = false;
      // Declared outside the row's callback, like the click, so both outlive it and are handled
      // once the row is finished.
      std::optional<std::string> typed;
      c.row_said(row.port, row.label, i18n::tr(row.explanation), [&](settings::RowControls& controls) {
        controls.place(38.0F, 22.0F);
        const auto knob = settings::switch_widget(ui, row.on, row.port);
        clicked = knob.clicked;
        noted.push_back(port_said(row, knob.rect));
        controls.place(12.0F, 18.0F);
        light(ui, row.lit, row.on);
        controls.place(150.0F, ImGui::GetFrameHeight());
        typed = name_field(ui, row.port, stored_name(prefs, row.port),
                                        i18n::tr("Name in the studio"), 150.0F, controls.row.center_y());
      });
      if (typed) rename(core, row.port, *typed);
      if (clicked) {
        (void)core.run("setup.midi_input_devices", nlohmann::ordered_json{{row.on ? "disable" : "enable",
                                                                           nlohmann::ordered_json::array({row.port})}});
      }
    }
  });
}

void recording_card(Kit& ui, const std::vector<std::string>& track_names) {
  const RowWords words = recording_said(track_names);
  settings::card(ui, "RECORDING MIDI", [&](settings::Card& c) {
    // Translates the label under the same condition as plays_card.
    c.row_said("Plays", track_names.empty() ? std::string(i18n::tr(words.label)) : words.label,
               i18n::tr(words.explanation), {});
  });
}

void no_interface_card(Kit& ui) {
  // Shares its heading with midi_devices_card but takes no desk and records nothing, so it adds no
  // entry for that card.
  settings::card(ui, "MIDI DEVICES", [&](settings::Card& c) {
    c.row_said("MIDI devices", "", i18n::tr("MIDI keyboards are used in the desktop application."), {});
  });
}

}  // namespace davud_ui::midi_in
