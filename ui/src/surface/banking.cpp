/*
 * Works out which track a control surface strip or learned target stands for, and moves the bank
 * window over the tracks. Track lists are built in session order; bank.first is an index into the
 * banked list, and strips of later devices add an offset to it. Lookups give nullopt when nothing
 * fits, and use the ready lists in Seen when present instead of building their own.
 */
#include "davud/ui/surface/banking.h"

#include <algorithm>
#include <limits>

namespace davud_ui::surface {

namespace {

using davud_model::track::TrackKind;

// View 5 lets in two kinds at once; 0 and other numbers outside 1 to 5 let in every kind.
bool admits(std::uint8_t view, TrackKind kind) {
  switch (view) {
    case 1: return kind == TrackKind::Midi;
    case 2: return kind == TrackKind::Audio;
    case 3: return kind == TrackKind::Instrument;
    case 4: return kind == TrackKind::Aux;
    case 5: return kind == TrackKind::Vca || kind == TrackKind::Folder;
    default: return true;
  }
}

bool exists(const davud_model::session::Session& session, TrackId id) {
  return std::any_of(session.tracks.begin(), session.tracks.end(), [&](const auto& t) { return t.id == id; });
}

// Counts the devices ahead of index before that are on and not in focus mode, as each of these
// takes eight strips of the bank.
std::size_t banked_devices(const Prefs& prefs, std::size_t before) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < std::min(before, prefs.devices.size()); ++i) {
    if (prefs.devices[i].on && !prefs.devices[i].focus) ++count;
  }
  return count;
}

}  // namespace

std::vector<TrackId> console_tracks(const davud_model::session::Session& session) {
  std::vector<TrackId> out;
  for (const auto& track : session.tracks) {
    if (!track.hidden && track.kind != TrackKind::Master &&
        track.kind != TrackKind::Video) {
      out.push_back(track.id);
    }
  }
  return out;
}

// Applies the same tests as console_tracks plus the view, so with view 0 both give the same list.
std::vector<TrackId> bank_tracks(const davud_model::session::Session& session, std::uint8_t view) {
  std::vector<TrackId> out;
  for (const auto& track : session.tracks) {
    if (!track.hidden && track.kind != TrackKind::Master &&
        track.kind != TrackKind::Video && admits(view, track.kind)) {
      out.push_back(track.id);
    }
  }
  return out;
}

void shift_bank(Bank& bank, std::size_t count, std::int32_t delta) {
  const std::int64_t last = count == 0 ? 0 : static_cast<std::int64_t>(count - 1);
  // Capping at 2^62 before the signed cast leaves room to add any 32-bit delta without overflow.
  const auto first = static_cast<std::int64_t>(std::min<std::uint64_t>(bank.first, std::uint64_t{1} << 62));
  // With 20 tracks, first 4 and delta -8 land on 0, while first 16 and delta 8 land on 19.
  bank.first = static_cast<std::uint64_t>(std::clamp<std::int64_t>(first + delta, 0, last));
}

void bank_by(Bank& bank, std::size_t count, const Prefs& prefs, std::int32_t banks) {
  const std::size_t devices = banked_devices(prefs, prefs.devices.size());
  // Two banked devices make a bank 16 wide, so banks = -1 moves by -16; with none banked the width
  // is 8.
  const std::int64_t width = devices == 0 ? 8 : static_cast<std::int64_t>(8 * devices);
  const std::int64_t product = std::clamp<std::int64_t>(static_cast<std::int64_t>(banks) * width,
                                                         std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max());
  shift_bank(bank, count, static_cast<std::int32_t>(product));
}

// Needed when the list has shrunk: first 12 with 10 tracks becomes 9, and an empty list gives 0.
void keep_in_range(Bank& bank, std::size_t count) {
  if (bank.first >= count) bank.first = count == 0 ? 0 : count - 1;
}

std::optional<TrackId> master_track(const davud_model::session::Session& session) {
  for (const auto& track : session.tracks) {
    if (track.kind == TrackKind::Master) return track.id;
  }
  return std::nullopt;
}

// Session order decides, not the order of selection. A hidden or master track can be returned, a
// video track cannot.
std::optional<TrackId> selected_track(const davud_model::session::Session& session) {
  const auto& selected = session.edit.selected_tracks;
  for (const auto& track : session.tracks) {
    if (track.kind != TrackKind::Video &&
        std::find(selected.begin(), selected.end(), track.id) != selected.end()) {
      return track.id;
    }
  }
  return std::nullopt;
}

// Searches from the back, so the last loose fader whose track still exists wins; without one the
// selection decides.
std::optional<TrackId> focus_track(const Seen& seen) {
  for (auto it = seen.loose_faders.rbegin(); it != seen.loose_faders.rend(); ++it) {
    if (exists(seen.session, *it)) return *it;
  }
  return selected_track(seen.session);
}

std::optional<TrackId> strip_track(const Seen& seen, std::size_t device, std::uint32_t strip) {
  if (device >= seen.prefs.devices.size()) return std::nullopt;
  // Tested before focus, so strip 8 gives the master on a focus device too.
  if (strip == 8) return master_track(seen.session);
  if (seen.prefs.devices[device].focus) return strip == 0 ? focus_track(seen) : std::nullopt;
  const auto own = seen.lists ? std::vector<TrackId>{} : bank_tracks(seen.session, seen.bank.view);
  const auto& list = seen.lists ? seen.lists->banked : own;
  // For a banked, a focus and a banked device with bank.first 8, strip 2 of the third is entry 8 +
  // 8 + 2 = 18.
  const std::uint64_t offset = 8 * banked_devices(seen.prefs, device);
  const std::uint64_t index = seen.bank.first + offset + strip;
  if (index >= list.size()) return std::nullopt;
  return list[index];
}

std::optional<TrackId> target_track(const Seen& seen, const learn::Target& target) {
  using learn::TargetOn;
  switch (target.on) {
    case TargetOn::Selected: return selected_track(seen.session);
    case TargetOn::Floating: return focus_track(seen);
    case TargetOn::Strip: {
      const auto own = seen.lists ? std::vector<TrackId>{} : bank_tracks(seen.session, seen.bank.view);
      const auto& list = seen.lists ? seen.lists->banked : own;
      // Here n counts from the start of the bank across devices, so no device offset is added.
      const std::uint64_t index = seen.bank.first + target.n;
      if (index >= list.size()) return std::nullopt;
      return list[index];
    }
    // Indexes the console list directly, so banking and the view do not move this target.
    case TargetOn::Place: {
      const auto own = seen.lists ? std::vector<TrackId>{} : console_tracks(seen.session);
      const auto& list = seen.lists ? seen.lists->console : own;
      if (target.n >= list.size()) return std::nullopt;
      return list[target.n];
    }
    case TargetOn::Master: return master_track(seen.session);
  }
  return std::nullopt;
}

}  // namespace davud_ui::surface
