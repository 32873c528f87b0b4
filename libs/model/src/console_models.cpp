/*
 * Maps the Zenk6 and Coriel records and the Sheen setting to and from JSON. Each record has a
 * table of names and member pointers that map_members walks for both directions, so a key is
 * spelled once. Sheen is stored by name instead of number. These codecs work on a whole record;
 * limiting values to their ranges is left to Channel::sanitize, which reaches the same fields
 * through its parameter rows.
 */
#include "davud/model/console_models.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "console_fields.h"
#include "json_support.h"

namespace davud_model::console {
namespace {

using fields_detail::Member;

using Z = Zenk6;
using ZenkMember = Member<Z, float, bool, std::uint8_t, Sheen>;
// The order here is the order of writing and of the array form, so a new field belongs at the end
// if arrays already saved are to keep their meaning. A field left out of the table is not written,
// and after loading it holds its default. The names are keys within the nested object and need not
// match the parameter names of the channel table.
constexpr std::array<ZenkMember, 23> kZenk6Members = {{
    {"eq", &Z::eq},
    {"lf_db", &Z::lf_db},
    {"lf_freq", &Z::lf_freq},
    {"lf_peak", &Z::lf_peak},
    {"mf_db", &Z::mf_db},
    {"mf_freq", &Z::mf_freq},
    {"mf_hi_q", &Z::mf_hi_q},
    {"hf_db", &Z::hf_db},
    {"hf_16k", &Z::hf_16k},
    {"hf_peak", &Z::hf_peak},
    {"comp", &Z::comp},
    {"threshold_dbu", &Z::threshold_dbu},
    {"ratio", &Z::ratio},
    {"gain_db", &Z::gain_db},
    {"attack_ms", &Z::attack_ms},
    {"release_ms", &Z::release_ms},
    {"blend", &Z::blend},
    {"feedback", &Z::feedback},
    {"fast", &Z::fast},
    {"link", &Z::link},
    {"sheen", &Z::sheen},
    {"amount", &Z::amount},
    {"output_db", &Z::output_db},
}};

using C = Coriel;
using CorielMember = Member<C, float, bool>;
// All fields are floats or bools, so the member type lists no others; a field of another type has
// to be added to CorielMember before its pointer fits in the table. As with the Zenk6 table,
// position matters to the array form.
constexpr std::array<CorielMember, 24> kCorielMembers = {{
    {"eq", &C::eq},
    {"black", &C::black},
    {"hf_db", &C::hf_db},
    {"hf_hz", &C::hf_hz},
    {"hf_bell", &C::hf_bell},
    {"hmf_db", &C::hmf_db},
    {"hmf_hz", &C::hmf_hz},
    {"hmf_q", &C::hmf_q},
    {"lmf_db", &C::lmf_db},
    {"lmf_hz", &C::lmf_hz},
    {"lmf_q", &C::lmf_q},
    {"lf_db", &C::lf_db},
    {"lf_hz", &C::lf_hz},
    {"lf_bell", &C::lf_bell},
    {"hpf_hz", &C::hpf_hz},
    {"lpf_hz", &C::lpf_hz},
    {"eq_pre_dyn", &C::eq_pre_dyn},
    {"comp", &C::comp},
    {"ratio", &C::ratio},
    {"threshold_db", &C::threshold_db},
    {"release_ms", &C::release_ms},
    {"fast", &C::fast},
    {"link", &C::link},
    {"output_db", &C::output_db},
}};

// Position equals the enum's numeric value: 0 is "Off", 1 "Low" and 2 "High". Changing the order
// would change what saved names mean.
constexpr std::array<std::string_view, 3> kSheenNames = {"Off", "Low", "High"};

}  // namespace
}  // namespace davud_model::console

namespace davud_json {

using davud_model::console::Coriel;
using davud_model::console::Sheen;
using davud_model::console::Zenk6;
namespace console_md = davud_model::console;
namespace console_fd = davud_model::console::fields_detail;

void Codec<Sheen>::write(Writer& out, const Sheen& sheen) {
  // The remainder guards the lookup: a stored 3 is written as "Off" instead of reading past the
  // end of the names.
  write_unit_variant(out, console_md::kSheenNames[static_cast<std::size_t>(sheen) % console_md::kSheenNames.size()]);
}

Result<Sheen> Codec<Sheen>::read(Reader& in) {
  Sheen sheen{};
  // On failure the error is moved out to the caller and the local value is dropped, so a half-read
  // setting does not escape.
  if (auto done = davud_model::detail::read_enum(in, console_md::kSheenNames, sheen); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return sheen;
}

template <>
struct Mapping<Zenk6> {
  static constexpr std::string_view expecting = "struct Zenk6";
  // The record is const when writing and mutable when reading; map_members accepts both and takes
  // its fallbacks from a default-built record.
  static void map(auto& io, auto& record) { console_fd::map_members(io, record, console_md::kZenk6Members); }
};

template <>
struct Mapping<Coriel> {
  static constexpr std::string_view expecting = "struct Coriel";
  static void map(auto& io, auto& record) { console_fd::map_members(io, record, console_md::kCorielMembers); }
};

void Codec<Zenk6>::write(Writer& out, const Zenk6& record) { write_mapped(out, record); }

Result<Zenk6> Codec<Zenk6>::read(Reader& in) { return read_mapped<Zenk6>(in); }

void Codec<Coriel>::write(Writer& out, const Coriel& record) { write_mapped(out, record); }

Result<Coriel> Codec<Coriel>::read(Reader& in) { return read_mapped<Coriel>(in); }

}  // namespace davud_json
