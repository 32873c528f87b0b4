// python3-mido as the judge of recorded takes: the clip a take becomes is
// written as a MIDI file and mido must read back the notes and controllers
// that were played, at the ticks the tempo puts them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "davud/midi/smf_writer.h"
#include "midi_fixture.h"

namespace take_mido_test {

using namespace midi_fixture;
namespace fs = std::filesystem;

// Prints every channel message with its absolute tick, one a line, sorted.
constexpr const char* kReader = R"PY(
import sys
import mido
lines = []
for track in mido.MidiFile(sys.argv[1]).tracks:
    tick = 0
    for msg in track:
        tick += msg.time
        if msg.type == 'note_on' and msg.velocity > 0:
            lines.append('on %d %d %d %d' % (tick, msg.channel, msg.note, msg.velocity))
        elif msg.type in ('note_on', 'note_off'):
            lines.append('off %d %d %d' % (tick, msg.channel, msg.note))
        elif msg.type == 'control_change':
            lines.append('cc %d %d %d %d' % (tick, msg.channel, msg.control, msg.value))
        elif msg.type == 'pitchwheel':
            lines.append('bend %d %d %d' % (tick, msg.channel, msg.pitch))
print('\n'.join(sorted(lines)))
)PY";

std::string run_mido(const fs::path& file) {
  const fs::path script = file.parent_path() / "read_take.py";
  std::ofstream(script) << kReader;
  const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot start python3";
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "python3-mido is required: " << output;
  return output;
}

class CmdMidiTakeMido : public MidiTest {};

TEST_F(CmdMidiTakeMido, ATakeWrittenAsAMidiFileReadsBackAsPlayed) {
  // 120 bpm at 48 kHz: 25 samples a tick. The stretch starts at 12,000 samples, tick 480.
  const Json notes = Json::array({
      {{"start", 24'000}, {"end", 48'000}, {"pitch", 60}, {"velocity", 100}},
      {{"start", 36'000}, {"end", 60'000}, {"pitch", 64}, {"velocity", 80}, {"channel", 1}},
  });
  const Json moved = Json::array({
      {{"at", 30'000}, {"status", 0xB0}, {"a", 7}, {"b", 100}},
      {{"at", 40'000}, {"status", 0xE1}, {"a", 0}, {"b", 96}},
  });
  const Json answer = run("midi.record_take", {{"track", track(kMidi).value}, {"notes", notes}, {"moved", moved},
                                               {"start", 12'000}});
  const ClipId c{answer["clip"].get<std::uint64_t>()};

  davud_midi::smf::Smf smf;
  smf.tracks.push_back({"take", sequence(c)});
  const auto bytes = davud_midi::smf::write_smf(smf);
  ASSERT_TRUE(bytes.has_value());
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "take_mido";
  fs::create_directories(dir);
  const fs::path file = dir / "take.mid";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<std::streamsize>(bytes->size()));

  EXPECT_EQ(run_mido(file),
            "bend 1120 1 4096\n"
            "cc 720 0 7 100\n"
            "off 1440 0 60\n"
            "off 1920 1 64\n"
            "on 480 0 60 100\n"
            "on 960 1 64 80\n");
}

}  // namespace take_mido_test
