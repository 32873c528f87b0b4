// The lane's popup menu and its drops as plain data of a session snapshot:
// which items a clip gets and in which state, which clips the items act on,
// what the items run (against a real engine), and where drops land.

#include "davud/ui/edit_window/lane_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "davud/ui/edit_window/lane_drops.h"
#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_lane_menu_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::input;
using namespace gesture_fixture;
using davud_model::session::EditMode;
using fake_gesture_host::FakeHost;
using Json = nlohmann::ordered_json;

// Track 1 (audio): clip 10 [0, 10000), clip 11 [20000, 30000), clip 12 [25000, 40000) over 11.
// Track 2 (MIDI): clips 20 [0, 10000), 21 [10000, 20000), 22 [30000, 40000).
// Track 3 (video): clip 30.
Session menu_session() {
  // Some edges of this layout matter below: clips 11 and 12 overlap on 25,000..30,000, and clips
  // 20 and 21 touch at 10,000. The MIDI clips hold no notes, so a transpose reports a count of 0.
  auto session = session_of({track(1, {audio(10, 0, 10'000), audio(11, 20'000, 10'000), audio(12, 25'000, 15'000)}),
                             track(2, {midi(20, 0, 10'000), midi(21, 10'000, 10'000), midi(22, 30'000, 10'000)},
                                   TrackKind::Midi),
                             track(3, {Clip::video(ClipId{30}, "v", SourceId{9}, 0, 0, 10'000)})});
  davud_model::source::Source source;
  // This is the source that clip 10 plays, and the re-time cases compare against its id. The
  // relative path is resolved from the folder of the saved document.
  source.id = SourceId{1};
  source.name = "take";
  source.path = "take.wav";
  source.frames = 48'000;
  session.sources.push_back(source);
  return session;
}

// The labels of one level of items, separators as "-".
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.kind == ItemKind::Separator ? "-" : item.label);
  return out;
}

// Searches one level of the menu, so an item in a submenu takes a second call on children. The
// result refers into items, which must outlive it. A missing label fails the test and gives an
// empty item that stays valid, so the reference can still be read.
const MenuItem& item_named(const std::vector<MenuItem>& items, const std::string& label) {
  for (const auto& item : items) {
    if (item.label == label) return item;
  }
  ADD_FAILURE() << "no item " << label;
  static const MenuItem none;
  return none;
}

std::vector<ClipId> ids(std::initializer_list<std::uint64_t> values) {
  std::vector<ClipId> out;
  for (const auto v : values) out.push_back(ClipId{v});
  return out;
}

// The section at the top follows the kind of the clip, while the common block stays the same.
// Without a clip, Paste stands alone. A clip that has gone still gets a menu, with the common
// items and no section for a kind.
TEST(LaneMenu, ItemsByClipKind) {
  const Session session = menu_session();
  const std::vector<std::string> common{"Mute/Unmute", "Lock/Unlock Editing", "Lock/Unlock Position", "-"};
  struct Case {
    const char* name;
    bool has_clip;
    std::uint64_t clip;
    std::vector<std::string> expected;
  };
  auto joined = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    for (auto& s : tail) head.push_back(std::move(s));
    return head;
  };
  const std::vector<Case> cases{
      {"empty spot", false, 0, {"Paste"}},
      {"MIDI clip", true, 20,
       joined(joined({"Quantize", "Change Velocity", "Transpose", "Note Length", "Humanize", "Remove Duplicate Notes",
                      "-"},
                     common),
              {"Rename...", "Delete"})},
      {"audio clip", true, 10,
       joined(joined({"Re-time", "Time Points at Attacks", "Quantize Time Points", "Polyphonic", "-"}, common),
              {"Show in Explorer", "Rename...", "Delete"})},
      {"video clip", true, 30, joined(common, {"Rename...", "Delete"})},
      {"clip no longer there", true, 999, joined(common, {"Rename...", "Delete"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No document path is passed, as for a project never saved; Show in Explorer is still listed
    // for the audio clip.
    EXPECT_EQ(labels(clip_menu_items(session, c.has_clip, ClipId{c.clip}, std::nullopt)), c.expected);
  }
}

TEST(LaneMenu, PasteAloneRunsPasteWithNoParameters) {
  const auto items = clip_menu_items(menu_session(), false, ClipId{}, std::nullopt);
  ASSERT_EQ(items.size(), 1U);
  ASSERT_EQ(items[0].steps.size(), 1U);
  EXPECT_EQ(items[0].steps[0].command, "edit.paste");
  // An empty object is expected, which is not equal to the null that a default Json holds.
  EXPECT_EQ(items[0].steps[0].params, Json::object());
}

// A list of selected clips decides by itself; the time selection counts just when that list is
// empty. Spans leave out their end: clip 20 covers 0..9,999, so a selection from 9,999 overlaps it
// by one sample and one from 10,000 by none. An empty time selection inside a clip selects
// nothing.
TEST(LaneMenu, ClipInSelectionBySelectedClipsOrTimeSelection) {
  struct Case {
    const char* name;
    std::vector<ClipId> selected_clips;
    std::vector<TrackId> selected_tracks;
    std::int64_t start, end;
    std::uint64_t clip;
    bool in;
  };
  const std::vector<Case> cases{
      {"listed", ids({11, 20}), {}, 0, 0, 20, true},
      {"not listed", ids({11}), {TrackId{2}}, 0, 50'000, 20, false},
      {"no selection", {}, {}, 0, 0, 20, false},
      {"time selection, track selected, one sample over", {}, {TrackId{2}}, 9'999, 15'000, 20, true},
      {"ends exactly at the selection start", {}, {TrackId{2}}, 10'000, 15'000, 20, false},
      {"starts exactly at the selection end", {}, {TrackId{2}}, 5'000, 10'000, 21, false},
      {"track not selected", {}, {TrackId{1}}, 0, 50'000, 20, false},
      {"empty time selection", {}, {TrackId{2}}, 5'000, 5'000, 20, false},
      {"unknown clip", {}, {TrackId{2}}, 0, 50'000, 999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = menu_session();
    session.edit.selected_clips = c.selected_clips;
    session.edit.selected_tracks = c.selected_tracks;
    session.edit.selection = {c.start, c.end};
    EXPECT_EQ(clip_in_selection(session, ClipId{c.clip}), c.in);
  }
}

// If the clicked clip is in the selection, the targets are the selection's MIDI clips; otherwise
// it is the clicked clip alone. The selection 5,000..35,000 over both tracks also covers audio
// clips, which are dropped. Listed clips keep their order, 22 before 20.
TEST(LaneMenu, MidiTargetsFollowTheSelectionAndEndWithTheClip) {
  struct Case {
    const char* name;
    std::vector<ClipId> selected_clips;
    std::vector<TrackId> selected_tracks;
    std::int64_t start, end;
    std::uint64_t clip;
    std::vector<ClipId> targets;
  };
  const std::vector<Case> cases{
      {"two of three selected are MIDI, in selection order", ids({22, 10, 20}), {}, 0, 0, 20, ids({22, 20})},
      {"clicked clip not selected", ids({22, 21}), {}, 0, 0, 20, ids({20})},
      {"time selection over selected tracks", {}, {TrackId{2}, TrackId{1}}, 5'000, 35'000, 21, ids({20, 21, 22})},
      {"time selection, clicked clip outside it", {}, {TrackId{2}}, 12'000, 15'000, 20, ids({20})},
      {"nothing selected", {}, {}, 0, 0, 21, ids({21})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = menu_session();
    session.edit.selected_clips = c.selected_clips;
    session.edit.selected_tracks = c.selected_tracks;
    session.edit.selection = {c.start, c.end};
    EXPECT_EQ(midi_targets(session, ClipId{c.clip}), c.targets);
  }
}

TEST(LaneMenu, AudioSectionStatesFollowTheReTimeData) {
  struct Case {
    const char* name;
    bool retime;
    // False makes the map for source 7 while clip 10 plays source 1. Such data counts as none:
    // there is no remove item, and Polyphonic is shown off although the map has it on.
    bool same_source;
    bool polyphonic;
    bool retime_flag;
    bool remove_shown;
    bool poly_selected;
  };
  const std::vector<Case> cases{
      {"no re-time data", false, false, false, false, false, false},
      {"valid, polyphonic", true, true, true, true, true, true},
      {"valid, not polyphonic", true, true, false, false, true, false},
      {"made for another source", true, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = menu_session();
    if (c.retime) {
      auto map = davud_model::retime::Retime::plain(SourceId{c.same_source ? 1U : 7U}, 10'000);
      map.polyphonic = c.polyphonic;
      session.find_clip_mut(ClipId{10})->retime = map;
    }
    // The flag is separate from the clip's data and alone decides whether Re-time is shown
    // selected, so one case has valid data with the flag off.
    session.edit.set_flag("edit.retime", c.retime_flag);
    const auto items = clip_menu_items(session, true, ClipId{10}, std::nullopt);
    const auto shown = labels(items);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "Remove Re-time") != shown.end(), c.remove_shown);
    const MenuItem& poly = item_named(items, "Polyphonic");
    EXPECT_EQ(poly.selected, c.poly_selected);
    // The item sends the opposite of what it shows, so running it switches the state.
    EXPECT_EQ(poly.steps.at(0).params.at("value"), !c.poly_selected);
    EXPECT_EQ(item_named(items, "Re-time").selected, c.retime_flag);
  }
}

// Empty parameters leave the choice to the selection. Clip 12 lies outside it and must be named,
// or the command would act on clips 10 and 11.
TEST(LaneMenu, TargetParametersAreEmptyForTheSelectionElseTheClip) {
  Session session = menu_session();
  session.edit.selected_clips = ids({10, 11});
  const auto selected = clip_menu_items(session, true, ClipId{10}, std::nullopt);
  const auto alone = clip_menu_items(session, true, ClipId{12}, std::nullopt);
  for (const char* label : {"Mute/Unmute", "Lock/Unlock Editing", "Lock/Unlock Position", "Time Points at Attacks"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(item_named(selected, label).steps.at(0).params, Json::object());
    EXPECT_EQ(item_named(alone, label).steps.at(0).params, (Json{{"clips", {12}}}));
  }
  EXPECT_EQ(item_named(selected, "Quantize Time Points").steps.at(0).params, (Json{{"strength", 1.0}}));
  // "Remove Re-time" always names its own clip.
  session.find_clip_mut(ClipId{10})->retime = davud_model::retime::Retime::plain(SourceId{1}, 10'000);
  // Items are built from the session as it is at the call, so the list is built again after the
  // re-time data is set.
  const auto with_retime = clip_menu_items(session, true, ClipId{10}, std::nullopt);
  EXPECT_EQ(item_named(with_retime, "Remove Re-time").steps.at(0).params, (Json{{"clips", {10}}}));
}

// Each reason that disables the item has its own tooltip. Audio marked unsaved counts as having no
// file even though take.wav lies in the folder. When the item is enabled, the tooltip is the full
// path, made from the document's folder and the source's relative path, and is flagged as literal.
TEST(LaneMenu, ShowInExplorerNeedsASavedExistingFile) {
  const std::filesystem::path dir = std::filesystem::path(DAVUD_TEST_TMP) / "lane_menu_reveal";
  std::filesystem::create_directories(dir);
  // The item needs the file to be there, so four bytes are enough. The stream is a temporary that
  // closes at the end of this statement, so the file is on disk before the cases run.
  std::ofstream(dir / "take.wav") << "RIFF";
  // The document itself is not written here: its folder is what the relative path needs.
  const std::string document = (dir / "song.kelx").string();
  struct Case {
    const char* name;
    bool source_there;
    bool unsaved;
    std::optional<std::string> document;
    std::string path;
    bool enabled;
    std::string tooltip;
  };
  const std::vector<Case> cases{
      {"no source", false, false, document, "take.wav", false, "This clip has no audio file"},
      {"never saved", true, false, std::nullopt, "take.wav", false,
       "Save the project first: this audio has no file yet"},
      {"audio only in the pool", true, true, document, "take.wav", false,
       "Save the project first: this audio has no file yet"},
      {"file moved away", true, false, document, "gone.wav", false, "The file of this clip was not found"},
      {"found", true, false, document, "take.wav", true, (dir / "take.wav").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = menu_session();
    if (!c.source_there) session.sources.clear();
    if (!session.sources.empty()) {
      session.sources[0].unsaved = c.unsaved;
      session.sources[0].path = c.path;
    }
    const auto items = clip_menu_items(session, true, ClipId{10}, c.document);
    const MenuItem& reveal = item_named(items, "Show in Explorer");
    EXPECT_EQ(reveal.enabled, c.enabled);
    EXPECT_EQ(reveal.tooltip, c.tooltip);
    EXPECT_EQ(reveal.tooltip_literal, c.enabled);
  }
}

// Among selected clips, one clear names them with their track and a start. In a time selection, a
// clear without parameters cuts the range, leaving 5,000..10,000 of clip 10. Outside the
// selection, the clip is selected first, so that the clear takes clip 10 and not the clip 11 that
// was selected.
TEST(LaneMenu, DeleteTakesOneOfThreeCourses) {
  struct Case {
    const char* name;
    std::vector<ClipId> selected_clips;
    std::vector<TrackId> selected_tracks;
    std::int64_t start, end;
    std::vector<std::pair<std::string, Json>> runs;
  };
  const std::vector<Case> cases{
      {"part of the selected clips", ids({11, 10}), {}, 0, 0,
       {{"edit.clear", Json{{"clips", {11, 10}}, {"tracks", {1}}, {"start", 0}}}}},
      {"in the time selection", {}, {TrackId{1}}, 0, 5'000, {{"edit.clear", Json::object()}}},
      {"outside a selection of others", ids({11}), {}, 0, 0,
       {{"edit.select", Json{{"clips", {10}}}}, {"edit.clear", Json::object()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = menu_session();
    session.edit.selected_clips = c.selected_clips;
    session.edit.selected_tracks = c.selected_tracks;
    session.edit.selection = {c.start, c.end};
    FakeHost host(session);
    const auto items = clip_menu_items(session, true, ClipId{10}, std::nullopt);
    const MenuItem& remove = item_named(items, "Delete");
    EXPECT_EQ(run_menu_item(host, remove, 0), std::nullopt);
    EXPECT_EQ(host.runs, c.runs);
    // The clips listed are gone; a time selection cuts its range out of the clips under it.
    const auto& left = host.engine().session().track(TrackId{1})->clips();
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const auto& clip : left) spans.emplace_back(clip.start, clip.end());
    // Chosen by what sets the cases apart: an end of 5,000 marks the time selection, and two
    // selected clips mark the first case. Clips 11 and 12 overlap, and where they stay they keep
    // their full spans.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected =
        c.end == 5'000 ? std::vector<std::pair<std::int64_t, std::int64_t>>{{5'000, 10'000}, {20'000, 30'000}, {25'000, 40'000}}
        : c.selected_clips.size() == 2 ? std::vector<std::pair<std::int64_t, std::int64_t>>{{25'000, 40'000}}
                                       : std::vector<std::pair<std::int64_t, std::int64_t>>{{20'000, 30'000}, {25'000, 40'000}};
    EXPECT_EQ(spans, expected);
  }
}

// Clip 20 is outside the selection of clip 22, so the item selects it before it transposes. Both
// steps name the clip, and clip 20 is what stays selected afterwards.
TEST(LaneMenu, MidiItemsSelectFirstThenReportTheCount) {
  Session session = menu_session();
  session.edit.selected_clips = ids({22});
  const auto items = clip_menu_items(session, true, ClipId{20}, std::nullopt);
  const auto& transpose = item_named(items, "Transpose").children;
  const MenuItem& up = item_named(transpose, "Octave Up");
  ASSERT_EQ(up.steps.size(), 2U);
  EXPECT_EQ(up.steps[0].command, "edit.select");
  EXPECT_EQ(up.steps[0].params, (Json{{"clips", {20}}}));
  EXPECT_EQ(up.steps[1].params, (Json{{"semitones", 12}, {"clips", {20}}}));

  FakeHost host(session);
  const auto status = run_menu_item(host, up, 0);
  EXPECT_EQ(host.run_ids(), (std::vector<std::string>{"edit.select", "event.transpose"}));
  EXPECT_EQ(status, "Octave Up: 0 notes");
  EXPECT_EQ(host.engine().session().edit.selected_clips, ids({20}));
}

TEST(LaneMenu, MidiSubmenusCarryTheirParametersAndTexts) {
  Session session = menu_session();
  // The last value makes it a triplet, so this grid matches the 1/8 note triplet entry checked at
  // the end.
  session.edit.grid = davud_time::grid::Note{davud_time::grid::NoteValue::Eighth, false, true};
  const auto items = clip_menu_items(session, true, ClipId{20}, std::nullopt);
  struct Case {
    const char* submenu;
    const char* item;
    // These are the parameters of the item's last step, since a select may come before it. A half
    // note is 1,920, so a quarter is 960. Quantize gives its strength as 100, while Quantize Time
    // Points above gives 1.0.
    Json params;
    const char* text;
  };
  const std::vector<Case> cases{
      {"Quantize", "1/16 note", Json{{"grid", "1/16"}, {"strength", 100}, {"clips", {20}}}, "Quantized 7 notes to 1/16 note"},
      {"Quantize", "1/8 note triplet", Json{{"grid", "1/8t"}, {"strength", 100}, {"clips", {20}}},
       "Quantized 7 notes to 1/8 note triplet"},
      {"Change Velocity", "+10", Json{{"add", 10}, {"clips", {20}}}, "Velocity +10 on 7 notes"},
      {"Change Velocity", "-20", Json{{"add", -20}, {"clips", {20}}}, "Velocity -20 on 7 notes"},
      {"Change Velocity", "64", Json{{"set", 64}, {"clips", {20}}}, "Velocity set to 64 on 7 notes"},
      {"Transpose", "Fourth Down", Json{{"semitones", -5}, {"clips", {20}}}, "Fourth Down: 7 notes"},
      {"Note Length", "Legato", Json{{"legato", 0}, {"clips", {20}}}, "Note length, Legato: 7 notes"},
      {"Note Length", "Half as Long", Json{{"scale", 0.5}, {"clips", {20}}}, "Note length, Half as Long: 7 notes"},
      {"Note Length", "1/2 note", Json{{"set", 1920}, {"clips", {20}}}, "Note length, 1/2 note: 7 notes"},
      {"Humanize", "Medium", Json{{"timing", 14}, {"velocity", 10}, {"clips", {20}}}, "Humanize, Medium: 7 notes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.submenu) + " > " + c.item);
    const MenuItem& item = item_named(item_named(items, c.submenu).children, c.item);
    ASSERT_FALSE(item.steps.empty());
    EXPECT_EQ(item.steps.back().params, c.params);
    EXPECT_TRUE(item.closes);
    std::string text = item.result_text;
    // If the text held no {n}, find would give npos and replace would throw, which fails the test.
    text.replace(text.find("{n}"), 3, "7");
    EXPECT_EQ(text, c.text);
  }
  // The grid's own note value is the one shown selected.
  for (const auto& q : item_named(items, "Quantize").children) {
    EXPECT_EQ(q.selected, q.label == "1/8 note triplet") << q.label;
  }
  // Scale is a float, the others integers.
  EXPECT_TRUE(item_named(item_named(items, "Note Length").children, "Twice as Long").steps.back().params["scale"].is_number_float());
}

// A count must be a number that is not negative. Notes at -1 is passed over for removed, giving 2;
// the string "3" counts for nothing; and a result that is no object gives 0.
TEST(LaneMenu, ResultCountPrefersNotesThenRemoved) {
  struct Case {
    Json result;
    std::uint64_t n;
  };
  const std::vector<Case> cases{
      {Json{{"notes", 3}}, 3}, {Json{{"removed", 4}}, 4}, {Json{{"notes", 3}, {"removed", 4}}, 3},
      {Json{{"notes", -1}, {"removed", 2}}, 2}, {Json{{"notes", "3"}}, 0}, {Json::array({3}), 0}, {Json::object(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(result_count(c.result), c.n) << c.result.dump();
}

// The time and the clip id both enter the seed: at time 0 it is the id itself, 20.
TEST(LaneMenu, HumanizeSeedsDifferWithTheClock) {
  EXPECT_NE(humanize_seed(1.5, ClipId{20}), humanize_seed(2.5, ClipId{20}));
  EXPECT_EQ(humanize_seed(0.0, ClipId{20}), 20U);
  Session session = menu_session();
  FakeHost host(session);
  const auto items = clip_menu_items(session, true, ClipId{20}, std::nullopt);
  (void)run_menu_item(host, item_named(item_named(items, "Humanize").children, "Light"), 77);
  ASSERT_FALSE(host.runs.empty());
  // The item's own parameters hold no seed, as the Humanize case above shows; run_menu_item adds
  // its last argument when it runs the step.
  EXPECT_EQ(host.runs.back().second.at("seed"), 77U);
}

// At 26,000 clips 11 and 12 both cover the spot and 12, later in the track's list, wins; at 21,000
// there is just 11. The gap at 15,000 and a missing position give no clip.
TEST(LaneMenu, MenuClipIsTheTopmostAndMustStillBeThere) {
  const Session session = menu_session();
  const Track& audio_track = *session.track(TrackId{1});
  struct Case {
    std::optional<std::int64_t> at;
    std::optional<std::uint64_t> clip;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{5'000, 10}, Case{15'000, std::nullopt},
                        Case{26'000, 12}, Case{21'000, 11}}) {
    const auto got = menu_clip_at(audio_track, c.at);
    EXPECT_EQ(got ? std::optional(got->value) : std::nullopt, c.clip) << c.at.value_or(-1);
  }
  EXPECT_EQ(menu_clip_still_there(audio_track, ClipId{12}), ClipId{12});
  // Clip 20 exists, but on another track: the lookup covers the given track alone.
  EXPECT_EQ(menu_clip_still_there(audio_track, ClipId{20}), std::nullopt);
  EXPECT_EQ(menu_clip_still_there(audio_track, std::nullopt), std::nullopt);
}

// ---- drops ----

TEST(LaneDrops, SnappingByEditModeAndCommand) {
  // 120 BPM at 48 kHz, a sixteenth-note grid: lines every 6,000 samples.
  struct Case {
    EditMode mode;
    bool command;
    std::int64_t at, lands;
  };
  // A snapped drop lands on the nearest line: 13,900 is 1,900 past 12,000, and 16,000 is 2,000
  // short of 18,000. The command argument reverses what the mode does by itself: Grid stops
  // snapping and FreeMove starts.
  const std::vector<Case> cases{
      {EditMode::Grid, false, 13'900, 12'000},  {EditMode::Grid, true, 13'900, 13'900},
      {EditMode::GridRelative, false, 16'000, 18'000}, {EditMode::FreeMove, false, 13'900, 13'900},
      {EditMode::FreeMove, true, 13'900, 12'000}, {EditMode::Ripple, true, 16'000, 18'000},
      {EditMode::PlaceAt, false, 16'000, 16'000},
  };
  for (const Case& c : cases) {
    Session session = menu_session();
    session.edit.edit_mode = c.mode;
    EXPECT_EQ(drop_position(session, c.at, c.command), c.lands)
        << davud_model::session::name(c.mode) << " command " << c.command;
  }
}

TEST(LaneDrops, ASourceIsPlacedOnTheTrackUnlessItIsGone) {
  const Session session = menu_session();
  const auto step = source_drop(session, 1, TrackId{1}, 12'000);
  ASSERT_TRUE(step);
  EXPECT_EQ(step->command, "clip.place_source");
  EXPECT_EQ(step->params, (Json{{"source", 1}, {"track", 1}, {"at", 12'000}}));
  // The session holds no source 5, so there is no step to run.
  EXPECT_FALSE(source_drop(session, 5, TrackId{1}, 12'000));
}

// Audio files go into one step in the order dropped, while the MIDI file gets its own step with a
// single path. Project files are left out, and upper case in an extension makes no difference. The
// two kinds take separate positions, here 6,000 for the audio and 0 for the MIDI file.
TEST(LaneDrops, FilesBecomeImportsOnTheTrack) {
  const std::vector<std::filesystem::path> files{"/a/one.wav", "/a/song.kelx", "/a/beat.MID", "/a/two.flac"};
  const auto steps = file_drop(files, TrackId{4}, 6'000, 0);
  ASSERT_EQ(steps.size(), 2U);
  EXPECT_EQ(steps[0].command, "file.import_audio");
  EXPECT_EQ(steps[0].params,
            (Json{{"paths", {"/a/one.wav", "/a/two.flac"}}, {"track", 4}, {"at", 6'000}, {"new_tracks", false}}));
  EXPECT_EQ(steps[1].command, "file.import_midi");
  EXPECT_EQ(steps[1].params, (Json{{"path", "/a/beat.MID"}, {"track", 4}, {"at", 0}}));
  const std::vector<std::filesystem::path> projects{"/a/song.kelx", "/a/old.KLX"};
  EXPECT_TRUE(file_drop(projects, TrackId{4}, 0, 0).empty());
  // A track that holds no MIDI leaves the MIDI file to the opener.
  const auto audio_only = file_drop(files, TrackId{4}, 6'000, std::nullopt);
  ASSERT_EQ(audio_only.size(), 1U);
  EXPECT_EQ(audio_only[0].command, "file.import_audio");
}

// Rounds down, not to the nearest line: 95,999 is one sample short of bar 2 and still gives 0, and
// at 100 BPM 300,000 falls back to 2 x 115,200 = 230,400. A negative position gives 0.
TEST(LaneDrops, AMidiFileLandsOnTheBarLineAtOrBeforeIt) {
  // 4/4 at 48 kHz: a bar is 96,000 samples at 120 BPM and 115,200 at 100 BPM.
  struct Case {
    double bpm;
    std::int64_t at;
    std::int64_t lands;
  };
  const std::vector<Case> cases{
      {120.0, 0, 0},       {120.0, 95'999, 0},       {120.0, 96'000, 96'000}, {120.0, 200'000, 192'000},
      {120.0, -4'000, 0},  {100.0, 115'199, 0},      {100.0, 230'400, 230'400}, {100.0, 300'000, 230'400},
  };
  for (const Case& c : cases) {
    Session session = menu_session();
    ASSERT_TRUE(session.tempo.set_tempo(0, c.bpm));
    EXPECT_EQ(midi_drop_position(session, c.at), c.lands) << c.bpm << " BPM at " << c.at;
  }
}

}  // namespace edit_window_lane_menu_test
