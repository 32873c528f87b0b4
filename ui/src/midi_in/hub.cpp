/*
 * Plays incoming MIDI on the session's tracks, records it during a take and reports what came in.
 * Port threads call message, which logs the message, offers it to the gate and, if the gate
 * doesn't keep it and the port isn't off, updates the held keys and sends it to the output.
 * Tracks, output and switched-off ports come from a setup in two slots, which publish swaps while
 * a Pin guards the one in use. The keyboard state is shared by the ports and changed only under
 * the keys_busy_ spin lock. A take runs from start_take to end_take, and its events wait in queues
 * for take_recorded.
 */
#include "davud/ui/midi_in/hub.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "davud/midi/names.h"

namespace davud_ui::midi_in {

Said Said::of(std::span<const std::uint8_t> bytes) noexcept {
  const std::uint8_t status = bytes.empty() ? 0 : bytes[0];
  const std::uint8_t d1 = bytes.size() > 1 ? bytes[1] & 0x7F : 0;
  const std::uint8_t d2 = bytes.size() > 2 ? bytes[2] & 0x7F : 0;
  switch (status >> 4) {
    case 0x9:
      // A note-on with velocity 0 is a release by MIDI convention; one too short to carry a
      // velocity is treated the same way.
      if (bytes.size() >= 3 && d2 != 0) return {Kind::NoteOn, d1, d2};
      return {Kind::NoteOff, d1, 0};
    case 0x8: return {Kind::NoteOff, d1, 0};
    case 0xB: return {Kind::Control, d1, d2};
    // Two 7-bit halves, low one first, centred on zero: bytes 0 and 64 give 0, bytes 0 and 96 give
    // 4096. The range is -8192 to 8191.
    case 0xE: return {Kind::Bend, 0, static_cast<std::int16_t>(d2 * 128 + d1 - 8192)};
    default: return {Kind::Status, status, 0};
  }
}

std::string Said::text() const {
  constexpr std::string_view dot = "  \u00b7  ";
  switch (kind) {
    case Kind::NoteOn: return fmt::format("{}{}{}", davud_midi::names::note_name(first), dot, second);
    case Kind::NoteOff: return fmt::format("{}{}off", davud_midi::names::note_name(first), dot);
    case Kind::Control:
      if (first == 1) return fmt::format("Modulation{}{}", dot, second);
      // The pedal counts as down from 64 up, the same threshold that Hub::message plays by.
      if (first == 64) return fmt::format("Sustain{}{}", dot, second >= 64 ? "down" : "up");
      return fmt::format("CC {}{}{}", first, dot, second);
    case Kind::Bend: return fmt::format("Pitch bend{}{:+}", dot, second);
    case Kind::Status: return fmt::format("Status {:02X}", first);
  }
  return {};
}

// The keyboard as the port threads see it, in fixed storage.
struct Hub::Keys {
  // The tracks a note was started on. Its end goes to these, so it stops properly even if other
  // tracks have been armed since.
  struct Held {
    std::array<TrackId, max_tracks> tracks{};
    std::uint8_t count = 0;
  };
  std::array<Held, 128> held{};         // by note
  // Just the first held_count entries count, and a note appears once. A release moves the last
  // entry into the gap, so the order of pressing holds only until then.
  std::array<std::uint8_t, 128> order{};  // held notes, in the order they went down
  std::size_t held_count = 0;
  // Marks the notes in the list below: keys let go while the pedal is down. The flag keeps a note
  // from being listed twice, so 128 places are enough.
  std::array<bool, 128> sustained_flag{};
  std::array<std::uint8_t, 128> sustained{};
  std::size_t sustained_count = 0;
  std::array<std::uint8_t, 128> channel_of{};  // 0 for the first channel
  bool sustain = false;
  std::uint8_t channel = 0;

