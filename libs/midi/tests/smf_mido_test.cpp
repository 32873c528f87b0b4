// python3-mido as the independent judge of the reader and the writer: files
// mido writes must read into what mido reports, and every file we write must
// say to mido what it says to us.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "davud/midi/smf_reader.h"
#include "davud/midi/smf_writer.h"
#include "smf_bytes.h"

namespace davud_midi::smf {
namespace smf_mido_test_detail {

namespace fs = std::filesystem;
using davud_midi::test::Bytes;
using sequence::Note;

// `gen DIR` writes the test files with mido and prints their names;
// `dump FILE...` prints each file as mido reads it, in the canonical text
// below, after "=== " and the file name. Ticks are converted to 960 per
// quarter and notes paired first-in first-out, as the file format defines.
constexpr const char* kOracle = R"PY(
import os, random, sys
import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack
from mido.midifiles.meta import _key_signature_decode

KEYS = {name: pair for pair, name in _key_signature_decode.items()}
MAX = 2**63 - 1

def text_bytes(text):
    # mido reads text metas as latin-1: back to the file's bytes, then UTF-8
    return text.encode('latin1').decode('utf-8', 'replace').encode('utf-8')

def conversion(division):
    division &= 0xFFFF
    if division & 0x8000:
        fps, per_frame = 256 - (division >> 8), division & 0xFF
        return (1921920, per_frame * 30000) if fps == 29 else (1920, per_frame * fps)
    return (960, division)

def dump(path):
    mid = MidiFile(path)
    num, den = conversion(mid.ticks_per_beat)
    conv = lambda s: min((s * num + den // 2) // den, MAX)
    tracks, tempos, meters, markers, keys = [], [], [], [], []
    for tr in mid.tracks:
        source, tick, name, notes, ctrls, open_notes = 0, 0, None, [], [], {}
        for msg in tr:
            source += msg.time
            tick = conv(source)
            t = msg.type
            if t == 'end_of_track':
                break
            if t == 'track_name':
                if name is None:
                    name = text_bytes(msg.name)
            elif t == 'marker':
                markers.append((tick, text_bytes(msg.text)))
            elif t == 'set_tempo':
                if msg.tempo:
                    tempos.append((tick, 60000000.0 / msg.tempo))
            elif t == 'time_signature':
                if msg.numerator and msg.denominator <= 128:
                    meters.append((tick, msg.numerator, msg.denominator))
            elif t == 'key_signature':
                sharps, minor = KEYS[msg.key]
                keys.append((tick, sharps, 1 if minor == 1 else 0))
            elif t == 'note_on' and msg.velocity > 0:
                open_notes.setdefault((msg.channel, msg.note), []).append((tick, msg.velocity))
            elif t in ('note_on', 'note_off'):
                queue = open_notes.get((msg.channel, msg.note))
                if queue:
                    start, velocity = queue.pop(0)
                    release = 64 if t == 'note_on' else msg.velocity
                    notes.append((start, max(1, tick - start), msg.note, velocity, release, msg.channel))
            elif t == 'polytouch':
                ctrls.append((tick, msg.channel, 'poly', msg.note, msg.value))
            elif t == 'control_change':
                ctrls.append((tick, msg.channel, 'cc', msg.control, msg.value))
            elif t == 'program_change':
                ctrls.append((tick, msg.channel, 'program', 0, msg.program))
            elif t == 'aftertouch':
                ctrls.append((tick, msg.channel, 'pressure', 0, msg.value))
            elif t == 'pitchwheel':
                ctrls.append((tick, msg.channel, 'bend', 0, msg.pitch))
        for channel in range(16):
            for key in range(128):
                for start, velocity in open_notes.get((channel, key), []):
                    notes.append((start, max(1, tick - start), key, velocity, 64, channel))
        notes.sort(key=lambda n: (n[0], n[2], n[5], n[1], n[3]))
        ctrls.sort(key=lambda c: c[0])
        tracks.append((name or b'', notes, ctrls))
    if mid.type == 1 and tracks:
        name, notes, ctrls = tracks[0]
        if not notes and not ctrls and (len(tracks) >= 2 or (not name and (tempos or meters or markers or keys))):
            tracks.pop(0)
    out = ['format %d' % mid.type]
    out += ['tempo %d %.17g' % t for t in sorted(tempos, key=lambda e: e[0])]
    out += ['meter %d %d %d' % m for m in sorted(meters, key=lambda e: e[0])]
    out += ['marker %d %s' % (t, s.hex()) for t, s in sorted(markers, key=lambda e: e[0])]
    out += ['key %d %d %d' % k for k in sorted(keys, key=lambda e: e[0])]
    for name, notes, ctrls in tracks:
        out.append('track %s' % name.hex())
        out += ['note %d %d %d %d %d %d' % n for n in notes]
        out += ['ctrl %d %d %s %d %d' % c for c in ctrls]
    return '\n'.join(out)

def latin(utf8_text):
    # what mido must be given to write these UTF-8 bytes
    return utf8_text.encode('utf-8').decode('latin1')

def rich_tracks(rng, channel_base):
    conductor = MidiTrack([
        MetaMessage('track_name', name='Conductor'),
        MetaMessage('set_tempo', tempo=500000),
        MetaMessage('time_signature', numerator=6, denominator=8),
        MetaMessage('key_signature', key='Eb'),
        MetaMessage('marker', text=latin('Verse \u00e9'), time=0),
        MetaMessage('marker', text='latin \u00e9', time=480),
        MetaMessage('set_tempo', tempo=612345, time=960),
        MetaMessage('key_signature', key='F#m'),
        MetaMessage('time_signature', numerator=3, denominator=4, time=10),
    ])
    notes = MidiTrack([
        MetaMessage('track_name', name='Lead'),
        # running status: three note ons of one channel in a row
        Message('note_on', note=60, velocity=100, time=0),
        Message('note_on', note=62, velocity=100, time=0),
        Message('note_on', note=60, velocity=90, time=10),   # overlaps the first 60
        Message('note_off', note=60, velocity=33, time=20),  # closes the older 60
        Message('note_on', note=62, velocity=0, time=5),     # release 64
        Message('note_off', note=60, velocity=0, time=7),
        Message('control_change', control=7, value=99, time=3),
        Message('control_change', control=10, value=0),
        Message('pitchwheel', pitch=-8192, time=1),
        Message('pitchwheel', pitch=8191),
        Message('pitchwheel', pitch=0),
        Message('aftertouch', value=77, time=2),
        Message('polytouch', note=61, value=12),
        Message('program_change', program=42),
        Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=1),
        Message('note_on', note=64, velocity=1, time=0),
        Message('note_off', note=99, velocity=5, time=3),  # nothing open
        Message('note_on', note=70, velocity=127, time=100),  # left open
    ])
    more = MidiTrack([MetaMessage('track_name', name=latin('Bass \u2603'))])
    for i in range(300):
        channel = (channel_base + rng.randrange(3)) % 16
        kind = rng.random()
        delta = rng.choice([0, 0, 1, 7, 120, 481, 5000])
        key = rng.randrange(30, 50)
        if kind < 0.45:
            more.append(Message('note_on', channel=channel, note=key, velocity=rng.randrange(1, 128), time=delta))
        elif kind < 0.8:
            if rng.random() < 0.5:
                more.append(Message('note_off', channel=channel, note=key, velocity=rng.randrange(128), time=delta))
            else:
                more.append(Message('note_on', channel=channel, note=key, velocity=0, time=delta))
        else:
            more.append(Message('control_change', channel=channel, control=rng.randrange(128),
                                value=rng.randrange(128), time=delta))
    return conductor, notes, more

def gen(folder):
    rng = random.Random(1234)
    names = []
    def save(name, mid):
        mid.save(os.path.join(folder, name))
        names.append(name)
    for division in (480, 96, 100, 960, 7):
        conductor, notes, more = rich_tracks(rng, division % 16)
        mid = MidiFile(type=1, ticks_per_beat=division)
        mid.tracks += [conductor, notes, more]
        save('format1-ppq%d.mid' % division, mid)
    # format 0: everything in one track
    conductor, notes, more = rich_tracks(rng, 3)
    single = MidiTrack([m for m in conductor if m.type != 'track_name'] + list(notes))
    save('format0.mid', MidiFile(type=0, ticks_per_beat=384, tracks=[single]))
    # format 2: independent patterns, each from tick 0
    _, notes, more = rich_tracks(rng, 5)
    save('format2.mid', MidiFile(type=2, ticks_per_beat=240, tracks=[notes, more, MidiTrack(more[:40])]))
    # SMPTE divisions: frames byte (negative frame rate) and ticks per frame
    for fps, per_frame in ((24, 4), (25, 40), (29, 80), (30, 100)):
        division = ((256 - fps) << 8) | per_frame
        conductor, notes, more = rich_tracks(rng, fps % 16)
        signed = division - 0x10000
        save('smpte%d-%d.mid' % (fps, per_frame), MidiFile(type=1, ticks_per_beat=signed, tracks=[conductor, notes, more]))
    # a conductor-only file and a file of one empty track
    conductor, _, _ = rich_tracks(rng, 0)
    save('conductor-only.mid', MidiFile(type=1, ticks_per_beat=480,
                                        tracks=[MidiTrack([m for m in conductor if m.type != 'track_name'])]))
    save('empty-track.mid', MidiFile(type=1, ticks_per_beat=480, tracks=[MidiTrack()]))
    print('\n'.join(names))

if __name__ == '__main__':
    if sys.argv[1] == 'gen':
        gen(sys.argv[2])
    else:
        for path in sys.argv[2:]:
            print('=== ' + os.path.basename(path))
            print(dump(path))
)PY";

// The script, the files mido writes and the files our writer makes all live below this folder.
// DAVUD_TEST_TMP has to be defined by the build as a path.
const fs::path kTmp = fs::path(DAVUD_TEST_TMP) / "mido";

// `status` is the wait status from pclose, not a plain exit code, but 0 still means that python
// ended normally with code 0. It stays -1 when the process could not be started.
struct PythonRun {
  int status = -1;
  std::string output;
};

// Runs the oracle script and collects what it prints. The script must be on disk already, which
// the fixture below takes care of. The shell splits `arguments` at spaces, which is how one string
// carries a command and many file names.
PythonRun run_python(const std::string& arguments) {
  // Standard error is merged into the output, so a python traceback shows up in the assertion
  // message. The same text is parsed as file names or dumps, so on success the script must print
  // nothing else.
  const std::string command = "/usr/bin/python3 " + (kTmp / "oracle.py").string() + " " + arguments + " 2>&1";
  PythonRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // Reading to the end comes first, as closing earlier would cut off what the script still has to
  // print. pclose then waits for the process and gives its status.
  run.status = pclose(pipe);
  return run;
}

// The file name after "=== " -> the text below it.
std::map<std::string, std::string> split_dumps(const std::string& output) {
  std::map<std::string, std::string> dumps;
  std::istringstream in(output);
  std::string line;
  // Null until the first "=== " line, so any text before it is dropped. Each later line gets back
  // the newline that getline removed, which matches canonical(), where each line ends with one.
  std::string* current = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      // The name starts at index 4, after the marker. operator[] makes the entry at once, so a
      // file with no lines below its name would still be present in the map.
      current = &dumps[line.substr(4)];
    } else if (current != nullptr) {
      *current += line + "\n";
    }
  }
  return dumps;
}

