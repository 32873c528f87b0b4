// The stem separation job: what the job thread cuts, reports and writes, the
// names of the stem files, and the UI side that starts a job and imports its
// stems as named tracks.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/plugins/stems_job.h"

namespace stems_job_test {

namespace fs = std::filesystem;
namespace stems = davud_ui::stems_ui;
namespace worker = davud_stems::worker;

// Each test gets a folder of its own, named after it and emptied on every call. Tests that loop
// over cases call it once per round, because files left from the round before would make the stem
// names count up.
fs::path scratch() {
  const fs::path dir =
      fs::path(DAVUD_TEST_TMP) / "stems_job" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

davud_model::source::SharedAudio audio_of(std::vector<std::vector<float>> channels, std::uint32_t rate) {
  return std::make_shared<const davud_model::source::SourceAudio>(davud_audio_io::AudioBuffer{std::move(channels), rate});
}

// A sine that starts at zero, stays within the gain and repeats about every 126 samples.
std::vector<float> tone(std::size_t frames, float gain) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) out[i] = gain * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  return out;
}

// A separation that hands back the mix as every stem and piece, after reporting each stage.
struct FakeSeparation {
  // The lambda from separate() holds a pointer to this object, so the fake must outlive every job
  // that uses it. It reads failure and during when the job calls it, so both may still be set
  // after separate() has returned.
  std::vector<worker::Request> requests;
  std::vector<worker::Stereo> mixes;
  std::optional<std::string> failure;
  std::function<void()> during;

  stems::Separate separate() {
    // The cancel flag is left unnamed and ignored, so a cancelled job can only end as cancelled if
    // run_job looks at the flag itself after the separation returns.
    return [this](const worker::Request& request, const worker::Stereo& mix, const std::atomic<bool>&,
                  const worker::ProgressFn& progress) -> std::expected<worker::Separated, std::string> {
      requests.push_back(request);
      mixes.push_back(mix);
      progress(0.0F, worker::Stage::Load);
      progress(0.0F, worker::Stage::Separate);
      progress(1.0F, worker::Stage::Separate);
      if (request.pieces) progress(0.0F, worker::Stage::Drums);
      progress(0.0F, worker::Stage::Write);
      // The hook runs after the last stage report and before any result exists, so a test can
      // raise the cancel flag or hold the job at exactly this point.
      if (during) during();
      if (failure) return std::unexpected(*failure);
      worker::Separated out;
      // Every stem is a copy of the mix. The tests can therefore check names, order and format,
      // but not which sound ended up in which file.
      out.stems.assign(4, mix);
      if (request.pieces) out.pieces.assign(4, mix);
      return out;
    };
  }
};

// What one job sent, split into its progress reports and its final message. The final message
// stays empty if the job never sent one.
struct JobRun {
  std::vector<stems::Progress> progress;
  std::optional<stems::Update> last;
};

// Runs the job on the calling thread and drains the channel only afterwards, so the channel has to
// hold all messages of a job at once. The two expectations check the protocol: any number of
// progress reports, then one Done or Failed and nothing more.
JobRun run(stems::Work work, FakeSeparation& fake, std::atomic<bool>& cancel) {
  stems::UpdateChannel channel;
  stems::run_job(std::move(work), channel, cancel, fake.separate());
  JobRun out;
  while (auto update = channel.try_receive()) {
    if (const auto* p = std::get_if<stems::Progress>(&*update)) {
      EXPECT_FALSE(out.last.has_value()) << "nothing after the final message";
      out.progress.push_back(*p);
    } else {
      EXPECT_FALSE(out.last.has_value()) << "exactly one final message";
      out.last = *update;
    }
  }
  return out;
}

stems::Work work_in(const fs::path& folder, std::size_t channels = 2) {
  stems::Work work;
  work.folder = folder / "Audio Files" / "Stems";
  work.name = "Guitar";
  std::vector<std::vector<float>> audio;
  for (std::size_t c = 0; c < channels; ++c) audio.push_back(tone(4800, 0.2F * static_cast<float>(c + 1)));
  work.audio = audio_of(std::move(audio), 48000);
  work.offset = 480;
  work.length = 2400;
  work.rate = 48000;
  return work;
}

std::vector<std::string> names(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.filename().string());
  return out;
}

