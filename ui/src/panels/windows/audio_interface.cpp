// The Audio Interface window and the setup commands that share its path.

#include "davud/ui/panels/windows/audio_interface.h"

#include <array>
#include <memory>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/engine/engine.h"
#include "davud/json/patch.h"
#include "davud/model/session.h"
#include "davud/ui/app/device_choice.h"
#include "davud/ui/audio_ui/devices.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::windows {

namespace {

using Json = nlohmann::ordered_json;

// The sizes offered in the buffer combo, doubling from 32 to 8192 samples. buffer_choices hands
// out a copy as a vector, the form number_combo takes.
constexpr std::array<std::uint32_t, 9> kBufferSizes{32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

// The name of the first entry marked default, or the word "none" when no entry is marked, so the
// text built from it is not left blank.
std::string first_default(const std::vector<app::DeviceEntry>& devices) {
  for (const auto& device : devices) {
    if (device.is_default) return device.name;
  }
  return "none";
}

// Takes the id and rectangle from ImGui's last item, so it must come straight after the widget it
// describes. Any item submitted in between would be announced in its place, under this label and
// value.
void announce_last(widgets::Kit& kit, davud_kit::ui::Role role, std::string_view label, std::string_view value) {
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(kit, ImGui::GetItemID(), role, label, {lo.x, lo.y, hi.x, hi.y}, value);
}

// Edits one optional device name in place, where an empty optional means the default device. The
// caller passes a field of the draft, so a click changes the draft alone and no device is reopened
// here.
void device_combo(widgets::Kit& kit, const char* combo_id, std::string_view label, std::optional<std::string>& value,
                  const std::vector<app::DeviceEntry>& devices) {
  const std::string fallback = default_text(first_default(devices));
  // A chosen name is shown even when it is not in the list, as with a device that has been
  // unplugged, so the saved choice stays visible until another row is clicked.
  const std::string shown = value ? *value : fallback;
  ImGui::SetNextItemWidth(300);
  if (ImGui::BeginCombo((std::string("##") + combo_id).c_str(), shown.c_str())) {
    if (ImGui::Selectable(fallback.c_str(), !value)) value.reset();
    for (const auto& device : devices) {
      if (ImGui::Selectable(device.name.c_str(), value && *value == device.name)) value = device.name;
    }
    ImGui::EndCombo();
  }
  announce_last(kit, davud_kit::ui::Role::ComboBox, label, shown);
}

// The numeric twin of device_combo: an empty optional is the device default, and a set one is
// shown with its unit, as "48000 Hz" for 48000. A value absent from the choices is still shown as
// the current one, but no row is highlighted for it.
void number_combo(widgets::Kit& kit, const char* combo_id, std::string_view label,
                  std::optional<std::uint32_t>& value, const std::vector<std::uint32_t>& choices, const char* unit) {
  const std::string shown = value ? fmt::format("{} {}", *value, unit) : std::string(i18n::tr("Device default"));
  ImGui::SetNextItemWidth(300);
  if (ImGui::BeginCombo((std::string("##") + combo_id).c_str(), shown.c_str())) {
    // ImGui builds the row's id from "###" onwards and ignores the text before it, so the id stays
    // the same when the translated label changes.
    if (ImGui::Selectable((std::string(i18n::tr("Device default")) + "###device_default").c_str(), !value)) value.reset();
    for (const std::uint32_t choice : choices) {
      if (ImGui::Selectable(fmt::format("{} {}", choice, unit).c_str(), value && *value == choice)) value = choice;
    }
    ImGui::EndCombo();
  }
  announce_last(kit, davud_kit::ui::Role::ComboBox, label, shown);
}

// Fills the first cell of a row and moves on to the second, so the widget submitted next lands
// beside its label. It needs an open two-column table; an extra column would shift the pairs.
void grid_label(std::string_view english) {
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(std::string(i18n::tr(english)).c_str());
  ImGui::TableNextColumn();
}

// The one key under which the unfinished draft is kept between frames. Reading, storing and
// removing it go through this function so that they cannot drift apart.
davud_kit::ui::Id draft_key() { return davud_kit::ui::derive(0, "audio_draft"); }

}  // namespace

}  // namespace davud_ui::panels::windows

namespace davud_ui::panels::windows {
namespace {

// A device's name; an empty one means the default, as none does.
struct DeviceName {
  static void write(davud_json::Writer& writer, const std::optional<std::string>& name) {
    davud_json::write_json(writer, name);
  }
  static davud_json::Result<std::optional<std::string>> read(davud_json::Reader& reader) {
    auto name = davud_json::read_json<std::optional<std::string>>(reader);
    // Three layers are tested in turn: the read succeeded, a name is present, and the name is
    // empty. The reset clears the inner optional, so the result is still a success that holds no
    // choice. A failed read passes through unchanged.
    if (name && *name && (*name)->empty()) name->reset();
    return name;
  }
};

}  // namespace
}  // namespace davud_ui::panels::windows