  bool is_held(std::uint8_t note) const {
    return std::find(order.begin(), order.begin() + held_count, note) != order.begin() + held_count;
  }
};

// Keeps a setup slot from being overwritten while it is read: count in, check that the slot is
// still the active one, and otherwise count out and retry.
class Hub::Pin {
public:
  explicit Pin(const Hub& hub) noexcept {
    for (;;) {
      const auto index = hub.active_.load();
      // Const methods pin too; the reader count is all that is changed through this cast.
      auto& slot = const_cast<Slot&>(hub.slots_[index]);
      slot.readers.fetch_add(1);
      if (hub.active_.load() == index) {
        slot_ = &slot;
        return;
      }
      slot.readers.fetch_sub(1);
    }
  }
  ~Pin() { slot_->readers.fetch_sub(1); }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  const HubSetup& setup() const { return slot_->setup; }

private:
  Slot* slot_;
};

namespace {

// Holds the keyboard state for a few instructions; never sleeps.
class Hold {
public:
  explicit Hold(std::atomic_flag& flag) noexcept : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) {
      // Waits by reading alone, which spares the other cores the cache traffic of repeated writes,
      // and tries the exchange again once the flag looks clear.
      while (flag_.test(std::memory_order_relaxed)) {
      }
    }
  }
  ~Hold() { flag_.clear(std::memory_order_release); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

private:
  std::atomic_flag& flag_;
};

}  // namespace

Hub::Hub() : gate_(std::make_shared<surface::Gate>()), keys_(std::make_unique<Keys>()) {}

Hub::~Hub() = default;

