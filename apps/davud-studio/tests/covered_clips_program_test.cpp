// "Keep covered clips" through the control server: a clip moved, duplicated,
// pasted, placed from the clip list, imported, drawn, rendered in place or
// merged onto another leaves the covered clip whole in the track with the
// switch on, and cuts it with the switch off; with it on, the mix and the
// track's stem play only the top one where takes overlap, and the top one is
// the clip put down last or brought to front.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace covered_clips_program_test {
namespace covered_clips_program_test_detail {

using program_test::call;
using program_test::json;
namespace fs = std::filesystem;

constexpr std::int64_t kRate = 48000;

class CoveredClipsProgram : public program_test::LiveProgram {
 protected:
  // A project with "Long", a 3-second tone at 2 s, and "Short", a 1-second
  // tone at 0 on a track of its own.
  void two_tones() {
    ask({call("session.new", {{"name", "Covered"}})});
    for (const auto& [name, seconds, at] : {std::tuple{"Long", 3, 2.0}, std::tuple{"Short", 1, 0.0}}) {
      const fs::path tone = dir_ / "home" / (std::string(name) + ".wav");
      const std::string make = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth " +
                               std::to_string(seconds) + " sine 440 vol -12dB";
      ASSERT_EQ(std::system(make.c_str()), 0) << make;
      ask({call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}, {"at", {{"seconds", at}}}})});
    }
  }
  json clips_of(const std::string& track) {
    const json session = result(program_test::ui("session.inspect"));
    for (const auto& t : session["tracks"])
      if (t["name"] == track) return t["clips"];
    ADD_FAILURE() << "no track " << track << ": " << session.dump();
    return json::array();
  }
  // (start, length) of each clip of the track, in its order.
  std::vector<std::pair<std::int64_t, std::int64_t>> extents(const std::string& track) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& clip : clips_of(track)) out.emplace_back(clip["start"], clip["length"]);
    return out;
  }
};

