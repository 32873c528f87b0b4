/*
 * Holds the logic behind the control surface settings: which ports to open, which output answers
 * an input, what a port name suggests, and how the settings travel to and from JSON. Port matching
 * works on names alone, from exact comparison down to a loose key. The JSON half rests on one
 * mapping per struct that serves reading and writing, with the codecs as thin wrappers around it.
 * The mappings have to be declared before the codecs and the device patching that use them, which
 * is why the namespaces alternate.
 */
#include "davud/ui/records/surface/prefs.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

#include "davud/json/mapping.h"
#include "davud/json/patch.h"
#include "davud/json/record.h"
#include "davud/json/value_codec.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/records/surface/actions.h"

namespace davud_ui::surface {

namespace {

// The cast to unsigned char is required: std::tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The word must not be empty, or the search would find it at the same place forever. Searching
// resumes at the cut, so text that closes up there is looked at again.
void erase_all(std::string& text, std::string_view word) {
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at)) text.erase(at, word.size());
}

// Reduces both names of a pair to the same text: "Desk Input 2" and "Desk Output 2" both become
// "desk  2". The result is for comparing only, since it may keep doubled spaces.
std::string loose_key(std::string_view name) {
  std::string key = lowered(name);
  for (std::string_view word : {"input", "output", " in", " out"}) erase_all(key, word);
  return key;
}

}  // namespace

std::string_view kind_label(Kind kind) {
  // Indexed by the enumerator's number, so the labels must stay in the order of Kind, and a new
  // kind needs a label here.
  static constexpr std::array<std::string_view, 3> labels{"Mackie Control", "Mackie Control Extender", "HUI"};
  return labels[static_cast<std::size_t>(kind)];
}

std::string Device::key_action(std::string_view key_name) const {
  // A stored entry wins over the default even when its text is empty.
  if (auto it = keys.find(std::string(key_name)); it != keys.end()) return it->second;
  return std::string(actions::default_key_action(key_name));
}

std::vector<std::string> Prefs::inputs() const {
  std::vector<std::string> out;
  for (const auto& device : devices) {
    if (device.on && !device.input.empty()) out.push_back(device.input);
  }
  for (const auto& binding : bindings) out.push_back(binding.port);
  // std::unique drops only neighbouring duplicates, so the sort has to come first. A port shared
  // by two devices, or by a device and a binding, is then listed once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Returns positions in devices, not copies, so they hold only until that list changes. Several
// devices may share one port.
std::vector<std::size_t> Prefs::devices_of(std::string_view port) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].on && devices[i].input == port) out.push_back(i);
  }
  return out;
}

std::optional<std::string> Prefs::answer_for(std::string_view input, std::span<const std::string> outputs) const {
  if (auto it = answer_on.find(std::string(input)); it != answer_on.end()) {
    // An empty stored name means that no output answers, which differs from having no entry: only
    // the latter falls back to the twin search. A stored name is returned without looking for it
    // in outputs.
    if (it->second.empty()) return std::nullopt;
    return it->second;
  }
  return twin_output(input, outputs);
}

// Limits the value at the point of use: a stored 0 gives 100 and 9000 gives 5000.
std::uint32_t hold_ms_in_use(std::uint32_t stored) { return std::clamp<std::uint32_t>(stored, 100, 5000); }

std::string KnobMode::name() const {
  switch (is) {
    case Is::Pan: return std::string(i18n::tr("Pan"));
    // Sends are lettered from A, so 2 gives "Send C"; numbers past 25 stay at Z instead of running
    // into other characters.
    case Is::Send: return std::string("Send ") + static_cast<char>('A' + std::min<std::uint8_t>(send, 25));
    case Is::InputTrim: return std::string(i18n::tr("Input Trim"));
  }
  return {};
}

std::string KnobMode::short_name() const {
  switch (is) {
    case Is::Pan: return "PN";
    case Is::Send: return std::string("S") + static_cast<char>('A' + std::min<std::uint8_t>(send, 25));
    case Is::InputTrim: return "TR";
  }
  return {};
}

std::optional<Kind> suggest(std::string_view port) {
  const std::string name = lowered(port);
  // Tested before the product list, so a name with "hui" in it needs no known product word.
  if (contains(name, "hui")) return Kind::Hui;
  const bool ext = contains(name, "ext") || contains(name, "xt ") ||
                   std::string_view(name).ends_with(" xt");
  static constexpr std::array<std::string_view, 11> products{"mackie",   "mcu",  "x-touch", "xtouch",
                                                             "platform", "qcon", "faderport", "uf8",
                                                             "uf1",      "daw control", "control surface"};
  const bool product = std::any_of(products.begin(), products.end(),
                                   [&](std::string_view word) { return contains(name, word); });
  if (!product) return std::nullopt;
  // Comes after the product test because these names do match it: "X-Touch Mini" contains
  // "x-touch" yet gets no suggestion.
  if (contains(name, "mini")) return std::nullopt;
  return ext ? Kind::Extender : Kind::Mackie;
}

