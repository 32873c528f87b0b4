// The introspection commands, run through the engine as their callers do.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd_fixture.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace cmd_query_test_detail {

using davud_engine::Engine;
using davud_engine::EngineError;
using Json = nlohmann::ordered_json;

// Executes the introspection commands by id and compares the JSON they return, down to key order
// where whole dumps are checked. Calls meant to succeed go through `run`, which records a failure
// and returns null JSON if the command is refused; calls meant to be refused go through `failure`,
// which returns the displayed error. A refusal can come from the command being unavailable or from
// its parameters, and the texts tell the two apart. The totals cover the whole command and
// processor tables, so registering a new entry changes them.
Json run(Engine& engine, std::string_view id, const Json& params = Json::object()) {
  auto result = engine.execute(id, params);
  EXPECT_TRUE(result.has_value()) << id << ": " << (result ? "" : result.error().display());
  return result ? *result : Json();
}

std::string failure(Engine& engine, std::string_view id, const Json& params) {
  auto result = engine.execute(id, params);
  return result ? "ok" : result.error().display();
}

TEST(QueryCommandsTest, CommandListWithFilters) {
  Engine engine;
  // The filter is lower-cased before matching: "ZOOM" finds ids such as `view.zoom_in`.
  const Json zoom = run(engine, "engine.commands", Json{{"filter", "ZOOM"}});
  // Stops here on a wrong count, because `front()` and `back()` need a list that is not empty.
  ASSERT_EQ(zoom.size(), 10U);
  EXPECT_EQ(zoom.front()["id"], "view.zoom_in");
  EXPECT_EQ(zoom.back()["id"], "view.zoom_toggle_cancel");
  // A filter that is not text, an empty filter and null parameters all mean no filter, so each
  // gives the full list.
  EXPECT_EQ(run(engine, "engine.commands", Json{{"filter", 5}}).size(), 543U);
  EXPECT_EQ(run(engine, "engine.commands", Json{{"filter", ""}}).size(), 543U);
  EXPECT_EQ(run(engine, "engine.commands", Json(nullptr)).size(), 543U);
  // Labels match after lower-casing; ids are taken as they are.
  const Json by_label = run(engine, "engine.commands", Json{{"filter", "deselect all"}});
  ASSERT_EQ(by_label.size(), 1U);
  // Compares the whole entry, which fixes its key order too. "params" is a string holding JSON
  // text and not an object, and "disabled_reason" is present as null while the command is enabled.
  EXPECT_EQ(by_label[0].dump(),
            R"({"disabled_reason":null,"enabled":true,"id":"edit.select_none","label":"Deselect All","menu":[],)"
            R"("params":"{}","shortcut":"Escape"})");
  // A command that sits in no menu has an empty array, while a nested one lists its path from the
  // outside in.
  EXPECT_EQ(run(engine, "engine.commands", Json{{"filter", "clip.remove_unused"}})[0]["menu"], Json::array());
  EXPECT_EQ(run(engine, "engine.commands", Json{{"filter", "file.import_session_data"}})[0]["menu"],
            Json::array({"File", "Import"}));
  const Json undo = run(engine, "engine.commands", Json{{"filter", "edit.undo"}});
  ASSERT_EQ(undo.size(), 1U);
  // Unavailable commands are still listed, together with the reason.
  EXPECT_EQ(undo[0]["disabled_reason"], "nothing to undo");
  EXPECT_EQ(undo[0]["enabled"], false);
  // Listing commands leaves neither a journal entry nor an undo step behind.
  EXPECT_EQ(engine.journal().size(), 0U);
  EXPECT_TRUE(engine.undo_list().empty());
}

TEST(QueryCommandsTest, History) {
  Engine engine;
  EXPECT_EQ(run(engine, "engine.history").dump(), R"({"can_redo":false,"undo":[]})");
  engine.push_undo("Rename Project", engine.snapshot());
  engine.session_mut().name = "x";
  // A second push in a row under the same label joins the first: the history shows one entry, and
  // a single undo empties it.
  engine.push_undo("Rename Project", std::make_shared<const davud_model::session::Session>());
  EXPECT_EQ(run(engine, "engine.history").dump(), R"({"can_redo":false,"undo":["Rename Project"]})");
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(run(engine, "engine.history").dump(), R"({"can_redo":true,"undo":[]})");
}

TEST(QueryCommandsTest, BuiltInProcessors) {
  Engine engine;
  const Json list = run(engine, "engine.plugins");
  ASSERT_EQ(list.size(), 32U);
  // The first and last entries pin the order of the list as well as its contents.
  EXPECT_EQ(list.front()["id"], "eq_1band");
  EXPECT_EQ(list.front()["category"], "Eq");
  EXPECT_EQ(list.front()["instrument"], false);
  EXPECT_EQ(list.back()["id"], "sampler");
  EXPECT_EQ(list.back()["category"], "Instrument");
  EXPECT_EQ(list.back()["instrument"], true);
  for (const Json& one : list) {
    // The five keys are id, name, category, instrument and params.
    ASSERT_EQ(one.size(), 5U);
    EXPECT_TRUE(one["name"].is_string());
    for (const Json& param : one["params"]) {
      EXPECT_EQ(param.size(), 8U) << one["id"];
      // "choices" is an array for every parameter, so a caller can iterate over it without
      // checking the type first.
      EXPECT_TRUE(param["min"].is_number() && param["choices"].is_array()) << one["id"];
    }
  }
}

