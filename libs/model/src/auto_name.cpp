#include "davud/model/auto_name.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "davud/json/mapping.h"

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

template <>
struct Mapping<AutoName> {
  static constexpr std::string_view expecting = "struct AutoName";
  static void map(auto& io, auto& scheme) {
    io.required("name", scheme.name);
    io.required("number", scheme.number);
    io.required("zeros", scheme.zeros);
    io.required("suffix", scheme.suffix);
    io.optional("id", scheme.id);
  }
};

void Codec<AutoName>::write(Writer& out, const AutoName& scheme) { write_mapped(out, scheme); }

Result<AutoName> Codec<AutoName>::read(Reader& in) { return read_mapped<AutoName>(in); }

}  // namespace davud_json
