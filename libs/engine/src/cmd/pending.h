#pragma once
// The handler of a row whose work belongs to a part of the program that is
// not built yet: it answers the unsupported error naming the command, never
// success. One instance per command id, so the plain handler pointer of the
// row still knows which command it stands for.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd {

namespace pending_detail {

// A command id usable as a template argument.
template <std::size_t N>
struct IdText {
  char text[N]{};
  constexpr IdText(const char (&id)[N]) {  // NOLINT: implicit on purpose, for pending<"id">
    for (std::size_t i = 0; i < N; ++i) text[i] = id[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// "unsupported: `<id>` is not available yet".
CommandResult not_built(std::string_view id);

}  // namespace pending_detail

template <pending_detail::IdText Id>
CommandResult pending(Engine&, const nlohmann::ordered_json&) {
  return pending_detail::not_built(Id.view());
}

}  // namespace davud_engine::cmd
