// The Export Mix form: the extension rule (only an audio extension is
// replaced, any other dot stays part of the name), the file type's effects on
// the path and the real-time switch, a picked file choosing the type, the
// parameters Export hands over, the range shown, and the form driven through
// the toolkit's event queue until the export job has written a file that
// ffprobe, `flac -t` and sox judge.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/export_mix.h"
#include "davud/ui/frame/hosts_jobs.h"
#include "davud/ui/jobs/bounce.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/sound_app.h"
#include "form_frames.h"

namespace export_mix_test {

namespace fs = std::filesystem;
namespace dl = davud_ui::dialogs;
namespace hosts = davud_ui::frame;
using davud_audio_io::FileFormat;
using Json = nlohmann::ordered_json;

// Collects what the command writes to standard output; a caller that wants standard error too adds
// 2>&1 to the command. The status is the raw value from pclose, and it stays untouched when the
// pipe cannot be opened.
std::string shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int code = pclose(pipe);
  if (status != nullptr) *status = code;
  return out;
}

// The redirection swallows the path that command -v prints, so the output is exactly "yes" and a
// newline when the tool exists and empty when it does not.
bool have(const std::string& tool) { return shell("command -v " + tool + " >/dev/null 2>&1 && echo yes") == "yes\n"; }

// Empties the folder before handing it out, so a file left by an earlier run cannot pass for this
// run's export.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(ExportExtension, OnlyAnAudioExtensionIsReplaced) {
  struct Case {
    std::string typed;
    FileFormat format;
    std::string sent;
  };
  // In "Take 1.5 final" the text after the dot is no audio extension, so .wav is appended instead
  // of replacing it. "Mix.FLAC" shows that case is ignored, and "/music/take.v2/Song" that a dot
  // in a folder name does not count. A name that is nothing but ".wav" has no extension to
  // replace, so it becomes ".wav.flac".
  const Case cases[] = {
      {"Take 1.5 final", FileFormat::Wav, "Take 1.5 final.wav"},
      {"Mix.flac", FileFormat::Wav, "Mix.wav"},
      {"Mix.FLAC", FileFormat::Aiff, "Mix.aif"},
      {"mix", FileFormat::Flac, "mix.flac"},
      {"mix.wav", FileFormat::Mp3, "mix.mp3"},
      {"mix.wav", FileFormat::Wav, "mix.wav"},
      {"Song.ogg", FileFormat::Flac, "Song.flac"},
      {"Song.aiff", FileFormat::Wav, "Song.wav"},
      {"notes.txt", FileFormat::Wav, "notes.txt.wav"},
      {"v2.0", FileFormat::Flac, "v2.0.flac"},
      {"/music/take.v2/Song", FileFormat::Aiff, "/music/take.v2/Song.aif"},
      {"/music/take.v2/Song.wav", FileFormat::Flac, "/music/take.v2/Song.flac"},
      {"/music/.wav", FileFormat::Flac, "/music/.wav.flac"},
  };
  for (const Case& c : cases) EXPECT_EQ(dl::with_audio_extension(c.typed, c.format), c.sent) << c.typed;
}

