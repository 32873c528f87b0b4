#pragma once
// The MIDI input cards: the computer's MIDI input ports, what each one sent
// last, the monitor of recent messages and the tracks live MIDI plays. The MIDI
// window's pages and the Settings window's MIDI page are built from them.
//
// What a card shows is worked out first as plain rows (tested without a
// window), then drawn as settings cards; the cards keep nothing between frames
// and change state only through `rename` and commands run by the application.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/records/midi_in/prefs.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::midi_in {

using Kit = davud_kit::ui::Context;
using Log = std::deque<surface::LogEntry>;
using Rect = davud_kit::layout::Rect;

// A message younger than this lights its port and draws its monitor text bright.
inline constexpr double kFreshSeconds = 0.18;
inline constexpr std::size_t kWindowMonitorRows = 8;
inline constexpr std::size_t kSettingsMonitorRows = 4;

// One port's row, as the MIDI window's "INPUT DEVICES" card or the Settings
// window's "MIDI DEVICES" card words it.
struct PortRow {
  std::string port;
  std::string label;
  std::string explanation;
  bool on = true;
  bool lit = false;
  friend bool operator==(const PortRow&, const PortRow&) = default;
};

// One monitor row; `name` is the row's identity.
struct MonitorRow {
  std::string name;
  std::string label;
  std::string text;
  bool fresh = false;
  friend bool operator==(const MonitorRow&, const MonitorRow&) = default;
};

struct RowWords {
  std::string label;
  std::string explanation;
  friend bool operator==(const RowWords&, const RowWords&) = default;
};

enum class Wording : std::uint8_t { InputDevices, MidiDevices };

std::vector<PortRow> port_rows(const std::vector<std::string>& ports, const Prefs& prefs, const Log& log, double now,
                               Wording wording);
// The newest `limit` messages, newest first; empty when nothing came in.
std::vector<MonitorRow> monitor_rows(const Prefs& prefs, const Log& log, double now, std::size_t limit);
// The "PLAYS" row of the MIDI window and the "RECORDING MIDI" row of the Settings window.
RowWords plays_said(const std::vector<std::string>& track_names);
RowWords recording_said(const std::vector<std::string>& track_names);
// The lit colour of the activity light and its halo (premultiplied).
widgets::Rgba light_colour(bool light_theme);
widgets::Rgba halo_colour(bool light_theme);

// ---- drawing, inside a settings page ----
// The activity light in a 12 x 18 slot at the layout cursor.
void light(Kit& ui, bool lit, bool on);
// The card without heading shown in place of a device card when no port is listed.
void nothing_connected(Kit& ui);
// The cards that show what they drew note it in `desk`, for the control server.
void studio_names_card(AppCore& core, Kit& ui, const std::vector<std::string>& ports);
void monitor_card(surface::Desk& desk, Kit& ui, const std::vector<MonitorRow>& rows);
void input_devices_card(AppCore& core, surface::Desk& desk, Kit& ui, const std::vector<PortRow>& rows);
void plays_card(AppCore& core, Kit& ui, const std::vector<std::string>& track_names, bool midi_thru);
void midi_devices_card(AppCore& core, surface::Desk& desk, Kit& ui, const std::vector<PortRow>& rows);
void recording_card(Kit& ui, const std::vector<std::string>& track_names);
// The "MIDI DEVICES" card of a program without a MIDI ports interface.
void no_interface_card(Kit& ui);

}  // namespace davud_ui::midi_in
