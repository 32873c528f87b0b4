#pragma once
// A panel id type for the tests: six panels with lower-case names, read from
// a name or a one-key object holding null.

#include <array>
#include <cstdint>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/json/record.h"

namespace kit_test {

enum class Pane : std::uint8_t { canvas, tracks, clips, midi, memory, history };

inline constexpr std::array<std::string_view, 6> pane_names{"canvas", "tracks", "clips", "midi", "memory", "history"};

}  // namespace kit_test

template <>
struct std::hash<kit_test::Pane> {
  std::size_t operator()(kit_test::Pane pane) const noexcept { return static_cast<std::size_t>(pane); }
};

template <>
struct davud_json::Codec<kit_test::Pane> {
  static void write(Writer& writer, kit_test::Pane pane) {
    write_unit_variant(writer, kit_test::pane_names[static_cast<std::size_t>(pane)]);
  }
  static Result<kit_test::Pane> read(Reader& reader) {
    auto index = read_unit_variant(reader, kit_test::pane_names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<kit_test::Pane>(*index);
  }
};
