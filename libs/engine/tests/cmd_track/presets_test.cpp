// Track presets through Engine::execute: the file as Python's json module
// prints it, what loading takes and keeps, and the refusals.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../audio-io/tests/tools.h"
#include "davud/engine/cmd/track/presets.h"
#include "davud/model/insert.h"
#include "davud/model/send.h"
#include "track_fixture.h"

namespace presets_test {

using namespace track_fixture;
using davud_model::mixer::Insert;
using davud_model::mixer::Route;
namespace fs = std::filesystem;
namespace tools = davud_audio_io::test_tools;

// A file that cannot be opened reads as an empty string, so callers should check for that before
// looking at the last character.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  // The stream closes when the function returns, so the text is in the file before the next
  // command opens it. Truncating keeps a longer earlier text from leaving its tail behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class CmdTrackPresets : public TrackTest {
 protected:
  // Track 0 is filled with values that are hard to print or easy to lose: text outside ASCII,
  // quotes, control characters, floats without an exact decimal form, and an insert and a send
  // that are not in the first slot.
  CmdTrackPresets() {
    // `dir` is declared at the end of the class, but its initializer has run before this body
    // starts, so it can be used here.
    fs::create_directories(dir);
    auto& keys = track_mut(0);
    keys.name = "Kéys \"1\"";
    keys.comments = "line\nnext\ttab \x01";
    keys.stretch_mode = "polyphonic";
    keys.mixer.volume_db = -0.1F;
    keys.mixer.trim_db = 1.5F;
    keys.mixer.inserts[1] = Insert::create("eq_7band");
    keys.mixer.inserts[1]->params["gain"] = 0.3F;
    davud_model::mixer::SendSlot send;
    send.target = Route{Route::Main{}};
    send.level_db = -6.0F;
    keys.mixer.sends[2] = send;
    // The track is an audio track and still carries an instrument. The preset therefore contains
    // one, and loading has to decide which tracks may take it.
    keys.instrument = Insert::create("deruro");
  }
  fs::path file(const std::string& name) const { return dir / name; }
  Json save(const std::string& name, std::size_t track_index = 0) {
    return run("track.save_preset", {{"path", file(name).string()}, {"track", track(track_index).value}});
  }

  fs::path dir = fs::path(DAVUD_TEST_TMP) / "track-presets";
};

TEST_F(CmdTrackPresets, FileIsWhatPythonPrints) {
  DAVUD_REQUIRE_TOOL("python3");
  const Json result = save("keys.json");
  EXPECT_EQ(result, (Json{{"path", file("keys.json").string()}, {"track", track(0).value}}));
  const std::string text = read_text(file("keys.json"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '}') << "no line break at the end";
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix.
  EXPECT_EQ(text.rfind("{\n  \"color\": [", 0), 0U) << "the first member is the colour";
  // The stored float is printed as the double it widens to, so -0.1F shows its rounding error
  // instead of the short -0.1.
  EXPECT_NE(text.find("\"volume_db\": -0.10000000149011612"), std::string::npos) << "floats widened";
  // Python reads the file and prints it again with sorted keys, two spaces of indent and unescaped
  // Unicode. Comparing the two texts byte for byte checks key order, escapes, number format and
  // the missing final newline together.
  const auto printed = tools::run(
      "python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], encoding=\"utf-8\")), "
      "indent=2, sort_keys=True, ensure_ascii=False))' '" + file("keys.json").string() + "'");
  ASSERT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, text);
  const Json document = Json::parse(text);
  EXPECT_EQ(document["format"], "davud-track-preset");
  EXPECT_EQ(document["version"], 1);
  EXPECT_EQ(document["kind"], "audio");
  EXPECT_EQ(document["width"], "Stereo");
  EXPECT_EQ(document["stretch_mode"], "polyphonic");
  EXPECT_TRUE(engine.undo_history().empty()) << "saving changes nothing";
}

TEST_F(CmdTrackPresets, SaveReplacesTheFileWholeNotInPlace) {
  write_text(file("old.json"), "old");
  // Both names now point to the same file contents. Writing into old.json would show through
  // link.json; putting a new file under the name leaves the link with the old text.
  fs::create_hard_link(file("old.json"), file("link.json"));
  save("old.json");
  EXPECT_EQ(read_text(file("link.json")), "old") << "a new file took the name: the old one was never written into";
  EXPECT_EQ(read_text(file("old.json")).front(), '{');
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "no temporary left: " << entry.path();
  }
  // A directory cannot be replaced by the preset, so the call must fail and leave the directory
  // standing.
  fs::create_directories(file("folder.json"));
  EXPECT_FALSE(engine.execute("track.save_preset", {{"path", file("folder.json").string()}, {"track", "B"}}).has_value());
  EXPECT_TRUE(fs::is_directory(file("folder.json")));
}

TEST_F(CmdTrackPresets, SaveTakesTheFirstTargetAndRefusesBlankPaths) {
  // Two tracks are selected and no `track` is passed. A preset holds one strip, so the first
  // selected track is saved.
  select({1, 2}, 0, 0);
  EXPECT_EQ(run("track.save_preset", {{"path", file("first.json").string()}}).at("track"), track(1).value);
  for (const Json& refused : {Json("   "), Json(""), Json(3), Json(nullptr)}) {
    EXPECT_EQ(fail("track.save_preset", {{"path", refused}}), bad("track.save_preset", "`path` required")) << refused;
  }
  // Parameters that are not an object at all are answered like a missing path.
  EXPECT_EQ(fail("track.save_preset", Json::array()), bad("track.save_preset", "`path` required"));
}

