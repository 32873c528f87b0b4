// The selection commands through Engine::execute: the general setter with
// edit groups, ranges, clips and sources; select all and none; moving,
// halving and doubling the range; shrinking the track selection; the
// playback range; and the helpers other commands use.

#include <cstdint>
#include <limits>
#include <vector>

#include "davud/engine/cmd/edit/selection.h"

#include "edit_fixture.h"

namespace selection_test {

using namespace edit_fixture;

namespace cmd_edit = davud_engine::cmd::edit;
using davud_engine::TransportRequest;
using davud_time::Range;

Json ids_json(const std::vector<TrackId>& ids) {
  Json out = Json::array();
  for (const auto id : ids) out.push_back(id.value);
  return out;
}

class EditSelect : public EditTest {};

TEST_F(EditSelect, EditGroupsAddMembersUnlessExact) {
  struct Case {
    const char* name;
    bool active;
    bool edit;
    bool exact;
    bool adds;
  };
  const Case cases[] = {
      {"active edit group", true, true, false, true},
      {"exact ignores groups", true, true, true, false},
      {"inactive group", false, true, false, false},
      {"mix-only group", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    add_group({track(2), track(0), track(1)}, c.active, c.edit);
    Json params = {{"tracks", {track(1).value}}};
    if (c.exact) params["exact"] = true;
    const Json answer = run("edit.select", params);
    const std::vector<TrackId> want =
        c.adds ? std::vector<TrackId>{track(0), track(1), track(2)} : std::vector<TrackId>{track(1)};
    EXPECT_EQ(edit().selected_tracks, want);
    EXPECT_EQ(answer["tracks"], ids_json(want));
  }
}

TEST_F(EditSelect, OneTrackByNameOrId) {
  run("edit.select", {{"track", "C"}});
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(2)}));
  run("edit.select", {{"track", track(1).value}});
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(1)}));
  // Names and ids mixed, given out of display order, come back in display order.
  run("edit.select", {{"tracks", {"C", track(0).value}}});
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(0), track(2)}));
  run("edit.select", {{"tracks", {"C", track(0).value}}, {"exact", true}});
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(2), track(0)}));
}

TEST_F(EditSelect, RangesFromStartAndEnd) {
  struct Case {
    Json params;
    Range want;
  };
  const Case cases[] = {
      {{{"start", 1000}}, {1000, 1000}},
      {{{"start", 5000}, {"end", 1000}}, {1000, 5000}},
      {{{"start", -10}, {"end", 20}}, {0, 20}},
      {{{"start", {{"seconds", 1.0}}}, {"end", 96'000}}, {48'000, 96'000}},
      {{{"end", 20}}, {7, 9}},  // only `end`: the range stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    edit_mut().selection = {7, 9};
    const Json answer = run("edit.select", c.params);
    EXPECT_EQ(edit().selection, c.want);
    EXPECT_EQ(answer["selection"], (Json{{"start", c.want.start}, {"end", c.want.end}}));
  }
}

TEST_F(EditSelect, TracksOnlyKeepClipsAndSourcesARangeReplacesThem) {
  const ClipId inside = add_clip(0, 100, 100);
  add_clip(0, 150, 500);  // reaches past the range
  add_clip(1, 100, 100);  // on a track that is not selected
  const SourceId file = add_source(SourceId{4000});
  edit_mut().selected_clips = {ClipId{77}};
  edit_mut().selected_sources = {file};

  run("edit.select", {{"tracks", {track(0).value}}});
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{ClipId{77}}));
  EXPECT_EQ(edit().selected_sources, (std::vector<SourceId>{file}));

  const Json answer = run("edit.select", {{"start", 0}, {"end", 300}});
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{inside}));
  EXPECT_TRUE(edit().selected_sources.empty());
  EXPECT_EQ(answer["clips"], Json::array({inside.value}));
  EXPECT_EQ(answer["sources"], Json::array());

  // `start` alone selects no clip.
  run("edit.select", {{"start", 100}});
  EXPECT_TRUE(edit().selected_clips.empty());
}

