// Plug-ins of other makers in the running program: the probe switch, the
// plug-in lists of the control server, and a session with a hosted insert
// that renders, saves and opens again.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "program_fixture.h"

namespace plugin_hosting_test {

using program_test::json;
using program_test::ProgramRun;
using program_test::read_file;
namespace fs = std::filesystem;

// The ids are "vst3:" followed by the 32 hex digits that the probe switch prints as a class's
// second field. The same string serves as the list's id, as the plugin argument of mix.insert and
// as the text searched for in the saved project.
constexpr const char* kGainId = "vst3:DA7D0001000000000000000000000001";
constexpr const char* kSynthId = "vst3:DA7D0002000000000000000000000002";

json call(const std::string& id, const std::string& command, json params) {
  return {{"id", id}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", std::move(params)}}}};
}

// A reply that is no object, or has no result, yields null instead of throwing. Two failed replies
// therefore compare equal, so a comparison of results needs a check of type or content beside it.
// Calling value() on that null does throw.
json result_of(const json& reply) { return reply.is_object() ? reply.value("result", json()) : json(); }

// The config folder lies below dir_, so starts within one test share it: the crash test relies on
// that to carry its Guardian files and logs from one start to the next. hosting_env() returns a
// fresh map that a test may change, for instance to point VST3_PATH at a folder of its own.
class PluginHosting : public program_test::ProgramTest {
 protected:
  std::map<std::string, std::string> hosting_env() const {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
    env["VST3_PATH"] = DAVUD_TEST_VST3_FOLDER;
    return env;
  }
};

// The whole output is compared, so an extra line, another order of the classes or a missing tab
// fails the test. The last field is 0 for the gain and 1 for the synth.
TEST_F(PluginHosting, TheProbeSwitchPrintsOneLinePerClass) {
  // The bundle is named on the command line, so base_env() without VST3_PATH is enough here.
  const ProgramRun run = run_plain({"--vst3-probe", std::string(DAVUD_TEST_VST3_FOLDER) + "/DavudTestVst3.vst3"}, base_env());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "plugin\tDA7D0001000000000000000000000001\tDAVUD Test Gain\tDAVUD Test Works\t1.0.0\tVST 3.7.2\tFx|Dynamics\t0\n"
            "plugin\tDA7D0002000000000000000000000002\tDAVUD Test Synth\tDAVUD Test Works\t1.0.0\tVST 3.7.2\tInstrument|Synth\t1\n");
  // A path that does not exist must end in status 1, which tells a failed probe from a good one
  // without reading the output.
  EXPECT_EQ(run_plain({"--vst3-probe", (dir_ / "none.vst3").string()}, base_env()).status, 1);
}

// A rescan probes the folders; the plain list then answers what it found.
TEST_F(PluginHosting, TheVst3ListShowsTheTestPlugin) {
  // The order matters: the rescan comes first, so the second request, which has no rescan flag,
  // can only repeat what the first one found.
  const ProgramRun run = run_windowed({"--no-audio"}, hosting_env(),
                                      {call("rescan", "engine.vst3_plugins", {{"rescan", true}}),
                                       call("list", "engine.vst3_plugins", json::object())});
  EXPECT_EQ(run.status, 0) << run.err;
  // At least two, not exactly two: run_windowed can return more replies than it was given
  // requests, as the crash test shows with four replies for three. The requested ones come first,
  // in order.
  ASSERT_GE(run.replies.size(), 2u) << run.err;
  // Two null results would pass this line too; the array and size checks that follow rule that
  // out.
  EXPECT_EQ(result_of(run.replies[1]), result_of(run.replies[0]));
  const json list = result_of(run.replies[0]);
  ASSERT_TRUE(list.is_array()) << run.replies[0].dump();
  // Fatal on purpose: list is const, and indexing a const json array past its end is undefined, so
  // the size must hold before list[0] and list[1] are read.
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0]["id"], kGainId);
  EXPECT_EQ(list[0]["name"], "DAVUD Test Gain");
  // The probe line carries "Fx|Dynamics" for this class, while the list answers with the part
  // after the bar.
  EXPECT_EQ(list[0]["category"], "Dynamics");
  EXPECT_EQ(list[1]["id"], kSynthId);
  EXPECT_EQ(list[1]["is_instrument"], true);
  EXPECT_EQ(list[1]["path"], std::string(DAVUD_TEST_VST3_FOLDER) + "/DavudTestVst3.vst3");
}

