// Every musician's clip, exported as a Standard MIDI File, read back by
// python3-mido with its role's rules.

#include <gtest/gtest.h>

#include <filesystem>

#include "../mido_reader.h"
#include "band_fixture.h"

namespace band_test {
namespace band_midi_test_detail {

// Takes the file, the role and the song's end in ticks. Notes are paired by channel and pitch, so
// a note-off without its note-on raises an error. mido counts channels from 0, which makes 9 the
// drum channel 10. A failed assertion ends the script with a non-zero status; otherwise it prints
// the number of notes.
constexpr std::string_view kCheck = R"(import sys, mido
role, end = sys.argv[2], int(sys.argv[3])
f = mido.MidiFile(sys.argv[1])
assert f.ticks_per_beat == 960, f.ticks_per_beat
starts = {}
notes = []
for track in f.tracks:
    t = 0
    for m in track:
        t += m.time
        if m.type == 'note_on' and m.velocity > 0:
            starts[(m.channel, m.note)] = (t, m.velocity)
        elif m.type in ('note_off', 'note_on'):
            s, v = starts.pop((m.channel, m.note))
            notes.append((s, t - s, m.channel, m.note, v))
assert notes, 'no notes'
seen = set()
onsets = {(s, note) for s, _, _, note, _ in notes}
for s, length, ch, note, v in notes:
    assert 0 <= s < end, ('outside the song', s)
    assert (s, note) not in seen, ('repeated', s, note)
    seen.add((s, note))
    if role == 'drums':
        assert ch == 9, ('drums off channel 10', ch)
        assert 35 <= note <= 82, ('not a General MIDI drum', note)
        # 120 ticks, unless the file cut it where the same drum sounds again.
        assert length == 120 or s + length == end or (s + length, note) in onsets, ('drum length', length)
    else:
        assert ch != 9
    if role == 'bass':
        assert 28 <= note <= 62, ('bass out of range', note)
print(len(notes))
)";

TEST_F(BandTest, ExportedClipsKeepTheirRolesRules) {
  run("band.setup", {{"style", "jazz"}, {"bars", 8}});
  for (const char* role : {"drums", "bass", "keys", "guitar", "strings"}) run("band.add", {{"role", role}});
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / "band_midi";
  std::filesystem::create_directories(dir);
  // The end can be passed in the engine's ticks because the script insists on the same 960 ticks
  // per beat.
  const std::int64_t end = davud_engine::band::song_of(engine.session()).end();
  for (const Musician& m : band().musicians) {
    // One file per role is enough, since the band has each role once.
    const auto file = dir / (m.role + ".mid");
    run("file.export_midi", {{"path", file.string()}, {"tracks", Json::array({m.track.value})}});
    const std::string script = std::string(kCheck);
    const auto path = dir / "check.py";
    std::ofstream(path) << script;
    // Error output is folded into the pipe so that a Python traceback shows up in the failure
    // message below.
    const std::string command = "/usr/bin/python3 " + path.string() + " " + file.string() + " " + m.role + " " +
                                std::to_string(end) + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << m.role << ": " << output;
    // Compares the script's count with the session's part to catch notes lost in the export. If
    // the script failed and its output does not begin with a number, `stoul` throws and the test
    // ends here.
    EXPECT_EQ(std::stoul(output), part(m).size()) << m.role;
  }
}

}  // namespace band_midi_test_detail
}  // namespace band_test