TEST_F(EditSelect, ClipsSelectTheirTracksAndSpanOverridingTheRange) {
  const ClipId later = add_clip(2, 900, 100);
  const ClipId earlier = add_clip(0, 200, 50);
  const Json answer = run("edit.select", {{"clips", {later.value, earlier.value}}, {"start", 0}, {"end", 10}});
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(2), track(0)}));
  EXPECT_EQ(edit().selection, (Range{200, 1000}));
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{later, earlier}));
  EXPECT_EQ(answer["tracks"], ids_json({track(2), track(0)}));
}

TEST_F(EditSelect, UnknownClipIdIsKeptAndLeavesTracksAndRange) {
  const SourceId file = add_source(SourceId{4000});
  edit_mut().selected_tracks = {track(1)};
  edit_mut().selection = {5, 50};
  edit_mut().selected_sources = {file};
  run("edit.select", {{"clips", {999}}});
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{ClipId{999}}));
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(1)}));
  EXPECT_EQ(edit().selection, (Range{5, 50}));
  EXPECT_TRUE(edit().selected_sources.empty());
}

TEST_F(EditSelect, ListEntriesThatAreNotIdsAreSkipped) {
  const SourceId s = add_source(SourceId{4000});
  add_source(SourceId{4001});
  run("edit.select", {{"clips", {"two", 3, -1, 1.5}}, {"sources", {s.value, s.value, 5555}}});
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{ClipId{3}}));
  EXPECT_EQ(edit().selected_sources, (std::vector<SourceId>{s}));

  // A value that is not a list counts as absent.
  run("edit.select", {{"clips", 5}, {"sources", "x"}});
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{ClipId{3}}));
  EXPECT_EQ(edit().selected_sources, (std::vector<SourceId>{s}));
}

TEST_F(EditSelect, SameSelectionKeepsTheSnapshotAndLinkFollows) {
  edit_mut().link_play_selection = true;
  run("edit.select", {{"tracks", {track(0).value}}, {"start", 10}, {"end", 20}});
  const auto before = engine.snapshot();
  run("edit.select", {{"tracks", {track(0).value}}, {"start", 10}, {"end", 20}});
  EXPECT_EQ(engine.snapshot(), before);
  run("edit.select");
  EXPECT_EQ(engine.snapshot(), before);

  // With the link on, an empty call only copies the range to the playback range.
  edit_mut().timeline_selection = {0, 5};
  const auto moved = engine.snapshot();
  const Json answer = run("edit.select");
  EXPECT_NE(engine.snapshot(), moved);
  EXPECT_EQ(edit().timeline_selection, (Range{10, 20}));
  EXPECT_EQ(answer["selection"], (Json{{"start", 10}, {"end", 20}}));

  edit_mut().link_play_selection = false;
  run("edit.select", {{"start", 30}, {"end", 40}});
  EXPECT_EQ(edit().timeline_selection, (Range{10, 20}));
}

TEST_F(EditSelect, BadReadersFailAndChangeNothing) {
  EXPECT_EQ(fail("edit.select", {{"tracks", {"Nope"}}}), "bad parameters for `edit.select`: unknown track \"Nope\"");
  EXPECT_EQ(fail("edit.select", {{"track", 4242}}), "bad parameters for `edit.select`: no track with id 4242");
  EXPECT_EQ(fail("edit.select", {{"start", "soon"}}), "bad parameters for `edit.select`: cannot parse position `soon`");
  EXPECT_EQ(fail("edit.select", {{"start", 0}, {"end", true}}),
            "bad parameters for `edit.select`: `end` must be samples, {seconds}, or a time string");
}

class EditSelectAll : public EditTest {};

TEST_F(EditSelectAll, SelectsTheClipsOfShownTracks) {
  add_clip(0, 100, 100);
  const ClipId b = add_clip(2, 50, 400);
  const ClipId hidden_clip = add_clip(1, 0, 5000);
  engine.session_mut().tracks.mut(1).hidden = true;
  edit_mut().link_play_selection = true;
  const SourceId file = add_source(SourceId{4000});
  edit_mut().selected_sources = {file};

  const Json answer = run("edit.select_all");
  EXPECT_EQ(answer, (Json{{"tracks", 2}, {"clips", 2}, {"end", 450}}));
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(0), track(2)}));
  EXPECT_EQ(edit().selection, (Range{50, 450}));
  EXPECT_EQ(edit().timeline_selection, (Range{50, 450}));
  EXPECT_EQ(edit().selected_sources, (std::vector<SourceId>{file}));
  EXPECT_EQ(edit().selected_clips.size(), 2U);
  EXPECT_EQ(edit().selected_clips.back(), b);
  EXPECT_NE(edit().selected_clips.front(), hidden_clip);
}

