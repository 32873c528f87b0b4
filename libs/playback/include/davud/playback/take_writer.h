#pragma once
// Take files: 32-bit float WAV files written while recording, and the loop of
// the "take writer" and "bus take writer" threads that drains a capture ring
// into them. A take file always starts with a complete header (rewritten in
// place at most once a second and at the end) followed directly by whole
// interleaved frames, so that a crash leaves a file that recovery can repair;
// until it is complete it stands under a hidden name of its own, so that no
// file under a take's name is ever torn.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"
#include "davud/model/ids.h"
#include "davud/playback/record_shared.h"

namespace davud_playback::record {

// One (minimum, maximum) pair per 128 frames of each take channel, for the
// waveform drawn under a running take.
struct PeakLists {
  static constexpr std::uint64_t kFramesPerPair = 128;
  static constexpr std::uint64_t kMaxFrames = std::uint64_t{1} << 29;  // 4,194,304 pairs

  std::mutex mutex;
  std::vector<std::vector<std::pair<float, float>>> channels;
};

// The locked peak lists of a running take; the take writer waits while the
// caller holds it, so hold it only while drawing.
struct LiveTake {
  std::unique_lock<std::mutex> lock;
  const std::vector<std::vector<std::pair<float, float>>>* channels = nullptr;
};

// Frames each bus take drops from its start (the engine's latency), written
// by the output callback before its first captured block.
struct TakeOffsets {
  explicit TakeOffsets(std::size_t count) : values(count) {}
  std::vector<std::atomic<std::uint64_t>> values;
};

// A finished take that holds audio.
struct Take {
  davud_model::TrackId track;
  std::filesystem::path path;
  // The file it was written through, kept open for reading it back: its
  // folder may have been moved, or swapped for a link, since it was made.
  std::shared_ptr<const davud_anchored::Descriptor> file;
  // The same take: its track and its path.
  friend bool operator==(const Take& a, const Take& b) { return a.track == b.track && a.path == b.path; }
};

struct TakesResult {
  std::vector<Take> takes;
  std::optional<std::string> error;
};

// A take writer thread at work, as its recorder holds it.
struct WriterRun {
  std::thread thread;
  std::shared_ptr<TakesResult> result;  // filled by the thread before it ends
  std::vector<std::pair<davud_model::TrackId, std::shared_ptr<PeakLists>>> live;
};

// Milliseconds of `lost` samples of `channels` channels at `rate`.
std::uint64_t lost_millis(std::uint64_t lost, std::uint64_t channels, std::uint32_t rate);

// Ends a recording: stops the capture, waits for the writer and gives its
// takes. Samples the ring had to drop are reported as "<ms> ms of <what>
// lost: the disk was too slow" unless the writer already failed.
TakesResult finish_writer(Shared& shared, std::optional<WriterRun>& run, std::uint64_t channels, std::uint32_t rate,
                          std::string_view what);

// The peaks of `track`'s take while it records, locked for reading.
std::optional<LiveTake> live_take_of(std::optional<WriterRun>& run, davud_model::TrackId track);

class TakeWriter {
 public:
  // Creates the file with a 0-frame header under the hidden name of a kept
  // file (davud/anchored/kept_file.h) beside `path`, never over an existing
  // one: it takes `path` when it is complete (name()).
  // `channels` maps take channel j to input channel channels[j].
  static std::expected<TakeWriter, std::string> create(davud_model::TrackId track, std::vector<std::uint64_t> channels,
                                                       std::filesystem::path path, std::uint32_t rate);

  TakeWriter(TakeWriter&& other) noexcept;
  TakeWriter& operator=(TakeWriter&& other) noexcept;
  TakeWriter(const TakeWriter&) = delete;
  TakeWriter& operator=(const TakeWriter&) = delete;
  ~TakeWriter();

  // Rewrites the header for the frames written so far; a failure is kept in error().
  void write_header();
  // Appends this take's channels of the whole frames in `samples` (c interleaved channels).
  void write(std::span<const float> samples, std::uint64_t c);
  // Closes the file now (the destructor would too).
  void close();
  // A second descriptor of the file, for reading it back after it is closed;
  // none when it is closed already.
  std::shared_ptr<const davud_anchored::Descriptor> reader() const;
  // Removes the file, not yet named, from the folder it was made in.
  void remove();
  // Gives the complete file its name `path` in the folder it was made in,
  // never over a file there; a failure is kept in error() (the file stays
  // readable through reader()).
  void name();

  const std::optional<std::string>& error() const { return error_; }
  std::uint64_t frames() const { return frames_; }
  const std::filesystem::path& path() const { return path_; }
  davud_model::TrackId track() const { return track_; }
  const std::shared_ptr<PeakLists>& live() const { return live_; }
  void set_offsets(std::shared_ptr<TakeOffsets> offsets, std::uint64_t index) {
    offsets_ = std::move(offsets);
    index_ = index;
  }

 private:
  TakeWriter() = default;
  void fail(const std::string& text);

  std::vector<std::uint64_t> channels_;
  std::filesystem::path path_;
  std::optional<davud_anchored::Folder> folder_;  // the folder the take was made in
  std::optional<std::string> error_;
  std::shared_ptr<PeakLists> live_;
  davud_model::TrackId track_;
  davud_anchored::Descriptor fd_;
  std::uint64_t frames_ = 0;
  std::shared_ptr<TakeOffsets> offsets_;
  std::uint64_t index_ = 0;
  std::uint64_t skip_ = 0;
  std::uint32_t rate_ = 0;
  std::vector<std::uint8_t> bytes_;  // reused between passes
};

// Observes the take writer loop after each pass; lets a test make a pass fail.
using PassHook = std::function<void()>;

// The body of a take writer thread: drains the ring every 10 ms while
// recording, makes one last pass after recording stops, finalises the
// headers, gives each take with frames its name and deletes takes without
// frames. When the loop itself fails, the
// headers are still finalised, every take with frames is kept, and the
// failure is returned (and published to the recorder) as the error.
TakesResult write_takes(Shared& shared, std::vector<TakeWriter> writers, std::uint64_t channels,
                        const PassHook& after_pass = {});

}  // namespace davud_playback::record
