// file.bounce_stems, file.export_clips and track export through
// Engine::execute: which tracks and clips give files, their names, stems
// that sox mixes back into the mix, and the refusals.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../busy_mix.h"
#include "davud/engine/io/export.h"
#include "export_fixture.h"

namespace export_stems_test {

using namespace export_fixture;

// Exports stems, single clips and tracks from small sessions and checks the files by name, by what
// sox and ffmpeg read back, and by hash. Each test using the fixture starts with a fresh tone
// session and an emptied `dir`. Exports go to subfolders that the command has to create, so an
// empty `dir` after a refusal shows that not even the folder was made. Clip file naming is also
// tested directly, without an engine.
class ExportStems : public EditTest {
 protected:
  ExportStems() : EditTest(tone_session()) {}
  fs::path dir = scratch("export-stems");

  std::string at(const std::string& name) const { return (dir / name).string(); }
  // Keeps the order the command reported, unlike `listing`, which sorts; this is how the tests see
  // that stems come in track order.
  std::vector<std::string> file_names(const Json& files) const {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(fs::path(f.get<std::string>()).filename().string());
    return names;
  }
};

TEST_F(ExportStems, StemsMixedBySoxEqualTheMix) {
  DAVUD_REQUIRE_TOOL("sox");
  DAVUD_REQUIRE_TOOL("ffmpeg");
  // With a fader moved here and a pan on the other track, the stems add up to the mix only if both
  // settings are in them.
  track_mut(0).mixer.volume_db = -3.0F;
  track_mut(1).mixer.pan = {0.4F};
  // Float samples without dither keep rounding and added noise out of the sum, so the tolerance
  // below can be tight.
  const Json stems = run("file.bounce_stems", {{"dir", at("stems")}, {"bit_depth", "32f"}, {"dither", false}});
  // "Fx" is an aux track and gives no stem.
  ASSERT_EQ(file_names(stems.at("files")), (std::vector<std::string>{"Song - Gtr.wav", "Song - Bass.wav"}));
  run("file.bounce_mix", {{"path", at("mix.wav")}, {"bit_depth", "32f"}, {"dither", false}});
  const std::string sum = at("sum.wav");
  // When mixing two inputs sox halves them unless told otherwise; -v 1 adds them at full level.
  // "ok" is printed only if sox succeeds.
  ASSERT_EQ(tools::run("sox -m -v 1 '" + stems["files"][0].get<std::string>() + "' -v 1 '" +
                       stems["files"][1].get<std::string>() + "' '" + sum + "' 2>/dev/null && echo ok").out,
            "ok\n");
  const auto mixed = decoded(sum);
  const auto mix = decoded(at("mix.wav"));
  ASSERT_EQ(mixed.size(), 2U);
  ASSERT_EQ(mix.size(), 2U);
  ASSERT_EQ(mixed[0].size(), static_cast<std::size_t>(kContentEnd));
  // The loop below uses one index for both files, so their lengths must agree first.
  ASSERT_EQ(mix[0].size(), mixed[0].size());
  float worst = 0.0F;
  float loudest = 0.0F;
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t i = 0; i < mix[c].size(); ++i) {
      worst = std::max(worst, std::fabs(mix[c][i] - mixed[c][i]));
      loudest = std::max(loudest, std::fabs(mix[c][i]));
    }
  }
  // Two silent files would match as well; this rules that out.
  EXPECT_GT(loudest, 0.1F);
  // 1e-5 is -100 dB of full scale, which leaves room for rounding in float sums.
  EXPECT_LT(worst, 1e-5F);
}

