/*
 * Records mixer buses into take files while the session plays. arm() opens one take per bus,
 * starts the thread that runs write_takes() and returns two halves: a recorder that ends the pass
 * through finish(), and a tap whose capture() copies each rendered block into the ring. The halves
 * meet only in the Shared block; the tap and the writers also share the table of start offsets.
 * All buses lie side by side in one interleaved frame, in the order given to arm(), and both the
 * writers' channel maps and capture() depend on that order.
 */
#include "davud/playback/bus_recorder.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "davud/playback/recorder.h"

namespace davud_playback::record {

namespace {

// Saturates instead of wrapping, so an oversized product cannot turn into a small count.
std::uint64_t bus_product_or_max(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

}  // namespace

// A bus of 0 channels is recorded as one channel. When a take cannot be created or the thread
// cannot start, the error comes back and no tap is handed out.
std::expected<BusRecorder::Armed, std::string> BusRecorder::arm(std::vector<BusTake> buses, std::uint32_t rate,
                                                                std::uint64_t block, PassHook after_pass) {
  std::uint64_t total = 0;
  for (const auto& b : buses) total += std::max<std::uint64_t>(b.channels, 1);
  // Four seconds of samples: two stereo buses at 48000 Hz ask for 4 * 4 * 48000 = 768000.
  auto shared = std::make_shared<Shared>(bus_product_or_max(bus_product_or_max(total, 4), rate));
  auto offsets = std::make_shared<TakeOffsets>(buses.size());
  auto tap = std::make_unique<BusTap>();
  std::vector<TakeWriter> writers;
  std::uint64_t first = 0;
  for (std::size_t i = 0; i < buses.size(); ++i) {
    const std::uint64_t n = std::max<std::uint64_t>(buses[i].channels, 1);
    std::vector<std::uint64_t> map(n);
    // With two stereo buses, the first take reads frame channels 0 and 1, the second 2 and 3.
    for (std::uint64_t j = 0; j < n; ++j) map[j] = first + j;
    auto writer = TakeWriter::create(buses[i].track, std::move(map), std::move(buses[i].path), rate);
    if (!writer) {
      // The takes made for this pass hold nothing yet: none is left behind.
      for (auto& made : writers) made.remove();
      return std::unexpected(writer.error());
    }
    // Index i must stay the bus's place in tap->buses_, since capture() stores that bus's offset
    // under the same index.
    writer->set_offsets(offsets, i);
    writers.push_back(std::move(*writer));
    tap->buses_.emplace_back(buses[i].bus, n);
    first += n;
  }
  WriterRun running;
  // Collected now because the writers move into the thread below.
  for (const auto& writer : writers) running.live.emplace_back(writer.track(), writer.live());
  running.result = std::make_shared<TakesResult>();
  // Set before the thread starts: a writer loop that found it false would take the recording for
  // finished.
  shared->recording.store(true, std::memory_order_release);
  try {
    running.thread = std::thread([shared, writers = std::move(writers), result = running.result,
                                  channels = std::max<std::uint64_t>(total, 1),
                                  hook = std::move(after_pass)]() mutable {
      pthread_setname_np(pthread_self(), "bus take writer");
      *result = write_takes(*shared, std::move(writers), channels, hook);
    });
  } catch (const std::system_error& error) {
    shared->recording.store(false);
    return std::unexpected(error.code().message());
  }
  // Allocated here so that capture() can fill it without allocating; it bounds how many frames one
  // call copies.
  tap->scratch_.assign(std::max<std::uint64_t>(total, 1) * std::max<std::uint64_t>(block, 1), 0.0F);
  tap->shared_ = shared;
  tap->offsets_ = offsets;

  Armed armed{BusRecorder{}, std::move(tap)};
  armed.recorder.running_ = std::move(running);
  armed.recorder.shared_ = std::move(shared);
  armed.recorder.channels_ = std::max<std::uint64_t>(total, 1);
  armed.recorder.rate_ = rate;
  return armed;
}

BusRecorder::~BusRecorder() {
  // Also needed for the thread itself: destroying a joinable std::thread terminates the program.
  if (running_) finish();
}

TakesResult BusRecorder::finish() {
  if (!shared_) return {};
  return finish_writer(*shared_, running_, channels_, rate_, "a bus");
}

std::optional<LiveTake> BusRecorder::live_take(davud_model::TrackId track) { return live_take_of(running_, track); }

void BusTap::capture(const BusOutputs& engine, std::int64_t position, std::uint64_t frames) noexcept {
  if (!shared_ || !shared_->recording.load(std::memory_order_acquire)) return;
  std::uint64_t e = 0;
  for (const auto& b : buses_) e += b.second;
  e = std::max<std::uint64_t>(e, 1);
  if (!started_) {
    started_ = true;
    if (position >= start) {
      // A first block past `start` records how far it is late, in samples and capped at 480000
      // frames: start 1000, position 1512 and two channels give 1024.
      const auto lead = std::min<std::uint64_t>(static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(start),
                                                480000);
      pending_ = bus_product_or_max(e, lead);
    } else {
      pending_ = 0;
    }
    const std::size_t count = std::min(offsets_ ? offsets_->values.size() : 0, buses_.size());
    // Stored before the first push. A bus fed by an aux with track latency 256 and bus latency 64
    // gets 320; a bus without output gets 0.
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t offset = 0;
      if (engine.output(buses_[i].first)) {
        offset = engine.track_latency();
        if (engine.bus_latency_applies(buses_[i].first)) offset += engine.bus_latency();
      }
      offsets_->values[i].store(offset, std::memory_order_relaxed);
    }
  }
  const std::uint64_t n = std::min<std::uint64_t>(scratch_.size() / e, frames);
  std::uint64_t s = 0;
  for (const auto& [bus, c] : buses_) {
    const auto out = engine.output(bus);
    const std::size_t g = out ? out->channels : 0;
    // Missing channels and frames past a buffer's end read as silence. Call it only when `out`
    // holds a value.
    auto channel_at = [&](std::size_t k, std::uint64_t t) -> float {
      if (k >= out->buffers.size()) return 0.0F;
      const auto& buffer = out->buffers[k];
      return t < buffer.size() ? buffer[t] : 0.0F;
    };
    for (std::uint64_t t = 0; t < n; ++t) {
      float* frame = scratch_.data() + e * t + s;
      if (!out || g == 0) {
        std::fill_n(frame, c, 0.0F);
      } else if (c < g) {
        // A take narrower than its bus gets the average in each channel: 0.4 and 0.2 into mono
        // give 0.3.
        float sum = 0.0F;
        for (std::size_t k = 0; k < g; ++k) sum += channel_at(k, t);
        std::fill_n(frame, c, sum / static_cast<float>(g));
      } else {
        // A wider take repeats the last bus channel, so a mono bus fills both sides of a stereo
        // take.
        for (std::uint64_t j = 0; j < c; ++j) frame[j] = channel_at(std::min<std::size_t>(j, g - 1), t);
      }
    }
    s += c;
  }
  shared_->callbacks.fetch_add(1, std::memory_order_relaxed);
  shared_->ring.push(std::span<const float>(scratch_.data(), e * n), pending_);
}

}  // namespace davud_playback::record
