// WAV throughput, ours against libsndfile, both in memory on the same ten
// seconds of stereo audio at 48 kHz. libsndfile reads into its natural
// interleaved float buffer; ours reads into new planar channels, and into
// the caller's planar buffers.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "davud/audio-io/wav.h"

namespace wav_bench_detail {

using davud_audio_io::AudioBuffer;
using davud_audio_io::BitDepth;

// Runs WAV writers and readers over one synthesised stereo signal, with the argument 16, 24 or 32
// choosing the sample format for both libraries. source() supplies the samples to both writers,
// and the readers all decode bytes made by our own encoder, so each pair of results covers the
// same material. libsndfile reaches memory through the mem_ callbacks, which share one MemoryFile
// passed as their user pointer. Throughput is reported through set_rate, which counts decoded
// float bytes rather than file bytes.
constexpr std::size_t FRAMES = 480000;

// Built on the first call and returned by reference afterwards. The two channels differ in
// frequency, level and phase, and their peaks of 0.8 and 0.7 stay below full scale.
const AudioBuffer& source() {
  static const AudioBuffer buffer = [] {
    AudioBuffer b = AudioBuffer::make(48000, 2, FRAMES);
    for (std::size_t t = 0; t < FRAMES; ++t) {
      b.channels[0][t] = 0.8f * std::sin(static_cast<float>(t) * 0.0131f);
      b.channels[1][t] = 0.7f * std::sin(static_cast<float>(t) * 0.0173f + 1.0f);
    }
    return b;
  }();
  return buffer;
}

// 32 has no branch of its own: every value except 16 and 24 means float. sndfile_subformat must
// keep the same mapping, or the two sides would write different formats.
BitDepth depth_of(std::int64_t arg) {
  return arg == 16 ? BitDepth::Int16 : arg == 24 ? BitDepth::Int24 : BitDepth::Float32;
}
int sndfile_subformat(std::int64_t arg) {
  return arg == 16 ? SF_FORMAT_PCM_16 : arg == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
}

// A growable memory file for libsndfile's virtual I/O.
struct MemoryFile {
  std::vector<unsigned char> bytes;
  // The one cursor for reading, writing and seeking. It may lie beyond the end of bytes after a
  // seek.
  sf_count_t position = 0;
};
sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
// Returns the new absolute position. With 100 bytes held, SEEK_END and an offset of -4 give 96.
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : static_cast<sf_count_t>(f->bytes.size());
  f->position = base + offset;
  return f->position;
}
sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  // At position 90 of 100 bytes, a request for 16 yields 10. Past the end the clamp yields 0; a
  // negative count would turn into a huge size in memcpy.
  const sf_count_t available = std::max<sf_count_t>(0, static_cast<sf_count_t>(f->bytes.size()) - f->position);
  const sf_count_t n = std::min(count, available);
  std::memcpy(ptr, f->bytes.data() + f->position, static_cast<std::size_t>(n));
  f->position += n;
  return n;
}
sf_count_t mem_write(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(f->position + count);
  // Grows only when the write passes the end, so rewriting a header at the start leaves the
  // samples after it in place. At position 44, writing 8 bytes needs a size of 52.
  if (end > f->bytes.size()) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->position, ptr, static_cast<std::size_t>(count));
  f->position += count;
  return count;
}
sf_count_t mem_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }
// The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
SF_VIRTUAL_IO memory_io() { return {mem_length, mem_seek, mem_read, mem_write, mem_tell}; }

std::vector<float> interleaved_source() {
  std::vector<float> out(FRAMES * 2);
  for (std::size_t t = 0; t < FRAMES; ++t) {
    // Frame t fills slots 2t and 2t + 1, so frame 3 lands in 6 and 7.
    out[2 * t] = source().channels[0][t];
    out[2 * t + 1] = source().channels[1][t];
  }
  return out;
}

void set_rate(benchmark::State& state) {
  // Each iteration counts 480000 * 2 * 4 = 3,840,000 bytes whatever the file's bit depth, so rates
  // for 16, 24 and 32 compare directly as audio handled.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAMES * 2 * sizeof(float)));
}

void BM_WavWrite_Davud(benchmark::State& state) {
  const BitDepth depth = depth_of(state.range(0));
  for (auto _ : state) {
    auto bytes = davud_audio_io::wav::encode(source(), depth, false, std::nullopt, false, false, 0);
    benchmark::DoNotOptimize(bytes->data());
  }
  set_rate(state);
}

