// The Audio Interface window's choices of system and device, its texts, and
// the setup commands through the application's command runner.

#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/panels/windows/audio_interface.h"
#include "../panel_frames.h"

namespace audio_interface_test {

namespace wn = davud_ui::panels::windows;
using davud_ui::app::DeviceEntry;
using davud_ui::app::DeviceSystem;
using Json = nlohmann::ordered_json;

// JACK is the flagged default yet stands second, so a fall back to the default can't be mistaken
// for taking the first entry. The ALSA outputs are laid out the same way, with "hw:1" as the
// default behind "hw:0", and Pulse has no devices at all for the empty-list cases.
std::vector<DeviceSystem> systems() {
  return {
      {"ALSA", false, {{"hw:0", false, {44100}}, {"hw:1", true, {48000}}}, {}},
      {"JACK", true, {{"system", true, {48000}}}, {{"capture", true, {48000}}}},
      {"Pulse", false, {}, {}},
  };
}

TEST(AudioChoice, SystemNamesIgnoreCaseDevicesMatchExactly) {
  const auto list = systems();
  struct SystemCase {
    std::optional<std::string> name;
    std::string chosen;
  };
  // "alsa" and "PULSE" differ from the listed names only in case and still match. No name and an
  // unknown name both end at JACK, the default system.
  const std::vector<SystemCase> cases = {
      {std::nullopt, "JACK"}, {"alsa", "ALSA"}, {"PULSE", "Pulse"}, {"Gone", "JACK"}};
  for (const SystemCase& c : cases) {
    const DeviceSystem* s = wn::chosen_system(list, c.name);
    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, c.chosen) << c.name.value_or("(none)");
  }
  // With no systems there is nothing to fall back to, so the result is null and callers must check
  // for it.
  EXPECT_EQ(wn::chosen_system({}, "ALSA"), nullptr);
  // When no system carries the default flag, the first one listed is taken.
  std::vector<DeviceSystem> no_default = {{"A", false, {}, {}}, {"B", false, {}, {}}};
  EXPECT_EQ(wn::chosen_system(no_default, std::nullopt)->name, "A");

  const auto& outputs = list[0].outputs;
  struct DeviceCase {
    std::optional<std::string> name;
    std::optional<std::string> chosen;
  };
  // "HW:0" is the telling case: if case were ignored it would give "hw:0", but device names match
  // exactly, so it counts as unknown and falls to the default "hw:1".
  const std::vector<DeviceCase> devices = {
      {"hw:0", "hw:0"}, {"HW:0", "hw:1"}, {std::nullopt, "hw:1"}, {"gone", "hw:1"}};
  for (const DeviceCase& c : devices) {
    const DeviceEntry* d = wn::chosen_device(outputs, c.name);
    // A null result becomes nullopt here, so a failed choice shows up as a mismatch instead of a
    // crash.
    EXPECT_EQ(d ? std::optional(d->name) : std::nullopt, c.chosen) << c.name.value_or("(none)");
  }
  EXPECT_EQ(wn::chosen_device(list[2].outputs, "x"), nullptr);
}

