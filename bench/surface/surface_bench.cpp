// The surface pass of one UI frame (4 surfaces, 500 tracks, 200 learned
// bindings, 4,096 messages waiting) next to draining the same messages from
// the gate alone, with the share of a 60 Hz frame it takes; and the port
// thread's path for one message next to a bare push into a queue.

#include <benchmark/benchmark.h>

#include <readerwriterqueue.h>

#include <array>
#include <string>
#include <vector>

#include "davud/ui/surface/input.h"

namespace surface_bench_detail {

namespace surface = davud_ui::surface;
using Json = nlohmann::ordered_json;

// Measures how long a control-surface pass takes over a full gate of MIDI messages, and what the
// gate costs by itself. BenchHost stands in for the application with a fixed session and cheap
// answers, so little host work enters the pass. setup() supplies the same devices and bindings to
// the pass and to the gate benchmarks, and messages() the same traffic to the pass and the drain.
// Gates and queues are refilled or emptied with the timer paused, so each loop times one operation
// alone.
class BenchHost final : public surface::Host {
public:
  davud_model::session::Session the_session;
  std::size_t runs = 0;
  std::size_t sends = 0;
  std::vector<std::string> outputs{"MCU Out", "XT1 Out", "XT2 Out", "HUI Out", "Keys Out"};

  BenchHost() {
    the_session.sample_rate.hz = 48000;
    // Ids run from 1 to 500, and id 1 is the sole master track.
    for (std::uint64_t id = 1; id <= 500; ++id) {
      davud_model::track::Track track;
      track.id = davud_model::TrackId{id};
      track.kind = id == 1 ? davud_model::track::TrackKind::Master : davud_model::track::TrackKind::Audio;
      track.name = "Track " + std::to_string(id);
      track.mixer.pan = {0.0f};
      the_session.tracks.push_back(std::move(track));
    }
    the_session.edit.selected_tracks = {davud_model::TrackId{7}};
  }
  const davud_model::session::Session& session() const override { return the_session; }
  bool playing() const override { return true; }
  bool recording() const override { return false; }
  // Ten seconds into the session at its rate of 48000.
  std::int64_t play_position() const override { return 480000; }
  // Commands are counted but not carried out, so the session stays as built and later passes meet
  // the same state.
  void run(std::string_view, const Json&) override { ++runs; }
  void run_merged(std::string_view, const Json&, const std::string&) override { ++runs; }
  void start_play(std::int64_t, std::int64_t) override {}
  void surface_write(davud_model::TrackId, const std::string&, float, const surface::Points&) override {}
  std::pair<float, float> meter(const davud_model::track::Track& track) const override {
    // Levels differ from track to track, from 0 to 0.8: track 7 gives 0.7 and track 9 gives 0.
    return {0.1f * static_cast<float>(track.id.value % 9), 0.05f};
  }
  // The list holds every output named in setup(), plus one that no device there uses.
  std::optional<std::vector<std::string>> midi_outputs() override { return outputs; }
  bool midi_send(const std::string&, std::span<const std::uint8_t>) override {
    ++sends;
    return true;
  }
};

surface::Prefs setup() {
  surface::Prefs prefs;
  prefs.devices = {{.kind = surface::Kind::Mackie, .input = "MCU In", .output = "MCU Out"},
                   {.kind = surface::Kind::Extender, .input = "XT1 In", .output = "XT1 Out"},
                   {.kind = surface::Kind::Extender, .input = "XT2 In", .output = "XT2 Out"},
                   {.kind = surface::Kind::Hui, .input = "HUI In", .output = "HUI Out"}};
  for (std::uint8_t n = 0; n < 200; ++n) {
    // The two numbers make each binding's message distinct: n = 99 gives 0 and 99, n = 150 gives 1
    // and 50.
    prefs.bindings.push_back({.port = "Keys",
                              .msg = {surface::learn::MsgKind::Cc, static_cast<std::uint8_t>(n / 100),
                                      static_cast<std::uint8_t>(n % 100)},
                              .action = n % 3 == 0 ? "mute" : "volume",
                              .target = {surface::learn::TargetOn::Place, static_cast<std::uint16_t>(n)}});
  }
  return prefs;
}

// 4,096 messages: faders, knobs and keys of the four surfaces and learned CCs.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> messages() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  const std::array<std::string, 3> mackie{"MCU In", "XT1 In", "XT2 In"};
  // Each turn adds one message, so the list ends exactly at the gate's capacity.
  for (int i = 0; out.size() < surface::Gate::capacity; ++i) {
    // MIDI data bytes hold seven bits, so the value wraps from 127 to 0.
    const auto low = static_cast<std::uint8_t>(i & 0x7F);
    // 5 shares no factor with 3 or 8, so each kind of message still reaches every port and strip
    // in its case. For example, i = 5 sends E5 05 40 to XT2 In.
    switch (i % 5) {
      case 0: out.push_back({mackie[i % 3], {static_cast<std::uint8_t>(0xE0 + i % 8), low, 0x40}}); break;
      case 1: out.push_back({mackie[i % 3], {0xB0, static_cast<std::uint8_t>(0x10 + i % 8), 0x01}}); break;
      case 2: out.push_back({"HUI In", {0xB0, static_cast<std::uint8_t>(i % 8), 0x40}}); break;
      case 3: out.push_back({"HUI In", {0xB0, static_cast<std::uint8_t>(0x20 + i % 8), low}}); break;
      default: out.push_back({"Keys", {0xB0, static_cast<std::uint8_t>(i % 100), low}}); break;
    }
  }
  return out;
}

