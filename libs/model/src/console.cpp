/*
 * Gives a channel's parameters by name as floats, whatever type they are stored in, and maps the
 * channel to and from JSON. A name is looked up in CHANNEL_PARAMS, and its row number selects the
 * field through field_of, which get_row and set_row share. Ranges and defaults come from the same
 * table, so set and sanitize limit values alike. The JSON form does not use the rows: it has its
 * own table of members, with the two nested records as single entries.
 */
#include "davud/model/console.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <variant>

#include "console_fields.h"
#include "json_support.h"

namespace davud_model::console {
namespace {

// Where a parameter lives in the record, typed by how it is stored.
using FieldRef = std::variant<float*, bool*, std::uint8_t*, Desk*, Character*, Sheen*>;

// The field of row `row` of CHANNEL_PARAMS. The switch follows the table.
FieldRef field_of(Channel& c, std::size_t row) noexcept {
  Zenk6& z = c.zenk6;
  Coriel& k = c.coriel;
  // A row number has to mean the same parameter here and in CHANNEL_PARAMS. Inserting a row shifts
  // all later cases, and also the Zenk6 bounds used by is_zenk6_row and the 12 in master_only.
  // Rows 19 to 41 lie in the Zenk6 record, and 42 onward in the Coriel record.
  switch (row) {
    case 0: return &c.eq;
    case 1: return &c.low_db;
    case 2: return &c.mid_db;
    case 3: return &c.high_db;
    case 4: return &c.comp;
    case 5: return &c.squeeze;
    case 6: return &c.ratio;
    case 7: return &c.attack_ms;
    case 8: return &c.release_ms;
    case 9: return &c.output_db;
    case 10: return &c.blend;
    case 11: return &c.hiss;
    case 12: return &c.drive;
    case 13: return &c.character;
    case 14: return &c.limit;
    case 15: return &c.ceiling_db;
    case 16: return &c.width;
    case 17: return &c.mono;
    case 18: return &c.desk;
    case 19: return &z.eq;
    case 20: return &z.lf_db;
    case 21: return &z.lf_freq;
    case 22: return &z.lf_peak;
    case 23: return &z.mf_db;
    case 24: return &z.mf_freq;
    case 25: return &z.mf_hi_q;
    case 26: return &z.hf_db;
    case 27: return &z.hf_16k;
    case 28: return &z.hf_peak;
    case 29: return &z.comp;
    case 30: return &z.threshold_dbu;
    case 31: return &z.ratio;
    case 32: return &z.gain_db;
    case 33: return &z.attack_ms;
    case 34: return &z.release_ms;
    case 35: return &z.blend;
    case 36: return &z.feedback;
    case 37: return &z.fast;
    case 38: return &z.link;
    case 39: return &z.sheen;
    case 40: return &z.amount;
    case 41: return &z.output_db;
    case 42: return &k.eq;
    case 43: return &k.black;
    case 44: return &k.hf_db;
    case 45: return &k.hf_hz;
    case 46: return &k.hf_bell;
    case 47: return &k.hmf_db;
    case 48: return &k.hmf_hz;
    case 49: return &k.hmf_q;
    case 50: return &k.lmf_db;
    case 51: return &k.lmf_hz;
    case 52: return &k.lmf_q;
    case 53: return &k.lf_db;
    case 54: return &k.lf_hz;
    case 55: return &k.lf_bell;
    case 56: return &k.hpf_hz;
    case 57: return &k.lpf_hz;
    case 58: return &k.eq_pre_dyn;
    case 59: return &k.comp;
    case 60: return &k.ratio;
    case 61: return &k.threshold_db;
    case 62: return &k.release_ms;
    case 63: return &k.fast;
    case 64: return &k.link;
    // Row 65 lands here, and so would any larger one, so a row added to the table without a case
    // would silently share this field.
    default: return &k.output_db;
  }
}

// The row of a parameter name: lengths first, then bytes.
std::optional<std::size_t> row_of(std::string_view name) noexcept {
  for (std::size_t i = 0; i < CHANNEL_PARAMS.size(); ++i) {
    const std::string_view candidate = CHANNEL_PARAMS[i].name;
    if (candidate.size() == name.size() && candidate == name) return i;
  }
  return std::nullopt;
}

float get_row(const Channel& c, std::size_t row) noexcept {
  // One field table serves reading and writing; here the field is only read.
  const FieldRef field = field_of(const_cast<Channel&>(c), row);
  return std::visit(
      [](auto* p) -> float {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, float>) {
          return *p;
        } else if constexpr (std::is_same_v<T, bool>) {
          return *p ? 1.0F : 0.0F;
        } else {
          // Bytes and the enums come out as their stored number, so the enum value 2 reads as 2.0.
          return static_cast<float>(static_cast<std::uint8_t>(*p));
        }
      },
      field);
}

// Stores a finite value already limited to the row's range.
void set_row(Channel& c, std::size_t row, float v) noexcept {
  // Used for byte fields, which round to a whole step and stop at the row's maximum: 1.5 is stored
  // as 2 if the maximum allows it. The enums stop at 2 instead, because each has three values.
  const float max = CHANNEL_PARAMS[row].max;
  // Halves away from zero; the clamped value is never negative here.
  const auto step = [&](float limit) { return static_cast<std::uint8_t>(std::min(std::round(v), limit)); };
  std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        // Floats are stored as they are, bools turn on from 0.5 upward, and everything else is
        // rounded. The byte test has to come before the last branch, which takes whatever type is
        // left to be one of the enums.
        if constexpr (std::is_same_v<T, float>) {
          *p = v;
        } else if constexpr (std::is_same_v<T, bool>) {
          *p = v >= 0.5F;
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
          *p = step(max);
        } else {
          *p = static_cast<T>(step(2.0F));
        }
      },
      field_of(c, row));
}

