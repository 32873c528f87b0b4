// The long jobs on a real engine without a window: the export's clock and
// progress texts, an export judged on disk (ffprobe, `flac -t`), Cancel that
// leaves the target as it was, the real-time mode, the refusals while a job
// runs, the MIDI-to-audio conversion as one undo step, and the import queue
// counting down, and a project opened while its audio decodes.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "davud/engine/io/decoded_store.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/hosts_jobs.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/menus/item_state.h"
#include "davud/ui/sound_app.h"

namespace long_jobs_test {

namespace fs = std::filesystem;
namespace hosts = davud_ui::frame;
using davud_ui::SoundApp;
using nlohmann::ordered_json;
namespace bounce = davud_ui::bounce;
namespace import = davud_ui::import;
namespace project_open = davud_ui::project_open;
namespace to_audio = davud_ui::to_audio;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::mixer::ChannelFormat;
using davud_model::track::TrackKind;

// Positions and lengths are in samples at this rate, so `3 * kRate` is three seconds, or 144,000
// samples.
constexpr std::uint32_t kRate = 48'000;

// The folder is emptied first, so files from an earlier run cannot satisfy a check. A second call
// with the same name deletes what the first one held.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a shell command prints; its exit status in `status`.
std::string shell(const std::string& command, int* status = nullptr) {
  // If the pipe cannot be opened, `status` stays as the caller set it. Callers start it at -1, so
  // that case reads as a failure.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // This is the wait status as `pclose` gives it, not the bare exit code. It is compared with 0
  // only, which means a normal end with success.
  const int code = pclose(pipe);
  if (status != nullptr) *status = code;
  return out;
}

// The search's own output is thrown away, so the answer is exactly one line when the tool is there
// and empty when it is not.
bool have(const std::string& tool) { return shell("command -v " + tool + " >/dev/null 2>&1 && echo yes") == "yes\n"; }

// The session is taken by value, so a test can hand in a fixture's session and each app works on
// its own copy.
SoundApp make_app(davud_model::session::Session session = davud_model::session::Session::create("Song", kRate)) {
  return SoundApp{davud_engine::Engine{std::move(session)}, nullptr, {}};
}

// Steps the export until it is over; false when it never ends.
bool run_out(SoundApp& app) {
  // The number of steps is bounded so that a job which never ends fails its test and does not hang
  // the whole run.
  for (int frame = 0; frame < 100'000 && app.long_jobs->exporting; ++frame)
    bounce::step(app.core, hosts::jobs_host(app));
  return !app.long_jobs->exporting;
}

TEST(BounceClock, WholeSecondsAsMinutesAndSeconds) {
  struct Case {
    double seconds;
    std::string text;
  };
  // Seconds are rounded first and split afterwards: 59.5 becomes 60 and reads 1:00, while 59.49
  // reads 0:59. Minutes run past 60 without hours. Negative and NaN give 0:00, and 1.0e30 stops at
  // the largest signed 64-bit number, 9223372036854775807 seconds, which is 153722867280912930
  // minutes and 7 seconds.
  const Case cases[] = {
      {7.0, "0:07"},   {225.0, "3:45"},  {4'320.0, "72:00"}, {59.5, "1:00"},         {59.49, "0:59"},
      {-3.0, "0:00"},  {0.0, "0:00"},    {192.0, "3:12"},   {std::nan(""), "0:00"},
      {1.0e30, "153722867280912930:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(bounce::clock(c.seconds), c.text) << c.seconds;
}

TEST(BounceStatus, FirstMatchingStateNamesTheText) {
  struct Case {
    bounce::Reading reading;
    std::string text;
  };
  // Settling wins over measuring, measuring over real time, and the percentage comes last. The
  // real-time line uses `written`, not `overall`: 0.5 of 192 seconds is 96, shown as 1:36,
  // although `overall` stands at 0.75.
  const Case cases[] = {
      {{.overall = 0.2F, .settling = true}, "Getting the instruments ready"},
      {{.overall = 0.2F, .measuring = true, .settling = true, .real_time = true}, "Getting the instruments ready"},
      {{.overall = 0.25F, .measuring = true}, "Measuring the level"},
      {{.overall = 0.25F, .measuring = true, .real_time = true}, "Measuring the level"},
      {{.overall = 0.5F, .written = 0.0F, .seconds = 192.0, .real_time = true}, "Real time \xC2\xB7 0:00 / 3:12"},
      {{.overall = 0.75F, .written = 0.5F, .seconds = 192.0, .real_time = true}, "Real time \xC2\xB7 1:36 / 3:12"},
      {{.overall = 0.42F, .written = 0.42F}, "42%"},
      {{.overall = 0.0F}, "0%"},
      {{.overall = 1.0F, .written = 1.0F}, "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(bounce::status_text(c.reading), c.text) << c.text;
}

// What the render had to do that the file does not say follows the levels.
TEST(BounceStatus, TheDoneMessageEndsWithTheRendersNotes) {
  davud_engine::io::Bounced done;
  done.peak_db = -6.0F;
  // -14.25 has an exact binary value and lies midway between two tenths; the tie goes to the even
  // digit, hence -14.2 in the text below.
  done.lufs = -14.25F;
  EXPECT_EQ(bounce::done_message("/x/mix.wav", done), "Exported mix.wav (peak -6.0 dBFS, -14.2 LUFS)");
  // Notes are added in their order with one space before each. Without notes the message ends at
  // the bracket, with no space left over.
  done.notes = {"A on B put out invalid audio at 0:00.000: the export has it bypassed from there on.",
                "C on D reports a latency of 2,000,000,000 samples: the export compensates at most 1,048,576 samples (21.8 s)."};
  EXPECT_EQ(bounce::done_message("/x/mix.wav", done),
            "Exported mix.wav (peak -6.0 dBFS, -14.2 LUFS) " + done.notes[0] + " " + done.notes[1]);
}

TEST(BounceExport, FinishedFlacIsWholeAsToolsJudgeIt) {
  const fs::path dir = scratch("bounce-flac");
  const fs::path target = dir / "Song mix.flac";
  SoundApp app = make_app();
  bounce::start(app.core, hosts::jobs_host(app),
                {{"path", target.string()}, {"start", 0}, {"end", 3 * kRate}, {"bit_depth", 16}});
  ASSERT_TRUE(app.long_jobs->exporting) << app.status;
  // `real_time` is an optional that has a value only in that mode, so an export at full speed
  // leaves it empty.
  EXPECT_FALSE(app.long_jobs->exporting->real_time);
  ASSERT_TRUE(run_out(app));
  // Nothing in the new session sounds, and -144.0 is what both levels read for silence.
  EXPECT_EQ(app.status, "Exported Song mix.flac (peak -144.0 dBFS, -144.0 LUFS)");
  ASSERT_TRUE(fs::exists(target));
  // The sound is written under the target's name with .part added; once the export is done, only
  // the target may be left.
  EXPECT_FALSE(fs::exists(dir / "Song mix.flac.part"));
  // Skipped only here, so the checks above still count on a machine without these tools.
  if (!have("ffprobe") || !have("flac")) GTEST_SKIP() << "ffprobe and flac judge the file";
  int status = -1;
  // The file name has a space in it, so the path must stand in quotes in the shell command.
  shell("flac -t -s '" + target.string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0);
  const std::string probed = shell("ffprobe -v error -select_streams a:0 -show_entries "
                                   "stream=sample_rate,bits_per_raw_sample,duration_ts -of default=nw=1 '" +
                                   target.string() + "'");
  EXPECT_NE(probed.find("sample_rate=48000"), std::string::npos) << probed;
  EXPECT_NE(probed.find("bits_per_raw_sample=16"), std::string::npos) << probed;
  // Three seconds at 48,000 samples a second make 144,000, so no sample is missing or added at the
  // end.
  EXPECT_NE(probed.find("duration_ts=144000"), std::string::npos) << probed;
}

TEST(BounceExport, CancelLeavesNoPartAndTheOldTargetAsItWas) {
  const fs::path dir = scratch("bounce-cancel");
  const fs::path target = dir / "keep.wav";
  {
    // The inner block closes the file, so its text is on disk before the export starts.
    std::ofstream old(target, std::ios::binary);
    old << "the file that was here";
  }
  SoundApp app = make_app();
  // Ten minutes: far more than one step renders.
  bounce::start(app.core, hosts::jobs_host(app), {{"path", target.string()}, {"start", 0}, {"end", 600 * kRate}});
  ASSERT_TRUE(app.long_jobs->exporting) << app.status;
  // Copied now, because cancelling does away with the job that knows the path.
  const fs::path part = app.long_jobs->exporting->job.part_path();
  bounce::step(app.core, hosts::jobs_host(app));
  ASSERT_TRUE(app.long_jobs->exporting);
  EXPECT_TRUE(fs::exists(part));
  bounce::cancel(app.core, hosts::jobs_host(app));
  EXPECT_FALSE(app.long_jobs->exporting);
  EXPECT_EQ(app.status, "Export cancelled");
  EXPECT_FALSE(fs::exists(part));
  // The old file must be untouched even though a step has already rendered: sound goes into the
  // part file until the export is whole.
  EXPECT_EQ(read_all(target), "the file that was here");
  // The folder is listed as well, so that a leftover under any other name is found too.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"keep.wav"});
}

TEST(BounceExport, BadParametersLeaveNoJobAndSayWhy) {
  SoundApp app = make_app();
  bounce::start(app.core, hosts::jobs_host(app), {{"start", 0}, {"end", kRate}});
  // The parameters are checked before a job is made, so nothing is left behind to step or cancel,
  // and the reason goes to the status line.
  EXPECT_FALSE(app.long_jobs->exporting);
  EXPECT_NE(app.status.find("`path` required"), std::string::npos) << app.status;
}

TEST(BounceExport, OnlyTheBooleanTrueMakesItRealTime) {
  const fs::path dir = scratch("bounce-real-time-values");
  struct Case {
    ordered_json value;
    bool real_time;
  };
  // The text "true" and the number 1 do not switch the mode on. The null entry stands for the
  // parameter being left out.
  const Case cases[] = {{true, true}, {false, false}, {"true", false}, {1, false}, {nullptr, false}};
  for (const Case& c : cases) {
    SoundApp app = make_app();
    ordered_json params{{"path", (dir / "v.wav").string()}, {"start", 0}, {"end", kRate}};
    if (!c.value.is_null()) params["real_time"] = c.value;
    bounce::start(app.core, hosts::jobs_host(app), params);
    ASSERT_TRUE(app.long_jobs->exporting) << app.status;
    EXPECT_EQ(app.long_jobs->exporting->real_time.has_value(), c.real_time) << c.value.dump();
    // Each round writes to the same path, so the export is ended before the next one begins.
    bounce::cancel(app.core, hosts::jobs_host(app));
  }
}

TEST(BounceExport, RealTimePlaysNeverWritesAheadAndPutsTheSelectionBack) {
  const fs::path dir = scratch("bounce-real-time");
  SoundApp app = make_app();
  const davud_time::Range chosen{kRate, 2 * kRate};
  // Set before the start, because this is the selection the export has to put back at its end.
  app.engine.session_mut().edit.selection = chosen;
  bounce::start(app.core, hosts::jobs_host(app),
                {{"path", (dir / "rt.wav").string()}, {"start", 0}, {"end", 60 * kRate}, {"real_time", true}});
  ASSERT_TRUE(app.long_jobs->exporting) << app.status;
  // The user picks another stretch while it runs.
  app.engine.session_mut().edit.selection = davud_time::Range{5, 10};
  // Counted after the start and the user's new selection, so a difference at the end can only come
  // from the export itself.
  const std::size_t undo_depth = app.engine.undo_history().size();

  bounce::step(app.core, hosts::jobs_host(app));  // starts playback, writes nothing yet
  ASSERT_TRUE(app.long_jobs->exporting->real_time->started);
  EXPECT_TRUE(app.engine.transport().playing);
  EXPECT_EQ(app.long_jobs->exporting->job.done(), 0U);
  // Playback has reached one second: the export holds there.
  davud_ui::app::playback::frame_step(app.stage, 0.25);
  davud_ui::app::playback::frame_step(app.stage, 0.25);
  // The position is read from the transport and not worked out from the frame times, so the bounds
  // below follow what was really played.
  const auto heard = static_cast<std::uint64_t>(app.engine.transport().position);
  ASSERT_GT(heard, 0U);
  // More steps than are needed to catch up. An export that did not wait for playback would run
  // past the upper bound here.
  for (int k = 0; k < 5; ++k) bounce::step(app.core, hosts::jobs_host(app));
  // The export may be up to one block behind the playback position or less than one block ahead of
  // it.
  EXPECT_GE(app.long_jobs->exporting->job.done(), heard - davud_engine::io::kBounceBlock);
  EXPECT_LT(app.long_jobs->exporting->job.done(), heard + davud_engine::io::kBounceBlock);
  // The user stops the transport: the rest is written at full speed.
  davud_ui::app::playback::stop_play(app.stage);
  ASSERT_TRUE(run_out(app));
  EXPECT_TRUE(app.status.starts_with("Exported rt.wav")) << app.status;
  // What comes back is the selection from before the start, not the one picked while the export
  // ran.
  EXPECT_EQ(app.engine.session().edit.selection, chosen);
  // Moving and restoring the selection must not show up as something the user can undo.
  EXPECT_EQ(app.engine.undo_history().size(), undo_depth);
  EXPECT_FALSE(app.engine.transport().playing);
}

TEST(BounceExport, RunningJobsRefuseSecondStartsAndSessionSwitches) {
  const fs::path dir = scratch("bounce-refusals");
  SoundApp app = make_app();
  // With no job running, the question is answered with no, so the refusals below come from the
  // export.
  EXPECT_FALSE(bounce::refuses_session_switch(app.core, *app.long_jobs));
  bounce::start(app.core, hosts::jobs_host(app),
                {{"path", (dir / "a.wav").string()}, {"start", 0}, {"end", 600 * kRate}});
  ASSERT_TRUE(app.long_jobs->exporting);
  const fs::path first = app.long_jobs->exporting->job.path();
  bounce::start(app.core, hosts::jobs_host(app), {{"path", (dir / "b.wav").string()}, {"start", 0}, {"end", kRate}});
  EXPECT_EQ(app.status, "An export is already running");
  // The refused start must leave the running job as it was and must not create a part file of its
  // own.
  EXPECT_EQ(app.long_jobs->exporting->job.path(), first);
  EXPECT_FALSE(fs::exists(dir / "b.wav.part"));

  const std::string name = app.engine.session().name;
  for (const std::string id : {"session.new", "session.open", "session.close", "session.revert"}) {
    // Cleared before each command, so the message has to be set anew each time. The refusal comes
    // back as the command's error and also stands on the status line.
    app.status.clear();
    auto refused = app.run(id, {{"path", (dir / "other.davud").string()}});
    ASSERT_FALSE(refused.has_value()) << id;
    EXPECT_EQ(refused.error(), "Finish or cancel the export first") << id;
    EXPECT_EQ(app.status, "Finish or cancel the export first");
  }
  EXPECT_EQ(app.engine.session().name, name);
  EXPECT_TRUE(app.long_jobs->exporting);
  // An export also keeps a conversion from starting, and the reason comes back as the error of the
  // call.
  auto conversion = to_audio::start(app.core, hosts::jobs_host(app), ordered_json::object());
  ASSERT_FALSE(conversion.has_value());
  EXPECT_EQ(conversion.error(), "A render is already running");
  bounce::cancel(app.core, hosts::jobs_host(app));
  // The same command that was refused above goes through as soon as the export is gone.
  EXPECT_TRUE(app.run("session.new", ordered_json::object()).has_value());
}

// ---- MIDI to audio ----

davud_midi::sequence::Sequence notes(int count) {
  davud_midi::sequence::Sequence sequence;
  for (int k = 0; k < count; ++k) {
    davud_midi::sequence::Note note;
    // Notes begin 240 apart and last 200, so they follow each other with a gap and never overlap.
    note.start = k * 240;
    note.length = 200;
    // Pitches rise by one from 60 and are narrowed to eight bits, so `count` has to stay small;
    // the tests use at most three.
    note.pitch = static_cast<std::uint8_t>(60 + k);
    note.velocity = 100;
    sequence.notes.push_back(note);
  }
  return sequence;
}

// The track must be in the session, as its index is used without a check. The clip goes into the
// active clipset, which is sorted again because adding at the back can break the order of its
// clips.
void put_clip(davud_model::session::Session& session, TrackId track, Clip clip) {
  auto& owner = session.tracks.mut(*session.track_index(track));
  auto& clipset = owner.clipsets[owner.active_clipset];
  clipset.clips.push_back(std::move(clip));
  clipset.sort();
}

// Three synthesiser tracks with notes, a muted-only MIDI track, an inactive one and an audio track.
struct ConvertSession {
  davud_model::session::Session session = davud_model::session::Session::create("Song", kRate);
  std::vector<TrackId> keys;
  TrackId muted{}, sleeping{}, vox{};

  ConvertSession() {
    for (const char* name : {"Keys 1", "Keys 2", "Keys 3"}) {
      const TrackId id = session.add_track(TrackKind::Instrument, ChannelFormat::stereo(), std::string(name));
      // An instrument of its own gives the track something to sound with, so its notes can be
      // rendered.
      session.tracks.mut(*session.track_index(id)).instrument = davud_model::mixer::Insert::create("subtractive_synth");
      put_clip(session, id, Clip::midi(session.new_clip_id(), "riff", 0, 12'000, notes(3)));
      keys.push_back(id);
    }
    muted = session.add_track(TrackKind::Midi, ChannelFormat::mono(), std::string("Muted"));
    Clip quiet = Clip::midi(session.new_clip_id(), "quiet", 0, 12'000, notes(2));
    // The clip has notes, but it is muted, so the track counts as having nothing to convert.
    quiet.muted = true;
    put_clip(session, muted, std::move(quiet));
    sleeping = session.add_track(TrackKind::Midi, ChannelFormat::mono(), std::string("Off"));
    put_clip(session, sleeping, Clip::midi(session.new_clip_id(), "n", 0, 12'000, notes(1)));
    // This track has a clip that sounds, so being inactive is the one thing that keeps it out.
    session.tracks.mut(*session.track_index(sleeping)).inactive = true;
    vox = session.add_track(TrackKind::Audio, ChannelFormat::stereo(), std::string("Vox"));
  }
};

// Steps the conversion to its end under the same kind of bound as `run_out`; false means it was
// still going when the steps ran out.
bool convert_out(SoundApp& app) {
  for (int frame = 0; frame < 100'000 && app.long_jobs->converting; ++frame)
    to_audio::step(app.core, hosts::jobs_host(app));
  return !app.long_jobs->converting;
}

TEST(ToAudio, ConvertibleTracksAndTheChoiceOfTracks) {
  ConvertSession fixture;
  const auto& session = fixture.session;
  // One of each kind that has to drop out, the last being an id no track has. The two that remain
  // keep the order in which they were asked for.
  const std::vector<TrackId> all{fixture.keys[0], fixture.muted, fixture.sleeping, fixture.vox, TrackId{9999},
                                 fixture.keys[2]};
  EXPECT_EQ(to_audio::tracks_of(session, all), (std::vector<TrackId>{fixture.keys[0], fixture.keys[2]}));

  struct Case {
    std::vector<TrackId> selected;
    ordered_json params;
    std::string outcome;  // "started N" or the error
  };
  // A track named in the parameters is refused by its name, while a selection with nothing to
  // convert gets the general message. An empty `tracks` list falls back on the selection. Entries
  // that are no ids, such as -4 and "x", are passed over, so that list starts one track.
  const Case cases[] = {
      {{fixture.vox}, ordered_json::object(), "Select a MIDI track with notes first"},
      {{fixture.muted, fixture.sleeping}, ordered_json::object(), "Select a MIDI track with notes first"},
      {{fixture.vox}, {{"tracks", {fixture.vox.value}}}, "`Vox` is not a MIDI track"},
      {{fixture.keys[1]}, {{"tracks", ordered_json::array()}}, "started 1"},
      {{fixture.keys[1], fixture.muted}, ordered_json::object(), "started 1"},
      {{}, {{"tracks", {fixture.keys[0].value, -4, "x", fixture.vox.value}}}, "started 1"},
      {{}, {{"track", fixture.muted.value}}, "`Muted` has no notes to convert"},
      {{fixture.keys[0], fixture.keys[1], fixture.keys[2]}, ordered_json::object(), "started 3"},
  };
  for (const Case& c : cases) {
    // Each case gets its own copy of the session, so a conversion started by one case is not there
    // for the next.
    SoundApp app = make_app(session);
    app.engine.session_mut().edit.selected_tracks = c.selected;
    auto started = to_audio::start(app.core, hosts::jobs_host(app), c.params);
    const std::string outcome =
        started ? "started " + std::to_string(started->value("started", 0)) : started.error();
    // The engine's refusals come with the command's name in front.
    EXPECT_TRUE(outcome.ends_with(c.outcome)) << outcome << " / " << c.params.dump();
    // A refusal must not leave a half-made job behind, and a start must leave one to step.
    EXPECT_EQ(app.long_jobs->converting.has_value(), started.has_value());
  }
}

TEST(ToAudio, ThreeTracksBecomeOneUndoStepAndAreSelected) {
  ConvertSession fixture;
  SoundApp app = make_app(fixture.session);
  const std::size_t tracks = app.engine.session().tracks.size();
  app.engine.session_mut().edit.selected_tracks = fixture.keys;
  const std::size_t depth = app.engine.undo_history().size();
  ASSERT_TRUE(app.run("track.midi_to_audio", ordered_json::object()).has_value());
  ASSERT_TRUE(app.long_jobs->converting);
  // The line names the track at work with its place among the chosen ones, counted from 1.
  EXPECT_EQ(to_audio::track_line(*app.long_jobs->converting), "Keys 1 (1/3)");
  ASSERT_TRUE(convert_out(app));
  EXPECT_EQ(app.status, "Converted 3 tracks to audio");
  // The converted tracks come in addition to the MIDI tracks, which stay in the session.
  EXPECT_EQ(app.engine.session().tracks.size(), tracks + 3);
  const auto history = app.engine.undo_history();
  // However many tracks are converted, the history grows by one entry, so a single undo takes all
  // of them back.
  ASSERT_EQ(history.size(), depth + 1);
  EXPECT_EQ(history.back(), "Convert MIDI to Audio");
  EXPECT_EQ(app.engine.session().edit.selected_tracks.size(), 3U);
  // The selection has moved from the three MIDI tracks to the three new audio tracks.
  for (const TrackId id : app.engine.session().edit.selected_tracks) {
    EXPECT_EQ(app.engine.session().tracks[*app.engine.session().track_index(id)].kind, TrackKind::Audio);
  }
  ASSERT_TRUE(app.engine.undo());
  EXPECT_EQ(app.engine.session().tracks.size(), tracks);
}

TEST(ToAudio, CancelDuringTheSecondTrackKeepsTheFirstAsOneStep) {
  ConvertSession fixture;
  SoundApp app = make_app(fixture.session);
  const std::size_t tracks = app.engine.session().tracks.size();
  const std::size_t depth = app.engine.undo_history().size();
  ASSERT_TRUE(to_audio::start(app.core, hosts::jobs_host(app),
                              {{"tracks", {fixture.keys[0].value, fixture.keys[1].value, fixture.keys[2].value}}}));
  // Stops as soon as the first track has been placed. The loop also ends if the whole conversion
  // does, which the next check would report.
  while (app.long_jobs->converting && app.long_jobs->converting->placed.empty())
    to_audio::step(app.core, hosts::jobs_host(app));
  ASSERT_TRUE(app.long_jobs->converting);
  EXPECT_EQ(to_audio::track_line(*app.long_jobs->converting), "Keys 2 (2/3)");
  // Asking has an effect: the refusal also writes its reason to the status line, here with the
  // words for a conversion.
  EXPECT_TRUE(bounce::refuses_session_switch(app.core, *app.long_jobs));
  EXPECT_EQ(app.status, "Finish or cancel the conversion first");
  bounce::start(app.core, hosts::jobs_host(app),
                {{"path", (scratch("convert-refuses") / "x.wav").string()}, {"start", 0}, {"end", kRate}});
  // A running conversion turns a new export away with the same words as a running export does.
  EXPECT_EQ(app.status, "An export is already running");
  to_audio::cancel(app.core, hosts::jobs_host(app));
  EXPECT_FALSE(app.long_jobs->converting);
  EXPECT_EQ(app.status, "Conversion cancelled");
  // The track that was finished stays and the one being rendered is dropped, so there is one new
  // track and one undo step.
  EXPECT_EQ(app.engine.session().tracks.size(), tracks + 1);
  ASSERT_EQ(app.engine.undo_history().size(), depth + 1);
  EXPECT_EQ(app.engine.undo_history().back(), "Convert MIDI to Audio");
}

// ---- menu items while a job runs ----

TEST(BusyMenus, EveryItemIsDisabledWhileAnExportOrAConversionRuns) {
  // Items that are enabled when idle, of every kind of enabling rule.
  const std::vector<std::pair<std::string_view, std::string_view>> items = {
      {"File > Save", "session.save"},
      {"Window > Console", "window.mix"},
      {"Effects > EQ > Zazu EQ", "ui.fx_add"},
      {"File > Recent Projects > /x/y.davud", "ui.open_recent"},
      {"Studio > Settings...", "setup.preferences"},
      {"View > Rulers > Time", "view.ruler"},
  };
  // Reads the items in the order of the table, so that the states before, during and after a job
  // can be compared by index.
  const auto states = [&](const SoundApp& app) {
    std::vector<davud_ui::menus::ItemState> out;
    for (const auto& [path, id] : items)
      out.push_back(davud_ui::menus::item_state(app.core, hosts::item_sources(app), path, id));
    return out;
  };
  ConvertSession fixture;
  SoundApp app = make_app(fixture.session);
  const auto idle = states(app);
  // Each item has to be enabled at first; otherwise finding it disabled during a job would prove
  // nothing.
  for (std::size_t i = 0; i < items.size(); ++i) ASSERT_TRUE(idle[i].enabled) << items[i].first;
  EXPECT_FALSE(davud_ui::menus::busy(app.core, *app.long_jobs));

  // Each job comes with its own start and cancel, so both go through the same checks on the same
  // app.
  const struct {
    const char* job;
    std::function<void(SoundApp&)> start;
    std::function<void(SoundApp&)> cancel;
  } jobs[] = {
      {"export",
       [](SoundApp& a) {
         bounce::start(a.core, hosts::jobs_host(a),
                       {{"path", (scratch("busy-export") / "x.wav").string()}, {"start", 0}, {"end", 600 * kRate}});
       },
       [](SoundApp& a) { bounce::cancel(a.core, hosts::jobs_host(a)); }},
      {"conversion",
       [&](SoundApp& a) {
         // A failed assertion leaves only this lambda, not the test, so the loop below checks
         // again that a job is running.
         ASSERT_TRUE(to_audio::start(a.core, hosts::jobs_host(a), {{"tracks", {fixture.keys[0].value}}}));
       },
       [](SoundApp& a) { to_audio::cancel(a.core, hosts::jobs_host(a)); }},
  };
  for (const auto& job : jobs) {
    job.start(app);
    ASSERT_TRUE(app.long_jobs->exporting || app.long_jobs->converting) << job.job << " " << app.status;
    EXPECT_TRUE(davud_ui::menus::busy(app.core, *app.long_jobs)) << job.job;
    const auto during = states(app);
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_FALSE(during[i].enabled) << job.job << " " << items[i].first;
      EXPECT_EQ(during[i].checked, idle[i].checked) << "a check mark stays: " << items[i].first;
    }
    job.cancel(app);
    // Whole states are compared, so enabling and check marks must both be back. The next job also
    // relies on this idle state.
    EXPECT_EQ(states(app), idle) << job.job;
  }
}

// ---- the import queue ----

TEST(ImportIndicator, NamesTheFileAndCountsTheWaiting) {
  struct Case {
    std::string name;
    std::size_t waiting;
    std::string text;
  };
  // The file being decoded is not among those waiting, so the last one shows its name without a
  // count.
  const Case cases[] = {{"a.wav", 2, "Importing a.wav (2 more)"},
                        {"a.wav", 1, "Importing a.wav (1 more)"},
                        {"b.wav", 0, "Importing b.wav"}};
  for (const Case& c : cases) EXPECT_EQ(import::indicator_text(c.name, c.waiting), c.text);
}

// A queue whose decode threads are run by the test, one body at a time.
struct HeldThreads {
  // Bodies are kept after they have run, so the size also tells how many threads were asked for.
  std::vector<std::function<void()>> bodies;
  void lend(SoundApp& app) {
    // The function keeps a pointer to this object, which must therefore stay in place while the
    // app steps its queue. Returning true reports a started thread, though the body waits until
    // the test runs it.
    app.long_jobs->importing.spawn = [this](std::function<void()> body) {
      bodies.push_back(std::move(body));
      return true;
    };
  }
  void run_last() {
    ASSERT_FALSE(bodies.empty());
    // Runs the newest body on the test's own thread, so the result is there when the call returns
    // and no waiting is needed.
    bodies.back()();
  }
};

bool write_tone(const fs::path& path) {
  if (!have("sox")) return false;
  int status = -1;
  // The tone has a rate of 44,100, unlike the 48,000 of the test sessions. False means sox is
  // absent or failed, and the callers skip their test.
  shell("sox -n -r 44100 -c 1 -b 16 '" + path.string() + "' synth 0.2 sine 440 2>&1", &status);
  return status == 0;
}

TEST(ImportQueue, FilesCountDownAndABrokenOneDoesNotStopTheRest) {
  const fs::path dir = scratch("import-queue");
  if (!write_tone(dir / "one.wav") || !write_tone(dir / "three.wav")) GTEST_SKIP() << "sox writes the files";
  {
    std::ofstream broken(dir / "two.wav", std::ios::binary);
    // The name and the first letters look like a wave file, but what follows is none, so the
    // failure comes from decoding and not from a missing file.
    broken << "RIFF not really";
  }
  SoundApp app = make_app();
  HeldThreads threads;
  threads.lend(app);
  for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
    import::start(app.core, app.long_jobs->importing, {{ "path", (dir / name).string() }});
  }
  // Starting an import only puts the file in the queue; a decode begins with the first step.
  EXPECT_EQ(app.long_jobs->importing.queue.size(), 3U);
  EXPECT_FALSE(app.long_jobs->importing.in_flight);

  std::vector<std::string> shown;
  std::vector<std::string> statuses;
  import::step(app.core, app.long_jobs->importing);
  // The bound keeps a queue that never empties from looping for ever. Each round shows the line,
  // finishes one decode and collects it.
  for (int frame = 0; frame < 10 && app.long_jobs->importing.in_flight; ++frame) {
    const auto& flight = *app.long_jobs->importing.in_flight;
    shown.push_back(import::indicator_text(flight.name, app.long_jobs->importing.queue.size()));
    threads.run_last();
    // Collects this file and starts the next in the same step.
    import::step(app.core, app.long_jobs->importing);
    // Read right after the step, since the next file's result will replace it.
    statuses.push_back(app.status);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Importing one.wav (2 more)", "Importing two.wav (1 more)",
                                             "Importing three.wav"}));
  ASSERT_EQ(statuses.size(), 3U);
  EXPECT_EQ(statuses[0], "Imported one.wav");
  // The failure has to name its file, as the user sees it while the next import is already under
  // way.
  EXPECT_NE(statuses[1].find("two.wav"), std::string::npos) << statuses[1];
  EXPECT_NE(statuses[1], "Imported two.wav");
  EXPECT_EQ(statuses[2], "Imported three.wav");
  std::size_t clips = 0;
  for (const auto& track : app.engine.session().tracks) clips += track.clips().size();
  // Two clips for three files: the broken one leaves nothing behind in the session.
  EXPECT_EQ(clips, 2U);
  EXPECT_TRUE(app.engine.offered_imports().empty());
}

TEST(ImportQueue, ARateChangeDuringTheDecodeDecodesAgain) {
  const fs::path dir = scratch("import-rate");
  if (!write_tone(dir / "tone.wav")) GTEST_SKIP() << "sox writes the file";
  SoundApp app = make_app();
  HeldThreads threads;
  threads.lend(app);
  import::start(app.core, app.long_jobs->importing, {{ "path", (dir / "tone.wav").string() }});
  import::step(app.core, app.long_jobs->importing);
  ASSERT_TRUE(app.long_jobs->importing.in_flight);
  // The job keeps the rate its decode was started with, which lets the next step notice that the
  // session has moved on.
  EXPECT_EQ(app.long_jobs->importing.in_flight->rate, kRate);
  threads.run_last();
  // Changed after the decode has ended but before its result is collected, so sound made for
  // 48,000 is waiting in a session that now runs at 44,100.
  app.engine.session_mut().sample_rate.hz = 44'100;
  import::step(app.core, app.long_jobs->importing);
  // Dropped and started again at the new rate.
  ASSERT_TRUE(app.long_jobs->importing.in_flight);
  EXPECT_EQ(app.long_jobs->importing.in_flight->rate, 44'100U);
  // The second body is the new decode, and `run_last` below runs that one because it is the
  // newest.
  EXPECT_EQ(threads.bodies.size(), 2U);
  threads.run_last();
  import::step(app.core, app.long_jobs->importing);
  EXPECT_FALSE(app.long_jobs->importing.in_flight);
  EXPECT_EQ(app.status, "Imported tone.wav");
}

TEST(ImportQueue, WithoutAPathTextTheCommandRunsAtOnce) {
  SoundApp app = make_app();
  HeldThreads threads;
  threads.lend(app);
  import::start(app.core, app.long_jobs->importing, {{ "path", 12 }});
  // A path that is not text cannot be queued, so no thread is asked for and the command's own
  // answer goes to the status line.
  EXPECT_TRUE(app.long_jobs->importing.queue.empty());
  EXPECT_FALSE(app.long_jobs->importing.in_flight);
  EXPECT_TRUE(threads.bodies.empty());
  EXPECT_FALSE(app.status.empty());
}

TEST(ImportQueue, AThreadThatEndsWithoutAResultReportsTheImportStopped) {
  SoundApp app = make_app();
  // Replaces the decoder, so the file does not have to exist. The exception must be caught inside
  // the body, as otherwise it would leave `run_last` and end the test.
  app.long_jobs->importing.decode = [](const fs::path&, std::uint32_t) -> import::Decoded {
    throw std::runtime_error("decoder fell over");
  };
  HeldThreads threads;
  threads.lend(app);
  import::start(app.core, app.long_jobs->importing, {{ "path", "/nowhere/lost.wav" }});
  import::step(app.core, app.long_jobs->importing);
  threads.run_last();
  import::step(app.core, app.long_jobs->importing);
  EXPECT_EQ(app.status, "lost.wav: the import stopped");
  // The failed import must also give up its place, or the queue would stay blocked behind it.
  EXPECT_FALSE(app.long_jobs->importing.in_flight);
}

TEST(ProjectOpenIndicator, NamesTheProjectAndCountsTheFilesOnceKnown) {
  // A total of 0 means that the number of files is not known yet, so only the name is shown.
  EXPECT_EQ(project_open::indicator_text("Song.kelx", 0, 0), "Opening Song.kelx");
  EXPECT_EQ(project_open::indicator_text("Song.kelx", 3, 64), "Opening Song.kelx (3 of 64 audio files)");
}

// A saved project of one imported file, and the app back on a new document.
struct SavedProject {
  fs::path dir;
  fs::path project;
  ordered_json params;
};

// Call this before the threads are lent and on an app with no job running. Empty means that the
// tone could not be written and the test should be skipped.
std::optional<SavedProject> saved_project(SoundApp& app, const std::string& name) {
  SavedProject saved{scratch(name), {}, {}};
  if (!write_tone(saved.dir / "tone.wav")) return std::nullopt;
  saved.project = saved.dir / "Song.kelx";
  saved.params = {{"path", saved.project.string()}};
  // These checks do not stop the function, because the kind that stops needs a function that
  // returns nothing.
  EXPECT_TRUE(app.run("file.import_audio", {{"path", (saved.dir / "tone.wav").string()}, {"at", 0}}));
  EXPECT_TRUE(app.run("session.save_as", saved.params));
  // Comes last, so that the app has no path and no changes when a test starts opening the project.
  EXPECT_TRUE(app.run("session.new", ordered_json::object()));
  return saved;
}

struct HeldOpen {
  std::vector<std::function<void()>> bodies;
  void lend(SoundApp& app) {
    // Replaces how the thread is started, so the decoding waits in `bodies` until the test runs
    // it. As with the import threads, the function points at this object, which must stay in
    // place.
    project_open::set_hooks(app.core, {.decode = {}, .spawn = [this](std::function<void()> body) {
                                         bodies.push_back(std::move(body));
                                         return true;
                                       }});
  }
};

bool in_flight(SoundApp& app) { return project_open::opening(app.core).in_flight.has_value(); }

// The window goes on while the audio decodes; the document questions of
// other programs wait. The open then takes the audio decoded ahead.
TEST(ProjectOpen, TheProjectOpensWithTheAudioDecodedAhead) {
  SoundApp app = make_app();
  const auto saved = saved_project(app, "project-open");
  if (!saved) GTEST_SKIP() << "sox writes the file";
  HeldOpen threads;
  threads.lend(app);
  project_open::start(app.core, saved->params);
  ASSERT_TRUE(in_flight(app));
  EXPECT_EQ(project_open::opening(app.core).in_flight->name, "Song.kelx");
  // The files are not counted yet, because the body that reads the project has not run.
  EXPECT_EQ(project_open::report(app.core)["text"], "Opening Song.kelx");
  // Commands on the document are held back, since it is about to be replaced; those about the
  // window, such as `ui.inspect`, still go through.
  EXPECT_TRUE(project_open::holds(app.core, "session.inspect"));
  EXPECT_TRUE(project_open::holds(app.core, "engine.execute"));
  EXPECT_FALSE(project_open::holds(app.core, "ui.inspect"));
  // The result is an optional: a value means the open is still going on and wants another step,
  // and empty means it is over.
  EXPECT_TRUE(project_open::step(app.core, hosts::dialogs_host(app)));  // nothing decoded yet
  EXPECT_TRUE(in_flight(app));
  // The old document stays in place until the audio is ready, so there is no project path yet.
  EXPECT_FALSE(app.engine.path());

  ASSERT_EQ(threads.bodies.size(), 1U);
  threads.bodies[0]();
  EXPECT_EQ(project_open::report(app.core)["total"], 1);
  EXPECT_EQ(project_open::report(app.core)["done"], 1);
  // The step after the decoding carries out the open and returns empty, as no more steps are
  // needed.
  EXPECT_FALSE(project_open::step(app.core, hosts::dialogs_host(app)));
  EXPECT_FALSE(in_flight(app));
  EXPECT_TRUE(project_open::report(app.core).is_null());
  EXPECT_FALSE(project_open::holds(app.core, "session.inspect"));
  EXPECT_EQ(app.engine.path(), saved->project.string());
  const auto& session = app.engine.session();
  ASSERT_EQ(session.sources.size(), 1U);
  // The audio is in the pool as soon as the project is open, with no further decoding.
  EXPECT_TRUE(session.pool.contains(session.sources[0].id));
  // Taking in audio decoded ahead must not count as a change to the project.
  EXPECT_FALSE(app.engine.is_dirty());
}

// With a window, the decoding (which takes every core it can) starts after
// the first frame that shows something: the frames before the fonts are in
// draw nothing, the one after them draws the window.
TEST(ProjectOpen, TheDecodingWaitsForTheFirstFrameThatShowsSomething) {
  // Kept so that it can be made current again at the end, as destroying the current context leaves
  // none.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().DisplaySize = ImVec2(800, 600);
  ImGui_ImplNull_Init();
  SoundApp app = make_app();
  const auto saved = saved_project(app, "project-open-first-frame");
  // Skipping returns at once, so the context has to be taken down here as well as at the end of
  // the test.
  if (!saved) {
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
    GTEST_SKIP() << "sox writes the file";
  }
  HeldOpen threads;
  threads.lend(app);
  // One pass of a window loop. The step runs between NewFrame and Render, with the fonts' state
  // set just before it, since that decides whether the frame shows anything.
  const auto frame = [&](bool fonts_ready) {
    ImGui_ImplNull_NewFrame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    app.fonts_ready = fonts_ready;
    const auto again = project_open::step(app.core, hosts::dialogs_host(app));
    ImGui::Render();
    return again;
  };
  project_open::start(app.core, saved->params);
  // Zero is a value, not an empty result: the open is still under way although no thread has been
  // asked for.
  EXPECT_EQ(frame(false), 0.0);
  EXPECT_EQ(frame(false), 0.0);
  EXPECT_TRUE(threads.bodies.empty()) << "frames that draw nothing";
  EXPECT_EQ(frame(true), 0.0);
  EXPECT_TRUE(threads.bodies.empty()) << "the frame that shows the window is drawn first";
  // The second frame with fonts is the first one allowed to start decoding, because the window has
  // been drawn by then.
  EXPECT_TRUE(frame(true).has_value());
  ASSERT_EQ(threads.bodies.size(), 1U);
  threads.bodies[0]();
  EXPECT_FALSE(frame(true).has_value());
  EXPECT_EQ(app.engine.path(), saved->project.string());
  ImGui_ImplNull_Shutdown();
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
}

// A project read ahead as the program started, its audio all in caches,
// opens at once when its open comes: no decoding thread, no frame waited for.
// An open of another file drops what was read ahead and decodes as ever.
TEST(ProjectOpen, AProjectReadAheadOpensAtOnceAndAnotherOpenDropsIt) {
  // The caches the import makes, which are what is read ahead.
  ASSERT_TRUE(davud_engine::io::decoded_store::set_process_folder(scratch("project-open-ahead-caches")));
  SoundApp app = make_app();
  const auto saved = saved_project(app, "project-open-ahead");
  if (!saved) GTEST_SKIP() << "sox writes the file";
  HeldOpen threads;
  threads.lend(app);
  // Needs the caches written while `saved_project` imported the tone, so the cache folder has to
  // be set before that call.
  auto ahead = davud_engine::io::session::kept_ahead(saved->project);
  ASSERT_TRUE(ahead.has_value());
  project_open::lend_ahead(app.core, saved->project, std::move(*ahead));
  project_open::start(app.core, saved->params);
  // The whole open happens inside `start`: it is already over here, without a single step.
  EXPECT_FALSE(in_flight(app));
  EXPECT_TRUE(threads.bodies.empty());
  EXPECT_EQ(app.engine.path(), saved->project.string());
  ASSERT_EQ(app.engine.session().sources.size(), 1U);
  EXPECT_TRUE(app.engine.session().pool.contains(app.engine.session().sources[0].id));
  EXPECT_FALSE(app.engine.is_dirty());

  EXPECT_TRUE(app.run("session.new", ordered_json::object()));
  // Read once more, because the first result was moved away and used up by the open above.
  auto again = davud_engine::io::session::kept_ahead(saved->project);
  ASSERT_TRUE(again.has_value());
  // The same contents are lent under another file's name, so only the path can tell that they do
  // not belong to the next open.
  project_open::lend_ahead(app.core, saved->dir / "Other.kelx", std::move(*again));
  project_open::start(app.core, saved->params);
  EXPECT_TRUE(in_flight(app)) << "what was read ahead of another file is not taken";
  EXPECT_FALSE(project_open::opening(app.core).ahead);
  ASSERT_EQ(threads.bodies.size(), 1U);
  threads.bodies[0]();
  EXPECT_FALSE(project_open::step(app.core, hosts::dialogs_host(app)));
  EXPECT_EQ(app.engine.path(), saved->project.string());
}

// Changes made while the audio decoded are asked about again; the audio
// waits for the answer, whose open takes it; a later open, or another
// document, replaces the one in flight.
TEST(ProjectOpen, ChangesMeanwhileAreAskedAboutAndALaterSwitchWins) {
  SoundApp app = make_app();
  const auto saved = saved_project(app, "project-open-ask");
  if (!saved) GTEST_SKIP() << "sox writes the file";
  HeldOpen threads;
  threads.lend(app);
  project_open::start(app.core, saved->params);
  // A new track changes the document after the open has begun, when it was still unchanged.
  ASSERT_TRUE(app.run("track.new", {{"name", "Meanwhile"}}));
  threads.bodies.back()();
  project_open::step(app.core, hosts::dialogs_host(app));
  // The open stops at the question about the changes. The decoded audio moves to `kept`, so it
  // need not be decoded again after the answer.
  ASSERT_TRUE(app.dialogs->pending.has_value());
  EXPECT_NE(project_open::opening(app.core).kept, nullptr);
  EXPECT_FALSE(app.engine.path());
  // The answer carries out the open, which runs at once on the audio kept.
  app.dialogs->pending.reset();
  const std::size_t threads_before = threads.bodies.size();
  // The document still has its changes, but this start stands for the user's answer and opens
  // without asking again.
  project_open::start(app.core, saved->params);
  EXPECT_EQ(threads.bodies.size(), threads_before);
  EXPECT_FALSE(in_flight(app));
  EXPECT_EQ(app.engine.path(), saved->project.string());
  // The kept audio is given up once the open has used it, so it cannot reach a later one.
  EXPECT_EQ(project_open::opening(app.core).kept, nullptr);

  // Another document chosen meanwhile: the open in flight opens nothing.
  ASSERT_TRUE(app.run("session.new", ordered_json::object()));
  project_open::start(app.core, saved->params);
  // Choosing another document ends the open at once, without waiting for its decoding.
  ASSERT_TRUE(app.run("session.new", ordered_json::object()));
  EXPECT_FALSE(in_flight(app));
  // The body of the dropped open still runs to its end, as a real thread would. Its result must go
  // nowhere.
  threads.bodies.back()();
  project_open::step(app.core, hosts::dialogs_host(app));
  EXPECT_FALSE(app.engine.path());
}

// No thread for what opens at once: a path that is no file (its error on the
// status line behind the caller's words), a bundle, parameters without a path.
TEST(ProjectOpen, WhatCannotDecodeAheadRunsAtOnce) {
  SoundApp app = make_app();
  HeldOpen threads;
  threads.lend(app);
  const fs::path dir = scratch("project-open-now");
  // The path ends like a project but there is no such file, so the open is tried at once and its
  // error follows the words handed in.
  project_open::start(app.core, {{"path", (dir / "gone.kelx").string()}}, "Could not open gone: ");
  EXPECT_TRUE(app.status.starts_with("Could not open gone: ")) << app.status;
  // Bundles are told by their ending. This one does not exist either, but it too must not ask for
  // a thread.
  project_open::start(app.core, {{"path", (dir / "Trip.kelxz").string()}});
  project_open::start(app.core, {{"path", 7}});
  EXPECT_TRUE(threads.bodies.empty());
  EXPECT_FALSE(in_flight(app));
  // This question goes by the path's text alone, whether or not the file is there. The case of the
  // ending does not matter, as `a.KLX` shows.
  EXPECT_FALSE(project_open::decodes_ahead({{"path", "a.kelxz"}}));
  EXPECT_TRUE(project_open::decodes_ahead({{"path", "a.KLX"}}));
}

}  // namespace long_jobs_test
