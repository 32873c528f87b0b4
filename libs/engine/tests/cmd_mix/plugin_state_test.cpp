// Plug-in states and presets of insert and instrument slots, and the lists
// of hosted plug-ins, through Engine::execute.

#include <variant>

#include <gtest/gtest.h>

#include "davud/engine/cmd/mix/plugin_state.h"
#include "davud/model/b64.h"
#include "fake_hosts.h"
#include "mix_fixture.h"

namespace mix_plugin_state_test {

using namespace mix_fixture;
using davud_engine::cmd::plugin_state::InstrumentSlot;
using davud_engine::cmd::plugin_state::ProcessorSlot;
using davud_engine::cmd::plugin_state::slot_param;
using davud_model::mixer::Insert;

// Blanks around the text and the case of its letters do not matter, so " D " and "d" both read as
// index 3 and "Instrument " reads as the instrument slot. Numbers count from zero, and a digit
// text may carry a plus sign.
TEST(PluginStateSlotParam, ReadsInsertSlotsAndTheInstrument) {
  const std::vector<std::pair<Json, ProcessorSlot>> good = {
      {3, std::size_t{3}},  {"3", std::size_t{3}},          {" D ", std::size_t{3}},
      {"+3", std::size_t{3}}, {"d", std::size_t{3}},         {0, std::size_t{0}},
      {"instrument", InstrumentSlot{}}, {"Instrument ", InstrumentSlot{}},
  };
  for (const auto& [value, slot] : good) {
    const auto read = slot_param(Json{{"slot", value}}, "mix.insert_state");
    ASSERT_TRUE(read.has_value()) << value.dump();
    EXPECT_EQ(*read, slot) << value.dump();
  }
  struct Bad {
    Json params;
    std::string message;
  };
  // Two messages divide the refusals. A whole number that is too large, or a text that names no
  // slot, is out of range, while a negative number, a fraction, null or a boolean is the wrong
  // kind of value. So the text "-1" gets the range message and the number -1 gets the other.
  const std::string range = "slot out of range", kind = "`slot` must be a number or a letter";
  const std::vector<Bad> bad_cases = {
      {{{"slot", 10}}, range},  {{{"slot", "10"}}, range},   {{{"slot", "k"}}, range}, {{{"slot", "-"}}, range},
      {{{"slot", "-1"}}, range}, {{{"slot", ""}}, range},    {{{"slot", "+"}}, range}, {{{"slot", -1}}, kind},
      {{{"slot", 2.5}}, kind},  {{{"slot", nullptr}}, kind}, {{{"slot", true}}, kind}, {Json::object(), "`slot` required"},
  };
  for (const Bad& c : bad_cases) {
    const auto read = slot_param(c.params, "mix.plugin_preset");
    ASSERT_FALSE(read.has_value()) << c.params.dump();
    // The id handed to `slot_param` is the one the error names, so each command that reads a slot
    // reports under its own id.
    EXPECT_EQ(read.error().display(), edit_fixture::bad("mix.plugin_preset", c.message)) << c.params.dump();
  }
}

// Track A carries a compressor in insert slot 2 and a synth as its instrument. Its slots 3 and 5
// stay empty, and the refusal tests below rely on that.
class PluginState : public MixTest {
 protected:
  PluginState() {
    strip_mut(0).inserts[2] = Insert::create("compressor");
    track_mut(0).instrument = Insert::create("subtractive_synth");
  }
  // Needs insert slot 2 to be filled, as the constructor leaves it, because the optional is
  // dereferenced directly. It reads the session afresh on each call, so it shows what the last
  // command stored.
  const Insert& comp() const { return *strip(0).inserts[2]; }
  // `track` and `slot` are written last and replace the same keys in `more`. A case on another
  // track, or with no track, therefore has to spell out its params in full.
  Json at(Json slot, Json more = Json::object()) const {
    more["track"] = "A";
    more["slot"] = std::move(slot);
    return more;
  }
};

TEST_F(PluginState, StoresTheCanonicalEncodingAndSkipsAnUnchangedState) {
  // The line break inside the text is ignored: it decodes to the five bytes of "hello". What is
  // stored is those bytes encoded again, not the text as it came in.
  EXPECT_EQ(run("mix.insert_state", at("c", {{"state", "aGVs\nbG8="}})), (Json{{"bytes", 5}}));
  EXPECT_EQ(comp().state, std::optional<std::string>("aGVsbG8="));
  // The first store left the engine dirty. Without a fresh start the checks in the loop could not
  // tell an unchanged state from a changed one.
  settle();
  // All three spellings decode to the same five bytes, with padding, with a blank and no padding,
  // and with neither. The comparison must be made on the canonical form, or the last two would
  // mark the session dirty.
  for (const char* same : {"aGVsbG8=", "aGVs bG8", "aGVsbG8"}) {
    EXPECT_EQ(run("mix.insert_state", at(2, {{"state", same}})), (Json{{"bytes", 5}}));
    EXPECT_FALSE(engine.is_dirty()) << same;
  }
  EXPECT_EQ(run("mix.insert_state", at(2, {{"state", "aGk="}})), (Json{{"bytes", 2}}));
  EXPECT_TRUE(engine.is_dirty());
  // A stored state marks the session as changed but adds no undo step.
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(PluginState, EmptyNullOrAbsentClears) {
  settle();
  EXPECT_EQ(run("mix.insert_state", at(2, {{"state", ""}})), (Json{{"bytes", 0}}));
  // The slot holds no state yet, so clearing it is no change.
  EXPECT_FALSE(engine.is_dirty());
  for (const Json& clearing : {at(2, {{"state", ""}}), at(2, {{"state", nullptr}}), at(2)}) {
    // Each round clears the state, so it is put back first. Otherwise the second and third rounds
    // would pass without clearing anything.
    strip_mut(0).inserts[2]->state = "aGk=";
    EXPECT_EQ(run("mix.insert_state", clearing), (Json{{"bytes", 0}})) << clearing.dump();
    EXPECT_FALSE(comp().state.has_value()) << clearing.dump();
  }
}

TEST_F(PluginState, ReachesTheInstrumentSlot) {
  run("mix.insert_state", at("instrument", {{"state", "aGk="}}));
  EXPECT_EQ(track_at(0).instrument->state, std::optional<std::string>("aGk="));
}

// The states the audio side hands over go in as bytes, stored as the row
// stores them: the canonical text, no undo step, an unchanged state no
// change, a merged gesture left open, and an error for each state that
// cannot be stored while the others are.
TEST_F(PluginState, HeldStatesAreStoredAsTheRowStoresThem) {
  using davud_engine::cmd::plugin_state::HeldState;
  using davud_engine::cmd::plugin_state::store_states;
  // These bytes encode to "aGVsbG8=", and those of `hi` to "aGk=", the texts expected below.
  const std::vector<std::uint8_t> hello{'h', 'e', 'l', 'l', 'o'};
  const std::vector<std::uint8_t> hi{'h', 'i'};
  settle();
  // One batch may mix insert slots and the instrument of the same track.
  const std::vector<HeldState> both = {{track(0), std::size_t{2}, hello}, {track(0), InstrumentSlot{}, hi}};
  // The returned list holds the errors, so an empty one means that every state was stored.
  EXPECT_TRUE(store_states(engine, both).empty());
  EXPECT_EQ(comp().state, std::optional<std::string>("aGVsbG8="));
  EXPECT_EQ(track_at(0).instrument->state, std::optional<std::string>("aGk="));
  EXPECT_TRUE(engine.is_dirty());
  EXPECT_TRUE(engine.undo_history().empty());

  // The stored states survive this, since the session is copied into the fresh engine. Only the
  // dirty flag and the history start over, which lets the same batch be stored again as an
  // unchanged one.
  settle();
  const auto revision = engine.revision();
  EXPECT_TRUE(store_states(engine, both).empty());
  EXPECT_EQ(engine.revision(), revision) << "the states already there change nothing";
  EXPECT_FALSE(engine.is_dirty());

  ASSERT_TRUE(engine.execute_merged("mix.volume", on({0}, {{"db", -1.0}}), "fader:A").has_value());
  const std::vector<HeldState> in_gesture = {{track(0), std::size_t{2}, hi}};
  EXPECT_TRUE(store_states(engine, in_gesture).empty());
  EXPECT_EQ(engine.merge_key(), std::optional<std::string>("fader:A")) << "the gesture goes on";
  // This joins the step opened at -1 dB only if the key "fader:A" is still current. Had the store
  // in between closed the gesture, the history would hold two steps instead of one.
  ASSERT_TRUE(engine.execute_merged("mix.volume", on({0}, {{"db", -2.0}}), "fader:A").has_value());
  EXPECT_EQ(engine.undo_history().size(), 1U);

  // The entry that fails stands first, to show that the ones after it are still stored. Slot 2
  // holds "aGk=" at this point, so finding "aGVsbG8=" there proves the second entry was written.
  const std::vector<HeldState> one_empty_slot = {{track(0), std::size_t{3}, hi}, {track(0), std::size_t{2}, hello}};
  const auto failed = store_states(engine, one_empty_slot);
  ASSERT_EQ(failed.size(), 1U);
  // The error carries the id of the command row, although the states did not come in through
  // `execute`.
  EXPECT_EQ(failed[0].display(), bad("mix.insert_state", "empty slot"));
  EXPECT_EQ(comp().state, std::optional<std::string>("aGVsbG8="));
}

TEST_F(PluginState, StateRefusals) {
  struct Case {
    Json params;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"slot", 2}, {"state", "aGk="}}, "`track` required"},
      {at(2, {{"state", "a$b"}}), "`state` is not valid base64 (or is too large)"},
      {at(2, {{"state", 12}}), "`state` must be a base64 string or null"},
      {at(3, {{"state", "aGk="}}), "empty slot"},
      {{{"track", "B"}, {"slot", "instrument"}, {"state", "aGk="}}, "empty slot"},
      {{{"track", "Z"}, {"slot", 2}}, "no track named `Z`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("mix.insert_state", c.params), bad("mix.insert_state", c.message)) << c.params.dump();
  }
}

