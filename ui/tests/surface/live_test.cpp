/*
 * Exercises the state a control surface keeps between messages: fader holds, the wind key, what
 * was heard on the ports, jog targets, learned bindings and preference commands. The hold and wind
 * cases pass time in as plain seconds, so a test can step through a hold without waiting, and an
 * end time is compared exactly. Holds and heard entries live in one Live object, and later calls
 * in a test build on what earlier calls left there, so the order of the calls matters. The jog,
 * learning and command cases start from fresh values and compare the result with a table.
 */
#include "davud/ui/surface/live.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "davud/ui/surface/command.h"

namespace live_test_cases {

namespace surface = davud_ui::surface;
using davud_model::TrackId;
using Json = nlohmann::ordered_json;

TEST(SurfaceHands, HoldsLastForTheHoldTimeOrTheTouch) {
  surface::Live live;
  const TrackId a{1};
  live.hand_on(a, "volume", 0.4f, 10.0, 0);  // 0 ms acts as 100 ms
  // The hold runs from 10.0 to 10.0 + 0.1 = 10.1 and its end is exclusive: it still counts at
  // 10.05 and is over at exactly 10.1.
  EXPECT_TRUE(live.holds(a, "volume", 10.05));
  EXPECT_FALSE(live.holds(a, "volume", 10.1));
  // At 10.05 the first hold is still running, so this call extends it instead of starting another.
  // Its new end is 10.05 + 5 = 15.05, which is why 15.0 below is held and 15.05 is not.
  live.hand_on(a, "volume", 0.9f, 10.05, 60000);  // acts as 5000 ms
  EXPECT_EQ(live.hands.at({a, "volume"}).value, 0.4f) << "the value when the hold began stays";
  EXPECT_TRUE(live.holds(a, "volume", 15.0));
  EXPECT_FALSE(live.holds(a, "volume", 15.05));

  // A fader touched and released in one frame leaves no hand after it.
  const TrackId b{2};
  live.hand_on(b, "send_a_level", 0.0f, 20.0, 600);
  // While down is set, the end time of 20.6 has no say, so the hand still holds at 100.0.
  live.hands.at({b, "send_a_level"}).down = true;
  EXPECT_TRUE(live.holds(b, "send_a_level", 100.0));
  live.hands.at({b, "send_a_level"}).down = false;
  live.hands.at({b, "send_a_level"}).until = 20.0;
  // At 19.0 the hold on a, over since 15.05, no longer counts, while the one on b runs until 20.0
  // and is the single key returned.
  EXPECT_EQ(live.held(19.0), (std::vector<surface::HandKey>{{b, "send_a_level"}}));
  // An entry goes as soon as its end is reached, so a hold until 20.0 is dropped at 20.0 itself,
  // together with the long finished one on a.
  live.let_go(20.0);
  EXPECT_TRUE(live.hands.empty());
}

// The pass asks for its own frame when a wind key steps or a hold runs out,
// so the window need not turn while nothing else happens.
TEST(SurfaceHands, NextDueIsTheSoonerOfTheWindStepAndTheHoldsRunningOut) {
  // next_due answers with a wait in seconds from the time given, not with a point in time, and
  // with nullopt when there is nothing to wait for.
  surface::Live live;
  EXPECT_EQ(live.next_due(5.0), std::nullopt) << "nothing held: no timed frame";
  live.hand_on(TrackId{1}, "volume", 0.4f, 10.0, 600);
  // The hold ends at 10.0 + 0.6 = 10.6, which is 0.4 s after 10.2. The tolerance takes up the
  // rounding of the subtraction.
  EXPECT_NEAR(live.next_due(10.2).value(), 0.4, 1e-9);
  live.hands.at({TrackId{1}, "volume"}).down = true;
  EXPECT_EQ(live.next_due(10.2), std::nullopt) << "a touched fader is held until it is let go";
  // The fader is still down here and adds no wait of its own, so the answer comes from the wind
  // key alone. Its last step was 0.05 s before 10.2, so that much of the step time has already
  // passed.
  live.wind = surface::Wind{.since = 10.0, .direction = 1, .last_step = 10.15};
  EXPECT_NEAR(live.next_due(10.2).value(), surface::kWindStepSeconds - 0.05, 1e-9);
  EXPECT_EQ(live.next_due(11.0).value(), 0.0) << "a step overdue is due at once";
}

// Send slots 0 to 25 map to the letters a to z, so slot 25 gives z; past the letters the slot
// number itself is written, as in send_40_level. The slot has no effect on "volume", and a control
// without an automation name, such as "pan" here, gives nullopt.
TEST(SurfaceHands, AutomationNames) {
  EXPECT_EQ(surface::auto_name("volume", 3), "volume");
  EXPECT_EQ(surface::auto_name("send", 0), "send_a_level");
  EXPECT_EQ(surface::auto_name("send", 1), "send_b_level");
  EXPECT_EQ(surface::auto_name("send", 25), "send_z_level");
  EXPECT_EQ(surface::auto_name("send", 40), "send_40_level");
  EXPECT_EQ(surface::auto_name("pan", 0), std::nullopt);
}

// A second message from port A replaces its earlier entry and moves to the end. After A, B, A the
// list therefore holds B first and then A with the text "three".
TEST(SurfaceHeard, OneEntryPerPortNewestLast) {
  surface::Live live;
  live.note_heard("A", "one", 1);
  live.note_heard("B", "two", 2);
  live.note_heard("A", "three", 3);
  ASSERT_EQ(live.heard.size(), 2u);
  EXPECT_EQ(live.heard[0].port, "B");
  EXPECT_EQ(live.heard[1].text, "three");
}

// The limits belong to the slower step: exactly 1.0 s held still gives 0.5, 1.01 gives 2.0,
// exactly 3.0 still gives 2.0, and 3.5 gives 8.0.
TEST(SurfaceWind, StepsGrowTheLongerTheKeyIsHeld) {
  const std::vector<std::pair<double, double>> cases{{0.0, 0.5}, {1.0, 0.5}, {1.01, 2.0}, {3.0, 2.0}, {3.5, 8.0}, {5.0, 8.0}};
  for (const auto& [held, seconds] : cases) EXPECT_EQ(surface::wind_seconds(held), seconds) << held;
}

TEST(SurfaceJog, ClicksLandOnTheBeatGrid) {
  const davud_time::tempo::TempoMap tempo;  // 120 BPM: a quarter note is 24000 samples at 48 kHz
  const std::uint32_t rate = 48000;
  // Cases are written in ticks but jog_target works in samples, so both the start and the expected
  // target go through the same tempo map and share its rounding.
  auto at_tick = [&](std::int64_t tick) { return tempo.tick_to_samples(tick, rate); };
  struct Case {
    std::int64_t from_tick;
    std::int32_t clicks;
    bool scrub;
    std::int64_t to_tick;
  };
  // Beats lie 960 ticks apart. From 1440, halfway between two beats, the first click goes just to
  // the neighbouring beat, 1920 or 960, and a second click forward reaches 2880. A scrub click is
  // a quarter of a beat, 240 ticks, so three back from 1440 give 1440 - 720 = 720. Targets stop at
  // 0, and zero clicks leave an off-grid position untouched instead of snapping it.
  const std::vector<Case> cases{
      {1440, 1, false, 1920}, {1440, -1, false, 960}, {0, -1, false, 0},   {960, 1, false, 1920},
      {960, -1, false, 0},    {1440, 2, false, 2880}, {1440, 1, true, 1680}, {1440, -3, true, 720},
      {100, -5, false, 0},    {1440, 0, false, 1440},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(surface::jog_target(tempo, rate, at_tick(c.from_tick), c.clicks, c.scrub), at_tick(c.to_tick))
        << c.from_tick << " by " << c.clicks;
  }
}

TEST(SurfaceJog, StoppedTheWheelStartsFromThePlayheadNotTheSelection) {
  davud_model::session::Session session;
  session.edit.selection = {48000, 96000};
  session.edit.playhead = 72000;  // a locate inside the selection moves only the playhead
  // Stopped, the reference is the playhead at 72000, not the selection start at 48000, and the
  // position passed in is ignored. With the flag true, that position, here 5, is returned instead.
  EXPECT_EQ(surface::jog_reference(session, false, 5), 72000);
  EXPECT_EQ(surface::jog_reference(session, true, 5), 5);
  // Two clicks in a row keep moving: the second starts where the first landed.
  const davud_time::tempo::TempoMap tempo;
  const auto first = surface::jog_target(tempo, 48000, surface::jog_reference(session, false, 0), 1, false);
  // jog_target just computes a place, so the playhead has to be stored before the next click;
  // without this the second click would start from 72000 again and land on 96000 as well.
  session.edit.playhead = first;
  const auto second = surface::jog_target(tempo, 48000, surface::jog_reference(session, false, 0), 1, false);
  EXPECT_EQ(first, 96000);
  EXPECT_EQ(second, first + 24000);
}

TEST(SurfaceLearning, CaptureFillsThePendingBinding) {
  using surface::learn::MsgKind;
  using surface::learn::Reads;
  struct Case {
    const char* action;
    surface::learn::Heard heard;
    Reads reads;
  };
  // For a controller on "volume" the raw value picks the reading: 64 is taken as absolute, 65 as
  // one step up counted from 64, and 127 as one step down in seven-bit two's complement. With
  // "mute" or a menu entry the same 127 leads to Toggle or Press, so the action matters as well as
  // the value.
  const std::vector<Case> cases{
      {"volume", {{MsgKind::Cc, 0, 7}, 64 / 127.0f, 64}, Reads::Absolute},
      {"volume", {{MsgKind::Cc, 0, 7}, 65 / 127.0f, 65}, Reads::Relative64},
      {"volume", {{MsgKind::Cc, 0, 7}, 1.0f, 127}, Reads::RelativeTwos},
      {"mute", {{MsgKind::Note, 0, 60}, 1.0f, 127}, Reads::Toggle},
      {"menu:Track > New", {{MsgKind::Cc, 0, 7}, 1.0f, 127}, Reads::Press},
      {"unknown", {{MsgKind::Cc, 0, 7}, 1.0f, 127}, Reads::Hold},
  };
  for (const auto& c : cases) {
    surface::Learning learning;
    learning.listening = true;
    learning.pending.action = c.action;
    // Starting from Hold makes the first five rows show a real change, while the row with the
    // unknown action expects Hold still to be there.
    learning.pending.reads = Reads::Hold;
    surface::capture(learning, "Keys", c.heard);
    EXPECT_FALSE(learning.listening);
    EXPECT_EQ(learning.caught_port, "Keys");
    EXPECT_EQ(learning.pending.port, "Keys");
    EXPECT_EQ(learning.pending.msg, c.heard.msg);
    EXPECT_EQ(learning.pending.reads, c.reads) << c.action << " " << int(c.heard.raw);
  }
}

TEST(SurfaceCommand, ChangesThePreferencesKeyByKey) {
  struct Case {
    const char* name;
    const char* params;
    std::function<void(const surface::Prefs&)> check;
  };
  auto base = [] {
    surface::Prefs prefs;
    // Two devices and three bindings let a row show that its neighbours stay as they were:
    // removing binding 1 must leave K1 and K3, in that order.
    prefs.devices = {{.input = "A", .keys = {{"f1", "undo"}}}, {.kind = surface::Kind::Extender, .input = "B"}};
    prefs.bindings = {{.port = "K1"}, {.port = "K2"}, {.port = "K3"}};
    return prefs;
  };
  // A value of the wrong type or an index past the end changes nothing, whereas a number outside
  // the range is clamped: 50 becomes 100 and 100000 becomes 5000, but -5 and 250.5 leave the
  // default 600. One exception is "add", which turns a non-object into a default device. When a
  // command holds both, "add" runs before "remove", so index 2 hits the device just added and the
  // two cancel out.
  const std::vector<Case> cases{
      {"empty", "{}", [&](const surface::Prefs& p) { EXPECT_EQ(p, base()); }},
      {"not an object", "[1]", [&](const surface::Prefs& p) { EXPECT_EQ(p, base()); }},
      {"add hui", R"({"add": {"kind": "hui", "input": "H"}})",
       [](const surface::Prefs& p) {
         ASSERT_EQ(p.devices.size(), 3u);
         EXPECT_EQ(p.devices[2], (surface::Device{.kind = surface::Kind::Hui, .input = "H"}));
       }},
      {"add a non-object", R"({"add": 5})", [](const surface::Prefs& p) { EXPECT_EQ(p.devices.back(), surface::Device{}); }},
      {"set without index", R"({"set": {"focus": true}})", [&](const surface::Prefs& p) { EXPECT_EQ(p, base()); }},
      {"set past the end", R"({"set": {"index": 2, "focus": true}})", [&](const surface::Prefs& p) { EXPECT_EQ(p, base()); }},
      {"set focus", R"({"set": {"index": 0, "focus": true}})",
       [](const surface::Prefs& p) {
         EXPECT_TRUE(p.devices[0].focus);
         EXPECT_EQ(p.devices[0].input, "A");
         EXPECT_EQ(p.devices[0].keys.at("f1"), "undo");
       }},
      {"remove first", R"({"remove": 0})", [](const surface::Prefs& p) {
         ASSERT_EQ(p.devices.size(), 1u);
         EXPECT_EQ(p.devices[0].input, "B");
       }},
      {"add then remove counts the added", R"({"add": {"input": "C"}, "remove": 2})",
       [&](const surface::Prefs& p) { EXPECT_EQ(p, base()); }},
      {"learn text", R"({"learn": "cc"})", [&](const surface::Prefs& p) { EXPECT_EQ(p.bindings.size(), 3u); }},
      {"learn", R"({"learn": {"port": "K9", "action": "mute"}})", [](const surface::Prefs& p) {
         ASSERT_EQ(p.bindings.size(), 4u);
         EXPECT_EQ(p.bindings[3].action, "mute");
       }},
      {"unlearn", R"({"unlearn": 1})", [](const surface::Prefs& p) {
         ASSERT_EQ(p.bindings.size(), 2u);
         EXPECT_EQ(p.bindings[1].port, "K3");
       }},
      {"hold low", R"({"hold_ms": 50})", [](const surface::Prefs& p) { EXPECT_EQ(p.hold_ms, 100u); }},
      {"hold high", R"({"hold_ms": 100000})", [](const surface::Prefs& p) { EXPECT_EQ(p.hold_ms, 5000u); }},
      {"hold negative", R"({"hold_ms": -5})", [](const surface::Prefs& p) { EXPECT_EQ(p.hold_ms, 600u); }},
      {"hold fraction", R"({"hold_ms": 250.5})", [](const surface::Prefs& p) { EXPECT_EQ(p.hold_ms, 600u); }},
      {"mmc text", R"({"mmc": "off"})", [](const surface::Prefs& p) { EXPECT_TRUE(p.mmc); }},
      {"options", R"({"mmc": false, "meters": false})", [](const surface::Prefs& p) {
         EXPECT_FALSE(p.mmc);
         EXPECT_FALSE(p.meters);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    surface::Prefs prefs = base();
    surface::Live live;
    // The entry sits under 2, the index of K3. Unlearning binding 1 shifts K3 down to 1, and that
    // is the row where kept must come out empty; "learn" appends and so leaves it in place.
    live.kept[2].caught = true;
    const Json answer = surface::command(prefs, live, Json::parse(c.params));
    c.check(prefs);
    // The answer is the full set of preferences after the change, also for a command that was
    // ignored.
    EXPECT_EQ(answer, surface::to_json(prefs));
    EXPECT_EQ(live.kept.empty(), std::string(c.name) == "unlearn");
  }
}

}  // namespace live_test_cases
