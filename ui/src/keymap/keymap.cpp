/*
 * Decides which shortcut text belongs to a command. A user's own chord comes first, then the row
 * of the active flavour, then the fallback of the caller, which applies in the Reaper flavour. An
 * own chord that is empty means the command has no key, which differs from having no entry. The
 * state is kept per thread, and chord texts are interned there so that the views handed out stay
 * valid when the own chords change.
 */
#include "davud/ui/keymap/keymap.h"

#include <set>

#include "davud/ui/records/shortcuts/chord.h"
#include "davud/ui/records/updates/text.h"

namespace davud_ui::keymap {

namespace {

// The working copy of the active flavour's own chords: the map last handed
// over, and the same ids with interned texts for lookups.
struct Own {
  ChordMap given;
  std::map<std::string, std::string_view, std::less<>> kept;
};

struct Store {
  Keymap active = Keymap::Reaper;
  Own own;
  // Node-based, never shrinks: the texts handed out stay where they are.
  std::set<std::string, std::less<>> chords;
};

Store& store() {
  // A flavour or own chord set on one thread is unknown to the others, and interned texts last
  // only as long as their thread.
  thread_local Store per_thread;
  return per_thread;
}

std::optional<std::string_view> find_row(std::span<const FlavourRow> rows, std::string_view id) {
  for (const auto& row : rows) {
    if (row.id == id) return row.chord;
  }
  return std::nullopt;
}

}  // namespace

std::string_view word(Keymap keymap) { return settings::word_of(keymap, keymap_words); }

// Case, spaces and hyphens do not matter: "Pro Tools" and "pro-tools" both become "pro_tools".
std::optional<Keymap> parse(std::string_view text) {
  std::string name(updates::text::trim(text));
  // The accepted names are ASCII: no other letter lower-cases into one of them.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ' || c == '-') c = '_';
  }
  if (name == "reaper") return Keymap::Reaper;
  if (name == "pro_tools") return Keymap::ProTools;
  if (name == "logic" || name == "logic_pro") return Keymap::Logic;
  return std::nullopt;
}

void set_active(Keymap keymap) { store().active = keymap; }

Keymap active() { return store().active; }

// Null clears the own chords. An unchanged map returns early, so repeated calls cost one
// comparison.
void set_own(const ChordMap* own) {
  auto& current = store().own;
  if (!own) {
    if (current.given.empty()) return;
    current.given.clear();
    current.kept.clear();
    return;
  }
  if (*own == current.given) return;
  current.given = *own;
  current.kept.clear();
  // The views point into the interned set and not into `given`, so replacing the map later does
  // not invalidate them.
  for (const auto& [id, text] : current.given) current.kept.emplace(id, kept(text));
}

std::string_view kept(std::string_view text) {
  auto& chords = store().chords;
  if (auto found = chords.find(text); found != chords.end()) return *found;
  return *chords.emplace(text).first;
}

std::size_t kept_count() { return store().chords.size(); }

std::optional<std::string_view> own_key(std::string_view id) {
  const auto& kept_map = store().own.kept;
  if (auto found = kept_map.find(id); found != kept_map.end()) return found->second;
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string_view>> own_keys() {
  std::vector<std::pair<std::string, std::string_view>> out;
  for (const auto& [id, text] : store().own.kept) {
    if (!text.empty()) out.emplace_back(id, text);
  }
  return out;
}

std::optional<std::string_view> map_key(std::string_view id, std::optional<std::string_view> fallback) {
  const Keymap flavour = active();
  if (flavour == Keymap::Reaper) return fallback;
  if (auto chord = find_row(flavour_rows(flavour), id)) return chord;
  // Outside the Reaper flavour an id found in neither table has no key; the fallback is not used.
  return find_row(flavour_window_rows(flavour), id);
}

std::optional<std::string_view> shortcut_of(std::string_view id, std::optional<std::string_view> fallback) {
  if (auto own = own_key(id)) {
    if (own->empty()) return std::nullopt;
    return own;
  }
  return map_key(id, fallback);
}

// The usual key is withheld when another command has taken it as its own chord. If `usual` is "S"
// and some other id owns "S", the result is empty, so one key does not serve two commands.
std::optional<std::string> key_in_effect(std::string_view command, std::string_view usual) {
  if (!command.empty()) {
    if (auto own = own_key(command)) {
      if (own->empty()) return std::nullopt;
      return std::string(*own);
    }
  }
  if (usual.empty()) return std::nullopt;
  for (const auto& [id, chord] : own_keys()) {
    if (id != command && shortcuts::same_chord(chord, usual)) return std::nullopt;
  }
  return std::string(usual);
}

// The index counts from 0: index 0 gives "F1" in the ProTools flavour and "Alt+1" in the others.
std::string mode_key(std::size_t index) {
  return (active() == Keymap::ProTools ? "F" : "Alt+") + std::to_string(index + 1);
}

std::optional<std::string_view> tool_key(davud_model::session::Tool tool) {
  constexpr std::array<std::string_view, 8> kPlain = {"F5", "F6", "F7", "F8", "F9", "F10", "V", "B"};
  constexpr std::array<std::string_view, 8> kLogic = {"T, Y", "T, Z", "T, R", "T, H", "T, S", "T, P", "T, T", "T, I"};
  // Both tables are indexed by the numeric value of Tool, so their order must follow the enum; a
  // value past the end has no key.
  const auto index = static_cast<std::size_t>(tool);
  if (index >= kPlain.size()) return std::nullopt;
  return active() == Keymap::Logic ? kLogic[index] : kPlain[index];
}

}  // namespace davud_ui::keymap

namespace davud_json {

using davud_ui::keymap::Keymap;

void Codec<Keymap>::write(Writer& writer, Keymap keymap) { write_unit_variant(writer, davud_ui::keymap::word(keymap)); }

Result<Keymap> Codec<Keymap>::read(Reader& reader) {
  return davud_ui::settings::read_word<Keymap>(reader, davud_ui::keymap::keymap_words);
}

}  // namespace davud_json
