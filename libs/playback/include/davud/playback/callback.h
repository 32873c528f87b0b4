#pragma once
// The audio side of playback. AudioState lives inside the output callback
// (or the silent clock): every call drains the UI's commands without
// blocking, renders the current session through the mixing engine in
// sub-blocks of at most 512 frames, resamples them for speed and device rate,
// folds them to the device's channels and publishes position, clock mark and
// meters. guarded_block is the only entry: an exception escaping the render
// silences the stream for good and is reported once.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/dsp/meter/loudness.h"
#include "davud/mix/mix_engine.h"
#include "davud/playback/cmd.h"
#include "davud/playback/meters.h"

namespace davud_model::mixer {
struct OutputPath;
}

namespace davud_playback {

// Nanoseconds since a process-wide instant fixed on first use; saturating.
std::uint64_t nanos_now() noexcept;

// The last clock mark of the callback; written only there.
struct Clock {
  std::atomic<std::int64_t> position{0};  // first frame not yet handed to the device
  // How far loop wraps have sent the position back since playback started:
  // position + wrapped is a frame count that keeps rising through the loop.
  std::atomic<std::int64_t> wrapped{0};
  std::atomic<std::uint64_t> nanos{0};
  std::atomic<std::uint32_t> rate{0};
  std::atomic<bool> valid{false};  // playing and not counting in

  void mark(bool is_valid, std::int64_t at, std::int64_t wrapped_back, std::uint32_t sample_rate, std::uint64_t when = nanos_now()) noexcept;
};

// What the Player, the render state and every LiveLink share.
struct Shared {
  std::mutex meters_mutex;  // the audio side only ever try-locks it
  MeterSnapshot meters;
  // Where rendering has reached: frames rendered ahead of the device (a
  // block cut short at a loop's end, another speed or rate) count already.
  std::atomic<std::uint64_t> position{0};
  // The first frame the next device call hands out, as the last call left
  // it: what the input arriving with that call is heard against.
  std::atomic<std::uint64_t> next_out{0};
  Clock clock;
  LoudnessShared loudness;
  std::atomic<bool> start_over{false};
  std::atomic<bool> restarts_on_play{true};
  std::atomic<std::uint32_t> speed{1000};  // per mille
  std::atomic<bool> playing{false};
  // The number of the last transport move (cmd::Play, Stop, Locate) the audio
  // side has taken; `position` and `playing` hold what followed from it.
  std::atomic<std::uint64_t> moved{0};
  // A state save asks the audio side to catch up: once a call has taken
  // every command sent before the ask (a session with new parameter values
  // among them) and handed those values to the plug-ins, `caught_up` holds
  // the ask's number.
  std::atomic<std::uint64_t> catch_up{0};
  std::atomic<std::uint64_t> caught_up{0};
  // Clip blocks the audio side read from source frames the read-ahead had
  // not made resident yet: each may have waited on the disk.
  std::atomic<std::uint64_t> late_reads{0};
};

namespace callback {

// StalledInside: stalled inside a block, its callback stuck in a plug-in's code.
enum class Trouble : std::uint8_t { InternalError = 0, DeviceError = 1, Stalled = 2, StalledInside = 3 };

// One per output stream or silent clock.
struct Fault {
  std::atomic<std::uint64_t> beats{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> device_error{false};
  std::atomic<bool> reported{false};
  // Set while a block renders: still set, with the beat standing still, the
  // callback is stuck inside it (in a plug-in's code) and will not come back.
  std::atomic<bool> inside{false};

  // The first trouble there is, at most once in the record's life.
  std::optional<Trouble> trouble(bool stalled) noexcept;
};

// The stall rule: true once the beat count has stood still for 2 s while playing.
struct StallWatch {
  std::optional<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> seen;
};
bool stalled(StallWatch& watch, std::uint64_t beats, bool playing,
             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) noexcept;

// How long a block still rendering may take to come back before its callback
// is taken for stuck: far longer than any block renders.
inline constexpr std::chrono::milliseconds kComesBackWithin{250};
// Whether the callback of `fault` is stuck inside a block: it is rendering
// one, and neither comes back nor starts another within kComesBackWithin.
// Waits that long at most, only while a block renders.
bool stuck_inside(const Fault& fault) noexcept;

using FoldGains = std::array<std::pair<float, float>, 16>;
FoldGains fold_gains(const std::vector<davud_model::mixer::OutputPath>& outputs);
// The most channels the callback renders.
inline constexpr std::size_t kWidestRender = 16;
// The first output's channel count when it lies in 2..16, else 2.
std::size_t render_channels(const davud_model::session::Session& session) noexcept;
// A loudness meter for the session's rate and render width (allocates: made
// off the audio thread and sent with the session).
cmd::LoudnessFor loudness_for(const davud_model::session::Session& session);
// The live mixing engine and the render buffers for the session's rate and
// render width (allocates: made off the audio thread and sent with the session).
cmd::RenderFor render_for(const davud_model::session::Session& session);

class AudioState {
 public:
  static constexpr std::size_t kBlock = 512;

