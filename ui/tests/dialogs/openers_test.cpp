// The openers of the dialog layer against a real engine: which command opens
// which dialog with which defaults, the free default names, the group rows,
// the Clear question's wording and the Remove Unused state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/ui/dialogs/forms.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/openers.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/sound_app.h"

namespace openers_test {

namespace dl = davud_ui::dialogs;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

davud_model::source::Source source(std::uint64_t id, std::string name, bool unsaved = false, std::string path = {}) {
  davud_model::source::Source s;
  s.id = SourceId{id};
  s.name = std::move(name);
  s.unsaved = unsaved;
  s.path = std::move(path);
  return s;
}

davud_model::track::Track track(std::uint64_t id, std::string name) {
  return davud_model::track::Track::create(TrackId{id}, std::move(name), davud_model::track::TrackKind::Audio, {},
                                           {9, 9, 9});
}

void add_clip(davud_model::track::Track& t, std::uint64_t id, std::string name, std::uint64_t source,
              std::int64_t length = 100) {
  // Puts the clip on the track's first version, which has to exist already. The default length of
  // 100 is what the loop opener's 400 samples are reckoned from.
  t.clipsets[0].clips.push_back(davud_model::clip::Clip::audio(ClipId{id}, std::move(name), SourceId{source}, 0, 0, length));
}

davud_model::mixer::Bus bus(std::uint64_t id, std::string name) {
  davud_model::mixer::Bus b;
  b.id = davud_model::BusId{id};
  b.name = std::move(name);
  return b;
}

// Bus 2 is free in both bus cases and yet Bus 4 comes out: the search starts past the number of
// busses, here at Bus 3, and goes up from there. Groups differ: with two of them Group 2 is still
// given, as "group 2" does not match it.
TEST(DialogNames, FreeBusAndGroupNames) {
  Session s;
  s.busses = {bus(1, "Bus 1"), bus(2, "bus 3")};
  EXPECT_EQ(dl::first_free_bus_name(s), "Bus 4") << "Bus 3 is taken whatever the case";
  s.busses = {bus(1, "Bus 1"), bus(2, "Drums")};
  s.tracks.push_back(track(5, "BUS 3"));
  EXPECT_EQ(dl::first_free_bus_name(s), "Bus 4") << "a track's name is taken too";
  s.groups = {davud_model::markers::Group{.id = 1, .name = "Group 1"}, davud_model::markers::Group{.id = 2, .name = "group 2"}};
  EXPECT_EQ(dl::first_free_group_name(s), "Group 2") << "group names keep their case";
}

// nullopt accepts the name, an empty string refuses it without a reason, and other text is the
// reason. "  MASTER " is refused despite its case and spaces, and "drums" meets the bus Drums.
// "in" is kept only with a space and more after it: "in x" is refused, "in" and "input" are not.
TEST(DialogNames, BusNamesRefusedAndAccepted) {
  Session s;
  s.busses = {bus(1, "Drums")};
  const std::string kept = "That name is kept for an input or an output";
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"   ", std::string()},
      {"Main", kept},
      {"  MASTER ", kept},
      {"No Output", kept},
      {"In 3", kept},
      {"in x", kept},
      {"in", std::nullopt},
      {"input", std::nullopt},
      {"out 3-4", std::nullopt},
      {"Out 1-2", kept},
      {"drums", std::string("There is a bus with that name already")},
      {"Keys", std::nullopt},
  };
  for (const auto& [name, refused] : cases) EXPECT_EQ(dl::bus_name_refused(s, name), refused) << name;
}

TEST(DialogRows, TickedTracksComeFirstInSessionOrder) {
  Session s;
  for (std::uint64_t id = 1; id <= 5; ++id) s.tracks.push_back(track(id, "T" + std::to_string(id)));
  // The test names 4 before 2, but the rows come as 2, 4 and then 1, 3, 5: both parts keep the
  // session's order. leading is the number of ticked rows, so rows[leading], here rows[2], is the
  // first one without a tick.
  const auto [rows, leading] = dl::ticked_first(s, [](TrackId id) { return id.value == 4 || id.value == 2; });
  std::vector<std::uint64_t> order;
  for (const auto& row : rows) order.push_back(row.track.value);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 4, 1, 3, 5}));
  EXPECT_EQ(leading, 2U);
  EXPECT_TRUE(rows[1].ticked);
  EXPECT_FALSE(rows[2].ticked);
}

