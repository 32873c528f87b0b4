// CLAP plug-ins run inside the program, so one that aborts, crashes or hangs
// while it is opened takes the program with it. Each fault of the table is
// met as a user meets it (the launch that lists the CLAP plug-ins for the
// menus, an insert): the program either answers on, or it dies or freezes
// there and the next start sets the bundle aside, keeps it aside at every
// later start, and runs on with the healthy plug-in beside it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "davud/plugin_guard/bundle_marks.h"
#include "program_fixture.h"

namespace clap_faults_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

constexpr const char* kHealthyId = "clap:org.davud.test-clap";

enum class Strikes { AtLaunch, AtInsert };
enum class Outcome { Dies, Freezes, AnswersOn };

struct Fault {
  const char* bundle;  // the faulty plug-in's file, also the test's folder
  Strikes strikes;
  Outcome outcome;
};

constexpr Fault kFaults[] = {
    {"AbortAtLoad", Strikes::AtLaunch, Outcome::Dies},
    {"CrashInInit", Strikes::AtInsert, Outcome::Dies},
    {"HangAtLoad", Strikes::AtLaunch, Outcome::Freezes},
    {"Throws", Strikes::AtInsert, Outcome::AnswersOn},
};

std::string faulty_id(const Fault& fault) {
  std::string lower = fault.bundle;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "clap:org.davud.faulty." + lower;
}

std::vector<std::string> ids_of(const json& list) {
  std::vector<std::string> ids;
  if (!list.is_array()) return ids;
  for (const auto& entry : list) ids.push_back(entry.value("id", ""));
  return ids;
}

