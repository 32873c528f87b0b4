// The studio's MIDI devices, MIDI clock output, the input filter, enabled
// input devices and control-surface settings, and the two readers behind them.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "davud/engine/cmd/setup/setup.h"
#include "setup_fixture.h"

namespace setup_midi_test {

using namespace setup_fixture;
namespace sm = davud_engine::cmd::setup_more;
using sm::MidiKind;

// Covers the readers that turn loose JSON and device names into kinds and keys, then the MIDI and
// control-surface commands. Those commands keep their settings in the session's `edit` state:
// switches and text as entries in `flags`, numbers of the control surface in `values`. The tests
// therefore check both the reply and the stored entry. Calls within one test build on each other,
// so a later expectation often includes what an earlier call left behind.
TEST(SetupMidiReaders, KindsAreExactNamesInArrayOrder) {
  const Json list = Json::array({"sysex", "Notes", 3, "notes", nullptr, "cc", "realtime", "pitch_bend", "program",
                                 "poly_aftertouch", "mono_aftertouch", " cc", "sysex"});
  // Unknown names, other spellings and entries that are not text are skipped without an error.
  // Repeats are kept, so `Sysex` appears at both ends.
  EXPECT_EQ(sm::kinds(list), (std::vector<MidiKind>{MidiKind::Sysex, MidiKind::Notes, MidiKind::Cc, MidiKind::Realtime,
                                                    MidiKind::PitchBend, MidiKind::Program, MidiKind::PolyAftertouch,
                                                    MidiKind::MonoAftertouch, MidiKind::Sysex}));
  EXPECT_TRUE(sm::kinds(Json("notes")).empty());
}

TEST(SetupMidiReaders, DeviceKey) {
  struct Case {
    std::string name;
    std::string key;
  };
  // Control characters and `=` are dropped, and the result is trimmed last. The equals sign
  // matters because flags such as `midi.studio.devices=A|B|C` use it between name and value. In
  // the last case 63 spaces and `x` fill the 64 characters, so `yz` is lost before the spaces are
  // trimmed.
  const std::vector<Case> cases = {
      {"Keystation 61", "Keystation 61"},
      {"A=B", "AB"},
      {"  Pads  ", "Pads"},
      {"Tab\there\x7f", "Tabhere"},
      {"C1 \xc2\x85 \xc2\x9f\xc2\xa0x", "C1  \xc2\xa0x"},  // U+0085 and U+009F dropped, U+00A0 kept inside
      {"=\x01 Name = ", "Name"},                            // the trim comes after the drop
      {std::string(70, 'k'), std::string(64, 'k')},
      {std::string(63, 'k') + "\xc3\xa9\xc3\xa9", std::string(63, 'k') + "\xc3\xa9"},  // characters, not bytes
      {std::string(63, ' ') + "xyz", "x"},  // cut to 64 characters, then trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(sm::device_key(c.name), c.key) << c.name;
}

class SetupMidi : public SetupTest {};

TEST_F(SetupMidi, StudioDevicesAreOneTextOfNames) {
  constexpr std::string_view kId = "setup.midi_studio";
  EXPECT_EQ(run(kId), (Json{{"devices", Json::array()}}));
  EXPECT_EQ(run(kId, Json{{"devices", {"A", 5, "B", "C"}}}), (Json{{"devices", {"A", "B", "C"}}}));
  EXPECT_TRUE(edit().flags.contains("midi.studio.devices=A|B|C"));
  EXPECT_EQ(run(kId, Json{{"devices", "D"}})["devices"], Json({"A", "B", "C"}));  // not a list: kept
  // A bar inside a name splits it; empty names survive between bars.
  EXPECT_EQ(run(kId, Json{{"devices", {"In|Out", "", "X"}}})["devices"], Json({"In", "Out", "", "X"}));
  // An empty list removes the flag itself, so no entry with an empty value stays behind.
  EXPECT_EQ(run(kId, Json{{"devices", Json::array()}})["devices"], Json::array());
  EXPECT_FALSE(std::any_of(edit().flags.begin(), edit().flags.end(),
                           [](const std::string& f) { return f.starts_with("midi.studio.devices="); }));

  // The joined text is cut at 200 characters, even inside a name.
  std::vector<std::string> names(40, std::string(8, 'n'));
  const Json reply = run(kId, Json{{"devices", names}});
  ASSERT_EQ(reply["devices"].size(), 23U);  // 22 names and a bar fill 198 characters
  EXPECT_EQ(reply["devices"].back(), "nn");
}

TEST_F(SetupMidi, StudioDevicesTakeAtMost64Names) {
  std::vector<std::string> names;
  // One-digit names keep the text short: 64 of them with 63 bars take 127 characters. Only the
  // limit on the number of names can cut this list, not the one on its length.
  for (int i = 0; i < 70; ++i) names.push_back(std::to_string(i % 10));
  EXPECT_EQ(run("setup.midi_studio", Json{{"devices", names}})["devices"].size(), 64U);
}

TEST_F(SetupMidi, BeatClock) {
  constexpr std::string_view kId = "setup.midi_beat_clock";
  EXPECT_EQ(run(kId), (Json{{"destination", nullptr}, {"enabled", false}, {"offset", 0.0}}));
  // The offset is held within ten million either way, and the destination is trimmed.
  EXPECT_EQ(run(kId, Json{{"enabled", true}, {"offset", 20'000'000}, {"destination", " Port 1 "}}),
            (Json{{"destination", "Port 1"}, {"enabled", true}, {"offset", 10'000'000.0}}));
  EXPECT_EQ(run(kId, Json{{"offset", -12.75}})["offset"], -12.75);
  EXPECT_EQ(run(kId, Json{{"offset", -2e7}})["offset"], -10'000'000.0);
  // Wrong types are ignored; a blank destination clears it.
  EXPECT_EQ(run(kId, Json{{"enabled", "no"}, {"offset", "5"}, {"destination", 1}}),
            (Json{{"destination", "Port 1"}, {"enabled", true}, {"offset", -10'000'000.0}}));
  // Switching the clock off leaves the offset as it was.
  EXPECT_EQ(run(kId, Json{{"enabled", false}, {"destination", ""}}),
            (Json{{"destination", nullptr}, {"enabled", false}, {"offset", -10'000'000.0}}));
  EXPECT_FALSE(edit().flag("midi.beat_clock"));
}

TEST_F(SetupMidi, InputFilter) {
  constexpr std::string_view kId = "setup.midi_input_filter";
  EXPECT_EQ(run(kId), (Json{{"filtered", Json::array()}}));
  // `Notes` is skipped because kinds match by exact name.
  EXPECT_EQ(run(kId, Json{{"filter", {"sysex", "notes", "Notes"}}}), (Json{{"filtered", {"notes", "sysex"}}}));
  EXPECT_TRUE(edit().flag("midi.filter.notes"));
  EXPECT_FALSE(edit().flag("midi.filter.Notes"));
  // Lifts only the kinds it names; `notes` stays filtered from the call before.
  EXPECT_EQ(run(kId, Json{{"allow", {"sysex"}}})["filtered"], Json({"notes"}));
  // Named in both lists: allowed.
  EXPECT_EQ(run(kId, Json{{"filter", {"cc", "realtime"}}, {"allow", {"cc"}}})["filtered"], Json({"notes", "realtime"}));
  // The reply keeps the fixed order of the kinds, whatever order they were filtered in.
  EXPECT_EQ(run(kId, Json{{"filter", {"realtime", "program", "pitch_bend", "poly_aftertouch", "mono_aftertouch"}}})["filtered"],
            Json({"notes", "pitch_bend", "mono_aftertouch", "poly_aftertouch", "program", "realtime"}));
  // Neither value is a list, so the six kinds filtered so far remain.
  EXPECT_EQ(run(kId, Json{{"filter", "cc"}, {"allow", 3}})["filtered"].size(), 6U);
}

TEST_F(SetupMidi, InputDevices) {
  constexpr std::string_view kId = "setup.midi_input_devices";
  EXPECT_EQ(run(kId), (Json{{"enabled", Json::array()}}));
  // Each name is reduced to its key first, so `Key=board` is stored as `Keyboard`. A blank name
  // leaves no key and is skipped, as is the number.
  EXPECT_EQ(run(kId, Json{{"enable", {"Pads", "Key=board", "   ", 7, "Drums"}}}),
            (Json{{"enabled", {"Drums", "Keyboard", "Pads"}}}));  // in the order of the flags
  EXPECT_TRUE(edit().flag("midi.input.Keyboard"));
  // A device named in both lists ends up disabled, whichever list comes first in the call.
  // Disabling an unknown device does nothing.
  EXPECT_EQ(run(kId, Json{{"disable", {"Pads", "Unknown"}}, {"enable", {"Pads"}}})["enabled"], Json({"Drums", "Keyboard"}));

  std::vector<std::string> many;
  for (int i = 0; i < 70; ++i) many.push_back("Dev " + std::to_string(100 + i));
  // Drums and Keyboard are still enabled from before. Of the 70 new names the first 64 are taken,
  // `Dev 100` to `Dev 163`.
  EXPECT_EQ(run(kId, Json{{"enable", many}})["enabled"].size(), 2U + 64U);
  EXPECT_FALSE(edit().flag("midi.input.Dev 164"));
  EXPECT_TRUE(edit().flag("midi.input.Dev 163"));
}

TEST_F(SetupMidi, PeripheralSettingsByType) {
  constexpr std::string_view kId = "setup.peripherals";
  EXPECT_EQ(run(kId), (Json{{"flags", Json::array()}, {"values", Json::object()}}));
  // The type of the value decides where it goes. True sets a plain flag, text becomes a flag with
  // the trimmed text after `=`, and a number goes to `values`. The list is ignored, and `!!!` has
  // no character that a key may keep, so it writes nothing.
  const Json reply = run(kId, Json{{"settings",
                                    {{"Fader 1", true},
                                     {"Sync.Rate", 29.97},
                                     {"Port", " /dev/midi1 "},
                                     {"!!!", true},
                                     {"Bank", nullptr},
                                     {"List", {1, 2}},
                                     {"Off", false}}}});
  EXPECT_EQ(reply, (Json{{"flags", {"peripherals.Fader1", "peripherals.Port=/dev/midi1"}},
                         {"values", {{"Sync.Rate", 29.97}}}}));

  // Names that reduce to one key write one setting; the later name in sort order wins.
  EXPECT_EQ(run(kId, Json{{"settings", {{"Fader1", false}, {"Fader 1", true}}}})["flags"], Json({"peripherals.Port=/dev/midi1"}));
  // Blank text removes the setting, while a number that is not finite is ignored and the old rate
  // stays.
  EXPECT_EQ(run(kId, Json{{"settings", {{"Port", ""}, {"Sync.Rate", std::numeric_limits<double>::quiet_NaN()}}}})["flags"], Json::array());
  EXPECT_EQ(run(kId)["values"], (Json{{"Sync.Rate", 29.97}}));

  // At most 256 settings in name order; a key keeps 64 characters.
  Json many = Json::object();
  for (int i = 0; i < 300; ++i) {
    std::string key(1, 'k');
    key += std::to_string(1000 + i);
    many[key] = i;
  }
  // Sorts after every `k` name, so it falls outside the 256 that are taken.
  many[std::string(80, 'z')] = 1;
  const Json values = run(kId, Json{{"settings", many}})["values"];
  // The extra one is `Sync.Rate` from before. The names taken run from `k1000` to `k1255`.
  EXPECT_EQ(values.size(), 1U + 256U);
  EXPECT_TRUE(values.contains("k1255"));
  EXPECT_FALSE(values.contains("k1256"));
  EXPECT_FALSE(values.contains(std::string(64, 'z')));
  // Sent alone, the same long name is within the count, so its absence above was due to that limit
  // and not to its length.
  run(kId, Json{{"settings", {{std::string(80, 'z'), 2}}}});
  EXPECT_EQ(edit().values.at("peripherals." + std::string(64, 'z')), 2.0);
}

}  // namespace setup_midi_test