// Kick (1) and Snare (2) on the timeline; Pad (3) used twice, Room (4) unused.
Session clear_fixture() {
  // The Clear wording depends on how many clips use each file: kick.wav 1, snare.wav 2, pad.wav 3,
  // room.wav 1 on the second version, and take.wav, the unsaved one, none.
  Session s;
  s.sources = {source(1, "kick.wav"), source(2, "snare.wav"), source(3, "pad.wav"), source(4, "room.wav"),
               source(5, "take.wav", true)};
  auto t = track(10, "Drums");
  add_clip(t, 20, "Kick", 1);
  add_clip(t, 21, "Snare", 2);
  add_clip(t, 22, "Snare 2", 2);
  add_clip(t, 23, "Pad A", 3);
  add_clip(t, 24, "Pad B", 3);
  add_clip(t, 25, "Pad C", 3);
  // A clip on a version that is not active: never named, but it uses its file.
  t.clipsets.push_back(davud_model::track::Clipset::create("v2"));
  t.clipsets[1].clips.push_back(davud_model::clip::Clip::audio(ClipId{26}, "Hidden", SourceId{4}, 0, 0, 10));
  s.tracks.push_back(t);
  return s;
}

TEST(ClearQuestion, WordsWhatGoesWhatIsUsedAndWhatStays) {
  // A file takes its clips with it, and the question counts only those not already among the clips
  // to clear. For clip 20 with files 1, 2 and 3, kick.wav has no other clip left, so 2 files are
  // still in use, by 2 + 3 = 5 clips. With no clips chosen the same files give 1 + 2 + 3 = 6.
  const Session s = clear_fixture();
  struct Case {
    std::vector<std::uint64_t> clips;
    // An unsaved file in the list, such as 5, takes away the sentence about files staying on disk,
    // even though snare.wav is a saved one. When just one of several files is in use, the question
    // names it.
    std::vector<std::uint64_t> sources;
    // nullopt asks nothing: the ids are unknown, or the clip is on a version that is not active.
    // Such a clip still counts as a use of its file, as the case for room.wav shows.
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {{20}, {}, "Remove the clip \"Kick\" from the project?"},
      {{}, {4}, "Remove the file \"room.wav\" from the project? It is used by a clip on the timeline, which is removed "
                "too. The file stays on disk."},
      {{20, 21}, {2},
       "Remove 2 clips and 1 file from the project? It is used by a clip on the timeline, which is removed too. "
       "The file stays on disk."},
      {{}, {1, 2, 3},
       "Remove 3 files from the project? They are used by 6 clips on the timeline, which are removed too. The files "
       "stay on disk."},
      {{20}, {1, 2, 3},
       "Remove 1 clip and 3 files from the project? 2 of the files are used by 5 clips on the timeline, which are "
       "removed too. The files stay on disk."},
      {{21}, {2, 5},
       "Remove 1 clip and 2 files from the project? \"snare.wav\" is used by a clip on the timeline, which is removed "
       "too."},
      {{26}, {}, std::nullopt},
      {{99}, {98}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<ClipId> clips;
    for (auto id : c.clips) clips.push_back(ClipId{id});
    std::vector<SourceId> sources;
    for (auto id : c.sources) sources.push_back(SourceId{id});
    EXPECT_EQ(dl::clear_message(s, clips, sources), c.text) << ::testing::PrintToString(c.clips);
  }
}

// Unused means that no clip plays the file, which leaves 2, 3 and 4. inside.wav has a relative
// path and counts as inside; new.wav has one too but is unsaved. Without a project path there is
// no folder to be inside of, so all three count as outside.
TEST(RemoveUnusedState, CountsTheFilesOutsideTheProjectFolder) {
  Session s;
  s.sources = {source(1, "used.wav", false, "used.wav"), source(2, "inside.wav", false, "Audio/inside.wav"),
               source(3, "outside.wav", false, "/elsewhere/outside.wav"), source(4, "new.wav", true, "new.wav")};
  auto t = track(10, "T");
  add_clip(t, 20, "Used", 1);
  s.tracks.push_back(t);
  const auto saved = dl::remove_unused_state(s, std::string("/songs/Song/Song.kelx"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->names, (std::vector<std::string>{"inside.wav", "outside.wav", "new.wav"}));
  EXPECT_EQ(saved->outside, 2U) << "an absolute path and an unsaved file";
  const auto never_saved = dl::remove_unused_state(s, std::nullopt);
  ASSERT_TRUE(never_saved);
  EXPECT_EQ(never_saved->outside, 3U);
  // Only used.wav is left, and with nothing unused there is no state at all.
  s.sources.resize(1);
  EXPECT_FALSE(dl::remove_unused_state(s, std::nullopt));
}

// In these cases 44100 and its multiples give 44100, and the other rates give 48000. 22050 is
// among the others, as it is half of 44100 and not a multiple.
TEST(ExportDefaults, Mp3RateFollowsTheProject) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {44100, 44100}, {48000, 48000}, {88200, 44100}, {96000, 48000}, {22050, 48000}, {176400, 44100}};
  for (const auto& [project, mp3] : cases) EXPECT_EQ(dl::mp3_rate_for(project), mp3) << project;
  EXPECT_EQ(dl::bounce_folder(std::string("/songs/Song/Song.kelx"), "/home/me"), "/songs/Song");
  EXPECT_EQ(dl::bounce_folder(std::nullopt, "/home/me"), "/home/me");
  // A bare file name has no folder part, so the home folder is used, as for a project never saved.
  EXPECT_EQ(dl::bounce_folder(std::string("Song.kelx"), "/home/me"), "/home/me");
}