// Names and marker texts may hold line breaks or bytes that are not valid UTF-8, so both sides
// print them as hex, in lower case like python's bytes.hex().
std::string hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: where char is signed, byte 0xC3 would be negative and c >> 4 would
  // index before the table. As unsigned it gives 12 and then 3, so "c3".
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Must match the lines of dump() in the script character for character, because the tests compare
// the two texts as a whole. A new line type or another order has to be changed on both sides.
// Nothing is sorted here, while the script sorts its own lists, so the order the reader delivers
// is tested too.
std::string canonical(const Smf& smf) {
  std::string out = "format " + std::to_string(smf.format) + "\n";
  char line[128];
  for (const auto& t : smf.tempos) {
    // 17 significant digits identify a double exactly, so tempos have to agree to the last bit.
    // The cast is needed because int64_t is plain long on some platforms, which does not match
    // %lld.
    std::snprintf(line, sizeof line, "tempo %lld %.17g\n", static_cast<long long>(t.tick), t.bpm);
    out += line;
  }
  for (const auto& m : smf.meters) {
    // std::to_string prints the small integer fields as numbers, where a stream would print a
    // uint8_t as a character.
    out += "meter " + std::to_string(m.tick) + " " + std::to_string(m.numerator) + " " +
           std::to_string(m.denominator) + "\n";
  }
  for (const auto& m : smf.markers) out += "marker " + std::to_string(m.tick) + " " + hex(m.text) + "\n";
  for (const auto& k : smf.keys) {
    out += "key " + std::to_string(k.tick) + " " + std::to_string(k.sharps) + " " + (k.minor ? "1" : "0") + "\n";
  }
  for (const auto& track : smf.tracks) {
    out += "track " + hex(track.name) + "\n";
    // The script sorts notes by start, pitch, channel, length and velocity, the same keys as
    // Sequence::sort(), so the reader has to deliver them in that order.
    for (const Note& n : track.sequence.notes) {
      out += "note " + std::to_string(n.start) + " " + std::to_string(n.length) + " " + std::to_string(n.pitch) + " " +
             std::to_string(n.velocity) + " " + std::to_string(n.release_velocity) + " " +
             std::to_string(n.channel) + "\n";
    }
    // Python's sort is stable and uses the tick alone, so events of one tick have to appear in
    // file order here as well.
    for (const auto& c : track.sequence.ctrls) {
      // Gives the name dump() uses and the carried number, or 0 for kinds that have none. There is
      // no catch-all overload, so a new kind does not compile until it gets a text here. dump()
      // has no articulation line, so an articulation in a file we read back would always show as a
      // difference.
      struct Kind {
        std::string operator()(const sequence::Cc& cc) const { return "cc " + std::to_string(cc.number); }
        std::string operator()(const sequence::PitchBend&) const { return "bend 0"; }
        std::string operator()(const sequence::ChannelPressure&) const { return "pressure 0"; }
        std::string operator()(const sequence::PolyPressure& p) const { return "poly " + std::to_string(p.key); }
        std::string operator()(const sequence::Program&) const { return "program 0"; }
        std::string operator()(const sequence::Articulation&) const { return "articulation 0"; }
      };
      out += "ctrl " + std::to_string(c.tick) + " " + std::to_string(c.channel) + " " +
             std::visit(Kind{}, static_cast<const sequence::CtrlKind::variant&>(c.kind)) + " " +
             std::to_string(c.value) + "\n";
    }
  }
  return out;
}

