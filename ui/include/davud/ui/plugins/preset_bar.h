#pragma once
// The preset bar over every plug-in editor: its content built from the
// session and the bar's own state, and the actions that come back from it
// (presets stepped, picked, compared, copied, pasted, saved and opened as
// user preset files). UI thread only; the hosted editors are reached only
// through an EditorHost.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/editor.h"
#include "davud/engine/engine.h"
#include "davud/model/cow.h"
#include "davud/model/insert.h"
#include "davud/model/track.h"
#include "davud/ui/plugins/preset_names.h"
#include "davud/ui/services.h"

namespace davud_ui::app::preset_bar {

// The buttons of a bar as its clicks number them.
enum class BarButton : std::size_t { Bypass = 0, Previous, Next, Compare, Copy, Paste, Apply };
// Positions in EditorBar::flags.
enum BarFlag : std::size_t { kBypassed = 0, kCanBypass = 1, kHasPresets = 2, kCanPaste = 3 };

// The editors of hosted plug-ins, as the audio side offers them.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  virtual bool has_editor(davud_model::TrackId track, std::size_t slot) = 0;
  virtual bool editor_open(davud_model::TrackId track, std::size_t slot) = 0;
  virtual std::expected<void, std::string> open_editor(davud_model::TrackId track, std::size_t slot) = 0;
  virtual void editor_bar(davud_model::TrackId track, std::size_t slot, const davud_dsp::EditorBar& bar) = 0;
  virtual std::vector<davud_dsp::BarAction> take_editor_bar_actions(davud_model::TrackId track,
                                                                    std::size_t slot) = 0;
  // True when the instance behind the open editor took the state.
  virtual bool editor_load_state(davud_model::TrackId track, std::size_t slot,
                                 std::span<const std::uint8_t> state) = 0;
  // Forgets the slot's instance; the next publication prepares a fresh one.
  virtual void reload_instance(davud_model::TrackId track, std::size_t slot) = 0;
  // The live state of that one slot's instance, when it gives one.
  virtual std::optional<std::vector<std::uint8_t>> capture_state(davud_model::TrackId track, std::size_t slot) = 0;
  // Hands the newest session to the audio side now.
  virtual void publish() = 0;
  // A value changed in the program's own window, so that an open editor follows.
  virtual void editor_set_param(davud_model::TrackId /*track*/, std::size_t /*slot*/, std::string_view /*param*/,
                                float /*value*/) {}
  // The plug-in's own display text of a value, when it gives one.
  virtual std::optional<std::string> editor_value_text(davud_model::TrackId /*track*/, std::size_t /*slot*/,
                                                       std::string_view /*param*/, float /*value*/) {
    return std::nullopt;
  }

  // ---- what the editors did since the last frame ----
  // Parameter edits made in editor windows: (track, slot, parameter id, value).
  struct Edit {
    davud_model::TrackId track;
    std::size_t slot = 0;
    std::string param;
    float value = 0.0F;
  };
  virtual std::vector<Edit> idle() { return {}; }
  // True while the audio side has yet to give back what a new session
  // replaced; idle() frees it once it has come, so the window asks for
  // another frame instead of waiting for input.
  virtual bool releases_due() const { return false; }
  // Slots whose plug-in state changed in its editor.
  virtual std::vector<SlotKey> changed_states() { return {}; }
  // The live states of those slots that could give one.
  struct Captured {
    SlotKey slot;
    std::vector<std::uint8_t> state;
  };
  virtual std::vector<Captured> capture_states_of(const std::vector<SlotKey>& /*slots*/) { return {}; }
};

// Everything the bar works with, lent by the application for one call.
struct BarContext {
  davud_engine::Engine& engine;
  std::string& status;
  Presets& presets;
  std::optional<std::filesystem::path> presets_root;
  EditorHost* host = nullptr;  // none without an audio side
  // Runs a command the way the application runs every command.
  std::function<std::expected<nlohmann::ordered_json, std::string>(std::string_view, const nlohmann::ordered_json&)>
      run;
  services::OpenFile open_file;  // asked with "plugin.preset" and {"json"}
  services::SaveFile save_file;  // asked with "plugin.preset" and a proposed path
  // The effect slots that offer Apply, whether Apply can print on a track, and the printing itself.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> apply_offers;
  std::function<bool(davud_model::TrackId)> can_apply;
  std::function<void(davud_model::TrackId, std::size_t)> apply_effect;
};

// Hosted processors ("clap:", "vst3:", "au:") have editors and live states of their own.
bool is_hosted(std::string_view plugin_id) noexcept;

// A copy of the slot's insert (the instrument for the all-ones slot); none
// when the track or slot does not exist or the slot is empty.
std::optional<davud_model::mixer::Insert> slot_insert(const davud_model::CowList<davud_model::track::Track>& tracks,
                                                      davud_model::TrackId track, std::size_t slot);

class PresetBar {
 public:
  explicit PresetBar(BarContext& context) : c_(context) {}

  // The bar of a slot, recording its menu's actions; none for a missing or empty slot.
  std::optional<davud_dsp::EditorBar> editor_bar(davud_model::TrackId track, std::size_t slot);
  void bar_action(davud_model::TrackId track, std::size_t slot, const davud_dsp::BarAction& action);
  void step_preset(davud_model::TrackId track, std::size_t slot, int step);
  void default_preset(davud_model::TrackId track, std::size_t slot);
  void factory_preset(davud_model::TrackId track, std::size_t slot, std::string_view name);
  void compare(davud_model::TrackId track, std::size_t slot);
  void copy(davud_model::TrackId track, std::size_t slot);
  void paste(davud_model::TrackId track, std::size_t slot);
  std::optional<Snapshot> snapshot(davud_model::TrackId track, std::size_t slot);
  void apply_snapshot(davud_model::TrackId track, std::size_t slot, const Snapshot& snapshot, const std::string& name);

  // ---- user preset files ----
  std::vector<std::string> user_presets(const std::string& plugin_id);
  void save_preset(davud_model::TrackId track, std::size_t slot);
  void save_preset_as(davud_model::TrackId track, std::size_t slot);
  void save_preset_to(davud_model::TrackId track, std::size_t slot, const std::filesystem::path& path);
  void load_preset_from(davud_model::TrackId track, std::size_t slot, const std::filesystem::path& path);
  void open_preset(davud_model::TrackId track, std::size_t slot);
  // Saves or loads what the file dialogs chose since the last frame.
  void take_picked_files();
  void show_presets_folder(davud_model::TrackId track, std::size_t slot);

 private:
  std::optional<davud_model::mixer::Insert> insert_of(davud_model::TrackId track, std::size_t slot) const;
  void load_user_preset(davud_model::TrackId track, std::size_t slot, const std::string& plugin,
                        const std::string& name);
  // Applies settings that became the slot's Compare reference.
  void apply_as_reference(davud_model::TrackId track, std::size_t slot, Snapshot settings);

  BarContext& c_;
};

}  // namespace davud_ui::app::preset_bar