// A module that crashes while it is probed costs only its own probe child:
// the scan lists the healthy bundle and the program answers the next command.
TEST_F(PluginHosting, ACrashingModuleLeavesTheScanAndTheProgramRunning) {
  const fs::path folder = dir_ / "plugins";
  // Both bundles hold the same binary. The library inside must bear its bundle's name,
  // Healthy.vst3/Contents/x86_64-linux/Healthy.so, so the copy is renamed along with its folder.
  for (const std::string name : {"Healthy", "Crashing"}) {
    const fs::path arch = folder / (name + ".vst3") / "Contents" / "x86_64-linux";
    fs::create_directories(arch);
    fs::copy_file(std::string(DAVUD_TEST_VST3_FOLDER) + "/DavudTestVst3.vst3/Contents/x86_64-linux/DavudTestVst3.so",
                  arch / (name + ".so"));
  }
  auto env = hosting_env();
  env["VST3_PATH"] = folder.string();
  // The variable ends in the name of the second copy, so the two identical binaries behave
  // differently: the checks below expect Healthy to be listed and Crashing to be absent.
  env["DAVUD_TEST_VST3_Crashing"] = "entry-crash";
  const ProgramRun run = run_windowed({"--no-audio"}, env,
                                      {call("rescan", "engine.vst3_plugins", {{"rescan", true}}),
                                       call("inspect", "session.inspect", json::object())});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.replies.size(), 2u) << run.err;
  const json list = result_of(run.replies[0]);
  // Two entries are the gain and the synth of the one healthy bundle, not one entry per bundle;
  // the loop below confirms that both carry its path.
  ASSERT_EQ(list.size(), 2u) << run.replies[0].dump();
  for (const auto& entry : list) EXPECT_EQ(entry["path"], (folder / "Healthy.vst3").string());
  // The inspect request was queued behind the scan, so an ok here means that the program outlived
  // the crash and still answers.
  EXPECT_TRUE(run.replies[1]["ok"].get<bool>()) << run.replies[1].dump();
}

