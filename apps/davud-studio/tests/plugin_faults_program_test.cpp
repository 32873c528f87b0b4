// Plug-ins of other makers run inside the program, so one that crashes,
// aborts or hangs while the program calls it takes the program with it. Each
// fault of the table is met as a user meets it, in the real program driven
// through its control server, with the plug-in's stored state in a saved
// project: the start that meets the fault may die; the next start lives,
// names the plug-in and the step, opens the project with the instance
// bypassed, plays, bounces, saves and autosaves, keeping the stored state as
// it was; once the maker's mended release is installed, Allow Again brings
// the instance back with that state.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "jack_server.h"
#include "program_fixture.h"

namespace plugin_faults_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
using program_test::ui;
namespace fs = std::filesystem;

enum class Format { Clap, Vst3 };
// What the user does when the fault strikes: opening the project starts the
// plug-in; playing runs its audio code; saving asks for its state.
// A hang in the audio code stops the audio, not the window; nor does a hang
// in a call the window waits for: a save asking for the state, a bounce
// (made here without audio, so that only the bounce runs the audio code).
// A user who quits as soon as the sound stops, before the window could say
// why, still has the stuck plug-in set aside. Closing the project takes the
// plug-in down (after playing, its processing is stopped first); opening its
// editor starts the editor's timer. The calls the formats keep on the main
// thread hang there: starting the instance as the project opens (which stops
// the start its host made first), saving its state at a save or at the timed
// autosave, and taking it down as the project closes. A plug-in that writes
// past its audio buffers as it plays is found at once, and the program plays
// on without it.
enum class Strike {
  Open, Play, Save, Hang, SaveHang, AutosaveHang, BounceHang, HangThenQuit, StartHang, CloseHang, Close, PlayThenClose,
  Editor, Overrun, PlayThenSave, PlayThenQuit
};

bool hangs(Strike strike) {
  return strike == Strike::Hang || strike == Strike::SaveHang || strike == Strike::AutosaveHang ||
         strike == Strike::BounceHang || strike == Strike::StartHang || strike == Strike::CloseHang;
}

// Faults the window tells of while the program runs on.
bool told_at_once(Strike strike) { return hangs(strike) || strike == Strike::Overrun; }

// What the window says the stuck plug-in was doing.
std::string doing(Strike strike) {
  switch (strike) {
    case Strike::SaveHang:
    case Strike::AutosaveHang: return "saving its state";
    case Strike::StartHang: return "starting to process audio";
    case Strike::CloseHang: return "shutting down";
    default: return "processing audio";
  }
}

struct Fault {
  Format format;
  const char* name;  // <Kind>In<Step>
  Strike strike;
  const char* step;  // the reason the next start gives
  // For the hosts' own CLAP test plug-in, which misbehaves as its
  // environment says: the switch, given at the start that meets the fault.
  const char* misbehaviour = nullptr;
  // A healthy faulty-CLAP that lies in the plug-in folder all along, with a
  // crash reporter of its own installed as the scan loads it.
  const char* bystander = nullptr;
};

constexpr const char* kProcessing = "DAVUD closed while this plug-in was processing audio";
constexpr const char* kSaving = "DAVUD closed while this plug-in was saving its state";
constexpr const char* kLoading = "DAVUD closed while this plug-in was being loaded";
constexpr const char* kLoadingState = "DAVUD closed while this plug-in was loading its state";
constexpr const char* kHung = "This plug-in stopped answering while it was processing audio";
constexpr const char* kSaveHung = "This plug-in stopped answering while it was saving its state";
constexpr const char* kStartHung = "This plug-in stopped answering while it was starting to process audio";
constexpr const char* kShutdownHung = "This plug-in stopped answering while it was shutting down";
constexpr const char* kShuttingDown = "DAVUD closed while this plug-in was shutting down";
constexpr const char* kStarting = "DAVUD closed while this plug-in was starting to process audio";
constexpr const char* kOwnCode = "DAVUD closed when this plug-in's own code crashed";
constexpr const char* kUpdatingWindow = "DAVUD closed while this plug-in was updating its window";
constexpr const char* kOverran = "This plug-in wrote past the end of its audio buffers";
constexpr const char* kHeapDamaged = "DAVUD closed when it found damaged memory next to this plug-in's own";
constexpr const char* kEndedProcessing = "This plug-in tried to end DAVUD while it was processing audio";

