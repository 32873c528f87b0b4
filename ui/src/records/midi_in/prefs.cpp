/*
 * Keeps the MIDI input choices for each port, switched off or renamed, and their JSON form. Both
 * lists are keyed by the port's own name; a port with no entry is on and shows that name. rename()
 * tidies the text before storing it, while name_of() still checks for blanks, since names read
 * from JSON don't pass through rename().
 */
#include "davud/ui/records/midi_in/prefs.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "davud/json/mapping.h"
#include "davud/json/record.h"
#include "davud/json/value_codec.h"

namespace davud_ui::midi_in {

namespace {

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The first `count` characters of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a character, so they aren't counted and the cut can't
    // split one: with a count of 1, a two-byte "é" stays whole.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
  }
  return text.substr(0, at);
}

}  // namespace

std::string Prefs::name_of(std::string_view port) const {
  if (auto it = names.find(std::string(port)); it != names.end() && !blank(it->second)) {
    return it->second;
  }
  return std::string(port);
}

bool Prefs::is_off(std::string_view port) const { return std::find(off.begin(), off.end(), port) != off.end(); }

// Removes every copy, so a port listed twice is still switched on by one call.
void Prefs::switch_on(std::string_view port) { std::erase(off, port); }

void Prefs::rename(std::string_view port, std::string_view name) {
  // Trimmed first, so leading blanks don't use up the 40 characters.
  const auto kept = first_chars(trimmed(name), 40);
  if (kept.empty() || kept == port) {
    names.erase(std::string(port));
  } else {
    names[std::string(port)] = std::string(kept);
  }
}

nlohmann::ordered_json to_json(const Prefs& prefs) { return davud_json::to_value(prefs); }

}  // namespace davud_ui::midi_in

namespace davud_json {

template <>
struct Mapping<davud_ui::midi_in::Prefs> {
  static constexpr std::string_view expecting = "struct Prefs";
  static void map(auto& io, auto& prefs) {
    io.optional("off", prefs.off);
    io.optional("names", prefs.names);
  }
};

void Codec<davud_ui::midi_in::Prefs>::write(Writer& writer, const davud_ui::midi_in::Prefs& p) { write_mapped(writer, p); }

Result<davud_ui::midi_in::Prefs> Codec<davud_ui::midi_in::Prefs>::read(Reader& reader) {
  return read_mapped<davud_ui::midi_in::Prefs>(reader);
}

}  // namespace davud_json
