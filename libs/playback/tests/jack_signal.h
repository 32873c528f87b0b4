#pragma once
// A known many-channel signal played into a JACK server by a client of the
// test, and the judgement of a recording of it: which frames arrived, in
// which order, and where the sequence broke.
//
// Frame k of channel c carries ((k + 1) × (2c + 1) mod 2^24) / 2^24: exact
// in 32-bit float, never silent, different on every channel, so a frame that
// moved, repeated, went missing or landed on the wrong channel shows.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace playback_test {

inline float signal_sample(std::uint64_t frame, std::uint64_t channel) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << 24) - 1;
  return static_cast<float>(((frame + 1) * (2 * channel + 1)) & kMask) / 16777216.0F;
}

// A JACK client with `channels` output ports out_1.. that plays frames
// 0..total-1 of the signal once started, silence before and after.
class SignalFeeder {
 public:
  SignalFeeder(const std::string& name, std::size_t channels, std::uint64_t total) : total_(total) {
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client_) return;
    for (std::size_t c = 0; c < channels; ++c) {
      const std::string port = "out_" + std::to_string(c + 1);
      ports_.push_back(jack_port_register(client_, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    }
    jack_set_process_callback(client_, &SignalFeeder::process, this);
    jack_set_xrun_callback(client_, &SignalFeeder::on_xrun, this);
    if (jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~SignalFeeder() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  SignalFeeder(const SignalFeeder&) = delete;
  SignalFeeder& operator=(const SignalFeeder&) = delete;

  jack_client_t* client() const { return client_; }
  void start() { playing_.store(true); }
  std::uint64_t fed() const { return fed_.load(); }
  bool done() const { return fed() >= total_; }
  // Cycles the server reported late (its xruns), as every client hears them.
  std::uint64_t xruns() const { return xruns_.load(); }

 private:
  static int on_xrun(void* arg) {
    static_cast<SignalFeeder*>(arg)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<SignalFeeder*>(arg);
    const std::uint64_t from = self->fed_.load(std::memory_order_relaxed);
    const bool on = self->playing_.load(std::memory_order_relaxed);
    const std::uint64_t count = on ? std::min<std::uint64_t>(frames, self->total_ - from) : 0;
    for (std::size_t c = 0; c < self->ports_.size(); ++c) {
      auto* out = static_cast<float*>(jack_port_get_buffer(self->ports_[c], frames));
      for (jack_nframes_t i = 0; i < frames; ++i) out[i] = i < count ? signal_sample(from + i, c) : 0.0F;
    }
    self->fed_.store(from + count, std::memory_order_relaxed);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  std::vector<jack_port_t*> ports_;
  std::uint64_t total_ = 0;
  std::atomic<bool> playing_{false};
  std::atomic<std::uint64_t> fed_{0};
  std::atomic<std::uint64_t> xruns_{0};
};

// What a recording of `fed` signal frames holds, one sample list per channel.
struct SignalJudgement {
  std::uint64_t frames = 0;      // frames of the recording (the shortest channel's)
  std::uint64_t arrived = 0;     // signal frames present, each once and in order
  std::uint64_t missing = 0;     // signal frames absent from the recording
  std::uint64_t backwards = 0;   // frames that repeat or precede the frame before them
  std::uint64_t mismatched = 0;  // samples that are not their frame's value on their channel
  std::uint64_t uneven = 0;      // channels whose length differs from the first's
  std::vector<std::uint64_t> mismatched_at;  // the first recording frames holding such samples
  // Recording frames where the sequence breaks: a jump, a repeat or inserted silence.
  std::vector<std::uint64_t> breaks;

  bool exact() const { return missing == 0 && backwards == 0 && mismatched == 0 && uneven == 0 && breaks.empty(); }
};

inline SignalJudgement judge_signal(const std::vector<std::vector<float>>& channels, std::uint64_t fed) {
  SignalJudgement out;
  if (channels.empty()) {
    out.missing = fed;
    return out;
  }
  out.frames = channels.front().size();
  for (const auto& channel : channels) {
    out.frames = std::min<std::uint64_t>(out.frames, channel.size());
    if (channel.size() != channels.front().size()) ++out.uneven;
  }
  // Channel 0 names the frame: its sample × 2^24 − 1 (silence names none).
  constexpr std::int64_t kNone = -1;
  auto frame_of = [&](std::uint64_t t) -> std::int64_t {
    const double scaled = static_cast<double>(channels.front()[t]) * 16777216.0;
    if (scaled < 1.0 || scaled != std::floor(scaled)) return kNone;
    const auto k = static_cast<std::int64_t>(scaled) - 1;
    return static_cast<std::uint64_t>(k) < fed ? k : kNone;
  };
  std::int64_t latest = kNone;    // the latest signal frame seen
  std::int64_t previous = kNone;  // the signal frame of the recording frame before
  bool gap = false;               // inside a run of silence after the signal began
  for (std::uint64_t t = 0; t < out.frames; ++t) {
    const std::int64_t k = frame_of(t);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const float expected = k == kNone ? 0.0F : signal_sample(static_cast<std::uint64_t>(k), c);
      if (channels[c][t] == expected) continue;
      ++out.mismatched;
      if (out.mismatched_at.size() < 16 && (out.mismatched_at.empty() || out.mismatched_at.back() != t)) {
        out.mismatched_at.push_back(t);
      }
    }
    if (k == kNone) {
      if (latest != kNone && latest + 1 < static_cast<std::int64_t>(fed) && !gap) {
        out.breaks.push_back(t);
        gap = true;
      }
      continue;
    }
    // One break for each jump, each repeated run and each silence.
    if (!gap && (previous == kNone ? k != 0 : k != previous + 1)) out.breaks.push_back(t);
    gap = false;
    previous = k;
    if (k <= latest) {
      ++out.backwards;
    } else {
      ++out.arrived;
      latest = k;
    }
  }
  out.missing = fed - std::min(fed, out.arrived);
  return out;
}

}  // namespace playback_test
