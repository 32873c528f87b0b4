// Checks the tempo map's tick <-> sample conversions against python3-mido,
// which computes the seconds of every event of a Standard MIDI File from its
// own tempo meta events.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "davud/time/tempo.h"

namespace davud_time::tempo {
namespace tempo_mido_test_detail {

struct MidoTempo {
  std::int64_t tick;
  std::int64_t us_per_beat;  // what a MIDI file stores: whole microseconds per quarter note
};

// Writes a MIDI file holding the tempo changes and one marker per probe tick,
// reads it back with mido and prints "tick seconds" for every marker.
std::string mido_script(const std::vector<MidoTempo>& tempos, const std::vector<std::int64_t>& probes,
                        const std::string& midi_path) {
  std::ostringstream py;
  py << "import sys\nimport mido\n";
  py << "tempos = [";
  for (const auto& t : tempos) py << "(" << t.tick << ", " << t.us_per_beat << "),";
  py << "]\nprobes = [";
  for (std::int64_t p : probes) py << p << ",";
  py << "]\n";
  py << R"PY(
events = [(t, 0, mido.MetaMessage('set_tempo', tempo=us)) for t, us in tempos]
events += [(p, 1, mido.MetaMessage('marker', text=str(p))) for p in probes]
events.sort(key=lambda e: (e[0], e[1]))
track = mido.MidiTrack()
now = 0
for tick, _, msg in events:
    track.append(msg.copy(time=tick - now))
    now = tick
mid = mido.MidiFile(type=0, ticks_per_beat=960)
mid.tracks.append(track)
)PY";
  py << "mid.save(" << '"' << midi_path << '"' << ")\n";
  py << "back = mido.MidiFile(" << '"' << midi_path << '"' << ")\n";
  py << R"PY(
assert back.ticks_per_beat == 960
seconds = 0.0
for msg in back:
    seconds += msg.time
    if msg.type == 'marker':
        print(msg.text, repr(seconds))
)PY";
  return py.str();
}

std::map<std::int64_t, double> run_mido(const std::string& script_text) {
  const std::string dir = DAVUD_TEST_TMP;
  const std::string script_path = dir + "/tempo_mido.py";
  std::ofstream(script_path) << script_text;
  const std::string command = "/usr/bin/python3 " + script_path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start " << command;
    return {};
  }
  std::string output;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  const int status = pclose(pipe);
  if (status != 0) {
    ADD_FAILURE() << "/usr/bin/python3 with mido is required (Debian python3-mido); it failed:\n" << output;
    return {};
  }
  std::map<std::int64_t, double> seconds;
  std::istringstream lines(output);
  std::int64_t tick = 0;
  double s = 0;
  while (lines >> tick >> s) seconds[tick] = s;
  return seconds;
}

TEST(TempoMapMido, ConversionsAgreeWithMido) {
  const std::vector<MidoTempo> tempos = {
      {0, 500000},      // 120 BPM
      {1920, 750000},   // 80
      {5000, 352941},   // ~170
      {7777, 1000000},  // 60
      {12000, 60000},   // 1000, the fastest
      {13000, 12000000},  // 5, the slowest
      {14500, 428571},  // ~140
      {30011, 461538},  // ~130
  };
  std::vector<std::int64_t> probes;
  for (std::int64_t t = 0; t <= 60000; t += 97) probes.push_back(t);
  for (const auto& t : tempos) {
    if (t.tick > 0) probes.push_back(t.tick - 1);
    probes.push_back(t.tick);
    probes.push_back(t.tick + 1);
  }

  const auto seconds = run_mido(mido_script(tempos, probes, std::string(DAVUD_TEST_TMP) + "/tempo_mido.mid"));
  ASSERT_FALSE(seconds.empty());
  for (std::int64_t p : probes) ASSERT_EQ(seconds.count(p), 1u) << "mido did not report tick " << p;

  TempoMap map;
  for (const auto& t : tempos) ASSERT_TRUE(map.set_tempo(t.tick, 60'000'000.0 / static_cast<double>(t.us_per_beat)));

  for (std::uint32_t rate : {44100u, 48000u, 96000u}) {
    for (const auto& [tick, secs] : seconds) {
      const double exact = secs * rate;
      const std::int64_t samples = map.tick_to_samples(tick, rate);
      // Our rounding (half a sample) plus float noise on both sides.
      ASSERT_NEAR(static_cast<double>(samples), exact, 0.5 + 1e-6 * (1.0 + std::abs(exact)))
          << "tick " << tick << " at " << rate;
      // A tick spans at least 2.6 samples at these rates, so the nearest
      // sample to mido's time reads back as the same tick.
      ASSERT_EQ(map.samples_to_ticks(std::llround(exact), rate), tick) << "tick " << tick << " at " << rate;
      ASSERT_NEAR(map.samples_to_ticks_f(samples, rate), static_cast<double>(tick), 0.5)
          << "tick " << tick << " at " << rate;
    }
  }
  // The index itself: elapsed x 60 / 960 is the second at which each tempo starts.
  for (std::size_t k = 0; k < map.tempos.size(); ++k) {
    EXPECT_NEAR(map.elapsed[k] * 60.0 / 960.0, seconds.at(map.tempos[k].tick), 1e-9);
  }
}

}  // namespace tempo_mido_test_detail
}  // namespace davud_time::tempo
