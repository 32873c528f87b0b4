// python3-mido as the judge of recorded takes: the clip a take becomes is
// written as a MIDI file and mido must read back the notes and controllers
// that were played, at the ticks the tempo puts them.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../mido_reader.h"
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

std::string run_mido(const fs::path& file) { return mido_reader::run(file, kReader, "read_take.py"); }

class CmdMidiTakeMido : public MidiTest {
 protected:
  // Writes the clips' sequences as the tracks of one MIDI file and answers what mido reads in it.
  std::string read_back(const std::vector<ClipId>& clips, const std::string& name) {
    davud_midi::smf::Smf smf;
    for (const ClipId c : clips) smf.tracks.push_back({"clip " + std::to_string(c.value), sequence(c)});
    const auto bytes = davud_midi::smf::write_smf(smf);
    EXPECT_TRUE(bytes.has_value());
    if (!bytes) return {};
    const fs::path dir = fs::path(DAVUD_TEST_TMP) / "take_mido";
    fs::create_directories(dir);
    const fs::path file = dir / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return run_mido(file);
  }
};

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

  EXPECT_EQ(read_back({c}, "take.mid"),
            "bend 1120 1 4096\n"
            "cc 720 0 7 100\n"
            "off 1440 0 60\n"
            "off 1920 1 64\n"
            "on 480 0 60 100\n"
            "on 960 1 64 80\n");
}

// Steps entered at the cursor and a captured take quantized on input read
// back from a MIDI file as entered and as quantized.
TEST_F(CmdMidiTakeMido, StepInputAndAQuantizedCaptureReadBackAsWritten) {
  const Json on_midi = {{"track", track(kMidi).value}};
  Json first = on_midi;
  first["pitches"] = {60, 64};
  first["duration"] = "1/4";
  const Json step = run("event.step_input", first);
  Json rest = on_midi;  // an eighth-note rest
  rest["rest"] = true;
  run("event.step_input", rest);
  Json last = on_midi;
  last["pitch"] = 67;
  last["duration"] = "1/8t";
  last["velocity"] = 90;
  run("event.step_input", last);
  const ClipId stepped{step["clip"].get<std::uint64_t>()};

  run("event.input_quantize", {{"enabled", true}, {"grid", "1/8"}, {"strength", 100}});
  const Json captured = run("event.retrospective_record",
                            {{"track", track(kInstrument).value},
                             {"notes", {{{"start_ticks", 3840 + 500}, {"pitch", 72}, {"length_ticks", 200}},
                                        {{"start_ticks", 3840 + 1000}, {"pitch", 74}, {"velocity", 70}}}}});
  const ClipId quantized{captured["clip"].get<std::uint64_t>()};

  EXPECT_EQ(read_back({stepped, quantized}, "steps.mid"),
            "off 1200 0 74\n"
            "off 1760 0 67\n"
            "off 680 0 72\n"
            "off 960 0 60\n"
            "off 960 0 64\n"
            "on 0 0 60 100\n"
            "on 0 0 64 100\n"
            "on 1440 0 67 90\n"
            "on 480 0 72 100\n"
            "on 960 0 74 70\n");
}

}  // namespace take_mido_test