TEST(StemFiles, NamesCountUpAndNeverOverwrite) {
  const fs::path dir = scratch();
  EXPECT_EQ(stems::stem_file_path(dir, "Guitar (Vocals)"), dir / "Guitar (Vocals).wav");
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // next path is asked for.
  std::ofstream(dir / "Guitar (Vocals).wav") << "x";
  std::ofstream(dir / "Guitar (Vocals) 1.wav") << "x";
  EXPECT_EQ(stems::stem_file_path(dir, "Guitar (Vocals)"), dir / "Guitar (Vocals) 2.wav");
  // Fills every number that is left. These files are empty and still count as taken; with none
  // free the answer is no path at all rather than a reused name.
  for (std::uint32_t n = 2; n <= stems::kMaxStemNumber; ++n) std::ofstream(dir / ("Guitar (Vocals) " + std::to_string(n) + ".wav"));
  EXPECT_EQ(stems::stem_file_path(dir, "Guitar (Vocals)"), std::nullopt);
}

// The last opening parenthesis decides, so "Take (2) (Bass)" gives "Bass". Text after the closing
// one is ignored, a missing closing one lets the tag run to the extension, spaces at both ends are
// trimmed, and an empty tag counts as none.
TEST(StemFiles, TagIsTheLastParenthesisedText) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Guitar (Vocals).wav", "Vocals"}, {"Guitar (Vocals) 2.wav", "Vocals"}, {"A (b) ( Toms & Room ).wav", "Toms & Room"},
      {"plain.wav", std::nullopt},        {"open (end.wav", "end"}, {"Take (2) (Bass).wav", "Bass"}, {".wav", std::nullopt},    {"empty ( ).wav", std::nullopt}};
  for (const auto& [file, tag] : cases) EXPECT_EQ(stems::stem_tag(file), tag) << file;
}

// pieces is what the user ticked, while pieces_asked is what the worker should be told. They
// differ when drum pieces are ticked but the drums are not wanted.
struct OutputCase {
  std::string name;
  std::array<bool, 4> wanted;
  bool pieces;
  std::vector<std::string> files;
  bool pieces_asked;
};

