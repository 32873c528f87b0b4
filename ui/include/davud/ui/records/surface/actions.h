#pragma once
// The surface action table: what keys, device key maps and learned bindings
// can run, with each action's kind and whether it works on a track.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace davud_ui::surface::actions {

enum class ActionKind : std::uint8_t { Level, Switch, Press, Jog };

struct Action {
  std::string_view key;
  std::string_view label;  // English; translated where shown
  std::string_view group;
  ActionKind kind = ActionKind::Press;
  bool on_track = false;
};

// The 43 rows in their order.
std::span<const Action> table();

// The row of a key, the menu row for "menu:" paths, or nothing.
std::optional<Action> find(std::string_view key);

// "Track › New Track" for "menu:Track > New Track"; the translated label of a
// row's key; any other key as it stands.
std::string name_of(std::string_view key);

// Automation mode number of the automation actions (off 0, read 1, touch 2,
// latch 3, write 5, trim 6).
std::optional<std::uint8_t> mode_of(std::string_view key);

// The default action of a named surface key ("f1".."f8", "foot1", "foot2",
// "cancel", "enter"); "nothing" for any other name.
std::string_view default_key_action(std::string_view key_name);

}  // namespace davud_ui::surface::actions
