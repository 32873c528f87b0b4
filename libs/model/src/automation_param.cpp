/*
 * Turns automation parameters and modes into text and back, for typed ids, display labels and
 * JSON. Parsing and text_id work as a pair on lower-case ids such as "send_b_level", while label
 * makes wording for display that is not meant to be parsed. The JSON codecs go by variant names
 * instead, through tables indexed by the enum values, so table order and enum order must change
 * together. Which of index and param counts depends on the kind, and the ordering, the ids and the
 * codecs each respect that.
 */
#include "davud/model/automation_param.h"

#include <array>
#include <limits>
#include <string_view>

#include "davud/json/mapping.h"
#include "json_support.h"

namespace davud_model::automation {
namespace {

// Indexed by the mode's numeric value and searched to get a mode back, so both tables must list
// the modes in the enum's order.
constexpr std::array<std::string_view, 7> kModeNames = {
    "Off", "Read", "Touch", "Latch", "TouchLatch", "Write", "Trim",
};
constexpr std::array<std::string_view, 7> kModeIds = {
    "off", "read", "touch", "latch", "touch/latch", "write", "trim",
};

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
constexpr bool is_space_ascii(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit_ascii(char c) { return c >= '0' && c <= '9'; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space_ascii(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space_ascii(text.back())) text.remove_suffix(1);
  return text;
}

// Equal to `pattern` after "/" in the pattern is read as "_".
bool equals_with_underscores(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char want = pattern[i] == '/' ? '_' : pattern[i];
    if (text[i] != want) return false;
  }
  return true;
}

}  // namespace

// Reads a slot as one letter or as a decimal number up to 255: "c" and "C" give 2, "7" gives 7,
// "+12" gives 12, while "ab" and "256" give none. Letters count from 0, and so do numbers, so "b"
// and "1" name the same slot.
std::optional<std::uint8_t> letter_slot(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.size() == 1) {
    const char c = text.front();
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
    if (is_digit_ascii(c)) return static_cast<std::uint8_t>(c - '0');
    return std::nullopt;
  }
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!is_digit_ascii(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so value never exceeds 2559 and a long run of digits cannot
    // overflow.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// Slots from 25 up all show as Z, so the letter suits labels but cannot identify a slot; text_id
// switches to numbers instead.
char slot_letter(std::uint8_t slot) noexcept { return slot >= 25 ? 'Z' : static_cast<char>('A' + slot); }

std::optional<AutoParam> AutoParam::parse(std::string_view text) {
  const std::string_view input = trimmed(text);
  if (input.empty()) return std::nullopt;
  // Lowering is byte for byte, so a position found in id is also valid in input. The plugin branch
  // relies on this.
  const std::string id = lowered(input);

  if (id == "vol" || id == "volume") return volume();
  if (id == "pan" || id == "pan1") return pan(0);
  if (id == "pan2") return pan(1);
  if (id == "mute") return mute();

  constexpr std::string_view kSend = "send_";
  if (id.starts_with(kSend)) {
    const std::string_view rest = std::string_view(id).substr(kSend.size());
    // The first underscore ends the slot: "send_b_level" splits into "b" (slot 1) and "level". The
    // remainder must match a kind exactly, so "send_b_level_x" is refused.
    const std::size_t split = rest.find('_');
    if (split == std::string_view::npos) return std::nullopt;
    const auto slot = letter_slot(rest.substr(0, split));
    if (!slot) return std::nullopt;
    const std::string_view kind = rest.substr(split + 1);
    if (kind == "level") return send_level(*slot);
    if (kind == "pan") return send_pan(*slot);
    if (kind == "mute") return send_mute(*slot);
    return std::nullopt;
  }

  constexpr std::string_view kPlugin = "plugin:";
  if (id.starts_with(kPlugin)) {
    const std::string_view rest = std::string_view(id).substr(kPlugin.size());
    const std::size_t split = rest.find(':');
    if (split == std::string_view::npos) return std::nullopt;
    const auto slot = letter_slot(rest.substr(0, split));
    if (!slot) return std::nullopt;
    // The parameter id keeps the case it was typed in.
    return plugin(*slot, std::string(input.substr(kPlugin.size() + split + 1)));
  }
  return std::nullopt;
}

std::string AutoParam::text_id() const {
  // Slots 0 to 25 become "a" to "z" and higher ones their number, so 30 gives "send_30_level",
  // which parse reads back to the same slot.
  const std::string slot = index < 26 ? std::string(1, static_cast<char>('a' + index)) : std::to_string(index);
  switch (kind) {
    case Kind::Volume: return "volume";
    case Kind::Pan: return index == 0 ? "pan" : "pan2";
    case Kind::Mute: return "mute";
    case Kind::SendLevel: return "send_" + slot + "_level";
    case Kind::SendPan: return "send_" + slot + "_pan";
    case Kind::SendMute: return "send_" + slot + "_mute";
    case Kind::Plugin: break;
  }
  return "plugin:" + slot + ":" + param;
}

std::string AutoParam::label() const {
  const std::string letter(1, slot_letter(index));
  switch (kind) {
    case Kind::Volume: return "volume";
    // Pans are numbered from 1 for the reader: index 1 shows as "pan 2".
    case Kind::Pan: return index == 0 ? std::string("pan") : "pan " + std::to_string(index + 1);
    case Kind::Mute: return "mute";
    case Kind::SendLevel: return "send " + letter + " level";
    case Kind::SendPan: return "send " + letter + " pan";
    case Kind::SendMute: return "send " + letter + " mute";
    case Kind::Plugin: break;
  }
  // These two reserved slots are tested before the insert wording, which would otherwise present
  // them as lettered inserts.
  if (index == kConsoleSlot) return "channel " + param;
  if (index == kInstrumentSlot) return "instrument " + param;
  return "insert " + letter + " " + param;
}

std::pair<float, float> AutoParam::value_range() const noexcept {
  switch (kind) {
    case Kind::Volume:
    case Kind::SendLevel:
      return {-144.0F, 12.0F};
    case Kind::Pan:
    case Kind::SendPan:
      return {-1.0F, 1.0F};
    case Kind::Mute:
    case Kind::SendMute:
      return {0.0F, 1.0F};
    case Kind::Plugin:
      break;
  }
  // A plugin parameter has no known range, so the limits are the finite floats; clamping to them
  // in set_point still turns an infinity into a finite value.
  return {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max()};
}

// Compares only the fields the kind uses: two Volume parameters are equal whatever their index
// holds, and param counts only for Plugin. Kinds sort in enum order, then by slot.
std::strong_ordering operator<=>(const AutoParam& a, const AutoParam& b) noexcept {
  if (a.kind != b.kind) return a.kind <=> b.kind;
  if (a.kind == AutoParam::Kind::Volume || a.kind == AutoParam::Kind::Mute) return std::strong_ordering::equal;
  if (a.index != b.index) return a.index <=> b.index;
  if (a.kind != AutoParam::Kind::Plugin) return std::strong_ordering::equal;
  const int order = a.param.compare(b.param);  // byte by byte, a prefix first
  return order < 0 ? std::strong_ordering::less
                   : order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::string_view name(AutomationMode mode) noexcept { return kModeNames[static_cast<std::size_t>(mode)]; }

std::string_view id(AutomationMode mode) noexcept { return kModeIds[static_cast<std::size_t>(mode)]; }

template <>
std::optional<AutomationMode> from_id<AutomationMode>(std::string_view text) noexcept {
  // A fixed buffer avoids allocating in a noexcept function; the longest accepted form,
  // "touch/latch", needs 11 of the 16 characters.
  std::array<char, 16> buffer{};
  if (text.size() > buffer.size()) return std::nullopt;  // longer than every accepted form
  for (std::size_t i = 0; i < text.size(); ++i) buffer[i] = lower_ascii(text[i]);
  const std::string_view id_text(buffer.data(), text.size());
  for (std::size_t m = 0; m < kModeIds.size(); ++m) {
    const std::string_view mode_name = kModeNames[m];
    bool name_matches = mode_name.size() == id_text.size();
    for (std::size_t i = 0; name_matches && i < id_text.size(); ++i) {
      name_matches = lower_ascii(mode_name[i]) == id_text[i];
    }
    // Accepts the id, the id with an underscore for its slash, or the variant name: "touch/latch",
    // "touch_latch" and "TouchLatch" all give the same mode. Nothing is trimmed, so a surrounding
    // space makes the match fail.
    if (id_text == kModeIds[m] || equals_with_underscores(id_text, kModeIds[m]) || name_matches) {
      return static_cast<AutomationMode>(m);
    }
  }
  return std::nullopt;
}

}  // namespace davud_model::automation

namespace davud_json {

using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;

namespace {

// Writing looks up a name by kind and reading casts the found position back to a kind, so the rows
// must follow the order of AutoParam::Kind.
constexpr std::array<Variant, 7> kAutoParamVariants = {{
    {"Volume", VariantShape::Unit},
    {"Pan", VariantShape::Newtype},
    {"Mute", VariantShape::Unit},
    {"SendLevel", VariantShape::Newtype},
    {"SendPan", VariantShape::Newtype},
    {"SendMute", VariantShape::Newtype},
    {"Plugin", VariantShape::Struct},
}};

}  // namespace

// The payload of the Plugin variant: the insert slot and the parameter id.
template <>
struct Mapping<AutoParam> {
  static constexpr std::string_view expecting = "struct variant AutoParam::Plugin";
  static void map(auto& io, auto& param) {
    io.required("slot", param.index);
    io.required("param", param.param);
  }
};

void Codec<AutoParam>::write(Writer& out, const AutoParam& p) {
  const std::string_view name = kAutoParamVariants[static_cast<std::size_t>(p.kind)].name;
  switch (p.kind) {
    case AutoParam::Kind::Volume:
    case AutoParam::Kind::Mute:
      write_unit_variant(out, name);
      return;
    case AutoParam::Kind::Plugin:
      write_variant(out, name, [&](Writer& w) { write_mapped(w, p); });
      return;
    // Pan and the three send kinds carry their index alone, as a bare number.
    default:
      write_variant(out, name, [&](Writer& w) { w.integer(p.index); });
      return;
  }
}

Result<AutoParam> Codec<AutoParam>::read(Reader& in) {
  AutoParam p;
  // The callback fills only the payload, straight into p. The kind is set afterwards, from the
  // variant position returned on success.
  auto index = read_variant(in, kAutoParamVariants, [&](std::size_t variant, Reader& r) -> Result<void> {
    if (variant != static_cast<std::size_t>(AutoParam::Kind::Plugin)) return read_into(r, p.index);
    return read_mapped_into(r, p);
  });
  if (!index) return std::unexpected(std::move(index.error()));
  p.kind = static_cast<AutoParam::Kind>(*index);
  return p;
}

void Codec<AutomationMode>::write(Writer& out, const AutomationMode& mode) {
  // Files hold the variant name, such as "TouchLatch", not the typed id "touch/latch"; reading
  // uses the same name table.
  write_unit_variant(out, davud_model::automation::name(mode));
}

Result<AutomationMode> Codec<AutomationMode>::read(Reader& in) {
  AutomationMode mode{};
  if (auto r = davud_model::detail::read_enum(in, davud_model::automation::kModeNames, mode); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return mode;
}

}  // namespace davud_json