// The files do not follow the order of the wanted flags: the third case sets the second and the
// fourth flag and gets Vocals first, then Bass. Drum pieces take the place of the Drums file
// between Vocals and Bass.
TEST(StemsJob, OutputsInOrderWithTheirNames) {
  const std::vector<OutputCase> cases = {
      {"all four", {true, true, true, true}, false,
       {"Guitar (Vocals).wav", "Guitar (Drums).wav", "Guitar (Bass).wav", "Guitar (Other).wav"}, false},
      {"with drum pieces", {true, true, true, true}, true,
       {"Guitar (Vocals).wav", "Guitar (Kick).wav", "Guitar (Snare).wav", "Guitar (Cymbals).wav",
        "Guitar (Toms & Room).wav", "Guitar (Bass).wav", "Guitar (Other).wav"},
       true},
      {"pieces asked without drums", {false, true, false, true}, true, {"Guitar (Vocals).wav", "Guitar (Bass).wav"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch();
    auto work = work_in(dir);
    work.wanted = c.wanted;
    work.drum_pieces = c.pieces;
    FakeSeparation fake;
    std::atomic<bool> cancel{false};
    const auto result = run(std::move(work), fake, cancel);
    ASSERT_TRUE(result.last && std::holds_alternative<stems::Done>(*result.last));
    EXPECT_EQ(names(std::get<stems::Done>(*result.last).files), c.files);
    ASSERT_EQ(fake.requests.size(), 1U);
    EXPECT_EQ(fake.requests[0].pieces, c.pieces_asked);
  }
}

// The separation reports fractions of a single stage and the job maps them onto one overall scale
// that never runs backwards. The fake's Write report arrives as 0.94, and the job adds 0.95 itself
// once it starts on the files. Equal neighbours such as the two 0.02 are both sent, not merged.
TEST(StemsJob, ProgressRunsThroughEveryStage) {
  auto work = work_in(scratch());
  work.drum_pieces = true;
  FakeSeparation fake;
  std::atomic<bool> cancel{false};
  const auto result = run(std::move(work), fake, cancel);
  std::vector<float> fractions;
  for (const auto& p : result.progress) fractions.push_back(p.fraction);
  const std::vector<float> expected{0.0F, 0.02F, 0.02F, 0.04F, 0.90F, 0.92F, 0.94F, 0.95F};
  ASSERT_EQ(fractions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(fractions[i], expected[i], 1e-6) << i;
  EXPECT_EQ(result.progress.front().stage, "Preparing the audio");
  EXPECT_EQ(result.progress.back().stage, "Writing the stems");
}

// The fake keeps the mix it was given, which shows the cut after resampling: 2400 * 44100 / 48000
// = 2205. The one source channel has to appear on both sides, sample for sample.
TEST(StemsJob, MonoClipIsCutIntoTwoEqualChannelsAtTheModelRate) {
  FakeSeparation fake;
  std::atomic<bool> cancel{false};
  (void)run(work_in(scratch(), 1), fake, cancel);
  ASSERT_EQ(fake.mixes.size(), 1U);
  EXPECT_EQ(fake.mixes[0].left, fake.mixes[0].right);
  EXPECT_EQ(fake.mixes[0].left.size(), 2205U) << "2400 samples at 48 kHz become 2205 at 44.1 kHz";
}

TEST(StemsJob, WrittenStemsAre24BitWavesAtTheSessionRate) {
  const fs::path dir = scratch();
  FakeSeparation fake;
  std::atomic<bool> cancel{false};
  const auto result = run(work_in(dir), fake, cancel);
  ASSERT_TRUE(result.last && std::holds_alternative<stems::Done>(*result.last));
  const fs::path first = std::get<stems::Done>(*result.last).files.front();
  // The path contains spaces and parentheses, which the shell would split or interpret without the
  // single quotes.
  const std::string command = "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
                              "-of csv=p=0 '" + first.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << "ffprobe is needed";
  std::array<char, 256> line{};
  std::string answer;
  while (std::fgets(line.data(), line.size(), pipe) != nullptr) answer += line.data();
  // popen only starts a shell, so it succeeds even without ffprobe. A missing program or an
  // unreadable file shows up here, as a nonzero exit status.
  ASSERT_EQ(::pclose(pipe), 0) << "ffprobe must be installed and read the file: " << answer;
  EXPECT_EQ(answer, "pcm_s24le,48000,2\n");
}

// The name also selects the setup: the loop below compares it with string literals, so a case
// renamed in the table alone would run without its fault. The expected text is only a part of the
// message, since the full one can contain the scratch path.
struct FailureCase {
  std::string name;
  std::string expected;
};

TEST(StemsJob, EveryFailureEndsWithOneMessage) {
  const std::vector<FailureCase> cases = {
      {"no channels", "the clip has no audio"},
      {"the worker fails", "the worker gave up"},
      {"cancelled while writing", "cancelled"},
      {"every stem name taken", "Stems/Guitar (Vocals).wav: File exists"},
      {"the folder cannot be made", "Audio Files/Stems: Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch();
    auto work = work_in(dir);
    FakeSeparation fake;
    std::atomic<bool> cancel{false};
    if (c.name == "no channels") work.audio = audio_of({}, 48000);
    if (c.name == "the worker fails") fake.failure = "the worker gave up";
    // The fake still returns good stems after this, so the test shows that the job drops a
    // finished result when the flag is set.
    if (c.name == "cancelled while writing") fake.during = [&] { cancel = true; };
    // Takes the plain name and every numbered one, so the job has no free path for its first stem.
    // Only the plain file has content, which is read back at the end.
    if (c.name == "every stem name taken") {
      fs::create_directories(work.folder);
      std::ofstream(work.folder / "Guitar (Vocals).wav") << "mine";
      for (std::uint32_t n = 1; n <= stems::kMaxStemNumber; ++n) {
        std::ofstream(work.folder / ("Guitar (Vocals) " + std::to_string(n) + ".wav"));
      }
    }
    // An ordinary file sits where the stems folder should go, so creating the folder fails.
    if (c.name == "the folder cannot be made") {
      fs::create_directories(dir / "Audio Files");
      std::ofstream(dir / "Audio Files" / "Stems") << "a file";
    }
    // Taken now because work is moved into the job on the next line.
    const fs::path kept = work.folder / "Guitar (Vocals).wav";
    const auto result = run(std::move(work), fake, cancel);
    ASSERT_TRUE(result.last && std::holds_alternative<stems::Failed>(*result.last));
    EXPECT_NE(std::get<stems::Failed>(*result.last).text.find(c.expected), std::string::npos)
        << std::get<stems::Failed>(*result.last).text;
    if (c.name == "every stem name taken") {
      std::ifstream in(kept);
      std::string text;
      in >> text;
      EXPECT_EQ(text, "mine") << "nothing is written over";
    }
  }
}

// ---- starting a job and importing what it wrote ----

class StemsJobsTest : public ::testing::Test {
 protected:
  // Builds a session with one track and two clips on the same source: clip 5 in the active
  // clipset, starting at 96000, and clip 6 in a second clipset that is not active. The context's
  // hooks are then replaced, so that no real worker or thread is needed.
  void SetUp() override {
    dir_ = scratch();
    auto session = davud_engine::Session::create("Song", 48000);
    using davud_model::track::TrackKind;
    auto track = davud_model::track::Track::create(davud_model::TrackId{1}, "Guitar", TrackKind::Audio,
                                                   davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3});
    track.clipsets[track.active_clipset].clips.push_back(davud_model::clip::Clip::audio(
        davud_model::ClipId{5}, "Riff", davud_model::SourceId{9}, 0, 96000, 4800));
    track.clipsets.push_back(davud_model::track::Clipset::create("v2"));
    track.clipsets.back().clips.push_back(davud_model::clip::Clip::audio(davud_model::ClipId{6}, "Old",
                                                                         davud_model::SourceId{9}, 0, 0, 4800));
    session.tracks.push_back(std::move(track));
    session.pool.insert(davud_model::SourceId{9}, audio_of({tone(9600, 0.3F), tone(9600, 0.2F)}, 48000));
    // Assigning replaces the engine's content in place, so the context, which was bound to this
    // member at construction, sees the new session.
    engine_ = davud_engine::Engine(std::move(session));
    context_.autosave_folder = dir_ / "Autosave";
    context_.run = [this](std::string_view id, const nlohmann::ordered_json& params)
        -> std::expected<nlohmann::ordered_json, std::string> {
      // Refuses the next refused_names_ renames and lets later ones through, which imitates a name
      // clash without needing a second track.
      if (id == "track.rename" && refused_names_ > 0) {
        --refused_names_;
        return std::unexpected(std::string("name taken"));
      }
      auto done = engine_.execute(id, params);
      if (!done) return std::unexpected(done.error().display());
      return *done;
    };
    // Runs the whole job before start_stems returns. Its messages then wait in the channel, so a
    // single poll_stems call sees them all, final one included.
    context_.spawn = [](std::function<void()> body) -> std::expected<void, std::string> {
      body();
      return {};
    };
    context_.separate = fake_.separate();
    context_.program = [] { return std::expected<fs::path, std::string>(fs::path("/bin/true")); };
  }

  std::vector<std::string> track_names() {
    std::vector<std::string> out;
    for (const auto& t : engine_.session().tracks) out.push_back(t.name);
    return out;
  }

  // The order of these members matters: context_ is built from engine_ and status_, so both must
  // be declared before it.
  fs::path dir_;
  davud_engine::Engine engine_;
  std::string status_;
  FakeSeparation fake_;
  int refused_names_ = 0;
  stems::JobContext context_{engine_, status_};
  stems::StemsJobs jobs_;
};

// Clip 6 does exist, but outside the active clipset, and gets the same answer as clip 77, which
// exists nowhere. A refused start must not leave a job behind.
TEST_F(StemsJobsTest, RequestsThatCannotStart) {
  const std::vector<std::pair<std::optional<std::uint64_t>, std::string>> cases = {
      {std::nullopt, "pick a clip first"},
      {6, "that clip is no longer in the project"},
      {77, "that clip is no longer in the project"},
  };
  for (const auto& [clip, error] : cases) {
    stems::StemsRequest request;
    if (clip) request.clip = davud_model::ClipId{*clip};
    EXPECT_EQ(jobs_.start_stems(context_, request), std::unexpected(error));
    EXPECT_FALSE(jobs_.job().has_value());
  }
  engine_.session_mut().pool.remove(davud_model::SourceId{9});
  EXPECT_EQ(jobs_.start_stems(context_, {davud_model::ClipId{5}}), std::unexpected(std::string("the clip's audio is not loaded")));
  // With a source back under the same id the audio check passes, so the next refusal can only come
  // from the missing program.
  engine_.session_mut().pool.insert(davud_model::SourceId{9}, audio_of({tone(100, 0.1F)}, 48000));
  context_.program = [] { return std::expected<fs::path, std::string>(std::unexpected(std::string("no program"))); };
  EXPECT_EQ(jobs_.start_stems(context_, {davud_model::ClipId{5}}), std::unexpected(std::string("no program")));
}

// The files are already written when start_stems returns, but the session changes only in
// poll_stems. That call returns true because it imported tracks, and it clears the job.
TEST_F(StemsJobsTest, DoneImportsNamedTracksAtTheClipAndMutesTheOriginal) {
  ASSERT_TRUE(jobs_.start_stems(context_, {davud_model::ClipId{5}}).has_value());
  ASSERT_TRUE(jobs_.job().has_value());
  EXPECT_EQ(jobs_.job()->at, 96000);
  EXPECT_TRUE(fs::exists(dir_ / "Autosave" / "Song" / "Audio Files" / "Stems" / "Riff (Vocals).wav"))
      << "an unsaved project puts its stems below the autosave folder";
  EXPECT_TRUE(jobs_.poll_stems(context_));
  EXPECT_FALSE(jobs_.job().has_value());
  EXPECT_EQ(track_names(), (std::vector<std::string>{"Guitar", "*Vocals", "*Drums", "*Bass", "*Other"}));
  EXPECT_TRUE(engine_.session().tracks[0].mixer.mute);
  EXPECT_EQ(engine_.session().tracks[1].clips()[0].start, 96000);
  EXPECT_EQ(status_, "Stems: \u201cRiff\u201d is now on 4 new tracks. The original track is muted.");
}

// The first rename to "*Vocals" is refused, so the import tries again with "*Vocals 2". This
// request wants the vocals alone and, unlike the default one above, leaves the original track
// unmuted.
TEST_F(StemsJobsTest, ATakenNameGetsANumber) {
  refused_names_ = 1;
  ASSERT_TRUE(jobs_.start_stems(context_, {davud_model::ClipId{5}, {false, false, false, true}, false, false}).has_value());
  EXPECT_TRUE(jobs_.poll_stems(context_));
  EXPECT_EQ(track_names(), (std::vector<std::string>{"Guitar", "*Vocals 2"}));
  EXPECT_FALSE(engine_.session().tracks[0].mixer.mute);
  EXPECT_EQ(status_, "Stems: \u201cRiff\u201d is now on 1 new tracks.");
}

// Needs a job that is really still running during a poll, so it uses a thread and two promises:
// waiting tells the test that all stage reports are sent, released lets the job go on to its
// result.
TEST_F(StemsJobsTest, MessagesOfAFrameLeaveOnlyTheLastStage) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> waiting;
  fake_.during = [&] {
    waiting.set_value();
    released.wait();
  };
  context_.separate = fake_.separate();
  std::thread job_thread;
  context_.spawn = [&](std::function<void()> body) -> std::expected<void, std::string> {
    job_thread = std::thread(std::move(body));
    return {};
  };
  ASSERT_TRUE(jobs_.start_stems(context_, {davud_model::ClipId{5}}).has_value());
  // The thread may have sent reports by now, but the visible job changes only in poll_stems, so
  // this check does not depend on timing.
  EXPECT_EQ(jobs_.job()->stage, "Starting");
  waiting.get_future().wait();
  // Several reports are queued here and one poll takes them all, keeping the newest. It returns
  // false because nothing was imported, and the job stays.
  EXPECT_FALSE(jobs_.poll_stems(context_));
  ASSERT_TRUE(jobs_.job().has_value());
  EXPECT_EQ(jobs_.job()->stage, "Collecting the stems");
  EXPECT_FLOAT_EQ(jobs_.job()->progress, 0.94F);
  release.set_value();
  // After the join the final message is certain to be in the channel. Polling without it could
  // come too early and find the job still running.
  job_thread.join();
  EXPECT_TRUE(jobs_.poll_stems(context_));
  EXPECT_FALSE(jobs_.job().has_value());
}

// The failure text is placed between "Stems: " and a full stop. The poll returns false, as it does
// for a running job, so the return value tells whether tracks were imported, not whether the job
// has ended.
TEST_F(StemsJobsTest, AFailedJobReportsItsText) {
  fake_.failure = "cancelled";
  context_.separate = fake_.separate();
  ASSERT_TRUE(jobs_.start_stems(context_, {davud_model::ClipId{5}}).has_value());
  EXPECT_FALSE(jobs_.poll_stems(context_));
  EXPECT_EQ(status_, "Stems: cancelled.");
  EXPECT_EQ(track_names(), std::vector<std::string>{"Guitar"});
}

}  // namespace stems_job_test

