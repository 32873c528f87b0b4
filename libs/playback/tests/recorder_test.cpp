/*
 * Drives a recorder against a fake audio device and checks the take files that come out on a real
 * disk. Blocks of a known ramp go in through the fake stream, pass through a ring to a writer
 * thread, and are written under a temporary name; finishing gives the takes their own names and
 * returns them with any error. The usual order is open, arm, deliver, finish, and a finished
 * recorder can be armed again. Since input and writing run on different threads, tests that look
 * at a take in progress must first wait for the writer.
 */
#include "davud/playback/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "davud/anchored/kept_file.h"
#include "davud/engine/autosave/recovery.h"
#include "davud/playback/fake_backend.h"
#include "log_capture.h"
#include "wav_probe.h"

namespace playback_test::recorder_test {
namespace recorder_test_detail {

using namespace davud_playback::record;
using namespace davud_playback::devices;
namespace fs = std::filesystem;
using davud_model::TrackId;

// Size in bytes of a take that holds no frame yet. Expected file sizes are this plus frames times
// channels times 4 bytes, so 10 mono frames make 156 bytes.
constexpr std::uint64_t kHeader = 116;

// A fake system with one stereo 48 kHz float microphone as its default input, and a folder for the
// takes. The folder is wiped on construction, so two rigs with the same name must not be in use at
// once.
struct Rig {
  FakeBackend backend;
  std::shared_ptr<FakeHost> system = std::make_shared<FakeHost>();
  std::shared_ptr<FakeDevice> mic = std::make_shared<FakeDevice>();
  fs::path dir;