TEST(AudioChoice, TextsAndDraftForm) {
  EXPECT_EQ(wn::default_text("none"), "Default (none)");
  // The list holds the powers of two from 32 up. The setup commands accept any number in
  // 16..=8192, so a size such as 16 can be set by command without being offered here.
  EXPECT_EQ(wn::buffer_choices(), (std::vector<std::uint32_t>{32, 64, 128, 256, 512, 1024, 2048, 4096, 8192}));
  using davud_ui::app::OpenDevice;
  // The first argument decides before the device is looked at: false gives "none", while true with
  // an empty device gives the silent clock.
  EXPECT_EQ(wn::output_text(false, {}), "none");
  EXPECT_EQ(wn::output_text(true, OpenDevice{}), "no device (silent clock)");
  EXPECT_EQ(wn::output_text(true, OpenDevice{"Card", 48000, 2, 256, false}), "Card · 48000 Hz · 2 ch · 256 samples");
  EXPECT_EQ(wn::output_text(true, OpenDevice{"Card", 44100, 2, std::nullopt, false}),
            "Card · 44100 Hz · 2 ch · default buffer");
  const Json stored{{"system", "JACK"}, {"output", ""}, {"input", nullptr}, {"sample_rate", 48000}, {"buffer_size", 256}};
  const wn::AudioDraft draft = wn::AudioDraft::from_json(stored);
  EXPECT_EQ(draft.system, "JACK");
  EXPECT_EQ(draft.output, std::nullopt);  // an empty name means the default
  EXPECT_EQ(draft.sample_rate, 48000U);
  // The round trip compares drafts, not JSON, because reading already normalises: unset choices
  // are written as null and read back as unset.
  EXPECT_EQ(wn::AudioDraft::from_json(draft.to_json()), draft);
  // A default-built Json is null rather than an object, and it reads as a draft with no choices
  // instead of failing.
  EXPECT_EQ(wn::AudioDraft::from_json(Json()), wn::AudioDraft{});
  // A field that is not of its kind is no choice, and leaves the others be.
  const Json odd{{"system", 3},          {"output", "Card"},        {"input", Json::array()},
                 {"sample_rate", -44100}, {"buffer_size", 256.0},    {"extra", true}};
  // Each field fails in its own way: a number for a name, an array, a negative rate, and 256.0,
  // which is a float although its value is whole. The unknown key is ignored, so only the output
  // remains.
  EXPECT_EQ(wn::AudioDraft::from_json(odd), (wn::AudioDraft{.output = "Card"}));
  // 4294967296 is 2^32, one more than 32 bits hold. It is dropped rather than wrapped to 0, while
  // 4294967295, the largest value that fits, is kept.
  EXPECT_EQ(wn::AudioDraft::from_json(Json{{"sample_rate", 4294967296}, {"buffer_size", 4294967295}}),
            (wn::AudioDraft{.buffer_size = 4294967295U}));
  // Comparing the dumped text fixes the key order as well as the explicit nulls. This works
  // because ordered_json keeps insertion order, where plain nlohmann::json would sort the keys.
  EXPECT_EQ(wn::AudioDraft().to_json().dump(),
            R"({"system":null,"output":null,"input":null,"sample_rate":null,"buffer_size":null})");
}

class SetupCommands : public panel_frames::PanelFrames {
 protected:
  // The panel callback draws nothing, since these tests need only the application and its command
  // runner.
  SetupCommands() : PanelFrames([](davud_ui::SoundApp&) {}) {}
};

TEST_F(SetupCommands, WithoutAPlayerTheyReportAndStoreTheChoice) {
  // Both commands share this behaviour, so both are run with no parameters: they succeed, say that
  // nothing was applied and report null for what only a device could tell.
  for (const char* id : {"setup.hardware", "setup.playback_engine"}) {
    const auto done = app_.run(id, Json::object());
    ASSERT_TRUE(done.has_value()) << id;
    EXPECT_EQ((*done)["applied"], false);
    EXPECT_EQ((*done)["device"], nullptr);
    EXPECT_EQ((*done)["buffer_size"], nullptr);
    // With no device open, the rate reported is the session's own.
    EXPECT_EQ((*done)["sample_rate"], app_.engine.session().sample_rate.hz);
    EXPECT_EQ((*done)["bit_depth"], "Int24");
  }
  // The parameter is called `device`, but the choice is stored under "output", the key that
  // AudioDraft uses.
  ASSERT_TRUE(app_.run("setup.hardware", Json{{"device", "Card"}, {"buffer_size", 128}}).has_value());
  EXPECT_EQ(app_.state.audio["output"], "Card");
  EXPECT_EQ(app_.state.audio["buffer_size"], 128);
  // An explicit null is a valid value and takes back the "Card" stored above.
  ASSERT_TRUE(app_.run("setup.hardware", Json{{"device", nullptr}}).has_value());
  EXPECT_EQ(app_.state.audio["output"], nullptr);
}