TEST_F(CoveredClipsProgram, TheSwitchDecidesWhetherACoveredClipStaysWhole) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start();
  using Extents = std::vector<std::pair<std::int64_t, std::int64_t>>;
  struct Case {
    const char* name;
    Extents kept, cut;
  };
  const Case cases[] = {
      {"moved", {{2 * kRate, 3 * kRate}, {3 * kRate, kRate}},
       {{2 * kRate, kRate}, {3 * kRate, kRate}, {4 * kRate, kRate}}},
      {"pasted", {{2 * kRate, 3 * kRate}, {3 * kRate, kRate}},
       {{2 * kRate, kRate}, {3 * kRate, kRate}, {4 * kRate, kRate}}},
      {"duplicated", {{2 * kRate, 3 * kRate}, {3 * kRate, kRate}},
       {{2 * kRate, kRate}, {3 * kRate, kRate}, {4 * kRate, kRate}}},
      {"placed from the clip list", {{2 * kRate, 3 * kRate}, {3 * kRate, kRate}},
       {{2 * kRate, kRate}, {3 * kRate, kRate}, {4 * kRate, kRate}}},
      {"imported onto the track", {{2 * kRate, 3 * kRate}, {3 * kRate, kRate}},
       {{2 * kRate, kRate}, {3 * kRate, kRate}, {4 * kRate, kRate}}},
  };
  for (const Case& c : cases) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (keep ? ", switch on" : ", switch off"));
      two_tones();
      ask({call("options.layered_editing", {{"value", keep}})});
      const auto short_clip = clips_of("Short")[0]["id"];
      const std::string what = c.name;
      if (what == "moved") {
        ask({call("edit.move_clips", {{"clips", {short_clip}}, {"to", 3 * kRate}, {"track", "Long"}})});
      } else if (what == "pasted") {
        ask({call("edit.copy", {{"tracks", {"Short"}}, {"start", 0}, {"end", kRate}}),
             call("edit.paste", {{"tracks", {"Long"}}, {"at", 3 * kRate}})});
      } else if (what == "placed from the clip list") {
        const auto source = clips_of("Short")[0]["source"];
        ask({call("clip.place_source", {{"source", source}, {"track", "Long"}, {"at", 3 * kRate}})});
      } else if (what == "imported onto the track") {
        ask({call("file.import_audio", {{"path", (dir_ / "home" / "Short.wav").string()},
                                        {"track", "Long"},
                                        {"at", {{"seconds", 3.0}}}})});
      } else {
        // The Long tone's first second, duplicated over its second one.
        ask({call("edit.duplicate", {{"tracks", {"Long"}}, {"start", 2 * kRate}, {"end", 3 * kRate}})});
      }
      EXPECT_EQ(extents("Long"), keep ? c.kept : c.cut);
    }
  }
  // A new MIDI clip drawn over the first half of another.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "a MIDI clip drawn, switch on" : "a MIDI clip drawn, switch off");
    ask({call("session.new", {{"name", "Covered"}}), call("track.new", {{"kind", "midi"}, {"name", "Keys"}}),
         call("midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"end", 2 * kRate}}),
         call("options.layered_editing", {{"value", keep}}),
         call("midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"end", kRate}})});
    EXPECT_EQ(extents("Keys"), keep ? (Extents{{0, 2 * kRate}, {0, kRate}}) : (Extents{{0, kRate}, {kRate, kRate}}));
  }
}

// The greatest magnitude sox reads in `seconds` of a file from `from` on.
double peak_in(const fs::path& file, double from, double seconds) {
  const std::string command = "/usr/bin/sox '" + file.string() + "' -n trim " + std::to_string(from) + " " +
                              std::to_string(seconds) + " stat 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  const auto at = text.find("Maximum amplitude:");
  EXPECT_NE(at, std::string::npos) << command << "\n" << text;
  return at == std::string::npos ? -1.0 : std::stod(text.substr(at + 18));
}

TEST_F(CoveredClipsProgram, WhereTakesOverlapTheMixAndTheStemPlayTheTopOne) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start();
  // The first take, 2 s at -9 dB; the second, 6 dB softer, laid over its middle second.
  ask({call("session.new", {{"name", "Takes"}})});
  const fs::path first = dir_ / "home" / "First.wav", second = dir_ / "home" / "Second.wav";
  for (const auto& [path, make] : {std::pair{first, "synth 2 sine 440 vol -9dB"},
                                   std::pair{second, "synth 1 sine 660 vol -15dB"}}) {
    const std::string line = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + path.string() + "' " + make;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  ask({call("file.import_audio", {{"path", first.string()}, {"new_tracks", true}}),
       call("options.layered_editing", {{"value", true}}),
       call("file.import_audio", {{"path", second.string()}, {"track", "First"}, {"at", {{"seconds", 0.5}}}})});
  ASSERT_EQ(extents("First"), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 2 * kRate}, {kRate / 2, kRate}}));

  // The middle second against the first take alone before it, in the mix and in the stem.
  int exports = 0;
  const auto loudness_under_the_top = [&](const char* what) {
    SCOPED_TRACE(what);
    const fs::path mix = dir_ / "home" / ("mix " + std::to_string(++exports) + ".wav");
    const fs::path stems = dir_ / "home" / ("stems " + std::to_string(exports));
    fs::create_directories(stems);
    const json written = result(call("file.bounce_stems", {{"dir", stems.string()}, {"bit_depth", "32f"}}));
    ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32f"}})});
    fs::path stem;
    for (const auto& file : written["files"]) {
      if (fs::path(file.get<std::string>()).filename().string().find("First") != std::string::npos) stem = file.get<std::string>();
    }
    EXPECT_FALSE(stem.empty()) << written.dump();
    std::pair<double, double> ratios;
    for (auto [file, ratio] : {std::pair{mix, &ratios.first}, std::pair{stem, &ratios.second}}) {
      *ratio = peak_in(file, 0.6, 0.8) / peak_in(file, 0.0, 0.4);
    }
    return ratios;
  };
  const auto on = loudness_under_the_top("switch on");
  EXPECT_NEAR(on.first, 0.5, 0.02) << "the mix plays the second take alone over the first";
  EXPECT_NEAR(on.second, 0.5, 0.02) << "the stem plays the second take alone over the first";
  ask({call("options.layered_editing", {{"value", false}})});
  const auto off = loudness_under_the_top("switch off");
  EXPECT_GT(off.first, 1.2) << "both takes sum";
  EXPECT_GT(off.second, 1.2) << "both takes sum";
  // Moved away, the top take leaves the first one to sound there again.
  ask({call("options.layered_editing", {{"value", true}}),
       call("edit.move_clips", {{"clips", {clips_of("First")[1]["id"]}}, {"to", 5 * kRate}})});
  const auto moved = loudness_under_the_top("the top take moved away");
  EXPECT_NEAR(moved.first, 1.0, 0.02);
  EXPECT_NEAR(moved.second, 1.0, 0.02);
}

