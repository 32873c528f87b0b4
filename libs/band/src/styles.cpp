/*
 * Looks up styles in the shared catalogue, either by exact id or by free text, and strips white
 * space from step patterns. Both lookups scan in catalogue order and return a pointer into the
 * catalogue, or null when nothing matches.
 */
#include "davud/band/styles.h"

#include <array>

#include "styles_data.h"
#include "text_util.h"

namespace davud_band::styles {

std::span<const Style> all() { return styles_data::catalogue(); }

const Style* style(std::string_view id) {
  // Regional names that stand for a catalogue style.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRegional = {{
      {"mpb", "bossa"}, {"forro", "samba"}, {"sertanejo", "country"}, {"brazilian_soul", "soul"},
  }};
  // The swap must come before the scan: "forro" becomes "samba" and is then found as an id.
  for (const auto& [name, target] : kRegional)
    if (id == name) id = target;
  for (const Style& s : all())
    if (s.id == id) return &s;
  return nullptr;
}

const Style* find(std::string_view text) {
  std::string wanted = text_util::lower(text_util::trim(text));
  // Aliases are compared as stored, so they must already be lower case.
  for (const Style& s : all()) {
    if (wanted == s.id || wanted == text_util::lower(s.name)) return &s;
    for (std::string_view alias : s.aliases)
      if (wanted == alias) return &s;
  }
  return nullptr;
}

std::string steps(std::string_view pattern) {
  std::string out;
  std::size_t at = 0;
  while (at < pattern.size()) {
    text_util::Decoded d = text_util::decode(pattern, at);
    if (!text_util::is_space(d.code)) out.append(pattern.substr(at, d.bytes));
    at += d.bytes;
  }
  return out;
}

}  // namespace davud_band::styles
