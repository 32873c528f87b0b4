#pragma once
// Which track each strip of each surface controls: banked surfaces show
// consecutive windows of eight tracks in device order; a focus surface's one
// strip follows the track the user works on. Strip 8 is the master fader.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui::surface {

using davud_model::TrackId;

// The bank window's place and the view filter (0 all, 1 MIDI, 2 audio,
// 3 instrument, 4 aux, 5 VCA and folder).
struct Bank {
  std::uint64_t first = 0;
  std::uint8_t view = 0;
};

// The console and banked track lists of one session and view, worked out
// once where many strips and targets ask for them.
struct TrackLists {
  std::vector<TrackId> console;
  std::vector<TrackId> banked;
};

// What the strips and targets look at: the session, the surface setup, the
// bank, and the loose fader windows (newest last); `lists`, when given, are
// those of this session and the bank's view.
struct Seen {
  const davud_model::session::Session& session;
  const Prefs& prefs;
  const Bank& bank;
  std::span<const TrackId> loose_faders;
  const TrackLists* lists = nullptr;
};

// Tracks that may appear on a surface: not hidden, not master, not video.
std::vector<TrackId> console_tracks(const davud_model::session::Session& session);
// The console tracks the view admits.
std::vector<TrackId> bank_tracks(const davud_model::session::Session& session, std::uint8_t view);

// Moves the window by tracks, within 0..count-1.
void shift_bank(Bank& bank, std::size_t count, std::int32_t delta);
// Moves the window by whole windows of 8 strips per banked device (8 when none).
void bank_by(Bank& bank, std::size_t count, const Prefs& prefs, std::int32_t banks);
// Keeps the window's first track inside the banked list.
void keep_in_range(Bank& bank, std::size_t count);

std::optional<TrackId> master_track(const davud_model::session::Session& session);
std::optional<TrackId> selected_track(const davud_model::session::Session& session);
std::optional<TrackId> focus_track(const Seen& seen);
std::optional<TrackId> strip_track(const Seen& seen, std::size_t device, std::uint32_t strip);
// The track a learned binding's target stands for now.
std::optional<TrackId> target_track(const Seen& seen, const learn::Target& target);

}  // namespace davud_ui::surface
