// Loading files into the sampler and clearing it, through Engine::execute,
// on files that sox makes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/sampler/sampler.h"
#include "table_fixture.h"

namespace mix_sampler_test {

using namespace table_fixture;
namespace sampler = davud_engine::cmd::sampler;
using davud_model::mixer::Insert;

// Real audio files, written by sox or ffmpeg into a temporary directory, are loaded into and
// cleared from an instrument track's sampler through the engine's commands. A test makes a file,
// adds a track id to the parameters with `on`, and passes them to `run` or `fail`; it then checks
// the answer or message and often the session behind it. These constants are positions in the
// track list and must follow the order in which `sampler_session` adds its tracks. Tests that need
// another sample rate call `reset` first, because that replaces the session the ids are read from.
constexpr std::size_t kMidi = 0, kInst = 1, kAudioTrack = 2;

// MIDI track M, instrument track I playing deruro, audio track A; at `rate`.
Session sampler_session(std::uint32_t rate = kRate) {
  Session session = Session::create("Song", rate);
  session.add_track(TrackKind::Midi, davud_model::mixer::ChannelFormat::stereo(), "M");
  session.add_track(TrackKind::Instrument, davud_model::mixer::ChannelFormat::stereo(), "I");
  session.add_track(TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "A");
  // The slot starts with an instrument other than the sampler, so that a load has something to
  // replace and a clear has something to refuse.
  session.tracks.mut(kInst).instrument = Insert::create("deruro");
  return session;
}

// The process id in the directory name keeps test processes running side by side out of each
// other's files. Within one process each test has its own fixture, whose destructor removes the
// directory with everything made in it.
class MixSampler : public TableTest {
 protected:
  MixSampler() : TableTest(sampler::specs(), sampler_session()) {
    dir_ = std::filesystem::temp_directory_path() / fmt::format("davud_sampler_{}", ::getpid());
    std::filesystem::create_directories(dir_);
  }
  ~MixSampler() override { std::filesystem::remove_all(dir_); }

  // A file made by sox with these output options and length.
  std::string make(const std::string& file, const std::string& options, const std::string& length) {
    const auto path = (dir_ / file).string();
    // sox reads the output options just before the output path, so they set rate, channels and
    // depth of the file. The path is in single quotes for the shell, and `timeout` ends a run that
    // hangs.
    const std::string cmd = fmt::format("timeout 60 sox -n {} '{}' synth {} sine 440 vol 0.5", options, path, length);
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that has
    // a value to return. The caller therefore goes on with a path that may not exist.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "sox is required: " << cmd;
    return path;
  }
  // A mono tone of that many seconds, made and encoded by ffmpeg in one run:
  // the files past the length limit are twenty minutes long, which sox takes
  // seconds to synthesise and ffmpeg a fraction of one.
  std::string make_long(const std::string& file, int rate, const std::string& length, const std::string& encode) {
    const auto path = (dir_ / file).string();
    const std::string cmd = fmt::format(
        "timeout 60 ffmpeg -v error -nostdin -y -f lavfi -i 'sine=frequency=440:sample_rate={}:duration={}' -ac 1 {} '{}'",
        rate, length, encode, path);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "ffmpeg is required: " << cmd;
    return path;
  }
  Json on(std::size_t t, Json params) const {
    // `params` is a copy, so the caller's object stays as it was. The id is read at the moment of
    // the call, which is why `on` has to come after any `reset`.
    params["track"] = track(t).value;
    return params;
  }

