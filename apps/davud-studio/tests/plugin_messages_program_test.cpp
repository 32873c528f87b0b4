// Other makers' plug-ins as a user installs them and meets their failures,
// through the running program's control server: a CLAP bundle installed as a
// symbolic link is listed and inserted; a VST3 bundle whose library needs a
// missing shared library is set aside with that library named, and listed by
// the first rescan after the library is installed; a plug-in of either format
// that throws while processing is named with its track, in playback and in a
// bounce; a bounce states output that is not finite and a latency beyond what
// it compensates; a plug-in that overruns the audio cycle or grows the memory
// fast is named while playing, and a bounce that runs out of memory names it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"

namespace plugin_messages_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

constexpr const char* kTestClapId = "clap:org.davud.test-clap";
constexpr const char* kTestGainId = "vst3:DA7D0001000000000000000000000001";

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

json inspect() { return {{"id", "ui.inspect"}, {"method", "ui.inspect"}}; }

// The test gain in each format, told to throw while it processes audio.
struct ThrowingGain {
  const char* format;
  std::map<std::string, std::string> env;
  std::string plugin;
  std::string name;
};
std::vector<ThrowingGain> throwing_gains() {
  return {
      {"VST3", {{"DAVUD_TEST_VST3", "process-throw"}}, kTestGainId, "DAVUD Test Gain"},
      {"CLAP", {{"DAVUD_TEST_CLAP_MISBEHAVE", "process_throw"}}, kTestClapId, "Test Gain"},
  };
}

