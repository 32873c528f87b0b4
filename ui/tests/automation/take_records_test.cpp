// The records of a recording pass: takes, their folder and a MIDI take's parameters.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "davud/model/session.h"
#include "davud/ui/automation/take_records.h"
#include "davud/ui/sound_app/midi_take.h"

namespace take_records_test {

namespace playback = davud_ui::app::playback;
using davud_model::TrackId;

TEST(TakeRecords, InputTakesThenBusTakesWithTheirChannelCounts) {
  const std::vector<davud_engine::io::record::InputTake> inputs{{TrackId{3}, {2, 3}, "/t/a.wav"}};
  const std::vector<davud_engine::io::record::BusTake> buses{{TrackId{1}, davud_model::BusId{7}, 2, "/t/b.wav"}};
  const auto takes = playback::take_records(inputs, buses);
  EXPECT_EQ(takes, (std::vector<davud_engine::io::record::Take>{{TrackId{3}, "/t/a.wav", 2}, {TrackId{1}, "/t/b.wav", 2}}));
  EXPECT_EQ(playback::finished_tracks(takes), (std::vector<TrackId>{TrackId{3}, TrackId{1}}));
}

TEST(TakeRecords, TheFirstTakesFolderIsMadeOrTheReasonGiven) {
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / "take_records";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(playback::make_take_folder({{TrackId{1}, (dir / "new" / "deep" / "a.wav").string(), 1}}).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "new" / "deep"));
  std::ofstream(dir / "file") << "x";
  const auto failed = playback::make_take_folder({{TrackId{1}, (dir / "file" / "sub" / "a.wav").string(), 1}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().rfind((dir / "file" / "sub").string() + ": ", 0), 0U) << failed.error();
}

// A takes' folder that a member of the user's group made in a project folder
// the group shares is recorded into; in a folder anyone may write, another
// user's folder is refused.
TEST(TakeRecords, AnotherUsersTakesFolderIsUsedOnlyOutsideASharedPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  struct Case {
    std::string name;
    mode_t project;  // the mode of the project folder holding the takes' folder
    bool made;
  };
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / "take_records_owners";
  std::filesystem::remove_all(dir);
  for (const Case& c :
       {Case{"a project folder the group shares", 02775, true}, Case{"a folder anyone may write", 01777, false}}) {
    SCOPED_TRACE(c.name);
    const auto project = dir / c.name;
    std::filesystem::create_directories(project / "Audio Files");
    ASSERT_EQ(::chmod(project.c_str(), c.project), 0);
    ASSERT_EQ(::chown((project / "Audio Files").c_str(), 65534, 65534), 0);
    const auto made = playback::make_take_folder({{TrackId{1}, (project / "Audio Files" / "Take 1.wav").string(), 1}});
    EXPECT_EQ(made.has_value(), c.made) << (made ? "" : made.error());
    if (!c.made) {
      EXPECT_NE(made.error().find("is a folder of another user (uid 65534)"), std::string::npos) << made.error();
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(TakeRecords, MidiTakeChannelsAndPunchedMoves) {
  namespace midi_in = davud_ui::midi_in;
  const std::vector<midi_in::TakeNote> notes{{60, 100, 0, 480}, {60, 90, 0, 960}, {62, 80, 500, 900}};
  const std::vector<midi_in::NoteChannel> channels{{0, 60, 3}, {0, 60, 5}};
  const std::vector<midi_in::Moved> moved{{47999, 0xB0, 1, 2}, {48000, 0xB0, 1, 3}, {95999, 0xE0, 0, 64}, {96000, 0xB0, 7, 9}};
  const auto json = playback::midi_take_json(notes, channels, moved, midi_in::TakeRange{48000, 96000});
  EXPECT_EQ(json["notes"][0]["channel"], 3);
  EXPECT_EQ(json["notes"][1]["channel"], 3) << "the first entry of that start and pitch";
  EXPECT_EQ(json["notes"][2]["channel"], 0) << "no entry: channel 0";
  EXPECT_EQ(json["moved"].dump(), R"([{"at":48000,"status":176,"a":1,"b":3},{"at":95999,"status":224,"a":0,"b":64}])");
  EXPECT_EQ(playback::midi_take_json({}, {}, moved, std::nullopt)["moved"].size(), 4U);
}

// What the MIDI inputs played during a recording reaches the take command
// through those records: a key played twice at one instant on two channels
// is written on the channel it was first played on, both times.
TEST(TakeRecords, TheRecordingsMidiTakeUsesTheFirstChannelOfANote) {
  struct Out final : davud_ui::midi_in::Out {
    std::int64_t at = 0;
    void play(TrackId, std::uint8_t, std::uint8_t) override {}
    void midi(TrackId, std::array<std::uint8_t, 3>) override {}
    std::optional<std::int64_t> heard() const override { return at; }
  };
  davud_ui::surface::Desk desk;
  auto out = std::make_shared<Out>();
  desk.hub->publish({{}, {}, out, {}});
  davud_model::session::Session session;
  davud_model::track::Track track;
  track.id = TrackId{4};
  track.kind = davud_model::track::TrackKind::Midi;
  track.mixer.record_arm = true;
  session.tracks.push_back(track);
  davud_ui::surface::begin_take(desk);
  auto key = [&](std::int64_t at, std::vector<std::uint8_t> bytes) {
    out->at = at;
    desk.hub->message("Keys", bytes);
  };
  key(100, {0x92, 60, 90});  // channel 3
  key(100, {0x95, 60, 70});  // channel 6, the same key at the same instant
  key(200, {0x82, 60, 0});
  key(300, {0x85, 60, 0});
  const auto commands = davud_ui::surface::take_commands(desk, session, 0, 400, std::nullopt);
  ASSERT_EQ(commands.size(), 1U);
  const auto& written = commands[0]["notes"];
  ASSERT_EQ(written.size(), 2U) << commands[0].dump();
  for (const auto& note : written) EXPECT_EQ(note["channel"], 2) << commands[0].dump();
}

}  // namespace take_records_test
