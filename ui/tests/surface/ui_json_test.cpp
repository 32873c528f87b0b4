// The surface and MIDI input preferences inside ui.json: read with the
// settings document, re-dumped identically by python's JSON module.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "davud/json/value_codec.h"
#include "davud/ui/records/midi_in/prefs.h"
#include "davud/ui/records/surface/prefs.h"
#include "davud/ui/ui_state.h"

namespace ui_json_test_cases {

namespace surface = davud_ui::surface;
using davud_ui::Json;
using davud_ui::UiState;

surface::Prefs filled() {
  surface::Prefs prefs;
  // Values differ from the defaults where possible, so a field lost on the way shows up: on is
  // false, focus true, mmc false, and hold_ms 50 instead of 600. The quotes and the accented
  // letter in the HUI port name exercise string escaping and non-ASCII text.
  prefs.devices = {{.kind = surface::Kind::Mackie, .input = "X-Touch In", .output = "X-Touch Out",
                    .keys = {{"foot1", ""}, {"enter", "menu:Track > New Track"}, {"f1", "undo"}}},
                   {.kind = surface::Kind::Hui, .input = "HUI \"é\"", .on = false, .focus = true}};
  prefs.bindings = {{.port = "Keys", .msg = {surface::learn::MsgKind::Bend, 3, 0}, .reads = surface::learn::Reads::Follow,
                     .action = "pan", .target = {surface::learn::TargetOn::Place, 700}, .slot = 9},
                    {.port = "Keys", .msg = {surface::learn::MsgKind::Note, 0, 60}, .action = "mute",
                     .target = {surface::learn::TargetOn::Strip, 4}}};
  prefs.answer_on = {{"Keys", "Keys Out"}, {"Alpha", ""}};
  prefs.mmc = false;
  prefs.hold_ms = 50;
  return prefs;
}

TEST(SurfaceUiJson, PythonRedumpsTheControllersIdentically) {
  UiState s = UiState::make_default();
  s.controllers = surface::to_json(filled());
  davud_ui::midi_in::Prefs midi;
  midi.off = {"Keys", "Drums"};
  midi.names = {{"Keys", "Studio Piano"}};
  s.midi_in = davud_ui::midi_in::to_json(midi);
  const auto text = davud_ui::to_text(s);
  // An ASSERT, because the lines below dereference text.
  ASSERT_TRUE(text) << text.error();
  // The process id keeps test processes running at the same time from writing to one file.
  const auto path = std::filesystem::temp_directory_path() / ("surface_ui_json_" + std::to_string(::getpid()) + ".json");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before python opens it. Binary mode keeps the bytes exactly as serialized.
  std::ofstream(path, std::ios::binary) << *text;
  const std::string command = "python3 " + std::string(DAVUD_UI_TEST_SCRIPTS) + "/redump_ui_state.py " + path.string();
  // An EXPECT does not leave the test, so the temporary file is still removed when the script
  // reports a difference.
  EXPECT_EQ(std::system(command.c_str()), 0) << *text;
  std::filesystem::remove(path);

  const auto back = UiState::deserialize(Json::parse(*text));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(surface::prefs_from_json(back->controllers), filled());
  EXPECT_EQ(davud_json::from_value<davud_ui::midi_in::Prefs>(back->midi_in), midi);
  // Reading and writing again must give the same text, so a load followed by a save leaves the
  // document unchanged.
  EXPECT_EQ(davud_ui::to_text(*back), text);
}

TEST(SurfaceUiJson, TheSettingsDocumentChecksTheRecords) {
  const auto base = Json::parse(*davud_ui::to_text(UiState::make_default()));
  const std::vector<std::pair<const char*, Json>> bad{
      {"kind", Json::parse(R"({"devices": [{"kind": "Mackie"}]})")},
      {"mmc as text", Json::parse(R"({"mmc": "on"})")},
      {"binding without channel", Json::parse(R"({"bindings": [{"msg": {"type": "cc", "number": 1}}]})")},
  };
  for (const auto& [name, controllers] : bad) {
    // A fresh copy for each case, so a refusal can only come from that case's controllers.
    Json doc = base;
    doc["controllers"] = controllers;
    EXPECT_FALSE(UiState::deserialize(doc)) << name;
  }
  Json doc = base;
  // Accepted input that still gets normalised: the unknown keys "extra" and "later" are dropped,
  // missing fields take their defaults, and answer_on, given as b then a, comes back sorted as a
  // then b.
  doc["controllers"] = Json::parse(R"({"devices": [{"input": "A", "extra": 1}], "answer_on": {"b": "", "a": "x"}, "later": 2})");
  doc["midi_in"] = Json::parse(R"({"names": {"z": "Z", "a": "A"}})");
  const auto read = UiState::deserialize(doc);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->controllers.dump(),
            R"({"devices":[{"kind":"mackie","input":"A","output":"","on":true,"focus":false,"keys":{}}],"bindings":[],)"
            R"("answer_on":{"a":"x","b":""},"mmc":true,"hold_ms":600,"meters":true})");
  EXPECT_EQ(read->midi_in.dump(), R"({"off":[],"names":{"a":"A","z":"Z"}})");
  // The controllers in doc were accepted above, so the null in the off list is what gets the
  // document refused.
  doc["midi_in"] = Json::parse(R"({"off": [null]})");
  EXPECT_FALSE(UiState::deserialize(doc));
}

}  // namespace ui_json_test_cases