// The hosted gain at half its range takes the tone 6 dB down in the mixdown;
// the reopened project still names the plug-in with its state.
TEST_F(PluginHosting, ASessionWithAHostedInsertRendersSavesAndReopens) {
  // The shell returns 0 only if both tools are found. The check is fatal, so a machine without
  // them reports the missing tool and not a confusing render failure later.
  ASSERT_EQ(std::system("command -v ffprobe >/dev/null && command -v sox >/dev/null"), 0) << "ffprobe and sox are needed";
  const fs::path work = dir_ / "home" / "Songs";
  fs::create_directories(work);
  // One second of stereo sine at 48 kHz with a peak of 0.5, that is 20*log10(0.5) = -6.02 dBFS.
  // The level checks below build on this number. The quotes keep a path with spaces in one piece
  // for the shell.
  const std::string tone =
      "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + (work / "tone.wav").string() + "' synth 1 sine 440 vol 0.5";
  ASSERT_EQ(std::system(tone.c_str()), 0);
  const fs::path project = work / "hosted.kelx";
  const fs::path mix = work / "mix.wav";

  // These requests go out as a batch of their own because the next batch needs the track that the
  // import reply names.
  const std::vector<json> requests = {
      call("scan", "engine.vst3_plugins", {{"rescan", true}}),
      call("new", "session.new", {{"name", "Hosted"}, {"path", project.string()}}),
      call("audio", "file.import_audio", {{"path", (work / "tone.wav").string()}}),
      call("inspect", "session.inspect", json::object()),
  };
  auto env = hosting_env();
  // The program runs on a virtual display whose number -a picks, so parallel runs do not collide.
  // The control port is passed as 0 and the real one is read back through port().
  program_test::Spawned program(dir_, {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1920x1200x24", DAVUD_STUDIO_EXE,
                                       "--control", "0", "--no-audio"},
                                env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const auto made = program_test::converse(*port, requests);
  // The loop and the fixed indices below rely on one reply per request, in the order of the
  // requests.
  ASSERT_EQ(made.size(), requests.size()) << read_file(dir_ / "err.txt");
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(made[i]["ok"].get<bool>()) << made[i].dump();
  // A missing "imported" falls back to an empty array, so the fatal check below reports it before
  // imported[0] is touched.
  const json imported = result_of(made[2]).value("imported", json::array());
  ASSERT_FALSE(imported.empty()) << made[2].dump();
  const json track = imported[0].value("track", json());

  // The replies are read by index further down: 1 and 7 are the bounces before and after the
  // reopen, 3 and 6 the matching inspections. Inserting a request in between shifts them. The
  // first inspection comes after the save, so it shows the session that was written, and quit
  // comes last so that finish() finds a program that is ending.
  const std::vector<json> finishing = {
      call("insert", "mix.insert", {{"track", track}, {"plugin", kGainId}, {"params", {{"100", 0.5}}}}),
      call("bounce", "file.bounce_mix", {{"path", mix.string()}, {"format", "wav"}, {"bit_depth", 24}}),
      call("save", "session.save", json::object()),
      call("saved", "session.inspect", {{"detail", "full"}}),
      call("close", "session.close", json::object()),
      call("open", "session.open", {{"path", project.string()}}),
      call("reopened", "session.inspect", {{"detail", "full"}}),
      call("bounce again", "file.bounce_mix", {{"path", (work / "again.wav").string()}, {"format", "wav"}, {"bit_depth", 24}}),
      {{"id", "quit"}, {"method", "app.quit"}},
  };
  const auto replies = program_test::converse(*port, finishing);
  // The exit status is collected before the replies are checked, so a failed size check can show
  // what the program wrote to its error stream.
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(replies.size(), finishing.size()) << run.err;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_TRUE(replies[i]["ok"].get<bool>()) << finishing[i].dump() << " -> " << replies[i].dump();
  }
  // sox's tone peaks at -6 dBFS; the hosted gain of 0.5 takes 6 dB more.
  EXPECT_NEAR(result_of(replies[1]).value("peak_db", 0.0), -12.04, 0.3) << replies[1].dump();
  // This bounce comes from the reopened project, so it tests that the parameter value came back
  // and not just the plug-in's name. 0.5 * 0.5 = 0.25, and 20*log10(0.25) = -12.04. A reply
  // without peak_db falls back to 0.0, far outside the tolerance.
  EXPECT_NEAR(result_of(replies[7]).value("peak_db", 0.0), -12.04, 0.3) << replies[7].dump();
  // sox judges the file itself: the sine's peak of 0.5 halved by the plug-in.
  const std::string stat_text = [&] {
    std::string out;
    // sox writes its statistics to the error stream, hence 2>&1; -n discards the audio. If the
    // pipe cannot be opened the text stays empty and the search below fails the test.
    FILE* pipe = popen(("/usr/bin/sox '" + mix.string() + "' -n stat 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) pclose(pipe);
    return out;
  }();
  const auto at = stat_text.find("Maximum amplitude:");
  ASSERT_NE(at, std::string::npos) << stat_text;
  // 18 is the length of "Maximum amplitude:"; stod skips the blanks after it and stops at the end
  // of the number.
  EXPECT_NEAR(std::stod(stat_text.substr(at + 18)), 0.25, 0.01) << stat_text;
  const std::string saved_text = read_file(project);
  EXPECT_NE(saved_text.find(kGainId), std::string::npos);
  json saved = result_of(replies[3]);
  json reopened = result_of(replies[6]);
  // These keys describe the running session and are left out of the comparison. Everything else in
  // the full inspection, the insert and its parameters included, must match exactly.
  for (const char* runtime : {"undo", "redo", "transport"}) {
    saved.erase(runtime);
    reopened.erase(runtime);
  }
  EXPECT_EQ(reopened, saved);
}

// CLAP plug-ins are hosted in this process: the list finds the test plug-in
// in CLAP_PATH (and stays cached until a rescan), an insert of it is heard in
// the mixdown, and the session keeps it through a save and a reopen.
TEST_F(PluginHosting, TheTestClapPluginIsListedInsertedHeardSavedAndReopened) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path work = dir_ / "home" / "Songs";
  fs::create_directories(work);
  const std::string tone = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + (work / "tone.wav").string() +
                           "' synth 0.5 sine 440 vol 0.5";
  ASSERT_EQ(std::system(tone.c_str()), 0);
  const fs::path project = work / "hosted.kelx";

  // base_env() without VST3_PATH: this test needs no VST3 folder, only the CLAP_PATH set below.
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // A copy of the test plug-in in a folder of this test's own, so that it can be taken away.
  const fs::path plugin_folder = dir_ / "clap";
  fs::create_directories(plugin_folder);
  fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", plugin_folder / "TestClap.clap");
  env["CLAP_PATH"] = plugin_folder.string();
  program_test::Spawned program(dir_, {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE, "--control", "0",
                         "--no-audio"},
                  env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");

  // The first request has no rescan flag, so a fresh config folder must already lead to a search.
  // The second forces one and has to give the same list in the same order.
  const std::vector<json> listing = {
      call("list", "engine.clap_plugins", json::object()),
      call("relist", "engine.clap_plugins", {{"rescan", true}}),
      call("new", "session.new", {{"name", "Hosted"}, {"path", project.string()}}),
      call("audio", "file.import_audio", {{"path", (work / "tone.wav").string()}}),
  };
  const std::vector<json> listed = program_test::converse(*port, listing);
  ASSERT_EQ(listed.size(), listing.size()) << read_file(dir_ / "err.txt");
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_TRUE(listed[i].value("ok", false)) << listing[i].dump() << " -> " << listed[i].dump();
  }
  const json plugins = result_of(listed[0]);
  ASSERT_TRUE(plugins.is_array()) << listed[0].dump();
  // The synth comes first in the list and the gain second, which is why the gain is read from
  // index 1.
  ASSERT_EQ(plugins.size(), 2U) << plugins.dump();
  const json gain = plugins[1];
  EXPECT_EQ(gain["id"], "clap:org.davud.test-clap");
  EXPECT_EQ(gain["plugin_id"], "org.davud.test-clap");
  EXPECT_EQ(gain["name"], "Test Gain");
  EXPECT_EQ(gain["vendor"], "Davud Tests");
  EXPECT_EQ(gain["category"], "Reverb");
  EXPECT_EQ(gain["is_instrument"], false);
  EXPECT_EQ(gain["path"], (plugin_folder / "TestClap.clap").string());
  EXPECT_EQ(plugins[0]["id"], "clap:org.davud.test-clap-synth");
  EXPECT_EQ(plugins[0]["is_instrument"], true);
  EXPECT_EQ(result_of(listed[1]), plugins);
  const json imports = result_of(listed[3]).value("imported", json::array());
  ASSERT_FALSE(imports.empty()) << listed[3].dump();
  const json track = imports[0]["track"];

  const fs::path dry = work / "dry.wav";
  const fs::path wet = work / "wet.wav";
  const fs::path again = work / "again.wav";
  // All three mixdowns must share format and bit depth, since their peaks are compared with
  // tolerances down to 1e-6.
  const auto bounce = [](const std::string& id, const fs::path& path) {
    return call(id, "file.bounce_mix", {{"path", path.string()}, {"format", "wav"}, {"bit_depth", 24}});
  };
  // The dry bounce has to come before the insert: it is the reference against which the effect of
  // the plug-in is measured.
  const std::vector<json> mixing = {
      bounce("dry", dry),
      call("insert", "mix.insert", {{"track", track}, {"plugin", "clap:org.davud.test-clap"}, {"params", {{"0", 0.5}}}}),
      bounce("wet", wet),
      call("save", "session.save", json::object()),
      call("saved", "session.inspect", {{"detail", "full"}}),
      call("close", "session.close", json::object()),
      call("open", "session.open", {{"path", project.string()}}),
      call("reopened", "session.inspect", {{"detail", "full"}}),
      bounce("again", again),
  };
  const std::vector<json> replies = program_test::converse(*port, mixing);

  // Without a rescan the list is the one found first, even when the bundle is gone.
  fs::remove(plugin_folder / "TestClap.clap");
  // Sent only after the mixing replies are in and the bundle is deleted, so the reopen above still
  // found it on disk. The plain request must come before the rescan, which empties the list.
  const std::vector<json> closing = {
      call("cached", "engine.clap_plugins", json::object()),
      call("rescanned", "engine.clap_plugins", {{"rescan", true}}),
      {{"id", "quit"}, {"method", "app.quit"}},
  };
  const std::vector<json> closed = program_test::converse(*port, closing);
  // The program is brought to its end before the replies are judged, so a failing check below does
  // not cut the quit short.
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(replies.size(), mixing.size()) << run.err;
  ASSERT_EQ(closed.size(), closing.size()) << run.err;
  EXPECT_EQ(result_of(closed[0]), plugins);
  // Compared with an empty array, not just tested for emptiness: a failed rescan would give null
  // and must not pass.
  EXPECT_EQ(result_of(closed[1]), json::array());
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_TRUE(replies[i].value("ok", false)) << mixing[i].dump() << " -> " << replies[i].dump();
  }
  EXPECT_EQ(result_of(replies[1])["plugin"], "clap:org.davud.test-clap");

  // The insert halves the signal: 6 dB less at the peak, before and after the reopen.
  const double dry_peak = result_of(replies[0]).value("peak_db", -200.0);
  // The fallback of -200 dB keeps a missing peak from looking like a valid one: the dry check
  // would fail first, and a lost wet peak would miss dry - 6.02.
  const double wet_peak = result_of(replies[2]).value("peak_db", -200.0);
  const double again_peak = result_of(replies[8]).value("peak_db", -200.0);
  EXPECT_NEAR(dry_peak, -6.02, 0.1) << replies[0].dump();
  // Measured against the dry bounce instead of a fixed -12.04, so the tolerance can be tighter:
  // any offset of the mixdown itself cancels out.
  EXPECT_NEAR(wet_peak, dry_peak - 6.02, 0.05) << replies[2].dump();
  EXPECT_NEAR(again_peak, wet_peak, 1e-6) << replies[8].dump();

  // sox reads the same level from the files.
  const auto sox_peak = [](const fs::path& path) {
    std::string out;
    FILE* pipe = popen(("/usr/bin/sox '" + path.string() + "' -n stat 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) pclose(pipe);
    const auto at = out.find("Maximum amplitude:");
    // -1.0 stands for no reading. If neither file can be read, the halving check compares -1.0
    // with -0.5 and fails, so the marker cannot slip through.
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + 18));
  };
  EXPECT_NEAR(sox_peak(wet), sox_peak(dry) / 2.0, 1e-3);
  EXPECT_NEAR(sox_peak(again), sox_peak(wet), 1e-6);

  json saved = result_of(replies[4]);
  json reopened = result_of(replies[7]);
  // Unlike the VST3 tests, this one also leaves "dirty" out of the comparison.
  for (const char* runtime : {"undo", "redo", "transport", "dirty"}) {
    saved.erase(runtime);
    reopened.erase(runtime);
  }
  EXPECT_EQ(reopened, saved);
  // Equality alone would also hold if both inspections lacked the insert; this line makes sure
  // that the plug-in is in there.
  EXPECT_NE(saved.dump().find("clap:org.davud.test-clap"), std::string::npos) << saved.dump();
}

