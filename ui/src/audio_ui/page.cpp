// The audio hardware section of the Settings window's audio page: the engine's
// state, the system, devices, buffer and rate rows, and the buttons that list
// the devices again, reconnect, and open the system's own sound panel.

#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/ui/audio_ui/devices.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::audio_ui {

namespace {

using settings::Card;
using settings::RowControls;
using widgets::Anchor;
using widgets::Family;

// Gives the rows an object they can add members to and erase from, even when the stored audio
// state is something else.
Json copy_of(const Json& audio) { return audio.is_object() ? audio : Json::object(); }

// Shows one of three states: no player, a silent device, or a running one with its name and rate.
// Dot and texts are centred 9 pixels down, half of the 18 pixel row.
void status_row(const AppCore& core) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool running = core.player && !core.player->device().silent;
  const widgets::Rgba dot = running ? widgets::themed(widgets::opaque(0x2E, 0x9E, 0x4F), widgets::opaque(0x4C, 0xC3, 0x6A))
                                    : widgets::themed(widgets::opaque(0xC2, 0x7C, 0x0E), widgets::opaque(0xF0, 0xA8, 0x30));
  painter.AddCircleFilled(ImVec2(p.x + 5.0F, p.y + 9.0F), 4.0F, widgets::packed(dot));
  std::string first;
  std::string second;
  if (!core.player) {
    first = i18n::tr("Audio engine off");
  } else if (core.player->device().silent) {
    first = i18n::tr("No audio device");
    second = i18n::tr("connect one");
  } else {
    const auto device = core.player->device();
    first = device.name;
    // 44100 Hz is shown as 44.1 kHz.
    second = fmt::format("{:.1f} kHz", static_cast<double>(device.rate) / 1000.0);
  }
  const auto [w, h] = widgets::draw_text(painter, Family::Bold, 13.0F, p.x + 18.0F, p.y + 9.0F, Anchor::LeftCenter,
                                         settings::text_colour(), first);
  (void)h;
  if (!second.empty()) {
    widgets::draw_text(painter, Family::Proportional, 11.5F, p.x + 18.0F + w + 8.0F, p.y + 9.0F, Anchor::LeftCenter,
                       settings::muted_colour(), second);
  }
  // Drawing through the draw list does not move ImGui's cursor, so this empty item reserves the
  // row; without it the next item would be drawn over the status.
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 18.0F));
}

// A unit text at the row's right edge.
void unit(RowControls& controls, std::string_view text) {
  // The size is measured first because place needs it to find the spot for the text.
  const auto [w, h] = widgets::text_size(Family::Proportional, 11.5F, text);
  const settings::Rect at = controls.place(w, h);
  widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Proportional, 11.5F, at.left, at.center_y(),
                     Anchor::LeftCenter, settings::muted_colour(), text);
}

// A combo box at the right; `entries` lists (text, marked) and the picked index is returned.
std::optional<std::size_t> combo(RowControls& controls, std::string_view id, float width, const std::string& shown,
                                 const std::vector<std::pair<std::string, bool>>& entries) {
  controls.place(width, ImGui::GetFrameHeight());
  ImGui::SetNextItemWidth(width);
  std::optional<std::size_t> picked;
  // ImGui hides a label from the two hash signs on but still makes the widget's id from it, so the
  // box shows no label beside it.
  const std::string label = "##" + std::string(id);
  if (ImGui::BeginCombo(label.c_str(), shown.c_str())) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The index goes into the id, so that two entries with the same text, such as two equal
      // devices, stay separate items.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(entries[i].first.c_str(), entries[i].second)) picked = i;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return picked;
}

// The word none is only for display; it is not written to the configuration.
std::string default_name(const std::vector<app::DeviceEntry>& devices) {
  const auto* device = default_device(devices);
  return device ? device->name : std::string("none");
}