// A Standard MIDI File of one quarter note of middle C, at 960 ticks a quarter.
void write_one_note(const fs::path& path) {
  const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0,
                                 'M', 'T', 'r', 'k', 0, 0, 0, 13, 0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 0,
                                 0x00, 0xFF, 0x2F, 0x00};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The rest of the ways a clip is put down over another: with the switch on
// the covered clip ("Long", 3 s at 2 s) stays whole, with it off it is cut.
// The top clip is laid over it first with the switch on, then the switch is
// set for the case and the command run.
TEST_F(CoveredClipsProgram, EveryOtherCommandThatPutsAClipDownHonoursTheSwitch) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start();
  const fs::path smf = dir_ / "home" / "note.mid";
  write_one_note(smf);
  const std::pair<std::int64_t, std::int64_t> whole{2 * kRate, 3 * kRate};
  const std::pair<std::int64_t, std::int64_t> head{2 * kRate, kRate};
  const char* cases[] = {"reversed", "normalized", "stretched to a range", "consolidated", "effect applied",
                         "merge-pasted", "MIDI file imported onto the track"};
  std::string table = "\nplacement | switch | covered clip\n";
  for (const char* name : cases) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(name) + (keep ? ", switch on" : ", switch off"));
      const std::string what = name;
      std::string track = "Long";
      if (what == "MIDI file imported onto the track") {
        track = "Keys";
        ask({call("session.new", {{"name", "Covered"}})});
        const json keys = result(call("track.new", {{"kind", "midi"}, {"name", "Keys"}}))["tracks"][0];
        ask({call("midi.new_clip", {{"track", "Keys"}, {"start", 2 * kRate}, {"length", 3 * kRate}}),
             call("options.layered_editing", {{"value", keep}}),
             call("file.import_midi", {{"path", smf.string()}, {"track", keys}, {"at", 3 * kRate}})});
      } else if (what == "merge-pasted") {
        two_tones();
        ask({call("edit.copy", {{"tracks", {"Short"}}, {"start", 0}, {"end", kRate}}),
             call("options.layered_editing", {{"value", keep}}),
             call("edit.paste_merge_midi", {{"tracks", {"Long"}}, {"at", 3 * kRate}})});
      } else {
        two_tones();
        const auto top = clips_of("Short")[0]["id"];
        ask({call("options.layered_editing", {{"value", true}}),
             call("edit.move_clips", {{"clips", {top}}, {"to", 3 * kRate}, {"track", "Long"}})});
        ASSERT_EQ(extents("Long"), (std::vector<std::pair<std::int64_t, std::int64_t>>{whole, {3 * kRate, kRate}}));
        ask({call("options.layered_editing", {{"value", keep}})});
        if (what == "reversed" || what == "normalized") {
          ask({call("render_fx.process", {{"process", what == "reversed" ? "reverse" : "normalize"}, {"clips", {top}}})});
        } else if (what == "stretched to a range") {
          ask({call("edit.stretch_to_range", {{"clips", {top}}, {"start", 3 * kRate}, {"end", 3 * kRate + kRate / 2}})});
        } else if (what == "consolidated") {
          ask({call("edit.consolidate", {{"tracks", {"Long"}}, {"start", 3 * kRate}, {"end", 4 * kRate}})});
        } else {
          ask({call("mix.insert", {{"track", "Long"}, {"plugin", "compressor"}}),
               call("edit.select", {{"start", 3 * kRate}, {"end", 4 * kRate}}),
               call("mix.insert_apply", {{"track", "Long"}, {"slot", 0}})});
        }
      }
      const auto now = extents(track);
      const bool kept = std::ranges::find(now, whole) != now.end();
      const bool cut = std::ranges::find(now, head) != now.end();
      EXPECT_EQ(kept, keep) << ::testing::PrintToString(now);
      EXPECT_EQ(cut, !keep) << ::testing::PrintToString(now);
      table += std::string(name) + " | " + (keep ? "on" : "off") + " | " + (kept ? "whole" : cut ? "cut" : "?") + "\n";
    }
  }
  std::cout << table;
}