TEST_F(SetupCommands, BadValuesAreRefusedAndChangeNothing) {
  struct Case {
    Json params;
    std::string error;
  };
  // 8193 and 15 lie one step outside the range on either side. The last case pairs a good device
  // with a bad size: if values were stored as they were checked, "Card" would stay behind.
  const std::vector<Case> cases = {
      {Json{{"device", 5}}, "`device` must be a string or null"},
      {Json{{"buffer_size", 8193}}, "`buffer_size` must be a number in 16..=8192 or null"},
      {Json{{"buffer_size", "256"}}, "`buffer_size` must be a number in 16..=8192 or null"},
      {Json{{"device", "Card"}, {"buffer_size", 15}}, "`buffer_size` must be a number in 16..=8192 or null"},
  };
  // Taken once before the loop, so a change left by one case would also show in the cases after
  // it.
  const Json before = app_.state.audio;
  for (const Case& c : cases) {
    const auto done = app_.run("setup.playback_engine", c.params);
    ASSERT_FALSE(done.has_value()) << c.params.dump();
    EXPECT_EQ(done.error(), c.error);
    EXPECT_EQ(app_.state.audio, before);
  }
}

TEST_F(SetupCommands, DelayCompensationOnlyThroughThePlaybackEngine) {
  // Read from the session and then negated, so the test holds whichever way the setting starts.
  const bool on = app_.engine.session().edit.delay_compensation;
  const auto hardware = app_.run("setup.hardware", Json{{"delay_compensation", !on}});
  ASSERT_TRUE(hardware.has_value());
  // The hardware command accepts the parameter without an error but doesn't act on it, and its
  // answer shows the unchanged session value.
  EXPECT_EQ((*hardware)["delay_compensation"], on);
  const auto engine = app_.run("setup.playback_engine", Json{{"delay_compensation", !on}});
  ASSERT_TRUE(engine.has_value());
  EXPECT_EQ((*engine)["delay_compensation"], !on);
  EXPECT_EQ(app_.engine.session().edit.delay_compensation, !on);
}

}  // namespace audio_interface_test

namespace audio_interface_test {

TEST_F(SetupCommands, TheDeviceCommandListsTheWatchedSystemsOnlyWhenAsked) {
  // The list is put in place directly, so the answer doesn't depend on the devices of the machine
  // running the test.
  app_.device_following.newest = std::make_shared<const std::vector<DeviceSystem>>(systems());
  app_.device_following.lists_taken = 3;
  const auto plain = app_.run("ui.audio_device", Json::object());
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->contains("systems"));
  EXPECT_EQ((*plain)["device_lists_taken"], 3);  // a caller waits for the watch's next round by it
  // Only a true boolean asks for the list. The string "yes" is not an error; it is treated like
  // false.
  for (const Json& params : {Json{{"list", "yes"}}, Json{{"list", false}}}) {
    const auto not_asked = app_.run("ui.audio_device", params);
    ASSERT_TRUE(not_asked.has_value()) << params.dump();
    EXPECT_FALSE(not_asked->contains("systems"));
  }
  const auto listed = app_.run("ui.audio_device", Json{{"list", true}});
  ASSERT_TRUE(listed.has_value());
  const Json& list = (*listed)["systems"];
  // The size must be asserted before indexing, because operator[] on a const JSON array doesn't
  // check its bounds.
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[1]["name"], "JACK");
  EXPECT_EQ(list[1]["is_default"], true);
  // Properties the fixture leaves unset appear as null instead of being left out, so a caller
  // finds the same keys for this device whether or not its limits are known.
  EXPECT_EQ(list[0]["outputs"][1], (Json{{"name", "hw:1"}, {"is_default", true}, {"max_channels", nullptr},
                                        {"sample_rates", Json::array({48000})}, {"buffer_min", nullptr},
                                        {"buffer_max", nullptr}}));
  // Listing changes nothing.
  EXPECT_EQ((*listed)["config"], (*plain)["config"]);
}

}  // namespace audio_interface_test