void Hub::message(std::string_view port, std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return;
  const Said said = Said::of(bytes);
  SaidEntry entry;
  entry.port_len = static_cast<std::uint8_t>(std::min(port.size(), max_port));
  std::copy_n(port.data(), entry.port_len, entry.port.data());
  entry.said = said;
  // Logged before the gate and the off list are consulted, so take_said also reports messages that
  // play nothing.
  said_.push(entry);

  // Held to the end of the call, so the setup and the output it owns stay alive while notes are
  // sent.
  const Pin pin(*this);
  const HubSetup& setup = pin.setup();
  Out* out = setup.out.get();
  const auto heard = [&]() -> std::optional<std::int64_t> { return out ? out->heard() : std::nullopt; };
  const auto stamp = [&]() -> std::optional<std::int64_t> {
    const auto at = heard();
    if (!at) return std::nullopt;
    // Makes a looping position run on through the take: heard at 500, with 96000 wrapped now and
    // 48000 at the start, gives 48500. Without a position there is no stamp, and nothing is
    // recorded.
    return *at + out->wrapped() - wrapped_at_start_.load(std::memory_order_relaxed);
  };
  const bool kept = gate_->take(port, bytes, [&]() -> std::optional<std::uint64_t> {
    const Hold hold(keys_busy_);
    const auto at = heard();
    if (!at) return std::nullopt;
    // Clamped before turning unsigned, since a negative position would become a huge one.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(*at, 0));
  });
  const bool off = std::find(setup.off.begin(), setup.off.end(), port) != setup.off.end();
  if (!kept && !off) {
    // Taken for the whole update, so messages from two ports can't mix their changes to the held
    // keys.
    const Hold hold(keys_busy_);
    Keys& keys = *keys_;
    keys.channel = bytes[0] & 0x0F;
    // Read once, so one message is treated the same way throughout. The acquire pairs with the
    // release in start_take: whoever sees a running take also sees its wrap offset.
    const bool recording = recording_.load(std::memory_order_acquire);
    const auto write = [&](std::uint8_t note, std::uint8_t velocity) {
      if (!recording) return;
      if (const auto at = stamp()) notes_.push({*at, note, velocity});
    };
    // Ends a note wherever it is noted: takes it off the pedal list and the held list, sends the
    // release to the tracks it started on and records it with velocity 0. A note that isn't held
    // sends and records nothing.
    const auto end = [&](std::uint8_t note) {
      if (keys.sustained_flag[note]) {
        keys.sustained_flag[note] = false;
        auto* last = std::remove(keys.sustained.begin(), keys.sustained.begin() + keys.sustained_count, note);
        keys.sustained_count = static_cast<std::size_t>(last - keys.sustained.begin());
      }
      auto* found = std::find(keys.order.begin(), keys.order.begin() + keys.held_count, note);
      if (found == keys.order.begin() + keys.held_count) return;
      *found = keys.order[--keys.held_count];  // the last takes its place
      const std::uint8_t channel = keys.channel_of[note];
      keys.channel_of[note] = 0;
      auto& held = keys.held[note];
      for (std::size_t i = 0; out && i < held.count; ++i) {
        // The first channel goes through play; other channels need a raw message to keep their
        // number, so channel 2 here sends 0x82.
        if (channel == 0) {
          out->play(held.tracks[i], note, 0);
        } else {
          out->midi(held.tracks[i], {static_cast<std::uint8_t>(0x80 | channel), note, 0});
        }
      }
      held.count = 0;
      write(note, 0);
    };
    // Notes kept by the pedal are still in the held list, so this ends them too. Each end removes
    // one entry, which is what finishes the loop.
    const auto silence = [&] {
      keys.sustain = false;
      while (keys.held_count > 0) end(keys.order[0]);
    };
    switch (said.kind) {
      case Said::Kind::NoteOn: {
        const std::uint8_t note = said.first;
        const auto velocity = static_cast<std::uint8_t>(said.second);
        end(note);  // struck again while held: it sounds anew
        auto& held = keys.held[note];
        held.count = 0;
        for (const auto& track : setup.tracks) {
          if (held.count == max_tracks) break;
          // Noted even without an output, so the keyboard state stays right either way. Tracks
          // past max_tracks don't sound.
          held.tracks[held.count++] = track;
          if (!out) continue;
          if (keys.channel == 0) {
            out->play(track, note, velocity);
          } else {
            out->midi(track, {static_cast<std::uint8_t>(0x90 | keys.channel), note, velocity});
          }
        }
        // The end() above removed any earlier entry for this note, so the list can't outgrow its
        // 128 places.
        keys.order[keys.held_count++] = note;
        keys.channel_of[note] = keys.channel;
        write(note, velocity);
        // Notes on the first channel get no entry here.
        if (recording && keys.channel != 0) {
          if (const auto at = stamp()) channels_.push({*at, note, keys.channel});
        }
        break;
      }
      case Said::Kind::NoteOff:
        if (keys.sustain) {
          // The pedal is down, so the key is marked and keeps sounding until the pedal rises. A
          // release for a key that isn't held is ignored.
          if (keys.is_held(said.first) && !keys.sustained_flag[said.first]) {
            keys.sustained_flag[said.first] = true;
            keys.sustained[keys.sustained_count++] = said.first;
          }
        } else {
          end(said.first);
        }
        break;
      case Said::Kind::Control:
        if (said.first == 64) {
          keys.sustain = said.second >= 64;
          if (!keys.sustain) {
            // Works from a copy with the list already emptied, because end() edits that same list
            // while it runs.
            std::array<std::uint8_t, 128> pending{};
            const std::size_t count = keys.sustained_count;
            std::copy_n(keys.sustained.begin(), count, pending.begin());
            keys.sustained_count = 0;
            keys.sustained_flag.fill(false);
            for (std::size_t i = 0; i < count; ++i) end(pending[i]);
          }
        } else if (said.first == 120 || said.first == 123) {
          // Controllers 120 and 123 are MIDI's All Sound Off and All Notes Off.
          silence();
        }
        break;
      default: break;
    }
    const std::uint8_t status = bytes[0];
    // The pedal and the two silencing controllers have already taken effect as note endings, so
    // they are neither passed on nor recorded as such.
    const bool held_back = (status >> 4) == 0xB && (said.first == 64 || said.first == 120 || said.first == 123);
    // Covers aftertouch, controllers, program changes and pitch bend. Notes lie below this range
    // and were sent above; system messages lie beyond it. A missing data byte, as in a program
    // change, is sent as 0.
    if (status >= 0xA0 && status <= 0xEF && !held_back) {
      const std::uint8_t d1 = bytes.size() > 1 ? bytes[1] & 0x7F : 0;
      const std::uint8_t d2 = bytes.size() > 2 ? bytes[2] & 0x7F : 0;
      for (std::size_t i = 0; out && i < setup.tracks.size(); ++i) out->midi(setup.tracks[i], {status, d1, d2});
      if (recording) {
        if (const auto at = stamp()) moved_.push({*at, status, d1, d2});
      }
    }
  }
  // Called for any message that isn't empty, after the keyboard lock is released, so a slow wake
  // doesn't hold up the other ports.
  if (setup.wake) setup.wake();
}

