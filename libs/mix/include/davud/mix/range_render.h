#pragma once
// Renders one range of a session (its main mix or one bus) block by block,
// faster than real time, through a private offline engine. Before the first
// block it lets hosted instruments settle: it plays the first seconds of their
// notes again and again until their output stops changing between passes,
// then flushes them. It drops the mix's latency at the start, so sample 0 of
// the result is the range's first sample, and renders that much more at the
// end. After its first block it renders the main mix several blocks ahead
// (see MixEngine::render_run) and hands them out one by one; the session it
// reads must not change between calls. Belongs to one thread at a time,
// never the audio thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "davud/mix/mix_engine.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_mix::offline {

// Limits of the settling phase.
inline constexpr double kSettlePassSeconds = 4.0;     // audio rendered per pass
inline constexpr double kSettleBucketSeconds = 0.1;   // energy bucket of a pass
inline constexpr auto kSettlePause = std::chrono::milliseconds(200);
inline constexpr auto kSettleSleep = std::chrono::milliseconds(4);  // longest single wait
inline constexpr std::uint64_t kSettleGiveUpSeconds = 45;
inline constexpr double kFlushGapSeconds = 10.0;      // flush this far after the content
inline constexpr double kFlushLimitSeconds = 8.0;
inline constexpr double kFlushQuietSeconds = 0.25;
// The main mix is rendered ahead in runs of about this many frames, and of
// at least kRunBlocks blocks.
inline constexpr std::size_t kRunFrames = std::size_t{1} << 18;
inline constexpr std::size_t kRunBlocks = 8;

// Where the settling phase reads the time and waits; tests drive their own.
class SettleClock {
 public:
  virtual ~SettleClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::steady_clock::duration duration) = 0;
};

// Receives the warnings of a range render: (log target, text).
using WarningLog = std::function<void(std::string_view target, std::string_view text)>;

// Told each part [position, position + frames) of the timeline just before
// it is rendered into the result (never while instruments settle or are
// flushed), on the render's thread: what the clips read there can be
// brought in and checked first.
using ReadHook = std::function<void(std::int64_t position, std::size_t frames)>;

// One block's result: the first `frames` samples of every channel are valid.
// Zero frames: nothing delivered yet, call again.
struct Ready {
  std::span<const std::vector<float>> channels;
  std::size_t frames = 0;
};

// The channel count of a render target: a bus's format (0 for an unknown
// bus), or for the main mix (no bus) the main output's count in 2..16, else 2.
std::size_t source_channels(const davud_model::session::Session& session, std::optional<davud_model::BusId> target);

// The earliest sample position in [from, to) of a note that one of the tracks
// plays (not muted, inside its clip); none when there is none.
std::optional<std::int64_t> first_note(const davud_model::session::Session& session,
                                       std::span<const davud_model::TrackId> tracks, std::int64_t from,
                                       std::int64_t to);

class RangeRender {
 public:
  // Renders [start, end) of the target with blocks of at most max_block
  // (clamped to 16..16384) frames; every later call takes the same session.
  RangeRender(const davud_model::session::Session& session, std::optional<davud_model::BusId> target,
              std::int64_t start, std::int64_t end, std::size_t max_block);
  ~RangeRender();
  RangeRender(RangeRender&&) noexcept;
  RangeRender& operator=(RangeRender&&) noexcept;

  // Plans the settling phase now unless it is planned already (synchronises
  // the engine, which may create processors). Optional.
  void prime(const davud_model::session::Session& session);
  // None once the whole range (plus the latency) is delivered.
  std::optional<Ready> next_block(const davud_model::session::Session& session);

  // True while hosted instruments are being settled.
  bool settling() const noexcept;
  std::size_t channels() const noexcept { return buffers_.size(); }

  // The private engine, for handing it prepared hosted instances or a guard.
  MixEngine& engine() noexcept { return engine_; }
  // Set before the first call; the default is the steady clock.
  void set_clock(std::unique_ptr<SettleClock> clock);
  // Where warnings go; by default to standard error.
  void set_warning_log(WarningLog log);
  // Who is told what is about to be rendered; nobody by default.
  void set_read_hook(ReadHook hook);

 private:
  struct Settle;
  enum class Phase : std::uint8_t { NotPlanned, Planned, Nothing };

  void plan(const davud_model::session::Session& session);
  // One settling step; true when the instruments are settled and flushed.
  bool settle_step(const davud_model::session::Session& session);
  void flush(const davud_model::session::Session& session);
  Ready real_block(const davud_model::session::Session& session);
  void render_at(const davud_model::session::Session& session, std::int64_t position, std::size_t frames);
  // The next block of the range into buffers_, from the run rendered ahead when there is one.
  void next_frames(const davud_model::session::Session& session, std::size_t frames);
  double pending_energy(std::size_t frames) const;

  std::optional<davud_model::BusId> target_;
  Phase phase_ = Phase::NotPlanned;
  std::unique_ptr<Settle> settle_;
  MixEngine engine_;
  std::vector<std::vector<float>> buffers_;
  std::vector<std::span<float>> views_;
  // Blocks rendered ahead: frames [run_at_, run_frames_) are still to hand out.
  std::vector<std::vector<float>> run_;
  std::vector<std::span<float>> run_views_;
  std::size_t run_at_ = 0;
  std::size_t run_frames_ = 0;
  std::int64_t start_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t skip_ = 0;
  std::unique_ptr<SettleClock> clock_;
  WarningLog warn_;
  ReadHook reads_;
};

}  // namespace davud_mix::offline
