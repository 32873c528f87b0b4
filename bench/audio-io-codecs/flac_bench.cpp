// FLAC encoding speed and size: our encoder against libFLAC, the reference
// encoder behind the `flac` program, at its levels 5 (the default) and 0 (the
// fastest), on the same ten seconds of music-like stereo at 44.1 kHz.
// Counters: `ratio` is encoded size over 16-bit PCM size; bytes/s are PCM bytes.

#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "davud/audio-io/flac.h"
#include "davud/audio-io/pcm.h"

namespace flac_bench_detail {

using davud_audio_io::AudioBuffer;

constexpr std::uint32_t RATE = 44'100;
constexpr std::size_t FRAMES = RATE * 10;

// Chords of decaying plucked notes with a few harmonics, a soft noise floor,
// and the two channels panned apart: closer to music than a pure tone.
AudioBuffer music_like() {
  AudioBuffer buffer = AudioBuffer::make(RATE, 2, FRAMES);
  const double notes[] = {110.0, 164.8, 220.0, 277.2, 329.6, 440.0};
  std::uint32_t noise = 12345;
  for (std::size_t t = 0; t < FRAMES; ++t) {
    const double seconds = static_cast<double>(t) / RATE;
    double left = 0.0;
    double right = 0.0;
    for (std::size_t n = 0; n < std::size(notes); ++n) {
      const double onset = 0.4 * static_cast<double>(n) + std::floor(seconds / 2.4) * 2.4;
      const double age = seconds - onset;
      if (age < 0) continue;
      const double envelope = std::exp(-3.0 * age);
      double note = 0.0;
      for (int h = 1; h <= 4; ++h) note += std::sin(2 * std::numbers::pi * notes[n] * h * seconds) / (h * h);
      const double pan = static_cast<double>(n) / (std::size(notes) - 1);
      left += 0.12 * envelope * note * (1.0 - pan);
      right += 0.12 * envelope * note * pan;
    }
    noise = noise * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 2e-4;
    buffer.channels[0][t] = static_cast<float>(left + hiss);
    buffer.channels[1][t] = static_cast<float>(right - hiss);
  }
  return buffer;
}

const AudioBuffer& signal() {
  static const AudioBuffer buffer = music_like();
  return buffer;
}

constexpr double PCM_BYTES = FRAMES * 2.0 * 2.0;

void BM_DavudFlac16(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = davud_audio_io::flac::encode(signal(), davud_audio_io::BitDepth::Int16, false);
    size = bytes->size();
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["ratio"] = static_cast<double>(size) / PCM_BYTES;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PCM_BYTES));
}

FLAC__StreamEncoderWriteStatus count_bytes(const FLAC__StreamEncoder*, const FLAC__byte[], size_t bytes, uint32_t,
                                           uint32_t, void* client) {
  *static_cast<std::size_t*>(client) += bytes;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// libFLAC at `level`, given the same floats quantised the same way as ours.
void BM_LibFlac16(benchmark::State& state) {
  const auto level = static_cast<unsigned>(state.range(0));
  std::vector<FLAC__int32> interleaved(FRAMES * 2);
  std::size_t size = 0;
  for (auto _ : state) {
    auto quantizers = davud_audio_io::pcm::Quantizer::per_channel(16, false, 2);
    for (std::size_t t = 0; t < FRAMES; ++t) {
      for (std::size_t c = 0; c < 2; ++c) interleaved[t * 2 + c] = quantizers[c].quantize(signal().channels[c][t]);
    }
    size = 0;
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, RATE);
    FLAC__stream_encoder_set_compression_level(encoder, level);
    FLAC__stream_encoder_set_verify(encoder, false);
    FLAC__stream_encoder_init_stream(encoder, count_bytes, nullptr, nullptr, nullptr, &size);
    FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), FRAMES);
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
  }
  state.counters["ratio"] = static_cast<double>(size) / PCM_BYTES;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PCM_BYTES));
}

BENCHMARK(BM_DavudFlac16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibFlac16)->Arg(5)->Arg(0)->ArgName("level")->Unit(benchmark::kMillisecond);

}  // namespace flac_bench_detail