void Hub::publish(HubSetup setup) {
  const auto active = active_.load();
  // Must be compared before the setup is moved away below.
  const bool new_out = slots_[active].setup.out != setup.out;
  Slot& spare = slots_[1 - active];
  while (spare.readers.load() != 0) std::this_thread::yield();
  // Lets go of the setup from two publishes ago. The one being replaced now, with its output,
  // stays in its slot until the next publish.
  spare.setup = std::move(setup);
  active_.store(1 - active);
  if (new_out) {
    // The pedal stays as it is: the foot is still on it.
    const Hold hold(keys_busy_);
    Keys& keys = *keys_;
    // The held notes are forgotten without sending releases, since the new output never started
    // them. A key still down is then let go without effect.
    for (std::size_t i = 0; i < keys.held_count; ++i) keys.held[keys.order[i]].count = 0;
    keys.held_count = 0;
    keys.sustained_flag.fill(false);
    keys.sustained_count = 0;
    keys.channel_of.fill(0);
  }
}

void Hub::start_take() {
  // Empties what an earlier take left behind. This and the wrap offset must come before recording_
  // is set, or old events would land in the new take.
  while (notes_.pop()) {
  }
  while (moved_.pop()) {
  }
  while (channels_.pop()) {
  }
  {
    const Pin pin(*this);
    const Out* out = pin.setup().out.get();
    // Stopped, the next start counts its wraps from nothing.
    wrapped_at_start_.store(out && out->heard() ? out->wrapped() : 0, std::memory_order_relaxed);
  }
  recording_.store(true, std::memory_order_release);
}

std::int64_t Hub::unwrapped(std::int64_t position) const {
  const Pin pin(*this);
  const Out* out = pin.setup().out.get();
  // The same correction that message applies to its stamps, so the result can be compared with
  // recorded positions.
  return position + (out ? out->wrapped() : 0) - wrapped_at_start_.load(std::memory_order_relaxed);
}

// True if a take was running; a second call changes nothing and returns false.
bool Hub::end_take() { return recording_.exchange(false, std::memory_order_acq_rel); }

std::vector<Hub::Heard> Hub::take_said() {
  std::vector<Heard> out;
  while (auto entry = said_.pop()) out.push_back({std::string(entry->port.data(), entry->port_len), entry->said});
  return out;
}

void Hub::take_recorded(std::vector<RecordedNote>& notes, std::vector<Moved>& moved, std::vector<NoteChannel>& channels) {
  while (auto note = notes_.pop()) notes.push_back(*note);
  while (auto m = moved_.pop()) moved.push_back(*m);
  while (auto c = channels_.pop()) channels.push_back(*c);
}

std::vector<std::uint8_t> Hub::held() const {
  const Hold hold(keys_busy_);
  // Includes notes that sound only because of the pedal, and is not sorted.
  return {keys_->order.begin(), keys_->order.begin() + keys_->held_count};
}

namespace {

bool playable_kind(const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  return (track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument) && !track.inactive;
}

}  // namespace

std::vector<TrackId> played_tracks(const davud_model::session::Session& session) {
  std::vector<TrackId> armed;
  std::vector<TrackId> selected;
  const auto& chosen = session.edit.selected_tracks;
  for (const auto& track : session.tracks) {
    // A track needs an instrument to sound. recorded_tracks doesn't ask for one, so an armed track
    // without an instrument records but stays silent.
    if (!playable_kind(track) || !track.instrument) continue;
    if (track.mixer.record_arm) armed.push_back(track.id);
    if (std::find(chosen.begin(), chosen.end(), track.id) != chosen.end()) selected.push_back(track.id);
  }
  // One armed track is enough to set the selection aside; the selected tracks play only when
  // nothing is armed and MIDI thru is on.
  if (!armed.empty()) return armed;
  if (session.edit.flags.count("options.midi_thru") != 0) return selected;
  return {};
}

std::vector<TrackId> recorded_tracks(const davud_model::session::Session& session) {
  std::vector<TrackId> out;
  for (const auto& track : session.tracks) {
    if (playable_kind(track) && track.mixer.record_arm) out.push_back(track.id);
  }
  return out;
}

}  // namespace davud_ui::midi_in
