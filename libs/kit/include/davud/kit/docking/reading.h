#pragma once
// Reading docking values from parsed JSON: a workspace or layout from its part
// of the settings tree, and the limits every docking read shares. Members are
// visited in byte order of their keys, as a parsed document holds them; a key
// the text gave twice has already kept its last value.

#include <cstddef>

#include <nlohmann/json.hpp>

#include "davud/json/value_codec.h"
#include "davud/kit/docking/model_json.h"
#include "davud/kit/docking/workspace.h"

namespace davud_kit::docking {

// How deeply a docking value may nest. Each split of a layout costs two
// levels (the node's one-member object and its body). The deepest valid
// layout, a side dock at tree depth 64 whose panels are given in object
// form, nests 136 levels inside its workspace and 137 inside the settings
// document, so both read; one level more is refused with
// "recursion limit exceeded".
inline constexpr std::size_t max_nesting = 137;

// A stored value: read as it stands in the parsed tree.
inline davud_json::ValueReadOptions stored_read_options() {
  return davud_json::ValueReadOptions{.max_depth = max_nesting, .keys_in_byte_order = true};
}

template <class P>
davud_json::Result<workspace::Workspace<P>> read_workspace(const nlohmann::ordered_json& value) {
  return davud_json::from_value<workspace::Workspace<P>>(value, stored_read_options());
}

template <class P>
davud_json::Result<model::Layout<P>> read_layout(const nlohmann::ordered_json& value) {
  return davud_json::from_value<model::Layout<P>>(value, stored_read_options());
}

// A workspace from its own text (the duplicate-key check of the text reader
// applies: a key given twice is refused).
template <class P>
davud_json::Result<workspace::Workspace<P>> read_workspace_text(std::string_view text) {
  return davud_json::from_text<workspace::Workspace<P>>(text, max_nesting);
}

}  // namespace davud_kit::docking
