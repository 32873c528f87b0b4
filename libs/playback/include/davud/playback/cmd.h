#pragma once
// The messages from the UI thread to the render callback, and what the audio
// side hands back to the UI thread to be freed there. A message owns its
// payload; what the audio side replaces travels back instead of being freed
// on the audio thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "davud/dsp/meter/loudness.h"
#include "davud/mix/instances.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/sync_kit.h"
#include "davud/model/ids.h"
#include "davud/playback/bus_recorder.h"
#include "davud/playback/channel.h"
#include "davud/playback/input_ring.h"

namespace davud_model::session {
struct Session;
}

namespace davud_playback {

using SessionRef = std::shared_ptr<const davud_model::session::Session>;

// Objects the audio side no longer uses, on their way to the UI thread.
struct HandBack {
  davud_mix::RetiredBatch batch;                                 // the engine's retired instances and spent kits
  std::vector<std::unique_ptr<davud_dsp::Plugin>> instances;     // drained from a replaced engine
  std::unique_ptr<record::BusTap> tap;                           // a replaced bus tap
  std::shared_ptr<record::InputRing> input;                      // a replaced monitoring ring
  std::unique_ptr<davud_dsp::meter::LoudnessMeter> loudness;     // a replaced or unneeded loudness meter
  std::unique_ptr<davud_mix::MixEngine> engine;                  // a replaced or unneeded mixing engine
  std::vector<std::vector<float>> buffers;                       // replaced or unneeded render buffers
  std::vector<std::span<float>> spans;                           // their views
  bool empty() const noexcept {
    return batch.empty() && instances.empty() && !tap && !input && !loudness && !engine && buffers.empty() &&
           spans.empty();
  }
};

using HandBackSender = channel::BoundedSender<HandBack>;
using HandBackReceiver = channel::BoundedReceiver<HandBack>;
using SessionSender = channel::BoundedSender<SessionRef>;
using SessionReceiver = channel::BoundedReceiver<SessionRef>;

// Places of the audio-to-UI channels: neither allocates on the audio side.
inline constexpr std::size_t kReturnedSessions = 16;
inline constexpr std::size_t kHandBackPlaces = 1024;

namespace cmd {

// A loudness meter made on the UI thread for a rate and a render width, so
// that the audio side never builds one.
struct LoudnessFor {
  float rate = 0.0F;
  std::size_t width = 0;
  std::unique_ptr<davud_dsp::meter::LoudnessMeter> meter;
};

// What the audio side renders with, made on the UI thread for a rate and a
// render width: the mixing engine for the rate and one block per channel
// with its view. The audio side takes what differs from its own and sends
// the rest back.
struct RenderFor {
  float rate = 0.0F;
  std::size_t width = 0;
  std::unique_ptr<davud_mix::MixEngine> engine;
  std::vector<std::vector<float>> buffers;
  std::vector<std::span<float>> spans;  // views of `buffers`, which a move keeps in place
};

struct NewSession {
  SessionRef session;
  std::vector<davud_mix::instances::PreparedInstance> prepared;
  std::unique_ptr<davud_mix::SyncKit> kit;  // memory and processors for the engine's next sync
  LoudnessFor loudness;                     // present when the session's rate or width may have changed
  RenderFor render;                         // likewise
};
struct ReturnTo {
  SessionSender sender;
};
struct SetInput {
  std::shared_ptr<record::InputRing> ring;
};
struct SetRecording {
  bool on = false;
};
struct TapBusses {
  std::unique_ptr<record::BusTap> tap;
};
struct Loop {
  bool enabled = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
// Play, Stop and Locate carry the number the Player gave the move, so that
// the audio side can say which of them it has taken (Shared::moved).
struct Play {
  std::optional<std::uint64_t> end;
  Loop loop;
  std::uint64_t start = 0;
  std::uint64_t move = 0;
};
struct CountIn {
  std::int64_t frames = 0;
  std::uint64_t period = 1;
  std::uint32_t per_bar = 4;
};
struct Stop {
  std::uint64_t move = 0;
};
struct Locate {
  std::uint64_t position = 0;
  std::uint64_t move = 0;
};
struct Audition {
  davud_model::TrackId track;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;  // 0: note off
};
struct Midi {
  davud_model::TrackId track;
  std::array<std::uint8_t, 3> bytes{};
};
struct Forget {
  std::vector<davud_model::TrackId> tracks;
};

}  // namespace cmd

using Cmd = std::variant<cmd::NewSession, cmd::ReturnTo, cmd::SetInput, cmd::SetRecording, cmd::TapBusses, cmd::Play,
                         cmd::CountIn, cmd::Stop, cmd::Locate, cmd::Audition, cmd::Midi, cmd::Forget>;

using CmdSender = channel::UnboundedSender<Cmd>;
using CmdReceiver = channel::UnboundedReceiver<Cmd>;

}  // namespace davud_playback