void BM_WavWrite_Libsndfile(benchmark::State& state) {
  const std::vector<float> interleaved = interleaved_source();
  SF_VIRTUAL_IO io = memory_io();
  for (auto _ : state) {
    MemoryFile file;
    // Eight bytes a frame is two 4-byte floats, the largest of the three formats, with 1024 more
    // for headers. This keeps reallocation in mem_write out of the timing.
    file.bytes.reserve(FRAMES * 8 + 1024);
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | sndfile_subformat(state.range(0));
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    // Clip like ours instead of wrapping, for the same samples.
    sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_float(sf, interleaved.data(), FRAMES);
    // Closing finishes the header through the callbacks, so it belongs to the timed work and must
    // come before the bytes are used.
    sf_close(sf);
    benchmark::DoNotOptimize(file.bytes.data());
  }
  set_rate(state);
}

std::vector<std::uint8_t> encoded(std::int64_t arg) {
  return davud_audio_io::wav::encode(source(), depth_of(arg), false, std::nullopt, false, false, 0).value();
}

void BM_WavRead_Davud(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = encoded(state.range(0));
  for (auto _ : state) {
    // Parsing is timed with decoding because sf_open_virtual also reads the header inside its
    // loop.
    auto parsed = davud_audio_io::wav::parse(bytes);
    auto buffer = davud_audio_io::wav::decode(bytes, std::get<davud_audio_io::ParsedPcm>(*parsed));
    benchmark::DoNotOptimize(buffer->channels[0].data());
  }
  set_rate(state);
}

// Ours into the caller's planar buffers, kept from one file to the next as
// libsndfile's interleaved buffer is below.
void BM_WavRead_DavudInto(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = encoded(state.range(0));
  std::vector<float> left(FRAMES), right(FRAMES);
  // These pointers stay valid because left and right are never resized after this.
  const std::vector<float*> channels = {left.data(), right.data()};
  for (auto _ : state) {
    auto parsed = davud_audio_io::wav::parse(bytes);
    auto frames = davud_audio_io::wav::decode_into(bytes, std::get<davud_audio_io::ParsedPcm>(*parsed), channels,
                                                   FRAMES);
    benchmark::DoNotOptimize(frames);
    benchmark::DoNotOptimize(left.data());
  }
  set_rate(state);
}

void BM_WavRead_Libsndfile(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = encoded(state.range(0));
  SF_VIRTUAL_IO io = memory_io();
  std::vector<float> interleaved(FRAMES * 2);
  MemoryFile file{std::vector<unsigned char>(bytes.begin(), bytes.end()), 0};
  for (auto _ : state) {
    file.position = 0;  // reading never changes the bytes
    // Opening for reading fills this in, and info.frames then sets how much is read. The buffer
    // fits because the encoded file holds FRAMES stereo frames.
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    sf_readf_float(sf, interleaved.data(), info.frames);
    sf_close(sf);
    benchmark::DoNotOptimize(interleaved.data());
  }
  set_rate(state);
}

// The same read, with libsndfile's output allocated for every file as ours
// is (a caller decoding a file into new memory): the cost of fresh pages
// counted on both sides.
void BM_WavRead_LibsndfileFreshBuffer(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = encoded(state.range(0));
  SF_VIRTUAL_IO io = memory_io();
  MemoryFile file{std::vector<unsigned char>(bytes.begin(), bytes.end()), 0};
  for (auto _ : state) {
    file.position = 0;
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    // Sized from the header, so it must follow the open. new float[] leaves the memory
    // uninitialised, which means the read itself is the first to write to it.
    std::unique_ptr<float[]> interleaved(new float[static_cast<std::size_t>(info.frames * info.channels)]);
    sf_readf_float(sf, interleaved.get(), info.frames);
    sf_close(sf);
    benchmark::DoNotOptimize(interleaved.get());
  }
  set_rate(state);
}

}  // namespace wav_bench_detail
using namespace wav_bench_detail;

BENCHMARK(BM_WavWrite_Davud)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavWrite_Libsndfile)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavRead_Davud)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavRead_DavudInto)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavRead_Libsndfile)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavRead_LibsndfileFreshBuffer)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