Bytes read_file(const fs::path& path) {
  // Binary mode and istreambuf_iterator take the bytes as they are, without skipping whitespace or
  // translating line ends. A file that cannot be opened gives empty bytes, not an error of its
  // own.
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
  // The stream is local, so the file is closed once the function returns and is complete when
  // python is started afterwards.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Puts the script in place once for the whole suite. Tests that call run_python must use this
// fixture, or there may be no script to run.
class MidoOracle : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(kTmp);
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // the first test. A script left by an earlier run is overwritten.
    std::ofstream(kTmp / "oracle.py") << kOracle;
  }
};

// Judges the reader. The script writes files with gen and reports them with dump, and what
// read_smf makes of the same files has to print as the same text.
TEST_F(MidoOracle, FilesWrittenByMidoReadAsMidoReportsThem) {
  const fs::path folder = kTmp / "from-mido";
  // Starts from an empty folder. Otherwise a file that gen no longer writes could be left from an
  // earlier run and still be opened by name at the end of the test.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const PythonRun gen = run_python("gen " + folder.string());
  ASSERT_EQ(gen.status, 0) << "python3-mido is required: " << gen.output;

  std::vector<std::string> names;
  std::istringstream list(gen.output);
  // One python run reports all files; split_dumps takes the reports apart by name afterwards.
  std::string arguments = "dump";
  for (std::string name; std::getline(list, name);) {
    names.push_back(name);
    arguments.append(" ").append((folder / name).string());
  }
  // Keeps the loop below from passing with nothing to do. gen saves 13 files: five tick divisions
  // of format 1, one file each of formats 0 and 2, four SMPTE divisions, a conductor alone and an
  // empty track.
  ASSERT_GE(names.size(), 10u);
  const PythonRun dump = run_python(arguments);
  ASSERT_EQ(dump.status, 0) << dump.output;
  const auto expected = split_dumps(dump.output);

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Bytes bytes = read_file(folder / name);
    auto smf = read_smf(bytes);
    ASSERT_TRUE(smf.has_value()) << smf.error().message();
    ASSERT_TRUE(expected.contains(name));
    // Ticks are rounded to 960 per quarter on both sides and must round alike. At 100 ticks per
    // quarter, tick 7 becomes (7 * 960 + 50) / 100 = 67. With 25 frames of 40 ticks there are 1000
    // ticks a second against 1920, so tick 1 becomes (1920 + 500) / 1000 = 2.
    EXPECT_EQ(canonical(*smf), expected.at(name));
  }

  // mido writes running status: the three note ons of "Lead" share one status byte.
  const Bytes file = read_file(folder / "format1-ppq480.mid");
  // Delta 0, status 0x90, key 60, velocity 100; then delta 0 with 62, 100 and delta 10 with 60,
  // 90, both without a status byte. Finding these bytes proves that the comparisons above did
  // exercise running status in the reader.
  const Bytes shared = {0x00, 0x90, 60, 100, 0x00, 62, 100, 0x0A, 60, 90};
  EXPECT_NE(std::search(file.begin(), file.end(), shared.begin(), shared.end()), file.end());
}

