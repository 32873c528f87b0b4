// "Keep covered clips" through the control server: a clip moved, duplicated
// or pasted onto another leaves the covered clip whole in the track with the
// switch on, and cuts it with the switch off.

#include <gtest/gtest.h>

#include <cstdlib>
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
      } else {
        // The Long tone's first second, duplicated over its second one.
        ask({call("edit.duplicate", {{"tracks", {"Long"}}, {"start", 2 * kRate}, {"end", 3 * kRate}})});
      }
      EXPECT_EQ(extents("Long"), keep ? c.kept : c.cut);
    }
  }
}

}  // namespace covered_clips_program_test_detail
}  // namespace covered_clips_program_test