bool lists(const json& list, const std::string& id) {
  const auto ids = ids_of(list);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class ClapFaults : public program_test::ProgramTest {
 protected:
  // Everything the program reads or writes lives in the row's own folder.
  std::map<std::string, std::string> env_of(const fs::path& row) const {
    auto env = base_env();
    env["HOME"] = (row / "home").string();
    env["DAVUD_CONFIG_DIR"] = (row / "cfg").string();
    env["CLAP_PATH"] = (row / "clap").string();
    env["VST3_PATH"] = (row / "vst3").string();
    env["TMPDIR"] = (row / "tmp").string();
    return env;
  }
  fs::path prepare(const Fault& fault) {
    const fs::path row = dir_ / fault.bundle;
    for (const char* folder : {"home", "cfg", "clap", "vst3", "tmp"}) fs::create_directories(row / folder);
    fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", row / "clap" / "TestClap.clap");
    fs::copy_file(fs::path(DAVUD_TEST_FAULTY_CLAP_DIR) / (std::string(fault.bundle) + ".clap"),
                  row / "clap" / (std::string(fault.bundle) + ".clap"));
    return row;
  }
  // Waits up to 60 s for the marker a start leaves while `bundle` loads.
  static bool marked_opening(const fs::path& row, const fs::path& bundle) {
    const fs::path folder = row / "cfg" / std::string(davud_plugin_guard::bundle_marks::kFolderName);
    for (int i = 0; i < 600; ++i) {
      std::error_code error;
      for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == davud_plugin_guard::bundle_marks::kMarkerExtension &&
            read_file(it->path()) == bundle.string()) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::vector<std::string> command() const {
    return {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"};
  }
};

TEST_F(ClapFaults, TheProgramOutlivesEachFaultOrSetsTheBundleAsideAtTheNextStart) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.bundle);
    const fs::path row = prepare(fault);
    const auto env = env_of(row);
    const fs::path bundle = row / "clap" / (std::string(fault.bundle) + ".clap");
    const std::string id = faulty_id(fault);
    const std::vector<json> meet = {
        call("engine.clap_plugins"),
        call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
        call("mix.insert", {{"track", "Voice"}, {"plugin", id}}),
        call("engine.clap_plugins"),
    };

    const bool takes_program = fault.outcome != Outcome::AnswersOn;
    // The first run meets the fault.
    {
      program_test::Spawned program(row, command(), env);
      if (fault.strikes == Strikes::AtLaunch) {
        if (fault.outcome == Outcome::Dies) {
          EXPECT_NE(program.finish().status, 0) << "the fault did not strike";
        } else {
          // Given 20 s to announce its control port, the frozen program says nothing.
          EXPECT_FALSE(program.port().has_value()) << "the fault did not strike";
          // On a loaded machine the start may take longer than that to reach
          // the bundle: it is ended only once it has marked the bundle's load.
          EXPECT_TRUE(marked_opening(row, bundle)) << "the program never reached the bundle's load";
        }
        // Leaving the scope ends a frozen program.
      } else {
        const auto port = program.port();
        ASSERT_TRUE(port.has_value()) << read_file(row / "err.txt");
        const auto replies = program_test::converse(*port, meet, 30);
        ASSERT_GE(replies.size(), 1U) << read_file(row / "err.txt");
        // Listed, and the healthy plug-in beside it.
        EXPECT_TRUE(lists(replies[0].value("result", json()), id)) << replies[0].dump();
        EXPECT_TRUE(lists(replies[0].value("result", json()), kHealthyId)) << replies[0].dump();
        if (takes_program) {
          EXPECT_LT(replies.size(), meet.size()) << "the fault did not strike";
        } else {
          ASSERT_EQ(replies.size(), meet.size()) << read_file(row / "err.txt");
          // The throw fails the insert alone; the host's error goes to the log.
          EXPECT_FALSE(replies[2].value("ok", true)) << replies[2].dump();
          EXPECT_TRUE(replies[3].value("ok", false)) << replies[3].dump();
          EXPECT_TRUE(lists(replies[3].value("result", json()), kHealthyId)) << replies[3].dump();
          (void)program_test::converse(*port, {{{"id", "quit"}, {"method", "app.quit"}}});
          const auto run = program.finish();
          EXPECT_EQ(run.status, 0) << run.err;
          EXPECT_NE(read_file(row / "cfg" / "logs" / "davud-studio.log")
                        .find("the plug-in threw an exception in create_plugin"),
                    std::string::npos);
        }
      }
    }

    // Every later start: the bundle that took the program is set aside and
    // never opened again; the healthy plug-in beside it is listed and inserted.
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start + 2));
      program_test::Spawned program(row, command(), env);
      const auto port = program.port();
      ASSERT_TRUE(port.has_value()) << read_file(row / "err.txt");
      const auto replies = program_test::converse(
          *port, {call("engine.clap_plugins"), call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
                  call("mix.insert", {{"track", "Voice"}, {"plugin", kHealthyId}}),
                  call("mix.insert", {{"track", "Voice"}, {"plugin", id}}),
                  {{"id", "ui.inspect"}, {"method", "ui.inspect"}},
                  program_test::ui("ui.menu.invoke", {{"path", "Effects > CLAP > Davud Tests > Test Gain"}}),
                  program_test::ui("ui.menu.invoke", {{"path", "Effects > CLAP > Davud Tests > " + std::string(fault.bundle)}}),
                  call("session.inspect", {{"detail", "full"}}), {{"id", "quit"}, {"method", "app.quit"}}},
          60);
      const auto run = program.finish();
      EXPECT_EQ(run.status, 0) << run.err;
      ASSERT_EQ(replies.size(), 9U) << run.err;
      // The Effects menu offers the CLAP plug-ins the launch found: the
      // healthy one is inserted from it too; the faulty one never gets in.
      EXPECT_EQ(replies[5].value("result", json()).value("invoked", ""), "ui.fx_add") << replies[5].dump();
      const std::string session = replies[7].value("result", json()).dump();
      const auto inserts_of = [&](const std::string& plugin) {
        std::size_t n = 0;
        const std::string key = "\"plugin\":\"" + plugin + "\"";
        for (auto at = session.find(key); at != std::string::npos; at = session.find(key, at + 1)) ++n;
        return n;
      };
      EXPECT_EQ(inserts_of(kHealthyId), 2U) << session;
      EXPECT_EQ(inserts_of(id), 0U) << session;
      const json listed = replies[0].value("result", json());
      EXPECT_TRUE(lists(listed, kHealthyId)) << listed.dump();
      EXPECT_TRUE(replies[2].value("ok", false)) << replies[2].dump();
      const json set_aside = replies[4].value("result", json())["vst3_scan"].value("clap_set_aside", json());
      if (takes_program) {
        EXPECT_FALSE(lists(listed, id)) << listed.dump();
        EXPECT_FALSE(replies[3].value("ok", true)) << replies[3].dump();
        EXPECT_EQ(set_aside, (json::array({json::array({bundle.string(), "DAVUD closed while this plug-in was being loaded"})})));
        if (start == 0) {
          EXPECT_NE(run.err.find(bundle.string() + ": DAVUD closed while this plug-in was being loaded"), std::string::npos)
              << run.err;
        }
      } else {
        EXPECT_TRUE(lists(listed, id)) << listed.dump();
        EXPECT_EQ(set_aside, json::array());
      }
    }
  }
}

}  // namespace clap_faults_program_test