  explicit Rig(const std::string& name) {
    dir = fs::path(DAVUD_TEST_TMP) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    mic->display_name = "Mic";
    mic->render = false;
    mic->capture = true;
    mic->in_ranges = {{2, 48000, 48000, BufferRange{64, 4096}, SampleFormat::F32}};
    mic->default_in = SupportedConfig{2, 48000, std::nullopt, SampleFormat::F32};
    system->all = {mic};
    system->default_in = mic;
    backend.systems.push_back(system);
  }
  Recorder open(RecorderOptions options = {}) {
    auto recorder = Recorder::open_with(AudioConfig{.sample_rate = 48000}, backend, std::move(options));
    EXPECT_TRUE(recorder) << recorder.error();
    return std::move(*recorder);
  }
  // The stream opened last. At least one must have been opened, because `back()` on an empty list
  // is undefined.
  FakeStreamState& stream() { return *mic->streams.back(); }
  // Delivers `frames` stereo frames whose left channel counts up from
  // `first` and whose right channel is its negative.
  void ramp(std::uint64_t first, std::uint64_t frames) {
    std::vector<float> block(frames * 2);
    for (std::uint64_t t = 0; t < frames; ++t) {
      // The added 1 keeps frame 0 from being zero, so a real sample can't be mistaken for silence.
      // Dividing by a power of two keeps the values exact in a float, which lets the tests compare
      // with == after a round trip through a file.
      block[2 * t] = static_cast<float>(first + t + 1) / 1048576.0F;
      block[2 * t + 1] = -block[2 * t];
    }
    stream().deliver(block.data(), block.size());
  }
};

// The left sample that `ramp` gives to frame `k`; the right one is its negative. Frame 999 is 1000
// / 1048576.
float ramp_value(std::uint64_t k) { return static_cast<float>(k + 1) / 1048576.0F; }

// Where the take to be `path` is written until it is complete.
fs::path being_written(const fs::path& path) { return path.parent_path() / davud_anchored::kept_name(path.filename().string()); }

TEST(RecorderOpen, ChoosesTheConfiguredRateOrTheDefault) {
  Rig rig("open");
  // Only this second range covers 96,000, so the channel count and sample format must come from it
  // too, not from the device's default configuration.
  rig.mic->in_ranges.push_back({8, 96000, 96000, std::nullopt, SampleFormat::I16});
  auto at96 = Recorder::open_with(AudioConfig{.sample_rate = 96000}, rig.backend);
  ASSERT_TRUE(at96);
  EXPECT_EQ(at96->rate(), 96000U);
  EXPECT_EQ(at96->channels(), 8U);
  EXPECT_EQ(rig.stream().format, SampleFormat::I16);
  EXPECT_EQ(at96->name(), "Mic");

  auto unsupported = Recorder::open_with(AudioConfig{.sample_rate = 192000}, rig.backend);
  ASSERT_TRUE(unsupported);
  EXPECT_EQ(unsupported->rate(), 48000U);  // the default configuration's rate

  // With no ranges left the default configuration is the only choice, and its 24-bit format is
  // refused by name instead of being opened.
  rig.mic->default_in->format = SampleFormat::I24;
  rig.mic->in_ranges.clear();
  auto bad = Recorder::open_with(AudioConfig{}, rig.backend);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unsupported input sample format i24");

  rig.system->default_in.reset();
  EXPECT_EQ(Recorder::open_with(AudioConfig{}, rig.backend).error(), "no audio input device");
}

TEST(RecorderOpen, ARefusedBufferSizeFallsBackToTheDefault) {
  Rig rig("buffer");
  // Only this exact configuration is refused, so a second attempt without a buffer size gets
  // through.
  rig.mic->refuse_build = {StreamConfig{2, 48000, 256}};
  playback_test::LogCapture log;
  auto recorder = Recorder::open_with(AudioConfig{.sample_rate = 48000, .buffer_size = 256}, rig.backend);
  ASSERT_TRUE(recorder);
  EXPECT_EQ(rig.stream().config.buffer_frames, std::nullopt);
  EXPECT_EQ(log.count("cannot open the input with buffer Fixed(256): the stream configuration is not supported; "
                      "using the device default"),
            1U);
  // A stream that was built but can't start is not retried with other settings: the device's own
  // message comes back as the error.
  rig.mic->start_error = "device busy";
  EXPECT_EQ(Recorder::open_with(AudioConfig{}, rig.backend).error(), "device busy");
}

TEST(Recorder, RecordsChannelMapsIntoFloatWavs) {
  playback_test::require_tool("/usr/bin/ffprobe");
  playback_test::require_tool("/usr/bin/ffmpeg");
  Rig rig("maps");
  auto recorder = rig.open();
  rig.ramp(0, 100);  // before arming: never reaches a take
  const auto right = rig.dir / "right.wav";
  const auto both = rig.dir / "sub" / "both.wav";
  const auto silent = rig.dir / "silent.wav";
  // The second member lists the device channels a take is made of, in order. Channel 5 doesn't
  // exist on this stereo device and is recorded as silence of full length. The folder "sub" isn't
  // there yet, so arming has to make it.
  ASSERT_TRUE(recorder.arm({{TrackId{1}, {1}, right}, {TrackId{2}, {0, 1}, both}, {TrackId{3}, {5}, silent}}));
  // Ten blocks of 100 frames make one unbroken ramp of 1000. Had the 100 frames from before arming
  // leaked in, the counts below would be 1100 and the ramp would start over.
  for (int i = 0; i < 10; ++i) rig.ramp(100 * i, 100);
  EXPECT_FALSE(fs::exists(right)) << "a take has its name only when it is complete";
  auto result = recorder.finish();
  EXPECT_FALSE(result.error);
  ASSERT_EQ(result.takes.size(), 3U);
  EXPECT_EQ(result.takes[0], (Take{TrackId{1}, right}));
  for (const auto& path : {right, both, silent}) EXPECT_FALSE(fs::exists(being_written(path))) << path;

  const auto probe = playback_test::ffprobe(both);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->codec, "pcm_f32le");
  EXPECT_EQ(probe->channels, 2U);
  EXPECT_EQ(probe->rate, 48000U);
  EXPECT_EQ(probe->frames, 1000U);
  const auto stereo = playback_test::ffmpeg_samples(both);
  const auto mono = playback_test::ffmpeg_samples(right);
  const auto zeros = playback_test::ffmpeg_samples(silent);
  ASSERT_EQ(stereo.size(), 2000U);
  ASSERT_EQ(mono.size(), 1000U);
  ASSERT_EQ(zeros, std::vector<float>(1000, 0.0F));
  for (std::uint64_t t = 0; t < 1000; ++t) {
    ASSERT_EQ(stereo[2 * t], ramp_value(t));
    ASSERT_EQ(stereo[2 * t + 1], -ramp_value(t));
    // The mono take maps device channel 1, the right one, hence the negative values.
    ASSERT_EQ(mono[t], -ramp_value(t));
  }
}

TEST(Recorder, LiveTakePeaksCoverEvery128Frames) {
  Rig rig("peaks");
  std::atomic<int> passes{0};
  auto recorder = rig.open({.after_pass = [&] { ++passes; }});
  ASSERT_TRUE(recorder.arm({{TrackId{4}, {0}, rig.dir / "p.wav"}}));
  rig.ramp(0, 1000);
  // Two more passes are needed: the first one to end may have begun before the block arrived, but
  // the second began after it and so must have seen all of it.
  const int seen = passes.load();
  while (passes.load() < seen + 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  {
    auto live = recorder.live_take(TrackId{4});
    ASSERT_TRUE(live);
    ASSERT_EQ(live->channels->size(), 1U);
    const auto& pairs = (*live->channels)[0];
    // 1000 frames at 128 a pair give seven full pairs and an eighth for the remaining 104. That
    // last pair covers frames 896 to 999, and because the ramp rises, its minimum is the first of
    // them and its maximum the last.
    ASSERT_EQ(pairs.size(), 8U);
    EXPECT_EQ(pairs[7].first, ramp_value(896));
    EXPECT_EQ(pairs[7].second, ramp_value(999));
  }
  EXPECT_FALSE(recorder.live_take(TrackId{5}));
  recorder.finish();
  EXPECT_FALSE(recorder.live_take(TrackId{4}));
}

TEST(Recorder, ArmingErrors) {
  Rig rig("arm");
  auto recorder = rig.open();
  const auto existing = rig.dir / "exists.wav";
  std::ofstream(existing) << "keep";
  // The first take is fine and the second is refused, so this also checks that arming is all or
  // nothing: the first one's file has to be taken back.
  auto refused = recorder.arm({{TrackId{1}, {0}, rig.dir / "first.wav"}, {TrackId{2}, {0}, existing}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), existing.string() + ": File exists");
  EXPECT_EQ(fs::file_size(existing), 4U);  // never overwritten
  // The take made before the refusal held nothing: nothing of it is left.
  EXPECT_FALSE(fs::exists(rig.dir / "first.wav"));
  EXPECT_FALSE(fs::exists(being_written(rig.dir / "first.wav")));
  EXPECT_FALSE(recorder.armed());

  auto empty_map = recorder.arm({{TrackId{1}, {}, rig.dir / "empty.wav"}});
  ASSERT_FALSE(empty_map);
  EXPECT_NE(empty_map.error().find("a WAV needs channels and a sample rate"), std::string::npos);
  // `rfind` from position 0 finds a match only at the very start, so this checks that the message
  // begins with the path.
  EXPECT_EQ(empty_map.error().rfind((rig.dir / "empty.wav").string() + ": ", 0), 0U);
  EXPECT_FALSE(fs::exists(rig.dir / "empty.wav"));
  EXPECT_FALSE(fs::exists(being_written(rig.dir / "empty.wav")));

  // The two refusals above must leave the recorder usable, and a second arming must not disturb
  // the one in progress.
  ASSERT_TRUE(recorder.arm({{TrackId{1}, {0}, rig.dir / "a.wav"}}));
  EXPECT_EQ(recorder.arm({{TrackId{1}, {0}, rig.dir / "b.wav"}}).error(), "already recording");
  auto nothing = recorder.finish();  // captured nothing: no take, file deleted, no error
  EXPECT_TRUE(nothing.takes.empty());
  EXPECT_FALSE(nothing.error);
  EXPECT_FALSE(fs::exists(rig.dir / "a.wav"));
}

// A take is made in its folder through the user's own link, never through
// another user's link in the folder's place (nothing is made there).
TEST(Recorder, TakesAreMadeOnlyThroughTheUsersOwnLinks) {
  struct Case {
    std::string name;
    uid_t owner;  // of the link in the takes' folder's place
    bool armed;
  };
  for (const Case& c : {Case{"the user's link", ::geteuid(), true}, Case{"another user's link", 65534, false}}) {
    SCOPED_TRACE(c.name);
    // The skip leaves the whole test, not just this case. Without root the user's own link has
    // been tried by then, and the test is reported as skipped.
    if (c.owner != ::geteuid() && ::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    // Both cases use the same folder name; the rig empties it, so the link of the case before is
    // gone.
    Rig rig("linked takes");
    fs::create_directories(rig.dir / "lure");
    fs::create_directory_symlink(rig.dir / "lure", rig.dir / "Audio Files");
    // `lchown` changes the link itself. `chown` would follow it and change the owner of "lure"
    // instead.
    ASSERT_EQ(::lchown((rig.dir / "Audio Files").c_str(), c.owner, c.owner), 0);
    auto recorder = rig.open();
    auto armed = recorder.arm({{TrackId{1}, {0}, rig.dir / "Audio Files" / "Take 1.wav"}});
    EXPECT_EQ(armed.has_value(), c.armed);
    if (c.armed) {
      // Arming alone already writes the header, and the file turns up in the link's target under
      // its temporary name.
      EXPECT_EQ(fs::file_size(being_written(rig.dir / "lure" / "Take 1.wav")), kHeader);
      (void)recorder.finish();
    } else {
      EXPECT_NE(armed.error().find("write refused: " + (rig.dir / "Audio Files").string() +
                                   " is a link of another user (uid 65534)"),
                std::string::npos)
          << armed.error();
      EXPECT_TRUE(fs::is_empty(rig.dir / "lure"));
    }
  }
}

TEST(Recorder, LostInputIsReportedInMilliseconds) {
  // Samples are divided by the channels and the rate: 96,000 / 2 / 48,000 is one second. A single
  // sample of a stereo pair rounds down to 0.
  EXPECT_EQ(lost_millis(96000, 2, 48000), 1000U);
  EXPECT_EQ(lost_millis(1, 2, 48000), 0U);
  EXPECT_EQ(lost_millis(5, 1, 0), 5000U);  // a rate of 0 counts as 1

  Rig rig("lost");
  std::atomic<bool> hold{true};
  std::atomic<bool> waiting{false};
  // The hook runs on the writer thread, so looping in it parks the writer and nothing drains the
  // small ring. `waiting` tells the test that it is parked; a block delivered earlier could be
  // partly drained, and the loss would no longer be exact.
  auto recorder = rig.open({.ring_samples = 1024, .after_pass = [&] {
                              waiting = true;
                              while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            }});
  ASSERT_TRUE(recorder.arm({{TrackId{1}, {0, 1}, rig.dir / "l.wav"}}));
  while (!waiting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // 48,512 stereo frames are 97,024 samples. Taking off the 1024 that fit leaves 96,000 lost,
  // which is 1000 ms.
  rig.ramp(0, 48512);  // the writer is held: 1024 samples fit, 96,000 do not
  EXPECT_EQ(recorder.lost_ms(), 1000U);
  // The writer has to be let go before `finish`, which needs it to empty the ring into the file.
  hold = false;
  auto result = recorder.finish();
  ASSERT_TRUE(result.error);
  EXPECT_EQ(*result.error, "1000 ms of input lost: the disk was too slow");
  ASSERT_EQ(result.takes.size(), 1U);
  // The ring's 1024 samples are 512 frames of 8 bytes. The lost ones add no silence here, since no
  // newer samples came after them.
  EXPECT_EQ(fs::file_size(rig.dir / "l.wav"), kHeader + 512 * 8U);

  // Armed again before any callback: what the last take still owed must not
  // shift the new one.
  ASSERT_TRUE(recorder.arm({{TrackId{1}, {0}, rig.dir / "m.wav"}}));
  rig.ramp(0, 10);
  EXPECT_FALSE(recorder.finish().error);  // the count starts again
  EXPECT_EQ(fs::file_size(rig.dir / "m.wav"), kHeader + 10 * 4U);
}

TEST(Recorder, InputTroubleNamesTheDevice) {
  Rig rig("trouble");
  auto recorder = rig.open();
  EXPECT_FALSE(recorder.trouble());
  rig.stream().raise(StreamError{StreamError::Kind::DeviceNotAvailable, "unplugged"});
  // An input trouble lasts as long as the stream is gone, so reading it doesn't clear it, unlike a
  // write trouble, which is handed out once.
  for (int i = 0; i < 2; ++i) {  // reported on every call
    auto trouble = recorder.trouble();
    ASSERT_TRUE(trouble);
    EXPECT_EQ(*trouble, (RecordTrouble{RecordTrouble::Kind::Input, "\u201cMic\u201d is unavailable", "%D is unavailable", "Mic"}));
  }
}

TEST(Recorder, ADiskErrorStopsOneTakeAndIsReportedOnce) {
  Rig rig("disk");
  auto recorder = rig.open();
  // The stereo take reaches the file size limit first; the mono one never does.
  constexpr std::uint64_t frames = 2000;
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Ignoring the signal makes a write past the limit fail with an error; by default the signal
  // would end the whole test process.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // The limit is 116 + 8000 + 512 = 8628 bytes. The mono take needs 8116 and fits, while the
  // stereo one needs 16,116 and fails. Only the soft limit is lowered, so that it can be raised
  // again afterwards.
  limited.rlim_cur = kHeader + frames * 4 + 512;
  ASSERT_TRUE(recorder.arm({{TrackId{1}, {0, 1}, rig.dir / "big.wav"}, {TrackId{2}, {0}, rig.dir / "small.wav"}}));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  rig.ramp(0, frames);
  std::optional<RecordTrouble> trouble;
  for (int i = 0; i < 500 && !trouble; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    trouble = recorder.trouble();
  }
  ASSERT_TRUE(trouble);
  EXPECT_EQ(trouble->kind, RecordTrouble::Kind::Write);
  EXPECT_EQ(trouble->text.rfind((rig.dir / "big.wav").string() + ": ", 0), 0U) << trouble->text;
  EXPECT_FALSE(recorder.trouble());  // once
  auto result = recorder.finish();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  ASSERT_TRUE(result.error);
  // Handing the trouble out once doesn't drop it: the result of finishing still carries the same
  // text.
  EXPECT_EQ(*result.error, trouble->text);
  ASSERT_EQ(result.takes.size(), 1U);  // the stereo take wrote no frame
  EXPECT_EQ(result.takes[0].track, TrackId{2});
  EXPECT_EQ(fs::file_size(rig.dir / "small.wav"), kHeader + frames * 4);
}

// A failure of the take writer thread itself must not lose the takes: every
// frame already on disk stays in a finished file and the failure is reported.
TEST(Recorder, AFailedTakeWriterKeepsTheTakesAndReportsIt) {
  playback_test::require_tool("/usr/bin/ffprobe");
  Rig rig("writer_fails");
  std::atomic<bool> fail{false};
  auto recorder = rig.open({.after_pass = [&] {
    if (fail.load()) throw std::runtime_error("out of memory");
  }});
  const auto path = rig.dir / "t.wav";
  ASSERT_TRUE(recorder.arm({{TrackId{9}, {0, 1}, path}}));
  rig.ramp(0, 3000);
  while (fs::file_size(being_written(path)) < kHeader + 3000 * 8) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  fail = true;
  std::optional<RecordTrouble> trouble;
  for (int i = 0; i < 500 && !trouble; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    trouble = recorder.trouble();
  }
  ASSERT_TRUE(trouble);
  EXPECT_EQ(*trouble, (RecordTrouble{RecordTrouble::Kind::Write, "the take writer failed: out of memory"}));

  auto result = recorder.finish();
  ASSERT_TRUE(result.error);
  EXPECT_EQ(*result.error, "the take writer failed: out of memory");
  ASSERT_EQ(result.takes.size(), 1U);
  auto probe = playback_test::ffprobe(path);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->frames, 3000U);  // the header was finished
}

// A recording process killed outright leaves a take that recovery repairs
// with every whole frame it had written.
TEST(Recorder, AKilledRecordingIsRepairedByRecovery) {
  playback_test::require_tool("/usr/bin/ffmpeg");
  Rig rig("killed");
  const auto path = rig.dir / "crash.wav";
  // The parent has opened no recorder yet, so the writer thread exists only in the child. The
  // child works on its own copy of the rig and leaves through `_exit`, which keeps it from running
  // the remaining tests or the parent's cleanup.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto recorder = Recorder::open_with(AudioConfig{}, rig.backend);
    if (!recorder || !recorder->arm({{TrackId{1}, {0, 1}, path}})) ::_exit(3);
    // Bounded, so that a child left behind by a failed parent ends by itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::uint64_t first = 0; std::chrono::steady_clock::now() < until; first += 480) {
      rig.ramp(first, 480);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::_exit(4);
  }
  const fs::path written = being_written(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code error;
  // Waits until at least 48,000 frames, one second of sound, are on disk, so the kill lands in the
  // middle of a take with real content. The deadline keeps a failing child from hanging the test.
  while (std::chrono::steady_clock::now() < deadline &&
         (!fs::exists(written, error) || fs::file_size(written, error) < kHeader + 48000 * 8)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // `symlink_status` looks at the name itself, so even a dangling link there would count as
  // something.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "nothing stands under the take's name while it is recorded";
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  const auto size = fs::file_size(written);
  ASSERT_GE(size, kHeader + 48000 * 8);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  auto frames = davud_engine::autosave::repair_take(path, {fs::canonical(rig.dir)}, 2, 48000);
  ASSERT_TRUE(frames) << frames.error().text;
  // Whole division drops a frame that was cut off by the kill: 20 bytes after the header would
  // count as 2 frames of 8.
  EXPECT_EQ(*frames, (size - kHeader) / 8);
  EXPECT_FALSE(fs::exists(written)) << "the repaired take took its name";
  EXPECT_EQ(fs::file_size(path), size);
  const auto samples = playback_test::ffmpeg_samples(path);
  ASSERT_EQ(samples.size(), *frames * 2);
  for (std::uint64_t t = 0; t < *frames; ++t) {
    ASSERT_EQ(samples[2 * t], ramp_value(t)) << t;
    ASSERT_EQ(samples[2 * t + 1], -ramp_value(t)) << t;
  }
}

}  // namespace recorder_test_detail
}  // namespace playback_test::recorder_test