TEST_F(EditSelectAll, WithoutShownClipsSelectsShownTracksToTheContentEnd) {
  add_clip(1, 0, 5000);
  engine.session_mut().tracks.mut(1).hidden = true;
  edit_mut().selected_clips = {ClipId{12}};
  edit_mut().timeline_selection = {1, 2};
  const Json answer = run("edit.select_all");
  EXPECT_EQ(answer, (Json{{"tracks", 2}, {"clips", 0}, {"end", 5000}}));
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(0), track(2)}));
  EXPECT_EQ(edit().selection, (Range{0, 5000}));
  EXPECT_TRUE(edit().selected_clips.empty());
  EXPECT_EQ(edit().timeline_selection, (Range{1, 2}));
}

class EditSelectionSteps : public EditTest {};

TEST_F(EditSelectionSteps, MoveHalveAndDoubleTheRange) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kReach = std::int64_t{1} << 40;  // the farthest a project file holds
  struct Case {
    const char* id;
    Range from;
    Range want;
  };
  const Case cases[] = {
      {"edit.move_selection_right", {100, 400}, {400, 700}},
      {"edit.move_selection_left", {100, 400}, {0, 300}},
      {"edit.move_selection_left", {600, 900}, {300, 600}},
      {"edit.move_selection_right", {50, 50}, {51, 51}},
      {"edit.move_selection_left", {50, 51}, {49, 50}},
      {"edit.move_selection_left", {0, 0}, {0, 0}},
      {"edit.move_selection_right", {kMax - 10, kMax}, {kReach, kReach}},
      {"edit.halve_selection", {0, 3}, {0, 2}},
      {"edit.halve_selection", {10, 11}, {10, 11}},
      {"edit.double_selection", {10, 20}, {10, 30}},
      {"edit.double_selection", {0, kMax}, {0, kReach}},
      {"edit.double_selection", {5, 5}, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " from " + std::to_string(c.from.start) + ".." + std::to_string(c.from.end));
    edit_mut().selection = c.from;
    const Json answer = run(c.id);
    EXPECT_EQ(edit().selection, c.want);
    EXPECT_EQ(answer, (Json{{"selection", {{"start", c.want.start}, {"end", c.want.end}}}}));
  }
}

TEST_F(EditSelectionSteps, MovedRangeReselectsTheClipsInside) {
  add_clip(0, 0, 100);
  const ClipId next = add_clip(0, 120, 50);
  add_clip(1, 120, 50);
  edit_mut().selected_tracks = {track(0)};
  edit_mut().selection = {0, 100};
  run("edit.move_selection_right");
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{next}));
  run("edit.halve_selection");
  EXPECT_TRUE(edit().selected_clips.empty());
}