constexpr Fault kFaults[] = {
    {Format::Clap, "CrashInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "CrashInProcess", Strike::Play, kProcessing},
    {Format::Clap, "CrashInSave", Strike::Save, kSaving},
    // The VST3 host reads the component's state while it makes the instance
    // (for its controller), and both hosts start an instance as they make it:
    // those faults strike while the plug-in is being loaded.
    {Format::Vst3, "CrashInSave", Strike::Open, kLoading},
    {Format::Clap, "CrashInActivate", Strike::Open, kLoading},
    {Format::Vst3, "CrashInActivate", Strike::Open, kLoading},
    {Format::Clap, "CrashInLoad", Strike::Open, kLoadingState},
    {Format::Vst3, "CrashInLoad", Strike::Open, kLoadingState},
    {Format::Clap, "HangInProcess", Strike::Hang, kHung},
    {Format::Vst3, "HangInProcess", Strike::Hang, kHung},
    // The audio thread is left where it is, allocating on: nothing it holds
    // stops the window.
    {Format::Clap, "HangAllocatingInProcess", Strike::Hang, kHung},
    {Format::Vst3, "HangAllocatingInProcess", Strike::Hang, kHung},
    // The VST3 host asks for the state as it makes the instance: only the
    // CLAP's save hangs at a save.
    {Format::Clap, "HangInSave", Strike::SaveHang, kSaveHung},
    {Format::Clap, "HangInProcess", Strike::BounceHang, kHung},
    {Format::Vst3, "HangInProcess", Strike::BounceHang, kHung},
    {Format::Clap, "HangInProcess", Strike::HangThenQuit, kHung},
    {Format::Clap, "HangInSave", Strike::AutosaveHang, kSaveHung},
    {Format::Clap, "HangInDeactivate", Strike::StartHang, kStartHung},
    {Format::Vst3, "HangInRelease", Strike::StartHang, kStartHung},
    {Format::Clap, "HangInStop", Strike::CloseHang, kShutdownHung},
    {Format::Clap, "HangInDestroy", Strike::CloseHang, kShutdownHung},
    {Format::Vst3, "HangInStop", Strike::CloseHang, kShutdownHung},
    {Format::Vst3, "HangInTerminate", Strike::CloseHang, kShutdownHung},
    {Format::Vst3, "HangInDestructor", Strike::CloseHang, kShutdownHung},
    // A crash reporter of the plug-in's own, installed as its library loads,
    // that chains to the handler it found or restores the default and
    // returns; and a healthy plug-in with one beside a plug-in that crashes.
    {Format::Clap, "ReporterChainsInProcess", Strike::Play, kProcessing},
    {Format::Clap, "ReporterRestoresInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "ReporterChainsInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "ReporterRestoresInProcess", Strike::Play, kProcessing},
    // One set through bsd_signal, sysv_signal, __sysv_signal, sigset,
    // ssignal, __sigaction and the raw rt_sigaction system call in turn,
    // each restoring the default through its own entry, then the signal
    // ignored through sigignore: any of them in the crash note's place ends
    // the process before the note is written.
    {Format::Clap, "ReporterOtherEntriesInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "ReporterOtherEntriesInProcess", Strike::Play, kProcessing},
    {Format::Clap, "CrashInProcess", Strike::Play, kProcessing, nullptr, "ReporterChains"},
    {Format::Vst3, "CrashInProcess", Strike::Play, kProcessing, nullptr, "ReporterRestores"},
    {Format::Clap, "OverflowInProcess", Strike::Play, kProcessing, nullptr, "ReporterRestores"},
    {Format::Vst3, "CrashInProcess", Strike::Play, kProcessing, nullptr, "ReporterChains"},
    // A crash outside the calls, on a plug-in's own thread, is handed to the
    // crash reporter there, and the plug-in whose code crashed is blamed.
    {Format::Clap, "ThreadInProcess", Strike::Play, kOwnCode, nullptr, "ReporterRestores"},
    {Format::Vst3, "ThreadInProcess", Strike::Play, kOwnCode, nullptr, "ReporterChains"},
    // The fatal signals held back on the audio thread (through
    // pthread_sigmask, sighold and sigset's SIG_HOLD), or its alternate
    // signal stack turned off, in one call; a crash in a later one, or on a
    // thread of the plug-in's own started then.
    {Format::Clap, "HoldBackInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "HoldBackInProcess", Strike::Play, kProcessing},
    {Format::Clap, "HoldBackOnThread", Strike::Play, kOwnCode},
    {Format::Vst3, "HoldBackOnThread", Strike::Play, kOwnCode},
    {Format::Clap, "StackOffInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "StackOffInProcess", Strike::Play, kProcessing},
    // Both in the call that crashes, or on a thread of the plug-in's own.
    {Format::Clap, "HoldBackAndCrashInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "HoldBackAndCrashInProcess", Strike::Play, kProcessing},
    {Format::Clap, "StackOffAndOverflowInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "StackOffAndOverflowInProcess", Strike::Play, kProcessing},
    {Format::Clap, "ThreadHoldsBackInProcess", Strike::Play, kOwnCode},
    {Format::Vst3, "ThreadHoldsBackInProcess", Strike::Play, kOwnCode},
    {Format::Clap, "ThreadStackOffInProcess", Strike::Play, kOwnCode},
    {Format::Vst3, "ThreadStackOffInProcess", Strike::Play, kOwnCode},
    // A crash on a thread of the plug-in's own in a library of its own that
    // it opened inside a call (dlopen), beside its module: that library's
    // code is the plug-in's own too.
    {Format::Vst3, "OpenedLibraryThreadInProcess", Strike::Play, kOwnCode},
    // A helper program forked inside a call that cannot start and exits: the
    // child's exit blames nobody and runs none of the program's exit
    // handlers, and the crash that follows on the plug-in's own thread is its
    // code's.
    {Format::Clap, "ForkInProcess", Strike::Play, kOwnCode},
    {Format::Vst3, "ForkInProcess", Strike::Play, kOwnCode},
    // A library of its own loaded in process (dlopen) whose constructor never
    // comes back: its load is tried elsewhere first, the audio thread is
    // given it back refused, and the plug-in is told as stuck.
    {Format::Clap, "OwnLibraryHangInProcess", Strike::Hang, kHung},
    {Format::Vst3, "OwnLibraryHangInProcess", Strike::Hang, kHung},
    // The same through dlmopen, into a namespace of its own.
    {Format::Clap, "OwnNamespaceLibraryHangInProcess", Strike::Hang, kHung},
    {Format::Vst3, "OwnNamespaceLibraryHangInProcess", Strike::Hang, kHung},
    // One whose constructor never comes back only there, apart, and loads
    // among the program's libraries: its load is tried as it will be made.
    {Format::Vst3, "ApartLibraryHangInProcess", Strike::Hang, kHung},
    // Writes past the end of the output buffers in every process call.
    {Format::Clap, "Overrun8InProcess", Strike::Overrun, kOverran},
    {Format::Clap, "Overrun64InProcess", Strike::Overrun, kOverran},
    {Format::Vst3, "Overrun8InProcess", Strike::Overrun, kOverran},
    {Format::Vst3, "Overrun64InProcess", Strike::Overrun, kOverran},
};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const char* format_name(Format format) { return format == Format::Clap ? "clap" : "vst3"; }

std::string plugin_id(const Fault& fault) {
  if (fault.misbehaviour != nullptr) return "clap:org.davud.test-clap";
  if (fault.format == Format::Clap) return "clap:org.davud.faulty." + lower(fault.name);
  return "vst3:DA7D0001000000000000000000000001";  // every copy of the test module has its class
}

class PluginFaults : public program_test::ProgramTest {
 protected:
  struct Row {
    fs::path dir;
    fs::path project;
    std::map<std::string, std::string> env;
  };

  Row prepare(const Fault& fault) {
    Row row;
    row.dir = dir_ / (std::string(format_name(fault.format)) + "-" + fault.name);
    for (const char* folder : {"home", "cfg", "clap", "vst3", "tmp"}) fs::create_directories(row.dir / folder);
    row.project = row.dir / "home" / "song.kelx";
    row.env = base_env();
    row.env["HOME"] = (row.dir / "home").string();
    row.env["DAVUD_CONFIG_DIR"] = (row.dir / "cfg").string();
    row.env["CLAP_PATH"] = (row.dir / "clap").string();
    row.env["VST3_PATH"] = (row.dir / "vst3").string();
    row.env["TMPDIR"] = (row.dir / "tmp").string();
    row.env["DAVUD_TEST_COPY_EXIT"] = (row.dir / "copy-exit.txt").string();
    return row;
  }

  // Puts the faulty release in the plug-in folder, or the mended one.
  static void install(const Row& row, const Fault& fault, bool mended) {
    if (fault.bystander != nullptr) {
      const std::string file = std::string(fault.bystander) + ".clap";
      fs::copy_file(fs::path(DAVUD_TEST_FAULTY_CLAP_DIR) / file, row.dir / "clap" / file,
                    fs::copy_options::overwrite_existing);
    }
    if (fault.misbehaviour != nullptr) {
      fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", row.dir / "clap" / "TestClap.clap",
                    fs::copy_options::overwrite_existing);
      return;
    }
    if (fault.format == Format::Clap) {
      const std::string file = std::string(fault.name) + ".clap";
      const fs::path from = fs::path(DAVUD_TEST_FAULTY_CLAP_DIR) / (mended ? "mended" : "") / file;
      fs::copy_file(from, row.dir / "clap" / file, fs::copy_options::overwrite_existing);
      // One that loads a library of its own has it beside it.
      if (!mended && (std::string_view(fault.name).starts_with("OwnLibraryHang") ||
                      std::string_view(fault.name).starts_with("OwnNamespaceLibraryHang"))) {
        fs::copy_file(fs::path(DAVUD_TEST_FAULTY_VST3_DIR) / "FaultyOwnLibraryHangInProcess.vst3" / "Contents" /
                          "x86_64-linux" / "DavudTestHangs.so",
                      row.dir / "clap" / "DavudTestHangs.so", fs::copy_options::overwrite_existing);
      }
      return;
    }
    const std::string bundle = std::string("Faulty") + fault.name;
    const fs::path binary = fs::path("Contents") / "x86_64-linux";
    const fs::path into = row.dir / "vst3" / (bundle + ".vst3") / binary;
    fs::create_directories(into);
    // The mended release is the test module without a fault built in; the
    // faulty one comes with any library of its own beside it.
    if (mended) {
      fs::remove_all(into);
      fs::create_directories(into);
      fs::copy_file(fs::path(DAVUD_TEST_VST3_FOLDER) / "DavudTestVst3.vst3" / binary / "DavudTestVst3.so", into / (bundle + ".so"));
      return;
    }
    fs::copy(fs::path(DAVUD_TEST_FAULTY_VST3_DIR) / (bundle + ".vst3") / binary, into,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  static std::vector<std::string> command(bool audio = true) {
    std::vector<std::string> argv{DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1600x1000x24", DAVUD_STUDIO_EXE, "--control", "0"};
    if (!audio) argv.emplace_back("--no-audio");
    return argv;
  }

  // Makes the project with the maker's mended release installed (track
  // "Voice" with the plug-in inserted, saved) and gives back the insert's
  // stored state, the plug-in's own. A second plug-in goes on track "Drums".
  static std::string made_with_the_mended_release(const Row& row, const Fault& fault, bool audio,
                                                  const Fault* second = nullptr);

  // The stored state of the project's one insert, as the file holds it.
  static std::string stored_state(const fs::path& project) {
    const json saved = json::parse(read_file(project), nullptr, false);
    if (!saved.is_object()) return {};
    for (const auto& track : saved.value("tracks", json::array())) {
      if (track.value("name", "") != "Voice") continue;
      const json inserts = track["mixer"].value("inserts", json::array());
      if (!inserts.empty() && inserts[0].is_object()) return inserts[0].value("state", "");
    }
    return {};
  }

  // The stored state of the first insert of every track, by the track's name.
  static std::map<std::string, std::string> stored_states(const fs::path& project) {
    std::map<std::string, std::string> states;
    const json saved = json::parse(read_file(project), nullptr, false);
    if (!saved.is_object()) return states;
    for (const auto& track : saved.value("tracks", json::array())) {
      const json inserts = track["mixer"].value("inserts", json::array());
      if (!inserts.empty() && inserts[0].is_object()) states[track.value("name", "")] = inserts[0].value("state", "");
    }
    return states;
  }

  // Every file under the settings folder's autosaves, read whole.
  static std::string autosaved(const Row& row) {
    std::string all;
    std::error_code error;
    for (fs::recursive_directory_iterator it(row.dir / "cfg" / "Autosave", error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file()) all += read_file(it->path());
    }
    return all;
  }
};

// One program conversation whose every request is expected to succeed.
std::vector<json> ask_all(int port, const std::vector<json>& requests, const fs::path& err) {
  auto replies = program_test::converse(port, requests, 60);
  EXPECT_EQ(replies.size(), requests.size()) << read_file(err);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_TRUE(replies[i].value("ok", false)) << requests[i].dump() << " -> " << replies[i].dump().substr(0, 400);
  }
  return replies;
}

std::string PluginFaults::made_with_the_mended_release(const Row& row, const Fault& fault, bool audio,
                                                       const Fault* second) {
  install(row, fault, true);
  if (second != nullptr) install(row, *second, true);
  const fs::path err = row.dir / "err.txt";
  program_test::Spawned program(row.dir, command(audio), row.env);
  const auto port = program.port();
  EXPECT_TRUE(port.has_value()) << read_file(err);
  if (!port) return {};
  std::vector<json> requests{call("engine.vst3_plugins"),
                             call("session.new", {{"name", "Song"}, {"path", row.project.string()}}),
                             call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
                             call("mix.insert", {{"track", "Voice"}, {"plugin", plugin_id(fault)}})};
  if (second != nullptr) {
    requests.push_back(call("track.new", {{"kind", "audio"}, {"name", "Drums"}}));
    requests.push_back(call("mix.insert", {{"track", "Drums"}, {"plugin", plugin_id(*second)}}));
  }
  requests.push_back(call("session.save"));
  requests.push_back({{"id", "quit"}, {"method", "app.quit"}});
  ask_all(*port, requests, err);
  EXPECT_EQ(program.finish().status, 0);
  return stored_state(row.project);
}

json result_of(int port, const json& request) {
  const auto replies = program_test::converse(port, {request}, 60);
  return replies.size() == 1 && replies[0].is_object() ? replies[0].value("result", json::object()) : json::object();
}

json session_of(int port) { return result_of(port, {{"id", "s"}, {"method", "session.inspect"}, {"params", json::object()}}); }

// Whether the session holds the project's track "Voice".
bool has_voice(const json& session) {
  for (const auto& track : session.value("tracks", json::array())) {
    if (track.value("name", "") == "Voice") return true;
  }
  return false;
}

// Opens the project and waits until its track is there (up to two minutes:
// on a loaded machine the open may come long after the request's answer was
// given up on); false at once when the program is gone (no answer at all).
bool open_project(int port, const fs::path& project) {
  (void)program_test::converse(port, {call("session.open", {{"path", project.string()}})}, 60);
  for (int i = 0; i < 2400; ++i) {
    const json session = session_of(port);
    if (session.empty()) return false;
    if (has_voice(session)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Plays from the start; true once the transport has moved past a second.
bool plays(int port) {
  (void)program_test::converse(port, {call("transport.play", {{"from", 0}})}, 30);
  for (int i = 0; i < 300; ++i) {
    const json session = session_of(port);
    if (session.empty()) return false;
    if (session.value("transport", json::object()).value("position", 0) > 48000) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// True once the transport, never asked to play again, has moved a second
// past where it stood.
bool plays_on(int port) {
  const json first = session_of(port);
  if (first.empty()) return false;
  const std::int64_t from = first.value("transport", json::object()).value("position", std::int64_t{0});
  for (int i = 0; i < 300; ++i) {
    const json session = session_of(port);
    if (session.empty()) return false;
    if (session.value("transport", json::object()).value("position", std::int64_t{0}) > from + 48000) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// One row of the table each, so that they run side by side.
class FaultRows : public PluginFaults, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultRows, AFaultSetsThePluginAsideOnceAndTheProjectStaysUsable) {
  const Fault& fault = GetParam();
  const Row row = prepare(fault);
  const std::string id = plugin_id(fault);
  const fs::path err = row.dir / "err.txt";

  const std::string state = made_with_the_mended_release(row, fault, true);
  ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);

  // The faulty release: the start that meets the fault dies.
  install(row, fault, false);
  // Every hang but one in the audio code is answered by a quit the user asks for.
  const bool quit = fault.strike == Strike::HangThenQuit || fault.strike == Strike::Overrun ||
                    (hangs(fault.strike) && (fault.strike != Strike::Hang || fault.format == Format::Vst3));
  {
    auto env = row.env;
    // The timed autosave comes within seconds, not minutes.
    if (fault.strike == Strike::AutosaveHang) env["DAVUD_AUTOSAVE_SECONDS"] = "2";
    // A stuck call is given up after a second instead of three; a user's
    // quit before the watch's time stays well short of it.
    if (hangs(fault.strike)) env["DAVUD_PLUGIN_HANG_SECONDS"] = "1";
    program_test::Spawned program(row.dir, command(fault.strike != Strike::BounceHang), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
    const bool opened = open_project(*port, row.project);
    if (fault.strike != Strike::Open) {
      EXPECT_TRUE(opened) << read_file(err);
    }
    if (fault.strike == Strike::CloseHang) {
      EXPECT_TRUE(plays(*port)) << read_file(err);
      ask_all(*port, {call("transport.stop")}, err);
      const fs::path other = row.dir / "home" / "other.kelx";
      const auto replies =
          program_test::converse(*port, {call("session.new", {{"name", "Other"}, {"path", other.string()}})}, 10);
      ASSERT_EQ(replies.size(), 1U) << "the window froze";
    }
    if (fault.strike == Strike::AutosaveHang) {
      ask_all(*port, {call("track.new", {{"kind", "audio"}, {"name", "Edit"}})}, err);
    }
    if (fault.strike == Strike::Play) (void)plays(*port);
    // A stuck plug-in stops the transport before it gets far: only the
    // window's word is waited for.
    if (fault.strike == Strike::Hang || fault.strike == Strike::Overrun) {
      (void)program_test::converse(*port, {call("transport.play", {{"from", 0}})}, 30);
    }
    if (fault.strike == Strike::HangThenQuit) {
      ask_all(*port, {call("transport.play", {{"from", 0}})}, err);
      // Long enough for the first block to reach the plug-in, well short of the watch's time.
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
      EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
    }
    if (fault.strike == Strike::Save) (void)program_test::converse(*port, {call("session.save")}, 30);
    // The window waits a few seconds for the stuck call, then answers with
    // the save made from the state stored before, or the mix bounced with
    // the plug-in bypassed.
    const fs::path bounced = row.dir / "home" / "hung.wav";
    if (fault.strike == Strike::SaveHang) {
      const auto replies = program_test::converse(*port, {call("session.save")}, 10);
      ASSERT_EQ(replies.size(), 1U) << "the window froze";
      EXPECT_TRUE(replies[0].value("ok", false)) << replies[0].dump();
    }
    if (fault.strike == Strike::BounceHang) {
      const auto replies = program_test::converse(
          *port, {call("file.bounce_mix", {{"path", bounced.string()}, {"start", 0}, {"end", 96000}})}, 10);
      ASSERT_EQ(replies.size(), 1U) << "the window froze";
      EXPECT_TRUE(replies[0].value("ok", false)) << replies[0].dump();
      EXPECT_GT(fs::exists(bounced) ? fs::file_size(bounced) : 0U, 1000U);
    }
    if (told_at_once(fault.strike)) {
      // The window answers on and names the plug-in, its track and what it
      // was doing; the project saves without asking the stuck plug-in for its state.
      // Every request meanwhile is answered within 10 s, the stuck call's time included.
      const std::string told = fault.strike == Strike::Overrun ? "wrote past the end" : "stopped answering";
      const std::string said = fault.strike == Strike::Overrun
                                   ? " on Voice wrote past the end of its audio buffers"
                                   : " on Voice stopped answering while it was " + doing(fault.strike);
      std::string status;
      for (int i = 0; i < 200 && status.find(told) == std::string::npos; ++i) {
        const auto began = std::chrono::steady_clock::now();
        const auto replies = program_test::converse(*port, {ui("ui.inspect")}, 10);
        const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ASSERT_EQ(replies.size(), 1U) << "the window froze (no answer in " << waited << " s)";
        status = replies[0].value("result", json::object()).value("status", "");
        if (status.find(told) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_NE(status.find(said), std::string::npos) << status;
      // Named as the plug-in list names it.
      if (fault.format == Format::Clap) {
        EXPECT_EQ(status.rfind(std::string(fault.name) + " ", 0), 0U) << status;
      }
      // The timed autosave went on without the stuck plug-in's state: the one stored before stands.
      if (fault.strike == Strike::AutosaveHang) {
        bool kept = false;
        for (int i = 0; i < 100 && !kept; ++i) {
          const std::string autosave = autosaved(row);
          kept = autosave.find("Edit") != std::string::npos && autosave.find(state) != std::string::npos;
          if (!kept) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(kept) << "the timed autosave lost the stored state";
      }
      ask_all(*port, {call("session.save")}, err);
      // One user quits, another ends the program by force: either way the
      // next start keeps it aside.
      if (quit) {
        // Quitting does not wait for the stuck audio thread.
        ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
        EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
      }
    } else if (fault.strike != Strike::HangThenQuit) {
      const auto run = program.finish(std::chrono::seconds(30));
      EXPECT_NE(run.status, 0) << "the fault did not strike";
    }
  }
  EXPECT_EQ(stored_state(row.project), state) << "the dying start changed the project";
  // The copy a plug-in forked ended without running the program's exit
  // handlers (their locks may be held by threads the copy does not have).
  EXPECT_FALSE(fs::exists(row.dir / "copy-exit.txt")) << read_file(row.dir / "copy-exit.txt");

  // The next start lives and says which plug-in it set aside, and why;
  // after a quit that the user was told about, the settings keep it aside.
  if (quit) {
    const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    EXPECT_EQ(settings.value("guardian_blocked", json::array()), json::array({json::array({id, fault.step})}));
  }
  {
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    const json window = result_of(*port, ui("ui.inspect"));
    const std::string status = window.value("status", "");
    if (!quit) {
      EXPECT_NE(status.find("set aside"), std::string::npos) << status;
      EXPECT_NE(status.find(fault.step), std::string::npos) << status;
      // Named as the plug-in list names it, never by its id, with its track.
      EXPECT_EQ(status.find(id), std::string::npos) << status;
      if (fault.format == Format::Clap) {
        EXPECT_EQ(status.rfind("Zavodu Redovavi: " + std::string(fault.name) + " on Voice closed DAVUD", 0), 0U)
            << status;
      }
    }
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    // The insert is there, bypassed: playing, bouncing and saving never call it.
    EXPECT_TRUE(plays(*port)) << read_file(err);
    const fs::path mix = row.dir / "home" / "mix.wav";
    ask_all(*port,
            {call("transport.stop"),
             call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 96000}}),
             call("track.new", {{"kind", "audio"}, {"name", "Second"}}), call("session.save")},
            err);
    EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
    EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
    // The autosave after the next change holds the stored state too.
    ask_all(*port, {call("track.new", {{"kind", "audio"}, {"name", "Third"}})}, err);
    bool kept = false;
    for (int i = 0; i < 300 && !kept; ++i) {
      const std::string autosave = autosaved(row);
      kept = autosave.find("Third") != std::string::npos && autosave.find(state) != std::string::npos;
      if (!kept) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(kept) << "the autosave holds the stored state";
    ask_all(*port, {call("session.save"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
    const auto run = program.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(stored_state(row.project), state);
  }

  // The mended release is installed; Allow Again brings the instance back
  // with its stored state, and the plug-in's own state is saved again.
  install(row, fault, true);
  {
    // The player's log says when it makes an instance.
    auto env = row.env;
    env["DAVUD_LOG"] = "info,davud_playback=debug";
    program_test::Spawned program(row.dir, command(), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    // The plug-in list, where the set-aside plug-ins are listed.
    ask_all(*port, {ui("ui.menu.invoke", {{"path", "Effects > VST3 > Scan Plug-ins..."}})}, err);
    // The list may still move while the scan it started finishes: the
    // button is pressed where the last frame drew it until nothing is
    // set aside any more.
    bool allowed = false;
    bool pressed = false;
    for (int i = 0; i < 200 && !allowed; ++i) {
      const json window = result_of(*port, ui("ui.inspect"));
      allowed = pressed && window.value("vst3_scan", json::object()).value("set_aside", 1) == 0;
      for (const auto& item : window.value("menu_bar", json::array())) {
        if (allowed || item.value("path", "").find("Allow Again") == std::string::npos) continue;
        const auto rect = item["rect"].get<std::array<float, 4>>();
        (void)result_of(*port, ui("ui.click", {{"x", rect[0] + rect[2] / 2}, {"y", rect[1] + rect[3] / 2}}));
        pressed = true;
      }
      if (!allowed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(allowed) << "Allow Again did not take";
    // Told of the plug-in allowed again, not of the list's scan.
    const std::string told = result_of(*port, ui("ui.inspect")).value("status", "");
    EXPECT_NE(told.find(" is allowed again."), std::string::npos) << told;
    EXPECT_EQ(told.find("Found 0 VST3"), std::string::npos) << told;
    // Made again at once, before the project is played or changed.
    const fs::path log_file = row.dir / "cfg" / "logs" / "davud-studio.log";
    const auto made_again = [&] {
      std::istringstream lines(read_file(log_file));
      for (std::string line; std::getline(lines, line);) {
        const bool ours = line.find(": " + id + " (") != std::string::npos;
        if (ours && line.find("created: true") != std::string::npos) return true;
      }
      return false;
    };
    bool made = made_again();
    for (int i = 0; i < 100 && !made; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      made = made_again();
    }
    EXPECT_TRUE(made) << "not made again at once";
    // The instance made again gives back the state it was made with.
    ask_all(*port, {call("session.save")}, err);
    EXPECT_EQ(stored_state(row.project), state);
    EXPECT_TRUE(plays(*port)) << read_file(err);
    ask_all(*port, {call("transport.stop"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
    const auto run = program.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = read_file(log_file);
    EXPECT_EQ(log.find("did not accept its stored state"), std::string::npos) << log;
    const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    EXPECT_EQ(settings.value("guardian_blocked", json::array()).dump().find(id), std::string::npos)
        << "still set aside: " << settings.value("guardian_blocked", json::array()).dump();
  }
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, FaultRows, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           const char* when = info.param.strike == Strike::BounceHang     ? "_InABounce"
                                              : info.param.strike == Strike::HangThenQuit ? "_QuitAtOnce"
                                              : info.param.strike == Strike::AutosaveHang ? "_AtATimedAutosave"
                                                                                          : "";
                           const std::string beside =
                               info.param.bystander != nullptr ? std::string("_Beside") + info.param.bystander : "";
                           return std::string(format_name(info.param.format)) + "_" + info.param.name + when + beside;
                         });

// A plug-in stuck in its audio code while the audio plays, as a user meets
// it, with the guardian's own time for a stuck call. Through a JACK server
// the thread stuck inside the plug-in is libjack's own process thread, and
// closing its client waits for that thread (holding the lock every other
// client's opening takes) when the stalled device is opened again; without a
// device it is the silent clock's thread, which the user's reconnecting the
// audio ends. The window answers throughout: it names the plug-in with its
// step, the start plays on without it (on the server by itself, or on the
// clock the reconnect opened), bounces, saves and quits; the next start
// plays too. A plug-in that asks to end the process in process (exit,
// _exit, quick_exit, abort) has the audio thread held there for good: met
// as one stuck, and told as what it did.
enum class Audio { Jack, NoDeviceThenReconnect };

struct CallbackHang {
  Format format;
  const char* name;
  Audio audio;
  const char* reason = kHung;  // the one kept with the plug-in set aside
  // What the window says after "<plug-in>"
  const char* said = " on Voice stopped answering while it was processing audio";
};

constexpr const char* kToldEndedProcessing =
    " on Voice is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was "
    "processing audio.";

constexpr CallbackHang kCallbackHangs[] = {
    {Format::Clap, "HangInProcess", Audio::Jack},
    {Format::Vst3, "HangInProcess", Audio::Jack},
    {Format::Clap, "HangAllocatingInProcess", Audio::Jack},
    {Format::Vst3, "HangAllocatingInProcess", Audio::Jack},
    {Format::Clap, "HangInProcess", Audio::NoDeviceThenReconnect},
    {Format::Vst3, "HangAllocatingInProcess", Audio::NoDeviceThenReconnect},
    {Format::Clap, "ExitInProcess", Audio::Jack, kEndedProcessing, kToldEndedProcessing},
    {Format::Vst3, "AbortInProcess", Audio::Jack, kEndedProcessing, kToldEndedProcessing},
    {Format::Clap, "QuickExitInProcess", Audio::NoDeviceThenReconnect, kEndedProcessing, kToldEndedProcessing},
    {Format::Vst3, "UnderscoreExitInProcess", Audio::NoDeviceThenReconnect, kEndedProcessing, kToldEndedProcessing},
    {Format::Clap, "AbortInProcess", Audio::NoDeviceThenReconnect, kEndedProcessing, kToldEndedProcessing},
    {Format::Vst3, "ExitInProcess", Audio::NoDeviceThenReconnect, kEndedProcessing, kToldEndedProcessing},
};

class CallbackHangs : public PluginFaults, public ::testing::WithParamInterface<CallbackHang> {
 protected:
  // The device the window plays on, as it reports it.
  static json device_of(int port) {
    return result_of(port, call("ui.audio_device")).value("device", json::object());
  }
  // The first output port of each of the program's output streams on the
  // server, with the ports each is linked to, as another client sees them.
  static std::map<std::string, std::vector<std::string>> program_outputs() {
    std::map<std::string, std::vector<std::string>> outputs;
    jack_status_t status{};
    jack_client_t* client = jack_client_open("hang-looker", JackNoStartServer, &status);
    if (client == nullptr) return outputs;
    const char** ports = jack_get_ports(client, "^davud-out[^:]*:outport 0$", JACK_DEFAULT_AUDIO_TYPE, 0);
    for (const char** at = ports; at != nullptr && *at != nullptr; ++at) {
      auto& links = outputs[*at];
      const char** linked = jack_port_get_all_connections(client, jack_port_by_name(client, *at));
      for (const char** to = linked; to != nullptr && *to != nullptr; ++to) links.emplace_back(*to);
      if (linked != nullptr) jack_free(linked);
    }
    if (ports != nullptr) jack_free(ports);
    jack_client_close(client);
    return outputs;
  }
};

TEST_P(CallbackHangs, TheWindowAnswersAndTheStartPlaysOnWithoutThePlugin) {
  const CallbackHang& hang = GetParam();
  const Fault fault{hang.format, hang.name, Strike::Hang, hang.reason};
  const bool on_jack = hang.audio == Audio::Jack;
  std::optional<playback_test::JackServer> server;
  Row row = prepare(fault);
  row.env["JACK_NO_START_SERVER"] = "1";
  if (on_jack) {
    server.emplace();
    ASSERT_TRUE(server->ready()) << server->error();
    row.env["JACK_DEFAULT_SERVER"] = server->name();
  }
  const std::string id = plugin_id(fault);
  const fs::path err = row.dir / "err.txt";

  const std::string state = made_with_the_mended_release(row, fault, true);
  ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);
  install(row, fault, false);
  {
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    ASSERT_EQ(device_of(*port).value("silent", on_jack), !on_jack) << read_file(err);
    (void)program_test::converse(*port, {call("transport.play", {{"from", 0}})}, 10);
    // Every request is answered within 10 s while the plug-in stays stuck,
    // until the window names it.
    const std::string said = hang.said;
    std::string status;
    double longest = 0.0;
    for (int i = 0; i < 300 && status.find(said) == std::string::npos; ++i) {
      const auto began = std::chrono::steady_clock::now();
      const auto replies = program_test::converse(*port, {ui("ui.inspect")}, 10);
      const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      longest = std::max(longest, waited);
      ASSERT_EQ(replies.size(), 1U) << "the window froze (no answer in " << waited << " s)";
      status = replies[0].value("result", json::object()).value("status", "");
      if (status.find(said) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(status.find(said), std::string::npos) << status;
    if (fault.format == Format::Clap) {
      EXPECT_EQ(status.rfind(std::string(fault.name) + " ", 0), 0U) << status;
    }
    if (!on_jack) {
      const auto began = std::chrono::steady_clock::now();
      const auto replies = program_test::converse(*port, {call("ui.audio_device", {{"output", nullptr}})}, 10);
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      ASSERT_EQ(replies.size(), 1U) << "the window froze as the audio was opened again";
      EXPECT_TRUE(replies[0].value("ok", false)) << replies[0].dump();
    }
    // The rest plays on, the stuck plug-in bypassed: through the server by
    // itself, from where the sound stopped; on the clock the user's
    // reconnect opened once the user plays.
    if (on_jack) {
      EXPECT_TRUE(plays_on(*port)) << "the sound did not come back: " << read_file(err);
    } else {
      EXPECT_TRUE(plays(*port)) << read_file(err);
    }
    EXPECT_EQ(device_of(*port).value("silent", on_jack), !on_jack) << read_file(err);
    // The stuck stream's ports are cut off (what it last played is not heard
    // again); the stream opened after it plays into the device.
    if (on_jack) {
      const auto outputs = program_outputs();
      EXPECT_EQ(outputs.size(), 2U);
      for (const auto& [name, links] : outputs) {
        const std::vector<std::string> expected =
            name == "davud-out:outport 0" ? std::vector<std::string>{} : std::vector<std::string>{"system:playback_1"};
        EXPECT_EQ(links, expected) << name;
      }
    }
    const fs::path mix = row.dir / "home" / "mix.wav";
    ask_all(*port,
            {call("transport.stop"),
             call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 96000}}),
             call("track.new", {{"kind", "audio"}, {"name", "Second"}}), call("session.save")},
            err);
    EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
    EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
    // Quitting waits neither for the stuck thread nor for its client.
    ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
    EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0) << read_file(err);
    std::cout << "[ longest answer while stuck: " << longest << " s ]\n";
  }
  EXPECT_EQ(stored_state(row.project), state) << "the start that met the fault changed the stored state";
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.value("guardian_blocked", json::array()), json::array({json::array({id, hang.reason})}));

  // The next start plays with the plug-in still set aside.
  {
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    EXPECT_EQ(device_of(*port).value("silent", on_jack), !on_jack) << read_file(err);
    EXPECT_TRUE(plays(*port)) << read_file(err);
    const fs::path mix = row.dir / "home" / "again.wav";
    ask_all(*port,
            {call("transport.stop"),
             call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 96000}}), call("session.save"),
             {{"id", "quit"}, {"method", "app.quit"}}},
            err);
    EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
    const auto run = program.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(stored_state(row.project), state);
  }
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, CallbackHangs, ::testing::ValuesIn(kCallbackHangs),
                         [](const ::testing::TestParamInfo<CallbackHang>& info) {
                           return std::string(format_name(info.param.format)) + "_" + info.param.name +
                                  (info.param.audio == Audio::Jack ? "_OnJack" : "_WithoutADeviceThenReconnected");
                         });

// Faults that strike outside the calls the host makes on the audio thread or
// that leave no signal behind: the crash note blames the code that crashed
// (a stack overflow, a thread of the plug-in's own) and the exit note an exit
// inside a process call; taking an instance down is watched like the other
// steps (the host stops an instance it starts again, so a crash in stopping
// meets the user first as the project opens). The start that meets the fault
// ends; the next one names the plug-in and the step, opens the project and
// plays.
constexpr Fault kOnceEach[] = {
    {Format::Clap, "OverflowInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "OverflowInProcess", Strike::Play, kProcessing},
    {Format::Clap, "ThreadInProcess", Strike::Play, kOwnCode},
    {Format::Vst3, "ThreadInProcess", Strike::Play, kOwnCode},
    {Format::Clap, "CrashInDeactivate", Strike::Close, kStarting},
    {Format::Clap, "CrashInDestroy", Strike::Close, kShuttingDown},
    {Format::Vst3, "CrashInRelease", Strike::Close, kStarting},
    {Format::Vst3, "CrashInTerminate", Strike::Close, kShuttingDown},
    {Format::Clap, "CrashInStop", Strike::PlayThenClose, kShuttingDown},
    {Format::Vst3, "CrashInDestructor", Strike::Close, kShuttingDown},
    {Format::Vst3, "CrashInTimer", Strike::Editor, kUpdatingWindow},
    {Format::Clap, "CrashInTimer", Strike::Editor, kUpdatingWindow, "timer_crash"},
    {Format::Clap, "CrashInFd", Strike::Editor, kUpdatingWindow, "fd_crash"},
    // The audio thread crashes in process while a save waits for the state:
    // the crash is told as what it was, not as the save.
    {Format::Vst3, "CrashInProcessWhileSaving", Strike::PlayThenSave, kProcessing},
    // The heap damaged next to a block of its own as it plays, which the C
    // library finds only when the block after it is given back outside any
    // call of the plug-in: as the audio thread ends at the quit.
    {Format::Clap, "HeapOverrunInProcess", Strike::PlayThenQuit, kHeapDamaged},
    {Format::Vst3, "HeapOverrunInProcess", Strike::PlayThenQuit, kHeapDamaged},
    // 64 bytes written before a block it keeps, into its own header and the
    // block before it, which it gave back: found as that one is given back
    // for good at the quit, and told as the heap damage it is.
    {Format::Clap, "HeapUnderrunInProcess", Strike::PlayThenQuit, kHeapDamaged},
    {Format::Vst3, "HeapUnderrunInProcess", Strike::PlayThenQuit, kHeapDamaged},
    // The damage past its end met in its own next process call, which gives
    // the damaged block back: told as the heap damage it is, not as the call.
    {Format::Clap, "HeapOverrunMetInProcess", Strike::PlayThenQuit, kHeapDamaged},
    {Format::Vst3, "HeapOverrunMetInProcess", Strike::PlayThenQuit, kHeapDamaged},
    // 64 KB written past a block it keeps, over the blocks after it: met
    // wherever the process next reads there (the program's own code, the C
    // library as a block is given back, the write itself at the heap's end),
    // and told as the heap damage it is each time.
    {Format::Clap, "HeapOverrun64KInProcess", Strike::PlayThenQuit, kHeapDamaged},
    {Format::Vst3, "HeapOverrun64KInProcess", Strike::PlayThenQuit, kHeapDamaged},
    {Format::Clap, "HeapOverrun64KInActivate", Strike::PlayThenQuit, kHeapDamaged},
    // 64 KB written past the end of its audio buffers, over whatever its
    // host keeps after them: told as the write past its buffers it is, every
    // time, whether the process ends inside the call, on the way back from
    // it (its host's own objects damaged), or later in the damaged heap.
    {Format::Clap, "Overrun64KInProcess", Strike::PlayThenQuit, kOverran},
    {Format::Vst3, "Overrun64KInProcess", Strike::PlayThenQuit, kOverran},
    // Threads of the plug-in's own put its crash reporter (one that restores
    // the default and returns) in front of SIGSEGV every second, every
    // millisecond and without a pause; the crash in process comes just after
    // one of them did, or from another plug-in beside it (a stack overflow,
    // which comes back as the reporter returns): the crash note stays first
    // all the same and blames the plug-in that crashed.
    {Format::Clap, "ReinstallsInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "ReinstallsInProcess", Strike::Play, kProcessing},
    {Format::Clap, "OverflowInProcess", Strike::Play, kProcessing, nullptr, "Reinstalls"},
    {Format::Vst3, "OverflowInProcess", Strike::Play, kProcessing, nullptr, "Reinstalls"},
};

// The C library's own checks failing inside a process call (an assertion, a
// block given back twice, the stack protector) end the process through an
// abort of the C library's own, which no entry of the program's can refuse:
// the start that meets one ends. The next names the plug-in with the one
// step it was in, offers the work the timed autosave kept (an edit never
// saved), and gives it back with the plug-in bypassed and its stored state
// kept: it plays, saves and quits.
constexpr Fault kLibraryChecks[] = {
    {Format::Clap, "AssertInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "AssertInProcess", Strike::Play, kProcessing},
    {Format::Clap, "DoubleFreeInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "DoubleFreeInProcess", Strike::Play, kProcessing},
    {Format::Clap, "StackSmashInProcess", Strike::Play, kProcessing},
    {Format::Vst3, "StackSmashInProcess", Strike::Play, kProcessing},
};

class LibraryChecks : public PluginFaults, public ::testing::WithParamInterface<Fault> {};

TEST_P(LibraryChecks, TheNextStartNamesThePluginAndGivesTheAutosavedWorkBack) {
  const Fault& fault = GetParam();
  const Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const std::string name = fault.format == Format::Clap ? fault.name : "DAVUD Test Gain";
  const std::string state = made_with_the_mended_release(row, fault, true);
  ASSERT_FALSE(state.empty()) << read_file(err);
  install(row, fault, false);
  auto env = row.env;
  env["DAVUD_AUTOSAVE_SECONDS"] = "1";
  {
    program_test::Spawned program(row.dir, command(), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    ask_all(*port, {call("track.new", {{"kind", "audio"}, {"name", "Unsaved"}})}, err);
    bool autosaved_edit = false;
    for (int i = 0; i < 600 && !autosaved_edit; ++i) {
      autosaved_edit = autosaved(row).find("Unsaved") != std::string::npos;
      if (!autosaved_edit) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(autosaved_edit) << "the timed autosave never kept the edit";
    (void)plays(*port);
    EXPECT_NE(program.finish(std::chrono::seconds(120)).status, 0) << "the fault did not strike";
  }
  EXPECT_EQ(stored_state(row.project), state) << "the dying start changed the stored state";
  // The autosaves lie in the settings folder, which control requests may read once granted.
  env = row.env;
  env["DAVUD_CONTROL_ROOTS"] = (row.dir / "cfg").string();
  program_test::Spawned program(row.dir, command(), env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  EXPECT_EQ(result_of(*port, ui("ui.inspect")).value("status", ""),
            "Zavodu Redovavi: " + name + " on Voice closed DAVUD the last time and is set aside. Your projects open " +
                "without it. " + fault.step + ".");
  const json offered = result_of(*port, call("app.leftovers"));
  ASSERT_EQ(offered.value("leftovers", json::array()).size(), 1U) << offered.dump();
  ask_all(*port, {call("app.recover", {{"index", 0}})}, err);
  const json session = session_of(*port);
  EXPECT_TRUE(has_voice(session)) << session.dump().substr(0, 2000);
  EXPECT_NE(session.dump().find("Unsaved"), std::string::npos) << "the autosaved edit was lost";
  EXPECT_TRUE(plays(*port)) << read_file(err);
  ask_all(*port,
          {call("transport.stop"), call("session.save_as", {{"path", row.project.string()}, {"replace", true}}),
           {{"id", "quit"}, {"method", "app.quit"}}},
          err);
  EXPECT_EQ(program.finish().status, 0);
  EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
  EXPECT_NE(read_file(row.project).find("Unsaved"), std::string::npos) << "the save lost the edit";
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, LibraryChecks, ::testing::ValuesIn(kLibraryChecks),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(format_name(info.param.format)) + "_" + info.param.name;
                         });

// Opens the editor of the insert on track "Voice".
void open_editor(int port) {
  for (const auto& track : session_of(port).value("tracks", json::array())) {
    if (track.value("name", "") != "Voice") continue;
    (void)program_test::converse(port, {ui("ui.set", {{"plugin_windows", json::array({json::array({track["id"], 0})})}})}, 30);
  }
}

class OnceEach : public PluginFaults, public ::testing::WithParamInterface<Fault> {};

TEST_P(OnceEach, TheNextStartNamesThePluginAndTheStepAndPlays) {
  const Fault& fault = GetParam();
  const Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const std::string state = made_with_the_mended_release(row, fault, true);
  ASSERT_FALSE(state.empty()) << read_file(err);
  install(row, fault, false);
  {
    auto env = row.env;
    if (fault.misbehaviour != nullptr) env["DAVUD_TEST_CLAP_MISBEHAVE"] = fault.misbehaviour;
    program_test::Spawned program(row.dir, command(), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
    if (open_project(*port, row.project)) {
      const bool closes = fault.strike == Strike::Close || fault.strike == Strike::PlayThenClose;
      if (fault.strike == Strike::Play || fault.strike == Strike::PlayThenClose ||
          fault.strike == Strike::PlayThenSave || fault.strike == Strike::PlayThenQuit) {
        (void)plays(*port);
      }
      if (fault.strike == Strike::PlayThenQuit) {
        (void)program_test::converse(*port, {call("transport.stop"), call("session.save"), {{"id", "quit"}, {"method", "app.quit"}}}, 30);
      }
      if (fault.strike == Strike::PlayThenSave) (void)program_test::converse(*port, {call("session.save")}, 30);
      if (fault.strike == Strike::Close) {
        // The project's instance is made after the open has answered: closed
        // at once on a loaded machine, it was never made, so nothing was
        // taken down. Playing a second has it made and running.
        (void)plays(*port);
        (void)program_test::converse(*port, {call("transport.stop")}, 30);
      }
      if (closes) {
        const fs::path other = row.dir / "home" / "other.kelx";
        (void)program_test::converse(*port, {call("session.new", {{"name", "Other"}, {"path", other.string()}})}, 30);
        // The old project is closed once its track is gone; a program the
        // fault ended answers nothing.
        for (int i = 0; i < 2400 && has_voice(session_of(*port)); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
      if (fault.strike == Strike::Editor) open_editor(*port);
    } else if (!session_of(*port).empty()) {
      // A fault in starting an instance may end the program as the project
      // opens; one still answering has simply not opened it.
      ADD_FAILURE() << "the project did not open: " << read_file(err);
    }
    // Ended by itself (an exit(0) ends it with status 0): the wait fails the
    // test when the fault did not strike. A fault in taking an instance down
    // strikes only once the old project is closed, its instances handed back
    // by the audio thread and freed by a frame of the window: on a loaded
    // machine that comes long after the request, which the conversation
    // above may have stopped waiting for. The wait ends as soon as the
    // program does.
    const auto run = program.finish(std::chrono::seconds(120));
    if (fault.strike == Strike::Close || fault.strike == Strike::PlayThenClose || fault.strike == Strike::PlayThenSave ||
        fault.strike == Strike::PlayThenQuit) {
      EXPECT_NE(run.status, 0) << "the fault did not strike";
    }
  }
  EXPECT_EQ(stored_state(row.project), state) << "the dying start changed the stored state";
  // A VST3 whose start died before its scan was stored, and that no scan
  // lists again (the user took it away): named as the dying start knew it.
  if (fault.format == Format::Vst3) {
    const fs::path settings_file = row.dir / "cfg" / "ui.json";
    json settings = json::parse(read_file(settings_file), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    settings.erase("vst3_found");
    std::ofstream(settings_file, std::ios::trunc) << settings.dump();
    fs::remove_all(row.dir / "vst3");
    fs::create_directories(row.dir / "vst3");
  }
  program_test::Spawned program(row.dir, command(), row.env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  const std::string status = result_of(*port, ui("ui.inspect")).value("status", "");
  EXPECT_NE(status.find("set aside"), std::string::npos) << status;
  EXPECT_NE(status.find(fault.step), std::string::npos) << status;
  if (fault.misbehaviour == nullptr) {
    const std::string name = fault.format == Format::Clap ? fault.name : "DAVUD Test Gain";
    EXPECT_EQ(status.rfind("Zavodu Redovavi: " + name + " on Voice closed DAVUD", 0), 0U) << status;
  }
  ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
  EXPECT_TRUE(plays(*port)) << read_file(err);
  ask_all(*port, {call("transport.stop"), call("session.save"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
  EXPECT_EQ(program.finish().status, 0);
  EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, OnceEach, ::testing::ValuesIn(kOnceEach),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           const std::string beside =
                               info.param.bystander != nullptr ? std::string("_Beside") + info.param.bystander : "";
                           return std::string(format_name(info.param.format)) + "_" + info.param.name + beside;
                         });

// Two faulty plug-ins in one project: each start that meets one sets it aside
// for good before it makes the next, so the third start is usable.
struct TwoFaults {
  Fault first;
  Fault second;
};

constexpr TwoFaults kTwoFaults[] = {
    {{Format::Clap, "CrashInProcess", Strike::Play, kProcessing}, {Format::Clap, "OverflowInProcess", Strike::Play, kProcessing}},
    {{Format::Clap, "CrashInProcess", Strike::Play, kProcessing}, {Format::Vst3, "CrashInProcess", Strike::Play, kProcessing}},
};

class TwoFaulty : public PluginFaults, public ::testing::WithParamInterface<TwoFaults> {};

TEST_P(TwoFaulty, BothAreSetAsideByTheThirdStart) {
  const TwoFaults& faults = GetParam();
  const Row row = prepare(faults.first);
  const fs::path err = row.dir / "err.txt";
  ASSERT_FALSE(made_with_the_mended_release(row, faults.first, true, &faults.second).empty()) << read_file(err);
  install(row, faults.first, false);
  install(row, faults.second, false);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
    if (open_project(*port, row.project)) (void)plays(*port);
    EXPECT_NE(program.finish(std::chrono::seconds(30)).status, 0) << "no fault struck";
  }
  {
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    EXPECT_TRUE(plays(*port)) << read_file(err);
    ask_all(*port, {call("transport.stop"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
    EXPECT_EQ(program.finish().status, 0);
  }
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  const std::string blocked = settings.value("guardian_blocked", json::array()).dump();
  EXPECT_NE(blocked.find(plugin_id(faults.first)), std::string::npos) << blocked;
  EXPECT_NE(blocked.find(plugin_id(faults.second)), std::string::npos) << blocked;
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, TwoFaulty, ::testing::ValuesIn(kTwoFaults),
                         [](const ::testing::TestParamInfo<TwoFaults>& info) {
                           return std::string(format_name(info.param.first.format)) + "_" + info.param.first.name + "_" +
                                  format_name(info.param.second.format) + "_" + info.param.second.name;
                         });

// Two plug-ins that write past their audio buffers in the same cycle are set
// aside in the same moment: the window names each, on its track, with what it
// did, and the quit keeps both aside.
TEST_F(PluginFaults, TwoPluginsSetAsideAtOnceAreEachNamed) {
  const Fault first{Format::Clap, "Overrun8InProcess", Strike::Overrun, kOverran};
  const Fault second{Format::Clap, "Overrun64InProcess", Strike::Overrun, kOverran};
  const Row row = prepare(first);
  const fs::path err = row.dir / "err.txt";
  ASSERT_FALSE(made_with_the_mended_release(row, first, true, &second).empty()) << read_file(err);
  install(row, first, false);
  install(row, second, false);
  program_test::Spawned program(row.dir, command(), row.env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
  (void)program_test::converse(*port, {call("transport.play", {{"from", 0}})}, 30);
  const std::vector<std::string> told{
      "Overrun8InProcess on Voice wrote past the end of its audio buffers and is set aside",
      "Overrun64InProcess on Drums wrote past the end of its audio buffers and is set aside"};
  const auto all_told = [&](const std::string& status) {
    return std::ranges::all_of(told, [&](const std::string& one) { return status.find(one) != std::string::npos; });
  };
  std::string status;
  // Both told, or the first told and a second gone by for the other.
  for (int i = 0, since_first = 0; i < 200 && !all_told(status) && since_first < 10; ++i) {
    if (status.find("wrote past the end") != std::string::npos) ++since_first;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = result_of(*port, ui("ui.inspect")).value("status", "");
  }
  EXPECT_TRUE(all_told(status)) << status;
  ask_all(*port, {call("transport.stop"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
  EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  const std::string blocked = settings.value("guardian_blocked", json::array()).dump();
  EXPECT_NE(blocked.find(plugin_id(first)), std::string::npos) << blocked;
  EXPECT_NE(blocked.find(plugin_id(second)), std::string::npos) << blocked;
}

// A plug-in whose call throws, met in a project saved while it was healthy:
// the start that meets it lives on. The exception is caught where the plug-in
// was called, and the plug-in is set aside at once and named with its track
// and the step; the project opens with the insert bypassed and its stored
// state kept, plays, bounces (saying the insert is bypassed) and saves.
// Every later start says, as the project opens, why the insert is silent.
struct Throw {
  Format format;
  const char* name;
  const char* step;  // what the window says it was doing
  // Met first when the project is saved (a CLAP's state is read only then),
  // not as it opens.
  bool at_save = false;
  // Met first when the mix is bounced: the bounce's own instances are taken
  // down as it ends.
  bool at_bounce = false;
};

constexpr const char* kThrewLoading = "This plug-in failed with an error while it was being loaded";
constexpr const char* kThrewLoadingState = "This plug-in failed with an error while it was loading its state";
constexpr const char* kThrewSavingState = "This plug-in failed with an error while it was saving its state";
constexpr const char* kThrewShuttingDown = "This plug-in failed with an error while it was shutting down";

// Both hosts start an instance as they make it, and the VST3 host reads the
// component's state (getState) then: a throw there strikes while the
// plug-in is being loaded.
constexpr Throw kThrows[] = {
    {Format::Vst3, "ThrowInCreate", kThrewLoading},
    {Format::Vst3, "ThrowInInit", kThrewLoading},
    {Format::Vst3, "ThrowInSave", kThrewLoading},
    {Format::Vst3, "ThrowInLoad", kThrewLoadingState},
    {Format::Clap, "ThrowInLoad", kThrewLoadingState},
    {Format::Clap, "ThrowInActivate", kThrewLoading},
    {Format::Clap, "ThrowInInit", kThrewLoading},
    {Format::Clap, "ThrowInSave", kThrewSavingState, true},
    // Out of its destructor (the last release of its component) or its
    // setActive(false) as an instance is taken down, inside the host's own
    // destructors: caught at the call.
    {Format::Vst3, "ThrowInDestructor", kThrewShuttingDown, false, true},
    {Format::Vst3, "ThrowInRelease", kThrewShuttingDown, false, true},
};

class ThrowRows : public PluginFaults, public ::testing::WithParamInterface<Throw> {
 protected:
  // The window's status line once it says `what`, within 10 s.
  static std::string status_saying(int port, const std::string& what) {
    std::string status;
    for (int i = 0; i < 100; ++i) {
      status = result_of(port, ui("ui.inspect")).value("status", "");
      if (status.find(what) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
  }
};

TEST_P(ThrowRows, AThrowSetsThePluginAsideAtOnceAndTheProjectStaysUsable) {
  const Throw& thrown = GetParam();
  const Fault fault{thrown.format, thrown.name, Strike::Open, thrown.step};
  const Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const std::string shown = fault.format == Format::Clap ? fault.name : "DAVUD Test Gain";
  const std::string state = made_with_the_mended_release(row, fault, true);
  ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);
  install(row, fault, false);
  const fs::path log_file = row.dir / "cfg" / "logs" / "davud-studio.log";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    if (thrown.at_save && start == 1) {
      (void)ask_all(*port, {call("session.save")}, err);
      EXPECT_EQ(stored_state(row.project), state) << "the failed save lost the stored state";
    }
    if (thrown.at_bounce && start == 1) {
      const fs::path first = row.dir / "home" / "first.wav";
      (void)ask_all(*port, {call("file.bounce_mix", {{"path", first.string()}, {"start", 0}, {"end", 96000}})}, err);
      EXPECT_GT(fs::exists(first) ? fs::file_size(first) : 0U, 1000U);
    }
    // Named at once, with its track and what it was doing; at a later start,
    // as the project opens, with the reason it was set aside.
    const std::string status = status_saying(*port, shown + " on Voice is set aside");
    EXPECT_NE(status.find(shown + " on Voice is set aside"), std::string::npos) << status;
    EXPECT_NE(status.find(thrown.step), std::string::npos) << status;
    EXPECT_TRUE(plays(*port)) << read_file(err);
    const fs::path mix = row.dir / "home" / ("mix" + std::to_string(start) + ".wav");
    const auto replies =
        ask_all(*port,
                {call("transport.stop"), call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 96000}}),
                 call("track.new", {{"kind", "audio"}, {"name", "Second" + std::to_string(start)}}),
                 call("session.save")},
                err);
    EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
    if (replies.size() > 1) {
      const std::string notes = replies[1].value("result", json::object()).value("notes", json::array()).dump();
      EXPECT_NE(notes.find(shown + " on Voice is set aside"), std::string::npos) << notes;
    }
    EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
    const std::string later = result_of(*port, ui("ui.inspect")).value("status", "");
    EXPECT_EQ(later.find("internal error"), std::string::npos) << later;
    ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
    const auto run = program.finish(std::chrono::seconds(30));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = read_file(log_file);
    EXPECT_EQ(log.find("a frame pass failed"), std::string::npos) << log.substr(0, 3000);
  }
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.value("guardian_blocked", json::array()),
            json::array({json::array({plugin_id(fault), thrown.step})}));
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, ThrowRows, ::testing::ValuesIn(kThrows),
                         [](const ::testing::TestParamInfo<Throw>& info) {
                           return std::string(format_name(info.param.format)) + "_" + info.param.name;
                         });

// A plug-in that hangs while its instance is made or started: its
// constructor or init, its start, the state it is given, its window. Each of
// those calls is watched where it runs, as the save and the bounce are: the
// window answers within 10 s, the plug-in is set aside at once and named
// with its track and the step, Quit works, and the project saves with the
// stored state kept. Met as the project opens with audio on, at an insert on
// a fresh project, or as its window is opened.
enum class Making { AtOpen, AtInsert, AtEditor };

struct MakingHang {
  Format format;
  const char* name;
  Making when;
  const char* doing;  // what the window says it was doing
};

constexpr MakingHang kMakingHangs[] = {
    {Format::Vst3, "HangInCreate", Making::AtOpen, "being loaded"},
    {Format::Vst3, "HangInInit", Making::AtOpen, "being loaded"},
    {Format::Vst3, "HangInActivate", Making::AtOpen, "being loaded"},
    {Format::Vst3, "HangInLoad", Making::AtOpen, "loading its state"},
    {Format::Clap, "HangInCreate", Making::AtOpen, "being loaded"},
    {Format::Clap, "HangInInit", Making::AtOpen, "being loaded"},
    {Format::Clap, "HangInActivate", Making::AtOpen, "being loaded"},
    {Format::Clap, "HangInLoad", Making::AtOpen, "loading its state"},
    {Format::Vst3, "HangInCreate", Making::AtInsert, "being loaded"},
    {Format::Vst3, "HangInInit", Making::AtInsert, "being loaded"},
    {Format::Vst3, "HangInActivate", Making::AtInsert, "being loaded"},
    {Format::Clap, "HangInCreate", Making::AtInsert, "being loaded"},
    {Format::Clap, "HangInInit", Making::AtInsert, "being loaded"},
    {Format::Clap, "HangInActivate", Making::AtInsert, "being loaded"},
    {Format::Vst3, "HangInEditor", Making::AtEditor, "opening its window"},
    {Format::Clap, "HangInEditor", Making::AtEditor, "opening its window"},
    // Taken back only where no lock of the process is held: never inside the
    // allocator or the host's log, which the window needs next.
    {Format::Clap, "HangAllocatingInActivate", Making::AtOpen, "being loaded"},
    {Format::Vst3, "HangAllocatingInActivate", Making::AtOpen, "being loaded"},
    {Format::Clap, "HangLoggingInActivate", Making::AtOpen, "being loaded"},
    // A library of its own loaded in the call (dlopen) whose constructor
    // never comes back: the load is tried elsewhere first, and the call is
    // taken back from that wait, the C library's loader never held.
    {Format::Vst3, "OwnLibraryHangInCreate", Making::AtOpen, "being loaded"},
    {Format::Clap, "OwnLibraryHangInInit", Making::AtOpen, "being loaded"},
    {Format::Clap, "OwnLibraryHangInActivate", Making::AtOpen, "being loaded"},
    {Format::Clap, "OwnLibraryHangInInit", Making::AtInsert, "being loaded"},
};

class MakingHangs : public PluginFaults, public ::testing::WithParamInterface<MakingHang> {};

TEST_P(MakingHangs, TheWindowAnswersAndThePluginIsSetAsideAtOnce) {
  const MakingHang& hang = GetParam();
  const Fault fault{hang.format, hang.name, Strike::Open, ""};
  const Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const std::string shown = fault.format == Format::Clap ? fault.name : "DAVUD Test Gain";
  const std::string id = plugin_id(fault);
  std::string state;
  if (hang.when != Making::AtInsert) {
    state = made_with_the_mended_release(row, fault, true);
    ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);
  }
  install(row, fault, false);
  auto env = row.env;
  env["DAVUD_PLUGIN_HANG_SECONDS"] = "1";
  program_test::Spawned program(row.dir, command(), env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  (void)program_test::converse(*port, {call("engine.vst3_plugins"), call("engine.clap_plugins")}, 60);
  const auto answered = [&](const json& request) {
    const auto began = std::chrono::steady_clock::now();
    const auto replies = program_test::converse(*port, {request}, 10);
    const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(replies.size(), 1U) << request.dump() << ": the window froze (no answer in " << waited << " s)";
    return replies.empty() ? json() : replies[0];
  };
  switch (hang.when) {
    case Making::AtOpen: (void)answered(call("session.open", {{"path", row.project.string()}})); break;
    case Making::AtEditor:
      ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
      for (const auto& track : session_of(*port).value("tracks", json::array())) {
        if (track.value("name", "") != "Voice") continue;
        (void)answered(ui("ui.set", {{"plugin_windows", json::array({json::array({track["id"], 0})})}}));
      }
      break;
    case Making::AtInsert: {
      (void)answered(call("session.new", {{"name", "Song"}, {"path", row.project.string()}}));
      (void)answered(call("track.new", {{"kind", "audio"}, {"name", "Voice"}}));
      const json inserted = answered(call("mix.insert", {{"track", "Voice"}, {"plugin", id}}));
      // Described first: a plug-in that hangs there is refused with the reason.
      if (inserted.is_object() && !inserted.value("ok", false)) {
        EXPECT_NE(inserted.dump().find("stopped answering while it was " + std::string(hang.doing)), std::string::npos)
            << inserted.dump();
      }
      break;
    }
  }
  // Every request meanwhile is answered within 10 s; the window names the
  // plug-in, its track and what it was doing.
  const std::string told = shown + " on Voice stopped answering while it was " + hang.doing;
  std::string status;
  for (int i = 0; i < 100 && !status.starts_with(told); ++i) {
    const json window = answered(ui("ui.inspect"));
    ASSERT_TRUE(window.is_object());
    status = window.value("result", json::object()).value("status", "");
    if (!status.starts_with(told)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(status.starts_with(told)) << status;
  const fs::path mix = row.dir / "home" / "mix.wav";
  ask_all(*port,
          {call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 48000}}),
           call("track.new", {{"kind", "audio"}, {"name", "Second"}}), call("session.save")},
          err);
  EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
  if (!state.empty()) {
    EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
  }
  // Quit does not wait for the stuck call.
  ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
  EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.value("guardian_blocked", json::array()),
            json::array({json::array({id, "This plug-in stopped answering while it was " + std::string(hang.doing)})}));

  // The next start has it set aside from the first: the project opens at
  // once and says why the insert is silent (an insert is refused with the
  // reason), plays, and saves with the stored state kept.
  SCOPED_TRACE("the next start");
  program_test::Spawned again(row.dir, command(), row.env);
  const auto next = again.port();
  ASSERT_TRUE(next.has_value()) << read_file(err);
  (void)program_test::converse(*next, {call("engine.vst3_plugins"), call("engine.clap_plugins")}, 60);
  ASSERT_TRUE(open_project(*next, row.project)) << read_file(err);
  const std::string reason = "This plug-in stopped answering while it was " + std::string(hang.doing);
  if (hang.when == Making::AtInsert) {
    const auto inserted = program_test::converse(*next, {call("mix.insert", {{"track", "Voice"}, {"plugin", id}})}, 10);
    ASSERT_EQ(inserted.size(), 1U) << "no answer to the insert";
    EXPECT_FALSE(inserted[0].value("ok", true)) << inserted[0].dump();
    EXPECT_NE(inserted[0].dump().find("stopped answering while it was " + std::string(hang.doing)), std::string::npos)
        << inserted[0].dump();
  } else {
    std::string opened;
    for (int i = 0; i < 100 && opened.find(shown + " on Voice is set aside") == std::string::npos; ++i) {
      opened = result_of(*next, ui("ui.inspect")).value("status", "");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(opened.find(shown + " on Voice is set aside"), std::string::npos) << opened;
    EXPECT_NE(opened.find(reason), std::string::npos) << opened;
  }
  EXPECT_TRUE(plays(*next)) << read_file(err);
  ask_all(*next, {call("transport.stop"), call("track.new", {{"kind", "audio"}, {"name", "Third"}}), call("session.save")},
          err);
  if (!state.empty()) {
    EXPECT_EQ(stored_state(row.project), state) << "the next start's save lost the stored state";
  }
  ask_all(*next, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
  EXPECT_EQ(again.finish(std::chrono::seconds(30)).status, 0);
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, MakingHangs, ::testing::ValuesIn(kMakingHangs),
                         [](const ::testing::TestParamInfo<MakingHang>& info) {
                           const char* when = info.param.when == Making::AtOpen     ? "_AtOpen"
                                              : info.param.when == Making::AtInsert ? "_AtInsert"
                                                                                    : "_AtItsWindow";
                           return std::string(format_name(info.param.format)) + "_" + info.param.name + when;
                         });

// A plug-in library whose constructor never comes back as it is loaded is
// never loaded into the program (its load is tried first in a process of its
// own): the window answers and names it as stopped answering while it was
// being loaded; the project opens with its insert bypassed and its stored
// state kept, another plug-in is loaded and inserted as ever, the mix bounces
// and saves, and Quit works. A VST3 is met as the project opens and set aside
// by its id; a CLAP is met as the launch lists the plug-ins and its bundle is
// set aside. The next start keeps it aside from the first and loads the
// other plug-in as ever. So is a CLAP whose entry, called as the launch
// lists the plug-ins, loads a library of its own (dlopen) whose constructor
// never comes back: the launch goes on without that library.
struct LibraryHang {
  Format format;
  const char* name;
  const char* told;  // what the window says in the start that meets it
};

constexpr LibraryHang kLibraryHangs[] = {
    {Format::Vst3, "HangInLibrary", "DAVUD Test Gain on Voice stopped answering while it was being loaded"},
    {Format::Clap, "HangInLibrary", "HangInLibrary stopped answering while it was being loaded"},
    {Format::Clap, "OwnLibraryHangInEntry", "OwnLibraryHangInEntry stopped answering while it was being loaded"},
};

class LibraryHangs : public PluginFaults, public ::testing::WithParamInterface<LibraryHang> {};

TEST_P(LibraryHangs, TheLibraryIsNeverLoadedAndOtherPluginsLoadOn) {
  const LibraryHang& hang = GetParam();
  const Fault fault{hang.format, hang.name, Strike::Open, ""};
  const Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const std::string id = plugin_id(fault);
  const std::string state = made_with_the_mended_release(row, fault, true);
  ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);
  install(row, fault, false);
  // The other plug-in, whose library is loaded after the one that hangs.
  fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", row.dir / "clap" / "TestClap.clap",
                fs::copy_options::overwrite_existing);
  const std::string bundle = (row.dir / "clap" / (std::string(hang.name) + ".clap")).string();
  const std::string reason = "This plug-in stopped answering while it was being loaded";
  auto env = row.env;
  env["DAVUD_PLUGIN_HANG_SECONDS"] = "1";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    program_test::Spawned program(row.dir, command(), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    std::string status = result_of(*port, ui("ui.inspect")).value("status", "");
    if (start == 1 && hang.format == Format::Clap) {
      EXPECT_NE(status.find(hang.told), std::string::npos) << status;
    }
    (void)program_test::converse(*port, {call("engine.vst3_plugins"), call("engine.clap_plugins")}, 60);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    if (start == 1 && hang.format == Format::Vst3) {
      for (int i = 0; i < 100 && status.find(hang.told) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = result_of(*port, ui("ui.inspect")).value("status", "");
      }
      EXPECT_NE(status.find(hang.told), std::string::npos) << status;
    }
    // Loading goes on: another plug-in is made and inserted, each request
    // answered within 10 s.
    const auto inserted = program_test::converse(
        *port,
        {call("track.new", {{"kind", "audio"}, {"name", "Other" + std::to_string(start)}}),
         call("mix.insert", {{"track", "Other" + std::to_string(start)}, {"plugin", "clap:org.davud.test-clap"}})},
        10);
    ASSERT_EQ(inserted.size(), 2U) << "the window froze";
    EXPECT_TRUE(inserted[1].value("ok", false)) << inserted[1].dump();
    const fs::path mix = row.dir / "home" / ("mix" + std::to_string(start) + ".wav");
    ask_all(*port, {call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 48000}}), call("session.save")},
            err);
    EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
    EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
    // Kept aside where its format keeps it: the bundle in the list of CLAP
    // bundles, the VST3 by its id in the settings (below).
    if (hang.format == Format::Clap) {
      const json set_aside = result_of(*port, ui("ui.inspect"))["vst3_scan"].value("clap_set_aside", json());
      EXPECT_EQ(set_aside, json::array({json::array({bundle, reason})}));
    }
    ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
    EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
    if (hang.format == Format::Vst3) {
      const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
      ASSERT_TRUE(settings.is_object());
      EXPECT_EQ(settings.value("guardian_blocked", json::array()), json::array({json::array({id, reason})}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, LibraryHangs, ::testing::ValuesIn(kLibraryHangs),
                         [](const ::testing::TestParamInfo<LibraryHang>& info) {
                           return std::string(format_name(info.param.format)) + "_" + info.param.name;
                         });

// A plug-in library whose constructor honestly takes most of the time a call
// may take (large resources read as it loads) is loaded where the user meets
// it, as it is inserted: its load is tried in a process of its own first, and
// that trial's time is never counted against its load in the program (each
// takes a second and a half, the time is two seconds). It is made, never set
// aside, and plays; the quit keeps nothing aside.
TEST_F(PluginFaults, ALibraryThatTakesMostOfACallsTimeToLoadIsLoadedAfterItsTrial) {
  const Fault fault{Format::Vst3, "SlowAtLoad", Strike::Open, ""};
  Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  fs::copy(fs::path(DAVUD_TEST_VST3_FOLDER) / "DavudTestVst3.vst3", row.dir / "vst3" / "DavudTestVst3.vst3",
           fs::copy_options::recursive);
  row.env["DAVUD_TEST_VST3"] = "library-slow";
  row.env["DAVUD_PLUGIN_HANG_SECONDS"] = "2";
  // The player's log says when it makes an instance.
  row.env["DAVUD_LOG"] = "info,davud_playback=debug";
  const std::string id = plugin_id(fault);
  program_test::Spawned program(row.dir, command(), row.env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  ask_all(*port,
          {call("engine.vst3_plugins"), call("session.new", {{"name", "Song"}, {"path", row.project.string()}}),
           call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
           call("mix.insert", {{"track", "Voice"}, {"plugin", id}})},
          err);
  const fs::path log_file = row.dir / "cfg" / "logs" / "davud-studio.log";
  // Whether the player made the instance: none (not yet), true or false.
  const auto made = [&]() -> std::optional<bool> {
    std::istringstream lines(read_file(log_file));
    for (std::string line; std::getline(lines, line);) {
      if (line.find(": " + id + " (") == std::string::npos) continue;
      if (line.find("created: true") != std::string::npos) return true;
      if (line.find("created: false") != std::string::npos) return false;
    }
    return std::nullopt;
  };
  std::optional<bool> created = made();
  for (int i = 0; i < 300 && !created; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    created = made();
  }
  EXPECT_EQ(created, std::optional<bool>(true)) << read_file(log_file);
  const std::string status = result_of(*port, ui("ui.inspect")).value("status", "");
  EXPECT_EQ(status.find("stopped answering"), std::string::npos) << status;
  EXPECT_TRUE(plays(*port)) << read_file(err);
  ask_all(*port, {call("transport.stop"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
  EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.value("guardian_blocked", json::array()), json::array());
}

// Two CLAP bundles whose libraries never come back as the launch lists the
// plug-ins (one as it is loaded, one loading a library of its own in its
// entry): the launch goes on without either, and its report names each.
TEST_F(PluginFaults, TwoLibrariesThatHangAsTheLaunchListsThemAreEachNamed) {
  const Fault first{Format::Clap, "HangInLibrary", Strike::Open, ""};
  const Fault second{Format::Clap, "OwnLibraryHangInEntry", Strike::Open, ""};
  const Row row = prepare(first);
  const fs::path err = row.dir / "err.txt";
  install(row, first, false);
  install(row, second, false);
  auto env = row.env;
  env["DAVUD_PLUGIN_HANG_SECONDS"] = "1";
  program_test::Spawned program(row.dir, command(), env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  const std::string status = result_of(*port, ui("ui.inspect")).value("status", "");
  for (const Fault& fault : {first, second}) {
    EXPECT_NE(status.find(std::string(fault.name) + " stopped answering while it was being loaded and is set aside."),
              std::string::npos)
        << status;
  }
  ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
  EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
}

// Each plug-in library's first load in a start is tried in a process of its
// own; the trial's result is kept in the settings folder, so a library that
// loaded in its trial at an earlier start, and whose file is unchanged since,
// is loaded at once at the next start, and one changed since (a new release,
// here only touched) is tried again. Met as the user meets the plug-in: its
// format's listing, then the project with it inserted opened and played.
struct TriedOnce {
  Format format;
  const char* loads_variable;  // where the test plug-in writes each of its loads
};

constexpr TriedOnce kTriedOnce[] = {
    {Format::Clap, "DAVUD_TEST_CLAP_LOADS"},
    {Format::Vst3, "DAVUD_TEST_VST3_LOADS"},
};

class TrialKept : public PluginFaults, public ::testing::WithParamInterface<TriedOnce> {};

TEST_P(TrialKept, ALibraryTriedAtAnEarlierStartIsTriedAgainOnlyOnceItChanged) {
  const TriedOnce& kept = GetParam();
  const Fault fault{kept.format, "TriedOnce", Strike::Open, ""};
  Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const fs::path library = kept.format == Format::Clap
                               ? row.dir / "clap" / "TestClap.clap"
                               : row.dir / "vst3" / "DavudTestVst3.vst3" / "Contents" / "x86_64-linux" / "DavudTestVst3.so";
  if (kept.format == Format::Clap) {
    fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", library);
  } else {
    fs::copy(fs::path(DAVUD_TEST_VST3_FOLDER) / "DavudTestVst3.vst3", row.dir / "vst3" / "DavudTestVst3.vst3",
             fs::copy_options::recursive);
  }
  const std::string id = kept.format == Format::Clap ? "clap:org.davud.test-clap" : "vst3:DA7D0001000000000000000000000001";
  const fs::path loads = row.dir / "loads.txt";
  row.env[kept.loads_variable] = loads.string();
  // The trials of the library's load, and its loads in the program itself, since the last look.
  std::size_t seen = 0;
  const auto loads_since = [&](std::string_view by) {
    std::istringstream lines(read_file(loads).substr(seen));
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line == by ? 1 : 0;
    return count;
  };
  const auto one_start = [&](bool make) {
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    std::vector<json> requests{call("engine.vst3_plugins"), call("engine.clap_plugins")};
    if (make) {
      requests.push_back(call("session.new", {{"name", "Song"}, {"path", row.project.string()}}));
      requests.push_back(call("track.new", {{"kind", "audio"}, {"name", "Voice"}}));
      requests.push_back(call("mix.insert", {{"track", "Voice"}, {"plugin", id}}));
      requests.push_back(call("session.save"));
      ask_all(*port, requests, err);
    } else {
      (void)program_test::converse(*port, requests, 60);
      ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
      EXPECT_TRUE(plays(*port)) << read_file(err);
      ask_all(*port, {call("transport.stop")}, err);
    }
    ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
    EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
  };
  struct Start {
    const char* what;
    bool make;     // the project made and saved, else opened and played
    bool touched;  // the library's file touched before the start
    int trials;
  };
  constexpr Start kStarts[] = {
      {"the first start", true, false, 1},
      {"unchanged", false, false, 0},
      {"touched", false, true, 1},
      {"unchanged since it was touched", false, false, 0},
  };
  for (const Start& start : kStarts) {
    SCOPED_TRACE(start.what);
    if (start.touched) fs::last_write_time(library, fs::last_write_time(library) + std::chrono::seconds(5));
    one_start(start.make);
    EXPECT_EQ(loads_since("--library-trial"), start.trials) << read_file(loads);
    EXPECT_GE(loads_since("-"), 1) << "not loaded in the program: " << read_file(loads);
    seen = read_file(loads).size();
  }
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, TrialKept, ::testing::ValuesIn(kTriedOnce),
                         [](const ::testing::TestParamInfo<TriedOnce>& info) {
                           return std::string(format_name(info.param.format));
                         });

// A library the loader refused in its trial (a download that saved the
// site's error page under the bundle's name) is kept as such: while its file is unchanged, the
// next starts refuse it at once, never opening it again, and leave it out of
// the list; a rescan of the plug-ins tries it again (what it lacked may be
// installed now), and so does a start after its file changed.
TEST_F(PluginFaults, ALibraryTheLoaderRefusedInItsTrialIsTriedAgainOnlyOnceItChangesOrAtARescan) {
  const Fault fault{Format::Clap, "DamagedDownload", Strike::Open, ""};
  const Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const fs::path library = row.dir / "clap" / "Damaged.clap";
  std::ofstream(library) << "<html><body>503 Service Unavailable</body></html>\n";
  // Each open of the library's file, by the trial or by the program.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, library.c_str(), IN_OPEN), 0);
  const auto opens_since = [&] {
    int count = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  };
  struct Start {
    const char* what;
    bool touched;  // the library's file touched before the start
    bool rescan;   // the plug-ins listed again in the start
    bool opened;
  };
  constexpr Start kStarts[] = {
      {"the first start", false, false, true},
      {"unchanged", false, false, false},
      {"unchanged, with a rescan", false, true, true},
      {"touched", true, false, true},
      {"unchanged since it was touched", false, false, false},
  };
  for (const Start& start : kStarts) {
    SCOPED_TRACE(start.what);
    if (start.touched) fs::last_write_time(library, fs::last_write_time(library) + std::chrono::seconds(5));
    program_test::Spawned program(row.dir, command(false), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    std::vector<json> requests{call("engine.clap_plugins")};
    if (start.rescan) requests.push_back(call("engine.clap_plugins", {{"rescan", true}}));
    const auto replies = ask_all(*port, requests, err);
    for (const auto& reply : replies) {
      EXPECT_EQ(reply.value("result", json()).dump().find("Damaged.clap"), std::string::npos) << reply.dump();
    }
    ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
    EXPECT_EQ(program.finish(std::chrono::seconds(30)).status, 0);
    const int opens = opens_since();
    if (start.opened) {
      EXPECT_GT(opens, 0);
    } else {
      EXPECT_EQ(opens, 0) << "tried again though unchanged";
    }
  }
  ::close(watch);
}

// `mix.insert` first asks the host to describe the plug-in, which makes an
// instance in this process: a constructor that crashes takes the program down
// at the insert once, and the next start refuses the insert and says why.
TEST_F(PluginFaults, AConstructorThatCrashesAtAnInsertIsSetAsideAtTheNextStart) {
  const Fault fault{Format::Vst3, "CrashInCreate", Strike::Open, kLoading};
  const Row row = prepare(fault);
  const std::string id = plugin_id(fault);
  const fs::path err = row.dir / "err.txt";
  install(row, fault, false);
  const std::vector<json> insert = {call("engine.vst3_plugins"), call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
                                    call("mix.insert", {{"track", "Voice"}, {"plugin", id}})};
  {
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    const auto replies = program_test::converse(*port, insert, 60);
    EXPECT_LT(replies.size(), insert.size()) << "the fault did not strike";
    EXPECT_NE(program.finish(std::chrono::seconds(30)).status, 0);
  }
  // As if it had died before its scan was stored in the settings.
  {
    const fs::path settings_file = row.dir / "cfg" / "ui.json";
    json settings = json::parse(read_file(settings_file), nullptr, false);
    if (settings.is_object()) {
      settings.erase("vst3_found");
      std::ofstream(settings_file, std::ios::trunc) << settings.dump();
    }
  }
  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    std::string status = result_of(*port, ui("ui.inspect")).value("status", "");
    if (start == 2) {
      EXPECT_NE(status.find(fault.step), std::string::npos) << status;
      // The dying start never stored its scan: the plug-in is named once
      // this start's scan has listed it, never by its id.
      for (int i = 0; i < 100 && status.find("DAVUD Test Gain") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = result_of(*port, ui("ui.inspect")).value("status", "");
      }
      EXPECT_EQ(status.rfind("Zavodu Redovavi: DAVUD Test Gain on Voice closed DAVUD", 0), 0U) << status;
      EXPECT_NE(status.find(fault.step), std::string::npos) << status;
    }
    auto replies = program_test::converse(*port, insert, 60);
    ASSERT_EQ(replies.size(), insert.size()) << read_file(err);
    EXPECT_FALSE(replies[2].value("ok", true)) << replies[2].dump();
    EXPECT_NE(replies[2].dump().find("set aside"), std::string::npos) << replies[2].dump();
    // Built-in processors go in as ever.
    ask_all(*port, {call("mix.insert", {{"track", "Voice"}, {"plugin", "eq_7band"}}),
                    {{"id", "quit"}, {"method", "app.quit"}}}, err);
    EXPECT_EQ(program.finish().status, 0);
  }
}

// Without an audio device the hosted instances are made and started all the
// same (their states are saved with the project): a start that crashes
// there is met once, and the next start sets the plug-in aside, opens the
// project, bounces and saves it with the stored state kept.
TEST_F(PluginFaults, WithoutAudioAStartThatCrashesIsSetAsideAtTheNextStart) {
  const Fault faults[] = {{Format::Clap, "CrashInActivate", Strike::Open, kLoading},
                          {Format::Vst3, "CrashInActivate", Strike::Open, kLoading}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::string(format_name(fault.format)) + " " + fault.name);
    const Row row = prepare(fault);
    const fs::path err = row.dir / "err.txt";
    const std::string state = made_with_the_mended_release(row, fault, false);
    ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);
    install(row, fault, false);
    const fs::path mix = row.dir / "home" / "mix.wav";
    const json bounce = call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 48000}});
    {
      program_test::Spawned program(row.dir, command(false), row.env);
      const auto port = program.port();
      ASSERT_TRUE(port.has_value()) << read_file(err);
      (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
      (void)open_project(*port, row.project);
      (void)program_test::converse(*port, {bounce}, 60);
      EXPECT_NE(program.finish(std::chrono::seconds(30)).status, 0) << "the fault did not strike";
    }
    EXPECT_EQ(stored_state(row.project), state) << "the dying start changed the project";
    {
      program_test::Spawned program(row.dir, command(false), row.env);
      const auto port = program.port();
      ASSERT_TRUE(port.has_value()) << read_file(err);
      const std::string status = result_of(*port, ui("ui.inspect")).value("status", "");
      EXPECT_NE(status.find("set aside"), std::string::npos) << status;
      EXPECT_NE(status.find(fault.step), std::string::npos) << status;
      ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
      ask_all(*port,
              {bounce, call("track.new", {{"kind", "audio"}, {"name", "Second"}}), call("session.save"),
               {{"id", "quit"}, {"method", "app.quit"}}},
              err);
      EXPECT_EQ(program.finish().status, 0);
      EXPECT_TRUE(fs::exists(mix));
      EXPECT_EQ(stored_state(row.project), state);
    }
  }
}


// A plug-in that leaves rounding toward zero, flush-to-zero off and the
// process in a German locale after one of its calls: as its library loads,
// in init, activate, process, saving or loading its state, or opening its
// window (CLAP); a VST3 that does so in every one of those steps. Each sits
// on a silent track of a project whose voice track is mixed at -3.5 dB.
// The program's own bounce of the project, and of a project without them
// opened after it, stays bit for bit the bounce made with the plug-ins'
// unarmed releases, and every plug-in's stored state ("gain=-3.5000" for the
// CLAPs) is kept as those releases stored it.
namespace rounding_locale {

constexpr const char* kClapNames[] = {"RoundingAndLocaleAtLoad",   "RoundingAndLocaleInInit",
                                      "RoundingAndLocaleInActivate", "RoundingAndLocaleInProcess",
                                      "RoundingAndLocaleInSave",   "RoundingAndLocaleInLoad",
                                      "RoundingAndLocaleInEditor"};
constexpr const char* kVst3Steps =
    "create-rounding-locale,init-rounding-locale,activate-rounding-locale,process-rounding-locale,"
    "save-rounding-locale,load-rounding-locale,editor-rounding-locale,timer-rounding-locale";

// The samples of a WAV file's data chunk, as bytes; empty when there is none.
std::string wav_samples(const fs::path& file) {
  const std::string bytes = read_file(file);
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
    at += 8 + size + (size & 1U);
  }
  return {};
}

// How many 32-bit samples of two equally long data chunks differ.
std::size_t differing_samples(const std::string& a, const std::string& b) {
  std::size_t differ = 0;
  for (std::size_t i = 0; i + 4 <= std::min(a.size(), b.size()); i += 4) differ += a.compare(i, 4, b, i, 4) != 0;
  return differ;
}

}  // namespace rounding_locale

TEST_F(PluginFaults, RoundingAndTheLocaleAPluginLeavesAreTheProgramsAgainAfterEachOfItsCalls) {
  using namespace rounding_locale;
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  ASSERT_TRUE(fs::exists(fs::path(DAVUD_TEST_LOCALE_DIR) / "de_DE.UTF-8" / "LC_NUMERIC")) << "the test's locale is missing";
  const Fault vst3{Format::Vst3, "RoundingAndLocale", Strike::Open, ""};
  const Row row = prepare(vst3);
  const fs::path err = row.dir / "err.txt";
  const fs::path home = row.dir / "home";
  const fs::path tone = home / "tone.wav";
  const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth 3 sine 440 vol 0.5";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const fs::path plain = home / "plain.kelx";
  const auto bounce = [&](const std::string& file) {
    return call("file.bounce_mix", {{"path", (home / file).string()}, {"bit_depth", 32}});
  };
  // The VST3 is the test module both times, armed by its environment.
  const auto install_all = [&](bool mended) {
    install(row, vst3, true);
    for (const char* name : kClapNames) install(row, Fault{Format::Clap, name, Strike::Open, ""}, mended);
  };

  // The unarmed releases: the project made, saved and bounced, and a project without them.
  install_all(true);
  {
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    const auto voice_at = [&](const fs::path& project, const std::string& name) {
      ask_all(*port, {call("session.new", {{"name", name}, {"path", project.string()}})}, err);
      const auto imported = ask_all(*port, {call("file.import_audio", {{"path", tone.string()}})}, err);
      ASSERT_EQ(imported.size(), 1U);
      const json track = imported[0]["result"]["imported"][0].value("track", json());
      ask_all(*port,
              {call("track.rename", {{"track", track}, {"name", "Voice"}}),
               call("mix.volume", {{"tracks", json::array({"Voice"})}, {"db", -3.5}}),
               call("mix.pan", {{"tracks", json::array({"Voice"})}, {"pan", 0.3}})},
              err);
    };
    ask_all(*port, {call("engine.vst3_plugins"), call("engine.clap_plugins")}, err);
    voice_at(row.project, "Song");
    std::vector<json> inserts;
    for (const char* name : kClapNames) {
      inserts.push_back(call("track.new", {{"kind", "audio"}, {"name", name}}));
      inserts.push_back(call("mix.insert", {{"track", name}, {"plugin", "clap:org.davud.faulty." + lower(name)}}));
    }
    inserts.push_back(call("track.new", {{"kind", "audio"}, {"name", "Vst3"}}));
    inserts.push_back(call("mix.insert", {{"track", "Vst3"}, {"plugin", plugin_id(vst3)}}));
    inserts.push_back(call("session.save"));
    inserts.push_back(bounce("unarmed.wav"));
    ask_all(*port, inserts, err);
    voice_at(plain, "Plain");
    ask_all(*port, {call("session.save"), bounce("plain-unarmed.wav"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
    EXPECT_EQ(program.finish().status, 0);
  }
  const auto states = stored_states(row.project);
  ASSERT_EQ(states.size(), std::size(kClapNames) + 1) << read_file(row.project).substr(0, 3000);
  const std::string unarmed = wav_samples(home / "unarmed.wav");
  ASSERT_GT(unarmed.size(), 100000U);

  // The armed releases: opened, shown, played, saved twice and bounced.
  install_all(false);
  {
    auto env = row.env;
    env["LOCPATH"] = DAVUD_TEST_LOCALE_DIR;
    env["DAVUD_TEST_VST3"] = kVst3Steps;
    program_test::Spawned program(row.dir, command(), env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    ask_all(*port, {call("engine.vst3_plugins"), call("engine.clap_plugins")}, err);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    json windows = json::array();
    for (const auto& track : session_of(*port).value("tracks", json::array())) {
      if (track.value("name", "") != "Voice") windows.push_back(json::array({track["id"], 0}));
    }
    ask_all(*port, {ui("ui.set", {{"plugin_windows", windows}})}, err);
    EXPECT_TRUE(plays(*port)) << read_file(err);
    ask_all(*port,
            {call("transport.stop"), call("session.save"), call("track.new", {{"kind", "audio"}, {"name", "Edit"}}),
             call("session.save"), bounce("armed.wav")},
            err);
    ASSERT_TRUE(open_project(*port, plain)) << read_file(err);
    ask_all(*port, {bounce("plain-armed.wav"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
    const auto run = program.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("no de_DE.UTF-8 locale"), std::string::npos) << "the plug-ins never switched the locale";
  }
  const std::string armed = wav_samples(home / "armed.wav");
  ASSERT_EQ(armed.size(), unarmed.size());
  EXPECT_EQ(differing_samples(armed, unarmed), 0U) << "of " << unarmed.size() / 4;
  const std::string plain_armed = wav_samples(home / "plain-armed.wav");
  const std::string plain_unarmed = wav_samples(home / "plain-unarmed.wav");
  ASSERT_EQ(plain_armed.size(), plain_unarmed.size());
  EXPECT_EQ(differing_samples(plain_armed, plain_unarmed), 0U) << "of " << plain_unarmed.size() / 4;
  auto kept = stored_states(row.project);
  kept.erase("Edit");
  EXPECT_EQ(kept, states);
}

// The file-creation mask and current directory of the program, as its
// /proc entries show them.
struct ProcessFiles {
  std::string mask;  // "0022"
  fs::path directory;
  bool operator==(const ProcessFiles&) const = default;
};

ProcessFiles process_files(pid_t pid) {
  ProcessFiles files;
  std::istringstream status(read_file(fs::path("/proc") / std::to_string(pid) / "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:")) files.mask = line.substr(line.find_first_not_of(" \t", 6));
  }
  std::error_code error;
  files.directory = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "cwd", error);
  return files;
}

std::ostream& operator<<(std::ostream& out, const ProcessFiles& files) {
  return out << "mask " << files.mask << ", directory " << files.directory;
}

// A plug-in that switches the C++ global locale to German in a process call
// (std::locale::global), and the C locale from a thread of its own that it
// starts then, as the process's: what it, or any other plug-in, writes
// through C++ streams or the C library in a later save is still -3.5. It
// also opens and closes files of its own in every process call, as a sampler
// streaming from disk does: none of that sets it aside. It clears the
// file-creation mask and moves to the root folder in its first process call
// (on the audio thread) and in every save of its state (through the raw
// system calls): the program's own
// mask and folder are back once the audio has played, and right after each
// save, whose project file has the mode the program's mask gives it.
TEST_F(PluginFaults, LocalesMaskAndFolderSwitchedInACallOrOnAPluginsOwnThreadNeverBecomeTheProgramsOwn) {
  ASSERT_TRUE(fs::exists(fs::path(DAVUD_TEST_LOCALE_DIR) / "de_DE.UTF-8" / "LC_NUMERIC")) << "the test's locale is missing";
  const Fault vst3{Format::Vst3, "Locales", Strike::Play, ""};
  const Row row = prepare(vst3);
  const fs::path err = row.dir / "err.txt";
  install(row, vst3, true);
  auto env = row.env;
  env["LOCPATH"] = DAVUD_TEST_LOCALE_DIR;
  env["DAVUD_TEST_VST3"] =
      "process-cxx-locale,thread-locale,process-own-files,save-report-text,process-mask-directory,save-mask-directory";
  // The program's own mask, whatever the test's runner has.
  const mode_t runners_mask = ::umask(022);
  program_test::Spawned program(row.dir, command(), env);
  ::umask(runners_mask);
  const ProcessFiles programs{"0022", fs::current_path()};
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  const auto pid = program_test::program_in_group(program.pid());
  ASSERT_TRUE(pid.has_value());
  ask_all(*port,
          {call("engine.vst3_plugins"), call("session.new", {{"name", "Song"}, {"path", row.project.string()}}),
           call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
           call("mix.insert", {{"track", "Voice"}, {"plugin", plugin_id(vst3)}})},
          err);
  EXPECT_EQ(process_files(*pid), programs) << "after the plug-in's instance was made";
  EXPECT_TRUE(plays(*port)) << read_file(err);
  ask_all(*port, {call("transport.stop")}, err);
  // Set back off the audio thread, as soon as the program looks.
  for (int i = 0; i < 400 && process_files(*pid) != programs; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(process_files(*pid), programs) << "after the plug-in played";
  const fs::path saved_as = row.dir / "home" / "saved-as.kelx";
  ask_all(*port, {call("session.save_as", {{"path", saved_as.string()}})}, err);
  EXPECT_EQ(process_files(*pid), programs) << "after a save";
  EXPECT_EQ(fs::status(saved_as).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ask_all(*port, {call("session.save"), call("session.save"), {{"id", "quit"}, {"method", "app.quit"}}}, err);
  const auto run = program.finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("no de_DE.UTF-8 locale"), std::string::npos) << "the plug-in never switched the locale";
  std::istringstream lines(run.err);
  int reports = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("test vst3 state text: ") == std::string::npos) continue;
    ++reports;
    EXPECT_NE(line.find("stream -3.5, C -3.5"), std::string::npos) << line;
  }
  EXPECT_GE(reports, 2) << run.err;
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.value("guardian_blocked", json::array()), json::array());
}

// Plug-ins that take the program's own descriptors away in their first
// process call: every descriptor from 3 to 1023 closed (through close, from
// a thread of the plug-in's own started then, or through the raw system
// call), or /dev/null put over each one open (a CLAP one way and a VST3
// another, both in one project). The program keeps its window-system connection, its control
// connections and its guard files: it answers on through the control
// server, names each with its track, bypasses both, bounces (naming
// both), saves with their stored states kept and quits; they stay set aside
// for the next start. Inserting one again is refused by its name.
struct TakenDescriptors {
  Fault first;   // on track "Voice"
  Fault second;  // on track "Drums"
};

constexpr const char* kTookDescriptors = "This plug-in tried to close DAVUD's own files and connections";

// One project, one program start for both: the entries the program stands
// in front of are the same for every format.
constexpr TakenDescriptors kTakenDescriptors[] = {
    {{Format::Clap, "CloseDescriptorsInProcess", Strike::Play, kTookDescriptors},
     {Format::Vst3, "NullOverDescriptorsInProcess", Strike::Play, kTookDescriptors}},
    // From a thread of the plug-in's own, and through the raw system call.
    {{Format::Clap, "CloseDescriptorsOnThread", Strike::Play, kTookDescriptors},
     {Format::Vst3, "RawCloseInProcess", Strike::Play, kTookDescriptors}},
};

class DescriptorsTaken : public PluginFaults, public ::testing::WithParamInterface<TakenDescriptors> {};

TEST_P(DescriptorsTaken, TheProgramKeepsItsOwnAndSetsThePluginsAsideAtOnce) {
  const TakenDescriptors& faults = GetParam();
  const Row row = prepare(faults.first);
  const fs::path err = row.dir / "err.txt";
  const auto shown = [](const Fault& fault) { return fault.format == Format::Clap ? fault.name : "DAVUD Test Gain"; };
  ASSERT_FALSE(made_with_the_mended_release(row, faults.first, true, &faults.second).empty()) << read_file(err);
  const auto states = stored_states(row.project);
  ASSERT_EQ(states.size(), 2U) << read_file(row.project).substr(0, 2000);
  install(row, faults.first, false);
  install(row, faults.second, false);
  {
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    (void)program_test::converse(*port, {call("transport.play", {{"from", 0}})}, 30);
    // Each told with its track, one after the other, while every request is answered.
    const auto told = [&](const Fault& fault, const char* track) {
      return std::string(shown(fault)) + " on " + track +
             " tried to close DAVUD's own files and connections and is set aside: DAVUD kept them open, and the "
             "plug-in is bypassed from now on.";
    };
    // In the order their calls were found out, which their own threads may change.
    const std::string voice = told(faults.first, "Voice");
    const std::string drums = told(faults.second, "Drums");
    const auto both = [&](const std::string& status) {
      return status == voice + " " + drums || status == drums + " " + voice;
    };
    std::string status;
    for (int i = 0; i < 200 && !both(status); ++i) {
      const auto replies = program_test::converse(*port, {ui("ui.inspect")}, 10);
      ASSERT_EQ(replies.size(), 1U) << "the program stopped answering: " << read_file(err);
      status = replies[0].value("result", json::object()).value("status", "");
      if (!both(status)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(both(status)) << status;
    const fs::path mix = row.dir / "home" / "mix.wav";
    const auto replies = ask_all(*port,
                                 {call("transport.stop"),
                                  call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 96000}}),
                                  call("session.save")},
                                 err);
    EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
    if (replies.size() > 1) {
      const std::string notes = replies[1].value("result", json::object()).value("notes", json::array()).dump();
      EXPECT_NE(notes.find(std::string(shown(faults.first)) + " on Voice is set aside"), std::string::npos) << notes;
      EXPECT_NE(notes.find(std::string(shown(faults.second)) + " on Drums is set aside"), std::string::npos) << notes;
    }
    EXPECT_EQ(stored_states(row.project), states) << "the save lost a stored state";
    // Inserted again through the Effects menu's command: refused, by its name.
    const auto again =
        program_test::converse(*port, {program_test::ui_command("ui.fx_add", {{"plugin", plugin_id(faults.first)}})}, 10);
    ASSERT_EQ(again.size(), 1U);
    EXPECT_FALSE(again[0].value("ok", true)) << again[0].dump();
    EXPECT_NE(again[0].dump().find("`" + std::string(shown(faults.first)) + "` is set aside"), std::string::npos)
        << again[0].dump();
    EXPECT_EQ(again[0].dump().find(plugin_id(faults.first)), std::string::npos) << again[0].dump();
    ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
    const auto run = program.finish(std::chrono::seconds(30));
    EXPECT_EQ(run.status, 0) << run.err;
  }
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  const json blocked = settings.value("guardian_blocked", json::array());
  for (const Fault* fault : {&faults.first, &faults.second}) {
    EXPECT_NE(std::ranges::find(blocked, json::array({plugin_id(*fault), kTookDescriptors})), blocked.end())
        << blocked.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, DescriptorsTaken, ::testing::ValuesIn(kTakenDescriptors),
                         [](const ::testing::TestParamInfo<TakenDescriptors>& info) {
                           return std::string(format_name(info.param.first.format)) + "_" + info.param.first.name +
                                  "_" + format_name(info.param.second.format) + "_" + info.param.second.name;
                         });

// Faults with what the whole process shares, met in a project saved while
// the plug-in was healthy: a thread of the plug-in's own that ends the
// process a second after it was started (as its library loads, in its
// entry's init, or in its start) through exit, _exit, quick_exit or abort,
// which is held there; the same called in one of the program's calls into
// it (made and started as the project opens, its state loaded or saved, its
// window opened, taken down as the project closes), where the call is left
// for its host, and told with the call's step (in
// process, see the stuck audio callbacks); or the limit on open files
// lowered to 16 (as it is made, in its init, as it plays), which is refused.
// The plug-in is set aside and named with its track while the start goes
// on: it plays, bounces, imports the bounce, saves and quits, the stored
// state and the edit kept; the next start keeps it aside and does the same.
struct WholeProcess {
  Fault fault;
  const char* told;  // what the window says after "<plug-in> on Voice "
};

constexpr const char* kTriedToEnd = "This plug-in tried to end DAVUD from a thread of its own";
constexpr const char* kToldEnd =
    "tried to end DAVUD from a thread of its own and is set aside: DAVUD went on, and the plug-in is bypassed from now on.";
constexpr const char* kEndedLoading = "This plug-in tried to end DAVUD while it was being loaded";
constexpr const char* kEndedLoadingState = "This plug-in tried to end DAVUD while it was loading its state";
constexpr const char* kEndedSaving = "This plug-in tried to end DAVUD while it was saving its state";
constexpr const char* kEndedOpeningWindow = "This plug-in tried to end DAVUD while it was opening its window";
constexpr const char* kEndedShuttingDown = "This plug-in tried to end DAVUD while it was shutting down";
constexpr const char* kToldEndedLoading =
    "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was being loaded.";
constexpr const char* kToldEndedLoadingState =
    "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was loading its "
    "state.";
constexpr const char* kToldEndedOpeningWindow =
    "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was opening its "
    "window.";
constexpr const char* kToldEndedShuttingDown =
    "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was shutting down.";
constexpr const char* kToldEndedSaving =
    "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was saving its "
    "state.";
constexpr const char* kTriedLimits = "This plug-in tried to lower DAVUD's resource limits";
constexpr const char* kToldLimits =
    "tried to lower DAVUD's resource limits and is set aside: DAVUD kept its own, and the plug-in is bypassed from now on.";

constexpr WholeProcess kWholeProcess[] = {
    {{Format::Clap, "ExitOnThreadAtEntry", Strike::Open, kTriedToEnd}, kToldEnd},
    {{Format::Clap, "QuickExitOnThreadAtEntry", Strike::Open, kTriedToEnd}, kToldEnd},
    {{Format::Clap, "ExitOnThreadInActivate", Strike::Open, kTriedToEnd}, kToldEnd},
    {{Format::Clap, "UnderscoreExitOnThreadInActivate", Strike::Open, kTriedToEnd}, kToldEnd},
    {{Format::Clap, "AbortOnThreadInActivate", Strike::Open, kTriedToEnd}, kToldEnd},
    {{Format::Vst3, "ExitOnThreadAtLoad", Strike::Open, kTriedToEnd}, kToldEnd},
    {{Format::Vst3, "UnderscoreExitOnThreadAtLoad", Strike::Open, kTriedToEnd}, kToldEnd},
    {{Format::Vst3, "QuickExitOnThreadAtLoad", Strike::Open, kTriedToEnd}, kToldEnd},
    {{Format::Vst3, "AbortOnThreadAtLoad", Strike::Open, kTriedToEnd}, kToldEnd},
    // Inside a call the host watches where it runs, as the project opens
    // (the VST3's component made, both hosts start the instance as they make
    // it, and the VST3 host reads the component's state then) or as it is
    // saved: the call is left. A VST3 given up as it is made stays listed
    // by its scan, so that it is named, not shown by its class id.
    {{Format::Clap, "AbortInActivate", Strike::Open, kEndedLoading}, kToldEndedLoading},
    {{Format::Vst3, "AbortInCreate", Strike::Open, kEndedLoading}, kToldEndedLoading},
    {{Format::Vst3, "AbortInLoad", Strike::Open, kEndedLoadingState}, kToldEndedLoadingState},
    {{Format::Vst3, "QuickExitInLoad", Strike::Open, kEndedLoadingState}, kToldEndedLoadingState},
    {{Format::Clap, "UnderscoreExitInSave", Strike::Save, kEndedSaving}, kToldEndedSaving},
    {{Format::Clap, "AbortInEditor", Strike::Editor, kEndedOpeningWindow}, kToldEndedOpeningWindow},
    // Taken down as the project is closed: the instance is left behind.
    {{Format::Clap, "AbortInDestroy", Strike::Close, kEndedShuttingDown}, kToldEndedShuttingDown},
    {{Format::Vst3, "AbortInDestructor", Strike::Close, kEndedShuttingDown}, kToldEndedShuttingDown},
    // Through setrlimit, prlimit and the raw prlimit64 system call.
    {{Format::Clap, "LimitFilesInInit", Strike::Open, kTriedLimits}, kToldLimits},
    {{Format::Clap, "PrlimitFilesInProcess", Strike::Play, kTriedLimits}, kToldLimits},
    {{Format::Vst3, "LimitFilesInCreate", Strike::Open, kTriedLimits}, kToldLimits},
    {{Format::Vst3, "RawLimitFilesInProcess", Strike::Play, kTriedLimits}, kToldLimits},
};

class WholeProcessFaults : public PluginFaults, public ::testing::WithParamInterface<WholeProcess> {};

TEST_P(WholeProcessFaults, ThePluginIsSetAsideAndTheStartGoesOn) {
  const Fault& fault = GetParam().fault;
  const Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const std::string shown = fault.format == Format::Clap ? fault.name : "DAVUD Test Gain";
  const std::string state = made_with_the_mended_release(row, fault, true);
  ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);
  install(row, fault, false);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    program_test::Spawned program(row.dir, command(), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
    ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
    if (start == 1) {
      if (fault.strike == Strike::Play) ask_all(*port, {call("transport.play", {{"from", 0}})}, err);
      // The state asked for as the project is saved: the one stored before stands.
      if (fault.strike == Strike::Save) ask_all(*port, {call("session.save")}, err);
      if (fault.strike == Strike::Editor) open_editor(*port);
      if (fault.strike == Strike::Close) {
        // Made and running once it has played a second, then closed with its project.
        EXPECT_TRUE(plays(*port)) << read_file(err);
        ask_all(*port,
                {call("transport.stop"),
                 call("session.new", {{"name", "Other"}, {"path", (row.dir / "home" / "other.kelx").string()}})},
                err);
      }
      // Told with its track, while every request is answered.
      const std::string told = shown + " on Voice " + GetParam().told;
      std::string status;
      for (int i = 0; i < 300 && status != told; ++i) {
        const auto replies = program_test::converse(*port, {ui("ui.inspect")}, 10);
        ASSERT_EQ(replies.size(), 1U) << "the program stopped answering: " << read_file(err);
        status = replies[0].value("result", json::object()).value("status", "");
        if (status != told) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(status, told);
      if (fault.strike == Strike::Play) ask_all(*port, {call("transport.stop")}, err);
      if (fault.strike == Strike::Close) {
        ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
      }
    }
    EXPECT_TRUE(plays(*port)) << read_file(err);
    const std::string edit = "Second" + std::to_string(start);
    const fs::path mix = row.dir / "home" / ("mix" + std::to_string(start) + ".wav");
    const auto replies =
        ask_all(*port,
                {call("transport.stop"), call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 96000}}),
                 call("file.import_audio", {{"paths", {mix.string()}}, {"at", 0}}),
                 call("track.new", {{"kind", "audio"}, {"name", edit}}), call("session.save")},
                err);
    EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
    if (replies.size() > 1) {
      const std::string notes = replies[1].value("result", json::object()).value("notes", json::array()).dump();
      EXPECT_NE(notes.find(shown + " on Voice is set aside"), std::string::npos) << notes;
    }
    EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
    EXPECT_NE(read_file(row.project).find(edit), std::string::npos) << "the save lost the edit";
    ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
    const auto run = program.finish(std::chrono::seconds(30));
    EXPECT_EQ(run.status, 0) << run.err;
  }
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.value("guardian_blocked", json::array()), json::array({json::array({plugin_id(fault), fault.step})}));
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, WholeProcessFaults, ::testing::ValuesIn(kWholeProcess),
                         [](const ::testing::TestParamInfo<WholeProcess>& info) {
                           return std::string(format_name(info.param.fault.format)) + "_" + info.param.fault.name;
                         });

// The calls the program's main thread makes into a plug-in outside the
// risky steps: once a frame its timer and the callback it asked for as it
// played (CLAP, served with its window's other calls even while no window
// is open), the timer its open window registered (VST3, through the
// window's run loop), and, with no audio device, the flush of the parameter
// values a user sets while nothing processes it (CLAP; the VST3 host flushes
// nothing outside processing). An end of the process asked there (exit,
// abort, quick_exit) is refused: the call is left for its host and the
// plug-in set aside with the step, named with its track, while the start
// goes on, plays, bounces, saves and quits with every stored state kept.
// The rows of one start are plug-ins of their own on tracks of their own;
// the one whose window opens strikes once the others are aside, so that
// the window tells it last (after those set aside just before it).
// How the row's fault strikes: by itself as the project opens, once it
// plays, once its window is opened, or once a value of its parameter is set.
enum class Struck { ByItself, ByPlaying, ByItsWindow, ByAValue };
struct MainThreadRow {
  Fault fault;  // fault.step: the reason kept
  const char* track;
  Struck struck;
};
struct MainThreadStart {
  const char* name;
  bool audio;
  std::vector<MainThreadRow> rows;  // the first on track "Voice"
  const char* told;                 // what the window says of the last row, after "<plug-in> on <track> "
};

constexpr const char* kEndedUpdatingWindow = "This plug-in tried to end DAVUD while it was updating its window";
constexpr const char* kEndedHandlingParameters = "This plug-in tried to end DAVUD while it was handling its parameters";

const MainThreadStart kMainThreadStarts[] = {
    {"Window",
     true,
     {{{Format::Clap, "ExitInTimer", Strike::Open, kEndedUpdatingWindow}, "Voice", Struck::ByItself},
      {{Format::Clap, "AbortInMainThread", Strike::Open, kEndedUpdatingWindow}, "Drums", Struck::ByPlaying},
      {{Format::Vst3, "AbortInTimer", Strike::Editor, kEndedUpdatingWindow}, "Keys", Struck::ByItsWindow}},
     "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was updating its "
     "window."},
    {"Parameters",
     false,
     {{{Format::Clap, "QuickExitInFlush", Strike::Open, kEndedHandlingParameters}, "Voice", Struck::ByAValue}},
     "is set aside and bypassed, its stored settings kept. This plug-in tried to end DAVUD while it was handling its "
     "parameters."},
};

class MainThreadEnds : public PluginFaults, public ::testing::WithParamInterface<MainThreadStart> {};

TEST_P(MainThreadEnds, TheCallIsLeftThePluginSetAsideWithItsStepAndTheStartGoesOn) {
  const MainThreadStart& start = GetParam();
  const Row row = prepare(start.rows.front().fault);
  const fs::path err = row.dir / "err.txt";
  const auto shown = [](const Fault& fault) { return fault.format == Format::Clap ? std::string(fault.name) : std::string("DAVUD Test Gain"); };
  // Made and saved while every plug-in was healthy.
  for (const auto& r : start.rows) install(row, r.fault, true);
  {
    program_test::Spawned program(row.dir, command(start.audio), row.env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(err);
    std::vector<json> requests{call("engine.vst3_plugins"),
                               call("session.new", {{"name", "Song"}, {"path", row.project.string()}})};
    for (const auto& r : start.rows) {
      requests.push_back(call("track.new", {{"kind", "audio"}, {"name", r.track}}));
      requests.push_back(call("mix.insert", {{"track", r.track}, {"plugin", plugin_id(r.fault)}}));
    }
    requests.push_back(call("session.save"));
    requests.push_back({{"id", "quit"}, {"method", "app.quit"}});
    ask_all(*port, requests, err);
    ASSERT_EQ(program.finish().status, 0);
  }
  const auto states = stored_states(row.project);
  for (const auto& r : start.rows) ASSERT_FALSE(states.count(r.track) == 0 || states.at(r.track).empty()) << r.track;
  for (const auto& r : start.rows) install(row, r.fault, false);

  program_test::Spawned program(row.dir, command(start.audio), row.env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
  ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
  // Each row set aside with its step, kept at once in the Guardian's list.
  const auto kept_aside = [&](const MainThreadRow& r) {
    const std::string kept = read_file(row.dir / "cfg" / "Guardian" / "set-aside.json");
    const std::string id = plugin_id(r.fault);
    const auto at = kept.find(id);
    return at != std::string::npos && kept.find(r.fault.step, at) != std::string::npos;
  };
  const auto wait_aside = [&](const MainThreadRow& r) {
    for (int i = 0; i < 400 && !kept_aside(r); ++i) {
      ASSERT_FALSE(session_of(*port).empty()) << "the program stopped answering: " << read_file(err);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(kept_aside(r)) << r.fault.name << ": " << read_file(row.dir / "cfg" / "Guardian" / "set-aside.json")
                               << read_file(err);
  };
  for (const auto& r : start.rows) {
    SCOPED_TRACE(r.fault.name);
    if (r.struck == Struck::ByItsWindow) {
      for (const auto& track : session_of(*port).value("tracks", json::array())) {
        if (track.value("name", "") != r.track) continue;
        (void)program_test::converse(
            *port, {ui("ui.set", {{"plugin_windows", json::array({json::array({track["id"], 0})})}})}, 30);
      }
    }
    if (r.struck == Struck::ByPlaying) {
      ask_all(*port, {call("transport.play", {{"from", 0}})}, err);
      wait_aside(r);
      ask_all(*port, {call("transport.stop")}, err);
    }
    // A value set while nothing plays reaches the plug-in at once.
    if (r.struck == Struck::ByAValue) {
      ask_all(*port, {call("mix.insert_param", {{"track", r.track}, {"slot", 0}, {"param", "0"}, {"value", 6.0}})}, err);
    }
    wait_aside(r);
  }
  const MainThreadRow& last = start.rows.back();
  const std::string told = shown(last.fault) + " on " + last.track + " " + start.told;
  std::string status;
  for (int i = 0; i < 300 && !status.ends_with(told); ++i) {
    const json inspected = result_of(*port, ui("ui.inspect"));
    ASSERT_FALSE(inspected.empty()) << "the program stopped answering: " << read_file(err);
    status = inspected.value("status", "");
    if (!status.ends_with(told)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(status.ends_with(told)) << status;

  if (start.audio) {
    EXPECT_TRUE(plays(*port)) << read_file(err);
    ask_all(*port, {call("transport.stop")}, err);
  }
  const fs::path mix = row.dir / "home" / "mix.wav";
  const auto replies =
      ask_all(*port,
              {call("file.bounce_mix", {{"path", mix.string()}, {"start", 0}, {"end", 96000}}),
               call("file.import_audio", {{"paths", {mix.string()}}, {"at", 0}}),
               call("track.new", {{"kind", "audio"}, {"name", "AfterTheEnd"}}), call("session.save")},
              err);
  EXPECT_GT(fs::exists(mix) ? fs::file_size(mix) : 0U, 1000U);
  if (!replies.empty()) {
    const std::string notes = replies[0].value("result", json::object()).value("notes", json::array()).dump();
    for (const auto& r : start.rows) {
      EXPECT_NE(notes.find(shown(r.fault) + " on " + r.track + " is set aside"), std::string::npos) << notes;
    }
  }
  EXPECT_EQ(stored_states(row.project), states) << "the save lost a stored state";
  EXPECT_NE(read_file(row.project).find("AfterTheEnd"), std::string::npos) << "the save lost the edit";
  ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
  const auto run = program.finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 0) << run.err;
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  json expected = json::array();
  for (const auto& r : start.rows) expected.push_back(json::array({plugin_id(r.fault), r.fault.step}));
  json kept = settings.value("guardian_blocked", json::array());
  std::sort(expected.begin(), expected.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, expected);
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, MainThreadEnds, ::testing::ValuesIn(kMainThreadStarts),
                         [](const ::testing::TestParamInfo<MainThreadStart>& info) { return std::string(info.param.name); });

// A plug-in that takes every descriptor it can in its first process call,
// met in a bounce, takes the export's own file with it (opened for the
// bounce only, so not one the program keeps from plug-ins): the export fails
// naming the plug-in and its track, the plug-in is set aside, and the next
// export, the save and the quit go through with the stored state kept.
constexpr Fault kExportTaken[] = {
    {Format::Clap, "CloseDescriptorsInProcess", Strike::Open, kTookDescriptors},
    {Format::Vst3, "RawCloseInProcess", Strike::Open, kTookDescriptors},
    // Put /dev/null over it: every write goes through, into nothing.
    {Format::Vst3, "NullOverDescriptorsInProcess", Strike::Open, kTookDescriptors},
};

class ExportTaken : public PluginFaults, public ::testing::WithParamInterface<Fault> {};

TEST_P(ExportTaken, TheExportFailsNamingThePluginAndTheNextOneGoesThrough) {
  const Fault& fault = GetParam();
  const Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const std::string shown = fault.format == Format::Clap ? fault.name : "DAVUD Test Gain";
  const std::string state = made_with_the_mended_release(row, fault, false);
  ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);
  install(row, fault, false);
  // Without audio only the bounce runs the plug-in's audio code.
  program_test::Spawned program(row.dir, command(false), row.env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
  ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
  const fs::path first = row.dir / "home" / "b.wav";
  const auto failed =
      program_test::converse(*port, {call("file.bounce_mix", {{"path", first.string()}, {"start", 0}, {"end", 96000}})}, 60);
  ASSERT_EQ(failed.size(), 1U) << read_file(err);
  EXPECT_FALSE(failed[0].value("ok", true)) << failed[0].dump();
  EXPECT_NE(failed[0].dump().find(shown + " on Voice closed the file while it was written and is set aside"),
            std::string::npos)
      << failed[0].dump();
  EXPECT_FALSE(fs::exists(first)) << "a failed export left its file";
  const fs::path again = row.dir / "home" / "again.wav";
  const auto replies = ask_all(
      *port, {call("file.bounce_mix", {{"path", again.string()}, {"start", 0}, {"end", 96000}}), call("session.save")}, err);
  EXPECT_GT(fs::exists(again) ? fs::file_size(again) : 0U, 1000U);
  if (!replies.empty()) {
    const std::string notes = replies[0].value("result", json::object()).value("notes", json::array()).dump();
    EXPECT_NE(notes.find(shown + " on Voice is set aside"), std::string::npos) << notes;
  }
  EXPECT_EQ(stored_state(row.project), state) << "the save lost the stored state";
  ask_all(*port, {{{"id", "quit"}, {"method", "app.quit"}}}, err);
  const auto run = program.finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 0) << run.err;
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.value("guardian_blocked", json::array()), json::array({json::array({plugin_id(fault), fault.step})}));
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, ExportTaken, ::testing::ValuesIn(kExportTaken),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(format_name(info.param.format)) + "_" + info.param.name;
                         });

// A plug-in whose thread of its own keeps closing every descriptor it can
// (a CLAP), or putting /dev/null over each one open (a VST3), while the user
// saves and imports: the program keeps its own, and a save, save-as or
// import whose file it takes fails naming the plug-in and its track, which
// is set aside. None is told as done with its file wrong: each save that
// answers done left a project that opens with all its audio, each import
// that answers done brought in the whole file. Once the thread stops, the
// save and the import go through and the program quits.
constexpr Fault kSweeping[] = {
    {Format::Clap, "SweepDescriptorsOnThread", Strike::Play, kTookDescriptors},
    {Format::Vst3, "SweepNullOverDescriptorsOnThread", Strike::Play, kTookDescriptors},
};

class SweptFiles : public PluginFaults, public ::testing::WithParamInterface<Fault> {};

TEST_P(SweptFiles, ASaveOrImportWhoseFileAPluginTookNamesItAndNoneIsToldDoneWithItsFileWrong) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const Fault& fault = GetParam();
  Row row = prepare(fault);
  const fs::path err = row.dir / "err.txt";
  const fs::path sweep = row.dir / "sweep";
  const fs::path paused = row.dir / "paused";
  row.env["DAVUD_TEST_SWEEP_WHILE"] = sweep.string();
  row.env["DAVUD_TEST_SWEEP_PAUSED"] = paused.string();
  const std::string shown = fault.format == Format::Clap ? fault.name : "DAVUD Test Gain";
  const std::string state = made_with_the_mended_release(row, fault, true);
  ASSERT_FALSE(state.empty()) << read_file(row.project).substr(0, 2000);
  install(row, fault, false);
  // Long enough that a save writing it, and an import reading it, take a while.
  const fs::path tone = row.dir / "home" / "long.wav";
  const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 24 '" + tone.string() + "' synth 20 sine 440 vol 0.5";
  ASSERT_EQ(std::system(make.c_str()), 0);
  constexpr std::uint64_t kWrittenBytes = 20ULL * 48000 * 2 * 4;  // as the project's float copy holds it

  program_test::Spawned program(row.dir, command(), row.env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(err);
  (void)program_test::converse(*port, {call("engine.vst3_plugins")}, 60);
  ASSERT_TRUE(open_project(*port, row.project)) << read_file(err);
  // Its first process call starts its thread, which waits to be asked.
  ASSERT_TRUE(plays(*port)) << read_file(err);
  ask_all(*port, {call("transport.stop"), call("file.import_audio", {{"paths", {tone.string()}}, {"at", 0}})}, err);
  // The requests while it sweeps go through one connection, the program's
  // own from before the sweep: one the thread takes as it is made, before
  // the program could keep it, would answer nothing.
  const int connection = program_test::connect_control(*port, 120);
  ASSERT_GE(connection, 0);
  std::string pending;
  const auto ask = [&](const json& request) {
    const std::string line = request.dump() + "\n";
    if (::write(connection, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return json();
    while (pending.find('\n') == std::string::npos) {
      char buffer[4096];
      const ssize_t got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) return json();
      pending.append(buffer, static_cast<std::size_t>(got));
    }
    const auto end = pending.find('\n');
    json reply = json::parse(pending.substr(0, end), nullptr, false);
    pending.erase(0, end + 1);
    return reply;
  };
  ASSERT_TRUE(ask(ui("ui.inspect")).is_object());
  std::ofstream(sweep) << "sweep";
  const std::string told = shown + " on Voice tried to close DAVUD's own files and connections and is set aside: DAVUD "
                                   "kept them open, and the plug-in is bypassed from now on.";
  std::string status;
  for (int i = 0; i < 200 && status != told; ++i) {
    const json reply = ask(ui("ui.inspect"));
    ASSERT_TRUE(reply.is_object()) << "the program stopped answering: " << read_file(err);
    status = reply.value("result", json::object()).value("status", "");
    if (status != told) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, told);
  // A connection made while it sweeps is the program's from the moment it is
  // accepted, before the program could keep its number: each one answers.
  int answered = 0;
  constexpr int kConnections = 16;
  for (int i = 0; i < kConnections; ++i) answered += program_test::converse(*port, {ui("ui.inspect")}, 30).size() == 1 ? 1 : 0;
  EXPECT_EQ(answered, kConnections) << "connections made while the plug-in swept answered nothing";

  const std::string written_named = shown + " on Voice closed the file while it was written and is set aside";
  const std::string read_named = shown + " on Voice closed the file while it was read and is set aside";
  // One conversation (the program's own connection once it is served):
  // each save a project of its own, the audio written into it whole, then
  // the imports.
  constexpr int kSaves = 6;
  constexpr int kImports = 4;
  std::vector<json> requests;
  const auto copy_of = [&](int i) { return row.dir / "home" / ("copy" + std::to_string(i)) / "song.kelx"; };
  for (int i = 0; i < kSaves; ++i) {
    fs::create_directories(copy_of(i).parent_path());
    requests.push_back(call("session.save_as", {{"path", copy_of(i).string()}}));
  }
  // Each a file of its own, read anew (not the decoded copy of the one before).
  for (int i = 0; i < kImports; ++i) {
    const fs::path other = row.dir / "home" / ("long" + std::to_string(i) + ".wav");
    fs::copy_file(tone, other);
    requests.push_back(call("file.import_audio", {{"paths", {other.string()}}, {"at", 0}}));
  }
  std::vector<json> replies;
  for (const json& request : requests) {
    replies.push_back(ask(request));
    ASSERT_TRUE(replies.back().is_object()) << "the program stopped answering: " << read_file(err);
  }
  int saves_failed = 0;
  for (int i = 0; i < kSaves; ++i) {
    SCOPED_TRACE("save " + std::to_string(i));
    if (!replies[i].value("ok", false)) {
      ++saves_failed;
      EXPECT_NE(replies[i].dump().find(written_named), std::string::npos) << replies[i].dump();
      continue;
    }
    const fs::path copy = copy_of(i);
    const json saved = json::parse(read_file(copy), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << "told as saved: " << read_file(copy).substr(0, 400);
    EXPECT_EQ(stored_state(copy), state);
    std::uint64_t audio = 0;
    std::error_code error;
    for (fs::directory_iterator it(copy.parent_path() / "Audio Files", error), end; !error && it != end; it.increment(error)) {
      audio = std::max<std::uint64_t>(audio, fs::file_size(it->path()));
    }
    EXPECT_GE(audio, kWrittenBytes) << "told as saved with its audio cut short";
  }
  EXPECT_GT(saves_failed, 0) << "no save met the plug-in's thread";
  int imports_failed = 0;
  for (int i = kSaves; i < kSaves + kImports; ++i) {
    SCOPED_TRACE("import " + std::to_string(i - kSaves));
    if (!replies[i].value("ok", false)) {
      ++imports_failed;
      EXPECT_NE(replies[i].dump().find(read_named), std::string::npos) << replies[i].dump();
    } else {
      EXPECT_NE(replies[i].dump().find("\"frames\":960000"), std::string::npos) << "told as imported, cut short: "
                                                                             << replies[i].dump();
    }
  }
  EXPECT_GT(imports_failed, 0) << "no import met the plug-in's thread";

  // Asked to stop: the save and the import go through.
  fs::remove(sweep);
  for (int i = 0; i < 400 && !fs::exists(paused); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(paused)) << "the plug-in's thread never stopped";
  const fs::path last = row.dir / "home" / "last" / "song.kelx";
  fs::create_directories(last.parent_path());
  for (const json& request : {call("file.import_audio", {{"paths", {tone.string()}}, {"at", 0}}),
                              call("session.save_as", {{"path", last.string()}}),
                              call("track.new", {{"kind", "audio"}, {"name", "AfterTheSweep"}})}) {
    const json reply = ask(request);
    EXPECT_TRUE(reply.value("ok", false)) << request.dump() << " -> " << reply.dump().substr(0, 600);
  }
  // The autosave goes on too.
  for (int i = 0; i < 400 && autosaved(row).find("AfterTheSweep") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_NE(autosaved(row).find("AfterTheSweep"), std::string::npos) << "no autosave after the sweep";
  EXPECT_TRUE(ask({{"id", "quit"}, {"method", "app.quit"}}).value("ok", false));
  ::close(connection);
  EXPECT_EQ(stored_state(last), state) << "the save lost the stored state";
  const auto run = program.finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 0) << run.err;
  const json settings = json::parse(read_file(row.dir / "cfg" / "ui.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.value("guardian_blocked", json::array()), json::array({json::array({plugin_id(fault), fault.step})}));
  // Each save as noted its project among the recent ones, which the settings
  // keep: a settings save the sweep met was made again, or told naming the
  // plug-in, never failing for no reason given.
  std::istringstream log(read_file(row.dir / "cfg" / "logs" / "davud-studio.log"));
  for (std::string line; std::getline(log, line);) {
    if (line.find("Settings could not be saved") == std::string::npos) continue;
    EXPECT_NE(line.find(written_named), std::string::npos) << line;
  }
  EXPECT_NE(settings.dump().find(last.string()), std::string::npos) << "the last project is not among the recent ones";
}

INSTANTIATE_TEST_SUITE_P(PluginFaults, SweptFiles, ::testing::ValuesIn(kSweeping),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(format_name(info.param.format)) + "_" + info.param.name;
                         });

}  // namespace plugin_faults_program_test
