#pragma once
// The main window's panels: the one panel id type the docking model is used
// with. JSON form: the lower-case name ("tracks"), also read as the one-key
// object {"tracks": null}.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/json/record.h"

namespace davud_ui::docking {

enum class Panel : std::uint8_t {
  canvas,   // the document view
  tracks,
  clips,
  midi,
  memory,
  history,
};

inline constexpr std::array<std::string_view, 6> panel_names{"canvas", "tracks", "clips", "midi", "memory", "history"};

inline std::string_view name(Panel panel) { return panel_names[static_cast<std::size_t>(panel)]; }

}  // namespace davud_ui::docking

template <>
struct std::hash<davud_ui::docking::Panel> {
  std::size_t operator()(davud_ui::docking::Panel panel) const noexcept { return static_cast<std::size_t>(panel); }
};

template <>
struct davud_json::Codec<davud_ui::docking::Panel> {
  static void write(Writer& writer, davud_ui::docking::Panel panel) {
    write_unit_variant(writer, davud_ui::docking::name(panel));
  }
  static Result<davud_ui::docking::Panel> read(Reader& reader) {
    auto index = read_unit_variant(reader, davud_ui::docking::panel_names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<davud_ui::docking::Panel>(*index);
  }
};