// Tracks whose notes do not overlap and whose values are all in range: what
// we put in is exactly what a reader of the written file must report.
Smf clean_smf(std::mt19937_64& rng, int tracks) {
  Smf smf;
  // Both bounds are included, and hi must not be below lo. The plain remainder gives the same
  // numbers with any standard library, which std::uniform_int_distribution does not promise.
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  };
  // The tick never goes back, so the four lists are in order from the start and can be compared
  // with what is read. A step of 0 is possible and puts neighbours on one tick, whose order must
  // then survive as well.
  std::int64_t tick = 0;
  for (int i = 0; i < 6; ++i) {
    tick += pick(0, 2000);
    // The file stores a tempo as whole microseconds per quarter in 24 bits. Starting from such a
    // number and dividing as dump() does lets the same double come back.
    smf.tempos.push_back({tick, 60'000'000.0 / static_cast<double>(pick(1, 0xFFFFFF))});
    // The file stores the denominator as a power of two. Shifts of 0 to 7 give 1 to 128, and 128
    // is the largest one dump() reports.
    smf.meters.push_back({tick, static_cast<std::uint8_t>(pick(1, 255)), static_cast<std::uint8_t>(1 << pick(0, 7))});
    smf.keys.push_back({tick, static_cast<std::int8_t>(pick(-7, 7)), pick(0, 1) == 1});
    // Even entries have an empty text, which must still come back as a marker. Odd ones hold a
    // two-byte UTF-8 letter, which the script has to turn back from mido's latin-1 reading.
    smf.markers.push_back({tick, i % 2 ? "m\xC3\xA4rker " + std::to_string(i) : ""});
  }
  for (int t = 0; t < tracks; ++t) {
    SmfTrack track{t % 2 ? "" : "Track " + std::to_string(t), {}};
    std::map<int, std::int64_t> lane_free;  // (channel, key) -> first free tick
    for (int i = 0; i < 400; ++i) {
      const int channel = static_cast<int>(pick(0, 15));
      const int key = static_cast<int>(pick(30, 40));
      // A reference into the map, so the assignment below moves the lane on. A new lane starts at
      // 0. Keys stay below 128, so channel * 128 + key is unique: channel 1 with key 30 is 158.
      std::int64_t& free = lane_free[channel * 128 + key];
      // Notes of one lane may touch but not overlap. Ends are paired with the oldest open note, so
      // 0 to 100 and 10 to 50 on one key would come back as 0 to 50 and 10 to 100.
      const std::int64_t start = free + pick(0, 700);
      const std::int64_t length = pick(1, 900);
      free = start + length;
      // Velocity starts at 1 because a note on with velocity 0 counts as a note off. Length starts
      // at 1 because dump() lifts shorter notes to 1. A release velocity of 0 is legal.
      track.sequence.notes.push_back(Note{.pitch = static_cast<std::uint8_t>(key),
                                          .velocity = static_cast<std::uint8_t>(pick(1, 127)),
                                          .release_velocity = static_cast<std::uint8_t>(pick(0, 127)),
                                          .channel = static_cast<std::uint8_t>(channel),
                                          .start = start,
                                          .length = length});
    }
    for (int i = 0; i < 200; ++i) {
      const auto channel = static_cast<std::uint8_t>(pick(0, 15));
      const std::int64_t at = pick(0, 20000);
      // Articulations are left out because dump() has no line for them, so a clean file with one
      // could not compare equal.
      switch (pick(0, 4)) {
        case 0: track.sequence.ctrls.push_back({at, channel, sequence::Cc{static_cast<std::uint8_t>(pick(0, 127))}, static_cast<std::int32_t>(pick(0, 127))}); break;
        case 1: track.sequence.ctrls.push_back({at, channel, sequence::PitchBend{}, static_cast<std::int32_t>(pick(-8192, 8191))}); break;
        case 2: track.sequence.ctrls.push_back({at, channel, sequence::ChannelPressure{}, static_cast<std::int32_t>(pick(0, 127))}); break;
        case 3: track.sequence.ctrls.push_back({at, channel, sequence::PolyPressure{static_cast<std::uint8_t>(pick(0, 127))}, static_cast<std::int32_t>(pick(0, 127))}); break;
        default: track.sequence.ctrls.push_back({at, channel, sequence::Program{}, static_cast<std::int32_t>(pick(0, 127))}); break;
      }
    }
    // Brings the input into the order a reader delivers, which the comparison with the input
    // needs. Events of one tick keep the order in which they were drawn.
    track.sequence.sort();
    smf.tracks.push_back(std::move(track));
  }
  return smf;
}