// Opens dialogs over the Clear fixture's Drums and a selected Bass track, with no clip selected
// and the project never saved. The defaults tested below follow from this, so a change here shifts
// many of them.
class Openers : public ::testing::Test {
 protected:
  void SetUp() override {
    Session s = clear_fixture();
    s.name = "Song";
    s.tracks.push_back(track(11, "Bass"));
    s.edit.selected_tracks = {TrackId{11}};
    app.engine.session_mut() = s;
    setenv("HOME", "/home/me", 1);
  }
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Has to stay after app, since members are initialised in the order they are declared and this
  // one reads app.
  dl::Dialogs& dialogs = *app.dialogs;
};

TEST_F(Openers, CommandsOpenTheirDialogsWithDefaults) {
  struct Case {
    std::string id;
    // nullopt for an id that opens no dialog here: edit.undo has none, and the two clip commands
    // need a selected clip.
    std::optional<std::string> kind;
  };
  const std::vector<Case> cases = {
      {"track.new", "new_tracks"},        {"session.new", "new_session"},      {"session.open", "path"},
      {"file.import_audio", "path"},      {"file.import_midi", "path"},        {"session.save", "path"},
      {"session.save_copy", "path"},      {"file.bounce_mix", "bounce"},       {"edit.repeat", "number"},
      {"event.transpose", "number"},      {"event.quantize", "number"},        {"event.change_velocity", "number"},
      {"edit.fades_create", "fades"},     {"edit.remove_silence", "remove_silence"},
      {"edit.shift", "move_in_time"},     {"setup.click_countoff", "click_count_in"},
      {"setup.session", "session"},       {"file.score_setup", "score_setup"}, {"track.group", "group"},
      {"clip.rename", std::nullopt},      {"clip.loop", std::nullopt},         {"edit.undo", std::nullopt},
  };
  for (const auto& c : cases) {
    // An id that opens nothing leaves the pending dialog in place, so without the reset
    // open_name() would give the dialog of an earlier case.
    dialogs.pending.reset();
    EXPECT_EQ(dialogs.open_for_command(app.core, c.id), c.kind.has_value()) << c.id;
    EXPECT_EQ(dialogs.open_name(), c.kind) << c.id;
  }
  ASSERT_TRUE(dialogs.open_for_command(app.core, "session.save_copy"));
  // This reference and those below point into pending, so each one is read before the next dialog
  // is opened.
  const auto& copy = std::get<dl::PathPrompt>(*dialogs.pending);
  EXPECT_EQ(copy.command, "session.save_copy");
  EXPECT_EQ(copy.path, "/home/me/Song/Song.kelx");
  EXPECT_EQ(copy.title, "Save Project As");
  ASSERT_TRUE(dialogs.open_for_command(app.core, "session.save"));
  EXPECT_EQ(std::get<dl::PathPrompt>(*dialogs.pending).command, "session.save_as") << "a project never saved";
  ASSERT_TRUE(dialogs.open_for_command(app.core, "event.transpose"));
  const auto& number = std::get<dl::NumberPrompt>(*dialogs.pending);
  EXPECT_EQ(dl::number_command(number), (dl::Command{"event.transpose", Json{{"semitones", 12.0}}}));
  ASSERT_TRUE(dialogs.open_for_command(app.core, "file.bounce_mix"));
  const auto& bounce = std::get<dl::Bounce>(*dialogs.pending);
  EXPECT_EQ(bounce.path, "/home/me/Song Mix.wav");
  EXPECT_EQ(bounce.bit_depth, "24");
  EXPECT_EQ(bounce.bitrate, 320U);
  EXPECT_TRUE(bounce.real_time);
  ASSERT_TRUE(dialogs.open_for_command(app.core, "track.group"));
  const auto& group = std::get<dl::GroupForm>(*dialogs.pending);
  EXPECT_EQ(group.name, "Group 1");
  ASSERT_EQ(group.rows.size(), 2U);
  EXPECT_EQ(group.rows[0].name, "Bass") << "the selected track first";
  EXPECT_EQ(group.leading, 1U);
  EXPECT_EQ(dl::group_command(group).id, "track.group");
}

