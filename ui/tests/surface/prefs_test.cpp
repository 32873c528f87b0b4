/*
 * Checks the stored preferences for controllers and MIDI inputs, and the rules that match ports
 * with protocols and outputs. Reading a stored record is strict, so one value of the wrong type
 * fails it as a whole, while absent keys take defaults and unknown keys are skipped. device_from,
 * which changes an existing device, is lenient and passes over what it cannot use. Reading does
 * not clamp; limits apply where a value is used, and writing gives a fixed key order so that equal
 * preferences give equal text.
 */
#include "davud/ui/records/surface/prefs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/json/value_codec.h"
#include "davud/ui/records/midi_in/prefs.h"

namespace prefs_test_cases {

namespace surface = davud_ui::surface;
using surface::Device;
using surface::Kind;
using surface::Prefs;
using Json = nlohmann::ordered_json;

TEST(SurfacePrefsStored, MissingKeysTakeTheirDefaults) {
  const auto empty = surface::prefs_from_json(Json::object());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, Prefs{});
  EXPECT_TRUE(empty->mmc);
  EXPECT_EQ(empty->hold_ms, 600u);
  EXPECT_TRUE(empty->meters);

  // Defaults also apply inside nested entries: the device names just its input, and the binding
  // leaves out how it reads and what it does.
  const auto one = surface::prefs_from_json(Json::parse(R"({"devices": [{"input": "X-Touch"}], "bindings": [{"port": "K", "msg": {"type": "cc", "channel": 0, "number": 1}}]})"));
  ASSERT_TRUE(one) << one.error();
  ASSERT_EQ(one->devices.size(), 1u);
  EXPECT_EQ(one->devices[0], (Device{.input = "X-Touch"}));
  EXPECT_EQ(one->bindings[0].reads, surface::learn::Reads::Absolute);
  EXPECT_EQ(one->bindings[0].action, "volume");
}

TEST(SurfacePrefsStored, WritesEveryKeyInOrderWithSortedMaps) {
  // Keys come in mixed order, with unknown ones at both levels. The text written below has the
  // fields in their fixed order, the two maps sorted by key, and the unknown entries gone.
  const auto read = surface::prefs_from_json(Json::parse(R"({
    "meters": false, "unknown": [1, 2],
    "devices": [{"keys": {"foot1": "", "enter": "undo", "b": "x"}, "kind": "hui", "on": false, "extra": null}],
    "answer_on": {"z": "", "a": "Out"}, "hold_ms": 50})"));
  ASSERT_TRUE(read) << read.error();
  // The 50 survives reading and writing as it is; hold_ms_in_use would turn it into 100 at the
  // moment of use.
  EXPECT_EQ(read->hold_ms, 50u) << "stored values are kept unclamped";
  EXPECT_EQ(surface::to_json(*read).dump(),
            R"({"devices":[{"kind":"hui","input":"","output":"","on":false,"focus":false,)"
            R"("keys":{"b":"x","enter":"undo","foot1":""}}],"bindings":[],"answer_on":{"a":"Out","z":""},)"
            R"("mmc":true,"hold_ms":50,"meters":false})");
  EXPECT_EQ(surface::prefs_from_json(surface::to_json(*read)), *read);
  // A record may also be an array with its values in field order: devices, bindings, answer_on,
  // mmc, and then hold_ms and meters, which are left out here. The fourth value is thus mmc.
  const auto as_array = surface::prefs_from_json(Json::parse(R"([[], [], {}, false])"));
  ASSERT_TRUE(as_array) << as_array.error();
  EXPECT_FALSE(as_array->mmc);
}

TEST(SurfacePrefsStored, WrongTypesFailTheWholeRecord) {
  // Each row has a single fault, so a failure can be traced to it. 4294967296 is 2^32, one more
  // than 32 unsigned bits can hold. The seven values are one more than the record has fields, so a
  // longer array is refused while a shorter one is filled up with defaults.
  const std::vector<std::pair<const char*, const char*>> cases{
      {"on null", R"({"devices": [{"on": null}]})"},
      {"hold_ms fraction", R"({"hold_ms": 600.5})"},
      {"hold_ms negative", R"({"hold_ms": -1})"},
      {"hold_ms too large", R"({"hold_ms": 4294967296})"},
      {"kind in capitals", R"({"devices": [{"kind": "Mackie"}]})"},
      {"mmc as text", R"({"mmc": "yes"})"},
      {"key action not text", R"({"devices": [{"keys": {"f1": 3}}]})"},
      {"answer_on not an object", R"({"answer_on": []})"},
      {"binding channel 300", R"({"bindings": [{"msg": {"type": "cc", "channel": 300, "number": 1}}]})"},
      {"binding msg without channel", R"({"bindings": [{"msg": {"type": "cc", "number": 1}}]})"},
      {"binding slot -1", R"({"bindings": [{"slot": -1}]})"},
      {"seven values", R"([[], [], {}, true, 600, true, 1])"},
      {"a string", R"("controllers")"},
  };
  for (const auto& [name, text] : cases) {
    const auto read = surface::prefs_from_json(Json::parse(text));
    EXPECT_FALSE(read) << name;
  }
  const auto kind = surface::prefs_from_json(Json::parse(R"({"devices": [{"kind": "Mackie"}]})"));
  ASSERT_FALSE(kind);
  // The input was written with a capital, so finding the lower-case word means that the error does
  // more than repeat the text it was given.
  EXPECT_NE(kind.error().find("mackie"), std::string::npos) << kind.error();
}

