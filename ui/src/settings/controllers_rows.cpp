/*
 * Works out what the controllers page shows and what its choices mean, without drawing anything.
 * Most functions turn ports, devices, bindings or the session into fresh texts and lists, so they
 * can be called anew in each frame. A few change what they are given: swap_with reorders devices,
 * while reset_learning and add_learned move MIDI learn from a pending binding back to its idle
 * state. The lists for choosers carry their value beside the label, so a pick needs no parsing of
 * translated text.
 */
#include "davud/ui/settings/controllers_rows.h"

#include <algorithm>
#include <array>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/records/surface/actions.h"
#include "davud/ui/surface/banking.h"
#include "davud/ui/text_case.h"

namespace davud_ui::surface::page {

namespace {

constexpr std::string_view kDot = "  \u00b7  ";
constexpr double kLitSeconds = 0.2;
// Limits the track entries in the target list; target_shown still names a track beyond it.
constexpr std::size_t kMaxTracks = 128;
constexpr std::uint16_t kStrips = 16;

constexpr std::array<NamedKey, 12> kKeys{{
    {"f1", "F1"},
    {"f2", "F2"},
    {"f3", "F3"},
    {"f4", "F4"},
    {"f5", "F5"},
    {"f6", "F6"},
    {"f7", "F7"},
    {"f8", "F8"},
    {"foot1", "Footswitch 1"},
    {"foot2", "Footswitch 2"},
    {"cancel", "Cancel"},
    {"enter", "Enter"},
}};

// Compares inputs alone and ignores whether the device is on, so a switched-off surface still
// keeps its port.
bool used(std::span<const Device> devices, std::string_view port) {
  return std::any_of(devices.begin(), devices.end(), [&](const Device& d) { return d.input == port; });
}

// An input without a matching output gives an empty name, which stands for "no output" in a
// Device.
std::string paired(std::string_view input, std::span<const std::string> outputs) {
  return twin_output(input, outputs).value_or(std::string());
}

std::string track_name(const davud_model::session::Session& session, TrackId id) {
  for (const auto& track : session.tracks) {
    if (track.id == id) return track.name;
  }
  return {};
}

}  // namespace

std::vector<Found> found_ports(std::span<const std::string> inputs, std::span<const Device> devices) {
  std::vector<Found> found;
  for (const auto& port : inputs) {
    if (used(devices, port)) continue;
    // A port that suggest() does not recognise is left out here, but new_surface can still pick
    // it.
    if (const auto kind = suggest(port)) found.push_back({port, *kind});
  }
  return found;
}

Device found_device(const Found& found, std::span<const std::string> outputs) {
  Device device;
  device.kind = found.kind;
  device.input = found.port;
  device.output = paired(found.port, outputs);
  return device;
}

Device new_surface(std::span<const std::string> inputs, std::span<const Device> devices,
                   std::span<const std::string> outputs) {
  Device device;
  // Takes the first input no device uses. If there is none, the input stays empty and
  // header_explanation asks the user to choose one.
  for (const auto& port : inputs) {
    if (!used(devices, port)) {
      device.input = port;
      break;
    }
  }
  // Kind and output are both derived from the input, so it has to be settled first.
  device.kind = suggest(device.input).value_or(Kind::Mackie);
  device.output = paired(device.input, outputs);
  return device;
}

std::string header_label(const Device& device) {
  std::string label(i18n::tr(kind_label(device.kind)));
  if (device.focus) label.append(kDot).append(i18n::tr("one fader"));
  return label;
}

std::string header_explanation(const Device& device) {
  if (device.input.empty()) return std::string(i18n::tr("Choose its MIDI input and output"));
  std::string text = device.input + "  \u2192  ";
  text += device.output.empty() ? std::string(i18n::tr("no output: nothing shows on it")) : device.output;
  return text;
}

bool header_lit(const Device& device, std::span<const Heard> heard, double now) {
  if (!device.on || device.input.empty()) return false;
  // One entry per port; the newest is the last one of the port.
  for (auto it = heard.rbegin(); it != heard.rend(); ++it) {
    // The first hit from the back decides, even when it is too old: a message at 5.0 lights the
    // device at 5.1 but not at 5.3.
    if (it->port == device.input) return now - it->at < kLitSeconds;
  }
  return false;
}

// Gives the device's new index, or nothing when it is already at that edge; the list is then
// unchanged. Moving index 2 left swaps it with 1 and returns 1.
std::optional<std::size_t> swap_with(std::vector<Device>& devices, std::size_t at, Side side) {
  if (at >= devices.size()) return std::nullopt;
  if (side == Side::Left) {
    if (at == 0) return std::nullopt;
    std::swap(devices[at], devices[at - 1]);
    return at - 1;
  }
  if (at + 1 >= devices.size()) return std::nullopt;
  std::swap(devices[at], devices[at + 1]);
  return at + 1;
}

std::span<const NamedKey> named_keys() { return kKeys; }

std::string port_shown(std::string_view current, std::span<const std::string> offered) {
  if (current.empty()) return std::string(i18n::tr("None"));
  if (std::find(offered.begin(), offered.end(), current) != offered.end()) return std::string(current);
  return std::string(current) + " (" + std::string(i18n::tr("not connected")) + ")";
}

std::vector<ActionEntry> action_entries(bool all_kinds, std::string_view search,
                                        std::span<const std::string> menu_paths) {
  const text_case::LowerCase lower;
  const std::string wanted = lower(search);
  // Ignores case and looks anywhere in the translated label; an empty search lets everything
  // through.
  const auto holds = [&](std::string_view label) { return wanted.empty() || lower(label).find(wanted) != std::string::npos; };
  std::vector<ActionEntry> entries;
  std::string_view group;
  for (const auto& row : actions::table()) {
    // Without `all_kinds` just the actions a plain key can work are left: Switch and Press.
    if (!all_kinds && row.kind != actions::ActionKind::Switch && row.kind != actions::ActionKind::Press) continue;
    const std::string_view label = i18n::tr(row.label);
    if (!holds(label)) continue;
    // The heading is added with the first row that passes the filters, so a group without hits
    // gets none. This counts on the table keeping a group's rows together; a scattered group would
    // get its heading more than once.
    if (row.group != group) {
      group = row.group;
      entries.push_back({"", std::string(i18n::tr(group))});
    }
    entries.push_back({std::string(row.key), std::string(label)});
  }
  // Added even when no menu item matches the search.
  entries.push_back({"", std::string(i18n::tr("Menus"))});
  for (const auto& path : menu_paths) {
    std::string key = "menu:" + path;
    std::string label = actions::name_of(key);
    if (holds(label)) entries.push_back({std::move(key), std::move(label)});
  }
  return entries;
}

void walk(std::span<const menus::MenuNode> nodes, std::vector<std::string>& out) {
  for (const auto& node : nodes) {
    // A node with children is only descended into and is not listed itself, so the result holds
    // just the leaves, in menu order.
    if (!node.children.empty()) {
      walk(node.children, out);
      continue;
    }
    if (node.label.empty() || node.label.starts_with("-")) continue;
    // Tested on the whole path, so entries below such a submenu are left out as well.
    if (node.path.find("Recent Projects") != std::string::npos) continue;
    out.push_back(node.path);
  }
}

std::vector<std::string> menu_paths() {
  std::vector<std::string> out;
  const auto tree = menus::tree();
  walk(tree, out);
  return out;
}

bool all_kinds_for(const learn::Msg& msg) {
  return msg.kind == learn::MsgKind::Cc || msg.kind == learn::MsgKind::Bend;
}

std::vector<learn::Reads> reads_offered(std::string_view action, const learn::Msg& heard) {
  using learn::Reads;
  if (action.starts_with("menu:")) return {};
  const auto row = actions::find(action);
  if (!row) return {};
  switch (row->kind) {
    case actions::ActionKind::Switch: return {Reads::Toggle, Reads::Hold, Reads::Follow};
    case actions::ActionKind::Press: return {};
    case actions::ActionKind::Level:
    case actions::ActionKind::Jog:
      // A level or a jog needs a message that carries a range of values; for others there is no
      // reading to offer.
      if (!all_kinds_for(heard)) return {};
      return {Reads::Absolute, Reads::Relative64, Reads::RelativeTwos, Reads::RelativeSign};
  }
  return {};
}

bool acts_on_track(std::string_view action) {
  if (action.starts_with("menu:")) return false;
  // A key missing from the table counts as not acting on a track.
  const auto row = actions::find(action);
  return row && row->on_track;
}

std::vector<TargetEntry> target_entries(const davud_model::session::Session& session) {
  using learn::Target;
  using learn::TargetOn;
  std::vector<TargetEntry> entries;
  // Fixed targets come first, then 16 strips, then the tracks: a session with 200 tracks gives 3 +
  // 16 + 128 = 147 entries.
  for (const auto on : {TargetOn::Selected, TargetOn::Floating, TargetOn::Master}) {
    const Target target{on, 0};
    entries.push_back({target, target.label()});
  }
  for (std::uint16_t strip = 0; strip < kStrips; ++strip) {
    const Target target{TargetOn::Strip, strip};
    entries.push_back({target, target.label()});
  }
  const auto tracks = console_tracks(session);
  const std::size_t count = std::min(tracks.size(), kMaxTracks);
  for (std::size_t i = 0; i < count; ++i) {
    const Target target{TargetOn::Place, static_cast<std::uint16_t>(i)};
    entries.push_back({target, target.label() + std::string(kDot) +
                                   track_name(session, tracks[i])});
  }
  return entries;
}

std::string target_shown(const learn::Target& target, const davud_model::session::Session& session) {
  if (target.on == learn::TargetOn::Place) {
    const auto tracks = console_tracks(session);
    // A binding can outlive its track. Place 5 in a session with three tracks falls through to the
    // bare label.
    if (target.n < tracks.size()) {
      return target.label() + std::string(kDot) +
             track_name(session, tracks[target.n]);
    }
  }
  return target.label();
}

std::string slot_letter(std::uint8_t slot) {
  // Ten slots are offered; a stored slot past the alphabet shows as "Z".
  return std::string(1, static_cast<char>('A' + std::min<int>(slot, 25)));
}

void reset_learning(Learning& learning) { learning = Learning{}; }

void add_learned(Prefs& prefs, Live& live) {
  const learn::Binding binding = live.learning.pending;
  // Keeps one binding per message and port: learning the same knob again replaces its old binding,
  // and the new one goes to the end.
  std::erase_if(prefs.bindings,
                [&](const learn::Binding& b) { return b.port == binding.port && b.msg == binding.msg; });
  prefs.bindings.push_back(binding);
  reset_learning(live.learning);
  // Binding indexes may have moved: the per-binding memories start over.
  live.kept.clear();
  live.answers.clear();
}

std::string learned_label(const learn::Binding& binding) {
  return binding.msg.text() + std::string(kDot) + binding.port;
}

std::string learned_explanation(const learn::Binding& binding) {
  std::string text = actions::name_of(binding.action);
  if (acts_on_track(binding.action)) text.append(kDot).append(binding.target.label());
  if (binding.action == "send") text.append(kDot).append("Send ").append(slot_letter(binding.slot));
  return text;
}

std::vector<std::string> feedback_ports(std::span<const learn::Binding> bindings) {
  std::vector<std::string> ports;
  for (const auto& binding : bindings) ports.push_back(binding.port);
  // unique() drops only neighbouring duplicates, so the ports have to be sorted first.
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

std::string answer_shown(const Prefs& prefs, std::string_view port, std::span<const std::string> outputs) {
  // An explicit entry wins, and an empty one means "None" even if a matching output exists.
  if (const auto it = prefs.answer_on.find(std::string(port)); it != prefs.answer_on.end()) {
    return it->second.empty() ? std::string(i18n::tr("None")) : it->second;
  }
  if (const auto twin = twin_output(port, outputs)) return *twin + " (" + std::string(i18n::tr("automatic")) + ")";
  return std::string(i18n::tr("None"));
}

std::uint32_t hold_step(int value) {
  const int clamped = std::clamp(value, 100, 2000);
  // Rounds to the nearest step of 50 counted from 100: 124 gives 100, 125 gives 150, and 2000
  // stays 2000.
  return static_cast<std::uint32_t>(100 + (clamped - 100 + 25) / 50 * 50);
}

}  // namespace davud_ui::surface::page
