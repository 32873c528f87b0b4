// python3-mido as the judge of quantized notes: a clip quantized by command
// to sixteenths and to triplet quarters is written as a MIDI file, and mido
// must read each note on its grid line with its length and velocity kept.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../mido_reader.h"
#include "../cmd_edit/edit_fixture.h"
#include "davud/midi/smf_writer.h"

namespace event_quantize_mido_test {

using namespace edit_fixture;
namespace fs = std::filesystem;

// Every note with its absolute start and end tick, pitch and velocity, sorted.
constexpr const char* kReader = R"PY(
import sys
import mido
starts = {}
lines = []
for track in mido.MidiFile(sys.argv[1]).tracks:
    tick = 0
    for msg in track:
        tick += msg.time
        if msg.type == 'note_on' and msg.velocity > 0:
            starts[(msg.channel, msg.note)] = (tick, msg.velocity)
        elif msg.type in ('note_on', 'note_off'):
            start, velocity = starts.pop((msg.channel, msg.note))
            lines.append('%d %d %d %d' % (start, tick, msg.note, velocity))
print('\n'.join(sorted(lines, key=lambda l: [int(x) for x in l.split()])))
)PY";

std::string run_mido(const fs::path& file) { return mido_reader::run(file, kReader, "read_notes.py"); }

class QuantizeMido : public EditTest {
 protected:
  QuantizeMido() : EditTest(session_with({{TrackKind::Midi, "M"}})) {}

  ClipId played() {
    davud_midi::sequence::Sequence sequence;
    // Starts played a little off: (start, length, pitch, velocity).
    const int notes[][4] = {{10, 200, 60, 90}, {470, 100, 62, 80}, {700, 300, 64, 70}, {1300, 50, 65, 100}};
    for (const auto& n : notes) {
      davud_midi::sequence::Note note;
      note.start = n[0];
      note.length = n[1];
      note.pitch = static_cast<std::uint8_t>(n[2]);
      note.velocity = static_cast<std::uint8_t>(n[3]);
      sequence.notes.push_back(note);
    }
    const ClipId id = engine.session_mut().new_clip_id();
    return put_clip(0, Clip::midi(id, "played", 0, 96000, std::move(sequence)));
  }

  std::string read_back(ClipId id, const std::string& name) {
    davud_midi::smf::Smf smf;
    smf.tracks.push_back({"quantized", *std::get<davud_model::clip::MidiContent>(clip(id).content).sequence});
    const auto bytes = davud_midi::smf::write_smf(smf);
    EXPECT_TRUE(bytes.has_value());
    if (!bytes) return {};
    const fs::path dir = fs::path(DAVUD_TEST_TMP) / "quantize_mido";
    fs::create_directories(dir);
    const fs::path file = dir / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return run_mido(file);
  }
};

TEST_F(QuantizeMido, NotesLandOnTheirGridLines) {
  struct Case {
    std::string grid;
    std::string heard;
  };
  const Case cases[] = {
      // Sixteenths (240 ticks): 10 -> 0, 470 -> 480, 700 -> 720, 1300 -> 1200.
      {"1/16", "0 200 60 90\n480 580 62 80\n720 1020 64 70\n1200 1250 65 100\n"},
      // Triplet quarters (640 ticks): 10 -> 0, 470 -> 640, 700 -> 640, 1300 -> 1280.
      {"1/4t", "0 200 60 90\n640 740 62 80\n640 940 64 70\n1280 1330 65 100\n"},
  };
  for (const Case& c : cases) {
    reset(session_with({{TrackKind::Midi, "M"}}));
    const ClipId id = played();
    run("event.quantize", {{"clips", {id.value}}, {"grid", c.grid}});
    EXPECT_EQ(read_back(id, "quantized.mid"), c.heard) << c.grid;
  }
}

}  // namespace event_quantize_mido_test
