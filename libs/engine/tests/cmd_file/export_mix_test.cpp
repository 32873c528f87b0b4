// file.bounce_mix through Engine::execute: the rows' texts, formats and
// depths as ffprobe and `flac -t` see them, ranges, sources, fold-down, the
// result against sox, and the refusals that change nothing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"
#include "export_fixture.h"

namespace export_mix_test {

using namespace export_fixture;

// Bounces a small tone session to files and lets ffprobe, flac and sox judge them, so the exporter
// is not measured by its own readers. The fixture is built anew for each test, with the tone
// session and an emptied folder, and `at` turns a file name into a path in that folder. Tests hand
// parameters to `run`, or to `fail` for refusals, then look at the written file, the returned
// JSON, the journal and the undo history.
class ExportMix : public EditTest {
 protected:
  ExportMix() : EditTest(tone_session()) {}
  fs::path dir = scratch("export-mix");

  std::string at(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(ExportMix, RowsCarryTheirTextsAndFlags) {
  struct Row {
    std::string id, label, shortcut, menu, hint;
  };
  const Row rows[] = {
      {"file.bounce_mix", "Export Mix...", "Cmd+Alt+R", "File",
       "{path, format?: wav|aiff|flac|mp3, bit_depth?: 16|24|32f, bitrate?: 128|160|192|224|256|320 (mp3), "
       "sample_rate?: 44100|48000 (mp3), start?, end?, source?: main|bus name, normalize?: false, dither?: true, "
       "fold_down?: stereo}"},
      {"file.bounce_stems", "Export Stems...", "", "",
       "{dir, format?: wav|aiff|flac, bit_depth?: 16|24|32f, start?, end?, dither?: true, fold_down?: stereo}"},
      {"file.export_clips", "Export Clips as Files...", "", "", "{dir, clips?, format?: wav}"},
  };
  for (const Row& r : rows) {
    const auto* spec = davud_engine::cmd::find_command(r.id);
    ASSERT_NE(spec, nullptr) << r.id;
    EXPECT_EQ(spec->label, r.label);
    // A row without a shortcut compares as empty text.
    EXPECT_EQ(spec->shortcut.value_or(""), r.shortcut) << r.id;
    std::string menu;
    // Nested menu titles are joined with '>', as in "A>B"; an empty result means the row sits in
    // no menu.
    for (const auto title : spec->menu) {
      if (!menu.empty()) menu += '>';
      menu += title;
    }
    EXPECT_EQ(menu, r.menu) << r.id;
    EXPECT_EQ(spec->params, r.hint) << r.id;
    // Journaled but not undoable: a run is recorded yet puts nothing on the undo history, which
    // the test of the result confirms.
    EXPECT_TRUE(spec->journaled && !spec->undoable && !spec->view_only) << r.id;
  }
}

TEST_F(ExportMix, FormatComesFromTheParameterOrTheFileNameAsFfprobeSeesIt) {
  DAVUD_REQUIRE_TOOL("ffprobe");
  DAVUD_REQUIRE_TOOL("flac");
  struct Case {
    std::string file;
    Json extra;
    std::string codec;
    std::string rate;
    std::string bits;  // bits_per_raw_sample or bits_per_sample; empty for MP3
  };
  // The parameter wins over the name: song2.FLAC holds big-endian AIFF samples. Upper case is
  // accepted in both places, a name without an extension gives WAV, and m2.bin becomes MP3 through
  // its parameter.
  const Case cases[] = {
      {"song.FLAC", Json::object(), "flac", "48000", "24"},
      {"song2.FLAC", {{"format", "AIFF"}}, "pcm_s24be", "48000", "24"},
      {"take", Json::object(), "pcm_s24le", "48000", "24"},
      {"m.mp3", Json::object(), "mp3", "48000", ""},
      {"m2.bin", {{"format", "MP3"}, {"sample_rate", 44'100}, {"bitrate", 128}}, "mp3", "44100", ""},
  };
  for (const Case& c : cases) {
    Json params = c.extra;
    params["path"] = at(c.file);
    run("file.bounce_mix", params);
    const std::string text = tools::run("ffprobe -v error -select_streams a:0 -show_entries "
                                        "stream=codec_name,sample_rate,channels,duration_ts,bits_per_sample,"
                                        "bits_per_raw_sample,bit_rate -of default=nw=1 '" + at(c.file) + "' 2>/dev/null").out;
    // The newline closes the match, so "channels=2" is not found in "channels=24".
    const auto has = [&](const std::string& entry) { return text.find(entry + "\n") != std::string::npos; };
    EXPECT_TRUE(has("codec_name=" + c.codec)) << c.file << "\n" << text;
    EXPECT_TRUE(has("sample_rate=" + c.rate)) << c.file << "\n" << text;
    EXPECT_TRUE(has("channels=2")) << c.file << "\n" << text;
    // MP3 is coded in blocks of fixed size with padding and has no sample depth, so exact length
    // and bits do not apply.
    if (c.codec == "mp3") continue;
    // 60,000 frames: the bass clip starts at 12,000 and lasts one second.
    EXPECT_TRUE(has("duration_ts=" + std::to_string(kContentEnd))) << c.file << "\n" << text;
    // Which of the two fields carries the depth depends on the codec; for FLAC it is the raw one.
    EXPECT_TRUE(has("bits_per_raw_sample=" + c.bits) || has("bits_per_sample=" + c.bits)) << c.file << "\n" << text;
  }
  // The shell prints flac's exit status; 0 means the file decoded without error.
  EXPECT_EQ(tools::run("flac -t -s '" + at("song.FLAC") + "' >/dev/null 2>&1; echo $?").out, "0\n");
  EXPECT_EQ(tools::ffprobe_entry(at("m2.bin"), "stream=bit_rate"), "128000");
}

TEST_F(ExportMix, BitDepthReadsNumbersAndTexts) {
  DAVUD_REQUIRE_TOOL("sox");
  struct Case {
    std::string file;
    Json depth;
    std::string encoding;
  };
  // 32 means float as a number, as text and as "32f". 20 and the empty text give 24-bit instead of
  // a refusal.
  const Case cases[] = {
      {"d16.wav", 16, "16-bit Signed Integer PCM"},
      {"d16s.wav", "16", "16-bit Signed Integer PCM"},
      {"d32.wav", 32, "32-bit Floating Point PCM"},
      {"d32s.wav", "32", "32-bit Floating Point PCM"},
      {"d32f.wav", "32f", "32-bit Floating Point PCM"},
      {"d24.wav", 24, "24-bit Signed Integer PCM"},
      {"d20.wav", 20, "24-bit Signed Integer PCM"},
      {"dempty.wav", "", "24-bit Signed Integer PCM"},
      {"a16.aiff", 16, "16-bit Signed Integer PCM"},
      {"f16.flac", 16, "16-bit FLAC"},
  };
  for (const Case& c : cases) {
    // With no start the range begins at 0, so 4,800 samples are expected.
    run("file.bounce_mix", {{"path", at(c.file)}, {"bit_depth", c.depth}, {"end", 4'800}});
    const auto info = sox_info(at(c.file));
    // A key that sox did not report becomes empty text, so the check fails with the file's name
    // instead of `at` throwing.
    EXPECT_EQ(info.count("Sample Encoding") ? info.at("Sample Encoding") : "", c.encoding) << c.file;
    EXPECT_EQ(info.count("samples") ? info.at("samples") : "", "4800") << c.file;
  }
}

TEST_F(ExportMix, ResultReportsTheFileAndItsLevelsAsSoxMeasuresThem) {
  DAVUD_REQUIRE_TOOL("sox");
  // Taken before the run, because the checks at the end compare against it.
  const std::size_t journaled = engine.journal().entries().size();
  const bool dirty = engine.is_dirty();
  const Json result = run("file.bounce_mix", {{"path", at("mix.wav")}, {"start", 0}, {"end", 24'000}});
  std::vector<std::string> keys;
  for (const auto& item : result.items()) keys.push_back(item.key());
  // The whole key list is compared in iteration order, here alphabetical, so an added or missing
  // key fails.
  EXPECT_EQ(keys, (std::vector<std::string>{"bytes", "lufs", "notes", "path", "peak_db", "seconds", "true_peak_db"}));
  EXPECT_EQ(result.at("bytes"), fs::file_size(at("mix.wav")));
  EXPECT_EQ(result.at("path"), at("mix.wav"));
  EXPECT_DOUBLE_EQ(result.at("seconds").get<double>(), 0.5);
  // sox prints its peak with two decimals, hence the small tolerance.
  EXPECT_NEAR(result.at("peak_db").get<double>(), sox_peak_db(at("mix.wav")), 0.02);
  EXPECT_TRUE(result.at("lufs").is_number());
  EXPECT_TRUE(result.at("true_peak_db").is_number());
  EXPECT_EQ(result.at("notes"), Json::array());  // every processor ran as it should
  EXPECT_EQ(probed_frames(at("mix.wav")), 24'000);
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_EQ(engine.is_dirty(), dirty) << "an export leaves the document as it was";
  EXPECT_EQ(engine.journal().entries().size(), journaled + 1);
}

TEST_F(ExportMix, WithoutARangeTheWholeProjectIsExportedAndAnEmptyOneIsOneSample) {
  run("file.bounce_mix", {{"path", at("whole.wav")}});
  EXPECT_EQ(probed_frames(at("whole.wav")), kContentEnd);
  reset(Session::create("Empty", kRate));
  // The session has no content to give an end, so the range becomes one frame instead of none.
  const Json result = run("file.bounce_mix", {{"path", at("empty.wav")}});
  EXPECT_EQ(probed_frames(at("empty.wav")), 1);
  // The peak of silence is minus infinity, which JSON cannot hold as a number; -144 is reported
  // instead.
  EXPECT_EQ(result.at("peak_db"), -144.0);
}

TEST_F(ExportMix, SourceAndFoldDownChooseWhatIsRendered) {
  DAVUD_REQUIRE_TOOL("sox");
  auto& session = engine.session_mut();
  const auto sub = session.add_bus("Sub Mix", ChannelFormat::mono());
  session.tracks.mut(1).mixer.output = Route{Route::Bus{sub}};
  // Six main channels let the main mix, its stereo fold-down and the mono bus be told apart by
  // channel count alone.
  session.outputs = {davud_model::mixer::OutputPath{"Out 1-6", 0, ChannelFormat::for_channels(6)}};
  struct Case {
    Json params;
    std::string channels;
  };
  // Case and outer spaces do not matter in the bus name or in "Stereo". A fold_down of "none", ""
  // or 1 leaves six channels, and asking for stereo does not widen the mono bus.
  const Case cases[] = {
      {Json::object(), "6"},
      {{{"fold_down", " Stereo "}}, "2"},
      {{{"fold_down", "none"}}, "6"},
      {{{"fold_down", ""}}, "6"},
      {{{"fold_down", 1}}, "6"},
      {{{"source", "main"}}, "6"},
      {{{"source", "MAIN"}}, "6"},
      {{{"source", ""}}, "6"},
      {{{"source", "sub mix"}}, "1"},
      {{{"source", " SUB MIX "}, {"fold_down", "stereo"}}, "1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Json params = c.params;
    // A new file name for each case keeps an earlier result from being measured by mistake.
    params["path"] = at("source" + std::to_string(n++) + ".wav");
    run("file.bounce_mix", params);
    EXPECT_EQ(sox_info(params["path"].get<std::string>())["Channels"], c.channels) << c.params.dump();
  }
}

TEST_F(ExportMix, RefusalsWriteNothingAndChangeNothing) {
  // 48,000 x 14,400 = 691,200,000 frames; the case below asks for one more.
  const std::int64_t four_hours = std::int64_t{kRate} * 14'400;
  struct Case {
    Json params;
    std::string error;
  };
  const Case cases[] = {
      {Json::object(), bad("file.bounce_mix", "`path` required")},
      {{{"path", 5}}, bad("file.bounce_mix", "`path` required")},
      {{{"path", at("x.wav")}, {"format", "ogg"}},
       bad("file.bounce_mix", "cannot write `ogg` files (supported: wav, wave, bwf, aif, aiff, flac)")},
      {{{"path", at("x.ogg")}}, bad("file.bounce_mix", "cannot write `ogg` files (supported: wav, wave, bwf, aif, aiff, flac)")},
      {{{"path", at("x.wav")}, {"fold_down", "mono"}}, bad("file.bounce_mix", "unknown fold_down `mono` (use \"stereo\")")},
      {{{"path", at("x.wav")}, {"source", "Drums"}}, bad("file.bounce_mix", "unknown bus `Drums`")},
      {{{"path", at("x.wav")}, {"start", 0}, {"end", four_hours + 1}}, bad("file.bounce_mix", "bounces are limited to 4 hours")},
      {{{"path", at("x.mp3")}, {"bitrate", 100}}, ""},
  };
  for (const Case& c : cases) {
    const std::string error = fail("file.bounce_mix", c.params);
    // An empty text means that the refusal itself is what counts and its wording is not compared.
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error) << c.params.dump();
    }
    // Checked after each case, so a leftover file is reported with the parameters that caused it.
    EXPECT_TRUE(listing(dir).empty()) << c.params.dump();
  }
  // Refused runs are not journaled, whereas a successful one adds an entry.
  EXPECT_TRUE(engine.journal().entries().empty());
}

}  // namespace export_mix_test