TEST_F(ExportStems, OnlyPlayingAudioAndInstrumentTracksGiveStemsAndEqualNamesAreNumbered) {
  auto& session = engine.session_mut();
  session.add_track(TrackKind::Audio, ChannelFormat::stereo(), std::string("Muted"));
  // The tone session already holds Gtr, Bass and Fx at 0 to 2, so "Muted" is index 3 and "Off" is
  // 4.
  session.tracks.mut(3).mixer.mute = true;
  session.add_track(TrackKind::Audio, ChannelFormat::stereo(), std::string("Off"));
  session.tracks.mut(4).inactive = true;
  session.add_track(TrackKind::Video, ChannelFormat::stereo(), std::string("Picture"));
  // '/' and '?' both turn into '_' in file names, so this track and the next meet at "Keys_1" and
  // the second gets "-2".
  session.add_track(TrackKind::Instrument, ChannelFormat::stereo(), std::string("Keys/1"));
  session.add_track(TrackKind::Midi, ChannelFormat::stereo(), std::string("Keys?1"));
  session.name = "My:Song";
  const Json result = run("file.bounce_stems", {{"dir", at("stems")}, {"end", 4'800}});
  // The muted, inactive, video and aux tracks are absent; the others come in track order. The ':'
  // of the session name is replaced too.
  EXPECT_EQ(file_names(result.at("files")),
            (std::vector<std::string>{"My_Song - Gtr.wav", "My_Song - Bass.wav", "My_Song - Keys_1.wav",
                                      "My_Song - Keys_1-2.wav"}));
  // '-' sorts before '.', hence "Keys_1-2.wav" ahead of "Keys_1.wav". Comparing the whole folder
  // also shows that no extra file was left.
  EXPECT_EQ(listing(dir / "stems"), (std::vector<std::string>{"My_Song - Bass.wav", "My_Song - Gtr.wav",
                                                              "My_Song - Keys_1-2.wav", "My_Song - Keys_1.wav"}));
}

TEST_F(ExportStems, FormatDepthAndFoldDown) {
  DAVUD_REQUIRE_TOOL("sox");
  DAVUD_REQUIRE_TOOL("flac");
  engine.session_mut().outputs = {davud_model::mixer::OutputPath{"Out 1-6", 0, ChannelFormat::for_channels(6)}};
  struct Case {
    Json params;
    std::string extension;
    std::string encoding;
    std::string channels;
  };
  // An unknown format such as "ogg" gives WAV here, whereas file.bounce_mix refuses it. "bwf" also
  // ends in .wav, and AIFF files end in .aif.
  const Case cases[] = {
      {Json::object(), "wav", "24-bit Signed Integer PCM", "6"},
      {{{"format", "ogg"}}, "wav", "24-bit Signed Integer PCM", "6"},
      {{{"format", "AIFF"}, {"bit_depth", 16}}, "aif", "16-bit Signed Integer PCM", "6"},
      {{{"format", "flac"}, {"fold_down", "stereo"}}, "flac", "24-bit FLAC", "2"},
      {{{"format", "bwf"}, {"bit_depth", "32f"}, {"fold_down", "Stereo"}}, "wav", "32-bit Floating Point PCM", "2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Json params = c.params;
    // A folder for each case keeps its files apart from those of the case before.
    params["dir"] = at("f" + std::to_string(n++));
    params["end"] = 4'800;
    const Json result = run("file.bounce_stems", params);
    ASSERT_EQ(result.at("files").size(), 2U) << c.params.dump();
    for (const auto& file : result.at("files")) {
      const fs::path path = file.get<std::string>();
      EXPECT_EQ(path.extension(), "." + c.extension) << c.params.dump();
      const auto info = sox_info(path);
      EXPECT_EQ(info.count("Sample Encoding") ? info.at("Sample Encoding") : "", c.encoding) << path;
      // The bass track is mono, yet its stem has the six channels of the main output, or two when
      // folded down.
      EXPECT_EQ(info.count("Channels") ? info.at("Channels") : "", c.channels) << path;
      EXPECT_EQ(info.count("samples") ? info.at("samples") : "", "4800") << path;
      if (c.extension == "flac") {
        EXPECT_EQ(tools::run("flac -t -s '" + path.string() + "' >/dev/null 2>&1; echo $?").out, "0\n") << path;
      }
    }
  }
}

TEST_F(ExportStems, StemRefusals) {
  const std::int64_t four_hours = std::int64_t{kRate} * 14'400;
  struct Case {
    Json params;
    std::string error;
  };
  const Case cases[] = {
      {Json::object(), bad("file.bounce_stems", "`dir` required")},
      {{{"dir", at("x")}, {"fold_down", "mono"}}, bad("file.bounce_stems", "unknown fold_down `mono` (use \"stereo\")")},
      {{{"dir", at("x")}, {"start", 0}, {"end", four_hours + 1}}, bad("file.bounce_stems", "bounces are limited to 4 hours")},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("file.bounce_stems", c.params), c.error) << c.params.dump();
  // `listing` names folders as well as files, so "x" itself was not made.
  EXPECT_TRUE(listing(dir).empty()) << "nothing created";
  reset(Session::create("Empty", kRate));
  // Without tracks the command is unavailable as a whole, so the message has another form than the
  // parameter errors above.
  EXPECT_EQ(fail("file.bounce_stems", {{"dir", at("x")}}), "`file.bounce_stems` is not available: the project has no tracks");
}

TEST_F(ExportStems, ClipsAreWrittenOnePerFileWithUniqueNames) {
  DAVUD_REQUIRE_TOOL("sox");
  const ClipId riff = track_at(0).clips()[0].id;
  const ClipId low = track_at(1).clips()[0].id;
  // It shares the name of the first clip but is mono and 4,800 long, so channels and samples tell
  // the two files apart. It starts after "Low" ends at 60,000.
  const ClipId twin = put_clip(1, Clip::audio(engine.session_mut().new_clip_id(), "Riff", kToneB, 0, 90'000, 4'800));
  // 999'999 names no clip; it is passed over and not counted, so `written` is 3.
  const Json result = run("file.export_clips", {{"dir", at("clips")}, {"clips", {riff.value, 999'999, low.value, twin.value}}});
  EXPECT_EQ(result, (Json{{"dir", at("clips")}, {"written", 3}}));
  EXPECT_EQ(listing(dir / "clips"), (std::vector<std::string>{"Low.wav", "Riff-2.wav", "Riff.wav"}));
  struct Expected {
    std::string file, channels, samples;
  };
  for (const Expected& e : {Expected{"Riff.wav", "2", "48000"}, Expected{"Low.wav", "1", "48000"},
                            Expected{"Riff-2.wav", "1", "4800"}}) {
    const auto info = sox_info(dir / "clips" / e.file);
    EXPECT_EQ(info.at("Sample Encoding"), "24-bit Signed Integer PCM") << e.file;
    EXPECT_EQ(info.at("Sample Rate"), "48000") << e.file;
    EXPECT_EQ(info.at("Channels"), e.channels) << e.file;
    EXPECT_EQ(info.at("samples"), e.samples) << e.file;
  }
  // 20 log10(0.25) is -12.04 dB, the peak of the source's louder channel.
  EXPECT_NEAR(sox_peak_db(dir / "clips" / "Riff.wav"), 20.0 * std::log10(0.25), 0.05) << "no fader, no pan";
  // A second call keeps what is there and numbers past it.
  const Json again = run("file.export_clips", {{"dir", at("clips")}, {"clip", riff.value}});
  EXPECT_EQ(again.at("written"), 1);
  // Riff.wav and Riff-2.wav are on disk from the first call, so the next free number is 3.
  EXPECT_TRUE(fs::exists(dir / "clips" / "Riff-3.wav"));
}

TEST_F(ExportStems, AMutedClipExportsWhatElseIsHeardOverItsSpan) {
  DAVUD_REQUIRE_TOOL("sox");
  // 20,000 to 24,800 lies inside "Low", which runs from 12,000 to 60,000 on the same track.
  const ClipId under = put_clip(1, Clip::audio(engine.session_mut().new_clip_id(), "Under", kToneB, 0, 20'000, 4'800));
  // Starts long after the last clip has ended, so nothing else sounds over its span.
  const ClipId alone = put_clip(1, Clip::audio(engine.session_mut().new_clip_id(), "Alone", kToneB, 0, 200'000, 4'800));
  clip_mut(under).muted = true;
  clip_mut(alone).muted = true;
  run("file.export_clips", {{"dir", at("muted")}, {"clips", {under.value, alone.value}}});
  // 4,800 frames hold 11 cycles of 110 Hz, enough to reach the full 0.3, or -10.46 dB. "Riff"
  // sounds on the other track at the same time; mixed in, it would change the peak.
  EXPECT_NEAR(sox_peak_db(dir / "muted" / "Under.wav"), 20.0 * std::log10(0.3), 0.05) << "the overlapping clip plays";
  EXPECT_EQ(sox_peak_db(dir / "muted" / "Alone.wav"), -INFINITY) << "silence";
}

TEST_F(ExportStems, ClipRefusalsWriteNothing) {
  const ClipId riff = track_at(0).clips()[0].id;
  clip_mut(riff).name = "Take";
  // Two channels share 2^29 values, which allows 2^28 = 268,435,456 samples; this is one more. At
  // 48 kHz the limit is 5592.4 s, shown as 5592.
  clip_mut(riff).length = (std::int64_t{1} << 28) + 1;
  const ClipId low = track_at(1).clips()[0].id;
  struct Case {
    Json params;
    std::string error;
  };
  // In the last case the short clip comes first and the folder still stays empty, so the lengths
  // are checked before the first file is written.
  const Case cases[] = {
      {{{"clip", low.value}}, bad("file.export_clips", "`dir` required")},
      {{{"dir", at("c")}, {"clips", Json::array()}}, bad("file.export_clips", "no clips selected")},
      {{{"dir", at("c")}}, bad("file.export_clips", "no clips selected")},
      {{{"dir", at("c")}, {"clips", {low.value, riff.value}}},
       bad("file.export_clips", "`Take` is too long to export (at most 5592 s)")},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("file.export_clips", c.params), c.error) << c.params.dump();
  // Six channels hold 2^29 / 6 = 89,478,485 samples.
  auto& session = engine.session_mut();
  session.add_track(TrackKind::Audio, ChannelFormat::for_channels(6), std::string("Wide"));
  // One sample past the limit for six channels: 89,478,485 / 48,000 = 1864.1 s, shown as 1864.
  const ClipId wide = put_clip(3, Clip::audio(session.new_clip_id(), "W", kToneA, 0, 0, 89'478'486));
  EXPECT_EQ(fail("file.export_clips", {{"dir", at("c")}, {"clips", {low.value, wide.value}}}),
            bad("file.export_clips", "`W` is too long to export (at most 1864 s)"));
  EXPECT_TRUE(listing(dir).empty());
}

TEST(ExportClipNames, NumbersPastFilesThatExistAndNamesGivenInTheCall) {
  const fs::path dir = scratch("clip-names");
  // Empty files are enough, since their names are what matters here.
  for (const char* name : {"Kick.wav", "Kick-2.wav", "Kick-3.wav", "Kick-4.wav", "Hat.wav"}) std::ofstream(dir / name);
  // The link points nowhere, so `fs::exists` would deny it, yet the name is taken and has to be
  // passed over.
  fs::create_symlink(dir / "nowhere", dir / "Snare.wav");
  // Carried from call to call, because a name handed out once must not be given again even while
  // no such file is on disk.
  davud_engine::io::ClipNames names;
  struct Case {
    std::string name, file;
  };
  // Kick finds its plain name and 2 to 4 on disk and takes 5, then 6. Tom is not on disk and gets
  // the plain name first; the second Tom becomes Tom-2, although the test writes no Tom.wav in
  // between.
  for (const Case& c : {Case{"Kick", "Kick-5.wav"}, Case{"Kick", "Kick-6.wav"}, Case{"Tom", "Tom.wav"},
                        Case{"Tom", "Tom-2.wav"}, Case{"Hat", "Hat-2.wav"}, Case{"Snare", "Snare-2.wav"}}) {
    const auto path = davud_engine::io::clip_file(dir, c.name, names);
    ASSERT_TRUE(path.has_value()) << c.name;
    EXPECT_EQ(*path, dir / c.file);
  }
  // Numbering resumes at 10,000, and the next line makes a file with that number: instead of going
  // on to 10,001 the call returns an error.
  names.next["Full"] = 10'000;
  std::ofstream(dir / "Full-10000.wav");
  const auto full = davud_engine::io::clip_file(dir, "Full", names);
  // ASSERT ends the test here if a path came back, because `error()` may be read only from a
  // failed result.
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().display(), dir.string() + ": too many files named Full");
}

TEST_F(ExportStems, ATrackExportSoundsThroughItsStripAloneAndUnmuted) {
  DAVUD_REQUIRE_TOOL("sox");
  auto& gtr = track_mut(0);
  gtr.mixer.volume_db = -6.0F;
  // The track is muted and routed to a hardware output; the file must hold its sound regardless.
  gtr.mixer.mute = true;
  gtr.mixer.output = Route{Route::Hardware{"Out 3-4"}};
  const Json result = run("track.bounce", {{"dir", at("tracks")}, {"tracks", {"Gtr", "Fx"}}});
  // "Fx" is an aux track and gives no file, so the count is 1 for two names.
  ASSERT_EQ(result.at("written"), 1);
  const fs::path file = dir / "tracks" / "Gtr.wav";
  const auto info = sox_info(file);
  EXPECT_EQ(info.at("Sample Encoding"), "24-bit Signed Integer PCM");
  // 48,000 + 2 x 48,000 = 144,000: two seconds follow the end of the clip.
  EXPECT_EQ(info.at("samples"), std::to_string(kClipFrames + 2 * kRate));
  // -12.04 - 6 = -18.04 dB.
  EXPECT_NEAR(sox_peak_db(file), 20.0 * std::log10(0.25) - 6.0, 0.1) << "the fader is heard, the bass is not";
}

// 64-bit FNV-1a of a file's bytes.
std::uint64_t file_hash(const fs::path& path) {
  // Binary mode keeps the bytes as stored on systems that translate line ends.
  std::ifstream in(path, std::ios::binary);
  std::uint64_t hash = 14695981039346656037ULL;
  // Without the cast a negative char would widen with its upper bits set and give another hash.
  // The product wraps modulo 2^64, which unsigned arithmetic guarantees.
  for (char c; in.get(c);) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return hash;
}

// Every bit of the stems of a mix whose buses, send, key, synth and delaying
// strips bear on each stem, as they were written when each stem rendered
// the whole session; dithered and float files alike.
TEST_F(ExportStems, StemsOfABusyMixKeepEveryBit) {
  reset(busy_mix::busy_mix().session);
  struct Case {
    Json params;
    std::vector<std::pair<std::string, std::uint64_t>> files;
  };
  // The hash covers the header as well as the samples, so a change in rounding, dither noise or a
  // header field gives another value. The first case can be compared because dither repeats from
  // run to run. The second starts at 1,000 instead of 0 and holds float samples.
  const Case cases[] = {
      {Json::object(),
       {{"Solo - Lead.wav", 0x985f60c01d51446fULL},
        {"Solo - Kick.wav", 0x233926a37c5d0003ULL},
        {"Solo - Bass.wav", 0xe5f2690288420f23ULL},
        {"Solo - Keys.wav", 0xad08a412939bdb06ULL},
        {"Solo - Choir.wav", 0x92bdb7adb1855287ULL},
        {"Solo - Safe.wav", 0x173804c56f2d8cb2ULL}}},
      {{{"bit_depth", "32f"}, {"start", 1'000}, {"end", 60'000}},
       {{"Solo - Lead.wav", 0x2bd6f033f54a06f5ULL},
        {"Solo - Kick.wav", 0xfbc91ee177132ac5ULL},
        {"Solo - Bass.wav", 0x74c935ac289b3bddULL},
        {"Solo - Keys.wav", 0xdc9d28ddec114278ULL},
        {"Solo - Choir.wav", 0x1f62cac224fa100eULL},
        {"Solo - Safe.wav", 0xc45083c00af4ab4bULL}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    Json params = c.params;
    params["dir"] = at("busy" + std::to_string(n++));
    const Json result = run("file.bounce_stems", params);
    std::vector<std::pair<std::string, std::uint64_t>> files;
    for (const auto& file : result.at("files")) {
      const fs::path path = file.get<std::string>();
      files.emplace_back(path.filename().string(), file_hash(path));
    }
    // Name, order and content are compared in one step.
    EXPECT_EQ(files, c.files) << c.params.dump();
  }
}

}  // namespace export_stems_test