// Where two clips overlap, the one put down last is heard, whichever starts
// first: a clip laid over the head of a later one plays there, Bring to Front
// holds through a placement elsewhere on the track and through a save and a
// reopen, and of two MIDI takes on an instrument only the top one sounds.
TEST_F(CoveredClipsProgram, TheClipPutDownLastOrBroughtToFrontIsTheOneHeard) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start();
  ask({call("session.new", {{"name", "Order"}})});
  const fs::path later = dir_ / "home" / "Later.wav", over = dir_ / "home" / "Over.wav";
  for (const auto& [path, make] : {std::pair{later, "synth 2 sine 440 vol -9dB"},
                                   std::pair{over, "synth 2 sine 660 vol -15dB"}}) {
    const std::string line = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + path.string() + "' " + make;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  // "Later" at 1 s, then "Over" laid over its head from 0: the overlap [1, 2) s.
  ask({call("options.layered_editing", {{"value", true}}),
       call("file.import_audio", {{"path", later.string()}, {"new_tracks", true}, {"at", {{"seconds", 1.0}}}}),
       call("file.import_audio", {{"path", over.string()}, {"track", "Later"}, {"at", {{"seconds", 0.0}}}})});
  int bounces = 0;
  // The overlap's level against that of "Later" alone after it.
  const auto overlap_ratio = [&] {
    const fs::path mix = dir_ / "home" / ("order " + std::to_string(++bounces) + ".wav");
    ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32f"}})});
    return peak_in(mix, 1.2, 0.6) / peak_in(mix, 2.2, 0.6);
  };
  EXPECT_NEAR(overlap_ratio(), 0.5, 0.02) << "the clip laid last, over the head of a later one, is heard";

  const auto later_id = clips_of("Later")[1]["id"];
  ask({call("clip.bring_to_front", {{"clips", {later_id}}})});
  EXPECT_NEAR(overlap_ratio(), 1.0, 0.02) << "brought to front";
  // A clip put down elsewhere on the track leaves the order as the user set it.
  ask({call("file.import_audio", {{"path", over.string()}, {"track", "Later"}, {"at", {{"seconds", 8.0}}}})});
  EXPECT_NEAR(overlap_ratio(), 1.0, 0.02) << "after another placement";
  const fs::path project = dir_ / "home" / "Order" / "Order.kelx";
  ask({call("session.save_as", {{"path", project.string()}}), call("session.new", {{"name", "Other"}}),
       call("session.open", {{"path", project.string()}})});
  EXPECT_NEAR(overlap_ratio(), 1.0, 0.02) << "after a save and a reopen";

  // Two MIDI takes on an instrument: A3 for 2 s, then E4 laid over its second second.
  ask({call("session.new", {{"name", "Takes"}}),
       call("track.new", {{"kind", "instrument"}, {"name", "Keys"}, {"instrument", "subtractive_synth"}})});
  for (const auto& [start, pitch] : {std::pair{0, 57}, std::pair{1, 64}}) {
    const json made = result(call("midi.new_clip", {{"track", "Keys"}, {"start", start * kRate}, {"length", 2 * kRate - start * kRate}}));
    ask({call("midi.note_add", {{"clip", made["clip"]}, {"pitch", pitch}, {"start_ticks", 0}, {"length_ticks", start == 0 ? 3840 : 1920}})});
  }
  const fs::path keys = dir_ / "home" / "keys.wav";
  ask({call("file.bounce_mix", {{"path", keys.string()}, {"bit_depth", "32f"}})});
  // The overlap's strongest frequency, as sox's spectrum reads it.
  const std::string command = "/usr/bin/sox '" + keys.string() + "' -n trim 1.2 0.6 stat -freq 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  double a3 = 0, e4 = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    double hz = 0, level = 0;
    if (std::sscanf(line.c_str(), "%lf %lf", &hz, &level) != 2) continue;
    if (std::abs(hz - 220.0) < 6) a3 = std::max(a3, level);
    if (std::abs(hz - 329.6) < 6) e4 = std::max(e4, level);
  }
  EXPECT_GT(e4, 0.0) << "the top take sounds in the overlap";
  EXPECT_LT(a3, e4 / 100) << "the take beneath is silent there (A3 " << a3 << ", E4 " << e4 << ")";
}

}  // namespace covered_clips_program_test_detail
}  // namespace covered_clips_program_test
