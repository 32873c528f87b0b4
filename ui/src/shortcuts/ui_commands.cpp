/*
 * Joins the engine's commands with a table of UI commands, finds the command a key press belongs
 * to, and lets the user give commands other keys. The user's chords are kept per key map flavour
 * in core.state.own_keys: a missing entry means the flavour's chord applies, an empty one means
 * the command has no key. key_command edits a copy of the flavour's map, writes it back and calls
 * refresh_store, which hands the result to the keymap functions that the lookups go through. Any
 * other change to the flavour or its own keys needs that call too.
 */
#include "davud/ui/shortcuts/ui_commands.h"

#include "davud/engine/cmd/command.h"
#include "davud/ui/app_core.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/widgets/forwarding.h"

namespace davud_ui::shortcuts {

namespace {

using Json = nlohmann::ordered_json;

// Each row holds an id, a label, a menu path joined with " > " and a default chord. An empty path
// becomes an empty list in key_commands, and nullopt means no default key. Order matters where two
// rows end up with the same chord, because ui_command_for returns the first match.
constexpr std::array<UiCommand, 108> kRows = {{
    {"app.checkForUpdates", "Check for Updates…", "", std::nullopt},
    {"ui.dock", "Arrange Panel", "", std::nullopt},
    {"ui.dock.reset", "Reset Panel Layout", "", std::nullopt},
    {"window.mix", "Console", "Window > Console", std::nullopt},
    {"window.edit", "Timeline", "Window > Timeline", std::nullopt},
    {"window.toggle_mix_edit", "Toggle Mix/Edit", "", "Cmd+M"},
    {"window.mix_separate", "Console in Separate Window", "Window > Console in Separate Window", std::nullopt},
    {"window.transport", "Loose Transport", "", std::nullopt},
    {"window.big_counter", "Large Time Display", "Window > Large Time Display", "Alt+C"},
    {"window.loudness", "Loudness", "Window > Loudness", std::nullopt},
    {"window.marker_list", "Markers", "", std::nullopt},
    {"window.undo_history", "Undo History", "Window > Undo History", "Cmd+Alt+Z"},
    {"window.clip_list", "Clip Library", "Window > Clip Library", std::nullopt},
    {"window.track_list", "Tracks", "Window > Tracks", std::nullopt},
    {"window.clip_list_view", "Clip Library", "View > More Panels > Clip Library", std::nullopt},
    {"window.narrow_mix", "Narrow Console", "View > Narrow Console", std::nullopt},
    {"window.session_info", "Project Info", "", std::nullopt},
    {"window.about", "About DAVUD STUDIO", "", std::nullopt},
    {"window.assist", "DAVUD Assist", "", std::nullopt},
    {"window.ai_session", "AI Session", "", std::nullopt},
    {"window.splash", "Show Opening Splash", "", std::nullopt},
    {"window.track_fader", "Loose Fader for Track", "", std::nullopt},
    {"window.track_eq", "Equalizer of Track", "", std::nullopt},
    {"window.track_notes", "Track Notes", "Track > Notes...", "Alt+N"},
    {"ui.remove_unused", "Remove Unused", "Clip > Remove Unused...", std::nullopt},
    {"window.stems", "Separate Stems", "", std::nullopt},
    {"window.audio_interface", "Audio Interface", "", std::nullopt},
    {"window.settings", "Settings", "", "Cmd+,"},
    {"ui.stems_start", "Start Stem Separation", "", std::nullopt},
    {"ui.fx_add", "Add Effect", "", std::nullopt},
    {"ui.fx_scan_vst3", "Scan VST3 Plug-ins", "", std::nullopt},
    {"window.assist_analyze", "Analyze Mix", "", std::nullopt},
    {"window.assist_gain", "Auto Gain Staging", "", std::nullopt},
    {"window.assist_routing", "Instant Routing", "", std::nullopt},
    {"window.assist_session", "Smart Session", "", std::nullopt},
    {"window.assist_audio_to_midi", "Audio to MIDI", "", std::nullopt},
    {"window.assist_tempo", "Match Tempo", "", std::nullopt},
    {"window.assist_mix", "Smart Mix", "", std::nullopt},
    {"window.assist_master_spotify", "Smart Master: Spotify", "", std::nullopt},
    {"window.assist_master_apple", "Smart Master: Apple Music", "", std::nullopt},
    {"window.assist_master_youtube", "Smart Master: YouTube", "", std::nullopt},
    {"window.assist_master_cd", "Smart Master: CD / Loud", "", std::nullopt},
    {"window.assist_master_club", "Smart Master: Club", "", std::nullopt},
    {"window.assist_master_podcast", "Smart Master: Podcast", "", std::nullopt},
    {"window.assist_master_broadcast", "Smart Master: Broadcast", "", std::nullopt},
    {"window.close", "Close Window", "", "Cmd+W"},
    {"window.hide_floating", "Hide All Floating Windows", "", std::nullopt},
    {"window.midi_editor", "NoteGrid", "Window > NoteGrid", std::nullopt},
    {"window.minimap", "Overview", "View > More Panels > Overview", std::nullopt},
    {"window.video", "Video", "Window > Video", "Cmd+9"},
    {"window.video_minimap", "Video Overview", "", std::nullopt},
    {"window.automation", "Automation", "Window > Automation", std::nullopt},
    {"window.color_palette", "Color Palette", "Window > Color Palette", std::nullopt},
    {"window.disk_usage", "Disk Space", "Window > Disk Space", std::nullopt},
    {"window.system_usage", "Performance", "", std::nullopt},
    {"window.task_manager", "Background Tasks", "", std::nullopt},
    {"window.metadata", "Metadata Inspector", "", std::nullopt},
    {"window.event_list", "MIDI Event List", "", std::nullopt},
    {"window.midi_keyboard", "MIDI Keyboard", "Window > MIDI Keyboard", "Alt+B"},
    {"window.workspace", "Browser", "", std::nullopt},
    {"window.workspace_presets", "Browser", "", std::nullopt},
    {"window.workspace_sounds", "Browser", "", std::nullopt},
    {"window.workspace_front", "Browsers to Front", "", std::nullopt},
    {"window.workspace_close", "Close All Browsers", "", std::nullopt},
    {"window.configurations", "Layout List", "Window > Layouts > Layout List", std::nullopt},
    {"window.config_new", "New Configuration", "Window > Layouts > New Layout...", std::nullopt},
    {"window.config_update", "Update Current Layout", "Window > Layouts > Update Current Layout", std::nullopt},
    {"window.config_auto_update", "Auto-Update Current Layout", "", std::nullopt},
    {"window.renderer", "Spatial Renderer", "", std::nullopt},
    {"window.ui_customization", "UI Customization", "", std::nullopt},
    {"window.arrange_tile", "Tile", "", std::nullopt},
    {"window.arrange_tile_h", "Tile Horizontal", "", std::nullopt},
    {"window.arrange_tile_v", "Tile Vertical", "", std::nullopt},
    {"window.arrange_cascade", "Cascade", "", std::nullopt},
    {"window.midi_front", "NoteGrids to Front", "", std::nullopt},
    {"window.midi_back", "NoteGrids to Back", "", std::nullopt},
    {"window.clip_effects", "Clip Chain", "", std::nullopt},
    {"window.clip_effects_dock", "Clip Chain", "", std::nullopt},
    {"window.search", "Search", "", std::nullopt},
    {"window.score", "Score Editor", "", std::nullopt},
    {"window.beat_analysis", "Beat Analysis", "", std::nullopt},
    {"window.tempo_ops", "BPM Shapes", "", std::nullopt},
    {"window.time_ops", "Timeline Edits", "", std::nullopt},
    {"window.midi_ops", "MIDI Edits", "", std::nullopt},
    {"window.rtp", "Live MIDI Properties", "", std::nullopt},
    {"window.playback_engine", "Audio Interface", "", std::nullopt},
    {"ui.audio_device", "Audio Device", "", std::nullopt},
    {"window.io_setup", "Buses & Outputs", "", std::nullopt},
    {"window.shortcuts", "Keyboard Shortcuts", "", std::nullopt},
    {"view.mix_section", "Console Section", "", std::nullopt},
    {"view.scroll_into_view", "Scroll Into View", "", std::nullopt},
    {"ui.new_tracks_dialog", "New Tracks…", "", "Cmd+T"},
    {"ui.open_recent", "Open Recent Project", "", std::nullopt},
    {"ui.bounce_dialog", "Export Mix…", "", std::nullopt},
    {"ui.set", "Set UI State", "", std::nullopt},
    {"ui.audio_editor", "Audio Editor", "", std::nullopt},
    {"ui.theme", "Appearance", "", std::nullopt},
    {"ui.track_look", "Track Look", "", std::nullopt},
    {"ui.keymap", "Key Map", "", std::nullopt},
    {"ui.key", "Key of a Command", "", std::nullopt},
    {"ui.keys_reset", "Reset All Keys", "", std::nullopt},
    {"ui.language", "Language", "", std::nullopt},
    {"ui.reduce_visual_effects", "Reduce Visual Effects", "", std::nullopt},
    {"ui.undo_levels", "Levels of Undo", "", std::nullopt},
    {"ui.share_after_export", "Share Link After Export", "", std::nullopt},
    {"ui.video_light_copies", "Light Copies of Large Movies", "", std::nullopt},
    {"setup.controllers", "Controllers", "", std::nullopt},
    {"ui.share_link", "Share Link...", "File > Share Link...", std::nullopt},
}};

// Cuts a menu path at each " > ". For "Window > Layouts > Layout List" the first join is at 6, so
// "Window" is kept and 9 characters are dropped before the next search. The last piece has no join
// after it and takes the rest of the text. An empty path gives an empty list.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  constexpr std::string_view kJoin = " > ";
  while (true) {
    const auto at = path.find(kJoin);
    const std::string_view piece = path.substr(0, at);
    if (!piece.empty()) out.emplace_back(piece);
    if (at == std::string_view::npos) return out;
    path.remove_prefix(at + kJoin.size());
  }
}

// The pointer stays valid for the rest of the run, since it points into the static list of
// key_commands, which does not change once built. If an id were in both tables, the engine's entry
// would be found, as those come first.
const KeyCommand* find_entry(std::string_view id) {
  for (const auto& entry : key_commands()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// The view points into the entry's own string, so the entry must outlive it. Entries from
// key_commands do.
std::optional<std::string_view> fallback_of(const KeyCommand& entry) {
  if (!entry.default_chord) return std::nullopt;
  return std::string_view(*entry.default_chord);
}

// The chord in effect for a command while `own` is the flavour's working map.
std::optional<std::string_view> in_effect(const keymap::ChordMap& own, const KeyCommand& entry) {
  if (auto found = own.find(entry.id); found != own.end()) {
    // An entry that is present but empty hides the flavour's chord. Falling through to map_key
    // here would bring back a key the user has removed.
    if (found->second.empty()) return std::nullopt;
    return std::string_view(found->second);
  }
  return keymap::map_key(entry.id, fallback_of(entry));
}

// A command without a chord matches nothing, so callers need not test for nullopt first.
bool same(std::optional<std::string_view> chord, std::string_view other) {
  return chord && same_chord(*chord, other);
}

}  // namespace

std::span<const UiCommand> ui_command_table() { return kRows; }

std::optional<std::string_view> default_chord(const davud_engine::cmd::CommandSpec& row) {
  // An empty shortcut in the engine's table counts as none, so callers see a single form of "no
  // key".
  if (!row.shortcut || row.shortcut->empty()) return std::nullopt;
  return row.shortcut;
}

std::optional<std::string_view> default_chord(std::string_view id) {
  // The engine's table decides first. If it knows the id but has no chord for it, the answer is
  // nullopt and the UI rows are not searched.
  if (const auto* row = davud_engine::cmd::find_command(id)) return default_chord(*row);
  for (const auto& command : kRows) {
    if (command.id == id) return command.chord;
  }
  return std::nullopt;
}

// The list is built on the first call and then shared, engine rows before UI rows. It holds
// default chords only; what the user or the flavour changes is looked up separately through
// keymap, so the list never needs rebuilding.
const std::vector<KeyCommand>& key_commands() {
  static const std::vector<KeyCommand> list = [] {
    std::vector<KeyCommand> out;
    for (const auto& row : davud_engine::cmd::command_specs()) {
      KeyCommand entry{std::string(row.id), std::string(row.label), {}, std::nullopt};
      for (std::string_view piece : row.menu) entry.path.emplace_back(piece);
      if (const auto chord = default_chord(row)) entry.default_chord = std::string(*chord);
      out.push_back(std::move(entry));
    }
    for (const auto& row : kRows) {
      out.push_back(KeyCommand{std::string(row.id), std::string(row.label), split_path(row.menu_path),
                               row.chord ? std::optional<std::string>(*row.chord) : std::nullopt});
    }
    return out;
  }();
  return list;
}

// Searches the engine's commands only; ui_command_for does the same for the UI rows. The first row
// whose chord matches wins. The chord comes from the keymap functions and not straight from the
// row, so that the user's own keys count.
std::optional<std::string> command_for(Key key, const Modifiers& modifiers, bool apple) {
  for (const auto& row : davud_engine::cmd::command_specs()) {
    const auto chord = keymap::shortcut_of(row.id, default_chord(row));
    if (chord && matches(*chord, key, modifiers, apple)) return std::string(row.id);
  }
  return std::nullopt;
}

std::optional<std::string> ui_command_for(Key key, const Modifiers& modifiers, bool apple) {
  for (const auto& row : kRows) {
    // Rows without a default chord are looked up as well, because the user may have given them a
    // key.
    const auto chord = keymap::shortcut_of(row.id, row.chord);
    if (chord && matches(*chord, key, modifiers, apple)) return std::string(row.id);
  }
  return std::nullopt;
}

// A key press carries no parameters, so the command gets an empty object. The result is dropped: a
// caller that needs the error must use core.run itself.
void run_ui_key(AppCore& core, std::string_view id) {
  // There is no New Tracks form yet: the command runs as any other.
  (void)core.run(id, nlohmann::ordered_json::object());
}

// Sets the flavour and then the user's chords for it, or null if there are none. The chords are
// passed as a pointer into core.state.own_keys, so run this again after the flavour's entry there
// is replaced or erased.
void refresh_store(const AppCore& core) {
  keymap::set_active(core.state.keymap);
  const auto& own = core.state.own_keys;
  const auto found = own.find(std::string(keymap::word(core.state.keymap)));
  keymap::set_own(found == own.end() ? nullptr : &found->second);
}

// Without a `key` member this only reports the command's chord. With one it changes the chord:
// null or "default" returns to the flavour's own, "" leaves the command without a key, and other
// text is parsed as a chord and taken from whichever commands have it.
std::expected<nlohmann::ordered_json, std::string> key_command(AppCore& core, const nlohmann::ordered_json& params) {
  const auto command_member = params.is_object() ? params.find("command") : params.end();
  // The order of the tests matters: the iterator may only be read once it is known not to be the
  // end.
  if (!params.is_object() || params.empty() || command_member == params.end() || !command_member->is_string()) {
    return std::unexpected(std::string("`command`: the id of the command, as in `query.commands`"));
  }
  const std::string id = command_member->get<std::string>();
  const KeyCommand* entry = find_entry(id);
  if (!entry) return std::unexpected("no command `" + id + "`");

  // The reply reads the chord through keymap, so the store has to match the state even when
  // nothing is going to change.
  refresh_store(core);
  const std::string flavour(keymap::word(core.state.keymap));
  // Reads the state at the time of the call, so after a change it must run once the new map is
  // stored and refreshed. `took_from` is left out for a plain question and present after a change,
  // as an empty array if no command lost its key.
  auto reply = [&](const std::optional<Json>& took_from) {
    const auto chord = keymap::shortcut_of(entry->id, fallback_of(*entry));
    const auto& own = core.state.own_keys;
    const auto map = own.find(flavour);
    Json out{{"command", id},
             {"key", chord ? Json(std::string(*chord)) : Json(nullptr)},
             {"own", map != own.end() && map->second.contains(id)}};
    if (took_from) out["took_from"] = *took_from;
    return out;
  };
  const auto key_member = params.find("key");
  // A missing `key` is a question, while a null `key` is a request to go back to the flavour's
  // chord, so the two must not be merged.
  if (key_member == params.end()) return reply(std::nullopt);
  if (!key_member->is_null() && !key_member->is_string()) {
    return std::unexpected(
        std::string("`key`: a chord such as \"Cmd+Shift+K\", \"\" for none, or null for the key map's own"));
  }

  // All edits are made on this copy. A chord that fails to parse returns early, and the user's
  // stored keys are then still as they were.
  keymap::ChordMap own;
  if (auto found = core.state.own_keys.find(flavour); found != core.state.own_keys.end()) own = found->second;
  // Remembers only a chord the user had assigned, since assigning one is what may have left other
  // commands with an empty entry. It is copied because the entry is about to be changed or erased.
  std::optional<std::string> previous;
  if (auto found = own.find(id); found != own.end() && !found->second.empty()) previous = found->second;
  const auto flavour_chord = keymap::map_key(id, fallback_of(*entry));
  Json took_from = Json::array();

  const std::string text = key_member->is_string() ? key_member->get<std::string>() : std::string("default");
  if (text == "default") {
    own.erase(id);
  } else if (text.empty()) {
    // The empty entry is needed only to hide a chord of the flavour. Where there is none, having
    // no entry already means no key.
    if (flavour_chord) {
      own[id] = "";
    } else {
      own.erase(id);
    }
  } else {
    const auto chord = parse(text);
    // A modifier alone, such as Shift, is refused even if it parses; a chord needs a key besides
    // its modifiers.
    if (!chord || is_modifier_key(chord->key)) {
      return std::unexpected("`" + text + "` is not a key: one key with Cmd, Ctrl, Alt or Shift, as in \"Cmd+Shift+K\"");
    }
    // The chord is rebuilt from its parsed parts, so what is stored has one spelling however the
    // caller typed it.
    const std::string canonical = chord_of(chord->key, chord->modifiers, true);
    for (const auto& other : key_commands()) {
      // Compares against the working copy, not the keymap store, which still holds the chords from
      // before this call. The view from in_effect may point into that copy, so it is used up
      // before the next line changes it.
      if (other.id == id || !same(in_effect(own, other), canonical)) continue;
      // The other command gets an empty entry even if the chord was its own assignment and not the
      // flavour's. If the flavour has no chord for it, the clean-up further down removes the entry
      // again.
      own[other.id] = "";
      took_from.push_back(other.id);
    }
    // Asking for the chord the flavour gives anyway stores nothing, so `own` is reported as false
    // and the command goes on following the flavour.
    if (same(flavour_chord, canonical)) {
      own.erase(id);
    } else {
      own[id] = canonical;
    }
  }

  // The chord the command gave up goes back to the commands that have it by default.
  if (previous) {
    const auto now = own.find(id);
    // Say the flavour gives A Cmd+M and the user assigns Cmd+M to B: A gets an empty entry. When B
    // later returns to its default, `previous` is Cmd+M and B has no entry, so A's empty entry is
    // erased and A has Cmd+M again. If B is given the chord it already had, nothing is handed
    // back.
    if (now == own.end() || !same_chord(now->second, *previous)) {
      std::erase_if(own, [&](const auto& item) {
        // A command with a chord of its own keeps it; only the ones left without a key get their
        // default back.
        if (!item.second.empty()) return false;
        const KeyCommand* other = find_entry(item.first);
        return other && same(keymap::map_key(other->id, fallback_of(*other)), *previous);
      });
    }
  }
  // An empty entry only counts for a command the flavour gives a key.
  std::erase_if(own, [&](const auto& item) {
    if (!item.second.empty()) return false;
    const KeyCommand* other = find_entry(item.first);
    // Empty entries for ids that are in neither table go as well. Entries with a chord were let
    // through above, whether or not the id is known.
    return !other || !keymap::map_key(other->id, fallback_of(*other));
  });
  // A flavour without own keys has no entry at all, rather than an empty map.
  if (own.empty()) {
    core.state.own_keys.erase(flavour);
  } else {
    core.state.own_keys[flavour] = std::move(own);
  }
  // Must come after the write and before the reply: the inner map may have just been erased, and
  // the reply looks the chord up through keymap.
  refresh_store(core);
  return reply(std::move(took_from));
}

// Clears the user's keys for the active flavour only. The count includes empty entries, so one
// assigned chord that took the key of one other command counts as 2.
nlohmann::ordered_json keys_reset_command(AppCore& core) {
  const std::string flavour(keymap::word(core.state.keymap));
  std::size_t removed = 0;
  if (auto found = core.state.own_keys.find(flavour); found != core.state.own_keys.end()) {
    // The size has to be read before the erase, which destroys the map.
    removed = found->second.size();
    core.state.own_keys.erase(found);
  }
  refresh_store(core);
  return nlohmann::ordered_json{{"reset", removed}};
}

// Writes the value that taking_key reads, under the same id and as the same std::string type. An
// empty optional removes it, after which no command is waiting for a key.
void take_key_for(davud_kit::ui::Context& kit, std::optional<std::string> id) {
  if (id) {
    kit.memory().insert(taking_key_id(), std::move(*id));
  } else {
    kit.memory().remove<std::string>(taking_key_id());
  }
}

}  // namespace davud_ui::shortcuts
