/*
 * Opens an audio input and records it into takes. open_with() picks a device and a configuration
 * and starts the stream at once, so samples may arrive before anything is recorded. arm() creates
 * one writer per take and hands them to a thread that works on the Shared state the stream was
 * built with; finish() ends that pass and returns its result. trouble() is meant to be polled
 * during a pass, because it measures silence between its own calls.
 */
#include "davud/playback/recorder.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "davud/playback/input_feed.h"
#include "log.h"

namespace davud_playback::record {

namespace {

// Saturates instead of wrapping, so an oversized product cannot turn into a tiny ring. The builtin
// returns true on overflow and the result is then UINT64_MAX.
std::uint64_t product_or_max(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

// 16-bit and 32-bit integer input is opened as it is; every other format is opened as 32-bit
// float.
devices::SampleFormat stream_format(devices::SampleFormat format) {
  if (format == devices::SampleFormat::I16 || format == devices::SampleFormat::I32) return format;
  return devices::SampleFormat::F32;
}

}  // namespace

// Nothing is kept on failure: the Recorder is filled in only once the stream is running, and each
// earlier exit returns just a message.
std::expected<Recorder, std::string> Recorder::open_with(const devices::AudioConfig& config,
                                                         const devices::AudioBackend& backend,
                                                         RecorderOptions options) {
  auto system = devices::host(backend, config.system);
  devices::DevicePtr dev = system ? devices::device(*system, config.input, false) : nullptr;
  if (!dev) return std::unexpected(std::string("no audio input device"));
  std::string name = devices::device_name(*dev).value_or("Input");

  // A failed listing is not an error here. The ranges stay empty, and the device's default
  // configuration can still be used below.
  std::vector<devices::ConfigRange> ranges;
  if (dev->is_capture()) {
    if (auto listed = dev->input_ranges()) ranges = std::move(*listed);
  }
  // The choice goes in this order: a configuration at the requested rate, then the device's
  // default if its sample format is ranked, then a supported format at the default's rate and
  // channel count.
  std::optional<devices::SupportedConfig> chosen;
  if (config.sample_rate) chosen = pick_input_config(ranges, *config.sample_rate);
  if (!chosen) {
    if (!dev->is_capture()) return std::unexpected(std::string("Device does not support input"));
    auto fallback = dev->default_input_config();
    if (!fallback) return std::unexpected(fallback.error());
    if (devices::format_rank(fallback->format)) {
      chosen = *fallback;
    } else {
      chosen = devices::supported_format_config(ranges, fallback->sample_rate, fallback->channels);
      if (!chosen) {
        return std::unexpected(std::string("unsupported input sample format ") +
                               devices::format_name(fallback->format));
      }
    }
  }
  devices::StreamConfig stream_config{chosen->channels, chosen->sample_rate, std::nullopt};
  // The requested size is set only if buffer_size() accepts it for this configuration; otherwise
  // it stays unset and the device decides.
  if (devices::buffer_size(config.buffer_size, chosen->buffer)) stream_config.buffer_frames = config.buffer_size;

  // At least 1, as this count scales the ring size here and later the milliseconds of lost input.
  const std::uint64_t channels = std::max<std::uint64_t>(chosen->channels, 1);
  // Without an explicit size the ring has room for four seconds of interleaved samples: 48000 Hz
  // and 2 channels give 48000 * 2 * 4 = 384000.
  const std::uint64_t ring =
      options.ring_samples.value_or(product_or_max(std::uint64_t{chosen->sample_rate} * channels, 4));
  auto shared = std::make_shared<Shared>(ring);
  auto monitor = InputRing::make(chosen->channels, chosen->sample_rate);
  const auto format = stream_format(chosen->format);

  auto stream = build_input(*dev, stream_config, format, shared, monitor);
  // Only a fixed buffer size earns a second attempt, and only one: the same configuration without
  // that size.
  if (!stream && stream_config.buffer_frames) {
    log_detail::warn(log_detail::kRecord, "cannot open the input with buffer Fixed(" +
                                              std::to_string(*stream_config.buffer_frames) + "): " + stream.error() +
                                              "; using the device default");
    stream_config.buffer_frames.reset();
    stream = build_input(*dev, stream_config, format, shared, monitor);
  }
  if (!stream) return std::unexpected(stream.error());
  if (auto started = (*stream)->start(); !started) return std::unexpected(started.error());

  Recorder recorder;
  recorder.stream_ = std::move(*stream);
  recorder.name_ = std::move(name);
  // The silence check in trouble() counts from here, not from the clock's zero point, until a
  // first change is seen.
  recorder.seen_at_ = std::chrono::steady_clock::now();
  recorder.shared_ = std::move(shared);
  recorder.monitor_ = std::move(monitor);
  recorder.channels_ = channels;
  recorder.rate_ = chosen->sample_rate;
  recorder.after_pass_ = std::move(options.after_pass);
  return recorder;
}

// A pass still running is finished here and its result dropped; a std::thread destroyed while
// joinable would end the program.
Recorder::~Recorder() {
  if (running_) finish();
}

// All or nothing: every writer is created before the shared state is touched, so a take that
// cannot be created leaves the recorder as it was. A second pass is refused until the first is
// finished.
std::expected<void, std::string> Recorder::arm(std::vector<ArmedTake> takes) {
  if (running_) return std::unexpected(std::string("already recording"));
  std::vector<TakeWriter> writers;
  for (auto& take : takes) {
    auto writer = TakeWriter::create(take.track, std::move(take.channels), std::move(take.path), rate_);
    if (!writer) {
      // The takes made for this pass hold nothing yet: none is left behind.
      for (auto& made : writers) made.remove();
      return std::unexpected(writer.error());
    }
    writers.push_back(std::move(*writer));
  }
  WriterRun running;
  // The live handles are collected now, because the writers move into the thread below.
  for (const auto& writer : writers) running.live.emplace_back(writer.track(), writer.live());
  // Input that arrived between opening and arming is skipped: the pass starts at what the ring has
  // written so far.
  shared_->ring.set_taken(shared_->ring.written());
  {
    // A message left from an earlier pass would otherwise be reported by trouble() as this one's.
    std::lock_guard lock(shared_->message_mutex);
    shared_->message.reset();
  }
  overruns_at_arm_ = stream_ ? stream_->overruns() : 0;
  // Raised before the recording flag, with release order, so that whoever sees the flag through an
  // acquire load also sees the new arming count.
  shared_->arming.fetch_add(1, std::memory_order_release);
  shared_->recording.store(true, std::memory_order_release);
  running.result = std::make_shared<TakesResult>();
  try {
    // The thread holds its own reference to the shared state and copies of the rest, never the
    // Recorder itself, which can therefore be moved while a pass runs.
    running.thread = std::thread([shared = shared_, writers = std::move(writers), result = running.result,
                                  channels = channels_, hook = after_pass_]() mutable {
      pthread_setname_np(pthread_self(), "take writer");
      *result = write_takes(*shared, std::move(writers), channels, hook);
    });
  } catch (const std::system_error& error) {
    // Without a thread there is no pass: the flag goes back and running_ stays unset, so arm() can
    // be called again.
    shared_->recording.store(false);
    return std::unexpected(error.code().message());
  }
  running_ = std::move(running);
  return {};
}

TakesResult Recorder::finish() {
  if (!shared_) return {};
  // Read before the writer is finished, so overruns that happen during the wrap-up are not counted
  // against the take.
  const std::uint64_t dropped = overruns();
  TakesResult out = finish_writer(*shared_, running_, channels_, rate_, "input");
  // The take writer kept up, but the audio system did not: that is the cause to name.
  if (!out.error && dropped > 0) {
    out.error = "the audio system fell behind " + std::to_string(dropped) + (dropped == 1 ? " time" : " times") +
                " during the take, so input may be missing there";
  }
  return out;
}

// The stream counts from its opening, so the count at arming is taken off: 3 then and 5 now means
// 2 in this pass. A count below the baseline gives 0 rather than wrapping.
std::uint64_t Recorder::overruns() const {
  const std::uint64_t now = stream_ ? stream_->overruns() : 0;
  return now > overruns_at_arm_ ? now - overruns_at_arm_ : 0;
}

std::uint64_t Recorder::lost_ms() const {
  return shared_ ? lost_millis(shared_->ring.lost(), channels_, rate_) : 0;
}

// Causes are checked from the most specific to the least: a writer's message, the stream's state,
// then silence. A message is handed out once, while a bad stream state is reported on every call
// as long as it lasts.
std::optional<RecordTrouble> Recorder::trouble() {
  if (!shared_) return std::nullopt;
  {
    std::lock_guard lock(shared_->message_mutex);
    if (shared_->message) {
      RecordTrouble trouble{RecordTrouble::Kind::Write, std::move(*shared_->message)};
      shared_->message.reset();
      return trouble;
    }
  }
  switch (shared_->stream_state()) {
    case StreamState::Unavailable:
      return RecordTrouble{RecordTrouble::Kind::Input, "\u201c" + name_ + "\u201d is unavailable", "%D is unavailable",
                           name_};
    case StreamState::Faulted:
      return RecordTrouble{RecordTrouble::Kind::Input, "the audio input hit an internal error (see the log)",
                           "the audio input hit an internal error (see the log)", ""};
    case StreamState::Running: break;
  }
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t calls = shared_->callbacks.load();
  // The clock restarts whenever callbacks have arrived since the last call, and on each call
  // outside a recording. If the count last moved at the call at 10.0 s, a call at 11.9 s finds
  // nothing and one at 12.0 s reports the silence.
  if (!(calls == seen_calls_ && shared_->recording.load())) {
    seen_calls_ = calls;
    seen_at_ = now;
  }
  if (now - seen_at_ >= std::chrono::seconds(2)) {
    return RecordTrouble{RecordTrouble::Kind::Input, "\u201c" + name_ + "\u201d stopped sending audio",
                         "%D stopped sending audio", name_};
  }
  return std::nullopt;
}

std::optional<LiveTake> Recorder::live_take(davud_model::TrackId track) { return live_take_of(running_, track); }

}  // namespace davud_playback::record
