// Reading and writing a Standard MIDI File of 1,000,000 notes, against
// python3-mido reading and writing the same file in the same run. Both sides
// include the file access; mido's times are measured inside its own process
// (interpreter start-up excluded) and reported as manual times.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "davud/midi/smf_reader.h"
#include "davud/midi/smf_writer.h"

namespace smf_bench_detail {

namespace fs = std::filesystem;
using davud_midi::smf::Smf;

// Split evenly over the eight tracks, 125,000 notes each. The rate counters below also use it as
// the work done per iteration, so the fixture must really hold this many notes.
constexpr int kNotes = 1'000'000;

// mido: `read FILE` times MidiFile(FILE); `write FILE OUT` loads FILE, then
// times saving it to OUT. Prints the seconds.
constexpr const char* kMidoScript = R"PY(
import sys, time, mido
if sys.argv[1] == 'read':
    start = time.perf_counter()
    mido.MidiFile(sys.argv[2])
else:
    mid = mido.MidiFile(sys.argv[2])
    start = time.perf_counter()
    mid.save(sys.argv[3])
print(time.perf_counter() - start)
)PY";

struct Fixture {
  fs::path folder;
  fs::path file;
  fs::path script;
  Smf smf;

  Fixture() {
    // The process id keeps two runs going at once out of each other's folder, which the destructor
    // deletes whole.
    folder = fs::temp_directory_path() / ("davud-midi-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    file = folder / "million.mid";
    script = folder / "mido_time.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python is started on it.
    std::ofstream(script) << kMidoScript;

    // Eight tracks of dense, overlapping four-part material over all channels.
    std::mt19937_64 rng(2024);
    // The second tempo takes effect inside the music: the last notes start near tick 7,500,000.
    smf.tempos = {{0, 120.0}, {960 * 1000, 140.0}};
    smf.meters = {{0, 4, 4}};
    smf.tracks.resize(8);
    for (int i = 0; i < kNotes; ++i) {
      auto& track = smf.tracks[i % 8];
      // The braces evaluate in order, so the fixed seed yields the same notes on each run. For i =
      // 27 the note goes to track 3 on channel 11 and starts at tick 180 to 209. Lengths of 30 to
      // 929 ticks against a spacing of about 60 make notes overlap. Velocity starts at 1 because a
      // MIDI note-on with velocity 0 means note-off.
      track.sequence.notes.push_back(davud_midi::sequence::Note{
          .pitch = static_cast<std::uint8_t>(36 + rng() % 60),
          .velocity = static_cast<std::uint8_t>(1 + rng() % 127),
          .release_velocity = 64,
          .channel = static_cast<std::uint8_t>(i % 16),
          .start = static_cast<std::int64_t>(i / 8) * 60 + static_cast<std::int64_t>(rng() % 30),
          .length = static_cast<std::int64_t>(30 + rng() % 900)});
    }
    for (auto& track : smf.tracks) track.sequence.sort();
    // Both readers are timed on this writer's output, and mido's write test loads it too, so the
    // two sides handle the same notes.
    auto bytes = davud_midi::smf::write_smf(smf);
    if (!bytes) std::abort();
    write_bytes(file, *bytes);
  }
  ~Fixture() { fs::remove_all(folder); }

  static void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

// Built on the first call and destroyed at normal program exit. The davud benchmarks call it ahead
// of their loops, which keeps generating the notes out of their times.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Seconds mido reports, or a negative value when python3-mido failed.
double mido_seconds(const std::string& arguments) {
  const std::string command = "/usr/bin/python3 " + fixture().script.string() + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char line[128] = {};
  // The script prints one short line. It is read before pclose, which then waits for the process
  // and returns its exit status; a time counts when both succeeded.
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  return got && status == 0 ? std::strtod(line, nullptr) : -1;
}

void BM_read_smf_1M_notes(benchmark::State& state) {
  const fs::path& file = fixture().file;
  for (auto _ : state) {
    // Opening and reading the file, parsing it and freeing the result all fall inside the timed
    // iteration.
    auto smf = davud_midi::smf::read_smf(read_bytes(file));
    if (!smf) state.SkipWithError(smf.error().message().c_str());
    benchmark::DoNotOptimize(smf);
  }
  // The library multiplies the count by the iterations and divides by the elapsed time: 100 ms per
  // iteration gives 10,000,000 notes per second.
  state.counters["notes_per_s"] = benchmark::Counter(kNotes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_write_smf_1M_notes(benchmark::State& state) {
  const fs::path out = fixture().folder / "ours-out.mid";
  for (auto _ : state) {
    auto bytes = davud_midi::smf::write_smf(fixture().smf);
    if (!bytes) state.SkipWithError(bytes.error().message().c_str());
    Fixture::write_bytes(out, *bytes);
  }
  state.counters["notes_per_s"] = benchmark::Counter(kNotes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_mido_read_1M_notes(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = mido_seconds("read " + fixture().file.string());
    if (seconds < 0) {
      state.SkipWithError("python3-mido failed");
      break;
    }
    // Replaces the iteration's clock time, which would include starting Python and importing mido.
    state.SetIterationTime(seconds);
  }
  state.counters["notes_per_s"] = benchmark::Counter(kNotes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_mido_write_1M_notes(benchmark::State& state) {
  const fs::path out = fixture().folder / "mido-out.mid";
  for (auto _ : state) {
    const double seconds = mido_seconds("write " + fixture().file.string() + " " + out.string());
    if (seconds < 0) {
      state.SkipWithError("python3-mido failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["notes_per_s"] = benchmark::Counter(kNotes, benchmark::Counter::kIsIterationInvariantRate);
}

// Wall time, because CPU time would leave out waiting for the file.
BENCHMARK(BM_read_smf_1M_notes)->Unit(benchmark::kMillisecond)->UseRealTime();
// Pinned to one iteration, as each one launches a new Python process; otherwise the library would
// choose the number itself.
BENCHMARK(BM_mido_read_1M_notes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_write_smf_1M_notes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_mido_write_1M_notes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace smf_bench_detail
