// Damaged audio is made again only from a copy known to hold it: the
// autosave's float copy while it is as it was offered, a file the project
// names for it, or the file it was imported from while that has the length
// and time it had then; each only when every stretch read passes the check
// the audio was made with. Otherwise what of the cache is still whole is kept
// and the rest is silence, never the samples of a file that changed.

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

enum class Damage { CacheCut, OneStretchChanged };
enum class SourceNow { AsImported, Rewritten, RewrittenSameSizeAndTime, CutTo60, Deleted };
enum class Copy { None, Autosave, AutosaveChangedSince, Named, NamedOtherAudio };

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

  // A new session holding a fresh import of a new source, with its cache.
  void import_fresh() {
    ProjectDir::SetUp();
    ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
    tone(source_, "sine 440 sine 660");
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    ASSERT_EQ(engine_.session().sources.size(), 1u);
    audio_ = engine_.session().pool.get(engine_.session().sources.front().id);
    ASSERT_TRUE(audio_->mapped());
    imported_ = audio_->copy();
  }

  // Three seconds of stereo 16-bit audio; every such file has the same length.
  void tone(const fs::path& file, const std::string& synth) {
    const std::string make = "sox -n -r 48000 -c 2 -b 16 '" + file.string() + "' synth 3 " + synth + " vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }

  fs::path cache() const { return *io::decoded_store::folder() / davud_audio_io::decoded_cache::file_name(source_, kRate); }

  void damage(Damage how) {
    if (how == Damage::CacheCut) {
      // The header and a tenth of a second of the first channel are left.
      fs::resize_file(cache(), 4096 + 4'800 * 4);
      volatile float sink = 0;
      for (const auto channel : audio_->channels()) {
        for (const float sample : channel) sink = sink + sample;
      }
      ASSERT_TRUE(audio_->pages_lost());
    } else {
      // Samples within the first stretch of the first channel written over.
      std::fstream file(cache(), std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(4096 + 1'000 * 4);
      const std::string planted(64, '\x3f');
      file.write(planted.data(), static_cast<std::streamsize>(planted.size()));
      file.close();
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
    const fs::path where = dir_ / (autosaved ? "autosave" : "project") / "Audio Files";
    auto folder = io::open_folder(where, davud_anchored::Missing::Make);
    EXPECT_TRUE(folder);
    if (!folder) return {};
    const auto other = ramp(0.5f, audio_->frames());
    const auto& written = copy == Copy::NamedOtherAudio ? *other : *audio_;
    EXPECT_TRUE(io::write_audio_file(*folder, "tone.wav", written));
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
};

TEST_F(ChoiceOfCopy, DamagedAudioIsMadeAgainOnlyFromACopyThatHoldsItElseFromWhatIsWhole) {
  struct Case {
    const char* what;
    Damage damage;
    SourceNow source;
    Copy copy;
    MadeFrom from;
    const char* no_copy;  // for what was whole: a part of why no copy held it
  };
  const Case cases[] = {
      {"a cut cache, the source as imported", Damage::CacheCut, SourceNow::AsImported, Copy::None, MadeFrom::Source, ""},
      {"a changed stretch, the source as imported", Damage::OneStretchChanged, SourceNow::AsImported, Copy::None,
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    import_fresh();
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
    // the tenth of a second left of the first channel one stretch is whole,
    // and nothing of the second channel (stored after the first) is left.
    const std::size_t stretch = davud_model::source::Integrity::kStretch;
    for (std::size_t first = 0; first < got.frames(); first += stretch) {
      const std::size_t last = std::min(first + stretch, got.frames());
      for (std::size_t ch = 0; ch < got.channels.size(); ++ch) {
        const bool same = std::equal(got.channels[ch].begin() + first, got.channels[ch].begin() + last,
                                     imported_.channels[ch].begin() + first);
        const bool quiet = std::all_of(got.channels[ch].begin() + first, got.channels[ch].begin() + last,
                                       [](float sample) { return sample == 0.0f; });
        EXPECT_EQ(same, ch == 0 && first == 0) << "channel " << ch << " at " << first;
        EXPECT_TRUE(same || quiet) << "channel " << ch << " at " << first;
      }
    }
    EXPECT_EQ(remade->silent_frames, got.frames()) << "every stretch has a channel that plays as silence";
  }
}

// A changed stretch, and no copy: the one stretch of the one channel that
// changed plays as silence, everything else as imported.
TEST_F(ChoiceOfCopy, WhatIsWholeKeepsEveryStretchButTheOneThatChanged) {
  damage(Damage::OneStretchChanged);
  change_source(SourceNow::Rewritten);
  auto remade = io::trusted_audio::remake(*audio_);
  ASSERT_TRUE(remade) << remade.error();
  ASSERT_EQ(remade->from, MadeFrom::WhatWasWhole);
  EXPECT_EQ(remade->silent_frames, davud_model::source::Integrity::kStretch);
  davud_audio_io::AudioBuffer expected = imported_;
  std::fill_n(expected.channels[0].begin(), davud_model::source::Integrity::kStretch, 0.0f);
  EXPECT_TRUE(remade->audio->copy() == expected);
  EXPECT_TRUE(remade->audio->mapped()) << "kept in a cache of its own, not in memory";
}

// Where the cache folder cannot take what is whole (a file stands in its
// place), it is kept in memory, and what the user is told says so.
TEST_F(ChoiceOfCopy, WhatIsWholeThatTheFolderCannotTakeIsKeptInMemoryAndTheUserIsToldSo) {
  damage(Damage::OneStretchChanged);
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