TEST_F(PluginState, PresetWritesKnownNumbersRenamesAndKeepsTheState) {
  // An old state and preset name are planted so that the checks can tell what a load keeps from
  // what it resets.
  strip_mut(0).inserts[2]->state = "aGk=";
  strip_mut(0).inserts[2]->preset = "Old";
  // Only numbers for known parameters are written: "knee" is given a text and "nope" is not a
  // parameter, so the count is 2. The ratio of 500 is limited to 100. No preset name is given, so
  // the old one becomes empty, while the absent `state` leaves the stored one alone.
  EXPECT_EQ(run("mix.plugin_preset", at(2, {{"params", {{"ratio", 500}, {"knee", "soft"}, {"nope", 1}, {"attack", 5}}}})),
            (Json{{"set", 2}}));
  EXPECT_EQ(comp().params, (std::map<std::string, float>{{"attack", 5.0F}, {"ratio", 100.0F}}));
  EXPECT_EQ(comp().preset, "");
  EXPECT_EQ(comp().state, std::optional<std::string>("aGk="));
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Load Plugin Preset"}));
  // An explicit null clears the state, where leaving the key out keeps it. This differs from
  // mix.insert_state, which clears in both cases.
  run("mix.plugin_preset", at(2, {{"preset", "Vocal"}, {"state", nullptr}}));
  EXPECT_EQ(comp().preset, "Vocal");
  EXPECT_FALSE(comp().state.has_value());
  run("mix.plugin_preset", at(2, {{"state", "aGVsbG8"}}));
  EXPECT_EQ(comp().state, std::optional<std::string>("aGVsbG8="));
}

