// Damaged audio is made again only from a copy known to hold it: the
// autosave's float copy while it is as it was offered, a file the project
// names for it, or the file it was imported from while that has the length
// and time it had then; each only when every stretch read passes the check
// the audio was made with. Otherwise what of the cache is still whole is kept
// and the rest is silence, never the samples of a file that changed. Audio
// read in place from a float copy, its frames interleaved, is checked a
// stretch of every channel at a time; a planar cache, a stretch of each
// channel on its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/audio-io/decoded_cache.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/float_copies.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/session_open.h"
#include "davud/engine/io/target_folder.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/engine/io/whole_file.h"
#include "davud/fault-pages/fault_pages.h"
#include "davud/model/integrity.h"
#include "davud/model/source.h"
#include "../io_files_fixture.h"

namespace choice_of_copy_test {

using namespace io_files_test;
namespace io = davud_engine::io;
using io::trusted_audio::MadeFrom;

// Where the imported audio lies: the float copy the import makes, frames
// interleaved, or a planar cache, as audio decoded whole is kept.
enum class Layout { Interleaved, Planar };
enum class Damage { CacheCut, FirstChannelChanged, SecondChannelChanged };
enum class SourceNow { AsImported, Rewritten, RewrittenSameSizeAndTime, CutTo60, Deleted };
// A file the project names: a float copy of the very audio, or of it with
// one sample of the second channel changed; either read as it is or
// through a planar cache of it (as a recorded take's is kept).
enum class Copy {
  None,
  Autosave,
  AutosaveChangedSince,
  Named,
  NamedOtherAudio,
  NamedSecondChannelChanged,
  NamedThroughAPlanarCache,
  NamedThroughAPlanarCacheSecondChannelChanged
};

class ChoiceOfCopy : public ProjectDir {
 protected:
  static constexpr std::uint32_t kRate = 48'000;

  void SetUp() override {
    ProjectDir::SetUp();
    ASSERT_TRUE(davud_fault_pages::install());
    io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "choice_of_copy_caches");
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    source_ = dir_ / "tone.wav";
    import_fresh();
  }

  // A new session holding a fresh import of a new source, with its cache;
  // for the planar layout the source decoded whole into a cache of its own.
  void import_fresh(Layout layout = Layout::Interleaved) {
    ProjectDir::SetUp();
    ++imports_;
    ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
    tone(source_, "sine 440 sine 660");
    if (layout == Layout::Interleaved) {
      ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
      ASSERT_EQ(engine_.session().sources.size(), 1u);
      audio_ = engine_.session().pool.get(engine_.session().sources.front().id);
    } else {
      const std::string bytes = slurp(source_);
      const auto raw = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      auto decoded = io::import::decode_import_bytes("tone.wav", raw, kRate, io::import::kImportSampleLimit, &source_);
      ASSERT_TRUE(decoded) << decoded.error().display();
      audio_ = decoded->audio;
    }
    ASSERT_TRUE(audio_->mapped());
    ASSERT_EQ(audio_->planar(), layout == Layout::Planar);
    imported_ = audio_->copy();
  }