bool is_zenk6_row(std::size_t row) { return row >= kFirstZenk6Param && row <= kLastZenk6Param; }

// Goes by the prefix alone, so a name can count as Coriel without having a row in the table.
bool is_coriel_name(std::string_view name) { return name.size() >= 3 && name.starts_with("cl_"); }

// Indexed by the enum's numeric value when writing, so the order must follow the declaration of
// the enum.
constexpr std::array<std::string_view, 3> kDeskNames = {"Kestra", "Zenk6", "Coriel"};
constexpr std::array<std::string_view, 3> kCharacterNames = {"Even", "Air", "Body"};

using fields_detail::Member;
using ChannelMember = Member<Channel, float, bool, Character, Desk, Zenk6, Coriel>;
// The entries run in the order they are written, which also gives the meaning of the array form;
// moving one would change how such arrays are read. The records zenk6 and coriel are one entry
// each, so their keys nest inside them and an inner "eq" does not clash with the channel's own.
constexpr std::array<ChannelMember, 21> kMembers = {{
    {"eq", &Channel::eq},
    {"low_db", &Channel::low_db},
    {"mid_db", &Channel::mid_db},
    {"high_db", &Channel::high_db},
    {"comp", &Channel::comp},
    {"squeeze", &Channel::squeeze},
    {"ratio", &Channel::ratio},
    {"attack_ms", &Channel::attack_ms},
    {"release_ms", &Channel::release_ms},
    {"output_db", &Channel::output_db},
    {"blend", &Channel::blend},
    {"hiss", &Channel::hiss},
    {"drive", &Channel::drive},
    {"character", &Channel::character},
    {"limit", &Channel::limit},
    {"ceiling_db", &Channel::ceiling_db},
    {"width", &Channel::width},
    {"mono", &Channel::mono},
    {"desk", &Channel::desk},
    {"zenk6", &Channel::zenk6},
    {"coriel", &Channel::coriel},
}};

}  // namespace

// An unknown name gives nullopt, which keeps it apart from a parameter whose value is 0.
std::optional<float> Channel::get(std::string_view name) const noexcept {
  const auto row = row_of(name);
  if (!row) return std::nullopt;
  return get_row(*this, *row);
}

bool Channel::set(std::string_view name, float value) noexcept {
  const auto row = row_of(name);
  // Non-finite values are refused before the clamp, since a NaN would pass through it and rounding
  // it to a byte has no defined result. A finite value out of range is accepted and limited, so
  // true does not mean that the value was stored exactly.
  if (!row || !std::isfinite(value)) return false;
  const ChannelParam& param = CHANNEL_PARAMS[*row];
  set_row(*this, *row, std::clamp(value, param.min, param.max));
  return true;
}

