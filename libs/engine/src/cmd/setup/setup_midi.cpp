// The studio's MIDI devices, MIDI clock output, the input filter, enabled
// input devices and free-form control-surface settings.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/setup/setup.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::setup_more {

namespace {

// Each command here first applies the parameters it finds and then builds its answer from the
// session's edit state, so a call without parameters acts as a plain read. Settings are kept there
// as flags, numbers and texts under dotted keys, and the three prefixes let a group be built and
// listed again by key alone. A parameter that is missing or of the wrong JSON type is generally
// passed over, leaving the stored setting as it was. Names from the request are cleaned by
// device_key or setting_key before they become part of a key.
constexpr std::string_view kStudioDevices = "midi.studio.devices";
constexpr std::string_view kClockFlag = "midi.beat_clock";
constexpr std::string_view kClockOffset = "midi.beat_clock.offset";
constexpr std::string_view kClockDestination = "midi.beat_clock.destination";
constexpr std::string_view kFilterPrefix = "midi.filter.";
constexpr std::string_view kInputPrefix = "midi.input.";
constexpr std::string_view kPeripheralPrefix = "peripherals.";
// Used with both signs, so the offset's bounds are -10,000,000 and 10,000,000.
constexpr double kMaxClockOffset = 10'000'000.0;
// Bounds on what one call reads from a list or object.
constexpr std::size_t kMaxNames = 64;
// Counts characters that are kept; dropped ones don't use up the allowance in either key function.
constexpr std::size_t kMaxKeyChars = 64;
constexpr std::size_t kMaxSettings = 256;

// The caller passes the type test as a member pointer, so one lookup covers arrays, booleans,
// strings and objects. Null means no object, no such key or the wrong type. The result points into
// `params` and must not outlive it.
const nlohmann::ordered_json* member(const Params& params, std::string_view key, bool (nlohmann::ordered_json::*is)() const noexcept) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(key);
  if (found == params.end() || !((*found).*is)()) return nullptr;
  return &*found;
}

const nlohmann::ordered_json* array(const Params& params, std::string_view key) {
  return member(params, key, &nlohmann::ordered_json::is_array);
}

// The first `limit` string elements of an array, in order.
std::vector<std::string> strings(const nlohmann::ordered_json& list, std::size_t limit) {
  std::vector<std::string> out;
  for (const auto& element : list) {
    // The limit counts strings kept, not elements visited: with a limit of 2, [1, "a", null, "b"]
    // still gives both "a" and "b".
    if (out.size() == limit) break;
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

// The length of the UTF-8 sequence starting with this byte (1 for a stray continuation byte).
std::size_t sequence_length(unsigned char lead) {
  // Tested from the highest range down, since each test alone would also accept the longer leads:
  // 0xE2 fails the first, passes the second and gives 3.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// U+0000..U+001F and U+007F..U+009F, given the bytes of one character.
bool control_char(std::string_view ch) {
  const auto b0 = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 1) return b0 < 0x20 || b0 == 0x7F;
  // In UTF-8 the second range is 0xC2 followed by 0x80 to 0x9F. U+0085 is C2 85 and counts as
  // control; U+00A0 is C2 A0 and does not.
  return ch.size() == 2 && b0 == 0xC2 && static_cast<unsigned char>(ch[1]) <= 0x9F;
}

// Characters outside the ASCII set are dropped, not replaced: "Fader #1" becomes "Fader1". A name
// with none of the kept characters gives an empty key, which the caller has to handle.
std::string setting_key(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (out.size() == kMaxKeyChars) break;
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    if (kept) out += c;
  }
  return out;
}

std::string with_prefix(std::string_view prefix, std::string_view rest) {
  std::string out(prefix);
  out += rest;
  return out;
}

// Every flag beginning with the prefix, in set order.
std::vector<std::string> flags_with_prefix(const davud_model::session::EditState& edit, std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& flag : edit.flags) {
    if (flag.starts_with(prefix)) out.push_back(flag);
  }
  return out;
}

}  // namespace

// Elements that are not strings or not known names are skipped; order and duplicates are kept.
std::vector<MidiKind> kinds(const nlohmann::ordered_json& array) {
  std::vector<MidiKind> out;
  if (!array.is_array()) return out;
  for (const auto& element : array) {
    if (!element.is_string()) continue;
    const auto& text = element.get_ref<const std::string&>();
    const auto found = std::find(kMidiKindNames.begin(), kMidiKindNames.end(), text);
    // The position in the name table is cast straight to the enum, so kMidiKindNames must list its
    // names in the order of the MidiKind values.
    if (found != kMidiKindNames.end()) out.push_back(static_cast<MidiKind>(found - kMidiKindNames.begin()));
  }
  return out;
}

// Walks the name one UTF-8 character at a time, so the length limit never cuts through a
// well-formed multi-byte character.
std::string device_key(std::string_view name) {
  std::string kept;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size() && chars < kMaxKeyChars;) {
    // A sequence cut short at the end of the name is limited to the bytes left, which keeps `i`
    // from running past the end.
    const std::size_t width = std::min(sequence_length(static_cast<unsigned char>(name[i])), name.size() - i);
    const std::string_view ch = name.substr(i, width);
    i += width;
    if (ch == "=" || control_char(ch)) continue;
    kept += ch;
    ++chars;
  }
  // Trimmed last, because dropping characters can expose blanks at either end.
  return std::string(more_util::trim_text(kept));
}