TEST_F(PluginState, PresetRefusalsNameTheirCommand) {
  // This slot is filled, but with a plug-in that cannot be resolved. That is why the last case
  // answers "unknown plugin" and not "empty slot".
  strip_mut(1).inserts[0] = Insert::create("au:gone");
  struct Case {
    Json params;
    std::string message;
  };
  const std::vector<Case> cases = {
      {at("k"), "slot out of range"},
      {at(2, {{"state", false}}), "`state` must be a base64 string or null"},
      {at(5), "empty slot"},
      {{{"track", "B"}, {"slot", 0}}, "unknown plugin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("mix.plugin_preset", c.params), bad("mix.plugin_preset", c.message)) << c.params.dump();
  }
}

class HostedLists : public MixTest {
 protected:
  // Built anew for each test, so the lists start empty and the scan counters start at zero.
  fake_hosts::Installed hosts;
};

TEST_F(HostedLists, ListOrRescanOnlyOnTrue) {
  EXPECT_EQ(run("engine.clap_plugins"), Json::array());
  // Only the boolean true asks for a rescan. The text "yes" and the number 1 below still take the
  // plain listing, which gives two scans and no rescan.
  EXPECT_EQ(run("engine.vst3_plugins", {{"rescan", "yes"}}), Json::array());
  run("engine.vst3_plugins", {{"rescan", 1}});
  EXPECT_EQ(hosts.vst3->scans, 2);
  EXPECT_EQ(hosts.vst3->rescans, 0);
  run("engine.vst3_plugins", {{"rescan", true}});
  EXPECT_EQ(hosts.vst3->rescans, 1);
  EXPECT_EQ(hosts.clap->scans, 1);
}

TEST_F(HostedLists, WritesDescriptorsWithTheirKeysInOrder) {
  hosts.clap->listed.push_back({"clap:com.x.verb", "com.x.verb", "Verb", "X", "1.0", "A reverb", {"audio-effect", "reverb"},
                                davud_dsp::Category::Reverb, false, "/p/x.clap"});
  hosts.vst3->listed.push_back({"vst3:00112233445566778899AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF", "Synth", "Y",
                                "2.1", "3.7.8", {"Instrument", "Synth"}, davud_dsp::Category::Instrument, true,
                                "/p/y.vst3"});
  const Unchanged unchanged(engine);
  const Json clap = run("engine.clap_plugins");
  EXPECT_TRUE(unchanged.still(engine));
  ASSERT_EQ(clap.size(), 1U);
  // The text is compared, not the parsed value, because equal JSON objects would not show the
  // order of the keys.
  EXPECT_EQ(clap[0].dump(),
            R"({"id":"clap:com.x.verb","plugin_id":"com.x.verb","name":"Verb","vendor":"X","version":"1.0",)"
            R"("description":"A reverb","features":["audio-effect","reverb"],"category":"Reverb",)"
            R"("is_instrument":false,"path":"/p/x.clap"})");
  const Json vst3 = run("engine.vst3_plugins");
  ASSERT_EQ(vst3.size(), 1U);
  EXPECT_EQ(vst3[0].dump(),
            R"({"id":"vst3:00112233445566778899AABBCCDDEEFF","class_id":"00112233445566778899AABBCCDDEEFF",)"
            R"("name":"Synth","vendor":"Y","version":"2.1","sdk_version":"3.7.8","sub_categories":["Instrument","Synth"],)"
            R"("category":"Instrument","is_instrument":true,"path":"/p/y.vst3"})");
}

TEST(KeptVst3List, ReadsTheKeptListAndSkipsOtherEntries) {
  // Only the first entry is a usable VST3 one. The entry with a CLAP id, the bare number and the
  // object without an id are skipped, and so is the number 3 among the sub-categories.
  const Json kept = Json::parse(R"([
    {"id": "vst3:AB", "class_id": "AB", "name": "Kept", "category": "Delay", "is_instrument": false,
     "sub_categories": ["Fx", 3], "path": "/k.vst3"},
    {"id": "clap:no"}, 7, {"name": "no id"}
  ])");
  const auto registry = davud_engine::plugins::kept_vst3_list(kept);
  const auto listed = registry->scan();
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].name, "Kept");
  EXPECT_EQ(listed[0].category, davud_dsp::Category::Delay);
  EXPECT_EQ(listed[0].sub_categories, (std::vector<std::string>{"Fx"}));
  // A kept list has nothing new to find, so a rescan gives the same entries, and `plugin_info`
  // stays empty even for an id that is listed.
  EXPECT_EQ(registry->rescan(), listed);
  EXPECT_FALSE(registry->plugin_info("vst3:AB").has_value());
}

}  // namespace mix_plugin_state_test
