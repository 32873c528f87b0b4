#pragma once
// What the preset bar stands on: the record of one complete setting of a
// processor, the actions of the preset menu, the bar's state kept by the
// application, the user preset folders and their listing, and the small
// naming rules of the bar.

#include <compare>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/factory_presets.h"
#include "davud/dsp/params.h"
#include "davud/model/ids.h"
#include "davud/ui/plugins/preset_file.h"

namespace davud_ui {

// The folder name of a processor's user presets: ASCII letters, digits, "-"
// and "." stay, every other character (each code point) becomes "_".
std::string preset_folder_name(std::string_view plugin_id);
// The processor's user preset folder below the presets root; none without a
// root or when the folder name would be empty, "." or "..".
std::optional<std::filesystem::path> preset_folder(const std::optional<std::filesystem::path>& root,
                                                   std::string_view plugin_id);

}  // namespace davud_ui

namespace davud_ui::app::preset_bar {

// A processor slot: an insert index, or the all-ones index for the instrument.
inline constexpr std::size_t kInstrumentSlot = static_cast<std::size_t>(-1);

struct SlotKey {
  davud_model::TrackId track;
  std::size_t slot = 0;
  friend auto operator<=>(const SlotKey&, const SlotKey&) = default;
};

struct MenuAction {
  enum class Kind : std::uint8_t { Default, Factory, User, Save, SaveAs, Open, ShowFolder };
  Kind kind = Kind::Default;
  std::string name;  // Factory and User: the preset's name
  friend bool operator==(const MenuAction&, const MenuAction&) = default;
};

// The preset bar's state, held by the application for the whole run; none of it is saved.
struct Presets {
  std::map<SlotKey, Snapshot> loaded;   // what Compare compares with
  std::map<SlotKey, Snapshot> stashed;  // the user's own settings while Compare shows `loaded`
  std::optional<Snapshot> copied;       // taken by Copy
  // Per slot, the action of each item of its latest preset menu (none for
  // separators and disabled entries).
  std::map<SlotKey, std::vector<std::optional<MenuAction>>> menus;
  // Cached user preset names per processor id, with the time they were read.
  std::map<std::string, std::pair<double, std::vector<std::string>>> user_lists;
  std::vector<SlotKey> reopen;  // editors to open again after a reload
  // Preset files a file dialog chose (it answers in a later frame), for the
  // next frame's bar to save or load.
  struct Picked {
    SlotKey slot;
    bool save = false;
    std::filesystem::path path;
  };
  std::vector<Picked> picked;

  // Another document replaced the open one: its slots are not these slots.
  // Copied settings, Compare references and menus are dropped; the user
  // preset lists stay (they follow the folders, not the document).
  void document_replaced();
};

// How long a listing of user presets is answered from the cache, in seconds.
inline constexpr double kListCacheSeconds = 1.5;

// The caption of the preset button: "Default" (translated) for exactly
// "<factory default>", "Presets" (translated) for an empty name or one that
// begins with "<", else the name itself.
std::string preset_label(std::string_view preset);
// The display name of a processor id: built-in, then the hosted registries,
// else the id itself.
std::string plugin_name(std::string_view plugin_id);
// Seconds since the first time any caller asked.
double now();
// The first path in `folder` that names no entry: the sanitised name with
// ".json", then with " 2.json", " 3.json", ...
std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view name);
// The "slot" parameter of plug-in commands: the index, or "instrument".
nlohmann::ordered_json slot_json(std::size_t slot);
// Starts the system file browser (xdg-open) on the folder without waiting;
// the error text "Could not open {}: {}" when it cannot be started.
std::optional<std::string> open_folder(const std::filesystem::path& folder);

// The user preset names of a folder in bar order: entries whose name ends in
// ".json" (lower case, and not a bare ".json"), without it, sorted by their
// lower-case forms, stable for names that differ only in case. A folder that
// cannot be read gives none.
std::vector<std::string> list_user_presets(const std::filesystem::path& folder);
// The bar order of preset names (stable).
void sort_preset_names(std::vector<std::string>& names);

// The parameter map of the default settings: every parameter's default.
nlohmann::ordered_json default_params(std::span<const davud_dsp::ParamInfo> params);
// The parameter map of a factory preset: the preset's first value for each
// parameter it lists, the default for the others; ids the processor lacks are left out.
nlohmann::ordered_json factory_params(std::span<const davud_dsp::ParamInfo> params,
                                      const davud_dsp::factory_presets::Preset& preset);

}  // namespace davud_ui::app::preset_bar
