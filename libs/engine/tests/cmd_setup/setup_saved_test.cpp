// Studio settings travel with the project: after writing the session out and
// reading it back, every setup row reports what it reported before.

#include <string>
#include <utility>
#include <vector>

#include "setup_fixture.h"

namespace setup_saved_test {

using namespace setup_fixture;

class SetupSaved : public SetupTest {};

// Applies the writes, records every report, saves and reopens the session, then compares the
// reports of a second engine with the recorded ones. A new setting needs an entry in writes with a
// value other than its default, or a lost value would go unnoticed.
TEST_F(SetupSaved, EverySettingReadsBackFromTheSessionText) {
  // Has to exist before the writes, because the disk allocation entry names this track.
  add_track("Vox");
  // "Card = 2" and "Key=board" contain the equals sign that also parts name from value in flags
  // such as transcription.language=de. The notes keep leading spaces and a line break. The
  // keyboard lock is given no value and so toggles from off to on.
  const std::vector<std::pair<std::string, Json>> writes = {
      {"options.keyboard_lock", Json::object()},
      {"options.midi_thru", Json{{"value", false}}},
      {"setup.io", Json{{"action", "create_bus"}, {"name", "Verb"}, {"format", "5.1"}}},
      {"setup.io", Json{{"action", "create_output"}, {"name", "Out 3-4"}, {"first_channel", 2}}},
      {"setup.current_timecode", Json{{"timecode", "01:00:00:00"}}},
      {"setup.current_feet_frames", Json{{"feet_frames", "12+08"}}},
      {"setup.external_timecode_offset", Json{{"frames", -2}}},
      {"setup.video_sync_offset", Json{{"samples", 480}}},
      {"setup.click_countoff", Json{{"click", true}, {"volume_db", -12.5}, {"countoff_bars", 4}, {"quarters", true}}},
      {"setup.playback_engine", Json{{"device", "Card = 2"}, {"buffer_size", 333}, {"delay_compensation", false}}},
      {"setup.disk_allocation", Json{{"track", "Vox"}, {"path", "/takes/vox"}}},
      {"setup.peripherals", Json{{"settings", {{"Fader 1", true}, {"Port", "/dev/midi1"}, {"Rate", 25}}}}},
      {"setup.midi_studio", Json{{"devices", {"Pads", "Keys"}}}},
      {"setup.midi_beat_clock", Json{{"enabled", true}, {"offset", 64}, {"destination", "Port 2"}}},
      {"setup.midi_input_filter", Json{{"filter", {"sysex", "realtime"}}}},
      {"setup.midi_input_devices", Json{{"enable", {"Pads", "Key=board"}}}},
      {"setup.transcription_settings", Json{{"enabled", true}, {"language", "fr"}}},
      {"session.info", Json{{"set", {{"title", "Night Drive"}, {"notes", "  mix 3\nfinal"}}}}},
  };
  for (const auto& [id, params] : writes) run(id, params);

  // Rows that only report, read without parameters.
  const std::vector<std::pair<std::string, Json>> reads = {
      {"setup.io", Json::object()},
      {"setup.external_timecode_offset", Json::object()},
      {"setup.video_sync_offset", Json::object()},
      {"setup.click_countoff", Json::object()},
      {"setup.hardware", Json::object()},
      {"setup.disk_allocation", Json::object()},
      {"setup.peripherals", Json::object()},
      {"setup.midi_studio", Json::object()},
      {"setup.midi_beat_clock", Json::object()},
      {"setup.midi_input_filter", Json::object()},
      {"setup.midi_input_devices", Json::object()},
      {"setup.transcription_settings", Json::object()},
      {"session.info", Json::object()},
  };
  std::vector<Json> before;
  // The replies are matched to reads by index later, so both loops must go through it in the same
  // order.
  for (const auto& [id, params] : reads) before.push_back(run(id, params));

  const auto text = engine.session().to_json();
  ASSERT_TRUE(text.has_value());
  auto reopened = Session::from_json(*text);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
  EXPECT_EQ(reopened->edit, engine.session().edit);
  // Both origins are compared directly because their commands refuse to run without a value and so
  // cannot be among the reads.
  EXPECT_EQ(reopened->timecode_start, engine.session().timecode_start);
  EXPECT_EQ(reopened->feet_frames_start(), engine.session().feet_frames_start());

  // The session is moved into the engine, so reopened must not be used after this line.
  Engine other(std::move(*reopened));
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const auto result = other.execute(reads[i].first, reads[i].second);
    ASSERT_TRUE(result.has_value()) << reads[i].first;
    EXPECT_EQ(*result, before[i]) << reads[i].first;
  }
  // The switches are read as flags, since running their commands without a value would toggle
  // them. Both now differ from a new project, so falling back to defaults would fail here.
  EXPECT_TRUE(other.session().edit.flag("options.edit_tool_mode_keyboard_lock"));
  EXPECT_FALSE(other.session().edit.flag("options.midi_thru"));
}

}  // namespace setup_saved_test