// The Input or Output row's entries and its pending configuration when one was picked.
std::optional<Json> device_row(Card& c, std::string_view title, std::string_view explanation, std::string_view id,
                               const std::vector<app::DeviceEntry>& devices, const Json& config, std::string_view key,
                               std::string_view suffix) {
  const auto configured = text_member(config, key);
  const std::string fallback = default_name(devices);
  // A configured device is shown by its name even when it is unplugged and missing from the list;
  // then no entry below is marked.
  const std::string shown = configured ? *configured : "System default: " + fallback;
  // Entry 0 is the system default, so device i sits at entry i + 1. It is marked when the
  // configuration has no name for this direction.
  std::vector<std::pair<std::string, bool>> entries{{"System default: " + fallback, !configured}};
  for (const auto& device : devices) {
    entries.emplace_back(fmt::format("{}  \u00b7  {}{}", device.name, device.max_channels, suffix),
                         configured && *configured == device.name);
  }
  std::optional<Json> pending;
  // The lambda captures locals by reference and pending is returned right after, so this relies on
  // row_said running it during the call.
  c.row_said(title, i18n::tr(title), settings::shown_explanation(explanation), [&](RowControls& controls) {
    if (auto picked = combo(controls, id, 270.0F, shown, entries)) {
      Json next = config;
      if (*picked == 0) {
        // The default is stored as an absent member, not as a name, so the choice follows the
        // system when its default device changes.
        next.erase(std::string(key));
      } else {
        // Takes off the default entry again: picking entry 2 stores the name of devices[1].
        next[std::string(key)] = devices[*picked - 1].name;
      }
      pending = std::move(next);
    }
  });
  return pending;
}

}  // namespace

