// Audio import through Engine::execute: files made by sox and ffmpeg imported
// as ffprobe describes them, the target and position rules, offers decoded
// ahead of the command, and failures that leave the session as it was.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../audio-io/tests/tools.h"
#include "../cmd_edit/edit_fixture.h"
#include "davud/dsp/offline/resample.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/import.h"
#include "davud/model/source.h"

namespace import_audio_test {

using namespace edit_fixture;
namespace fs = std::filesystem;
namespace tools = davud_audio_io::test_tools;
namespace import = davud_engine::io::import;

constexpr std::string_view kId = "file.import_audio";

class ImportAudio : public EditTest {
 protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / "import_audio" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // A file made by a shell command that writes to the path in place of {}.
  std::string make(const std::string& name, const std::string& command) {
    const std::string path = (dir_ / name).string();
    std::string line = command;
    // Only the first {} is replaced, and the path goes in within single quotes for the shell. A
    // command without {} makes replace throw, since find then returns npos.
    line.replace(line.find("{}"), 2, "'" + path + "'");
    // A function that returns a value cannot use ASSERT, so after a failed command the test goes
    // on with a path that may not exist.
    EXPECT_EQ(tools::run(line + " 2>&1").status, 0) << line;
    return path;
  }
  // The defaults give 22,050 frames, which become 24,000 at the session's 48 kHz. A second call
  // with the same name overwrites the file, and the test of offers depends on that.
  std::string sox_tone(const std::string& name, int rate = 44'100, int channels = 2, double seconds = 0.5) {
    return make(name, "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 {} synth " +
                          std::to_string(seconds) + " sine 440 vol 0.5");
  }
  const davud_model::source::Source& source(std::uint64_t id) const {
    // The lookup result is dereferenced unchecked, so the id must belong to a source in the
    // session, such as one taken from an import's result.
    return *engine.session().source(SourceId{id});
  }
  const davud_model::track::Track& track_of(std::uint64_t id) const {
    // As with sources, the id has to exist: an empty track index is not caught here.
    return engine.session().tracks[*engine.session().track_index(TrackId{id})];
  }
  fs::path dir_;
};

// What ffprobe says a file holds, and the frames that holds at 48 kHz.
struct Probed {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  // Counted at the file's own rate. The import test converts it with resampled_length before
  // comparing it with the session's frames.
  std::uint64_t frames = 0;
};

Probed probe(const std::string& path) {
  auto stream = tools::ffprobe_stream(path);
  Probed out;
  // std::stoul throws on text that is not a number, so a field ffprobe could not fill ends the
  // test instead of passing as zero.
  out.rate = static_cast<std::uint32_t>(std::stoul(stream["sample_rate"]));
  out.channels = static_cast<std::uint16_t>(std::stoul(stream["channels"]));
  // duration_ts counts units of the stream's time base, which is one sample for the WAV, FLAC and
  // AIFF files used here, so it can serve as a frame count.
  out.frames = std::stoull(stream["duration_ts"]);
  return out;
}

TEST_F(ImportAudio, FilesOfSoxAndFfmpegComeInAsFfprobeReportsThem) {
  DAVUD_REQUIRE_TOOL("sox");
  DAVUD_REQUIRE_TOOL("ffmpeg");
  DAVUD_REQUIRE_TOOL("ffprobe");
  struct Case {
    std::string name;
    std::string command;
    davud_audio_io::FileFormat format;
  };
  // Together the cases cover rates below, at and above the session's, and 1, 2, 4 and 10 channels.
  // For example drums.WAV holds 0.7 s at 44.1 kHz, which is 30,870 frames, and comes in as 33,600.
  // Its upper-case extension must still be recognised.
  const std::vector<Case> cases = {
      {"drums.WAV", "sox -n -r 44100 -c 2 -b 24 -t wav {} synth 0.7 sine 220 vol 0.5", davud_audio_io::FileFormat::Wav},
      {"pad.flac", "sox -n -r 96000 -c 1 -b 16 {} synth 0.3 pinknoise vol 0.3", davud_audio_io::FileFormat::Flac},
      {"keys.aiff", "sox -n -r 48000 -c 4 -b 16 {} synth 0.25 sine 330 vol 0.4", davud_audio_io::FileFormat::Aiff},
      {"bass.wav", "ffmpeg -v error -nostdin -y -f lavfi -i sine=f=110:r=22050:d=0.4 -ac 1 -c:a pcm_f32le {}",
       davud_audio_io::FileFormat::Wav},
      {"wide.wav",
       "ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:r=48000:d=0.2 -filter_complex "
       "\"[0]asplit=10[a0][a1][a2][a3][a4][a5][a6][a7][a8][a9];"
       "[a0][a1][a2][a3][a4][a5][a6][a7][a8][a9]amerge=inputs=10\" -c:a pcm_s16le {}",
       davud_audio_io::FileFormat::Wav},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const std::string path = make(c.name, c.command);
    const Probed probed = probe(path);
    // Read after the reset and before the import, because the import draws its three ids starting
    // from this value.
    const std::uint64_t counter = engine.session().next_id;
    const Json result = run(kId, {{"path", path}});
    ASSERT_EQ(result["imported"].size(), 1U);
    const Json& placed = result["imported"][0];
    // Ids are drawn source, track, clip.
    EXPECT_EQ(placed["source"], counter);
    EXPECT_EQ(placed["track"], counter + 1);
    EXPECT_EQ(placed["clip"], counter + 2);
    const std::uint64_t frames = davud_dsp::offline::resampled_length(probed.frames, probed.rate, kRate);
    EXPECT_EQ(placed["frames"], frames);
    EXPECT_EQ(placed["channels"], probed.channels);
    const auto& added = source(placed["source"]);
    EXPECT_EQ(added.name, import::file_stem_of(c.name));
    // The source still points at the imported file itself, and is marked unsaved.
    EXPECT_EQ(added.path, path);
    EXPECT_EQ(added.sample_rate, kRate);
    EXPECT_EQ(added.channels, probed.channels);
    EXPECT_EQ(added.frames, frames);
    EXPECT_EQ(added.format, c.format);
    EXPECT_TRUE(added.unsaved);
    // Fatal on purpose: the next line dereferences what the pool returns for this id.
    ASSERT_TRUE(engine.session().pool.contains(added.id));
    EXPECT_EQ(engine.session().pool.get(added.id)->channel_count(), probed.channels);
    const auto& track = track_of(placed["track"]);
    EXPECT_EQ(track.name, added.name);
    EXPECT_EQ(track.kind, TrackKind::Audio);
    // Up to 8 channels the track takes the layout of the count; more go to stereo.
    EXPECT_EQ(track.format, davud_model::mixer::ChannelFormat::for_channels(probed.channels));
    ASSERT_EQ(track.clips().size(), 1U);
    const Clip& clip = track.clips()[0];
    EXPECT_EQ(clip.name, added.name);
    EXPECT_EQ(clip.start, 0);
    EXPECT_EQ(clip.length, static_cast<std::int64_t>(frames));
    EXPECT_EQ(clip.audio_source(), added.id);
    // The import leaves an undo entry under this label, and it must be the latest one.
    EXPECT_EQ(engine.undo_history().back(), "Audio...");
  }
}

TEST_F(ImportAudio, BroadcastWaveTimeStampMovesToTheSessionRate) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  const std::string path = make("stamped.wav",
                                "ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:r=44100:d=0.2 -write_bext 1 "
                                "-metadata time_reference=44100 -c:a pcm_s16le {}");
  const Json result = run(kId, {{"path", path}});
  // The stamp of 44,100 samples at 44.1 kHz is one second, which is 48,000 samples at the
  // session's rate.
  EXPECT_EQ(source(result["imported"][0]["source"]).time_reference, 48'000U);
}

TEST(ImportTimeReference, ConvertsRoundingToNearestAndSaturates) {
  struct Case {
    std::uint64_t t;
    std::uint32_t file_rate, session_rate;
    std::uint64_t want;
  };
  // The last row scales the largest 64-bit value by 96, which cannot fit, so the result stays at
  // the maximum instead of wrapping round. The row with rate 0 has no ratio to convert by and
  // passes through unchanged.
  const Case cases[] = {
      {44'100, 44'100, 48'000, 48'000},
      {1, 44'100, 48'000, 1},            // 1.088 rounds down
      {3, 96'000, 48'000, 2},            // 1.5 rounds up
      {12'345, 0, 48'000, 12'345},       // unknown rate: as stored
      {12'345, 48'000, 48'000, 12'345},  // same rate
      {~std::uint64_t{0}, 8'000, 768'000, ~std::uint64_t{0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import::time_reference_at(c.t, c.file_rate, c.session_rate), c.want)
        << c.t << " " << c.file_rate << " -> " << c.session_rate;
  }
}

TEST_F(ImportAudio, ListedPathsComeInOrderEachOnANewTrackAtTheStart) {
  DAVUD_REQUIRE_TOOL("sox");
  const std::string a = sox_tone("a.wav"), b = sox_tone("b.wav"), c = sox_tone("c.wav");
  // The 7 is not a string and is skipped without an error. The single `path` is taken after
  // everything in `paths`, so c comes last although JSON objects have no order of their own.
  const Json result = run(kId, {{"paths", Json::array({a, 7, b})}, {"path", c}, {"at", -100}});
  ASSERT_EQ(result["imported"].size(), 3U);
  const std::vector<std::string> want = {"a", "b", "c"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& track = track_of(result["imported"][i]["track"]);
    EXPECT_EQ(track.name, want[i]);
    EXPECT_EQ(track.clips()[0].start, 0);  // a negative `at` is the project start
  }
  // Three tracks from the fixture plus one new track for each imported file.
  EXPECT_EQ(engine.session().tracks.size(), 6U);
}

TEST_F(ImportAudio, WithoutNewTracksFilesGoOntoTheFirstSelectedAudioTrackAndCutEachOther) {
  DAVUD_REQUIRE_TOOL("sox");
  const TrackId midi = add_track(TrackKind::Midi, "M");
  // The MIDI track stands first in the selection, so the import has to pass over it to reach B,
  // the first audio track.
  edit_mut().selected_tracks = {midi, track(1)};
  const std::string first = sox_tone("first.wav", 48'000, 2, 1.0);
  const std::string second = sox_tone("second.wav", 48'000, 2, 0.5);
  run(kId, {{"path", first}, {"new_tracks", false}, {"at", 1000}});
  run(kId, {{"path", second}, {"new_tracks", false}, {"at", 1000}});
  EXPECT_EQ(engine.session().tracks.size(), 4U);
  // The first file covers 1000 to 49,000. The second covers 1000 to 25,000 and cuts away that part
  // of the first, which is left starting at 25,000 with 24,000 frames.
  EXPECT_EQ(extents(1), (std::vector<Extent>{{1000, 24'000}, {25'000, 24'000}}));
  // The clips are in order of start, so the newer one comes first.
  EXPECT_EQ(clip(track_at(1).clips()[0].id).name, "second");
}

TEST_F(ImportAudio, AnExplicitTrackByNameTakesTheFile) {
  DAVUD_REQUIRE_TOOL("sox");
  const std::string path = sox_tone("x.wav");
  // Naming a track is enough to keep the file off a new one, with no need for `new_tracks: false`.
  // The position is given in seconds here, and 1.0 becomes kRate samples.
  const Json result = run(kId, {{"path", path}, {"track", "C"}, {"at", {{"seconds", 1.0}}}});
  EXPECT_EQ(result["imported"][0]["track"], track(2).value);
  EXPECT_EQ(track_at(2).clips()[0].start, kRate);
}

TEST_F(ImportAudio, RefusalsLeaveTheSessionAsItWas) {
  DAVUD_REQUIRE_TOOL("sox");
  const std::string good = sox_tone("good.wav");
  // The file opens like a WAV but has no usable chunks after that, so the failure comes from
  // decoding and not from a missing file.
  const std::string junk = make("junk.wav", "printf 'RIFF....WAVEjunkjunkjunk' > {}");
  // A WAV header with an empty data chunk.
  const std::string empty = make("empty.wav",
                                 "printf 'RIFF\\044\\000\\000\\000WAVEfmt \\020\\000\\000\\000\\001\\000\\001\\000"
                                 "\\200\\273\\000\\000\\000\\167\\001\\000\\002\\000\\020\\000"
                                 "data\\000\\000\\000\\000' > {}");
  const std::string folder = (dir_ / "folder.wav").string();
  // A folder with an audio extension: the name alone must not get it as far as the decoder.
  fs::create_directories(folder);
  const std::string missing = (dir_ / "missing.wav").string();
  const TrackId master = add_track(TrackKind::Master, "Master");
  const TrackId keys = add_track(TrackKind::Midi, "Keys");
  struct Case {
    Json params;
    std::string prefix;  // the error text starts with this
  };
  // Only the start of each message is compared, because the rest of some, such as the one for a
  // missing file, comes from the system or the decoder. The lists that mix good and bad files put
  // the failure in different places, so the reported one has to follow list order and not which
  // decode finishes first.
  const std::vector<Case> cases = {
      {Json::object(), bad(kId, "`path` or `paths` required")},
      {{{"paths", Json::array({1, 2})}}, bad(kId, "`path` or `paths` required")},
      {{{"path", good}, {"new_tracks", false}},
       bad(kId, "`new_tracks: false` needs `track` or a selected audio track")},
      {{{"path", good}, {"track", "Nope"}}, bad(kId, "no track named `Nope`")},
      {{{"path", good}, {"track", master.value}}, bad(kId, "audio files go on audio tracks")},
      {{{"path", good}, {"track", keys.value}, {"at", 1000}}, bad(kId, "audio files go on audio tracks")},
      {{{"path", good}, {"at", "garbage"}}, bad(kId, "cannot parse position `garbage`")},
      {{{"path", folder}}, folder + ": not a regular file"},
      {{{"path", missing}}, missing + ": "},
      {{{"path", empty}}, "empty.wav: no audio"},
      {{{"path", junk}}, "junk.wav: "},
      // The first file would import; the second fails, and neither stays.
      {{{"paths", Json::array({good, junk})}}, "junk.wav: "},
      // Files decoded side by side: the failure told is the first in the list's order.
      {{{"paths", Json::array({good, empty, good, junk})}}, "empty.wav: no audio"},
      {{{"paths", Json::array({junk, good, empty, good, good})}}, "junk.wav: "},
      {{{"paths", Json::array({good, good, good, good, good, missing})}}, missing + ": "},
  };
  for (const Case& c : cases) {
    const std::string shown = fail(kId, c.params);
    EXPECT_EQ(shown.substr(0, c.prefix.size()), c.prefix) << c.params.dump() << " gave " << shown;
  }
  // The session is not reset between cases, so a source left behind by any one of them would still
  // be here.
  EXPECT_TRUE(engine.session().sources.empty());
}

TEST_F(ImportAudio, AnOfferAtTheSessionRateIsTakenOnceInsteadOfDecodingAgain) {
  DAVUD_REQUIRE_TOOL("sox");
  const std::string path = sox_tone("offered.wav", 44'100, 1, 0.5);
  auto offer = import::decode_import(path, kRate);
  ASSERT_TRUE(offer.has_value()) << offer.error().display();
  EXPECT_EQ(offer->path, davud_engine::io::file_key(path));
  // An offer keeps the whole file name with its extension, whereas an imported source is named by
  // the stem.
  EXPECT_EQ(offer->name, "offered.wav");
  EXPECT_EQ(offer->sample_rate, kRate);
  // Taken before the offer is moved into the engine, since afterwards there is no way to reach the
  // audio through it.
  const auto* offered_audio = offer->audio.get();
  engine.offer_import(std::move(*offer));
  // The new file would give 12,000 frames and the offered audio has 24,000, so the frame count
  // tells which of the two an import used.
  sox_tone("offered.wav", 48'000, 1, 0.25);  // the file changes after it was offered
  const Json first = run(kId, {{"path", path}});
  EXPECT_EQ(first["imported"][0]["frames"], 24'000U);  // what was offered
  const SourceId id{first["imported"][0]["source"].get<std::uint64_t>()};
  EXPECT_EQ(engine.session().pool.get(id).get(), offered_audio);  // shared, not copied
  // Taking the offer removes it. That is why the second import of the same path reads the file as
  // it now is.
  EXPECT_TRUE(engine.offered_imports().empty());
  const Json second = run(kId, {{"path", path}});
  EXPECT_EQ(second["imported"][0]["frames"], 12'000U);  // decoded again
}

TEST_F(ImportAudio, AnOfferDecodedAtAnotherRateIsLeftAndTheFileDecodedAgain) {
  DAVUD_REQUIRE_TOOL("sox");
  const std::string path = sox_tone("rate.wav", 44'100, 1, 0.5);
  // Decoded at 44.1 kHz while the session runs at 48 kHz, so the path matches but the audio cannot
  // be used as it stands.
  auto offer = import::decode_import(path, 44'100);
  ASSERT_TRUE(offer.has_value());
  engine.offer_import(std::move(*offer));
  const Json result = run(kId, {{"path", path}});
  // The offer holds 22,050 frames. Getting 24,000 shows that the file was decoded afresh for the
  // session's rate.
  EXPECT_EQ(result["imported"][0]["frames"], 24'000U);
  // An offer that does not fit is not used up; it stays in the list.
  EXPECT_EQ(engine.offered_imports().size(), 1U);
}

TEST(ImportAtRate, RefusesWhatWouldPassTheLimitOverAllChannels) {
  struct Case {
    std::size_t channels, frames;
    std::uint32_t from, to;
    std::uint64_t limit;
    bool fits;
  };
  // The limit counts samples after resampling, summed over the channels. 501 frames in stereo are
  // 1002 and too many, and so are 501 mono frames doubled from 24 to 48 kHz. In the last row,
  // going from rate 1 to 2 turns 1000 frames into 2000, one more than 1999.
  const Case cases[] = {
      {2, 500, 48'000, 48'000, 1000, true},   // exactly the limit
      {2, 501, 48'000, 48'000, 1000, false},  // one frame over in stereo ...
      {1, 501, 48'000, 48'000, 1000, true},   // ... is fine in mono
      {1, 500, 24'000, 48'000, 1000, true},   // doubled by the rate
      {1, 501, 24'000, 48'000, 1000, false},
      {1, 1000, 0, 2, 1999, false},           // a rate of 0 counts as 1
  };
  for (const Case& c : cases) {
    auto buffer = davud_audio_io::AudioBuffer::make(c.from, c.channels, c.frames);
    const auto out = import::at_rate(std::move(buffer), c.to, c.limit);
    EXPECT_EQ(out.has_value(), c.fits) << c.channels << "x" << c.frames << " " << c.from << "->" << c.to;
    // The row with rate 0 is refused and so never gets in here, which keeps resampled_length from
    // being called with a source rate of 0.
    if (out) {
      EXPECT_EQ(out->sample_rate, c.to);
      EXPECT_EQ(out->frames(), davud_dsp::offline::resampled_length(c.frames, c.from, c.to));
    }
  }
}

TEST_F(ImportAudio, DecodingStopsOnceTheAudioPassesTheLimit) {
  DAVUD_REQUIRE_TOOL("sox");
  struct Case {
    std::string name;
    std::string command;
  };
  // PCM through our own reader, FLAC through the decoding library: both stop.
  const std::vector<Case> cases = {
      {"long.wav", "sox -n -r 24000 -c 2 -b 16 {} synth 2 sine 440"},
      {"long.flac", "sox -n -r 24000 -c 2 -b 16 {} synth 2 sine 440"},
  };
  for (const Case& c : cases) {
    const auto bytes = tools::read_file(make(c.name, c.command));
    // 2 s of stereo at 24 kHz is 192,000 samples at 48 kHz.
    const auto refused = import::decode_import_bytes(c.name, bytes, kRate, 191'999);
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error().display(), c.name + ": file is too large to import");
    // One sample more than the refused limit is enough, so the limit itself is still allowed.
    const auto fits = import::decode_import_bytes(c.name, bytes, kRate, 192'000);
    ASSERT_TRUE(fits.has_value()) << c.name << ": " << fits.error().display();
    // The 192,000 samples are spread over two channels, which leaves 96,000 frames.
    EXPECT_EQ(fits->audio->frames(), 96'000U);
  }
}

TEST(ImportNames, PathTextsGiveNameStemAndExtension) {
  struct Case {
    std::string path;
    // An absent value and an empty one differ: "name." has a dot with nothing after it, so its
    // extension is empty, while ".hidden" has no extension at all because its leading dot belongs
    // to the stem.
    std::optional<std::string> name, stem, extension;
  };
  const std::vector<Case> cases = {
      {"/a/b/drums.WAV", "drums.WAV", "drums", "WAV"},
      {"a.b.c", "a.b.c", "a.b", "c"},
      {"name.", "name.", "name", ""},
      {".hidden", ".hidden", ".hidden", std::nullopt},
      {"dir/sub/", "sub", "sub", std::nullopt},
      {"dir/..", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import::file_name_of(c.path), c.name) << c.path;
    EXPECT_EQ(import::file_stem_of(c.path), c.stem) << c.path;
    EXPECT_EQ(import::file_extension_of(c.path), c.extension) << c.path;
  }
  // A path that ends in ".." has no file name, so the display name falls back to a fixed word.
  EXPECT_EQ(import::import_display_name("dir/.."), "Audio");
  // The byte 0xff never occurs in valid UTF-8, so this name cannot be shown as text and gets the
  // same fallback.
  EXPECT_EQ(import::import_display_name("dir/\xff.wav"), "Audio");
}

TEST(ImportSourcePaths, RenderedSourcesTakeTheFirstFreeNumber) {
  struct Case {
    std::vector<std::string> taken;
    std::string name, want;
  };
  // Numbering starts at 2 and stops at the first gap: x and x-2 are taken, so x-3 is used even
  // though x-4 exists. Only an exact path blocks a name, so neither kick-02.wav nor Kick.wav
  // stands in the way of kick.wav. For take.1 the part after the dot is dropped first, and the
  // result then meets take.wav.
  const std::vector<Case> cases = {
      {{"Audio Files/x.wav", "Audio Files/x-2.wav", "Audio Files/x-4.wav"}, "x", "Audio Files/x-3.wav"},
      {{"Audio Files/kick-02.wav"}, "kick", "Audio Files/kick.wav"},
      {{"Audio Files/Kick.wav"}, "kick", "Audio Files/kick.wav"},
      {{"Audio Files/take.wav"}, "take.1", "Audio Files/take-2.wav"},  // named by the stem
  };
  for (const Case& c : cases) {
    // Each case needs its own session, or paths taken in an earlier case would change the number
    // found.
    Session session = Session::create("S", kRate);
    for (const std::string& path : c.taken) {
      davud_model::source::Source taken;
      // The id is drawn from the session's own counter, so the source added later cannot receive
      // the same one.
      taken.id = SourceId{session.alloc()};
      taken.path = path;
      session.sources.push_back(taken);
    }
    auto buffer = davud_audio_io::AudioBuffer::make(kRate, 1, 10);
    const auto id = import::add_source(session, c.name, std::move(buffer), std::nullopt);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(session.source(*id)->path, c.want) << c.name;
  }
}

}  // namespace import_audio_test