// Anything goes: overlaps, negative and empty notes, out-of-range values,
// articulations, no order.
Smf messy_smf(std::mt19937_64& rng) {
  Smf smf;
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  };
  // Out of order, partly before tick 0, and beyond what the format can store: 0.5 bpm is
  // 120,000,000 microseconds per quarter, above the 24-bit limit of 16,777,215, and 1e9 bpm is
  // 0.06, less than one.
  smf.tempos = {{pick(-100, 100), 0.5}, {0, 1e9}, {pick(0, 5000), 133.3}};
  // Key signatures in the format run from -7 to 7, so both values lie outside, and the first also
  // sits before tick 0.
  smf.keys = {{-5, -12, true}, {100, 12, false}};
  // The byte FF never occurs in valid UTF-8, so the writer and both readers have to cope with a
  // broken text.
  smf.markers = {{pick(-10, 10000), "x"}, {5, "bad \xFF utf-8"}};
  for (int t = 0; t < 3; ++t) {
    SmfTrack track{"messy " + std::to_string(t), {}};
    for (int i = 0; i < 500; ++i) {
      // Six keys for 500 notes make overlaps in a lane common. Every 50th note is raised by 100 to
      // between 155 and 160, above the top key 127, and channels run to 20 where MIDI ends at 15.
      // Lengths may be zero or negative.
      track.sequence.notes.push_back(Note{.pitch = static_cast<std::uint8_t>(pick(55, 60) + (i % 50 == 0 ? 100 : 0)),
                                          .velocity = static_cast<std::uint8_t>(pick(0, 255)),
                                          .release_velocity = static_cast<std::uint8_t>(pick(0, 255)),
                                          .channel = static_cast<std::uint8_t>(pick(0, 20)),
                                          .start = pick(-500, 5000),
                                          .length = pick(-10, 800)});
    }
    for (int i = 0; i < 100; ++i) {
      const std::int64_t at = pick(-100, 5000);
      const auto channel = static_cast<std::uint8_t>(pick(0, 40));
      // One range serves all kinds, so values go past the 0 to 127 of most messages and also past
      // the -8192 to 8191 of pitch bend.
      const auto value = static_cast<std::int32_t>(pick(-10000, 10000));
      switch (pick(0, 5)) {
        case 0: track.sequence.ctrls.push_back({at, channel, sequence::Cc{static_cast<std::uint8_t>(pick(0, 255))}, value}); break;
        case 1: track.sequence.ctrls.push_back({at, channel, sequence::PitchBend{}, value}); break;
        case 2: track.sequence.ctrls.push_back({at, channel, sequence::ChannelPressure{}, value}); break;
        case 3: track.sequence.ctrls.push_back({at, channel, sequence::PolyPressure{static_cast<std::uint8_t>(pick(0, 255))}, value}); break;
        case 4: track.sequence.ctrls.push_back({at, channel, sequence::Program{}, value}); break;
        default: track.sequence.ctrls.push_back({at, channel, sequence::Articulation{}, value}); break;
      }
    }
    smf.tracks.push_back(std::move(track));
  }
  return smf;
}

