// The transport rows through Engine::execute: the requests they queue and the
// locate step's playhead and selection.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"

namespace cmd_view_test {
namespace cmd_view_transport_test_detail {

using davud_engine::TransportRequest;
using Kind = TransportRequest::Kind;

// These commands take no parameters: they accept even an array, reply with an empty object and
// queue one request each.
TEST_F(CmdView, QueueingRowsInOrder) {
  const std::pair<const char*, TransportRequest> rows[] = {
      {"transport.stop", {Kind::Stop, 0}},
      {"transport.toggle", {Kind::Toggle, 0}},
      {"transport.toggle", {Kind::Toggle, 0}},
      {"transport.record", {Kind::Record, 0}},
      {"transport.pause", {Kind::Pause, 0}},
      {"transport.half_speed", {Kind::HalfSpeed, 0}},
      {"transport.play_selection", {Kind::PlaySelection, 0}},
  };
  std::vector<TransportRequest> want;
  for (const auto& [id, request] : rows) {
    EXPECT_EQ(run(id, "[1, 2]"), Json::object()) << id;
    want.push_back(request);
  }
  EXPECT_EQ(engine.transport_requests(), want);
  // All seven calls are journaled although none can be undone. The two toggles in a row count
  // separately, both here and in the queue.
  EXPECT_EQ(engine.journal().size(), std::size(rows));
  EXPECT_TRUE(engine.undo_list().empty());
}

TEST_F(CmdView, Play) {
  run("transport.play");
  run("transport.play", R"({"from": -5})");
  run("transport.play", R"({"from": {"seconds": 1}})");
  // Without `from` the request is a plain Play. With it, -5 is raised to 0 and one second becomes
  // 48,000 samples.
  const std::vector<TransportRequest> want = {{Kind::Play, 0}, {Kind::PlayFrom, 0}, {Kind::PlayFrom, 48'000}};
  EXPECT_EQ(engine.transport_requests(), want);
  EXPECT_EQ(fail("transport.play", R"({"from": "not a time"})"),
            "bad parameters for `transport.play`: cannot parse position `not a time`");
  // The position is parsed before anything is queued, so the refused call leaves the three earlier
  // requests as they were.
  EXPECT_EQ(engine.transport_requests().size(), 3U);
}

TEST_F(CmdView, LocateKeepsASelectionItLandsIn) {
  struct Case {
    davud_time::Range before;
    const char* params;
    std::int64_t at;
    davud_time::Range after;
  };
  // The range includes its start but not its end: locating to 1,000 keeps 1,000 to 5,000, while
  // 5,000 collapses it to an insertion point there. A negative position is raised to 0 first and
  // then treated the same way.
  const Case cases[] = {
      {{1000, 5000}, R"({"at": 3000})", 3000, {1000, 5000}}, {{1000, 5000}, R"({"at": 1000})", 1000, {1000, 5000}},
      {{1000, 5000}, R"({"at": 5000})", 5000, {5000, 5000}}, {{1000, 5000}, R"({"at": 999})", 999, {999, 999}},
      {{2000, 2000}, R"({"at": 2000})", 2000, {2000, 2000}}, {{1000, 5000}, R"({"at": -100})", 0, {0, 0}},
  };
  for (const Case& c : cases) {
    edit_mut().selection = c.before;
    // Without this, the requests of earlier cases would still be in the queue and the one-element
    // comparison would fail.
    engine.transport_requests().clear();
    EXPECT_EQ(run("transport.locate", c.params), (Json{{"at", c.at}}));
    EXPECT_EQ(edit().playhead, c.at);
    EXPECT_EQ(edit().selection, c.after) << c.params;
    EXPECT_EQ(engine.transport_requests(), (std::vector<TransportRequest>{{Kind::Locate, c.at}}));
  }
  engine.transport_requests().clear();
  EXPECT_EQ(fail("transport.locate"), "bad parameters for `transport.locate`: `at` required");
  EXPECT_TRUE(engine.transport_requests().empty());
}

// Winding counts from the transport position while playing and from the selection start while
// stopped; the third case sets the selection to 7 to tell the two apart.
TEST_F(CmdView, WindAndEnds) {
  struct Case {
    bool playing;
    std::int64_t position;  // transport
    std::int64_t selection_start;
    const char* id;
    const char* params;
    std::int64_t want;
  };
  // The step is one second unless `seconds` is a number, so "abc" and null both take 48,000 off
  // 100,000. A negative step counts as 0, and a huge one is held to 86,400 s, which is
  // 4,147,200,000 samples. Rewinding 30,000 by 48,000 stops at 0.
  const Case cases[] = {
      {false, 0, 30'000, "transport.rewind", "{}", 0},
      {false, 0, 30'000, "transport.fast_forward", "{}", 78'000},
      {true, 480'000, 7, "transport.rewind", R"({"seconds": 2})", 384'000},
      {false, 0, 100'000, "transport.rewind", R"({"seconds": "abc"})", 52'000},
      {false, 0, 100'000, "transport.rewind", R"({"seconds": null})", 52'000},
      {false, 0, 100'000, "transport.rewind", R"({"seconds": -3})", 100'000},
      {false, 0, 5'000'000'000, "transport.rewind", R"({"seconds": 1e9})", 5'000'000'000 - 4'147'200'000},
      {false, 0, 100'000, "transport.rtz", "{}", 0},
      {false, 0, 100'000, "transport.go_to_end", "{}", 0},
  };
  for (const Case& c : cases) {
    engine.transport() = {c.position, c.playing, false};
    edit_mut().selection = {c.selection_start, c.selection_start};
    EXPECT_EQ(run(c.id, c.params), (Json{{"at", c.want}})) << c.id << " " << c.params;
    EXPECT_EQ(edit().playhead, c.want);
  }
  // With no clips the end was 0; here it is the end of the last clip, 1,000 + 9,000.
  Session session = empty_session();
  session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "A");
  add_audio_clip(session, 0, 1000, 9000);
  reset(std::move(session));
  EXPECT_EQ(run("transport.go_to_end"), Json::parse(R"({"at": 10000})"));
}

// The reply is read from the engine's transport state, which the test sets as position, playing,
// recording.
TEST_F(CmdView, StatusReportsTheTransport) {
  EXPECT_EQ(run("transport.status"), Json::parse(R"({"playing": false, "position": 0, "recording": false})"));
  engine.transport() = {1234, true, true};
  EXPECT_EQ(run("transport.status"), Json::parse(R"({"playing": true, "position": 1234, "recording": true})"));
  EXPECT_EQ(engine.journal().size(), 2U) << "status calls are journaled too";
}

}  // namespace cmd_view_transport_test_detail
}  // namespace cmd_view_test
