// What a render's check reads of a cache: the stretches the clips read in
// the part of the timeline it is told, as the render reads them (through a
// clip's stretch), and nothing of what plays nothing there. A cache changed
// in one stretch is found by a check of a part that reads it, and only then.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/audio-io/decoded_cache.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/render_reads.h"
#include "davud/fault-pages/fault_pages.h"
#include "davud/model/session.h"
#include "../io_files_fixture.h"

namespace render_reads_test {

using namespace io_files_test;
namespace io = davud_engine::io;
using davud_model::session::Session;

// Where the cache is changed: a frame of the second channel 1.5 s in.
constexpr std::uint64_t kChanged = 72'000;

class RenderReads : public ProjectDir {
 protected:
  void SetUp() override {
    ProjectDir::SetUp();
    ASSERT_TRUE(davud_fault_pages::install());
    io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "render_reads_caches");
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    source_ = dir_ / "tone.wav";
    const std::string make = "sox -n -r 48000 -c 2 -b 16 '" + source_.string() + "' synth 3 sine 440 sine 660 vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  // A fresh import of the tone on a track of its own, its cache then changed in one sample.
  void import_and_change() {
    ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
    const fs::path cache = *io::decoded_store::folder() / davud_audio_io::decoded_cache::file_name(source_, 48'000);
    fs::remove(cache);
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    std::fstream file(cache, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(4096 + (3 * 48'000 + kChanged) * sizeof(float)));
    file.put(0x55);
  }

  fs::path source_;
  davud_engine::Engine engine_;
};

TEST_F(RenderReads, AChangeIsFoundByTheCheckOfAPartThatReadsItAndOnlyThen) {
  struct Case {
    const char* what;
    std::int64_t from;
    std::int64_t to;
    bool found;
    std::function<void(Session&)> change = {};  // of the session before it is checked
  };
  const auto clip_of = [](Session& session) -> davud_model::clip::Clip& {
    auto& track = session.tracks.mut(session.tracks.size() - 1);
    return track.clipsets[track.active_clipset].clips.mut(0);
  };
  const std::int64_t stretch_end = (kChanged / 4096 + 1) * 4096;
  const Case cases[] = {
      {"a part before it", 0, 48'000, false},
      {"the part holding it", 70'000, 74'000, true},
      {"a part of the same stretch only", stretch_end - 100, stretch_end - 50, true},
      {"a part past the stretch holding it", stretch_end + 8, 100'000, false},
      {"a muted clip", 70'000, 74'000, false, [&](Session& s) { clip_of(s).muted = true; }},
      {"an inactive track", 70'000, 74'000, false,
       [](Session& s) { s.tracks.mut(s.tracks.size() - 1).inactive = true; }},
      {"a clip played at half speed, twice as late", 2 * 70'000, 2 * 74'000, true,
       [&](Session& s) {
         clip_of(s).stretch = 2.0;
         clip_of(s).length *= 2;
       }},
      {"a clip starting a second later", 70'000, 74'000, false, [&](Session& s) { clip_of(s).start = 48'000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(import_and_change());
    Session session = engine_.session();
    if (c.change) c.change(session);
    io::render_reads::Reads reads(session);
    EXPECT_EQ(reads.check(c.from, c.to, c.to + 48'000).size(), c.found ? 1u : 0u);
    const auto audio = session.pool.get(session.sources.front().id);
    EXPECT_EQ(audio->damaged(), c.found);
  }
}

}  // namespace render_reads_test
