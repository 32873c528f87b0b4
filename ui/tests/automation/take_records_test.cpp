// The records of a recording pass: takes, their folder and a MIDI take's parameters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "davud/ui/automation/take_records.h"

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

TEST(TakeRecords, MidiTakeChannelsAndPunchedMoves) {
  const std::vector<playback::PlayedNote> notes{{60, 100, 0, 480}, {60, 90, 0, 960}, {62, 80, 500, 900}};
  const std::vector<playback::NoteChannel> channels{{0, 60, 3}, {0, 60, 5}};
  const std::vector<playback::Moved> moves{{47999, 0xB0, 1, 2}, {48000, 0xB0, 1, 3}, {95999, 0xE0, 0, 64}, {96000, 0xB0, 7, 9}};
  const auto json = playback::midi_take_json(notes, channels, moves, davud_time::Range{48000, 96000});
  EXPECT_EQ(json["notes"][0]["channel"], 3);
  EXPECT_EQ(json["notes"][1]["channel"], 3) << "the first entry of that start and pitch";
  EXPECT_EQ(json["notes"][2]["channel"], 0) << "no entry: channel 0";
  EXPECT_EQ(json["moves"].dump(), R"([{"at":48000,"status":176,"a":1,"b":3},{"at":95999,"status":224,"a":0,"b":64}])");
  EXPECT_EQ(playback::midi_take_json({}, {}, moves, std::nullopt)["moves"].size(), 4U);
}

}  // namespace take_records_test