void BM_SurfacePass(benchmark::State& state) {
  BenchHost host;
  surface::Station station;
  station.prefs = setup();
  const auto queued = messages();
  double now = 1.0;
  // One pass before the loop, with nothing queued by the benchmark, keeps first-time work out of
  // the figures.
  surface::input(station, host, now);
  for (auto _ : state) {
    state.PauseTiming();
    // A pass uses up what is waiting, so the gate is filled again before each one.
    for (const auto& [port, bytes] : queued) station.gate->take(port, bytes);
    state.ResumeTiming();
    // The clock handed to the pass moves on by one 60 Hz frame, whatever time the iteration really
    // took.
    now += 1.0 / 60;
    surface::input(station, host, now);
  }
  // The inverted rate comes to seconds per pass times 60: a pass of 0.5 ms gives 0.03, or 3% of a
  // frame.
  state.counters["frame_fraction"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SurfacePass)->Unit(benchmark::kMillisecond);

// Peer: the same messages only drained from the gate.
void BM_GateDrainOnly(benchmark::State& state) {
  surface::Gate gate;
  // The gate gets its filter from the same preferences as the full pass, so both face the same
  // ports and bindings.
  gate.refresh(surface::filter_of(setup(), false), {});
  const auto queued = messages();
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& [port, bytes] : queued) gate.take(port, bytes);
    state.ResumeTiming();
    benchmark::DoNotOptimize(gate.drain());
  }
}
BENCHMARK(BM_GateDrainOnly)->Unit(benchmark::kMillisecond);

void BM_PortThreadTake(benchmark::State& state) {
  surface::Gate gate;
  gate.refresh(surface::filter_of(setup(), false), {});
  const std::vector<std::uint8_t> bytes{0xB0, 99, 64};  // the last binding's controller
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gate.take("Keys", bytes));
    // After a full gate's worth of takes the gate is emptied off the clock, so a timed take does
    // not meet a gate filled by earlier ones.
    if (++n == surface::Gate::capacity) {
      state.PauseTiming();
      gate.drain();
      n = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_PortThreadTake);

// Peer: a bare push of the same bytes into a single-producer queue.
void BM_BareQueuePush(benchmark::State& state) {
  // try_enqueue does not allocate and fails when there is no room. Reserving the gate's capacity,
  // and emptying after that many pushes, leaves room for every timed push.
  moodycamel::ReaderWriterQueue<std::array<std::uint8_t, 3>> queue(surface::Gate::capacity);
  const std::array<std::uint8_t, 3> bytes{0xB0, 99, 64};
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue.try_enqueue(bytes));
    if (++n == surface::Gate::capacity) {
      state.PauseTiming();
      std::array<std::uint8_t, 3> out{};
      while (queue.try_dequeue(out)) {
      }
      n = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_BareQueuePush);

}  // namespace surface_bench_detail