CommandResult midi_studio(Engine& engine, const Params& params) {
  auto& edit = engine.session_mut().edit;
  // A given list replaces the stored one as a whole. The names are joined into a single text, so
  // ["A", "B"] is stored as "A|B".
  if (const auto* list = array(params, "devices")) {
    std::string joined;
    const auto names = strings(*list, kMaxNames);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) joined += '|';
      joined += names[i];
    }
    more_util::set_text(edit, kStudioDevices, joined);
  }
  nlohmann::ordered_json devices = nlohmann::ordered_json::array();
  if (const auto text = more_util::text(edit, kStudioDevices)) {
    std::string_view rest(*text);
    // The piece is added before the end test, so the last name, or a sole name without a bar, is
    // listed as well. Without a bar, substr(0, npos) takes all that remains.
    while (true) {
      const auto bar = rest.find('|');
      devices.push_back(std::string(rest.substr(0, bar)));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["devices"] = std::move(devices);
  return out;
}

CommandResult midi_beat_clock(Engine& engine, const Params& params) {
  auto& edit = engine.session_mut().edit;
  if (const auto* on = member(params, "enabled", &nlohmann::ordered_json::is_boolean)) edit.set_flag(kClockFlag, on->get<bool>());
  more_util::store_value(edit, params, "offset", kClockOffset, -kMaxClockOffset, kMaxClockOffset);
  if (const auto* name = member(params, "destination", &nlohmann::ordered_json::is_string)) {
    more_util::set_text(edit, kClockDestination, name->get_ref<const std::string&>());
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  const auto destination = more_util::text(edit, kClockDestination);
  // JSON null tells the caller that no destination is stored, whereas the offset below reads as 0
  // when unset.
  out["destination"] = destination ? nlohmann::ordered_json(*destination) : nlohmann::ordered_json(nullptr);
  out["enabled"] = edit.flag(kClockFlag);
  out["offset"] = edit.value(kClockOffset, 0.0);
  return out;
}

CommandResult midi_filter(Engine& engine, const Params& params) {
  auto& edit = engine.session_mut().edit;
  // The same table that parses names in `kinds` also builds the keys, so both lists below and the
  // report address the same flags.
  const auto flag = [](MidiKind kind) { return with_prefix(kFilterPrefix, kMidiKindNames[static_cast<std::size_t>(kind)]); };
  // This adds to the kinds already filtered and does not replace them; only "allow" takes one out.
  if (const auto* list = array(params, "filter")) {
    for (const MidiKind kind : kinds(*list)) edit.set_flag(flag(kind), true);
  }
  // Applied second, so a kind named in both lists stays recorded.
  if (const auto* list = array(params, "allow")) {
    for (const MidiKind kind : kinds(*list)) edit.set_flag(flag(kind), false);
  }
  nlohmann::ordered_json filtered = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < kMidiKindNames.size(); ++i) {
    // The report follows table order, whatever order the request used.
    if (edit.flag(flag(static_cast<MidiKind>(i)))) filtered.push_back(kMidiKindNames[i]);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["filtered"] = std::move(filtered);
  return out;
}

CommandResult midi_inputs(Engine& engine, const Params& params) {
  auto& edit = engine.session_mut().edit;
  const auto apply = [&](std::string_view key, bool on) {
    const auto* list = array(params, key);
    if (list == nullptr) return;
    for (const std::string& name : strings(*list, kMaxNames)) {
      // Blank names are skipped, as they would leave nothing after the prefix.
      if (more_util::trim_text(name).empty()) continue;
      edit.set_flag(with_prefix(kInputPrefix, device_key(name)), on);
    }
  };
  apply("enable", true);
  // Runs second, so a device named in both lists ends up disabled.
  apply("disable", false);
  nlohmann::ordered_json enabled = nlohmann::ordered_json::array();
  // The prefix is cut off again. What remains is the key made by device_key, which can differ from
  // the name as sent.
  for (const std::string& flag : flags_with_prefix(edit, kInputPrefix)) enabled.push_back(flag.substr(kInputPrefix.size()));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["enabled"] = std::move(enabled);
  return out;
}

CommandResult peripherals(Engine& engine, const Params& params) {
  auto& edit = engine.session_mut().edit;
  if (const auto* settings = member(params, "settings", &nlohmann::ordered_json::is_object)) {
    // Holds views and pointers into the request, so sorting moves no JSON values.
    std::vector<std::pair<std::string_view, const nlohmann::ordered_json*>> entries;
    for (const auto& [name, value] : settings->items()) entries.emplace_back(name, &value);
    // Sorted by name before the cut below, so which 256 settings survive depends on their names
    // and not on the order they were sent in.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (entries.size() > kMaxSettings) entries.resize(kMaxSettings);
    for (const auto& [name, value] : entries) {
      const std::string key = setting_key(name);
      if (key.empty()) continue;
      const std::string full = with_prefix(kPeripheralPrefix, key);
      // The JSON type picks the store: booleans become flags, numbers values and strings texts.
      // Null, arrays and objects are ignored.
      if (value->is_boolean()) {
        edit.set_flag(full, value->get<bool>());
      } else if (value->is_number()) {
        const double number = value->get<double>();
        // Infinities and NaN are left out, and an earlier number under the key then stays.
        if (std::isfinite(number)) edit.values[full] = number;
      } else if (value->is_string()) {
        more_util::set_text(edit, full, value->get_ref<const std::string&>());
      }
    }
  }
  nlohmann::ordered_json flags = nlohmann::ordered_json::array();
  // Flags are listed with their full key, prefix included, unlike the device names in midi_inputs.
  for (const std::string& flag : flags_with_prefix(edit, kPeripheralPrefix)) flags.push_back(flag);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["flags"] = std::move(flags);
  out["values"] = more_util::values_with_prefix(edit, kPeripheralPrefix);
  return out;
}

}  // namespace davud_engine::cmd::setup_more