  AudioState(CmdReceiver commands, std::shared_ptr<Shared> shared, SessionRef session, double device_rate,
             HandBackSender retired);

  // Fills interleaved float samples for a device of `channels` channels.
  void fill(std::span<float> out, std::size_t channels);
  // Starts the tail after playback stops.
  void ring_out() noexcept;
  // Applies forgotten tracks to the shared meters when their lock is free.
  void forget_meters() noexcept;
  // A call now would do nothing: stopped, nothing sounding or ringing out,
  // the meters at rest and no command waiting. A clock without a device
  // skips its calls meanwhile.
  bool resting() const noexcept;

  // ---- inspection ----
  const davud_mix::MixEngine& engine() const noexcept { return *engine_; }
  davud_mix::MixEngine& engine() noexcept { return *engine_; }
  const SessionRef& session() const noexcept { return session_; }
  std::uint64_t position() const noexcept { return position_; }
  bool playing() const noexcept { return playing_; }
  bool recording() const noexcept { return recording_; }
  std::int64_t tail_left() const noexcept { return tail_left_; }
  std::int64_t count_in_left() const noexcept { return count_in_left_; }
  std::size_t render_buffers() const noexcept { return buffers_.size(); }
  std::uint64_t block_len() const noexcept { return block_len_; }
  const FoldGains& fold() const noexcept { return fold_; }
  const std::shared_ptr<Shared>& shared() const noexcept { return shared_; }
  const davud_dsp::meter::LoudnessMeter& loudness() const noexcept { return *loudness_; }

 private:
  void apply(Cmd& command, bool& arrived);
  void hand_back(HandBack& back) noexcept;
  void hand_back_retired() noexcept;
  bool live_reasons() const noexcept;
  void render_sub_block(std::uint64_t max_frames);
  // The first frame not yet handed to the device.
  std::int64_t first_unhanded() const noexcept;
  void write_frame(float* frame, std::size_t channels, bool sounding) const noexcept;
  std::uint32_t session_rate() const noexcept;
  void resize_buffers(std::size_t count);
  void measure_loudness(std::uint64_t frames);
  void publish_loudness() noexcept;

  std::optional<std::uint64_t> end_;
  bool looping_ = false;
  std::uint64_t loop_start_ = 0;
  std::uint64_t loop_end_ = 0;
  std::int64_t wrapped_ = 0;  // frames loop wraps took back since the last Play
  CmdReceiver commands_;
  HandBackSender retired_;
  std::optional<SessionSender> returned_;
  std::unique_ptr<davud_mix::MixEngine> engine_;
  std::vector<std::vector<float>> buffers_;
  std::vector<std::span<float>> buffer_spans_;
  std::vector<std::span<float>> input_spans_;
  MeterSnapshot meters_;
  std::vector<davud_model::TrackId> forgotten_;
  std::shared_ptr<Shared> shared_;
  SessionRef session_;
  // The master output's meter, replaced by one the UI thread made when the
  // session's rate or width changes; until it arrives nothing is measured.
  std::unique_ptr<davud_dsp::meter::LoudnessMeter> loudness_;
  std::uint64_t loudness_blocks_ = 0;  // the meter's block count at the last publication
  // The rate and width the meter was made for (the meter itself clamps both).
  float loudness_rate_ = 0.0F;
  std::size_t loudness_width_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t moved_ = 0;  // the last transport move taken
  FoldGains fold_{};
  std::uint64_t block_len_ = 0;
  double read_pos_ = 0.0;
  double device_rate_ = 48000.0;
  std::shared_ptr<record::InputRing> input_;
  std::unique_ptr<record::BusTap> bus_tap_;
  std::int64_t count_in_left_ = 0;
  std::int64_t count_in_total_ = 0;
  std::uint64_t count_in_period_ = 1;
  std::uint32_t count_in_per_bar_ = 4;
  std::int64_t tail_left_ = 0;
  std::int64_t quiet_run_ = 0;
  bool playing_ = false;
  bool recording_ = false;
  bool live_ = false;  // this call renders while stopped
  bool meters_rested_ = false;  // the last call stood still and silenced the shared meters
};

// The one entry of device callbacks and the silent clock.
void guarded_block(Fault& fault, Shared& shared, std::span<float> out, AudioState& state,
                   std::size_t channels) noexcept;

}  // namespace callback
}  // namespace davud_playback
