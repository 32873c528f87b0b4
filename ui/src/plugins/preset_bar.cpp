/*
 * Builds the preset bar shown with a plug-in's editor and carries out what is clicked in it.
 * editor_bar() lays out the menu and remembers an action for each entry; bar_action() later finds
 * the clicked one by its index. Default, factory, user and opened presets go through
 * apply_as_reference(), and these, compare and paste end in apply_snapshot(), which runs the
 * session command and then updates the hosted instance. File choosers answer later, so their
 * answers are queued until take_picked_files() runs.
 */
#include "davud/ui/plugins/preset_bar.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "davud/anchored/own_folder.h"
#include "davud/dsp/factory_presets.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/target_folder.h"
#include "davud/model/b64.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/plugins/preset_file.h"

namespace davud_ui::app::preset_bar {

namespace {

namespace fs = std::filesystem;
using davud_dsp::BarEntry;
using davud_dsp::BarSeparator;

// The leading '<' keeps this marker apart from file names: plain_file_name() and base_name() both
// turn such names away.
constexpr std::string_view kFactoryDefault = "<factory default>";

std::string tr(std::string_view english) { return std::string(i18n::tr(english)); }

// A preset name that can stand as a file name directly inside the preset folder.
bool plain_file_name(std::string_view name) {
  // A separator, a colon, "." or ".." could lead the joined path out of the preset folder. An
  // empty name would leave just the extension.
  return !name.empty() && !name.starts_with('<') && name.find_first_of("/\\:") == std::string_view::npos &&
         name != "." && name != "..";
}

// The name proposed for saving: the slot's preset, or "{} preset" after the processor.
std::string base_name(const davud_model::mixer::Insert& insert) {
  if (!insert.preset.empty() && !insert.preset.starts_with('<')) return insert.preset;
  return fmt::format("{} preset", plugin_name(insert.plugin));
}

bool has_extension(const fs::path& path) {
  const std::string file = path.filename().string();
  const auto dot = file.rfind('.');
  // A dot in first place does not count, so ".warm" has no extension and becomes ".warm.json",
  // while "warm.json" is left alone.
  return dot != std::string::npos && dot != 0;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// The whole preset, inside its folder opened once (made when missing) without following a link.
bool write_file(const fs::path& path, std::string_view text) {
  auto folder = davud_engine::io::open_folder(path.has_parent_path() ? path.parent_path() : fs::path("."),
                                              davud_anchored::Missing::Make);
  return folder && folder->write(path.filename().string(), text).has_value();
}

nlohmann::ordered_json number_or_null(float value) {
  // JSON cannot hold infinity or NaN as a number, so they are kept as null.
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

}  // namespace

bool is_hosted(std::string_view plugin_id) noexcept {
  return plugin_id.starts_with("clap:") || plugin_id.starts_with("vst3:") || plugin_id.starts_with("au:");
}

std::optional<davud_model::mixer::Insert> slot_insert(const davud_model::CowList<davud_model::track::Track>& tracks,
                                                      davud_model::TrackId track, std::size_t slot) {
  const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == track; });
  if (found == tracks.end()) return std::nullopt;
  // kInstrumentSlot is a marker and not an index into the inserts, so it has to be handled before
  // the range check. The insert is returned as a copy, which stays valid when a later command
  // changes the session.
  if (slot == kInstrumentSlot) return found->instrument;
  if (slot >= found->mixer.inserts.size()) return std::nullopt;
  return found->mixer.inserts[slot];
}

std::optional<davud_model::mixer::Insert> PresetBar::insert_of(davud_model::TrackId track, std::size_t slot) const {
  return slot_insert(c_.engine.session().tracks, track, slot);
}

std::optional<davud_dsp::EditorBar> PresetBar::editor_bar(davud_model::TrackId track, std::size_t slot) {
  const auto insert = insert_of(track, slot);
  if (!insert) return std::nullopt;
  const std::string& plugin = insert->plugin;
  const std::string& preset = insert->preset;
  const auto users = user_presets(plugin);
  const auto factory = davud_dsp::factory_presets::factory_presets(plugin);

  davud_dsp::EditorBar bar;
  // This list must stay in step with bar.items, since a click comes back as an index. Separators
  // therefore take a place too, with no action. With no factory and no user presets the items are
  // Default, separator, No User Presets, separator, Save Preset, so index 4 is Save Preset.
  std::vector<std::optional<MenuAction>> actions;
  const auto entry = [&](std::string label, bool enabled, bool checked, std::optional<MenuAction> action) {
    bar.items.emplace_back(BarEntry{std::move(label), enabled, checked});
    actions.push_back(std::move(action));
  };
  const auto separator = [&] {
    bar.items.emplace_back(BarSeparator{});
    actions.emplace_back(std::nullopt);
  };
  entry(tr("Default"), true, preset == kFactoryDefault, MenuAction{MenuAction::Kind::Default, {}});
  separator();
  for (const auto& p : factory) {
    entry(std::string(p.name), true, preset == p.name, MenuAction{MenuAction::Kind::Factory, std::string(p.name)});
  }
  if (!factory.empty()) separator();
  for (const auto& name : users) entry(name, true, preset == name, MenuAction{MenuAction::Kind::User, name});
  if (users.empty()) entry(tr("No User Presets"), false, false, std::nullopt);
  // Without a presets root the file entries still appear but are disabled, which keeps the layout
  // the same.
  const bool files = c_.presets_root.has_value();
  separator();
  entry(tr("Save Preset"), files, false, MenuAction{MenuAction::Kind::Save, {}});
  entry(tr("Save Preset As..."), files, false, MenuAction{MenuAction::Kind::SaveAs, {}});
  entry(tr("Open Preset..."), files, false, MenuAction{MenuAction::Kind::Open, {}});
  separator();
  entry(tr("Show Presets Folder"), files, false, MenuAction{MenuAction::Kind::ShowFolder, {}});

  const SlotKey key{track, slot};
  // bar_action() reads this list, so a slot's menu clicks do nothing until its bar has been built
  // once.
  c_.presets.menus[key] = std::move(actions);

  const std::pair<std::uint64_t, std::uint64_t> offer{track.value, static_cast<std::uint64_t>(slot)};
  // The Apply group appears just for an insert that has an offer. It stays visible but disabled
  // while the track has nothing to apply to, and its hint then gives the reason.
  if (slot != kInstrumentSlot && std::find(c_.apply_offers.begin(), c_.apply_offers.end(), offer) != c_.apply_offers.end()) {
    const bool can = c_.can_apply && c_.can_apply(track);
    bar.group = davud_dsp::BarGroup{
        tr("Apply"), can,
        can ? tr("Apply: prints this effect into the selected audio and takes it off the track") : tr("No audio selected")};
  }
  bar.label = preset_label(preset);
  // The stash is tested first because compare() stashes only where a loaded reference exists, so a
  // stashed slot is in both maps. True means the reference is in place and the user's own settings
  // are set aside; false means there is a reference to compare with. With neither, the flag is
  // left untouched.
  if (c_.presets.stashed.contains(key)) {
    bar.extra_flag = true;
  } else if (c_.presets.loaded.contains(key)) {
    bar.extra_flag = false;
  }
  bar.flags[kCanPaste] = c_.presets.copied && c_.presets.copied->plugin == plugin;
  bar.flags[kBypassed] = insert->bypass;
  bar.flags[kCanBypass] = slot != kInstrumentSlot;
  bar.flags[kHasPresets] = !factory.empty() || !users.empty();
  bar.buttons = {tr("Bypass"), tr("Compare"), tr("Copy"), tr("Paste")};
  return bar;
}

void PresetBar::bar_action(davud_model::TrackId track, std::size_t slot, const davud_dsp::BarAction& action) {
  if (action.kind == davud_dsp::BarAction::Kind::MenuEntry) {
    const auto menu = c_.presets.menus.find(SlotKey{track, slot});
    // The index comes from the editor's side, so it is checked against the remembered menu.
    // Separators and the No User Presets line hold no action and end at the next test.
    if (menu == c_.presets.menus.end() || action.index >= menu->second.size()) return;
    const auto picked = menu->second[action.index];
    if (!picked) return;
    switch (picked->kind) {
      case MenuAction::Kind::Default: default_preset(track, slot); break;
      case MenuAction::Kind::Factory: factory_preset(track, slot, picked->name); break;
      case MenuAction::Kind::User:
        if (const auto insert = insert_of(track, slot)) load_user_preset(track, slot, insert->plugin, picked->name);
        break;
      case MenuAction::Kind::Save: save_preset(track, slot); break;
      case MenuAction::Kind::SaveAs: save_preset_as(track, slot); break;
      case MenuAction::Kind::Open: open_preset(track, slot); break;
      case MenuAction::Kind::ShowFolder: show_presets_folder(track, slot); break;
    }
    return;
  }
  switch (static_cast<BarButton>(action.index)) {
    case BarButton::Bypass:
      // An instrument has no bypass; editor_bar() clears kCanBypass for it, and this test holds
      // the same rule for the click itself.
      if (slot != kInstrumentSlot && insert_of(track, slot) && c_.run) {
        (void)c_.run("mix.insert_bypass", {{"track", track.value}, {"slot", slot_json(slot)}});
      }
      break;
    case BarButton::Previous: step_preset(track, slot, -1); break;
    case BarButton::Next: step_preset(track, slot, +1); break;
    case BarButton::Compare: compare(track, slot); break;
    case BarButton::Copy: copy(track, slot); break;
    case BarButton::Paste: paste(track, slot); break;
    case BarButton::Apply:
      if (c_.can_apply && c_.can_apply(track) && c_.apply_effect) c_.apply_effect(track, slot);
      break;
  }
}

// Factory and user presets form one ring, factory first, and stepping past either end comes round
// to the other.
void PresetBar::step_preset(davud_model::TrackId track, std::size_t slot, int step) {
  const auto insert = insert_of(track, slot);
  if (!insert) return;
  const auto factory = davud_dsp::factory_presets::factory_presets(insert->plugin);
  const auto users = user_presets(insert->plugin);
  const auto f = static_cast<std::int32_t>(factory.size());
  const auto total = static_cast<std::int32_t>(factory.size() + users.size());
  if (total == 0) return;
  // This start value serves a slot whose preset is in neither list. With 3 factory and 2 user
  // presets, Next goes from -1 to 0, the first factory preset, and Previous goes from 0 to -1,
  // which wraps to 4, the last user preset.
  std::int32_t current = step > 0 ? -1 : 0;
  const auto in_factory = std::find_if(factory.begin(), factory.end(), [&](const auto& p) { return p.name == insert->preset; });
  if (in_factory != factory.end()) {
    current = static_cast<std::int32_t>(in_factory - factory.begin());
  } else if (const auto in_users = std::find(users.begin(), users.end(), insert->preset); in_users != users.end()) {
    current = f + static_cast<std::int32_t>(in_users - users.begin());
  }
  // In C++ the remainder of a negative number is negative or zero, so total is added and the
  // remainder taken again. The early return on an empty list also keeps this from dividing by
  // zero.
  const std::int32_t next = ((current + step) % total + total) % total;
  if (next < f) {
    factory_preset(track, slot, factory[static_cast<std::size_t>(next)].name);
  } else {
    load_user_preset(track, slot, insert->plugin, users[static_cast<std::size_t>(next - f)]);
  }
}

void PresetBar::load_user_preset(davud_model::TrackId track, std::size_t slot, const std::string& plugin,
                                 const std::string& name) {
  const auto folder = preset_folder(c_.presets_root, plugin);
  if (!folder) return;
  load_preset_from(track, slot, *folder / (name + ".json"));
}

// Applies the settings and records them as the slot's reference, the side that compare() switches
// to. The stash is dropped because it holds settings from before this load, and the next compare
// would bring them back.
void PresetBar::apply_as_reference(davud_model::TrackId track, std::size_t slot, Snapshot settings) {
  const std::string name = settings.name;
  apply_snapshot(track, slot, settings, name);
  const SlotKey key{track, slot};
  c_.presets.loaded[key] = std::move(settings);
  c_.presets.stashed.erase(key);
}

void PresetBar::default_preset(davud_model::TrackId track, std::size_t slot) {
  const auto insert = insert_of(track, slot);
  if (!insert) return;
  const auto info = davud_engine::cmd::clap::plugin_info(insert->plugin);
  if (!info) return;
  // No state is given, so for a hosted plug-in apply_snapshot() sends a null state and reloads the
  // instance.
  apply_as_reference(track, slot,
                     Snapshot{insert->plugin, default_params(info->params), std::nullopt,
                              std::string(kFactoryDefault)});
}

void PresetBar::factory_preset(davud_model::TrackId track, std::size_t slot, std::string_view name) {
  const auto insert = insert_of(track, slot);
  if (!insert) return;
  const auto info = davud_engine::cmd::clap::plugin_info(insert->plugin);
  if (!info) return;
  const auto factory = davud_dsp::factory_presets::factory_presets(insert->plugin);
  const auto preset = std::find_if(factory.begin(), factory.end(), [&](const auto& p) { return p.name == name; });
  if (preset == factory.end()) return;
  apply_as_reference(track, slot,
                     Snapshot{insert->plugin, factory_params(info->params, *preset), std::nullopt,
                              std::string(preset->name)});
}

// Switches between the user's settings and the loaded reference. The first press stashes the
// current settings and applies the reference; the second applies the stash and removes it. Changes
// made while the reference is in place are not stashed, so the second press replaces them. Without
// a loaded reference nothing happens.
void PresetBar::compare(davud_model::TrackId track, std::size_t slot) {
  const SlotKey key{track, slot};
  if (const auto stashed = c_.presets.stashed.find(key); stashed != c_.presets.stashed.end()) {
    const Snapshot own = std::move(stashed->second);
    c_.presets.stashed.erase(stashed);
    apply_snapshot(track, slot, own, own.name);
    return;
  }
  const auto loaded = c_.presets.loaded.find(key);
  if (loaded == c_.presets.loaded.end()) return;
  auto current = snapshot(track, slot);
  if (!current) return;
  c_.presets.stashed[key] = std::move(*current);
  const Snapshot reference = loaded->second;
  apply_snapshot(track, slot, reference, reference.name);
}

void PresetBar::copy(davud_model::TrackId track, std::size_t slot) {
  // A slot that has gone gives nothing to copy: the earlier copy stays and nothing is claimed.
  auto taken = snapshot(track, slot);
  if (!taken) return;
  c_.presets.copied = std::move(taken);
  c_.status = tr("Settings copied");
}

void PresetBar::paste(davud_model::TrackId track, std::size_t slot) {
  if (!c_.presets.copied) return;
  const Snapshot copied = *c_.presets.copied;
  apply_snapshot(track, slot, copied, copied.name);
  // The pasted settings now count as the user's own side, so the old stash goes. The loaded
  // reference stays, and compare() still switches to it.
  c_.presets.stashed.erase(SlotKey{track, slot});
}

std::optional<Snapshot> PresetBar::snapshot(davud_model::TrackId track, std::size_t slot) {
  const auto insert = insert_of(track, slot);
  if (!insert) return std::nullopt;
  Snapshot out{insert->plugin, nlohmann::ordered_json::object(), insert->state, insert->preset};
  for (const auto& [id, value] : insert->params) out.params[id] = number_or_null(value);
  if (is_hosted(insert->plugin) && c_.host) {
    // The session's copy of a hosted state can lag behind an open editor, because changes are
    // captured only once they settle. The live state is preferred, and the session's copy serves
    // when the host gives none.
    if (const auto live = c_.host->capture_state(track, slot)) out.state = davud_model::b64::encode(*live);
  }
  return out;
}

void PresetBar::apply_snapshot(davud_model::TrackId track, std::size_t slot, const Snapshot& settings,
                               const std::string& name) {
  const auto insert = insert_of(track, slot);
  if (!insert) return;
  // Parameters and state mean something only to the plug-in they came from, so settings for
  // another one are refused with a message before any command runs.
  if (insert->plugin != settings.plugin) {
    c_.status = fmt::format("That preset is for {}", plugin_name(settings.plugin));
    return;
  }
  const bool hosted = is_hosted(insert->plugin);
  nlohmann::ordered_json params{
      {"track", track.value}, {"slot", slot_json(slot)}, {"params", settings.params}, {"preset", name}};
  if (hosted) params["state"] = settings.state ? nlohmann::ordered_json(*settings.state) : nlohmann::ordered_json();
  if (!c_.run) return;
  // The session command comes first, and a failure ends here, so the running instance is not
  // changed to settings that the session refused.
  if (auto done = c_.run("mix.plugin_preset", params); !done) {
    c_.status = done.error();
    return;
  }
  if (!hosted || !c_.host) return;
  if (settings.state) {
    // Loading the state into the running instance is tried first, as it needs no reload. Settings
    // without a state, text that does not decode and a refusal by the host all fall through to the
    // reload below.
    if (const auto bytes = davud_model::b64::decode(*settings.state);
        bytes && c_.host->editor_load_state(track, slot, *bytes)) {
      return;
    }
  }
  // This has to be read before the reload replaces the instance. The editor is not opened again
  // here; the slot is queued for service_editor_bars() to do it.
  const bool was_open = c_.host->editor_open(track, slot);
  c_.host->reload_instance(track, slot);
  c_.host->publish();
  if (was_open) c_.presets.reopen.push_back(SlotKey{track, slot});
}

// editor_bar() asks for this list each time it builds a bar, so the folder is read again only
// after kListCacheSeconds. An empty list is cached as well, and a file added from outside can
// therefore show up a little late.
std::vector<std::string> PresetBar::user_presets(const std::string& plugin_id) {
  const double at = now();
  auto& lists = c_.presets.user_lists;
  if (const auto cached = lists.find(plugin_id);
      cached != lists.end() && at - cached->second.first < kListCacheSeconds) {
    return cached->second.second;
  }
  std::vector<std::string> names;
  if (const auto folder = preset_folder(c_.presets_root, plugin_id)) names = list_user_presets(*folder);
  lists[plugin_id] = {at, names};
  return names;
}

// Overwrites without asking only when the slot's preset already has a file in this plug-in's
// folder. A factory preset with no such file, the factory default or an unnamed one goes to Save
// As.
void PresetBar::save_preset(davud_model::TrackId track, std::size_t slot) {
  const auto insert = insert_of(track, slot);
  if (!insert) return;
  if (const auto folder = preset_folder(c_.presets_root, insert->plugin);
      folder && plain_file_name(insert->preset)) {
    const auto path = *folder / (insert->preset + ".json");
    std::error_code error;
    // With the error code this overload does not throw on a file system error; the path then
    // counts as no file, and Save As takes over.
    if (std::filesystem::is_regular_file(path, error)) {
      save_preset_to(track, slot, path);
      return;
    }
  }
  save_preset_as(track, slot);
}

void PresetBar::save_preset_as(davud_model::TrackId track, std::size_t slot) {
  const auto insert = insert_of(track, slot);
  if (!insert) return;
  const auto folder = preset_folder(c_.presets_root, insert->plugin);
  if (!folder) {
    c_.status = tr("User presets need the desktop app.");
    return;
  }
  // The presets' own folder, made for the file chooser to open; a failure shows there.
  (void)davud_anchored::own_folder(*folder);
  const std::string base = base_name(*insert);
  // The callback holds the shared preset store and the slot's key, not this object, so the store
  // must live until the chooser answers. It just queues the path, and take_picked_files() does the
  // saving.
  if (c_.save_file) {
    // The picker answers in a later frame; the next frame's bar saves there.
    c_.save_file("plugin.preset", *folder / (davud_engine::io::render::sanitize_name(base) + ".json"),
                 [&presets = c_.presets, key = SlotKey{track, slot}](std::optional<std::filesystem::path> picked) {
                   if (!picked) return;
                   if (!has_extension(*picked)) *picked += ".json";
                   presets.picked.push_back({key, true, std::move(*picked)});
                 });
    return;
  }
  save_preset_to(track, slot, free_name(*folder, base));
}

void PresetBar::save_preset_to(davud_model::TrackId track, std::size_t slot, const std::filesystem::path& path) {
  // A chooser may answer after the slot has been emptied; then there are no settings and no file
  // is written.
  auto settings = snapshot(track, slot);
  if (!settings) return;
  const std::string text = preset_text(*settings);
  const std::string failed = fmt::format("Could not save the preset to {}", path.string());
  if (!write_file(path, text)) {
    c_.status = failed;
    return;
  }
  const std::string name = preset_name_of(path);
  // This command carries no parameter values. It is sent for the name, so that the slot shows the
  // preset it was just saved as.
  if (c_.run) {
    (void)c_.run("mix.plugin_preset", {{"track", track.value},
                                       {"slot", slot_json(slot)},
                                       {"params", nlohmann::ordered_json::object()},
                                       {"preset", name}});
  }
  settings->name = name;
  const SlotKey key{track, slot};
  // What was saved becomes the new reference, so compare() now measures later changes against this
  // file's settings.
  c_.presets.loaded[key] = std::move(*settings);
  c_.presets.stashed.erase(key);
  // Dropping the cached list makes the new file appear in the next bar without waiting for the
  // cache to run out.
  if (const auto now_there = insert_of(track, slot)) c_.presets.user_lists.erase(now_there->plugin);
  c_.status = fmt::format("Saved preset {}", name);
}

void PresetBar::load_preset_from(davud_model::TrackId track, std::size_t slot, const std::filesystem::path& path) {
  const auto text = read_file(path);
  std::optional<PresetFile> file;
  if (text) file = read_preset_text(*text);
  // A file that cannot be read and one whose text is not a preset both end here with the same
  // message, and the slot keeps its settings.
  if (!file) {
    c_.status = fmt::format("{} is not a preset", path.string());
    return;
  }
  const auto insert = insert_of(track, slot);
  if (!insert) return;
  // A file that names no plug-in is taken to be for the one in the slot. If it names a different
  // one, apply_snapshot() refuses it.
  apply_as_reference(track, slot,
                     Snapshot{file->plugin.value_or(insert->plugin), std::move(file->params), std::move(file->state),
                              preset_name_of(path)});
}

void PresetBar::open_preset(davud_model::TrackId track, std::size_t slot) {
  if (!c_.open_file) return;
  if (!insert_of(track, slot)) return;
  // The picker answers in a later frame; the next frame's bar loads it.
  c_.open_file("plugin.preset", {"json"},
               [&presets = c_.presets, key = SlotKey{track, slot}](std::optional<std::filesystem::path> chosen) {
                 if (chosen) presets.picked.push_back({key, false, std::move(*chosen)});
               });
}

void PresetBar::take_picked_files() {
  // The queue is emptied before the work starts, so each answer is handled once and an answer that
  // arrives meanwhile waits for the next call.
  for (auto& picked : std::exchange(c_.presets.picked, {})) {
    if (picked.save) {
      save_preset_to(picked.slot.track, picked.slot.slot, picked.path);
    } else {
      load_preset_from(picked.slot.track, picked.slot.slot, picked.path);
    }
  }
}

void PresetBar::show_presets_folder(davud_model::TrackId track, std::size_t slot) {
  const auto insert = insert_of(track, slot);
  if (!insert) return;
  const auto folder = preset_folder(c_.presets_root, insert->plugin);
  if (!folder) return;
  // The presets' own folder, made for the file chooser to open; a failure shows there.
  (void)davud_anchored::own_folder(*folder);
  // open_folder() gives back a text only when there is something to report, and that text becomes
  // the status.
  if (auto failed = open_folder(*folder)) c_.status = std::move(*failed);
}

}  // namespace davud_ui::app::preset_bar