// Judges the writer. On each file our reader and mido must agree, and for clean files both must
// also give back the input. All files are written first, so a single python run can report them.
TEST_F(MidoOracle, FilesWeWriteSayTheSameToMido) {
  const fs::path folder = kTmp / "ours";
  fs::remove_all(folder);
  fs::create_directories(folder);
  // One generator feeds the files in turn, so adding, removing or moving a file changes the
  // content of those after it.
  std::mt19937_64 rng(99);

  // `clean` marks input that has to come back unchanged. `bytes` is empty until the writing loop
  // fills it and is used again in the comparing loop.
  struct Written {
    std::string name;
    Smf input;
    bool clean;
    Bytes bytes;
  };
  std::vector<Written> files;
  files.push_back({"empty.mid", Smf{}, true, {}});
  // No tracks, but tempos, meters, keys and markers, which a file can hold only inside a track.
  // For format 1, dump() drops a first track without notes and controller events, so this one must
  // be reported with no track at all.
  files.push_back({"globals-only.mid", clean_smf(rng, 0), true, {}});
  files.push_back({"one-track.mid", clean_smf(rng, 1), true, {}});
  files.push_back({"five-tracks.mid", clean_smf(rng, 5), true, {}});
  files.push_back({"messy.mid", messy_smf(rng), false, {}});

  std::string arguments = "dump";
  for (Written& file : files) {
    auto bytes = write_smf(file.input);
    // This holds for the messy file too: values outside the MIDI ranges are no reason for
    // write_smf to refuse the input.
    ASSERT_TRUE(bytes.has_value()) << file.name << ": " << bytes.error().message();
    file.bytes = std::move(*bytes);
    write_file(folder / file.name, file.bytes);
    arguments.append(" ").append((folder / file.name).string());
  }
  const PythonRun dump = run_python(arguments);
  ASSERT_EQ(dump.status, 0) << "python3-mido is required: " << dump.output;
  const auto reported = split_dumps(dump.output);

  for (const Written& file : files) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(reported.contains(file.name));
    // Parses the bytes kept in memory, while mido has read the same bytes from disk.
    auto read = read_smf(file.bytes);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(canonical(*read), reported.at(file.name)) << "our reader and mido disagree on our file";
    // Messy input is not compared with the result: values that do not fit the format and
    // overlapping notes cannot come back as given, so only the agreement of the two readers is
    // asked for.
    if (file.clean) {
      EXPECT_EQ(canonical(file.input), reported.at(file.name)) << "mido does not see what we wrote";
      EXPECT_EQ(*read, file.input);
    }
    // write -> read -> write gives the same bytes.
    auto rewritten = write_smf(*read);
    ASSERT_TRUE(rewritten.has_value());
    // A messy file may change on its second writing, since its content has by then passed through
    // the reader once.
    if (file.clean) {
      EXPECT_EQ(*rewritten, file.bytes);
    }
    // From `rewritten` on, another pass of reading and writing must change nothing. For the messy
    // file this is the only demand on stable bytes.
    auto settled = write_smf(*read_smf(*rewritten));
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(*settled, *rewritten);
  }
}

}  // namespace smf_mido_test_detail
}  // namespace davud_midi::smf
