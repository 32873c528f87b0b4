#pragma once
// The recording device of the application: the input stream of the chosen
// device (running for monitoring while the recorder lives) and, on demand,
// takes recorded by a "take writer" thread into 32-bit float WAV files.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "davud/model/ids.h"
#include "davud/playback/backend.h"
#include "davud/playback/devices.h"
#include "davud/playback/input_ring.h"
#include "davud/playback/record_shared.h"
#include "davud/playback/take_writer.h"

namespace davud_playback::record {

struct RecordTrouble {
  enum class Kind : std::uint8_t {
    Input,  // the input stream is unusable: the owner drops the recorder
    Write,  // a take file failed: the owner stops the transport, keeps the recorder
  };
  Kind kind = Kind::Input;
  std::string text;
  // For a window in another language: `text` as its English form, the
  // input's name standing for %D (empty for a take file's failure, whose
  // text names the file and the system's own words).
  std::string form;
  std::string device;
  friend bool operator==(const RecordTrouble&, const RecordTrouble&) = default;
};

// One armed track: its take's channel map and path.
struct ArmedTake {
  davud_model::TrackId track;
  std::vector<std::uint64_t> channels;
  std::filesystem::path path;
};

struct RecorderOptions {
  // Capture ring size in samples; none: four seconds of input.
  std::optional<std::uint64_t> ring_samples;
  // Observes the take writer loop (see write_takes).
  PassHook after_pass;
};

class Recorder {
 public:
  static std::expected<Recorder, std::string> open_with(const devices::AudioConfig& config,
                                                        const devices::AudioBackend& backend,
                                                        RecorderOptions options = {});

  Recorder(Recorder&&) noexcept = default;
  Recorder& operator=(Recorder&&) noexcept = default;
  ~Recorder();

  std::expected<void, std::string> arm(std::vector<ArmedTake> takes);
  TakesResult finish();
  std::uint64_t lost_ms() const;
  // Times the audio system itself lost input (its driver's flag: a late JACK
  // cycle, an overflow) since the take was armed: input missing although the
  // take writer kept up.
  std::uint64_t overruns() const;
  std::optional<RecordTrouble> trouble();
  std::optional<LiveTake> live_take(davud_model::TrackId track);

  const std::shared_ptr<InputRing>& monitor() const { return monitor_; }
  const std::shared_ptr<Shared>& shared() const { return shared_; }
  const std::string& name() const { return name_; }
  std::uint64_t channels() const { return channels_; }
  std::uint32_t rate() const { return rate_; }
  bool armed() const { return running_.has_value(); }

 private:
  Recorder() = default;

  std::unique_ptr<devices::Stream> stream_;
  std::string name_;
  std::optional<WriterRun> running_;
  std::uint64_t overruns_at_arm_ = 0;
  std::uint64_t seen_calls_ = 0;
  std::chrono::steady_clock::time_point seen_at_{};
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<InputRing> monitor_;
  std::uint64_t channels_ = 1;
  std::uint32_t rate_ = 0;
  PassHook after_pass_;
};

}  // namespace davud_playback::record