// Draws the whole section anew each frame. The rows do not change the configuration themselves:
// each builds a changed copy in pending, which is applied once at the end.
void settings_body(const Host& host, davud_kit::ui::Context& kit, bool just_opened) {
  status_row(host.core);
  // ImGui adds its item spacing after the item, so the height is lowered by it and the two
  // together come to 4 pixels.
  ImGui::Dummy(ImVec2(0, 4.0F - ImGui::GetStyle().ItemSpacing.y));
  // Lists the devices anew on the frame the page opens and uses the cache afterwards. The system,
  // the output and the row entries refer into this list, so the local must be held to the end even
  // if the cache gets a newer one.
  const app::DeviceList list = systems(host, kit, just_opened);
  if (!list || list->empty()) {
    const std::string none(i18n::tr("No audio system was found on this computer."));
    ImGui::TextUnformatted(none.c_str());
    return;
  }
  const Json config = copy_of(host.core.state.audio);
  const app::DeviceSystem& system = *chosen(*list, config);
  const app::DeviceEntry* output = chosen_output(system, config);
  const std::uint32_t rate = shown_rate(host.core);
  const auto fixed_buffer = number_member(config, "buffer_size");
  // There is no separate flag for matching the project: a usable sample_rate member means a fixed
  // rate, and its absence means matching.
  const bool rate_fixed = number_member(config, "sample_rate").has_value();
  std::optional<Json> pending;
  settings::card(kit, "AUDIO HARDWARE", [&](Card& c) {
    c.row_said("Driver", i18n::tr("Driver"), settings::shown_explanation("How this computer talks to its audio hardware"),
               [&](RowControls& controls) {
                 std::vector<std::pair<std::string, bool>> entries;
                 for (const auto& s : *list) entries.emplace_back(s.name, s.name == system.name);
                 if (auto picked = combo(controls, "settings_audio_system", 270.0F, system.name, entries)) {
                   // A new driver starts from a configuration with the system member alone, so the
                   // devices, buffer and rate chosen under the old one are dropped. Picking the
                   // present driver again changes nothing.
                   if ((*list)[*picked].name != system.name) pending = Json{{"system", (*list)[*picked].name}};
                 }
               });
    if (auto next = device_row(c, "Input", "What you record from", "settings_audio_in", system.inputs, config, "input",
                               " in")) {
      pending = std::move(next);
    }
    if (auto next = device_row(c, "Output", "Where you hear the mix", "settings_audio_out", system.outputs, config,
                               "output", " out")) {
      pending = std::move(next);
    }
    c.row_said("Clock", i18n::tr("Clock"), settings::shown_explanation("The output keeps time for the whole studio"),
               [&](RowControls& controls) {
                 const std::string text = std::string(i18n::tr("Output")) + ": " +
                                           (output ? output->name : default_name(system.outputs));
                 const auto [w, h] = widgets::text_size(Family::Proportional, 12.0F, text);
                 const settings::Rect at = controls.place(w, h);
                 widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Proportional, 12.0F, at.left, at.center_y(),
                                    Anchor::LeftCenter, settings::muted_colour(), text);
               });
    c.row_said("Buffer", i18n::tr("Buffer"), settings::shown_explanation("Small for recording, large for mixing"),
               [&](RowControls& controls) {
                 unit(controls, i18n::tr("samples"));
                 const std::string device_default(i18n::tr("Device default"));
                 std::vector<std::pair<std::string, bool>> entries{{device_default, !fixed_buffer}};
                 // Without an output there are no sizes, and the box offers the device default
                 // alone.
                 const std::vector<std::uint32_t> sizes = output ? output->buffer_sizes : std::vector<std::uint32_t>{};
                 for (auto size : sizes) entries.emplace_back(buffer_said(size, rate), fixed_buffer == size);
                 // A configured size is shown even when the device does not list it; then no entry
                 // is marked.
                 const std::string shown = fixed_buffer ? buffer_said(*fixed_buffer, rate) : device_default;
                 if (auto picked = combo(controls, "settings_audio_buffer", 210.0F, shown, entries)) {
                   Json next = config;
                   if (*picked == 0) {
                     next.erase("buffer_size");
                   } else {
                     // Entry 0 is the device default, so with sizes 64 and 128, entry 2 stores
                     // sizes[1], which is 128.
                     next["buffer_size"] = sizes[*picked - 1];
                   }
                   pending = std::move(next);
                 }
               });
    c.row_said("Sample rate", i18n::tr("Sample rate"), "", [&](RowControls& controls) {
      unit(controls, "Hz");
      std::vector<std::pair<std::string, bool>> entries;
      const std::vector<std::uint32_t> rates = output ? output->sample_rates : std::vector<std::uint32_t>{};
      // Marks the rate in effect, whether it was fixed or comes from the device or session. This
      // list has no default entry, so the picked index is used as it is.
      for (auto r : rates) entries.emplace_back(std::to_string(r), r == rate);
      if (auto picked = combo(controls, "settings_audio_rate", 210.0F, std::to_string(rate), entries)) {
        Json next = config;
        // Storing a rate also turns off the switch in the next row, as both read the same member.
        next["sample_rate"] = rates[*picked];
        pending = std::move(next);
      }
    });
    c.row_said("Match the project", i18n::tr("Match the project"),
               settings::shown_explanation("The hardware runs at the sample rate of the open project"),
               [&](RowControls& controls) {
                 controls.place(38.0F, 22.0F);
                 if (settings::switch_widget(kit, !rate_fixed, "Match the project").clicked) {
                   Json next = config;
                   if (rate_fixed) {
                     next.erase("sample_rate");
                   } else {
                     // Turning the switch off fixes the rate shown at that moment: if 44100 is
                     // shown, 44100 is stored.
                     next["sample_rate"] = rate;
                   }
                   pending = std::move(next);
                 }
               });
  });
  // The result is dropped because systems has stored it in the cache; the rows pick it up on the
  // next frame.
  if (ImGui::Button((std::string(i18n::tr("Look for devices again")) + "##audio_relist").c_str())) {
    (void)systems(host, kit, true);
  }
  ImGui::SameLine();
  if (ImGui::Button((std::string(i18n::tr("Reconnect")) + "##audio_reconnect").c_str())) {
    host.reconnect();
  }
  // The text goes through a plain string format, so a percent sign in a translation is not read as
  // a format code.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::tr("Close the audio device and open it again")).c_str());
  // The host may leave this callback empty, and then the button is not offered.
  if (host.sound_panel) {
    ImGui::SameLine();
    if (ImGui::Button((std::string(i18n::tr("System Audio Settings...")) + "##audio_panel").c_str())) {
      host.sound_panel();
    }
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s",
                        std::string(i18n::tr("The computer's own panel for this hardware: clock source, formats, channels"))
                            .c_str());
    }
  }
  ImGui::Dummy(ImVec2(0, 8.0F - ImGui::GetStyle().ItemSpacing.y));
  // Applied after the last row, so that the configuration is not changed while rows are still
  // being drawn from it.
  if (pending) apply(host, std::move(*pending));
}

}  // namespace davud_ui::audio_ui
