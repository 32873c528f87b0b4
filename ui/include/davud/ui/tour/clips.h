#pragma once
// The feature tour's table: sixteen short looping animations of the
// program's main features, each with its title and one sentence. The
// animated PNGs are compiled into the program.

#include <cstdint>
#include <span>
#include <string_view>

namespace davud_ui::tour {

struct Clip {
  std::string_view title;  // English, shown translated
  std::string_view text;   // English, shown translated
  std::span<const std::uint8_t> animation;
};

// The sixteen clips in their order.
std::span<const Clip> clips();

// The compiled-in animation of clip `index` (empty when it was not built in).
std::span<const std::uint8_t> clip_animation(std::size_t index);

}  // namespace davud_ui::tour
