// The rules of the automation passes: latching, levels, recording classes,
// the ids of send and processor parameters (which must read back as the slot
// they were written for), the value before a pass, and the count-in.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/automation_param.h"
#include "davud/time/tempo.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/automation/pass_rules.h"

namespace pass_rules_test {

namespace playback = davud_ui::app::playback;
using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;

// One row: whether a control of this parameter goes on writing after it is let go in this mode.
struct LatchCase {
  AutomationMode mode;
  std::string param;
  bool latches;
};

// Touch, Trim, Read and Off do not latch in these rows, while Latch and Write do, levels included.
// TouchLatch depends on the parameter: volume and send levels fall back, the rest latch. "vol" is
// not the id "volume", so it counts as the rest.
TEST(PassRules, LatchingByModeAndParameter) {
  const std::vector<LatchCase> cases = {
      {AutomationMode::TouchLatch, "volume", false}, {AutomationMode::TouchLatch, "send_b_level", false},
      {AutomationMode::TouchLatch, "pan", true},     {AutomationMode::TouchLatch, "send_b_pan", true},
      {AutomationMode::TouchLatch, "vol", true},     {AutomationMode::Touch, "pan", false},
      {AutomationMode::Touch, "volume", false},      {AutomationMode::Latch, "volume", true},
      {AutomationMode::Write, "send_a_level", true}, {AutomationMode::Trim, "volume", false},
      {AutomationMode::Read, "pan", false},          {AutomationMode::Off, "pan", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param + " in " + std::string(davud_model::automation::name(c.mode)));
    EXPECT_EQ(playback::latches(c.mode, c.param), c.latches);
  }
}

struct ClassCase {
  std::string param;
  std::string recorded_as;
  bool level;
};

// "volume" and "mute" must match whole, so "vol" and "mute_x" fall through to "plugins", as does
// an empty id. Pan and sends go by how the id begins: "pan2" is still pan and "sendx" still a
// send, but "pa" is too short. Case matters.
TEST(PassRules, RecordingClassAndLevels) {
  const std::vector<ClassCase> cases = {
      {"volume", "volume", true},     {"vol", "plugins", false},        {"VOLUME", "plugins", false},
      {"pan", "pan", false},          {"pan2", "pan", false},           {"pa", "plugins", false},
      {"mute", "mute", false},        {"mute_x", "plugins", false},     {"sendx", "sends", false},
      {"send_a_level", "sends", true}, {"send_30_level", "sends", true}, {"send_a_pan", "sends", false},
      {"plugin:A:gain", "plugins", false}, {"", "plugins", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(playback::recorded_as(c.param), c.recorded_as);
    EXPECT_EQ(playback::is_level(c.param), c.level);
  }
  // The session flag that switches a class off is built from the class name, so the names in the
  // table above also decide which flags work.
  EXPECT_EQ(playback::record_off_flag("sends"), "automation.record.sends.off");
}

struct SendIdCase {
  std::uint8_t slot;
  std::string name;
  std::string id;
};

// Slots 0 to 25 are written as letters, 26 and up as decimal numbers: 24 gives "y", 25 gives "z",
// 26 gives "26". The edges on both sides of the change are in the table, and 255 is the largest
// slot the type holds.
TEST(AutomationIds, SendIdsReadBackAsTheirSlot) {
  const std::vector<SendIdCase> cases = {
      {0, "level", "send_a_level"}, {1, "pan", "send_b_pan"},    {24, "mute", "send_y_mute"},
      {25, "level", "send_z_level"}, {26, "level", "send_26_level"}, {30, "pan", "send_30_pan"},
      {255, "mute", "send_255_mute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string id = playback::send_name(c.slot, c.name);
    EXPECT_EQ(id, c.id);
    const auto parsed = AutoParam::parse(id);
    // ASSERT, because the next line reads through the optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->index, c.slot);
  }
  EXPECT_EQ(playback::send_level_slot("send_30_level"), std::optional<std::uint8_t>(30));
  // A pan id names a send too, but not its level, so no slot comes back.
  EXPECT_EQ(playback::send_level_slot("send_30_pan"), std::nullopt);
}

// An empty id means that the slot cannot be named; parsed_slot is not looked at then.
struct PluginIdCase {
  std::size_t slot;
  std::optional<std::string> id;
  std::uint8_t parsed_slot;
};

// Slots 0 to 25 are letters and 26 to 252 numbers. The instrument and the console are asked for by
// constants of the playback side and come back as the model's constants, written as 254 and 253.
// The plain numbers 253 and 254 are refused so that they cannot be mistaken for those two.
TEST(AutomationIds, ProcessorIdsReadBackAsTheirSlot) {
  const std::vector<PluginIdCase> cases = {
      {0, "plugin:A:gain", 0},
      {2, "plugin:C:gain", 2},
      {25, "plugin:Z:gain", 25},
      {26, "plugin:26:gain", 26},
      {40, "plugin:40:gain", 40},
      {252, "plugin:252:gain", 252},
      {playback::kInstrumentSlot, "plugin:254:gain", davud_model::automation::kInstrumentSlot},
      {playback::kConsoleSlot, "plugin:253:gain", davud_model::automation::kConsoleSlot},
      // Would read back as the console, the instrument or the trim lane.
      {253, std::nullopt, 0},
      {254, std::nullopt, 0},
      {300, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot));
    const auto id = playback::plugin_name(c.slot, "gain");
    EXPECT_EQ(id, c.id);
    // A refused slot has no text to parse.
    if (!id) continue;
    const auto parsed = AutoParam::parse(*id);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->kind, AutoParam::Kind::Plugin);
    EXPECT_EQ(parsed->index, c.parsed_slot);
    EXPECT_EQ(parsed->param, "gain");
  }
}

// Without a lane the value is start_value at any position, even a negative one. With a lane the
// lane decides: halfway between -12 at 0 and 0 at 1000 it gives -6, and past the last point it
// holds 0.
TEST(PassControl, ValueBeforeThePass) {
  playback::PassControl without_lane;
  without_lane.start_value = -6.0F;
  for (const std::int64_t at : {std::int64_t{0}, std::int64_t{48000}, std::int64_t{-5}}) {
    EXPECT_EQ(without_lane.before_at(at), -6.0F);
  }
  // The copy keeps start_value at -6, so the readings at 0 and 5000 show that the lane wins over
  // it.
  playback::PassControl with_lane = without_lane;
  davud_model::automation::AutomationLane lane{AutoParam::volume(), {}, true};
  lane.set_point(0, -12.0F);
  lane.set_point(1000, 0.0F);
  with_lane.lane = lane;
  EXPECT_EQ(with_lane.before_at(0), -12.0F);
  EXPECT_EQ(with_lane.before_at(500), -6.0F);
  EXPECT_EQ(with_lane.before_at(5000), 0.0F);
}

// What count_in_of() should give: the whole count-in and one beat, both in samples, then the beats
// in a bar.
struct CountInMapCase {
  std::string name;
  davud_time::tempo::TempoMapData map;
  std::uint32_t bars;
  std::int64_t at;
  std::uint64_t total, beat;
  std::uint32_t beats;
};

// At 48000 samples a second and 120 BPM a quarter note is 48000 * 60 / 120 = 24000 samples, so two
// bars of 4/4 are 2 * 4 * 24000 = 192000. With a denominator of 1 the beat is a whole note, 4 *
// 24000 = 96000. At 60 BPM the quarter is 48000.
TEST(CountIn, TempoMapsWithoutPointsOrWithOddMeters) {
  using davud_time::tempo::MeterEvent;
  using davud_time::tempo::TempoEvent;
  const std::vector<CountInMapCase> cases = {
      {"no tempo points and no meters: 120 BPM in 4/4", {{}, {}}, 2, 0, 192000, 24000, 4},
      {"a denominator of 0 counts as 1", {{TempoEvent{0, 120.0}}, {MeterEvent{0, 3, 0}}}, 1, 0, 3 * 96000, 96000, 3},
      {"a start before the first meter change takes that change",
       {{TempoEvent{0, 120.0}}, {MeterEvent{3840, 3, 4}}}, 1, 0, 3 * 24000, 24000, 3},
      {"the beat is taken at the start, at 60 BPM",
       {{TempoEvent{0, 60.0}}, {MeterEvent{0, 4, 4}}}, 1, 96000, 4 * 48000, 48000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = davud_engine::Session::create("count", 48000);
    session.tempo = davud_time::tempo::TempoMap(c.map);
    session.edit.countoff_bars = c.bars;
    EXPECT_EQ(playback::count_in_of(session, c.at), std::make_tuple(c.total, c.beat, c.beats));
  }
}

}  // namespace pass_rules_test