class PluginMessages : public program_test::LiveProgram {
 protected:
  void SetUp() override {
    program_test::ProgramTest::SetUp();
    fresh_folders();
  }
  // The settings, plug-in and temporary folders as a first start finds them.
  void fresh_folders() {
    for (const char* folder : {"cfg", "vst3", "clap", "tmp", "lib", "home"}) {
      fs::remove_all(dir_ / folder);
      fs::create_directories(dir_ / folder);
    }
  }
  // The test VST3 in the program's plug-in folder.
  void install_test_vst3() {
    fs::copy(fs::path(DAVUD_TEST_VST3_FOLDER) / "DavudTestVst3.vst3", dir_ / "vst3" / "DavudTestVst3.vst3",
             fs::copy_options::recursive);
  }
  // The test VST3 and the test CLAP, each in its plug-in folder.
  void install_test_plugins() {
    install_test_vst3();
    fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", dir_ / "clap" / "TestClap.clap");
  }
  // Everything the program reads or writes lives in the test's own folder.
  std::map<std::string, std::string> env() const {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
    env["VST3_PATH"] = (dir_ / "vst3").string();
    env["CLAP_PATH"] = (dir_ / "clap").string();
    env["TMPDIR"] = (dir_ / "tmp").string();
    return env;
  }
  // `audio` lets the program open its audio (the silent clock where no
  // device opens), so the transport plays through the inserts.
  void start(const std::map<std::string, std::string>& more = {}, bool audio = false) {
    auto environment = env();
    for (const auto& [name, value] : more) environment[name] = value;
    launch({.audio = audio, .env = environment});
  }
  json result(const json& request) {
    const auto replies = talk({request});
    EXPECT_TRUE(replies[0].value("ok", false)) << request.dump() << " -> " << replies[0].dump();
    return replies[0].value("result", json());
  }
  // A project with a tone of `seconds` on a track "Voice", the plug-in inserted there.
  void voice_with(const std::string& plugin, int seconds = 1) {
    const fs::path songs = dir_ / "home" / "Songs";
    fs::create_directories(songs);
    const fs::path tone = songs / "tone.wav";
    const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth " + std::to_string(seconds) + " sine 440 vol 0.5";
    ASSERT_EQ(std::system(make.c_str()), 0);
    result(call("session.new", {{"name", "Faults"}, {"path", (songs / "Faults.kelx").string()}}));
    const json imported = result(call("file.import_audio", {{"path", tone.string()}})).value("imported", json::array());
    ASSERT_FALSE(imported.empty());
    const json track = imported[0].value("track", json());
    result(call("track.rename", {{"track", track}, {"name", "Voice"}}));
    result(call("mix.insert", {{"track", "Voice"}, {"plugin", plugin}}));
  }
  // The status line once it says `what`, within 20 s; the last one read else.
  std::string status_saying(const std::string& what) {
    std::string status;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      status = result(inspect()).value("status", "");
      if (status.find(what) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
  }
  // The notes of a bounce of the whole project, which must succeed.
  json bounce_notes(const std::string& name) {
    const auto replies =
        talk({call("file.bounce_mix", {{"path", (dir_ / "home" / "Songs" / name).string()}, {"bit_depth", 24}})});
    EXPECT_TRUE(replies[0].value("ok", false)) << replies[0].dump();
    return replies[0].value("result", json()).value("notes", json());
  }
  std::vector<json> talk(const std::vector<json>& requests) {
    auto replies = program_test::converse(*port_, requests);
    EXPECT_EQ(replies.size(), requests.size()) << read_file(dir_ / "err.txt");
    replies.resize(requests.size());
    return replies;
  }
  // The settings' list of bundles set aside, once a frame of the window has
  // copied it there from the scan: the scan's own reply can come first.
  json guarded_list(bool empty) {
    json guarded;
    for (int tries = 0; tries < 100; ++tries) {
      guarded = talk({inspect()})[0].value("result", json())["ui"].value("vst3_guarded", json());
      if (guarded.empty() == empty) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return guarded;
  }
};

// Distributions install a CLAP plug-in as a link in the CLAP folder to the
// library in their own folder.
TEST_F(PluginMessages, ASymlinkedClapIsListedAndInserted) {
  fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", dir_ / "lib" / "test-clap.so");
  fs::create_symlink("../lib/test-clap.so", dir_ / "clap" / "TestClap.clap");
  start();
  const auto replies = talk({call("engine.clap_plugins"), call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
                             call("mix.insert", {{"track", "Voice"}, {"plugin", kTestClapId}}),
                             call("session.inspect", {{"detail", "full"}})});
  EXPECT_TRUE(lists(replies[0].value("result", json()), kTestClapId)) << replies[0].dump();
  EXPECT_TRUE(replies[2].value("ok", false)) << replies[2].dump();
  EXPECT_NE(replies[3].value("result", json()).dump().find(std::string("\"plugin\":\"") + kTestClapId + "\""),
            std::string::npos)
      << replies[3].dump();
}

TEST_F(PluginMessages, AVst3BundleMissingALibraryNamesItAndARescanListsItOnceItIsThere) {
  const fs::path bundle = dir_ / "vst3" / "DavudNeedsLib.vst3";
  fs::copy(DAVUD_TEST_NEEDS_LIBRARY_BUNDLE, bundle, fs::copy_options::recursive);
  const fs::path library = bundle / "Contents" / "x86_64-linux" / "libdavud_test_needed.so";
  const fs::path aside = dir_ / "lib" / "libdavud_test_needed.so";
  fs::rename(library, aside);
  start();

  // The launch scan sets the bundle aside, naming the library it needs.
  auto replies = talk({call("engine.vst3_plugins")});
  EXPECT_FALSE(lists(replies[0].value("result", json()), kTestGainId)) << replies[0].dump();
  const json guarded = guarded_list(false);
  ASSERT_EQ(guarded.size(), 1U) << guarded.dump();
  EXPECT_EQ(guarded[0][0], bundle.string());
  EXPECT_EQ(guarded[0][1].get<std::string>(),
            "the plug-in could not be loaded and was left out: dlopen failed: libdavud_test_needed.so: "
            "cannot open shared object file: No such file or directory");

  // Installed now: the next rescan lists its classes and the bundle is no longer aside.
  fs::rename(aside, library);
  replies = talk({call("engine.vst3_plugins", {{"rescan", true}})});
  EXPECT_TRUE(lists(replies[0].value("result", json()), kTestGainId)) << replies[0].dump();
  EXPECT_EQ(guarded_list(true), json::array());
  replies = talk({call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
                  call("mix.insert", {{"track", "Voice"}, {"plugin", kTestGainId}})});
  EXPECT_TRUE(replies[1].value("ok", false)) << replies[1].dump();
}

// A plug-in that throws while processing, in either format: playback names
// it and its track and goes on without it (no word of the audio device), and
// a bounce states it beside its file instead of failing with the exception.
TEST_F(PluginMessages, AThrowWhileProcessingNamesThePlugInAndItsTrack) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  for (const auto& c : throwing_gains()) {
    SCOPED_TRACE(c.format);
    fresh_folders();
    install_test_plugins();
    start(c.env, true);
    voice_with(c.plugin);
    const std::string track = "Voice";
    result(call("transport.play", {{"from", 0}}));
    const std::string status = status_saying("while processing audio");
    EXPECT_EQ(status, c.name + " on " + track +
                          " stopped with an error while processing audio, so it is bypassed until playback stops or "
                          "starts again.");
    EXPECT_EQ(result(inspect()).value("playing", false), true) << "playback goes on";
    result(call("transport.stop"));

    const json notes = bounce_notes(std::string(c.format) + ".wav");
    ASSERT_EQ(notes.size(), 1U) << notes.dump();
    const std::string note = notes[0].get<std::string>();
    EXPECT_TRUE(note.starts_with(c.name + " on " + track + " stopped with an error while processing audio at ")) << note;
    EXPECT_TRUE(note.ends_with(": the export has it bypassed from there on.")) << note;
    stop();
  }
}

// A VST3 that throws as it starts, at every start: the player goes on
// without it, and a bounce has it bypassed and says so beside the file
// instead of failing.
TEST_F(PluginMessages, AThrowWhileStartingIsBypassedWithANote) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  install_test_vst3();
  start({{"DAVUD_TEST_VST3", "activate-throw"}}, true);
  voice_with(kTestGainId);
  const json notes = bounce_notes("starting.wav");
  ASSERT_EQ(notes.size(), 1U) << notes.dump();
  const std::string note = notes[0].get<std::string>();
  EXPECT_TRUE(note.starts_with("DAVUD Test Gain on Voice ")) << note;
  EXPECT_TRUE(note.ends_with(": the export has it bypassed from there on.")) << note;
  EXPECT_TRUE(fs::exists(dir_ / "home" / "Songs" / "starting.wav"));
  stop();
}