#ifdef DAVUD_TEST_VEK_BUNDLE
// The project's own effect as any other maker's plug-in: found in a folder of
// VST3_PATH, inserted with its output trim at -6 dB, rendered, saved and
// reopened; the reopened session renders the same file, and its trim still acts.
TEST_F(PluginHosting, VekIsListedAndItsSessionRendersSavesAndReopens) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  constexpr const char* kVekId = "vst3:ABCDEF019182FAEB4272736B56656B31";
  constexpr const char* kOutputTrim = "873633987";  // normalized: 0 is -12 dB, 1 is +12 dB
  const fs::path folder = dir_ / "vek-plugins";
  fs::create_directories(folder);
  // A link is enough, since the bundle is a folder. The list is expected to report the path of the
  // link, not that of its target.
  fs::create_directory_symlink(DAVUD_TEST_VEK_BUNDLE, folder / "VEK.vst3");
  const fs::path work = dir_ / "home" / "Songs";
  fs::create_directories(work);
  const std::string tone =
      "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + (work / "tone.wav").string() + "' synth 1 sine 440 vol 0.25";
  ASSERT_EQ(std::system(tone.c_str()), 0);
  const fs::path project = work / "vek.kelx";
  const fs::path mix = work / "mix.wav";
  const fs::path again = work / "again.wav";
  auto bounce = [](const std::string& id, const fs::path& path) {
    return call(id, "file.bounce_mix", {{"path", path.string()}, {"format", "wav"}, {"bit_depth", 24}});
  };

  auto env = hosting_env();
  // Replaces the test plug-ins' folder, so that the scan finds this one bundle and the list has
  // exactly one entry.
  env["VST3_PATH"] = folder.string();
  program_test::Spawned program(dir_, {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1920x1200x24", DAVUD_STUDIO_EXE,
                                       "--control", "0", "--no-audio"},
                                env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const std::vector<json> requests = {
      call("scan", "engine.vst3_plugins", {{"rescan", true}}),
      call("new", "session.new", {{"name", "Hosted VEK"}, {"path", project.string()}}),
      call("audio", "file.import_audio", {{"path", (work / "tone.wav").string()}}),
  };
  const auto made = program_test::converse(*port, requests);
  ASSERT_EQ(made.size(), requests.size()) << read_file(dir_ / "err.txt");
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(made[i]["ok"].get<bool>()) << made[i].dump();
  const json list = result_of(made[0]);
  ASSERT_TRUE(list.is_array() && list.size() == 1u) << made[0].dump();
  EXPECT_EQ(list[0]["id"], kVekId);
  EXPECT_EQ(list[0]["name"], "VEK");
  EXPECT_EQ(list[0]["vendor"], "Brask Audio");
  EXPECT_EQ(list[0]["version"], "1.0.4");
  EXPECT_EQ(list[0]["category"], "Dynamics");
  EXPECT_EQ(list[0]["is_instrument"], false);
  EXPECT_EQ(list[0]["path"], (folder / "VEK.vst3").string());
  const json imported = result_of(made[2]).value("imported", json::array());
  ASSERT_FALSE(imported.empty()) << made[2].dump();
  const json track = imported[0].value("track", json());

  // The trim spans 24 dB: 0.25 * 24 - 12 = -6 dB at the insert, and 0.5 gives 0 dB. The trim is
  // changed only after the second inspection and second bounce, so it disturbs neither comparison.
  // Slot 0 addresses the insert in the reopened session, which shows that its parameters can still
  // be moved. Replies 1, 7 and 9 are the bounces.
  const std::vector<json> finishing = {
      call("insert", "mix.insert", {{"track", track}, {"plugin", kVekId}, {"params", {{kOutputTrim, 0.25}}}}),
      bounce("bounce", mix),
      call("save", "session.save", json::object()),
      call("saved", "session.inspect", {{"detail", "full"}}),
      call("close", "session.close", json::object()),
      call("open", "session.open", {{"path", project.string()}}),
      call("reopened", "session.inspect", {{"detail", "full"}}),
      bounce("bounce again", again),
      call("trim", "mix.insert_param", {{"track", track}, {"slot", 0}, {"param", kOutputTrim}, {"value", 0.5}}),
      bounce("louder", work / "louder.wav"),
      {{"id", "quit"}, {"method", "app.quit"}},
  };
  const auto replies = program_test::converse(*port, finishing);
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(replies.size(), finishing.size()) << run.err;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_TRUE(replies[i]["ok"].get<bool>()) << finishing[i].dump() << " -> " << replies[i].dump();
  }
  // A healthy plug-in renders in every bounce: nothing is set aside or bypassed.
  for (const std::size_t bounced : {1U, 7U, 9U}) {
    EXPECT_EQ(result_of(replies[bounced]).value("notes", json::array()), json::array()) << finishing[bounced].dump();
  }
  // sox judges the renders: the two of the same session differ by silence, and
  // once the tone has settled the trim at 0 dB is 6 dB above the one at -6 dB.
  const auto sox_stat = [](const std::string& arguments, const std::string& field) {
    // The caller passes the inputs, the -n output and any effects; stat is appended as the last
    // effect, so it measures what a preceding trim leaves.
    std::string out;
    FILE* pipe = popen(("/usr/bin/sox " + arguments + " stat 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) pclose(pipe);
    const auto at = out.find(field + ":");
    // Needed beside the -1.0 below: the silence check asks for a value under 1e-4, which -1.0
    // would satisfy.
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + field.size() + 1));
  };
  const std::string quoted_mix = "'" + mix.string() + "'";
  // The second file is mixed in with its sign flipped, so equal samples cancel to zero. The
  // explicit volumes also keep sox from scaling the inputs down as it does when mixing without
  // them.
  EXPECT_LT(sox_stat("-m -v 1 " + quoted_mix + " -v -1 '" + again.string() + "' -n", "Maximum amplitude"), 1e-4);
  // Only the second half of the one-second tone is measured, which leaves out the settling at its
  // start. The run of blanks in the field name must match sox's own column layout.
  const double tone_rms = sox_stat("'" + (work / "tone.wav").string() + "' -n trim 0.5", "RMS     amplitude");
  const double mix_rms = sox_stat(quoted_mix + " -n trim 0.5", "RMS     amplitude");
  const double louder_rms = sox_stat("'" + (work / "louder.wav").string() + "' -n trim 0.5", "RMS     amplitude");
  // Guards the division and the logarithm below, and catches the -1.0 marker.
  ASSERT_GT(mix_rms, 0.0);
  EXPECT_GT(mix_rms, tone_rms / 8.0);  // the tone came through
  EXPECT_NEAR(20.0 * std::log10(louder_rms / mix_rms), 6.0, 0.3) << tone_rms << " " << mix_rms << " " << louder_rms;
  // The two fallbacks differ on purpose: if both replies lacked peak_db, 0.0 against 1.0 would
  // still fail.
  EXPECT_NEAR(result_of(replies[7]).value("peak_db", 0.0), result_of(replies[1]).value("peak_db", 1.0), 0.01);
  EXPECT_NE(read_file(project).find(kVekId), std::string::npos);
  json saved = result_of(replies[3]);
  json reopened = result_of(replies[6]);
  for (const char* runtime : {"undo", "redo", "transport"}) {
    saved.erase(runtime);
    reopened.erase(runtime);
  }
  EXPECT_EQ(reopened, saved);
}
#endif