  // Three seconds of stereo 16-bit audio; every such file has the same length.
  void tone(const fs::path& file, const std::string& synth) {
    const std::string make = "sox -n -r 48000 -c 2 -b 16 '" + file.string() + "' synth 3 " + synth + " vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }

  void damage(Damage how) {
    if (how == Damage::CacheCut) {
      // A tenth of a second is left: of every channel where frames lie
      // interleaved, of the first channel alone in a planar cache.
      ASSERT_NO_FATAL_FAILURE(cut_to_frames(*audio_, 4'800));
      volatile float sink = 0;
      for (const auto& channel : audio_->copy().channels) {
        for (const float sample : channel) sink = sink + sample;
      }
      ASSERT_TRUE(audio_->pages_lost());
    } else {
      // Sixteen samples of one channel within the first stretch written over.
      const std::size_t channel = how == Damage::FirstChannelChanged ? 0 : 1;
      for (std::uint64_t frame = 1'000; frame < 1'016; ++frame) {
        const SampleSpot spot = where_lies(*audio_, frame, channel);
        std::fstream file(spot.file, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open()) << spot.file;
        file.seekp(static_cast<std::streamoff>(spot.at));
        file.write("\x3f\x3f\x3f\x3f", 4);
      }
      ASSERT_FALSE(audio_->integrity()->verify_all());
    }
    ASSERT_TRUE(audio_->damaged());
  }

  void change_source(SourceNow now) {
    switch (now) {
      case SourceNow::AsImported: return;
      case SourceNow::Rewritten:
        fs::remove(source_);
        tone(source_, "square 220 square 330");
        return;
      case SourceNow::RewrittenSameSizeAndTime: {
        const auto size = fs::file_size(source_);
        const auto time = fs::last_write_time(source_);
        const fs::path other = dir_ / "other.wav";
        tone(other, "square 220 square 330");
        ASSERT_EQ(fs::file_size(other), size);
        std::ofstream(source_, std::ios::binary | std::ios::trunc) << slurp(other);
        fs::last_write_time(source_, time);
        return;
      }
      case SourceNow::CutTo60: fs::resize_file(source_, fs::file_size(source_) * 6 / 10); return;
      case SourceNow::Deleted: fs::remove(source_); return;
    }
  }

  // Writes the float copy the kind of copy asks for; the files to name.
  std::vector<fs::path> make_copy(Copy copy) {
    if (copy == Copy::None) return {};
    const bool autosaved = copy == Copy::Autosave || copy == Copy::AutosaveChangedSince;
    // A folder of each case's own: a file of another case's, indexed as it was then, is no copy of this audio.
    const fs::path where =
        dir_ / ((autosaved ? "autosave " : "project ") + std::to_string(imports_)) / "Audio Files";
    auto folder = io::open_folder(where, davud_anchored::Missing::Make);
    EXPECT_TRUE(folder);
    if (!folder) return {};
    const auto other = ramp(0.5f, audio_->frames());
    // The imported audio with one sample of the second channel changed.
    davud_audio_io::AudioBuffer changed = imported_;
    changed.channels[1][70'000] += 0.25f;
    const davud_model::source::SourceAudio changed_audio(changed);
    const bool second_changed =
        copy == Copy::NamedSecondChannelChanged || copy == Copy::NamedThroughAPlanarCacheSecondChannelChanged;
    const auto& written = copy == Copy::NamedOtherAudio ? *other : second_changed ? changed_audio : *audio_;
    EXPECT_TRUE(io::write_audio_file(*folder, "tone.wav", written));
    if (copy == Copy::NamedThroughAPlanarCache || copy == Copy::NamedThroughAPlanarCacheSecondChannelChanged) {
      // Read through a planar cache of its own from now on, holding what the file holds.
      const auto kept = io::decoded_store::keep(where / "tone.wav", davud_audio_io::AudioBuffer(written.copy()));
      EXPECT_TRUE(kept->mapped() && kept->planar());
      io::session::DecodeCache once;
      const auto read = io::session::decode_file(once, where / "tone.wav", kRate);
      EXPECT_TRUE(read && *read && (*read)->planar()) << "the copy is read through its planar cache";
    }
    if (!autosaved) return {where / "tone.wav"};
    io::float_copies::offer(audio_, *folder, "tone.wav", false);
    if (copy == Copy::AutosaveChangedSince) {
      std::fstream file(where / "tone.wav", std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(-64, std::ios::end);
      file.write(std::string(64, '\x3f').data(), 64);
    }
    return {};
  }

  fs::path source_;
  davud_engine::Engine engine_;
  davud_model::source::SharedAudio audio_;
  davud_audio_io::AudioBuffer imported_;
  int imports_ = 0;
};

TEST_F(ChoiceOfCopy, DamagedAudioIsMadeAgainOnlyFromACopyThatHoldsItElseFromWhatIsWhole) {
  struct Case {
    const char* what;
    Damage damage;
    SourceNow source;
    Copy copy;
    MadeFrom from;
    const char* no_copy;  // for what was whole: a part of why no copy held it
    Layout layout = Layout::Interleaved;
  };
  const Case cases[] = {
      {"a cut cache, the source as imported", Damage::CacheCut, SourceNow::AsImported, Copy::None, MadeFrom::Source, ""},
      {"a changed stretch, the source as imported", Damage::FirstChannelChanged, SourceNow::AsImported, Copy::None,
       MadeFrom::Source, ""},
      {"the source rewritten", Damage::CacheCut, SourceNow::Rewritten, Copy::None, MadeFrom::WhatWasWhole,
       "tone.wav changed since it was imported"},
      {"the source rewritten, its size and time put back", Damage::CacheCut, SourceNow::RewrittenSameSizeAndTime,
       Copy::None, MadeFrom::WhatWasWhole, "tone.wav no longer holds the audio it was imported with"},
      {"the source cut to 60 %", Damage::CacheCut, SourceNow::CutTo60, Copy::None, MadeFrom::WhatWasWhole,
       "tone.wav changed since it was imported"},
      {"the source deleted", Damage::CacheCut, SourceNow::Deleted, Copy::None, MadeFrom::WhatWasWhole,
       "tone.wav is gone"},
      {"the source deleted, the autosave's copy there", Damage::CacheCut, SourceNow::Deleted, Copy::Autosave,
       MadeFrom::AutosaveCopy, ""},
      {"the source deleted, the autosave's copy changed since it was offered", Damage::CacheCut, SourceNow::Deleted,
       Copy::AutosaveChangedSince, MadeFrom::WhatWasWhole, "tone.wav is gone"},
      {"the source rewritten, the project's copy there", Damage::CacheCut, SourceNow::Rewritten, Copy::Named,
       MadeFrom::NamedCopy, ""},
      {"the source rewritten, the project names other audio", Damage::CacheCut, SourceNow::Rewritten,
       Copy::NamedOtherAudio, MadeFrom::WhatWasWhole, "tone.wav changed since it was imported"},
      {"the source rewritten, the project's copy changed in its second channel", Damage::CacheCut,
       SourceNow::Rewritten, Copy::NamedSecondChannelChanged, MadeFrom::WhatWasWhole,
       "tone.wav changed since it was imported"},
      {"the source rewritten, the project's copy read through a planar cache", Damage::CacheCut, SourceNow::Rewritten,
       Copy::NamedThroughAPlanarCache, MadeFrom::NamedCopy, ""},
      {"the source rewritten, the project's copy read through a planar cache, changed in its second channel",
       Damage::CacheCut, SourceNow::Rewritten, Copy::NamedThroughAPlanarCacheSecondChannelChanged,
       MadeFrom::WhatWasWhole, "tone.wav changed since it was imported"},
      {"a cut planar cache, the source as imported", Damage::CacheCut, SourceNow::AsImported, Copy::None,
       MadeFrom::Source, "", Layout::Planar},
      {"a cut planar cache, the source rewritten, the project's copy there", Damage::CacheCut, SourceNow::Rewritten,
       Copy::Named, MadeFrom::NamedCopy, "", Layout::Planar},
      {"a cut planar cache, the source deleted", Damage::CacheCut, SourceNow::Deleted, Copy::None,
       MadeFrom::WhatWasWhole, "tone.wav is gone", Layout::Planar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    import_fresh(c.layout);
    const std::vector<fs::path> named = make_copy(c.copy);
    damage(c.damage);
    change_source(c.source);
    auto remade = io::trusted_audio::remake(*audio_, named);
    ASSERT_TRUE(remade) << remade.error();
    EXPECT_EQ(remade->from, c.from);
    ASSERT_TRUE(remade->audio);
    EXPECT_FALSE(remade->audio->damaged());
    const davud_audio_io::AudioBuffer got = remade->audio->copy();
    ASSERT_EQ(got.channels.size(), imported_.channels.size());
    ASSERT_EQ(got.frames(), imported_.frames());
    if (c.from != MadeFrom::WhatWasWhole) {
      EXPECT_TRUE(remade->whole());
      EXPECT_TRUE(got == imported_) << "the very audio imported";
      continue;
    }
    EXPECT_NE(remade->no_copy.find(c.no_copy), std::string::npos) << remade->no_copy;
    // What plays is the imported audio or silence, stretch by stretch: of
    // the tenth of a second left one stretch is whole, of every channel
    // where frames lie interleaved, of the first alone in a planar cache
    // (nothing of the second channel, stored after it, is left).
    const std::size_t stretch = davud_model::source::Integrity::kStretch;
    for (std::size_t first = 0; first < got.frames(); first += stretch) {
      const std::size_t last = std::min(first + stretch, got.frames());
      for (std::size_t ch = 0; ch < got.channels.size(); ++ch) {
        const bool same = std::equal(got.channels[ch].begin() + first, got.channels[ch].begin() + last,
                                     imported_.channels[ch].begin() + first);
        const bool quiet = std::all_of(got.channels[ch].begin() + first, got.channels[ch].begin() + last,
                                       [](float sample) { return sample == 0.0f; });
        EXPECT_EQ(same, first == 0 && (c.layout == Layout::Interleaved || ch == 0))
            << "channel " << ch << " at " << first;
        EXPECT_TRUE(same || quiet) << "channel " << ch << " at " << first;
      }
    }
    EXPECT_EQ(remade->silent_frames, got.frames() - (c.layout == Layout::Interleaved ? stretch : 0))
        << "every stretch but one whole in every channel has a channel that plays as silence";
  }
}

// A changed stretch, and no copy: the one stretch that changed plays as
// silence, everything else as imported. Where frames lie interleaved one
// check covers every channel of a stretch, so a change in either channel
// silences that stretch of both; a planar cache loses the changed
// channel's stretch alone.
TEST_F(ChoiceOfCopy, WhatIsWholeKeepsEveryStretchButTheOneThatChanged) {
  struct Case {
    const char* what;
    Layout layout;
    Damage damage;
    std::vector<std::size_t> silenced;  // the channels whose first stretch is silence
  };
  const Case cases[] = {
      {"interleaved, the first channel changed", Layout::Interleaved, Damage::FirstChannelChanged, {0, 1}},
      {"interleaved, the second channel changed", Layout::Interleaved, Damage::SecondChannelChanged, {0, 1}},
      {"planar, the first channel changed", Layout::Planar, Damage::FirstChannelChanged, {0}},
      {"planar, the second channel changed", Layout::Planar, Damage::SecondChannelChanged, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    import_fresh(c.layout);
    damage(c.damage);
    change_source(SourceNow::Rewritten);
    auto remade = io::trusted_audio::remake(*audio_);
    ASSERT_TRUE(remade) << remade.error();
    ASSERT_EQ(remade->from, MadeFrom::WhatWasWhole);
    EXPECT_EQ(remade->silent_frames, davud_model::source::Integrity::kStretch);
    davud_audio_io::AudioBuffer expected = imported_;
    for (const std::size_t channel : c.silenced) {
      std::fill_n(expected.channels[channel].begin(), davud_model::source::Integrity::kStretch, 0.0f);
    }
    EXPECT_TRUE(remade->audio->copy() == expected);
    EXPECT_TRUE(remade->audio->mapped()) << "kept in a cache of its own, not in memory";
  }
}

// Where the cache folder cannot take what is whole (a file stands in its
// place), it is kept in memory, and what the user is told says so.
TEST_F(ChoiceOfCopy, WhatIsWholeThatTheFolderCannotTakeIsKeptInMemoryAndTheUserIsToldSo) {
  damage(Damage::FirstChannelChanged);
  change_source(SourceNow::Rewritten);
  const fs::path folder = *io::decoded_store::folder();
  const fs::path aside = folder.string() + ".aside";
  fs::rename(folder, aside);
  std::ofstream(folder) << "not a folder";
  auto remade = io::trusted_audio::remake(*audio_);
  fs::remove(folder);
  fs::rename(aside, folder);
  ASSERT_TRUE(remade) << remade.error();
  ASSERT_EQ(remade->from, MadeFrom::WhatWasWhole);
  EXPECT_FALSE(remade->audio->mapped());
  const io::damaged::Damaged found{audio_, "tone", source_, {}};
  const std::string told = io::damaged::made_again_text(found, *remade);
  EXPECT_NE(told.find("kept in memory"), std::string::npos) << told;
}

}  // namespace choice_of_copy_test
