// Click and count-in, the requested audio device and buffer, and the record
// folders of the project and its tracks.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "davud/engine/file_access.h"
#include "davud/model/session.h"
#include "setup_fixture.h"

namespace setup_studio_test {

using namespace setup_fixture;

constexpr std::string_view kClick = "setup.click_countoff";
constexpr std::string_view kDisk = "setup.disk_allocation";

class SetupClick : public SetupTest {};

// Pins the full reply, so adding or renaming a field shows up here.
TEST_F(SetupClick, NewProjectReportsTheDefaults) {
  EXPECT_EQ(run(kClick), (Json{{"accent_note", 84.0},
                               {"accent_velocity", 127.0},
                               {"click", false},
                               {"countoff", false},
                               {"countoff_bars", 2},
                               {"normal_note", 72.0},
                               {"normal_velocity", 100.0},
                               {"only_during_record", false},
                               {"quarters", false},
                               {"volume_db", -6.0}}));
  // Reporting must not store anything: the defaults are filled in for the reply, and a project
  // that never set them holds no values.
  EXPECT_TRUE(edit().values.empty());
  EXPECT_EQ(undo_steps(), 0U);
}

// The cases share one project and their order matters. A value of the wrong type is expected to
// report what the case before it left, so "0" for the volume still reads -3.5 and true for the
// note still reads 60.5.
TEST_F(SetupClick, NumbersAreClampedNotRoundedAndWrongTypesIgnored) {
  struct Case {
    std::string key;
    Json value;
    double reported;
  };
  // The limits shown are -60 to 12 for the volume, 0 to 127 for the accent note and 1 to 127 for
  // velocities. A volume of -61 becomes -60 and a velocity of 0.5 becomes 1, while a note of 60.5
  // lies in range and keeps its fraction.
  const std::vector<Case> cases = {
      {"volume_db", 20, 12.0},          {"volume_db", -61, -60.0},     {"volume_db", -3.5, -3.5},
      {"volume_db", "0", -3.5},         {"accent_note", 128, 127.0},   {"accent_note", -1, 0.0},
      {"normal_note", 60.5, 60.5},      {"normal_note", true, 60.5},   {"accent_velocity", 0, 1.0},
      {"accent_velocity", 200, 127.0},  {"normal_velocity", 0.5, 1.0}, {"normal_velocity", 64, 64.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(kClick, Json{{c.key, c.value}})[c.key], c.reported) << c.key << " " << c.value.dump();
  }
  // The stored keys carry a "click." prefix that the request and reply keys lack.
  EXPECT_EQ(edit().values.at("click.volume_db"), -3.5);
  EXPECT_EQ(edit().values.at("click.normal_note"), 60.5);
}

// Bars are clamped to 1 to 16, but only when given as a whole number that is not negative.
TEST_F(SetupClick, CountInBarsAndSwitches) {
  struct Case {
    Json value;
    std::uint32_t bars;
  };
  // Order matters here too. 40 is clamped to 16, and then 2.0, -3 and "3" are ignored and leave
  // the 16 in place; clamping -3 would have given 1. The final 1 shows that valid values still get
  // through.
  const std::vector<Case> cases = {
      {4, 4}, {0, 1}, {40, 16}, {16, 16}, {2.0, 16}, {-3, 16}, {"3", 16}, {18446744073709551615ULL, 16}, {1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(kClick, Json{{"countoff_bars", c.value}})["countoff_bars"], c.bars) << c.value.dump();
    EXPECT_EQ(edit().countoff_bars, c.bars);
  }

  const Json on = run(kClick, Json{{"click", true}, {"countoff", true}, {"only_during_record", true}, {"quarters", true}});
  EXPECT_TRUE(on["click"] && on["countoff"] && on["only_during_record"] && on["quarters"]);
  // Click and count-in are fields of the edit state, while the other two switches are named flags
  // in it.
  EXPECT_TRUE(edit().click && edit().countoff);
  EXPECT_TRUE(edit().flag("click.only_during_record") && edit().flag("click.quarters"));
  // Anything but a boolean leaves these switches alone, even 0, 1 and null. The options commands
  // differ: there a wrong type toggles.
  const Json kept = run(kClick, Json{{"click", 0}, {"countoff", "no"}, {"only_during_record", nullptr}, {"quarters", 1}});
  EXPECT_EQ(kept, on);
  const Json off = run(kClick, Json{{"click", false}, {"only_during_record", false}});
  EXPECT_FALSE(off["click"]);
  EXPECT_FALSE(off["only_during_record"]);
  // The request did not mention the count-in, so it stays on from before.
  EXPECT_TRUE(off["countoff"]);
  EXPECT_FALSE(edit().flag("click.only_during_record"));
}

class SetupAudioInterface : public SetupTest {};

// Both commands work on one stored request. It is only recorded: the reply says applied is false
// before and after it is set.
TEST_F(SetupAudioInterface, StoresRequestsAndReportsThemWithTheProjectFormat) {
  // Null for the buffer and the device means that nothing was requested. The bit depth and sample
  // rate come from the project.
  const Json fresh = run("setup.hardware");
  EXPECT_EQ(fresh, (Json{{"applied", false},
                         {"bit_depth", "Int24"},
                         {"buffer_size", nullptr},
                         {"delay_compensation", true},
                         {"device", nullptr},
                         {"sample_rate", 48'000}}));

  const Json set = run("setup.hardware", Json{{"buffer_size", 1000}, {"device", "  Studio Card  "}});
  EXPECT_EQ(set["buffer_size"], 1000);  // any size in range, not only powers of two
  EXPECT_EQ(set["device"], "Studio Card");
  EXPECT_EQ(set["applied"], false);
  // The size is replied as a whole number but kept in the map of doubles, so a reader has to
  // convert it back.
  EXPECT_EQ(edit().values.at("engine.buffer_size"), 1000.0);

  // The other row reads the same request; only it sets delay compensation.
  EXPECT_EQ(run("setup.hardware", Json{{"delay_compensation", false}})["delay_compensation"], true);
  const Json engine_row = run("setup.playback_engine", Json{{"delay_compensation", false}});
  EXPECT_EQ(engine_row["delay_compensation"], false);
  EXPECT_EQ(engine_row["buffer_size"], 1000);
  EXPECT_EQ(engine_row["device"], "Studio Card");
  EXPECT_FALSE(edit().delay_compensation);

  // Null clears each request; a blank device clears it too.
  EXPECT_EQ(run("setup.playback_engine", Json{{"buffer_size", nullptr}})["buffer_size"], nullptr);
  // Clearing removes the key instead of storing a zero, so a missing key is what stands for no
  // request.
  EXPECT_FALSE(edit().values.contains("engine.buffer_size"));
  EXPECT_EQ(run("setup.hardware", Json{{"device", nullptr}})["device"], nullptr);
  // Sets a device again so that the blank name on the next line has something to clear.
  run("setup.hardware", Json{{"device", "Card"}});
  EXPECT_EQ(run("setup.hardware", Json{{"device", "   "}})["device"], nullptr);

  // Changed behind the command to show that the reply reads the project's current format.
  engine.session_mut().bit_depth = davud_model::session::BitDepthSetting::Float32;
  EXPECT_EQ(run("setup.hardware")["bit_depth"], "Float32");
  EXPECT_EQ(undo_steps(), 0U);
}

// A request is checked as a whole before any part of it is stored, so one bad field keeps the
// valid ones out as well.
TEST_F(SetupAudioInterface, BufferSizesOutsideTheRangeAndWrongDeviceTypesAreRefused) {
  // Gives the refusals something to damage; the same two values are read back after the loop.
  run("setup.hardware", Json{{"buffer_size", 256}, {"device", "Card"}});
  const std::string buffer = "`buffer_size` must be a number in 16..=8192 or null";
  const std::string device = "`device` must be a string or null";
  struct Case {
    Json params;
    std::string message;
  };
  // The size must be a JSON integer, so 256.0 is refused although it is whole. The last two cases
  // pair a valid field with a bad one, once in each direction: neither 512 nor "Other" may be
  // stored.
  const std::vector<Case> cases = {
      {{{"buffer_size", 8193}}, buffer},
      {{{"buffer_size", 8}}, buffer},
      {{{"buffer_size", 15}}, buffer},
      {{{"buffer_size", 256.0}}, buffer},
      {{{"buffer_size", -256}}, buffer},
      {{{"buffer_size", "256"}}, buffer},
      {{{"buffer_size", true}}, buffer},
      {{{"device", 42}}, device},
      {{{"device", Json::array()}}, device},
      // A valid size beside a bad device is not stored either.
      {{{"buffer_size", 512}, {"device", 42}}, device},
      {{{"buffer_size", 9000}, {"device", "Other"}}, buffer},
  };
  for (const std::string_view id : {"setup.hardware", "setup.playback_engine"}) {
    for (const Case& c : cases) EXPECT_EQ(fail(id, c.params), bad(id, c.message)) << id << " " << c.params.dump();
  }
  // Both commands share the request, so one read covers the refusals of both.
  const Json kept = run("setup.hardware");
  EXPECT_EQ(kept["buffer_size"], 256);
  EXPECT_EQ(kept["device"], "Card");
  // Both ends of the range are accepted, next to the refused 15 and 8193.
  EXPECT_EQ(run("setup.hardware", Json{{"buffer_size", 16}})["buffer_size"], 16);
  EXPECT_EQ(run("setup.hardware", Json{{"buffer_size", 8192}})["buffer_size"], 8192);
}

// Writes the map directly, past the range check of the command. The report therefore has to check
// the number itself: 2.5 reads as null and is not cut to 2.
TEST_F(SetupAudioInterface, AStoredBufferThatIsNotACountReadsAsNull) {
  for (const double stored : {-1.0, 2.5}) {
    engine.session_mut().edit.values["engine.buffer_size"] = stored;
    EXPECT_EQ(run("setup.hardware")["buffer_size"], nullptr) << stored;
  }
}

// The tracks are created in declaration order, and the tests rely on it: Drums is listed first and
// Vox second, which is why they read index 1 for Vox.
class SetupRecordFolders : public SetupTest {
 protected:
  TrackId drums = add_track("Drums");
  // Sits between the two audio tracks, so a listing that failed to leave it out would also move
  // Vox from index 1.
  TrackId keys = add_track("Keys", davud_model::track::TrackKind::Midi);
  TrackId vox = add_track("Vox");

  // Builds the listing entry expected for a track; its id appears as the plain number.
  Json entry(TrackId id, const std::string& name, const std::string& path) {
    return Json{{"name", name}, {"path", path}, {"track", id.value}};
  }
};

TEST_F(SetupRecordFolders, ProjectFolderAndTrackFolders) {
  EXPECT_EQ(run(kDisk), (Json{{"root", "Audio Files"},
                              {"tracks", Json::array({entry(drums, "Drums", "Audio Files"),
                                                      entry(vox, "Vox", "Audio Files")})}}));

  run(kDisk, Json{{"path", "/media/takes"}});
  // With a track in the request the path goes to that track and the project folder stays. Drums
  // has no folder of its own and follows the project to /media/takes.
  const Json one = run(kDisk, Json{{"track", "Vox"}, {"path", " /fast/vox "}});
  EXPECT_EQ(one["root"], "/media/takes");
  EXPECT_EQ(one["tracks"], Json::array({entry(drums, "Drums", "/media/takes"), entry(vox, "Vox", "/fast/vox")}));
  // The request named the track, but the folder is stored under its id, again as a name=value
  // entry.
  EXPECT_TRUE(edit().flags.contains("disk.track." + std::to_string(vox.value) + "=/fast/vox"));

  // A folder may be kept for any kind of track; only audio tracks are listed.
  EXPECT_EQ(run(kDisk, Json{{"track", keys.value}, {"path", "/midi"}})["tracks"].size(), 2U);

  // A blank path brings the track back to the project folder; a path of another type is ignored.
  EXPECT_EQ(run(kDisk, Json{{"track", vox.value}, {"path", 5}})["tracks"][1]["path"], "/fast/vox");
  // Without its own folder Vox falls back to the project folder as it is now, /media/takes, and
  // not to the default it showed at first.
  EXPECT_EQ(run(kDisk, Json{{"track", vox.value}, {"path", "  "}})["tracks"][1]["path"], "/media/takes");
  EXPECT_EQ(run(kDisk, Json{{"path", ""}})["root"], "Audio Files");
  EXPECT_EQ(undo_steps(), 0U);
}

// The track is looked up even if no path is given, so a pure report with a wrong track fails too.
// Text is taken as a name and a number as an id; true is neither.
TEST_F(SetupRecordFolders, AnUnknownTrackIsRefusedWithOrWithoutAPath) {
  EXPECT_EQ(fail(kDisk, Json{{"track", "Bass"}}), bad(kDisk, "no track named `Bass`"));
  EXPECT_EQ(fail(kDisk, Json{{"track", "Bass"}, {"path", "/x"}}), bad(kDisk, "no track named `Bass`"));
  EXPECT_EQ(fail(kDisk, Json{{"track", 9999}, {"path", "/x"}}), bad(kDisk, "no track with id 9999"));
  EXPECT_EQ(fail(kDisk, Json{{"track", true}}), bad(kDisk, "`track` must be a track id or name"));
}

// The record folders are written into later: a request confined to some
// folders may only name a folder inside them, as stored (trimmed and cut to
// its length), and a refusal keeps the folder that was there.
TEST_F(SetupRecordFolders, FoldersOutsideTheWriteRootsAreRefused) {
  namespace fs = std::filesystem;
  namespace access = davud_engine::file_access;
  // Only this folder is created here. The folders takes and vox inside it are accepted later
  // without the test creating them.
  const fs::path allowed = fs::path(DAVUD_TEST_TMP) / "record folders" / "allowed";
  fs::create_directories(allowed);
  access::AutomationRoots roots;
  roots.write_roots.push_back(*access::Root::of(allowed));
  // Copied before the next statement moves roots away.
  roots.read_roots = roots.write_roots;
  // The guard needs a name: an unnamed temporary would be destroyed at the end of this statement,
  // before any command runs.
  const access::ScopeGuard scope({std::make_shared<const access::AutomationRoots>(std::move(roots))});

  run(kDisk, Json{{"path", (allowed / "takes").string()}});
  // Cut to 200 characters, this one stops at the ".." that leaves the root.
  std::string cut_outside = allowed.string() + "/";
  while (cut_outside.size() < 198) cut_outside += cut_outside.size() == 197 ? "/" : "./";
  // The loop pads the path to exactly 198 characters with "./" and, at an odd length, one "/",
  // neither of which changes the folder it means. In full the path leads back into the allowed
  // folder, but its first 200 characters end in "..".
  cut_outside += "../allowed/takes";
  // Holds only if the root and its slash take at most 198 characters; with a longer temporary path
  // the test stops here.
  ASSERT_EQ(cut_outside.substr(0, 200).substr(198), "..");
  struct Case {
    const char* name;
    Json params;
  };
  // The "up and out" path begins with the allowed folder as text, so comparing prefixes would not
  // be enough to refuse it.
  const Case refused[] = {
      {"project folder", Json{{"path", "/etc/x"}}},
      {"track folder", Json{{"track", "Vox"}, {"path", "/etc/x"}}},
      {"up and out", Json{{"path", (allowed / ".." / "elsewhere").string()}}},
      {"cut outside", Json{{"path", cut_outside}}},
  };
  for (const auto& c : refused) {
    const std::string shown = fail(kDisk, c.params);
    EXPECT_NE(shown.find("automation path rejected: outside the write root"), std::string::npos) << c.name << ": " << shown;
  }
  // The folder set before the refusals must still be in place.
  EXPECT_EQ(run(kDisk)["root"], (allowed / "takes").string());
  EXPECT_EQ(run(kDisk, Json{{"track", "Vox"}, {"path", (allowed / "vox").string()}})["tracks"][1]["path"],
            (allowed / "vox").string());
  // Clearing a folder names none.
  EXPECT_EQ(run(kDisk, Json{{"path", " "}})["root"], "Audio Files");
}

}  // namespace setup_studio_test