  std::filesystem::path dir_;
};

TEST_F(MixSampler, RowsCarryTheirTexts) {
  const auto table = sampler::specs();
  // Fatal, because the next lines index the table.
  ASSERT_EQ(table.size(), 2U);
  EXPECT_EQ(table[0].label, "Load Sampler Sample");
  EXPECT_EQ(table[1].label, "Clear Sampler Sample");
  EXPECT_EQ(table[1].params, "{track?}: the track's Sampler stops playing its sample");
  for (const auto& row : table) {
    EXPECT_TRUE(row.journaled && row.undoable && !row.view_only && row.menu.empty());
    // `sampler_session` selects no track, and without a selection the rows report themselves as
    // disabled.
    EXPECT_EQ(row.info(engine).disabled_reason.value_or(""), "nothing is selected");
    ASSERT_NE(davud_engine::cmd::find_command(row.id), nullptr);
    // Equal handler pointers show that the program's own table leads to the same code as this
    // family's rows.
    EXPECT_EQ(davud_engine::cmd::find_command(row.id)->run, row.run);
  }
}

TEST_F(MixSampler, LoadReplacesAnotherInstrumentAndConvertsTheRate) {
  // 0.1 s at 44.1 kHz is 4,410 frames; at the session's 48 kHz that becomes 4410 * 48000 / 44100 =
  // 4,800, the count expected below. The upper-case extension also has to be dropped from the
  // name, leaving `Kick`.
  const auto path = make("Kick.WAV", "-r 44100 -c 2 -b 16 -t wav", "0.1");
  const Json answer = run("mix.sampler_load", on(kInst, {{"path", path}}));
  ASSERT_TRUE(track_at(kInst).instrument);
  const auto& slot = *track_at(kInst).instrument;
  EXPECT_EQ(slot.plugin, "sampler");
  // No parameters were passed, yet the new slot holds the sampler's full set.
  EXPECT_EQ(slot.params.size(), 19U);
  ASSERT_TRUE(slot.sample);
  EXPECT_EQ(answer, (Json{{"channels", 2}, {"frames", 4800}, {"name", "Kick"}, {"sample_rate", 48000},
                          {"source", slot.sample->value}, {"track", track(kInst).value}}));
  const auto* source = engine.session().source(*slot.sample);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->frames, 4800U);
  // Adding the source and replacing the instrument make one undo step together.
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Load Sampler Sample"}));
}

TEST_F(MixSampler, SecondLoadKeepsParametersAndTheFirstSource) {
  const auto path = make("tone.wav", "-r 48000 -c 1 -b 16", "0.05");
  const Json first = run("mix.sampler_load", on(kInst, {{"path", path}, {"params", {{"root_note", 48}}}}));
  const Json second = run("mix.sampler_load", on(kInst, {{"path", path}, {"params", {{"loop_mode", 1.6}}}}));
  // Loading the same path twice gives two separate sources, and the first stays in the session
  // although the slot no longer points at it.
  EXPECT_NE(first["source"], second["source"]);
  EXPECT_NE(engine.session().source(davud_model::SourceId{first["source"].get<std::uint64_t>()}), nullptr);
  const auto& params = track_at(kInst).instrument->params;
  // The second load named just `loop_mode`, so the root note set by the first has to survive it.
  EXPECT_EQ(params.at("root_note"), 48.0F);
  // 1.6 is stored as 2: this parameter takes whole steps, whereas `root_note` below keeps 60.4 as
  // given.
  EXPECT_EQ(params.at("loop_mode"), 2.0F);
  run("mix.sampler_load", on(kInst, {{"path", path}, {"params", {{"root_note", 60.4}}}}));
  EXPECT_FLOAT_EQ(track_at(kInst).instrument->params.at("root_note"), 60.4F);
}

