#pragma once
// The MIDI input preferences stored in ui.json under "midi_in": the inputs
// switched off and the studio names given to inputs.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/json/codec.h"

namespace davud_ui::midi_in {

struct Prefs {
  std::vector<std::string> off;                // in the order switched off, no repeats
  std::map<std::string, std::string> names;    // port -> studio name

  // The studio name when it is set and not blank, else the port's own name.
  std::string name_of(std::string_view port) const;
  bool is_off(std::string_view port) const;
  // Removes every entry of `off` equal to the port.
  void switch_on(std::string_view port);
  // Stores a trimmed name of at most 40 characters; empty or the port's own
  // name removes the entry.
  void rename(std::string_view port, std::string_view name);

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

nlohmann::ordered_json to_json(const Prefs& prefs);

}  // namespace davud_ui::midi_in

namespace davud_json {

template <>
struct Codec<davud_ui::midi_in::Prefs> {
  static void write(Writer& writer, const davud_ui::midi_in::Prefs& prefs);
  static Result<davud_ui::midi_in::Prefs> read(Reader& reader);
};

}  // namespace davud_json
