#include "davud/model/auto_name.h"

#include <algorithm>
#include <array>
#include <limits>

#include "json_support.h"

namespace davud_model::session {

std::string AutoName::generated() const {
  std::string out = name;
  // Schemes are held to at most 9 zeros; a larger count in memory is read as 9
  // rather than asking for a text of absurd length.
  out.append(static_cast<std::size_t>(std::min(zeros, kMaxAutoNameZeros)), '0');
  out += std::to_string(number);
  out += suffix;
  return out;
}

void AutoName::advance() noexcept {
  if (number != std::numeric_limits<std::uint64_t>::max()) ++number;
}

}  // namespace davud_model::session

namespace davud_json {

using davud_model::session::AutoName;

namespace {
constexpr std::array<Field, 5> kAutoNameFields = {{{"name"}, {"number"}, {"zeros"}, {"suffix"}, {"id", false}}};
}  // namespace

void Codec<AutoName>::write(Writer& out, const AutoName& a) {
  out.begin_object();
  write_field(out, "name", a.name);
  write_field(out, "number", a.number);
  write_field(out, "zeros", a.zeros);
  write_field(out, "suffix", a.suffix);
  write_field(out, "id", a.id);
  out.end_object();
}

Result<AutoName> Codec<AutoName>::read(Reader& in) {
  AutoName a;
  auto done = read_record(in, "struct AutoName", kAutoNameFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, a.name);
      case 1: return read_into(r, a.number);
      case 2: return read_into(r, a.zeros);
      case 3: return read_into(r, a.suffix);
      default: return read_into(r, a.id);
    }
  }, 4);
  if (!done) return std::unexpected(std::move(done.error()));
  return a;
}

}  // namespace davud_json
