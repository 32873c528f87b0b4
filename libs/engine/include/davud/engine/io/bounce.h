#pragma once
// One audio export job: a range of the session (its main mix or one bus)
// rendered offline block by block, optionally folded down to stereo,
// optionally normalised to a peak of -0.1 dBFS in a first pass that writes
// nothing, metered (sample peak, integrated loudness, true peak) and streamed
// into WAV (with Broadcast Wave metadata), AIFF, FLAC or MP3.
//
// The job writes into "<target file name>.part" beside the target and renames
// it over the target only when the file is complete: a failed or cancelled
// (dropped) export leaves the target as it was and removes its part file.
// A job belongs to one thread at a time (the UI thread) and holds its own
// snapshot of the session, so edits made while it runs do not reach it.
//
// The cached audio it reads is brought in and checked part by part just
// before each part is rendered: audio found changed on disk (or whose cache
// lost pages) is never written. The job then starts again from its first
// block, with that audio made again from its own file, or fails naming the
// file where it cannot be. Before its first block it looks at the project's
// own files it reads: one written anew since it was read (renamed over, say)
// is read as it is now and the job starts again with it, so a bounce holds
// each file as it is when the bounce begins.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "davud/anchored/folder.h"
#include "davud/anchored/write_notes.h"
#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/file_encoder.h"
#include "davud/engine/error.h"
#include "davud/engine/io/loudness_feed.h"
#include "davud/mix/range_render.h"
#include "davud/model/channel_format.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::io {

// Frames rendered, metered and written per step.
inline constexpr std::size_t kBounceBlock = 1024;
// Seconds of audio one export may hold at most: four hours.
inline constexpr std::int64_t kBounceLimitSeconds = 14'400;
// The peak a normalised export reaches: 10^(-0.1/20), -0.1 dBFS.
inline constexpr float kNormalizedPeak = 0.9885531F;

// What is rendered: the main mix, or one bus.
struct BounceSource {
  std::optional<davud_model::BusId> bus;  // none: the main mix

  static BounceSource main() { return {}; }
  static BounceSource of_bus(davud_model::BusId id) { return {id}; }
  friend bool operator==(const BounceSource&, const BounceSource&) = default;
};

// What the file is.
struct BounceFormat {
  // WAV, AIFF or FLAC through the streaming encoder.
  struct Pcm {
    davud_audio_io::EncodeOptions options;
    friend bool operator==(const Pcm&, const Pcm&) = default;
  };
  // MP3 at a bit rate (kbit/s) and an output rate (Hz) of its own.
  struct Mp3 {
    std::uint32_t bit_rate = 320;
    std::uint32_t sample_rate = 48'000;
    friend bool operator==(const Mp3&, const Mp3&) = default;
  };
  std::variant<Pcm, Mp3> kind;
  friend bool operator==(const BounceFormat&, const BounceFormat&) = default;
};

// What a finished export reports.
struct Bounced {
  std::uint64_t bytes = 0;  // size of the finished file
  float peak_db = -144.0F;  // sample peak of the written audio, dBFS
  float lufs = -144.0F;     // integrated loudness
  float true_peak_db = -144.0F;
  // What the render had to do that the file does not say (bounce_notes.h).
  std::vector<std::string> notes;
};

// 20*log10(|x|), never below -144: 0 and NaN give -144, infinity the largest finite float.
float bounce_db(float linear) noexcept;

// Refills `channels` from one rendered block: folded to stereo first when
// `fold_from` is given (the block is used as it is when folding yields
// nothing), resized to the block's channel count, each list holding the
// first min(frames, that channel's length) samples times `gain`.
void fill(std::vector<std::vector<float>>& channels, std::span<const std::vector<float>> block, std::size_t frames,
          std::optional<davud_model::mixer::ChannelFormat> fold_from, float gain);

class Bounce {
 public:
  using Snapshot = std::shared_ptr<const davud_model::session::Session>;
  using Clock = std::chrono::steady_clock;