// Every dialog's window title, which the host shows through tr(), has a row
// in the table: each kind's own, the two it takes in its place, and those the
// openers give the path and number prompts.
TEST_F(Openers, EveryDialogTitleHasATranslation) {
  std::vector<std::string> titles;
  // Goes through the variant by index and builds each alternative from its defaults, so a kind
  // added to Dialog is covered without a change here, provided it can be built without arguments.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (titles.push_back(dl::title(dl::Dialog{std::in_place_index<I>})), ...);
  }(std::make_index_sequence<std::variant_size_v<dl::Dialog>>{});
  // These two kinds take another title once a field is set: a form for an existing group, and the
  // save question before a revert.
  titles.push_back(dl::title(dl::Dialog{dl::GroupForm{.group = 1}}));
  titles.push_back(dl::title(dl::Dialog{dl::SaveChanges{dl::Command{"session.revert", Json::object()}}}));
  for (const std::string id : {"session.open", "file.import_audio", "file.import_midi", "session.save_as", "edit.repeat",
                               "event.transpose", "event.quantize", "event.change_velocity"}) {
    dialogs.pending.reset();
    ASSERT_TRUE(dialogs.open_for_command(app.core, id)) << id;
    titles.push_back(dl::title(*dialogs.pending));
  }
  const auto& table = davud_ui::i18n::table::TABLE();
  for (const auto& title : titles) {
    if (title.empty()) continue;  // the path and number prompts' own, checked above
    EXPECT_TRUE(table.contains(title)) << "\"" << title << "\" has no row";
  }
}

TEST_F(Openers, ClipDialogsNeedASelectedClip) {
  auto& edit = app.engine.session_mut().edit;
  edit.selected_clips = {ClipId{23}};
  ASSERT_TRUE(dialogs.open_for_command(app.core, "clip.rename"));
  const auto& rename = std::get<dl::RenameClip>(*dialogs.pending);
  EXPECT_EQ(rename.name, "Pad A");
  EXPECT_EQ(rename.clip, ClipId{23});
  ASSERT_TRUE(dialogs.open_for_command(app.core, "clip.loop"));
  const auto& loop = std::get<dl::ClipLooping>(*dialogs.pending);
  EXPECT_EQ(loop.opening_length, 400) << "four plays of a clip of 100 samples";
  EXPECT_EQ(loop.repeat_count, 4U);
  // While the two texts are equal, loop_params sends the exact opening length instead of reading
  // the text.
  EXPECT_EQ(loop.length_text, loop.opening_text);
}

// after_save is dropped even when the call returns false, while pending is left as it is.
TEST_F(Openers, EveryOpenerForgetsTheCommandWaitingForASave) {
  dialogs.pending = dl::Fades{};
  dialogs.after_save = dl::Command{"app.quit", Json::object()};
  EXPECT_FALSE(dialogs.open_for_command(app.core, "edit.undo"));
  EXPECT_FALSE(dialogs.after_save);
  EXPECT_EQ(dialogs.open_name(), "fades") << "an id that opens nothing leaves the pending dialog";
}

TEST_F(Openers, GroupsBusesAndAutoRename) {
  EXPECT_FALSE(dialogs.open_modify_group(app.core, 7));
  app.engine.session_mut().groups = {davud_model::markers::Group{
      .id = 7, .name = "Rhythm", .members = {TrackId{11}}, .edit = true, .mix = false}};
  ASSERT_TRUE(dialogs.open_modify_group(app.core, 7));
  EXPECT_EQ(dialogs.open_name(), "modify_group");
  const auto command = dl::group_command(std::get<dl::GroupForm>(*dialogs.pending));
  EXPECT_EQ(command.id, "track.group_modify");
  // ordered_json compares objects with their key order, so the group id has to come last here too.
  EXPECT_EQ(command.params, (Json{{"name", "Rhythm"}, {"edit", true}, {"mix", false}, {"tracks", {11}}, {"group", 7}}));
  dialogs.open_new_bus(app.core, dl::NewBusFor{TrackId{10}, true, false, 2, true});
  EXPECT_EQ(std::get<dl::NewBus>(*dialogs.pending).name, "Bus 1");
  // The unknown clip 99 alone opens nothing; one clip found in the session is enough to open the
  // dialog.
  EXPECT_FALSE(dialogs.open_auto_rename(app.core, {ClipId{99}}));
  EXPECT_TRUE(dialogs.open_auto_rename(app.core, {ClipId{99}, ClipId{20}}));
  EXPECT_EQ(std::get<dl::AutoRename>(*dialogs.pending).clips.size(), 2U) << "the ids are kept as given";
}

}  // namespace openers_test