TEST(SurfacePrefs, KeyActionsPreferTheStoredEntry) {
  // A stored entry wins even when it is empty: foot1 gives "" here, but play_stop on a device with
  // no entry for it. That is how a key is switched off without its default coming back. Key names
  // are case-sensitive, so "F1" misses the default of "f1", and a key with neither entry nor
  // default gives "nothing".
  Device device{.keys = {{"foot1", ""}, {"f2", "play"}}};
  const std::vector<std::pair<const char*, const char*>> cases{
      {"foot1", ""}, {"f2", "play"}, {"f1", "marker_previous"}, {"F1", "nothing"}, {"foot2", "record"},
      {"cancel", "redo"}, {"enter", "window"}, {"f8", "save"}, {"x", "nothing"},
  };
  for (const auto& [key, action] : cases) EXPECT_EQ(device.key_action(key), action) << key;
  EXPECT_EQ(Device{}.key_action("foot1"), "play_stop");
}

TEST(SurfacePrefs, InputsAndDevicesOfAPort) {
  Prefs prefs;
  // The list mixes a repeated input, one that is switched off and an empty name. inputs() merges
  // devices and bindings, sorted and without repeats, and leaves out C because its device is off.
  // The empty name is kept.
  prefs.devices = {{.input = "B"}, {.input = "B"}, {.input = "C", .on = false}, {.input = ""}, {.input = "A"}};
  prefs.bindings = {{.port = "D"}, {.port = "A"}, {.port = ""}};
  EXPECT_EQ(prefs.inputs(), (std::vector<std::string>{"", "A", "B", "D"}));
  // The results are positions in prefs.devices, so two devices on one port give both. A device
  // that is off does not count, and port names must match in case.
  EXPECT_EQ(prefs.devices_of("B"), (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(prefs.devices_of("C").empty());
  EXPECT_TRUE(prefs.devices_of("b").empty());
}

TEST(SurfacePairing, ProtocolsSuggestedByPortNames) {
  // The more specific match has to win: "X-Touch-Ext" and "Mackie Control XT" contain the name of
  // a main unit but are extenders. "X-TOUCH MINI" gets no suggestion despite its first part, and
  // also shows that case is ignored, while "HUI Mini" keeps its protocol.
  const std::vector<std::pair<const char*, std::optional<Kind>>> cases{
      {"X-Touch", Kind::Mackie},        {"X-Touch-Ext", Kind::Extender},    {"X-TOUCH MINI", std::nullopt},
      {"Mackie Control XT", Kind::Extender}, {"MCU Pro", Kind::Mackie},    {"FaderPort 8", Kind::Mackie},
      {"iCON QCon Pro G2", Kind::Mackie}, {"UF8", Kind::Mackie},            {"HUI", Kind::Hui},
      {"HUI Mini", Kind::Hui},          {"Keystation 49", std::nullopt},    {"Next Control Surface", Kind::Extender},
  };
  for (const auto& [port, kind] : cases) EXPECT_EQ(surface::suggest(port), kind) << port;
}

TEST(SurfacePairing, OutputsPairWithInputs) {
  // "Twin" and "Twin Out" are both present to show that an identical name beats one with the
  // direction word changed.
  const std::vector<std::string> outputs{"X-Touch Out", "Port Output 1", "MIDIOUT2 (X-Touch)", "FaderPort Output",
                                         "Twin", "Twin Out"};
  // The direction word is swapped wherever it stands in the name, and the number after it must
  // agree: MIDIIN2 pairs with MIDIOUT2.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
      {"X-Touch In", "X-Touch Out"},
      {"Port Input 1", "Port Output 1"},
      {"MIDIIN2 (X-Touch)", "MIDIOUT2 (X-Touch)"},
      {"FaderPort input", "FaderPort Output"},
      {"Twin", "Twin"},
      {"Lonely In", std::nullopt},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(surface::twin_output(input, outputs), output) << input;
  EXPECT_EQ(surface::twin_output("X-Touch In", {}), std::nullopt);

  Prefs prefs;
  // A stored choice goes before pairing by name. An empty one means no answer, although "Silent
  // Out" would fit, and "Gone Out" is returned although it is not among the ports present. Without
  // an entry, as for "Plain In", the name decides.
  prefs.answer_on = {{"Silent In", ""}, {"Away In", "Gone Out"}};
  const std::vector<std::string> present{"Silent Out", "Plain Out"};
  EXPECT_EQ(prefs.answer_for("Silent In", present), std::nullopt);
  EXPECT_EQ(prefs.answer_for("Away In", present), "Gone Out");
  EXPECT_EQ(prefs.answer_for("Plain In", present), "Plain Out");
}

TEST(SurfacePairing, DeviceFromJsonTakesOnlyWellTypedKeys) {
  const Device base{.kind = Kind::Extender, .input = "I", .keys = {{"f2", "undo"}, {"foot1", "stop"}}};
  // Three values are usable: focus, output and the foot1 action. "HUI" in capitals, a number for
  // on, a number as an action and the unknown x are passed over one by one. Keys are merged into
  // the existing ones, so f2 keeps "undo".
  const Device got = surface::device_from(
      Json::parse(R"({"kind": "HUI", "on": 1, "focus": true, "output": "O", "keys": {"foot1": "play", "f1": 3}, "x": 1})"),
      base);
  Device want = base;
  want.focus = true;
  want.output = "O";
  want.keys["foot1"] = "play";
  EXPECT_EQ(got, want);
  EXPECT_EQ(surface::device_from(Json("hui"), base), base);
  EXPECT_EQ(surface::device_from(Json::parse(R"({"kind": "hui"})"), base).kind, Kind::Hui);
}

TEST(SurfaceKnobMode, NamesAndShortNames) {
  using Is = surface::KnobMode::Is;
  // Slot 0 is A, so slot 9 is J and 25 is Z. Higher slots stay at Z, unlike auto_name, which goes
  // over to writing the number.
  const std::vector<std::tuple<surface::KnobMode, const char*, const char*>> cases{
      {{Is::Pan, 0}, "Pan", "PN"},       {{Is::InputTrim, 0}, "Input Trim", "TR"},
      {{Is::Send, 0}, "Send A", "SA"},   {{Is::Send, 9}, "Send J", "SJ"},
      {{Is::Send, 25}, "Send Z", "SZ"},  {{Is::Send, 200}, "Send Z", "SZ"},
  };
  for (const auto& [mode, name, short_name] : cases) {
    EXPECT_EQ(mode.name(), name);
    EXPECT_EQ(mode.short_name(), short_name);
  }
  EXPECT_EQ(surface::hold_ms_in_use(0), 100u);
  EXPECT_EQ(surface::hold_ms_in_use(60000), 5000u);
  EXPECT_EQ(surface::hold_ms_in_use(700), 700u);
}

TEST(MidiInPrefs, NamesSwitchesAndStoredForm) {
  davud_ui::midi_in::Prefs prefs;
  // rename trims the name and cuts it to 40 characters. A name equal to the port, or an empty one,
  // removes the entry instead of storing it, so names holds just what differs from the port.
  prefs.rename("Port A", "  Studio Keys  ");
  prefs.rename("Port B", "Port B");
  prefs.rename("Port C", std::string(50, 'c'));
  // Written straight into the map to get past the trimming in rename, as a stored record could.
  // name_of must then fall back to the port name, although the blank entry stays and is written
  // out again below.
  prefs.names["Port D"] = "   ";
  EXPECT_EQ(prefs.name_of("Port A"), "Studio Keys");
  EXPECT_EQ(prefs.name_of("Port B"), "Port B");
  EXPECT_EQ(prefs.names.count("Port B"), 0u);
  EXPECT_EQ(prefs.name_of("Port C"), std::string(40, 'c'));
  EXPECT_EQ(prefs.name_of("Port D"), "Port D");
  prefs.rename("Port A", "");
  EXPECT_EQ(prefs.names.count("Port A"), 0u);

  // The port is listed twice, and switching it on has to remove both, or it would still count as
  // off.
  prefs.off = {"x", "y", "x"};
  prefs.switch_on("x");
  EXPECT_EQ(prefs.off, (std::vector<std::string>{"y"}));
  EXPECT_EQ(davud_ui::midi_in::to_json(prefs).dump(), R"({"off":["y"],"names":{"Port C":")" + std::string(40, 'c') + R"(","Port D":"   "}})");
  EXPECT_FALSE(davud_json::from_value<davud_ui::midi_in::Prefs>(Json::parse(R"({"off": [1]})")));
  EXPECT_FALSE(davud_json::from_value<davud_ui::midi_in::Prefs>(Json::parse(R"({"names": {"a": null}})")));
}

}  // namespace prefs_test_cases