// Apply Effect prints the audio through the insert and then takes the insert
// away: with a plug-in that stops answering while it prints, or that is set
// aside, it would put the audio back unprocessed and lose the insert with its
// settings. It is refused instead, naming the plug-in and its track, and
// nothing changes; the window answers all the while. The audio editor's own
// effect print and a commit of the track are refused alike. The mix, a track
// and the stems still export, without it, and each says so beside its files.
TEST_F(PluginMessages, ApplyEffectRefusesAPluginThatStopsAnsweringOrIsSetAside) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  install_test_vst3();
  start({{"DAVUD_TEST_VST3", "process-hang"}, {"DAVUD_PLUGIN_HANG_SECONDS", "1"}});
  voice_with(kTestGainId);
  result(call("edit.select_all"));
  // The Voice track as the saved project holds it.
  const auto voice = [&] {
    result(call("session.save"));
    const json saved = json::parse(read_file(dir_ / "home" / "Songs" / "Faults.kelx"), nullptr, false);
    for (const auto& track : saved.value("tracks", json::array())) {
      if (track.value("name", "") == "Voice") return track;
    }
    return json();
  };
  const auto inserts = [&] { return voice()["mixer"].value("inserts", json()); };
  const json before = inserts();
  ASSERT_NE(before.dump().find(kTestGainId), std::string::npos) << before.dump();
  const auto clips = [&] { return voice().dump().find("-DAVUD Test Gain"); };
  // The Voice track's clips as the program holds them.
  const auto voice_clips = [&] {
    const json session = result(program_test::ui("session.inspect"));
    for (const auto& track : session["tracks"]) {
      if (track.value("name", "") == "Voice") return track["clips"];
    }
    return json();
  };
  const json sources = voice_clips();
  ASSERT_EQ(sources.size(), 1U) << sources.dump();
  const json clip = sources[0];
  struct Case {
    const char* when;
    json request;
  };
  // First it stops answering as the effect is printed, then it is set aside.
  const Case cases[] = {
      {"stops answering", call("mix.insert_apply", {{"track", "Voice"}, {"slot", 0}})},
      {"set aside", call("mix.insert_apply", {{"track", "Voice"}, {"slot", 0}})},
      {"set aside, the audio editor's print",
       call("clip.edit_audio", {{"clip", clip["id"]}, {"op", "effect"}, {"slot", 0}})},
      {"set aside, a commit of the track", call("track.commit", {{"track", "Voice"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const auto began = std::chrono::steady_clock::now();
    const auto replies = program_test::converse(*port_, {c.request}, 10);
    ASSERT_EQ(replies.size(), 1U) << "the window froze";
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_FALSE(replies[0].value("ok", true)) << replies[0].dump();
    EXPECT_NE(replies[0].dump().find("DAVUD Test Gain` on Voice is set aside by the Zavodu Redovavi (This plug-in "
                                     "stopped answering while it was processing audio): nothing was applied"),
              std::string::npos)
        << replies[0].dump();
    EXPECT_EQ(inserts(), before) << "the insert or its settings changed";
    EXPECT_EQ(clips(), std::string::npos) << "a printed clip was placed";
    EXPECT_EQ(voice_clips(), sources) << "the clip's audio changed";
  }
  // Every export runs without the set-aside plug-in and says so, as the mix bounce does.
  const std::string aside = "DAVUD Test Gain on Voice is set aside by the Zavodu Redovavi (This plug-in stopped "
                            "answering while it was processing audio): the export has it bypassed.";
  const fs::path out = dir_ / "home" / "Songs";
  const Case exports[] = {
      {"the mix", call("file.bounce_mix", {{"path", (out / "mix.wav").string()}, {"bit_depth", 24}})},
      {"the track", call("track.bounce", {{"tracks", {"Voice"}}, {"dir", (out / "track").string()}})},
      {"the stems", call("file.bounce_stems", {{"dir", (out / "stems").string()}})},
  };
  for (const Case& c : exports) {
    SCOPED_TRACE(c.when);
    const auto replies = program_test::converse(*port_, {c.request}, 20);
    ASSERT_EQ(replies.size(), 1U) << "the window froze";
    EXPECT_TRUE(replies[0].value("ok", false)) << replies[0].dump();
    EXPECT_EQ(replies[0].value("result", json()).value("notes", json()), json::array({aside})) << replies[0].dump();
  }
  stop();
}

// A plug-in that fails with an error as Apply Effect prints through it
// would leave the rest of the audio unprocessed and lose the insert with its
// settings: the print is refused, naming the plug-in and its track, and the
// insert and the clip stay as they were, in both formats. The audio editor's
// own effect print and a commit of the track are refused alike; a track
// exported as a file says where the plug-in was bypassed.
TEST_F(PluginMessages, ApplyEffectRefusesAPluginThatThrowsWhilePrinting) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  for (const auto& c : throwing_gains()) {
    SCOPED_TRACE(c.format);
    fresh_folders();
    install_test_plugins();
    start(c.env);
    voice_with(c.plugin);
    result(call("edit.select_all"));
    const auto voice = [&] {
      const json session = result(program_test::ui("session.inspect"));
      for (const auto& track : session["tracks"]) {
        if (track.value("name", "") == "Voice") return track;
      }
      return json();
    };
    const json before = voice();
    ASSERT_EQ(before["clips"].size(), 1U) << before.dump();
    const json prints[] = {call("mix.insert_apply", {{"track", "Voice"}, {"slot", 0}}),
                           call("clip.edit_audio", {{"clip", before["clips"][0]["id"]}, {"op", "effect"}, {"slot", 0}}),
                           call("track.commit", {{"track", "Voice"}})};
    const std::size_t tracks = result(program_test::ui("session.inspect"))["tracks"].size();
    for (const json& print : prints) {
      SCOPED_TRACE(print.dump());
      const auto replies = program_test::converse(*port_, {print}, 20);
      ASSERT_EQ(replies.size(), 1U) << "no answer";
      EXPECT_FALSE(replies[0].value("ok", true)) << replies[0].dump();
      EXPECT_NE(replies[0].dump().find("`" + c.name + "` on Voice stopped with an error while processing audio: "
                                       "nothing was applied"),
                std::string::npos)
          << replies[0].dump();
      const json after = voice();
      ASSERT_TRUE(after.is_object()) << "no Voice track after the print";
      EXPECT_EQ(after["clips"], before["clips"]) << "the clip's audio changed";
      EXPECT_EQ(after.value("inserts", json()), before.value("inserts", json())) << "the insert changed";
      EXPECT_EQ(after.value("hidden", true), false);
      EXPECT_EQ(result(program_test::ui("session.inspect"))["tracks"].size(), tracks) << "a printed track was added";
    }
    // A track exported as a file is written, and the reply says where the
    // plug-in was bypassed, as a bounce of the mix does.
    const fs::path exported = dir_ / "home" / "Exported";
    const auto replies =
        program_test::converse(*port_, {call("track.bounce", {{"tracks", {"Voice"}}, {"dir", exported.string()}})}, 20);
    ASSERT_EQ(replies.size(), 1U) << "no answer";
    EXPECT_TRUE(replies[0].value("ok", false)) << replies[0].dump();
    const json notes = replies[0].value("result", json()).value("notes", json());
    ASSERT_EQ(notes.size(), 1U) << replies[0].dump();
    const std::string note = notes[0].get<std::string>();
    EXPECT_TRUE(note.starts_with(c.name + " on Voice stopped with an error while processing audio at ")) << note;
    EXPECT_TRUE(note.ends_with(": the export has it bypassed from there on.")) << note;
    stop();
  }
}

// MIDI to audio through an instrument that throws or stops answering as it
// renders would place an audio track silent from there on and switch the
// MIDI track off: the conversion is refused instead, naming the instrument
// and its track, and the tracks stay as they were.
TEST_F(PluginMessages, MidiToAudioRefusesAnInstrumentThatThrowsWhileRendering) {
  struct Case {
    const char* format;
    std::map<std::string, std::string> env;
    std::string plugin;
    std::string name;
    std::string refusal;  // after the name
  };
  const std::string threw = " on Keys stopped with an error while processing audio: nothing was applied";
  const std::string hung =
      " on Keys is set aside by the Zavodu Redovavi (This plug-in stopped answering while it was processing audio): "
      "nothing was applied";
  const Case cases[] = {
      {"CLAP", {{"DAVUD_TEST_CLAP_MISBEHAVE", "process_throw"}}, "clap:org.davud.test-clap-synth", "alpha Synth", threw},
      {"VST3", {{"DAVUD_TEST_VST3", "process-throw"}}, "vst3:DA7D0002000000000000000000000002", "DAVUD Test Synth",
       threw},
      {"VST3 that hangs",
       {{"DAVUD_TEST_VST3", "process-hang"}, {"DAVUD_PLUGIN_HANG_SECONDS", "1"}},
       "vst3:DA7D0002000000000000000000000002",
       "DAVUD Test Synth",
       hung},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    fresh_folders();
    install_test_plugins();
    start(c.env);
    result(call("engine.clap_plugins"));
    result(call("engine.vst3_plugins"));
    result(call("track.new", {{"kind", "instrument"}, {"name", "Keys"}, {"instrument", c.plugin}}));
    result(call("midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"length", 96000}}));
    const auto tracks = [&] { return result(program_test::ui("session.inspect"))["tracks"]; };
    const json before = tracks();
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before.dump().find(c.plugin), std::string::npos) << before.dump();
    const json clip = before[0]["clips"][0]["id"];
    result(call("midi.note_add", {{"clip", clip}, {"pitch", 60}, {"start_ticks", 0}, {"length_ticks", 1920}}));
    const json with_note = tracks();
    result(call("track.midi_to_audio", {{"tracks", {"Keys"}}}));
    std::string status;
    for (int i = 0; i < 200; ++i) {
      const json window = result(inspect());
      status = window.value("status", "");
      if (window.value("dialog", json()) != "to_audio_progress" && !status.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(status.find("`" + c.name + "`" + c.refusal), std::string::npos) << status;
    EXPECT_EQ(tracks(), with_note) << "the tracks changed";
    stop();
  }
}

// A plug-in that takes three times its share of every audio cycle holds
// playback up: it is named with its track and how far over it is within a
// few seconds of playing.
TEST_F(PluginMessages, APluginThatOverrunsTheAudioCycleIsNamed) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  install_test_vst3();
  start({{"DAVUD_TEST_VST3", "process-slow"}}, true);
  voice_with(kTestGainId);
  result(call("transport.play", {{"from", 0}}));
  const std::string status = status_saying("of each audio cycle");
  EXPECT_TRUE(status.starts_with("DAVUD Test Gain on Voice needs ")) << status;
  EXPECT_NE(status.find(" times its share of each audio cycle, so playback cannot keep up."), std::string::npos)
      << status;
  result(call("transport.stop"));
  stop();
}

// A plug-in that leaks 50 MB for every second it plays is named with its
// track within a few seconds of playing, alone in the project or among
// healthy plug-ins of both formats playing on other tracks (they are not
// named: the growth is the leaking one's alone, and it is kept as the one
// that grows the memory); so is one whose own thread, started in its first
// call, leaks 50 MB a second. When the program's address space is then
// limited to a little more than it holds, the plug-in is set aside and
// bypassed before the memory runs out (in the bounce that would have taken
// it, or at once for the thread, which is held): the user is told, the
// bounce goes on without it and says so, and the project saves under the
// same limit. With several tracks the mixer's worker threads must not be
// what ends it, as no thread can start then.
TEST_F(PluginMessages, APluginThatWouldRunTheMemoryOutIsSetAsideBeforeItDoes) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  ASSERT_EQ(std::system("command -v prlimit >/dev/null"), 0) << "prlimit is needed";
  struct Healthy {
    std::string track;
    std::string plugin;
  };
  struct Case {
    const char* what;
    const char* misbehaviour;
    std::vector<Healthy> healthy;
  };
  std::vector<Healthy> beside = {{"Keys", kTestClapId}, {"Bass", kTestClapId}};
#ifdef DAVUD_TEST_VEK_BUNDLE
  beside.push_back({"Drums", "vst3:ABCDEF019182FAEB4272736B56656B31"});
#endif
  const Case cases[] = {{"alone", "process-leak", {}},
                        {"among healthy plug-ins", "process-leak", beside},
                        {"from a thread of its own", "thread-leak", {}}};
  const std::string aside = "DAVUD Test Gain on Voice made DAVUD's memory grow until it would run out and is set aside";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_folders();
    install_test_plugins();
#ifdef DAVUD_TEST_VEK_BUNDLE
    fs::copy(DAVUD_TEST_VEK_BUNDLE, dir_ / "vst3" / "VEK.vst3", fs::copy_options::recursive);
#endif
    start({{"DAVUD_TEST_VST3", c.misbehaviour}}, true);
    voice_with(kTestGainId, 30);
    // Each healthy one on a track of its own that plays the same tone.
    for (const Healthy& h : c.healthy) {
      const json imported =
          result(call("file.import_audio", {{"path", (dir_ / "home" / "Songs" / "tone.wav").string()}}))
              .value("imported", json::array());
      ASSERT_FALSE(imported.empty());
      result(call("track.rename", {{"track", imported[0].value("track", json())}, {"name", h.track}}));
      result(call("mix.insert", {{"track", h.track}, {"plugin", h.plugin}}));
    }
    result(call("transport.play", {{"from", 0}}));
    const std::string status = status_saying("memory grow");
    result(call("transport.stop"));
    EXPECT_TRUE(status.starts_with("DAVUD Test Gain on Voice makes DAVUD's memory grow by ")) << status;
    EXPECT_NE(status.find(" MB a second. Bypass it or remove it before the memory runs out."), std::string::npos)
        << status;
    // 300 MB more address space than the program holds now: the 30 s bounce
    // would leak 1.5 GB, and the thread takes that in half a minute.
    const auto program = program_test::program_in_group(program_->pid());
    ASSERT_TRUE(program.has_value());
    const std::string proc_status = read_file(fs::path("/proc") / std::to_string(*program) / "status");
    const auto at = proc_status.find("VmSize:");
    ASSERT_NE(at, std::string::npos);
    const unsigned long long size = std::stoull(proc_status.substr(at + 7)) * 1024ULL;
    // The soft limit only, which can be lifted again.
    const auto limit = [&](const std::string& bytes) {
      const std::string command = "prlimit --pid " + std::to_string(*program) + " --as=" + bytes + ":unlimited";
      return std::system(command.c_str());
    };
    ASSERT_EQ(limit(std::to_string(size + 300ULL * 1024 * 1024)), 0);
    // The thread goes on taking memory while nothing plays: it is set aside by the watch, without a bounce.
    if (std::string_view(c.misbehaviour) == "thread-leak") {
      EXPECT_TRUE(status_saying("would run out").starts_with(aside)) << "the thread was not stopped";
    }
    const fs::path out = dir_ / "home" / "Songs" / "out.wav";
    const auto replies = talk({call("file.bounce_mix", {{"path", out.string()}, {"bit_depth", 24}})});
    ASSERT_EQ(replies.size(), 1U);
    const json& reply = replies[0];
    EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
    const std::string notes = reply.value("result", json()).value("notes", json()).dump();
    EXPECT_NE(notes.find("DAVUD Test Gain on Voice is set aside by the Zavodu Redovavi (This plug-in made DAVUD's "
                         "memory grow until it would run out): the export has it bypassed."),
              std::string::npos)
        << notes;
    EXPECT_EQ(notes.find("stopped with an error"), std::string::npos) << notes;
    for (const char* name : {"Keys", "Bass"}) EXPECT_EQ(notes.find(std::string(" on ") + name), std::string::npos) << notes;
    EXPECT_GT(fs::exists(out) ? fs::file_size(out) : 0U, 1000000U);
    EXPECT_TRUE(status_saying("would run out").starts_with(aside));
    // The save after it, still under the limit, says what it did.
    const auto saved = talk({call("track.new", {{"kind", "audio"}, {"name", "After"}}), call("session.save")});
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_TRUE(saved[1].value("ok", false)) << saved[1].dump();
    EXPECT_NE(read_file(dir_ / "home" / "Songs" / "Faults.kelx").find("\"After\""), std::string::npos);
    EXPECT_EQ(status_saying("Saved"), "Saved Faults.kelx");
    ASSERT_EQ(limit("unlimited"), 0);
    // Still answering, and quits as it should.
    EXPECT_FALSE(result(inspect()).is_null());
    stop();
  }
}

// What a bounce could not render as the plug-in meant is said beside the file.
TEST_F(PluginMessages, ABounceStatesInvalidOutputAndAnAbsurdLatency) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const std::string limit = ": the export compensates at most 1,048,576 samples (21.8 s).";
  struct Case {
    const char* fault;
    std::string said;  // after "<plug-in> on <track> "
  };
  const Case cases[] = {
      {"output-nan", "put out invalid audio at "},
      {"output-huge", "put out invalid audio at "},
      {"latency-long", "reports a latency of 28,800,000 samples" + limit},
      {"latency-absurd", "reports a latency of 2,000,000,000 samples" + limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    fresh_folders();
    install_test_vst3();
    start({{"DAVUD_TEST_VST3", c.fault}});
    voice_with(kTestGainId);
    const std::string track = "Voice";
    const json notes = bounce_notes(std::string(c.fault) + ".wav");
    ASSERT_EQ(notes.size(), 1U) << notes.dump();
    const std::string note = notes[0].get<std::string>();
    EXPECT_TRUE(note.starts_with("DAVUD Test Gain on " + track + " " + c.said)) << note;
    if (c.said.ends_with(" at ")) {
      EXPECT_TRUE(note.ends_with(": the export has it bypassed from there on.")) << note;
    }
    stop();
  }
}

// A latency beyond what is compensated is stated when playback starts too,
// where playback troubles are shown and as a bounce says it.
TEST_F(PluginMessages, PlaybackStatesAnAbsurdLatency) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const std::string limit = ": playback compensates at most 1,048,576 samples (21.8 s).";
  struct Case {
    const char* fault;
    std::string said;
  };
  const Case cases[] = {
      {"latency-long", "reports a latency of 28,800,000 samples" + limit},
      {"latency-absurd", "reports a latency of 2,000,000,000 samples" + limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    fresh_folders();
    install_test_vst3();
    start({{"DAVUD_TEST_VST3", c.fault}}, true);
    voice_with(kTestGainId);
    result(call("transport.play", {{"from", 0}}));
    EXPECT_EQ(status_saying("reports a latency"), "DAVUD Test Gain on Voice " + c.said);
    EXPECT_EQ(result(inspect()).value("playing", false), true) << "playback goes on";
    result(call("transport.stop"));
    stop();
  }
}

}  // namespace plugin_messages_program_test
