#pragma once
// Bus recording: the outputs of mixer buses, as the engine renders them while
// playing, recorded into one take per bus. The BusTap runs on the output
// callback and interleaves the recorded buses into one capture ring; the
// BusRecorder owns the "bus take writer" thread that drains it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "davud/model/ids.h"
#include "davud/playback/record_shared.h"
#include "davud/playback/take_writer.h"

namespace davud_playback::record {

// One bus's output of the block just rendered.
struct BusOutput {
  std::span<const std::vector<float>> buffers;  // one per channel, each with its length
  std::size_t channels = 0;
};

// What the tap reads of the engine that has just rendered a block.
class BusOutputs {
 public:
  virtual ~BusOutputs() = default;
  virtual std::optional<BusOutput> output(davud_model::BusId bus) const = 0;
  // The delay by which the engine aligns the tracks, in frames.
  virtual std::uint64_t track_latency() const = 0;
  // The further delay of the buses it applies to.
  virtual std::uint64_t bus_latency() const = 0;
  virtual bool bus_latency_applies(davud_model::BusId bus) const = 0;
};

class BusTap {
 public:
  // Called on the output callback after every rendered block while playing.
  void capture(const BusOutputs& engine, std::int64_t position, std::uint64_t frames) noexcept;

  std::int64_t start = 0;  // timeline position where the recording begins; set by the UI

  std::span<const std::pair<davud_model::BusId, std::uint64_t>> buses() const { return buses_; }
  std::uint64_t pending() const noexcept { return pending_; }
  const std::shared_ptr<TakeOffsets>& offsets() const { return offsets_; }

 private:
  friend class BusRecorder;
  std::vector<std::pair<davud_model::BusId, std::uint64_t>> buses_;
  std::vector<float> scratch_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<TakeOffsets> offsets_;
  std::uint64_t pending_ = 0;
  bool started_ = false;
};

// One recorded bus: the take's track, the bus, its channel count and path.
struct BusTake {
  davud_model::TrackId track;
  davud_model::BusId bus;
  std::uint64_t channels = 0;
  std::filesystem::path path;
};

class BusRecorder {
 public:
  struct Armed;
  static std::expected<Armed, std::string> arm(std::vector<BusTake> buses, std::uint32_t rate, std::uint64_t block,
                                               PassHook after_pass = {});

  BusRecorder(BusRecorder&&) noexcept = default;
  BusRecorder& operator=(BusRecorder&&) noexcept = default;
  ~BusRecorder();

  TakesResult finish();
  std::optional<LiveTake> live_take(davud_model::TrackId track);

  const std::shared_ptr<Shared>& shared() const { return shared_; }
  std::uint64_t channels() const { return channels_; }

 private:
  BusRecorder() = default;
  std::optional<WriterRun> running_;
  std::shared_ptr<Shared> shared_;
  std::uint64_t channels_ = 1;
  std::uint32_t rate_ = 0;
};

struct BusRecorder::Armed {
  BusRecorder recorder;
  std::unique_ptr<BusTap> tap;
};

}  // namespace davud_playback::record