TEST(ExportExtension, TheExtensionIsWhatFollowsTheNamesLastDot) {
  struct Case {
    std::string path;
    std::optional<std::string> extension;
  };
  // A leading dot starts no extension, so ".hidden" gives nullopt. A trailing dot does: "end."
  // gives an empty string, which is not the same as having none.
  const Case cases[] = {
      {"song.wav", "wav"}, {"a.tar.gz", "gz"},   {".hidden", std::nullopt}, {"..", std::nullopt},
      {"dir.d/name", std::nullopt}, {"name", std::nullopt}, {"Take 1.5 final", "5 final"}, {"end.", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dl::file_extension(c.path), c.extension) << c.path;
}

TEST(ExportFileType, AChangeMovesTheAudioExtensionAndAcrossMp3TheRealTimeSwitch) {
  struct Case {
    FileFormat from;
    bool real_time;
    std::string path;
    FileFormat to;
    bool real_time_after;
    std::string path_after;
  };
  // Going to MP3 turns real time off and leaving MP3 turns it on; between the other types the
  // switch keeps its value. Choosing MP3 again changes nothing, so a switch the user turned back
  // on survives. A path without an audio extension stays as typed: "song" gets its extension from
  // export_params, not here.
  const Case cases[] = {
      {FileFormat::Wav, true, "song.wav", FileFormat::Mp3, false, "song.mp3"},
      {FileFormat::Mp3, false, "song.mp3", FileFormat::Flac, true, "song.flac"},
      {FileFormat::Wav, false, "song.wav", FileFormat::Aiff, false, "song.aif"},
      {FileFormat::Flac, true, "song.flac", FileFormat::Wav, true, "song.wav"},
      {FileFormat::Mp3, true, "song", FileFormat::Mp3, true, "song"},
      {FileFormat::Wav, true, "song", FileFormat::Mp3, false, "song"},
      {FileFormat::Wav, true, "Take 1.5 final", FileFormat::Flac, true, "Take 1.5 final"},
  };
  for (const Case& c : cases) {
    dl::Bounce form;
    form.format = c.from;
    form.real_time = c.real_time;
    form.path = c.path;
    dl::change_file_type(form, c.to);
    EXPECT_EQ(form.format, c.to) << c.path;
    EXPECT_EQ(form.real_time, c.real_time_after) << c.path;
    EXPECT_EQ(form.path, c.path_after);
  }
}

TEST(ExportFileType, APickedFileWithAWritableExtensionChoosesTheType) {
  struct Case {
    std::string chosen;
    FileFormat before;
    FileFormat after;
  };
  // The extensions .WAVE and .bwf both choose WAV. A picked .mp3 or .ogg leaves the type as it
  // was, and so does a path whose only dot is in a folder name, such as "/m.wav/take". Wherever a
  // type must be chosen, the form starts with a different one, so an untouched form cannot pass.
  const Case cases[] = {
      {"/m/take.aiff", FileFormat::Wav, FileFormat::Aiff}, {"/m/take.WAVE", FileFormat::Flac, FileFormat::Wav},
      {"/m/take.bwf", FileFormat::Mp3, FileFormat::Wav},   {"/m/take.flac", FileFormat::Wav, FileFormat::Flac},
      {"/m/take.mp3", FileFormat::Flac, FileFormat::Flac}, {"/m/take.ogg", FileFormat::Aiff, FileFormat::Aiff},
      {"/m/take", FileFormat::Aiff, FileFormat::Aiff},     {"/m.wav/take", FileFormat::Flac, FileFormat::Flac},
  };
  for (const Case& c : cases) {
    dl::Bounce form;
    form.format = c.before;
    dl::take_chosen_path(form, c.chosen);
    EXPECT_EQ(form.path, c.chosen);
    EXPECT_EQ(form.format, c.after) << c.chosen;
  }
}

TEST(ExportParams, EachFileTypeSendsItsOwnKeys) {
  dl::Bounce pcm;
  pcm.path = "/out/Song Mix";
  pcm.format = FileFormat::Flac;
  pcm.bit_depth = "16";
  pcm.dither = true;
  pcm.normalize = true;
  pcm.real_time = false;
  // Comparing the dumped text also pins the order of the keys, because ordered_json keeps them as
  // inserted. It shows as well that no bitrate or sample_rate key is sent for FLAC.
  EXPECT_EQ(dl::export_params(pcm).dump(), Json({{"path", "/out/Song Mix.flac"},
                                                 {"format", "flac"},
                                                 {"bit_depth", "16"},
                                                 {"normalize", true},
                                                 {"dither", true},
                                                 {"real_time", false}})
                                               .dump());
  pcm.format = FileFormat::Aiff;
  pcm.bit_depth = "32f";  // held from elsewhere: sent as it is, never dithered
  const Json aiff = dl::export_params(pcm);
  EXPECT_EQ(aiff["format"], "aif");
  EXPECT_EQ(aiff["path"], "/out/Song Mix.aif");
  EXPECT_EQ(aiff["bit_depth"], "32f");
  // The form's own dither flag is still true from the FLAC half, so this false comes from the 32f
  // depth.
  EXPECT_EQ(aiff["dither"], false);

  dl::Bounce mp3;
  mp3.path = "mix.wav";
  mp3.format = FileFormat::Mp3;
  mp3.bitrate = 192;
  mp3.sample_rate = 48000;
  // Set on purpose: the expected object has no dither key, since an MP3 sends bitrate and
  // sample_rate in place of bit_depth and dither. Real time stays at the form's default of true
  // because the format was assigned directly, without change_file_type.
  mp3.dither = true;
  EXPECT_EQ(dl::export_params(mp3).dump(), Json({{"path", "mix.mp3"},
                                                 {"format", "mp3"},
                                                 {"bitrate", 192},
                                                 {"sample_rate", 48000},
                                                 {"normalize", false},
                                                 {"real_time", true}})
                                               .dump());
}

TEST(ExportParams, BytesThatAreNotUnicodeAreReplacedAndABlankPathRefused) {
  dl::Bounce form;
  // The byte 0xFF cannot occur in UTF-8. It becomes U+FFFD, the bytes EF BF BD, before the path
  // goes into the JSON, and the default type then adds .wav.
  form.path = "/out/mix\xFF";
  EXPECT_EQ(dl::export_params(form)["path"], "/out/mix\xEF\xBF\xBD.wav");
  for (const char* blank : {"", " ", " \t "}) {
    form.path = blank;
    EXPECT_FALSE(dl::export_enabled(form)) << '"' << blank << '"';
  }
  // Spaces around a name do not make the path blank; one other character is enough to enable
  // Export.
  form.path = " a ";
  EXPECT_TRUE(dl::export_enabled(form));
}

TEST(ExportRange, TheSelectionOrTheWholeProjectInWholeSeconds) {
  auto session = davud_model::session::Session::create("Song", 48000);
  auto shown = dl::export_range(session);
  EXPECT_EQ(shown.name, "The whole project");
  EXPECT_EQ(shown.length, "0:00") << "an empty project is one sample long";
  struct Case {
    std::int64_t start;
    std::int64_t end;
    std::string length;
  };
  // At 48000 samples a second, 2,971,200 samples are 61.9 s and show as 1:01, while 47,999 samples
  // fall one short of a second and show as 0:00. Minutes do not roll over into hours, so an hour
  // reads 60:00. A start before zero counts towards the length: -48,000 to 48,000 is 2 s.
  const Case cases[] = {{0, 2'971'200, "1:01"},  // 61.9 s, truncated
                        {48'000, 48'000 + 47'999, "0:00"},
                        {0, 48'000LL * 3600, "60:00"},
                        {-48'000, 48'000, "0:02"}};
  for (const Case& c : cases) {
    session.edit.selection = {c.start, c.end};
    shown = dl::export_range(session);
    EXPECT_EQ(shown.name, "The selection");
    EXPECT_EQ(shown.length, c.length) << c.start << ".." << c.end;
  }
}

// The form on the windowless toolkit.
class ExportForm : public ::testing::Test {
 protected:
  davud_ui::SoundApp app{davud_engine::Engine{davud_model::session::Session::create("Song", 48000)}, nullptr, {}};
  // Holds a reference to app, so it has to be declared after it; members are destroyed in reverse
  // order.
  form_frames::FormFrames ui{app};

  // The export form must be open: std::get throws for any other dialog. The reference points into
  // the pending dialog, so it shows what clicks and typing change, and it is fetched anew for each
  // check because closing the form ends its life.
  dl::Bounce& form() { return std::get<dl::Bounce>(*app.dialogs->pending); }
  void open() {
    ASSERT_TRUE(app.dialogs->open_for_command(app.core, "file.bounce_mix"));
    ui.frame();
    ui.frame();
  }
};

TEST_F(ExportForm, OpensWithTheDefaultsAndEveryRow) {
  open();
  ASSERT_EQ(app.dialogs->open_name(), "bounce");
  // The suggested name is the session's name "Song" followed by " Mix" and the default type's
  // extension, inside some folder.
  EXPECT_TRUE(form().path.ends_with("/Song Mix.wav")) << form().path;
  EXPECT_EQ(form().format, FileFormat::Wav);
  EXPECT_EQ(form().bit_depth, "24");
  EXPECT_TRUE(form().real_time);
  for (const char* shown : {"File", "WAV", "AIFF", "FLAC", "MP3", "16-bit", "24-bit", "Normalize to -0.1 dBFS",
                            "Dither (TPDF)", "Render in Real Time"}) {
    EXPECT_TRUE(ui.node(shown)) << shown;
  }
  EXPECT_FALSE(ui.node("32-bit float")) << "FLAC cannot hold it: never offered here";
  EXPECT_FALSE(ui.node("Browse\xE2\x80\xA6")) << "no picker in this run";
  EXPECT_TRUE(ui.node("24-bit")->selected);
  EXPECT_TRUE(ui.node("WAV")->selected);
}

TEST_F(ExportForm, MpThreeShowsItsRatesFromTheNextFrameAndDimsDither) {
  open();
  ASSERT_TRUE(ui.click("MP3"));
  EXPECT_EQ(form().format, FileFormat::Mp3);
  EXPECT_FALSE(form().real_time) << "an MP3 renders as fast as it can";
  EXPECT_TRUE(form().path.ends_with("/Song Mix.mp3")) << form().path;
  // The click changed the type while its own frame was being drawn; one more frame is needed
  // before the rates are announced and the bit depths are gone.
  ui.frame();
  for (const char* shown : {"128 kbps", "320 kbps", "44.1 kHz", "48 kHz"}) EXPECT_TRUE(ui.node(shown)) << shown;
  EXPECT_FALSE(ui.node("24-bit"));
  EXPECT_FALSE(ui.node("Dither (TPDF)")->enabled);
  // The result of click() says that the widget was drawn, not that it reacted, so it is true for a
  // dimmed switch too.
  ASSERT_TRUE(ui.click("Dither (TPDF)"));
  EXPECT_FALSE(form().dither) << "a dimmed switch takes no clicks";
  ASSERT_TRUE(ui.click("192 kbps"));
  EXPECT_EQ(form().bitrate, 192U);
}

TEST_F(ExportForm, EnterWithABlankPathDoesNothingAndEscapeExportsNothing) {
  open();
  // No click comes first: the path field already has the keyboard after open(), and retype selects
  // its whole text before typing.
  ui.retype("   ");
  // Stops here if the spaces did not reach the form; otherwise the checks below would run against
  // the default path, for which Export is enabled.
  ASSERT_EQ(form().path, "   ");
  ui.key(ImGuiKey_Enter);
  EXPECT_EQ(app.dialogs->open_name(), "bounce") << "Export is disabled";
  EXPECT_FALSE(app.long_jobs->exporting);
  ui.click_action();
  EXPECT_EQ(app.dialogs->open_name(), "bounce") << "a disabled Export takes no clicks";
  ui.key(ImGuiKey_Escape);
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_FALSE(app.long_jobs->exporting);
}

// A tone a quarter of full scale, exported normalised to FLAC through the
// form: the file is whole, 16-bit at the project's rate, and peaks at -0.1 dBFS.
TEST_F(ExportForm, ANormalisedFlacExportIsJudgedByTheTools) {
  if (!have("sox") || !have("ffprobe") || !have("flac")) GTEST_SKIP() << "sox, ffprobe and flac judge the export";
  const fs::path dir = scratch("export-form-flac");
  // Starts as a failure, since shell() leaves it alone when the command cannot be started.
  int status = -1;
  // A volume of 0.25 peaks near -12 dBFS, so a file peaking at -0.1 dBFS can only have come
  // through the normalising step.
  shell("sox -n -r 48000 -c 2 -b 24 '" + (dir / "tone.wav").string() + "' synth 1.5 sine 440 vol 0.25 2>&1", &status);
  ASSERT_EQ(status, 0);
  const auto imported = app.run("file.import_audio", Json{{"path", (dir / "tone.wav").string()}});
  ASSERT_TRUE(imported.has_value()) << imported.error();

  open();
  // Typed before the clicks, while the field still has the keyboard. The name has a dot but no
  // audio extension, so the export must append .flac and keep "1.5 final" whole.
  ui.retype((dir / "Take 1.5 final").c_str());
  ASSERT_TRUE(ui.click("FLAC"));
  ASSERT_TRUE(ui.click("16-bit"));
  ASSERT_TRUE(ui.click("Normalize to -0.1 dBFS"));
  ASSERT_TRUE(ui.click("Render in Real Time"));
  EXPECT_FALSE(form().real_time);
  ui.key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending);
  ASSERT_TRUE(app.long_jobs->exporting) << app.status;
  // The job advances one step per call, as it would frame by frame. The bound turns a job that
  // does not finish into a failed assertion instead of a hang.
  for (int step = 0; step < 100'000 && app.long_jobs->exporting; ++step)
    davud_ui::bounce::step(app.core, hosts::jobs_host(app));
  ASSERT_FALSE(app.long_jobs->exporting);
  const fs::path file = dir / "Take 1.5 final.flac";
  ASSERT_TRUE(fs::exists(file)) << app.status;

  shell("flac -t -s '" + file.string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0);
  // With nw=1 ffprobe prints plain key=value lines without section markers, so each expected line
  // can be searched for whatever order they come in.
  const std::string probed = shell("ffprobe -v error -select_streams a:0 -show_entries "
                                   "stream=codec_name,sample_rate,channels,bits_per_raw_sample -of default=nw=1 '" +
                                   file.string() + "'");
  for (const char* line : {"codec_name=flac", "sample_rate=48000", "channels=2", "bits_per_raw_sample=16"}) {
    EXPECT_NE(probed.find(line), std::string::npos) << line << " in " << probed;
  }
  // The stats effect of sox reports on standard error, hence the redirection.
  const std::string stats = shell("sox '" + file.string() + "' -n stats 2>&1");
  const auto at = stats.find("Pk lev dB");
  ASSERT_NE(at, std::string::npos) << stats;
  // The label "Pk lev dB" is 9 characters long. std::stod skips the blanks after it and stops at
  // the end of the first number, which is the overall column ahead of the ones for each channel.
  const double peak = std::stod(stats.substr(at + 9));
  EXPECT_NEAR(peak, -0.1, 0.05) << stats;
}

}  // namespace export_mix_test