  // Checks the length (at most four hours: bad parameters of "file.bounce_mix"
  // "bounces are limited to 4 hours", touching nothing), the write permission
  // of target and part file, then opens the part file and its encoder and
  // checks that the format holds the whole range.
  static std::expected<Bounce, EngineError> make(Snapshot session, const std::filesystem::path& target,
                                                 std::int64_t start, std::int64_t end, const BounceFormat& format,
                                                 BounceSource source, bool normalize, bool fold_down);

  // Renders both passes to the end and finishes; the job is gone afterwards.
  static std::expected<Bounced, EngineError> run(Bounce job);

  // Advances the job until the deadline has passed (at least one block per
  // call unless held back): during the writing pass it waits, without
  // rendering, while `up_to` frames are done. None: not finished yet.
  static std::expected<std::optional<Bounced>, EngineError> step_up_to(Bounce& job, std::uint64_t up_to,
                                                                      Clock::time_point deadline);

  // Completes the file and renames it over the target; called by `run` and
  // `step_up_to` at the end of the writing pass.
  static std::expected<Bounced, EngineError> finish(Bounce& job);

  // The completed fraction, 0 to 1; each pass of a normalised export gets half.
  static float progress(const Bounce& job) noexcept;

  Bounce(Bounce&&) noexcept;
  Bounce& operator=(Bounce&&) noexcept;
  Bounce(const Bounce&) = delete;
  Bounce& operator=(const Bounce&) = delete;
  // An unfinished job cancels its export: the encoder is dropped and the part file removed.
  ~Bounce();

  const std::filesystem::path& path() const noexcept { return path_; }
  std::filesystem::path part_path() const { return part_ ? part_->path() : std::filesystem::path(); }
  std::size_t channel_count() const noexcept { return channel_count_; }
  std::uint64_t done() const noexcept { return done_; }
  std::uint64_t length() const noexcept { return length_; }
  float gain() const noexcept { return gain_; }
  bool measuring() const noexcept { return measuring_; }
  // The first sample of the exported range.
  std::int64_t range_start() const noexcept { return start_; }
  // The renderer still waits for hosted instruments before its first block.
  bool settling() const noexcept { return render_.settling(); }

 private:
  Bounce(Snapshot session, BounceSource source, davud_mix::offline::RangeRender render);

  struct CheckedReads;

  // One block of the loop; at the end of the writing pass, finish's result.
  std::expected<std::optional<Bounced>, EngineError> step();
  EngineError write_error(const std::string& text) const;
  // The render of the job's pass, its reads checked as it goes.
  void begin_render();
  // Starts the job again from its first block, with the audio its reads
  // found damaged made again; the failure naming the file where it cannot be.
  std::expected<void, EngineError> start_again();

  BounceSource source_;
  BounceFormat format_;
  bool fold_down_ = false;
  std::shared_ptr<CheckedReads> reads_;
  int read_again_ = 0;  // times the job started again
  davud_mix::offline::RangeRender render_;
  std::filesystem::path path_;
  // The part file inside the target's opened folder, removed when dropped
  // unless renamed; declared before the encoder so that the encoder closes
  // its copy of the descriptor first.
  std::optional<davud_anchored::Temporary> part_;
  davud_anchored::WriteNote noted_;  // the part's folder, swept at the next start should the export be killed
  std::vector<std::vector<float>> channels_;
  std::vector<std::span<const float>> views_;
  // The loudness of what is written, measured beside the render.
  std::optional<LoudnessFeed> meter_;
  std::optional<davud_audio_io::FileEncoder> encoder_;
  // The descriptors the export writes through (the encoder's copy and the
  // part's own), and the count of descriptors plug-ins' calls took before
  // they were opened: a write that fails on one a plug-in took names it.
  int written_fd_ = -1;
  int part_fd_ = -1;
  std::uint64_t takings_before_ = 0;
  Snapshot session_;
  std::int64_t start_ = 0;
  std::int64_t end_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t done_ = 0;
  float gain_ = 1.0F;
  float peak_ = 0.0F;
  std::optional<davud_model::mixer::ChannelFormat> fold_from_;
  std::size_t channel_count_ = 2;
  bool normalize_ = false;
  bool measuring_ = false;
};

}  // namespace davud_engine::io