// A plug-in that crashes the program while the player loads it is set aside
// at the next start: the same session then opens without it, and the program
// runs on although the module still misbehaves.
TEST_F(PluginHosting, APluginCrashingThePlayerIsSetAsideAtTheNextStart) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path work = dir_ / "home" / "Songs";
  fs::create_directories(work);
  const std::string tone =
      "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + (work / "tone.wav").string() + "' synth 0.2 sine 440 vol 0.5";
  ASSERT_EQ(std::system(tone.c_str()), 0);
  const fs::path project = work / "guarded.kelx";
  const fs::path guardian_folder = dir_ / "cfg" / "Guardian";
  // Counts the .watch files in the Guardian folder. With the error_code overload a folder that
  // does not exist yet gives an empty walk, so the count is 0 and nothing is thrown.
  const auto watch_files = [&] {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(guardian_folder, error)) {
      count += entry.path().extension() == ".watch";
    }
    return count;
  };

  // Without a player nothing is loaded live: the session is made safely.
  auto env = hosting_env();
  {
    // The braces end this program's lifetime before the next start uses the same config folder and
    // project.
    program_test::Spawned program(dir_, {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE,
                                         "--control", "0", "--no-audio"},
                                  env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
    const auto made = program_test::converse(
        *port, {call("scan", "engine.vst3_plugins", {{"rescan", true}}),
                call("new", "session.new", {{"name", "Guarded"}, {"path", project.string()}}),
                call("audio", "file.import_audio", {{"path", (work / "tone.wav").string()}})});
    ASSERT_EQ(made.size(), 3U) << read_file(dir_ / "err.txt");
    const json imported = result_of(made[2]).value("imported", json::array());
    ASSERT_FALSE(imported.empty()) << made[2].dump();
    const auto saved = program_test::converse(
        *port, {call("insert", "mix.insert", {{"track", imported[0]["track"]}, {"plugin", kGainId}}),
                call("save", "session.save", json::object()),
                {{"id", "quit"}, {"method", "app.quit"}}});
    const ProgramRun run = program.finish();
    // Fatal, because the starts below only mean something if this one saved the project and ended
    // normally.
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(saved.size(), 3U) << run.err;
    EXPECT_TRUE(saved[0].value("ok", false)) << saved[0].dump();
    EXPECT_TRUE(saved[1].value("ok", false)) << saved[1].dump();
  }
  // A start that ends normally must leave no watch file; this is the baseline for the count after
  // the crash.
  EXPECT_EQ(watch_files(), 0U);

  // The player loads the insert and the module crashes the program there.
  env["DAVUD_TEST_VST3"] = "init-crash";
  // No --no-audio this time, so the player runs and loads the insert. The variable stays set in
  // env for the following start too. The replies are not checked, since the crash may cut them
  // off.
  const ProgramRun crashed = run_windowed({}, env, {call("scan", "engine.vst3_plugins", {{"rescan", true}}),
                                                    call("open", "session.open", {{"path", project.string()}})});
  // A start that found the plug-in set aside already says why in the log of
  // the start before it (kept beside the current one).
  const auto earlier_log = [&] { return read_file(dir_ / "cfg" / "logs" / "davud-studio.1.log"); };
  EXPECT_NE(crashed.status, 0) << crashed.err << "\nthe start before it logged:\n" << earlier_log();
  EXPECT_EQ(watch_files(), 1U) << "the crash leaves its watch file behind";

  // Next start: the plug-in is set aside, so the same session opens and the program answers.
  const ProgramRun next = run_windowed({}, env, {call("scan", "engine.vst3_plugins", {{"rescan", true}}),
                                                 call("open", "session.open", {{"path", project.string()}}),
                                                 call("inspect", "session.inspect", json::object())});
  EXPECT_EQ(next.status, 0) << next.err;
  // One reply more than the three requests; the requested ones are at 0 to 2.
  ASSERT_EQ(next.replies.size(), 4U) << next.err;
  // Both classes are still listed: setting a plug-in aside affects its loading, not the scan, and
  // this kind of crash does not strike during the probe.
  EXPECT_EQ(result_of(next.replies[0]).size(), 2U) << next.replies[0].dump();
  EXPECT_TRUE(next.replies[1].value("ok", false)) << next.replies[1].dump();
  EXPECT_TRUE(next.replies[2].value("ok", false)) << next.replies[2].dump();
  EXPECT_NE(next.err.find(std::string(kGainId) + ": set aside"), std::string::npos) << next.err;
  // The start that sets the plug-in aside must also clear the watch file, and may not leave a new
  // one.
  EXPECT_EQ(watch_files(), 0U);
}

}  // namespace plugin_hosting_test