// Every field is written, null for no choice; a stored choice is taken field
// by field, and a field that does not read as its own (a negative rate, a
// name that is not text) is no choice.
template <>
struct davud_json::Mapping<davud_ui::panels::windows::AudioDraft> {
  static constexpr std::string_view expecting = "struct AudioDraft";
  static void map(auto& io, auto& draft) {
    using davud_ui::panels::windows::DeviceName;
    // setup_audio_command uses the keys "output" and "buffer_size" for the same settings. Renaming
    // a key here also means that choices stored under the old name are no longer found.
    io.optional("system", draft.system, as<DeviceName>);
    io.optional("output", draft.output, as<DeviceName>);
    io.optional("input", draft.input, as<DeviceName>);
    io.optional("sample_rate", draft.sample_rate);
    io.optional("buffer_size", draft.buffer_size);
  }
};

namespace davud_ui::panels::windows {

// Starts from a draft without choices and lays the stored object over it, so a missing key leaves
// its field empty. No error is reported to the caller.
AudioDraft AudioDraft::from_json(const nlohmann::ordered_json& audio) {
  AudioDraft draft;
  davud_json::patch_mapped(audio, draft);
  return draft;
}

nlohmann::ordered_json AudioDraft::to_json() const {
  nlohmann::ordered_json out;
  davud_json::ValueWriter writer(out);
  davud_json::write_mapped(writer, *this);
  return out;
}

// Wraps the name in a small settings object, with null for no choice, so that the matching is left
// to current_system and not repeated here. The result can be null, and playback_engine tests it
// before use.
const app::DeviceSystem* chosen_system(const std::vector<app::DeviceSystem>& systems,
                                       const std::optional<std::string>& name) {
  return app::devices::current_system(systems, nlohmann::ordered_json{{"system", name ? Json(*name) : Json(nullptr)}});
}

// Looks for the exact name first, then for the entry marked default. With "A" (default) and "B"
// listed, "B" gives B, while no name or an unlisted "C" gives A. The result is null when neither
// search finds an entry. It points into the vector passed in, so it is valid only while that
// vector lives unchanged.
const app::DeviceEntry* chosen_device(const std::vector<app::DeviceEntry>& devices,
                                      const std::optional<std::string>& name) {
  if (name) {
    for (const auto& device : devices) {
      if (device.name == *name) return &device;
    }
  }
  for (const auto& device : devices) {
    if (device.is_default) return &device;
  }
  return nullptr;
}

std::vector<std::uint32_t> buffer_choices() {
  return {kBufferSizes.begin(), kBufferSizes.end()};
}

// The placeholder belongs to the translated text, so a language can put the name where it fits:
// "Default (%N)" with "B" becomes "Default (B)". A translation without %N is returned as it is,
// without the name.
std::string default_text(std::string_view name) {
  std::string text(i18n::tr("Default (%N)"));
  if (const auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// The order of the tests matters: without a player the device argument is just a default value,
// and for a silent device the name, rate and channels are not shown. A missing buffer size reads
// as "default buffer".
std::string output_text(bool has_player, const app::OpenDevice& device) {
  if (!has_player) return "none";
  if (device.silent) return "no device (silent clock)";
  const std::string buffer = device.buffer ? fmt::format("{} samples", *device.buffer) : "default buffer";
  return fmt::format("{} · {} Hz · {} ch · {}", device.name, device.rate, device.channels, buffer);
}

app::DeviceList audio_systems(const audio_ui::Host& host, widgets::Kit& kit, bool refresh) {
  // One list for the window and the Settings window's audio page.
  app::DeviceList list = audio_ui::systems(host, kit, refresh);
  // A missing list becomes an empty one, so a caller can dereference the result and simply finds
  // no systems.
  if (!list) list = std::make_shared<const std::vector<app::DeviceSystem>>();
  return list;
}

// Serves as both change and query. Keys present in params are acted on and absent ones leave their
// setting alone, so an empty object, or params that are not an object, just reports the current
// state. The reply is read back after the changes, so it tells what is in force and not what was
// asked for.
std::expected<nlohmann::ordered_json, std::string> setup_audio_command(AppCore& core,
                                                                       const DeviceCommand& device_command,
                                                                       std::string_view id,
                                                                       const nlohmann::ordered_json& params) {
  if (params.is_object()) {
    Json forwarded = Json::object();
    if (auto device = params.find("device"); device != params.end()) {
      // Checked before anything is sent, so a device of the wrong type changes nothing. Null is
      // let through as a value of its own: it is forwarded, unlike a missing key.
      if (!device->is_string() && !device->is_null()) {
        return std::unexpected(std::string("`device` must be a string or null"));
      }
      forwarded["output"] = *device;
    }
    if (auto buffer = params.find("buffer_size"); buffer != params.end()) forwarded["buffer_size"] = *buffer;
    // Without a device or buffer key there is nothing to forward, and the device command is not
    // called at all.
    if (!forwarded.empty()) {
      if (auto done = device_command(forwarded); !done) return std::unexpected(done.error());
    }
    // Other ids sharing this path ignore delay_compensation. This step follows the device change,
    // which stays in place if the engine returns an error here. A value that is not a boolean is
    // passed over.
    if (id == "setup.playback_engine") {
      if (auto value = params.find("delay_compensation"); value != params.end() && value->is_boolean()) {
        auto done = core.engine.execute("setup.playback_engine", Json{{"delay_compensation", *value}});
        if (!done) return std::unexpected(done.error().display());
      }
    }
  }
  // Fetched after the commands have run, because a command may replace the engine's session and a
  // reference taken earlier could be left behind.
  const auto& session = core.engine.session();
  Json out = Json::object();
  if (core.player) {
    const auto device = core.player->device();
    // A player on the silent clock counts as not applied, though its name and rate are still
    // reported.
    out["applied"] = !device.silent;
    out["device"] = device.name;
    out["buffer_size"] = device.buffer ? Json(*device.buffer) : Json(nullptr);
    out["sample_rate"] = device.rate;
  } else {
    out["applied"] = false;
    out["device"] = nullptr;
    out["buffer_size"] = nullptr;
    // With no player there is no device rate, so the project's own rate stands in.
    out["sample_rate"] = session.sample_rate.hz;
  }
  out["bit_depth"] = std::string(davud_model::session::name(session.bit_depth));
  out["delay_compensation"] = session.edit.delay_compensation;
  return out;
}

// Draws one frame of the window. The stored settings are the baseline and the draft is what the
// combos edit; Apply passes the draft to the host, Revert copies the baseline over it, and the
// draft is carried to the next frame in the kit's memory.
void playback_engine(const audio_ui::Host& host, widgets::Kit& kit) {
  AppCore& core = host.core;
  auto& memory = kit.memory();
  if (!core.state.show_playback_engine) {
    // Hiding the window by any route drops the draft, so the next opening starts from the stored
    // settings and not from old unapplied edits.
    memory.remove<AudioDraft>(draft_key());
    return;
  }
  const AudioDraft stored = AudioDraft::from_json(core.state.audio);
  AudioDraft draft = memory.get<AudioDraft>(draft_key()).value_or(stored);
  // Holds the list for the whole frame. The system and device pointers used below point into it.
  const app::DeviceList systems = audio_systems(host, kit, false);
  static const std::vector<app::DeviceSystem> kNone;
  const auto& list = systems ? *systems : kNone;
  // Clicks are only noted while the window is drawn and acted on after show, so the device list is
  // not refreshed halfway through drawing it.
  bool refresh = false;
  bool apply = false;
  bool open = true;
  const std::string_view title = "Audio Interface";
  widgets::Window window = widgets::window_with_id(kit, title, davud_kit::ui::derive(0, title))
                               .default_size({460, 360});
  window.open = &open;
  std::move(window).show(kit, [&] {
    const app::DeviceSystem* system = chosen_system(list, draft.system);
    if (ImGui::BeginTable("pe", 2)) {
      grid_label("Audio system");
      std::string default_system = "none";
      for (const auto& s : list) {
        if (s.is_default) {
          default_system = s.name;
          break;
        }
      }
      const std::string system_text = draft.system ? *draft.system : default_text(default_system);
      ImGui::SetNextItemWidth(300);
      if (ImGui::BeginCombo("##pe-system", system_text.c_str())) {
        // The outer optional says whether a row was clicked, the inner one holds the choice. A
        // click on the default row sets the outer and leaves the inner empty, which one optional
        // could not tell apart from no click.
        std::optional<std::optional<std::string>> picked;
        if (ImGui::Selectable(default_text(default_system).c_str(), !draft.system)) picked.emplace();
        for (const auto& s : list) {
          if (ImGui::Selectable(s.name.c_str(), draft.system && *draft.system == s.name)) picked.emplace(s.name);
        }
        // Device names belong to one audio system, so a real change clears both; the sample rate
        // and buffer size are kept. Clicking the row already chosen changes nothing.
        if (picked && *picked != draft.system) {
          draft.system = *picked;
          draft.output.reset();
          draft.input.reset();
          // Looked up again so that the device combos below list the new system's devices in this
          // same frame.
          system = chosen_system(list, draft.system);
        }
        ImGui::EndCombo();
      }
      announce_last(kit, davud_kit::ui::Role::ComboBox, "Audio system", system_text);
      // Static because the references below may bind to it and need an object that outlives the
      // expression.
      static const std::vector<app::DeviceEntry> kNoDevices;
      const auto& outputs = system ? system->outputs : kNoDevices;
      const auto& inputs = system ? system->inputs : kNoDevices;
      grid_label("Output device");
      device_combo(kit, "pe-out", "Output device", draft.output, outputs);
      grid_label("Input device");
      device_combo(kit, "pe-in", "Input device", draft.input, inputs);
      // Resolved after the combos, so the rates offered belong to the output now chosen, or to the
      // default output when none is named. With no output the rate combo has just its default row.
      const app::DeviceEntry* output = chosen_device(outputs, draft.output);
      grid_label("Sample rate");
      number_combo(kit, "pe-rate", "Sample rate", draft.sample_rate,
                   output ? output->sample_rates : std::vector<std::uint32_t>{}, "Hz");
      grid_label("Buffer size");
      number_combo(kit, "pe-buffer", "Buffer size", draft.buffer_size, buffer_choices(), "samples");
      ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 4));
    if (ImGui::Button(std::string(i18n::tr("Refresh devices")).c_str())) refresh = true;
    ImGui::SameLine();
    // Compared after the combos have run, so Apply and Revert react in the same frame as the edit.
    const bool differs = draft != stored;
    ImGui::BeginDisabled(!differs);
    if (ImGui::Button(std::string(i18n::tr("Apply")).c_str())) apply = true;
    ImGui::EndDisabled();
    // Without this flag ImGui reports a disabled item as not hovered, and the tooltip would vanish
    // whenever Apply is greyed out.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::SetTooltip("%s", std::string(i18n::tr("Reopen the audio devices with these settings")).c_str());
    }
    if (differs) {
      ImGui::SameLine();
      if (ImGui::Button(std::string(i18n::tr("Revert")).c_str())) draft = stored;
    }
    ImGui::Separator();
    if (ImGui::BeginTable("pe-state", 2)) {
      grid_label("Output");
      // The default value is a filler for the case without a player; the uses below test the
      // player before relying on its fields.
      const app::OpenDevice device = core.player ? core.player->device() : app::OpenDevice{};
      ImGui::TextUnformatted(output_text(core.player != nullptr, device).c_str());
      grid_label("Input");
      if (core.player && core.player->has_input()) {
        // The stored input is named here, not the draft's, because an unapplied choice has no
        // bearing on what is open.
        ImGui::TextUnformatted(fmt::format("{} · {} Hz · {} ch", stored.input.value_or("default input"),
                                           core.player->input_rate(), core.player->input_channels())
                                   .c_str());
      } else {
        ImGui::TextUnformatted("opened on first record or monitor");
      }
      grid_label("Project rate");
      const std::uint32_t project = core.engine.session().sample_rate.hz;
      // A silent device is left out because its rate is not that of real hardware. A 44100 Hz
      // project on a 48000 Hz device gets the note.
      const bool resampled = core.player && !device.silent && device.rate != project;
      ImGui::TextUnformatted(fmt::format("{} Hz{}", project, resampled ? " (resampled to the device rate)" : "").c_str());
      ImGui::EndTable();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255})));
    ImGui::TextWrapped(
        "%s",
        std::string(i18n::tr("The mix runs in 512-sample blocks; the buffer size sets the device's own latency.")).c_str());
    ImGui::PopStyleColor();
    // A local copy for the checkbox. Unlike the combos this skips the draft: a click runs the
    // command at once, and the next frame reads the session again.
    bool compensation = core.engine.session().edit.delay_compensation;
    if (ImGui::Checkbox(std::string(i18n::tr("Delay compensation")).c_str(), &compensation)) {
      (void)core.run("options.delay_compensation", Json{{"value", compensation}});
    }
    if (ImGui::Button(std::string(i18n::tr("Reconnect audio device")).c_str())) host.reconnect();
  });
  if (refresh) audio_systems(host, kit, true);
  if (apply) {
    // A failure becomes a warning and the draft is kept, so the user can correct it and try again.
    if (auto applied = host.apply_config(draft.to_json()); !applied) core.warn(applied.error());
  }
  // The draft is written back on each frame the window stays open, since the local copy ends here.
  // Closing discards edits that were not applied.
  if (open) {
    memory.insert(draft_key(), draft);
  } else {
    memory.remove<AudioDraft>(draft_key());
    core.state.show_playback_engine = false;
  }
}

}  // namespace davud_ui::panels::windows