bool Channel::is_default() const noexcept { return *this == Channel{}; }

// Goes through every row as a float and back, so fields of all types get the same treatment, those
// of the nested records included. A non-finite float takes the row's default, and other values
// move to the nearest end of the range. A byte or enum above its limit is pulled down the same
// way.
void Channel::sanitize() noexcept {
  for (std::size_t row = 0; row < CHANNEL_PARAMS.size(); ++row) {
    const ChannelParam& param = CHANNEL_PARAMS[row];
    const float value = get_row(*this, row);
    set_row(*this, row, std::clamp(std::isfinite(value) ? value : param.default_value, param.min, param.max));
  }
}

// The desk choice belongs to no single console, hence nullopt. Coriel names go by prefix and Zenk6
// names by row; everything left, unknown names included, counts as Kestra, so a result does not
// prove that the parameter exists.
std::optional<Desk> Channel::console_of(std::string_view name) noexcept {
  if (name == "desk") return std::nullopt;
  if (is_coriel_name(name)) return Desk::Coriel;
  const auto row = row_of(name);
  if (row && is_zenk6_row(*row)) return Desk::Zenk6;
  return Desk::Kestra;
}

bool Channel::master_only(std::string_view name) noexcept {
  if (is_coriel_name(name)) return true;
  const auto row = row_of(name);
  // Row 11, hiss, gives false and row 12, drive, gives true. A name with no row and no Coriel
  // prefix gives false.
  return row && *row >= 12;  // drive and everything after it in the table
}

// The pointer goes into the table itself, so the caller must not free it; null means that the name
// is unknown.
const ChannelParam* Channel::info(std::string_view name) noexcept {
  const auto row = row_of(name);
  return row ? &CHANNEL_PARAMS[*row] : nullptr;
}

// Linear in decibels: 0 gives -96, 0.5 gives -74 and 1 gives -52. Values outside 0 to 1 are
// clamped first, so 2 also gives -52.
float Channel::hiss_dbfs(float hiss) noexcept { return std::clamp(hiss, 0.0F, 1.0F) * 44.0F - 96.0F; }

}  // namespace davud_model::console

namespace davud_json {

using davud_model::console::Channel;
using davud_model::console::Character;
using davud_model::console::Desk;
namespace console_channels = davud_model::console;

void Codec<Desk>::write(Writer& out, const Desk& desk) {
  // The remainder keeps the index inside the table even for a value that is no valid enumerator: 3
  // would be written as "Kestra", the same as 0.
  write_unit_variant(
      out, console_channels::kDeskNames[static_cast<std::size_t>(desk) % console_channels::kDeskNames.size()]);
}

Result<Desk> Codec<Desk>::read(Reader& in) {
  Desk desk{};
  if (auto done = davud_model::detail::read_enum(in, console_channels::kDeskNames, desk); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return desk;
}

// An out-of-range value wraps around the name table as it does for Desk, so writing has no failure
// case of its own.
void Codec<Character>::write(Writer& out, const Character& character) {
  write_unit_variant(out, console_channels::kCharacterNames[static_cast<std::size_t>(character) %
                                                            console_channels::kCharacterNames.size()]);
}

Result<Character> Codec<Character>::read(Reader& in) {
  Character character{};
  if (auto done = davud_model::detail::read_enum(in, console_channels::kCharacterNames, character); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return character;
}

template <>
struct Mapping<Channel> {
  static constexpr std::string_view expecting = "struct Channel";
  static void map(auto& io, auto& channel) {
    // Every key is optional, so a channel saved without some of them still loads. Fields that
    // cannot be written as numbers get the default of a fresh Channel.
    davud_model::console::fields_detail::map_members(io, channel, console_channels::kMembers);
  }
};

void Codec<Channel>::write(Writer& out, const Channel& channel) { write_mapped(out, channel); }

Result<Channel> Codec<Channel>::read(Reader& in) { return read_mapped<Channel>(in); }

}  // namespace davud_json