TEST_F(EditSelectionSteps, ShrinkTheTrackSelection) {
  edit_mut().selected_tracks = {track(0), track(1), track(2)};
  EXPECT_EQ(run("edit.remove_selection_top"), Json::object());
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(1), track(2)}));
  edit_mut().selected_tracks = {track(0), track(1), track(2)};
  run("edit.remove_selection_bottom");
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{track(0), track(1)}));

  edit_mut().selected_tracks.clear();
  EXPECT_EQ(run("edit.remove_selection_top"), Json::object());

  engine = Engine(Session::create("Empty", 48'000));
  const auto before = engine.snapshot();
  const auto refused = engine.execute("edit.remove_selection_bottom", Json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "`edit.remove_selection_bottom` is not available: the project has no tracks");
  EXPECT_EQ(engine.snapshot(), before);
}

TEST_F(EditSelectionSteps, NoneAndThePlaybackRange) {
  edit_mut().selected_tracks = {track(0)};
  edit_mut().selected_clips = {ClipId{3}};
  edit_mut().selected_sources = {SourceId{4}};
  edit_mut().selection = {300, 900};
  edit_mut().timeline_selection = {1, 2};
  EXPECT_EQ(run("edit.select_none"), Json::object());
  EXPECT_EQ(edit().selection, (Range{300, 300}));
  EXPECT_TRUE(edit().selected_tracks.empty() && edit().selected_clips.empty() && edit().selected_sources.empty());
  EXPECT_EQ(edit().timeline_selection, (Range{1, 2}));

  edit_mut().selection = {10, 20};
  run("edit.selection_to_timeline");
  EXPECT_EQ(edit().timeline_selection, (Range{10, 20}));
  edit_mut().timeline_selection = {40, 80};
  edit_mut().selected_clips = {ClipId{3}};
  run("edit.timeline_to_selection");
  EXPECT_EQ(edit().selection, (Range{40, 80}));
  EXPECT_EQ(edit().selected_clips, (std::vector<ClipId>{ClipId{3}}));
}

TEST_F(EditSelectionSteps, PlayTimelinePlaysThePlaybackRangeElseTheSelection) {
  struct Case {
    Range timeline;
    Range want;
  };
  const Case cases[] = {{{100, 200}, {100, 200}}, {{500, 500}, {20, 60}}, {{90, 10}, {20, 60}}};
  for (const Case& c : cases) {
    edit_mut().selection = {20, 60};
    edit_mut().timeline_selection = c.timeline;
    engine.take_transport_requests();
    const auto before = engine.snapshot();
    EXPECT_EQ(run("edit.play_timeline"), (Json{{"start", c.want.start}, {"end", c.want.end}}));
    EXPECT_EQ(engine.snapshot(), before);
    EXPECT_EQ(engine.take_transport_requests(),
              (std::vector<TransportRequest>{{TransportRequest::Kind::Locate, c.want.start},
                                             {TransportRequest::Kind::Play, 0}}));
  }
}

TEST_F(EditSelectionSteps, NoSelectionRowMakesAnUndoStep) {
  add_clip(0, 0, 100);
  for (const char* id : {"edit.select_all", "edit.select_none", "edit.selection_to_timeline",
                         "edit.timeline_to_selection", "edit.move_selection_right", "edit.double_selection"}) {
    run(id);
  }
  run("edit.select", {{"start", 5}, {"end", 10}});
  EXPECT_TRUE(engine.undo_list().empty());
}

class EditSelectionHelpers : public EditTest {};

TEST_F(EditSelectionHelpers, ClipsInsideKeepsDisplayOrderAndWholeClips) {
  const ClipId c = add_clip(2, 10, 10);
  const ClipId a = add_clip(0, 0, 20);
  add_clip(0, 15, 20);
  const auto& tracks = engine.session().tracks;
  const std::vector<TrackId> asked = {track(2), track(0)};
  EXPECT_EQ(cmd_edit::clips_inside(tracks, asked, 0, 20), (std::vector<ClipId>{a, c}));
  EXPECT_TRUE(cmd_edit::clips_inside(tracks, asked, 20, 20).empty());
  EXPECT_TRUE(cmd_edit::clips_inside(tracks, asked, 30, 0).empty());
}

TEST_F(EditSelectionHelpers, ShownLanesNeedAnAutomationViewOnEveryTrack) {
  auto& session = engine.session_mut();
  session.tracks.mut(0).view = "volume";
  session.tracks.mut(1).view = "pan";
  session.tracks.mut(2).view = "waveform";
  const std::vector<TrackId> two = {track(1), track(0)};
  const auto shown = cmd_edit::shown_lanes(engine, two);
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->size(), 2U);
  EXPECT_EQ((*shown)[0], *davud_model::automation::AutoParam::parse("pan"));
  EXPECT_EQ((*shown)[1], *davud_model::automation::AutoParam::parse("volume"));
  const std::vector<TrackId> with_clips = {track(0), track(2)};
  EXPECT_FALSE(cmd_edit::shown_lanes(engine, with_clips).has_value());
  const std::vector<TrackId> missing = {track(0), TrackId{4242}};
  EXPECT_FALSE(cmd_edit::shown_lanes(engine, missing).has_value());
}

}  // namespace selection_test
