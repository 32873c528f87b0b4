// Offline analyses against aubio on the same ten seconds of sox-made plucked
// notes at 48 kHz: our attack detection against `aubioonset`, our YIN notes
// against `aubionotes` and our YIN pitch track against `aubiopitch -p yin`.
// The peers run as processes, so their times include starting the program
// and decoding the file; BM_AubioStartup (the same tool on 0.1 s of audio)
// shows that fixed part, and BM_SoxDecode the cost of decoding alone.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "davud/dsp/offline/transients.h"
#include "davud/dsp/pitch_detect/yin.h"

namespace analysis_bench_detail {

// An integer, so std::to_string gives sox a plain "48000"; the analyses receive it cast to float.
constexpr int kRate = 48'000;

// Owns its temporary directory and deletes it on destruction. Copying is disabled, which also
// rules out moving, because a second owner would delete files still in use.
struct Material {
  std::filesystem::path dir;
  std::string wav;    // the ten seconds
  std::string short_wav;  // 0.1 s of the same
  std::vector<float> samples;
  bool ok = false;

  Material() = default;
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;
  ~Material() {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing out of the destructor. An empty dir
    // means no directory was recorded, so nothing is removed.
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

// True only for a zero exit status, so a missing program counts as a failure just like one that
// reports an error.
bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

void make_material(Material& m) {
  const auto dir = std::filesystem::temp_directory_path() / ("davud_bench_analysis_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Recorded before sox runs, so the directory is cleaned up even when a later step fails and
  // returns early. The process id in its name keeps simultaneous runs apart.
  m.dir = dir;
  m.wav = (dir / "plucks.wav").string();
  m.short_wav = (dir / "short.wav").string();
  const double notes[] = {110.0, 146.8, 196.0, 220.0, 261.6, 329.6, 392.0, 440.0, 523.3, 659.3};
  std::string effects;
  // Builds one sox effects chain per note, joined by " : ". Each lasts 0.5 s, 0.1 s of leading
  // silence plus a 0.4 s pluck, so 20 of them give ten seconds and the ten pitches are played
  // twice.
  for (int i = 0; i < 20; ++i) {
    if (!effects.empty()) effects += " : ";
    effects += "synth 0.4 pluck " + std::to_string(notes[i % 10]) + " fade 0 0.4 0.1 gain -3 pad 0.1 0";
  }
  const std::string raw = m.wav + ".f32";
  // The order is fixed: the second and third commands read the WAV written by the first. The first
  // failure stops the rest and leaves ok false.
  if (!shell("sox -V1 -n -r " + std::to_string(kRate) + " -c 1 -b 32 -e float '" + m.wav + "' " + effects) ||
      !shell("sox -V1 '" + m.wav + "' '" + m.short_wav + "' trim 0 0.1") ||
      !shell("sox -V1 '" + m.wav + "' -t f32 '" + raw + "'")) {
    return;
  }
  std::ifstream file(raw, std::ios::binary);
  // A read that ends partway through a float fails the stream, so an incomplete trailing value is
  // not stored.
  float x = 0.0F;
  while (file.read(reinterpret_cast<char*>(&x), sizeof x)) m.samples.push_back(x);
  m.ok = !m.samples.empty();
}

const Material& material() {
  static Material m;
  // Fills m in place on the first call only; the comma expression exists to give the static an
  // initial value. The object lives until program exit, when its destructor removes the files.
  static const bool made = (make_material(m), true);
  (void)made;
  return m;
}

// Touching material() here generates the audio before any timed loop starts. A false result means
// the benchmark is already marked as skipped, so callers must return at once. Without a tool name
// only the audio is checked.
bool ready(benchmark::State& state, const char* tool = nullptr) {
  if (!material().ok) {
    state.SkipWithError("sox could not make the material");
    return false;
  }
  if (tool != nullptr && !shell(std::string("command -v ") + tool + " >/dev/null 2>&1")) {
    state.SkipWithError((std::string(tool) + " is not installed (scripts/setup installs aubio-tools)").c_str());
    return false;
  }
  return true;
}

void run_tool(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    // Output is discarded, so printing results to a terminal does not add to the time. A failing
    // run ends the benchmark instead of counting as a fast one.
    if (!shell(command + " >/dev/null 2>&1")) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
  // Counts audio samples as items, so the reported rate reads as samples per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(material().samples.size()));
}

void BM_DavudTransients(benchmark::State& state) {
  if (!ready(state)) return;
  // One span means one channel. It only views the shared samples, which outlive the benchmark.
  const std::span<const float> chans[] = {material().samples};
  std::size_t found = 0;
  for (auto _ : state) {
    const auto attacks = davud_dsp::offline::detect_transients(chans, static_cast<float>(kRate), 0.5F);
    // Keeps the count from the last pass, to be reported as a counter once timing is over.
    found = attacks.size();
    benchmark::DoNotOptimize(attacks.data());
  }
  state.counters["attacks"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(material().samples.size()));
}
BENCHMARK(BM_DavudTransients)->Unit(benchmark::kMillisecond);

void BM_Aubioonset(benchmark::State& state) {
  if (!ready(state, "aubioonset")) return;
  run_tool(state, "aubioonset -i '" + material().wav + "'");
}
BENCHMARK(BM_Aubioonset)->Unit(benchmark::kMillisecond);

void BM_DavudYinNotes(benchmark::State& state) {
  if (!ready(state)) return;
  std::size_t found = 0;
  for (auto _ : state) {
    const auto notes = davud_dsp::pitch_detect::audio_to_notes(material().samples, static_cast<float>(kRate));
    found = notes.size();
    benchmark::DoNotOptimize(notes.data());
  }
  state.counters["notes"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(material().samples.size()));
}
BENCHMARK(BM_DavudYinNotes)->Unit(benchmark::kMillisecond);

void BM_Aubionotes(benchmark::State& state) {
  if (!ready(state, "aubionotes")) return;
  run_tool(state, "aubionotes -i '" + material().wav + "'");
}
BENCHMARK(BM_Aubionotes)->Unit(benchmark::kMillisecond);

// Our YIN on aubiopitch's frames (2048 samples every 512), every frame asked.
void BM_DavudYinTrack(benchmark::State& state) {
  if (!ready(state)) return;
  const std::span<const float> all(material().samples);
  for (auto _ : state) {
    std::size_t voiced = 0;
    // Only full frames are analysed, and neighbours overlap by 1536 samples. For 480000 samples
    // the last start is 477696, giving 934 frames.
    for (std::size_t at = 0; at + 2048 <= all.size(); at += 512) {
      if (davud_dsp::pitch_detect::yin(all.subspan(at, 2048), static_cast<float>(kRate), 50.0F, 1600.0F, 0.15F)) {
        ++voiced;
      }
    }
    // Consuming the count stops the compiler from discarding the pitch calls as unused work.
    benchmark::DoNotOptimize(voiced);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_DavudYinTrack)->Unit(benchmark::kMillisecond);

void BM_AubiopitchYin(benchmark::State& state) {
  if (!ready(state, "aubiopitch")) return;
  // The -B and -H values match the frame length and step of the loop in BM_DavudYinTrack, so
  // change them together.
  run_tool(state, "aubiopitch -p yin -B 2048 -H 512 -i '" + material().wav + "'");
}
BENCHMARK(BM_AubiopitchYin)->Unit(benchmark::kMillisecond);

void BM_AubioStartup(benchmark::State& state) {
  if (!ready(state, "aubioonset")) return;
  run_tool(state, "aubioonset -i '" + material().short_wav + "'");
}
BENCHMARK(BM_AubioStartup)->Unit(benchmark::kMillisecond);

void BM_SoxDecode(benchmark::State& state) {
  if (!ready(state, "sox")) return;
  // The explicit -t f32 is needed because /dev/null has no extension from which sox could infer a
  // format.
  run_tool(state, "sox -V1 '" + material().wav + "' -t f32 /dev/null");
}
BENCHMARK(BM_SoxDecode)->Unit(benchmark::kMillisecond);

}  // namespace analysis_bench_detail
