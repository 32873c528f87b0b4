// What a render's check reads of a cache: the stretches the clips read in
// the part of the timeline it is told, as the render reads them (through a
// clip's stretch), and nothing of what plays nothing there. A cache changed
// in one stretch is found by a check of a part that reads it, and only then.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/audio-io/decoded_cache.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/render_reads.h"
#include "davud/fault-pages/fault_pages.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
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
  fs::path cache() const {
    return *io::decoded_store::folder() / davud_audio_io::decoded_cache::file_name(source_, 48'000);
  }
  // A fresh import of the tone on a track of its own.
  void import() {
    ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
    fs::remove(cache());
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
  }
  // The decoded audio changed in one sample, where it lies.
  void change() {
    const SampleSpot spot = where_lies(*engine_.session().pool.get(engine_.session().sources.front().id), kChanged, 1);
    std::fstream file(spot.file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << spot.file;
    file.seekp(static_cast<std::streamoff>(spot.at));
    file.put(0x55);
  }
  // The imported audio replaced by the same decoded whole into a planar
  // cache of its own, as audio that is not streamed is kept.
  void keep_planar() {
    const davud_model::SourceId id = engine_.session().sources.front().id;
    const davud_audio_io::AudioBuffer decoded = engine_.session().pool.get(id)->copy();
    fs::remove(cache());  // the index of the float copy, which would be taken instead
    const auto planar = io::decoded_store::keep(source_, decoded);
    ASSERT_TRUE(planar->mapped() && planar->planar());
    engine_.session_mut().pool.insert(id, planar);
  }
  void import_and_change(bool planar = false) {
    ASSERT_NO_FATAL_FAILURE(import());
    if (planar) {
      ASSERT_NO_FATAL_FAILURE(keep_planar());
    }
    ASSERT_NO_FATAL_FAILURE(change());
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
    bool planar = false;                        // read from a planar cache
  };
  const auto clip_of = [](Session& session) -> davud_model::clip::Clip& {
    auto& track = session.tracks.mut(session.tracks.size() - 1);
    return track.clipsets[track.active_clipset].clips.mut(0);
  };
  const std::int64_t stretch_end = (kChanged / 4096 + 1) * 4096;
  const Case cases[] = {
      {"a part before it", 0, 48'000, false},
      {"the part holding it", 70'000, 74'000, true},
      {"a part before it, read from a planar cache", 0, 48'000, false, {}, true},
      {"the part holding it, read from a planar cache", 70'000, 74'000, true, {}, true},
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
    ASSERT_NO_FATAL_FAILURE(import_and_change(c.planar));
    Session session = engine_.session();
    if (c.change) c.change(session);
    io::render_reads::Reads reads(session);
    EXPECT_EQ(reads.check(c.from, c.to, c.to + 48'000).size(), c.found ? 1u : 0u);
    const auto audio = session.pool.get(session.sources.front().id);
    EXPECT_EQ(audio->damaged(), c.found);
  }
}

// A render checks what it reads as it reads it, not once before: a cache
// changed while it runs, past what it has read, is found when the render
// reaches it; what was rendered is dropped and the render done again from the
// audio made again from its file, and the render's caller is given that session.
TEST_F(RenderReads, AChangeMadeWhileARenderRunsIsFoundAndTheRenderDoneAgainFromTheAudioMadeAgain) {
  ASSERT_NO_FATAL_FAILURE(import());
  const Session session = engine_.session();
  const davud_model::SourceId id = session.sources.front().id;
  std::vector<davud_model::source::SharedAudio> rendered_from;
  const auto render = [&](const Session& heard, const davud_mix::offline::ReadHook& reads) {
    rendered_from.push_back(heard.pool.get(id));
    reads(0, 48'000);
    if (rendered_from.size() == 1) change();  // after the first part was read and checked
    reads(48'000, 48'000);
    return davud_mix::offline::ChannelBuffers(2, std::vector<float>(96'000, static_cast<float>(rendered_from.size())));
  };
  const auto rendered = io::render_reads::rendered_checked(session, std::nullopt, render);
  ASSERT_TRUE(rendered) << rendered.error();
  ASSERT_EQ(rendered_from.size(), 2u) << "rendered again once the change was found";
  EXPECT_TRUE(rendered_from[0]->damaged());
  EXPECT_NE(rendered_from[1], rendered_from[0]);
  EXPECT_FALSE(rendered_from[1]->damaged());
  EXPECT_EQ(rendered->audio.front().front(), 2.0F) << "the result is the second render's";
  ASSERT_TRUE(rendered->made_again);
  EXPECT_EQ(rendered->made_again->pool.get(id), rendered_from[1]);
}

// A track's export and its commit, done again after its cache changed, hold
// what they held before the change.
TEST_F(RenderReads, ATrackExportAndACommitAfterTheCacheChangedHoldTheTrueAudio) {
  struct Case {
    const char* what;
    // What the command made, done on the session as it is, as bytes or samples.
    std::function<std::string(const fs::path& folder)> made;
  };
  const auto track_name = [&] { return engine_.session().tracks.back().name; };
  const Case cases[] = {
      {"an export",
       [&](const fs::path& folder) {
         const auto done = engine_.execute("track.bounce", {{"track", track_name()}, {"dir", folder.string()}});
         EXPECT_TRUE(done) << done.error().display();
         std::string bytes;
         for (const auto& file : fs::directory_iterator(folder)) {
           std::ifstream in(file.path(), std::ios::binary);
           bytes.assign(std::istreambuf_iterator<char>(in), {});
         }
         return bytes;
       }},
      {"a commit",
       [&](const fs::path&) {
         const std::string name = track_name();
         const auto done = engine_.execute("track.commit", {{"track", name}});
         EXPECT_TRUE(done) << done.error().display();
         const Session& session = engine_.session();
         const auto audio = session.pool.get(session.sources.back().id);
         std::string samples;
         for (std::size_t c = 0; audio && c < audio->channel_count(); ++c) {
           const auto channel = audio->channel(c);
           samples.append(reinterpret_cast<const char*>(channel.data()), channel.size_bytes());
         }
         EXPECT_TRUE(engine_.execute("edit.undo", nlohmann::json::object()));
         return samples;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(import());
    const fs::path before = dir_ / (std::string(c.what) + " before");
    const fs::path after = dir_ / (std::string(c.what) + " after");
    fs::create_directories(before);
    fs::create_directories(after);
    const std::string first = c.made(before);
    ASSERT_FALSE(first.empty());
    ASSERT_NO_FATAL_FAILURE(change());
    EXPECT_TRUE(c.made(after) == first);
    EXPECT_TRUE(engine_.session().pool.get(engine_.session().sources.front().id)->damaged()) << "the change was found";
  }
}

// Of the whole pages that every channel's frames [first, last) of `audio`
// lie in: how many this process maps (the present bit of the kernel's page
// map), and how many there are.
std::pair<std::size_t, std::size_t> mapped_pages(const davud_model::source::SourceAudio& audio, std::uint64_t first,
                                                 std::uint64_t last) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  std::size_t mapped = 0;
  std::size_t pages = 0;
  for (std::size_t c = 0; c < audio.channel_count(); ++c) {
    const davud_audio_io::ChannelView view = audio.view(c);
    const auto begin = reinterpret_cast<std::uintptr_t>(view.data + first * view.stride);
    const auto end = reinterpret_cast<std::uintptr_t>(view.data + (last - 1) * view.stride + 1);
    for (std::uintptr_t at = (begin + page - 1) / page; at < end / page; ++at) {
      std::uint64_t entry = 0;
      if (::pread(map, &entry, sizeof entry, static_cast<off_t>(at * sizeof entry)) != sizeof entry) entry = 0;
      ++pages;
      mapped += (entry >> 63) & 1;
    }
  }
  if (map >= 0) ::close(map);
  return {mapped, pages};
}

double sum_of(const davud_model::source::SourceAudio& audio) {
  double sum = 0;
  std::vector<float> block(4096);
  for (std::size_t c = 0; c < audio.channel_count(); ++c) {
    for (std::uint64_t at = 0; at < audio.frames(); at += block.size()) {
      const std::size_t n = audio.read_channel(c, at, block);
      for (std::size_t i = 0; i < n; ++i) sum += std::abs(block[i]) * static_cast<double>(at + i + 1);
    }
  }
  return sum;
}

// A render lets go of its mapping of what it has read as it goes (the pages
// stay cached, and the program's end has no entries left to drop one by
// one): a part's frames that the next part reads stay mapped, the rest go
// once the render has moved on, the last part's as the render ends, and the
// audio reads the same afterwards. What the player holds resident for the
// audio thread (which reads it without a fault) stays mapped.
TEST_F(RenderReads, ARenderLetsGoOfTheMappingOfWhatItHasReadAsItGoes) {
  for (const bool planar : {false, true}) {
    SCOPED_TRACE(planar ? "a planar cache" : "an interleaved float copy");
    ASSERT_NO_FATAL_FAILURE(import());
    if (planar) {
      ASSERT_NO_FATAL_FAILURE(keep_planar());
    }
    const Session session = engine_.session();
    const auto audio = session.pool.get(session.sources.front().id);
    ASSERT_EQ(audio->frames(), 144'000u);
    const double sum = sum_of(*audio);  // maps every page in
    ASSERT_EQ(mapped_pages(*audio, 0, 144'000).first, mapped_pages(*audio, 0, 144'000).second);
    // The player holds stretches 25 and 26 (frames 102,400 to 110,592), as its read-ahead would.
    ASSERT_NE(audio->residency(), nullptr);
    const std::uint64_t held[] = {std::uint64_t{3} << 25};
    audio->residency()->publish(held);
    std::optional<io::render_reads::Reads> reads(std::in_place, session);
    EXPECT_TRUE(reads->check(0, 48'000, 96'000).empty());
    // The next part reads from 24,000 on, and checks the whole stretch it starts in (from 20,480).
    EXPECT_TRUE(reads->check(24'000, 72'000, 120'000).empty());
    const auto gone = [&] { return mapped_pages(*audio, 0, 20'480).first == 0; };
    for (int waits = 0; !gone() && waits < 20'000; ++waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(gone()) << "what the render has done with is let go of";
    const auto kept = mapped_pages(*audio, 20'480, 72'000);
    EXPECT_EQ(kept.first, kept.second) << "what the next part reads stays mapped";
    EXPECT_TRUE(reads->check(72'000, 144'000, 144'000).empty());
    reads.reset();
    const auto played = mapped_pages(*audio, 102'400, 110'592);
    EXPECT_EQ(played.first, played.second) << "what the player holds stays mapped";
    // The page each end of what a part let go of shares with its neighbour stays.
    EXPECT_LE(mapped_pages(*audio, 0, 144'000).first, played.second + 2 * 4 * audio->channel_count())
        << "the last part's too, as the render ends";
    EXPECT_EQ(sum_of(*audio), sum);
    EXPECT_FALSE(audio->damaged());
  }
}

}  // namespace render_reads_test
