#pragma once
// What the Controllers page of the Settings window shows and changes, worked
// out without a window: the ports that look like surfaces, the wording of a
// surface's rows, the surface that "Add Surface" makes, the entries of the
// port, action, target and reading choosers, the learned bindings' texts and
// their feedback rows, and the edit that "Add" makes of a learned binding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/menus/menu_node.h"
#include "davud/ui/surface/live.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui::surface::page {

// An input port whose name suggests a surface that no device uses yet.
struct Found {
  std::string port;
  Kind kind = Kind::Mackie;
  friend bool operator==(const Found&, const Found&) = default;
};
std::vector<Found> found_ports(std::span<const std::string> inputs, std::span<const Device> devices);

// The device a found port's "Add" appends.
Device found_device(const Found& found, std::span<const std::string> outputs);
// The device "Add Surface" appends: the first listed input no device uses
// (or none), the kind its name suggests (else Mackie Control), its paired output.
Device new_surface(std::span<const std::string> inputs, std::span<const Device> devices,
                   std::span<const std::string> outputs);

// A device's header row.
std::string header_label(const Device& device);
std::string header_explanation(const Device& device);
// Whether its activity light is lit: on, and a message on its input less than 0.2 s ago.
bool header_lit(const Device& device, std::span<const Heard> heard, double now);

// A left or right neighbour of device `at`; the index the device moved to.
enum class Side : std::uint8_t { Left, Right };
std::optional<std::size_t> swap_with(std::vector<Device>& devices, std::size_t at, Side side);

// The named keys of Mackie Control and HUI units with their labels, in row order.
struct NamedKey {
  std::string_view name;
  std::string_view label;
};
std::span<const NamedKey> named_keys();

// The closed port chooser's text: "None", the name, or the name with
// "(not connected)" when it is not among the offered ports.
std::string port_shown(std::string_view current, std::span<const std::string> offered);

// One entry of the action chooser's list, or a heading when `key` is empty.
struct ActionEntry {
  std::string key;
  std::string label;
  friend bool operator==(const ActionEntry&, const ActionEntry&) = default;
};
// The list in order: table rows (every kind, or only switch and press ones)
// whose translated label holds the lower-cased search text, each group's
// heading before its first row, then the heading "Menus" and the menu paths
// whose names hold it.
std::vector<ActionEntry> action_entries(bool all_kinds, std::string_view search,
                                        std::span<const std::string> menu_paths);
// The menu items a binding can run: every leaf with a label that does not
// start with "-", outside the recent projects, depth first.
void walk(std::span<const menus::MenuNode> nodes, std::vector<std::string>& out);
std::vector<std::string> menu_paths();

// Whether a heard message may drive every kind of action (controllers and bends).
bool all_kinds_for(const learn::Msg& msg);
// The readings the "Reads as" row offers for an action and the heard message;
// empty when the row is not shown.
std::vector<learn::Reads> reads_offered(std::string_view action, const learn::Msg& heard);
// Whether the "Acts on" row shows for an action.
bool acts_on_track(std::string_view action);

// The target chooser's entries: the three fixed targets, the 16 bank strips
// and the first 128 console tracks ("Track 3  ·  Bass").
struct TargetEntry {
  learn::Target target;
  std::string label;
};
std::vector<TargetEntry> target_entries(const davud_model::session::Session& session);
std::string target_shown(const learn::Target& target, const davud_model::session::Session& session);
// "A" for slot 0, "B" for 1, ...
std::string slot_letter(std::uint8_t slot);

// "Add": replaces a binding of the same port and message by the pending
// one at the end of the list, and starts the learn card over.
void add_learned(Prefs& prefs, Live& live);
// "Cancel" and after "Add": a fresh pending binding, nothing heard, not listening.
void reset_learning(Learning& learning);

// A learned binding's row.
std::string learned_label(const learn::Binding& binding);
std::string learned_explanation(const learn::Binding& binding);
// The input ports learned bindings listen on, in byte order without repeats.
std::vector<std::string> feedback_ports(std::span<const learn::Binding> bindings);
// The closed feedback chooser's text of a port.
std::string answer_shown(const Prefs& prefs, std::string_view port, std::span<const std::string> outputs);

// The hold time a slider value stands for: 100..2000 ms in steps of 50.
std::uint32_t hold_step(int value);

}  // namespace davud_ui::surface::page
