#pragma once
// Which family of key bindings the shortcuts follow.

#include <array>
#include <cstdint>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/ui/settings/reading.h"

namespace davud_ui::keymap {

enum class Keymap : std::uint8_t { Reaper, ProTools, Logic };
inline constexpr std::array<std::string_view, 3> keymap_words{"reaper", "pro_tools", "logic"};

std::string_view word(Keymap keymap);

}  // namespace davud_ui::keymap

template <>
struct davud_json::Codec<davud_ui::keymap::Keymap> {
  static void write(Writer& writer, davud_ui::keymap::Keymap keymap);
  static Result<davud_ui::keymap::Keymap> read(Reader& reader);
};
