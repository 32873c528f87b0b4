// A project's own file that is gone, empty or no sound at all when the
// project opens, no copy of its audio held: the save goes on naming the
// file as it is (the user's, never replaced by silence or dropped from the
// project) and says so in its notes, rather than answering a plain save.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/engine/io/audio_repairs.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"
#include "../io_files_fixture.h"

namespace unheld_audio_test {

using namespace io_files_test;
namespace io = davud_engine::io;

class AudioNotHeld : public ProjectDir {
 protected:
  void SetUp() override {
    ProjectDir::SetUp();
    io::decoded_store::set_process_folder(dir_ / "caches");
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  }

  // A project in `folder` naming its one stereo file "Audio Files/tone.wav"
  // (2 s at 48 kHz, made by sox), played whole by one clip.
  static fs::path write_project(const fs::path& folder) {
    const fs::path file = folder / "Audio Files" / "tone.wav";
    fs::create_directories(file.parent_path());
    const std::string make = "sox -r 48000 -c 2 -n -b 16 '" + file.string() + "' synth 2 sine 440 vol -12dB";
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    davud_model::session::Session session = davud_model::session::Session::create("Unheld", 48'000);
    davud_model::source::Source source;
    source.id = davud_model::SourceId{session.alloc()};
    source.name = "tone";
    source.path = "Audio Files/tone.wav";
    source.channels = 2;
    source.frames = 96'000;
    source.sample_rate = 48'000;
    session.sources.push_back(source);
    const auto track = session.add_track(davud_model::track::TrackKind::Audio,
                                         davud_model::mixer::ChannelFormat::stereo(), std::string("Tone"));
    session.tracks.mut(*session.track_index(track))
        .clipsets[0]
        .clips.push_back(davud_model::clip::Clip::audio(session.new_clip_id(), "tone", source.id, 0, 0, 96'000));
    const fs::path project = folder / "Unheld.kelx";
    auto written = io::write_session(session, project);
    EXPECT_TRUE(written) << written.error().display();
    return project;
  }
};

TEST_F(AudioNotHeld, ASaveNamingAFileWhoseAudioIsNotHeldSaysSoAndKeepsTheFile) {
  enum class Then { Gone, Emptied, NoSound };
  struct Case {
    const char* what;
    Then then;
  };
  const Case cases[] = {{"gone", Then::Gone}, {"emptied", Then::Emptied}, {"no sound", Then::NoSound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path project = write_project(dir_ / c.what);
    const fs::path file = project.parent_path() / "Audio Files" / "tone.wav";
    // Read once, as the program reads a project it opens: its decoded audio kept.
    {
      davud_engine::Engine first;
      ASSERT_TRUE(io::session::open_session(first, project));
    }
    switch (c.then) {
      case Then::Gone: fs::remove(file); break;
      case Then::Emptied: fs::resize_file(file, 0); break;
      case Then::NoSound: spit(file, "these are a user's notes, not sound\n"); break;
    }
    const bool there = c.then != Then::Gone;
    const std::string bytes = there ? slurp(file) : std::string();

    davud_engine::Engine engine;
    ASSERT_TRUE(io::session::open_session(engine, project));
    ASSERT_EQ(engine.session().pool.get(engine.session().sources.front().id), nullptr) << "no audio of it is held";
    std::vector<std::string> notes;
    auto saved = io::session::save_session(engine, project, io::AutosavedCopies::Take, &notes);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(notes, std::vector<std::string>{
                         "Audio Files/tone.wav is missing or cannot be read, and no audio of it is held: the project "
                         "goes on naming the file, and its clips play silence in the mix and in a bounce"});
    EXPECT_EQ(fs::exists(file), there);
    if (there) {
      EXPECT_EQ(slurp(file), bytes) << "the user's file is left as it is";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), there ? 1 : 0) << "nothing else written";

    davud_engine::Engine reopened;
    ASSERT_TRUE(io::session::open_session(reopened, project));
    ASSERT_EQ(reopened.session().sources.size(), 1u);
    EXPECT_EQ(reopened.session().sources.front().path, "Audio Files/tone.wav") << "the project goes on naming it";
  }
}

// A project's own file gone while the program was closed (removed, moved
// away), the file it was imported from still as it was then: the open reads
// the audio again from that file, every sample, tells so, and the document
// differs from the one saved until a save writes the audio back into the
// project. With the original changed or gone too nothing holds the audio,
// and the save says so.
TEST_F(AudioNotHeld, AProjectsFileGoneIsReadAgainFromItsOriginalWhileThatHoldsIt) {
  enum class Original { AsImported, Changed, RewrittenTimesPutBack, Gone };
  struct Case {
    const char* what;
    Original original;
  };
  const Case cases[] = {{"original as imported", Original::AsImported},
                        {"original changed", Original::Changed},
                        // The same size and time, other audio: only the check tells it apart.
                        {"original rewritten, its time put back", Original::RewrittenTimesPutBack},
                        {"original gone", Original::Gone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_ / c.what;
    const fs::path original = folder / "tone.wav";
    fs::create_directories(folder);
    const std::string make = "sox -r 48000 -c 2 -n -b 16 '" + original.string() + "' synth 2 sine 440 vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const fs::path raw = folder / "tone.f32";
    ASSERT_EQ(std::system(("sox '" + original.string() + "' -t f32 '" + raw.string() + "'").c_str()), 0);
    const std::string imported = slurp(raw);
    const fs::path project = folder / "project" / "Gone.kelx";
    {
      davud_engine::Engine engine;
      ASSERT_TRUE(engine.execute("file.import_audio", nlohmann::ordered_json{{"path", original.string()}, {"new_tracks", true}}));
      ASSERT_TRUE(io::session::save_session(engine, project));
    }
    const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
    ASSERT_TRUE(fs::exists(copy));
    fs::remove(copy);
    switch (c.original) {
      case Original::AsImported: break;
      case Original::Changed: fs::last_write_time(original, fs::last_write_time(original) + std::chrono::seconds(5)); break;
      case Original::RewrittenTimesPutBack: {
        const auto then = fs::last_write_time(original);
        const std::string other = "sox -r 48000 -c 2 -n -b 16 '" + original.string() + "' synth 2 sine 660 vol -12dB";
        ASSERT_EQ(std::system(other.c_str()), 0) << other;
        fs::last_write_time(original, then);
        break;
      }
      case Original::Gone: fs::remove(original); break;
    }

    davud_engine::Engine engine;
    ASSERT_TRUE(io::session::open_session(engine, project));
    const auto audio = engine.session().pool.get(engine.session().sources.front().id);
    std::vector<std::string> notes;
    if (c.original != Original::AsImported) {
      EXPECT_EQ(audio, nullptr) << "nothing holds the audio imported";
      EXPECT_FALSE(engine.is_dirty());
      ASSERT_TRUE(io::session::save_session(engine, project, io::AutosavedCopies::Take, &notes));
      EXPECT_EQ(notes.size(), 1u) << "the save says it names the file with no audio of it held";
      EXPECT_FALSE(fs::exists(copy)) << "nothing is written in its place";
      continue;
    }
    ASSERT_NE(audio, nullptr) << "read again from the original";
    const auto heard = audio->copy();
    ASSERT_EQ(heard.channels.size(), 2u);
    std::string interleaved(heard.frames() * 2 * sizeof(float), '\0');
    auto* into = reinterpret_cast<float*>(interleaved.data());
    for (std::size_t frame = 0; frame < heard.frames(); ++frame) {
      into[frame * 2] = heard.channels[0][frame];
      into[frame * 2 + 1] = heard.channels[1][frame];
    }
    EXPECT_TRUE(interleaved == imported) << "every sample as imported";
    EXPECT_EQ(engine.repair_damaged_audio().texts,
              std::vector<std::string>{"Audio Files/tone.wav is gone and was read again from tone.wav, the file it was "
                                       "imported from: it is whole, and the next save writes it back into the project"});
    EXPECT_TRUE(engine.is_dirty()) << "the project on disk lacks the file";
    ASSERT_TRUE(io::session::save_session(engine, project, io::AutosavedCopies::Take, &notes));
    EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
    EXPECT_FALSE(engine.is_dirty());
    ASSERT_TRUE(fs::exists(copy)) << "written back under its name";
    const fs::path back = folder / "back.f32";
    ASSERT_EQ(std::system(("sox '" + copy.string() + "' -t f32 '" + back.string() + "'").c_str()), 0);
    EXPECT_TRUE(slurp(back) == imported) << "the file written back holds the imported audio";
    davud_engine::Engine reopened;
    ASSERT_TRUE(io::session::open_session(reopened, project));
    EXPECT_NE(reopened.session().pool.get(reopened.session().sources.front().id), nullptr);
    EXPECT_FALSE(reopened.is_dirty());
  }
}

}  // namespace unheld_audio_test