TEST_F(MixSampler, RefusalsBeforeTheFileIsRead) {
  // This path is never created. A message about tracks or parameters therefore shows that those
  // checks run before the file is opened.
  const std::string missing = (dir_ / "missing.wav").string();
  struct Case {
    std::size_t track;
    Json params;
    std::string message;
  };
  // A null `params` is refused as the wrong type, not taken as left out. In the case with two
  // parameters `attack` is valid, so one unknown name is enough to refuse the whole load.
  const Case cases[] = {
      {kInst, Json::object(), "`path` required"},
      {kMidi, {{"path", missing}}, "only instrument tracks have a sampler"},
      {kAudioTrack, {{"path", missing}}, "only instrument tracks have a sampler"},
      {kInst, {{"path", missing}, {"params", nullptr}}, "`params` must be an object"},
      {kInst, {{"path", missing}, {"params", {{"volume", 1}, {"attack", 2}}}}, "the sampler has no parameter `volume`"},
      {kInst, {{"path", missing}, {"params", {{"attack", "2"}}}}, "`attack` must be a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("mix.sampler_load", on(c.track, c.params)), bad("mix.sampler_load", c.message));
  // The file itself: a plain message naming it.
  EXPECT_NE(fail("mix.sampler_load", on(kInst, {{"path", missing}})).find("missing.wav"), std::string::npos);
}

TEST_F(MixSampler, FileErrorsArePlainMessages) {
  const auto junk = (dir_ / "Kick.WAV").string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the load reads the file.
  std::ofstream(junk) << "this is not audio at all";
  const std::string message = fail("mix.sampler_load", on(kInst, {{"path", junk}}));
  // The message starts with the bare file name, without its directory.
  EXPECT_TRUE(message.starts_with("Kick.WAV: ")) << message;
  // A 16-bit mono 48 kHz header with an empty data chunk.
  const auto empty = (dir_ / "empty.wav").string();
  const unsigned char header[] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                  1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  std::ofstream(empty, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof(header));
  // The header parses but holds no frames, which is a refusal of its own, apart from the one for
  // junk.
  EXPECT_EQ(fail("mix.sampler_load", on(kInst, {{"path", empty}})), "empty.wav: no audio");
}

TEST_F(MixSampler, LengthLimitCountsSamplesAtTheSessionRate) {
  // At 8 kHz in a 192 kHz session each frame becomes 24 samples: the limit
  // admits 9,600,000 mono frames, so a file a frame or two longer is refused (before it is decoded).
  reset(sampler_session(192'000));
  // Ten minutes of 192 kHz stereo are 600 * 192,000 * 2 = 230,400,000 samples. Divided by 24 that
  // gives 9,600,000 mono frames, or 1,200 s at 8 kHz; the extra 0.0002 s adds 1.6 frames.
  const auto path = make_long("long.wav", 8000, "1200.0002", "-c:a pcm_s16le");
  EXPECT_EQ(fail("mix.sampler_load", on(kInst, {{"path", path}})),
            "long.wav: too long for a sample (ten minutes of 192 kHz stereo at most)");
  // A refused load leaves no source behind.
  EXPECT_TRUE(engine.session().sources.empty());
}

TEST_F(MixSampler, CompressedFilesPastTheLimitAreRefused) {
  // In a 192 kHz session the limit admits 1,200,000 frames of 1 kHz mono
  // (FLAC) or 9,600,000 of 8 kHz mono (MP3); decoding stops once it passes them.
  reset(sampler_session(192'000));
  struct Case {
    const char* file;
    int rate;
    const char* length;
    const char* encode;
  };
  // At 1 kHz each frame becomes 192 samples, so 230,400,000 / 192 = 1,200,000 frames, and 1200.01
  // s is 10 frames over. The MP3 has 1210 * 8000 = 9,680,000 frames, 80,000 over.
  const Case cases[] = {
      {"long.flac", 1000, "1200.01", "-c:a flac"},
      {"long.mp3", 8000, "1210", "-c:a libmp3lame -b:a 32k"},
  };
  for (const Case& c : cases) {
    const std::string path = make_long(c.file, c.rate, c.length, c.encode);
    EXPECT_EQ(fail("mix.sampler_load", on(kInst, {{"path", path}})),
              fmt::format("{}: too long for a sample (ten minutes of 192 kHz stereo at most)", c.file));
    EXPECT_TRUE(engine.session().sources.empty()) << c.file;
  }
}

TEST_F(MixSampler, ShortCompressedFilesLoad) {
  const auto flac = make("Snare.flac", "-r 44100 -c 2 -b 16", "0.1");
  // This WAV is just the input from which ffmpeg encodes the MP3 below.
  const auto wav = make("hat.wav", "-r 44100 -c 1 -b 16", "0.1");
  const auto mp3 = (dir_ / "Hat.mp3").string();
  const auto cmd = fmt::format("ffmpeg -v error -nostdin -y -i '{}' -c:a libmp3lame '{}'", wav, mp3);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "ffmpeg is required: " << cmd;
  for (const auto& [path, name, channels] : {std::tuple{flac, "Snare", 2}, std::tuple{mp3, "Hat", 1}}) {
    const Json answer = run("mix.sampler_load", on(kInst, {{"path", path}}));
    EXPECT_EQ(answer["name"], name);
    EXPECT_EQ(answer["channels"], channels) << name;
    // 0.1 s comes to about 4,800 frames at 48 kHz. The check is a lower bound because an MP3
    // encoder may pad the length.
    EXPECT_GT(answer["frames"].get<std::size_t>(), 4000U) << name;
  }
}

TEST_F(MixSampler, Clear) {
  EXPECT_EQ(fail("mix.sampler_clear", on(kInst, Json::object())),
            bad("mix.sampler_clear", "the track's instrument is not the sampler"));
  // A sampler without a sample can still be cleared: the command succeeds and answers null.
  track_mut(kInst).instrument = Insert::create("sampler");
  EXPECT_EQ(run("mix.sampler_clear", on(kInst, Json::object())), (Json{{"cleared", nullptr}, {"track", track(kInst).value}}));
  // No source with this id was added to the session, so the clear has to work from the id in the
  // slot alone.
  track_mut(kInst).instrument->sample = davud_model::SourceId{42};
  EXPECT_EQ(run("mix.sampler_clear", on(kInst, Json::object())), (Json{{"cleared", 42}, {"track", track(kInst).value}}));
  EXPECT_FALSE(track_at(kInst).instrument->sample);
  EXPECT_EQ(fail("mix.sampler_clear", on(kMidi, Json::object())), bad("mix.sampler_clear", "only instrument tracks have a sampler"));
}

}  // namespace mix_sampler_test