std::optional<std::string> twin_output(std::string_view input, std::span<const std::string> outputs) {
  const auto has = [&](std::string_view name) -> std::optional<std::string> {
    for (const auto& output : outputs) {
      if (output == name) return output;
    }
    return std::nullopt;
  };
  if (auto same = has(input)) return same;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> pairs{
      {{" In", " Out"}, {"In ", "Out "}, {"IN", "OUT"}, {"Input", "Output"}}};
  // Only the first occurrence is replaced, and a candidate counts only if such an output exists.
  // "MIDIIN2" becomes "MIDIOUT2" through the third pair.
  for (const auto& [from, to] : pairs) {
    const auto at = input.find(from);
    if (at == std::string_view::npos) continue;
    std::string candidate(input);
    candidate.replace(at, from.size(), to);
    if (auto found = has(candidate)) return found;
  }
  // Last resort, ignoring case and direction words. The first output in list order wins when
  // several share the key.
  const std::string key = loose_key(input);
  for (const auto& output : outputs) {
    if (loose_key(output) == key) return output;
  }
  return std::nullopt;
}

nlohmann::ordered_json to_json(const Prefs& prefs) { return davud_json::to_value(prefs); }

std::expected<Prefs, std::string> prefs_from_json(const nlohmann::ordered_json& value) {
  auto prefs = davud_json::from_value<Prefs>(value);
  if (!prefs) return std::unexpected(prefs.error().text());
  return std::move(*prefs);
}

}  // namespace davud_ui::surface

namespace davud_json {

void Codec<davud_ui::surface::Kind>::write(Writer& writer, davud_ui::surface::Kind kind) {
  writer.string(davud_ui::surface::kind_names[static_cast<std::size_t>(kind)]);
}

// The index is a position in the same name table that write uses, so the two stay inverse as long
// as the table follows the order of Kind.
Result<davud_ui::surface::Kind> Codec<davud_ui::surface::Kind>::read(Reader& reader) {
  auto index = read_unit_variant(reader, davud_ui::surface::kind_names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<davud_ui::surface::Kind>(*index);
}

template <>
struct Mapping<davud_ui::surface::Device> {
  static constexpr std::string_view expecting = "struct Device";
  // Both parameters are auto so that one function serves writing a const device and filling a
  // mutable one. Renaming a key here changes the saved form in both directions.
  static void map(auto& io, auto& device) {
    io.optional("kind", device.kind);
    io.optional("input", device.input);
    io.optional("output", device.output);
    io.optional("on", device.on);
    io.optional("focus", device.focus);
    io.optional("keys", device.keys);
  }
};

template <>
struct Mapping<davud_ui::surface::Prefs> {
  static constexpr std::string_view expecting = "struct Prefs";
  static void map(auto& io, auto& prefs) {
    io.optional("devices", prefs.devices);
    io.optional("bindings", prefs.bindings);
    io.optional("answer_on", prefs.answer_on);
    io.optional("mmc", prefs.mmc);
    io.optional("hold_ms", prefs.hold_ms);
    io.optional("meters", prefs.meters);
  }
};

void Codec<davud_ui::surface::Device>::write(Writer& writer, const davud_ui::surface::Device& d) { write_mapped(writer, d); }

Result<davud_ui::surface::Device> Codec<davud_ui::surface::Device>::read(Reader& reader) {
  return read_mapped<davud_ui::surface::Device>(reader);
}

void Codec<davud_ui::surface::Prefs>::write(Writer& writer, const davud_ui::surface::Prefs& p) { write_mapped(writer, p); }

Result<davud_ui::surface::Prefs> Codec<davud_ui::surface::Prefs>::read(Reader& reader) {
  return read_mapped<davud_ui::surface::Prefs>(reader);
}

}  // namespace davud_json

namespace davud_ui::surface {

// Takes base by value, so the caller's device is untouched and fields the patch leaves alone keep
// their values from base.
Device device_from(const nlohmann::ordered_json& value, Device base) {
  davud_json::patch_mapped(value, base);
  return base;
}

}  // namespace davud_ui::surface