TEST_F(CmdTrackPresets, LoadTakesTheStripButKeepsRoutesVcaAndPanWidth) {
  save("keys.json");
  // C is made mono so that the preset's stereo pan cannot fit it, while B stays stereo and takes
  // the pan.
  run("track.change_width", {{"track", "C"}, {"format", "mono"}});
  auto& target = track_mut(2);
  target.mixer.output = Route{Route::Hardware{"Out 3-4"}};
  target.mixer.input = Route{Route::Hardware{"In 5"}};
  target.mixer.vca = 77;
  target.mixer.pan = {0.25F};
  // `target` is not used from here on: adding a track can move the tracks in memory and leave the
  // reference dangling. Later checks look the track up by name.
  run("track.new", {{"kind", "instrument"}, {"name", "Synth"}});
  // The answer lists the tracks in the order of the request, so C comes before B.
  EXPECT_EQ(run("track.load_preset", {{"path", file("keys.json").string()}, {"tracks", {"C", "Synth", "B"}}}),
            (Json{{"tracks", {track(2).value, id_of("Synth").value, track(1).value}}}));
  const auto& loaded = named("C");
  EXPECT_EQ(loaded.mixer.volume_db, -0.1F);
  EXPECT_EQ(loaded.mixer.trim_db, 1.5F);
  EXPECT_EQ(loaded.mixer.inserts[1], track_at(0).mixer.inserts[1]);
  EXPECT_EQ(loaded.mixer.sends[2], track_at(0).mixer.sends[2]);
  EXPECT_EQ(loaded.mixer.output, (Route{Route::Hardware{"Out 3-4"}}));
  EXPECT_EQ(loaded.mixer.input, (Route{Route::Hardware{"In 5"}}));
  EXPECT_EQ(loaded.mixer.vca, 77U);
  EXPECT_EQ(loaded.mixer.pan, std::vector<float>{0.25F}) << "a stereo pan pair does not fit a mono track";
  EXPECT_EQ(named("B").mixer.pan, track_at(0).mixer.pan);
  EXPECT_EQ(loaded.name, "C");
  EXPECT_FALSE(loaded.instrument.has_value()) << "only instrument tracks take the instrument";
  EXPECT_EQ(named("Synth").instrument, track_at(0).instrument);
  EXPECT_EQ(engine.undo_history().back(), "Load Track Preset");
}

TEST_F(CmdTrackPresets, LoadWithoutInstrumentLeavesInstrumentsAlone) {
  run("track.new", {{"kind", "instrument"}, {"name", "Synth"}});
  auto preset = Json::parse(davud_engine::cmd::track::preset_text(track_at(0)));
  preset["instrument"] = nullptr;
  write_text(file("none.json"), preset.dump());
  preset.erase("instrument");
  // The format need not be the one that saving writes: this name with another word before
  // "-track-preset" loads too, whereas the bare "track-preset" is refused in the test below. The
  // file also lacks the `instrument` key, where the one before had it as null.
  preset["format"] = "other-track-preset";
  write_text(file("absent.json"), preset.dump());
  for (const char* name : {"none.json", "absent.json"}) {
    run("track.load_preset", {{"path", file(name).string()}, {"track", "Synth"}});
    EXPECT_EQ(named("Synth").instrument->plugin, "deruro") << name;
  }
}

TEST_F(CmdTrackPresets, LoadRefusals) {
  const std::string bad_path = file("bad.json").string();
  struct Case {
    std::string text;
    std::string message;  // after "<path>: "; empty: any decoder message
  };
  // The first three fail on the format, including a list around a valid object. The others get as
  // far as the mixer, the JSON syntax or the text encoding, where the wording is left open.
  const Case cases[] = {
      {R"({"format": "track-preset", "mixer": {}})", "not a DAVUD track preset"},
      {R"({"format": 3, "mixer": {}})", "not a DAVUD track preset"},
      {R"([{"format": "davud-track-preset"}])", "not a DAVUD track preset"},
      {R"({"format": "davud-track-preset"})", ""},
      {R"({"format": "davud-track-preset", "mixer": null})", ""},
      {R"({"format": "davud-track-preset", "mixer": {"volume_db": "loud"}})", ""},
      {"{\"format\": ", ""},
      {"\xFF\xFE{}", ""},
  };
  for (const Case& c : cases) {
    write_text(bad_path, c.text);
    const std::string shown = fail("track.load_preset", {{"path", bad_path}, {"track", "B"}});
    // Whatever the cause, the message must begin with the path, so the user can tell which file
    // was refused.
    EXPECT_EQ(shown.rfind(bad_path + ": ", 0), 0U) << c.text << " gave " << shown;
    if (!c.message.empty()) {
      EXPECT_EQ(shown, bad_path + ": " + c.message) << c.text;
    }
  }
  EXPECT_EQ(fail("track.load_preset", {{"track", "B"}}), bad("track.load_preset", "`path` required"));
  // Saving turns a blank path down as missing. Loading tries to open it, so the error contains the
  // three spaces.
  EXPECT_NE(fail("track.load_preset", {{"path", "   "}, {"track", "B"}}).find("   "), std::string::npos)
      << "a blank path is passed on to the file layer";
}

TEST_F(CmdTrackPresets, LoadRefusesFilesOverTheOpenLimit) {
  // A sparse file just over 256 MiB: refused before anything is read.
  const fs::path huge = file("huge.json");
  write_text(huge, "{");
  // 256 << 20 is 268,435,456 bytes, and the one added byte puts the file just over the limit.
  // Growing it this way writes no data, which keeps the test quick.
  fs::resize_file(huge, (std::uintmax_t{256} << 20) + 1);
  const std::string shown = fail("track.load_preset", {{"path", huge.string()}, {"track", "B"}});
  EXPECT_NE(shown.find("too large"), std::string::npos) << shown;
  fs::remove(huge);
}

}  // namespace presets_test