TEST(QueryCommandsTest, Coverage) {
  Engine engine;
  const Json report = run(engine, "engine.coverage");
  EXPECT_EQ(report["total"], 207);
  EXPECT_EQ(report["implemented"], 151);
  // 151 of 207 is 72.946 percent, rounded to one decimal.
  EXPECT_EQ(report["percent"], 72.9);
  std::vector<std::string> menus;
  for (const Json& menu : report["per_menu"]) menus.push_back(menu["menu"]);
  EXPECT_EQ(menus, (std::vector<std::string>{"AI Session", "Assist", "Clip", "Edit", "File", "Render", "Studio",
                                             "Track", "View", "Window"}));
  // `ordered_json` keeps insertion order, so the first key shows that the report is written with
  // "implemented" in front.
  EXPECT_EQ(report.begin().key(), "implemented");
}

TEST(QueryCommandsTest, FormatTime) {
  Engine engine;
  EXPECT_EQ(run(engine, "session.format_time", Json{{"at", 48000}, {"format", "samples"}}).dump(),
            R"({"text":"48000"})");
  // The expected text is computed by the session itself, so the test follows the main counter's
  // format instead of fixing one.
  const std::string zero = engine.session().format_position(0, engine.session().edit.main_counter);
  // An unknown format name falls back to the main counter, and without "at" a fresh engine formats
  // position 0.
  EXPECT_EQ(run(engine, "session.format_time", Json{{"format", "frames"}})["text"], zero);
  // A format that is not text falls back in the same way. One second is 48,000 samples here.
  EXPECT_EQ(run(engine, "session.format_time", Json{{"at", Json{{"seconds", 1}}}, {"format", 4}})["text"],
            engine.session().format_position(48000, engine.session().edit.main_counter));
  EXPECT_EQ(failure(engine, "session.format_time", Json{{"at", true}}),
            "bad parameters for `session.format_time`: `at` must be samples, {seconds}, or a time string");
}

TEST(QueryCommandsTest, SessionTrackAndClipViews) {
  Engine engine;
  // "FULL" gives the same view as leaving the detail out.
  EXPECT_EQ(run(engine, "session.inspect", Json{{"detail", "FULL"}}), run(engine, "session.inspect"));
  EXPECT_EQ(failure(engine, "track.inspect", Json::object()),
            "`track.inspect` is not available: the project has no tracks");
  // The project still has no tracks, but once a track is passed the refusal is about that id and
  // not about availability.
  EXPECT_EQ(failure(engine, "track.inspect", Json{{"track", 42}}),
            "bad parameters for `track.inspect`: no track with id 42");

  const auto bass = cmd_test::add_track(engine, "Bass");
  // The only track in the project is not picked by default; the parameter stays required.
  EXPECT_EQ(failure(engine, "track.inspect", Json::object()), "bad parameters for `track.inspect`: `track` required");
  EXPECT_EQ(failure(engine, "track.inspect", Json{{"track", 1.5}}),
            "bad parameters for `track.inspect`: `track` must be a track id or name");
  EXPECT_EQ(run(engine, "track.inspect", Json{{"track", "bass"}})["id"], bass.value);

  const auto clip = cmd_test::add_clip(engine, bass, 0, 100);
  EXPECT_EQ(run(engine, "clip.inspect", Json{{"clip", clip.value}})["track"], bass.value);
  for (const Json& p : {Json{{"clip", "12"}}, Json{{"clip", -1}}, Json{{"clip", 12.5}}, Json::array()}) {
    EXPECT_EQ(failure(engine, "clip.inspect", p), "bad parameters for `clip.inspect`: `clip` id required") << p;
  }
  // Zero is a well-formed id that no clip has, so the text differs from that of the malformed
  // values above.
  EXPECT_EQ(failure(engine, "clip.inspect", Json{{"clip", 0}}), "bad parameters for `clip.inspect`: no such clip");

  // A clip of a version that does not play is not found.
  auto& track = cmd_test::track_mut(engine, bass);
  track.clipsets.push_back(davud_model::track::Clipset::create("other"));
  // Index 1 is the clipset just added. The clip is still stored in the track's first clipset.
  track.active_clipset = 1;
  EXPECT_EQ(failure(engine, "clip.inspect", Json{{"clip", clip.value}}),
            "bad parameters for `clip.inspect`: no such clip");
}

}  // namespace cmd_query_test_detail
