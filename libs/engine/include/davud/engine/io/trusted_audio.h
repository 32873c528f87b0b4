#pragma once
// The audio a save or a bounce may write: never what a cache holds when
// that changed on disk since it was made. Damaged audio is made again only
// from a copy known to hold it: the autosave's float copy of it, a file the
// project names for it (its "Audio Files" copy), or the file it was imported
// from while that still has the length and time it had then (known to the
// audio itself in the session that imported it, and kept by the project for
// the sessions after); each only when
// every stretch of what was read passes the check the audio was made with.
// Where none does, what of the audio is still whole is kept and the rest is
// silence. Checking and decoding read whole files (in large plain reads, at
// the disk's pace), so all of it runs where the writing runs, never on the
// audio thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "davud/engine/io/decoded_store.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_engine::io::trusted_audio {

using SharedAudio = std::shared_ptr<const davud_model::source::SourceAudio>;

// Where audio made again came from.
enum class MadeFrom {
  AutosaveCopy,  // the autosave's float copy of it
  NamedCopy,     // a file the project names for it (its "Audio Files" copy)
  Source,        // the file it was imported from, unchanged since
  WhatWasWhole,  // what of its cache was still whole, the rest silence
  NewVersion,    // the project's own file as it is now: the user or another program wrote it anew
};

struct Remade {
  SharedAudio audio;
  MadeFrom from = MadeFrom::Source;
  std::filesystem::path file;     // the copy read; none for WhatWasWhole
  std::uint64_t silent_frames = 0;  // frames that play as silence, only from WhatWasWhole
  std::string no_copy;            // WhatWasWhole: why no copy held it, in words
  bool in_memory = false;         // WhatWasWhole: kept in memory, the cache folder could not take it
  // WhatWasWhole of the project's own file `file`: a save keeps that file as it is on disk.
  bool kept_on_disk = false;
  // WhatWasWhole: where the frames that play as silence lie in the audio, in order.
  std::vector<decoded_store::FrameRun> silent_runs;

  // Whether the audio is the very audio that was damaged, every sample.
  bool whole() const { return silent_frames == 0; }
};

// `damaged` (audio whose cache lost pages or failed a check) made again,
// trying the copies in the order above, after the project's own file it was
// read from where that is a new version (`decoded_store::new_version_of`):
// what was written there is the audio now, not damage; `named` are the files
// the project's sources using it name, resolved, and `originals` where the
// project says those sources were imported from. Its cache is given up
// first, so nothing
// takes the damaged file again. Fails, naming why, only for audio that keeps
// no checks to tell what of it is whole.
std::expected<Remade, std::string> remake(const davud_model::source::SourceAudio& damaged,
                                          std::span<const std::filesystem::path> named = {},
                                          std::span<const davud_model::source::ImportedFrom> originals = {});

// Whether the file at `file` holds the very audio `audio` is: every stretch
// of what is read from it passes the check `audio` was made with (audio read
// in place from that file itself: its own checks). False for audio that is
// damaged or keeps no checks, and for a file that cannot be read. Reads the
// whole file.
bool held_in(const davud_model::source::SourceAudio& audio, const std::filesystem::path& file);

// Whether `audio` may be written as it is: in memory, or no page of its
// cache lost and every stretch and the overview as it was written. Its
// file is read by plain reads in large blocks, the next ones asked for from
// the disk while one is checked, never through its mapping a fault at a time.
bool as_written(const davud_model::source::SourceAudio& audio);

// The audio of the project's own file `audio` was read from, or of one of
// the files the project names for it (`named`), read as it is now where
// that file is a new version of it (`decoded_store::new_version_of`): what
// the user or another program wrote there since; none otherwise, and where
// the new version cannot be read.
SharedAudio written_anew(const davud_model::source::SourceAudio& audio,
                         std::span<const std::filesystem::path> named = {});

// In place of `audio`: its project's own file as it is now where that was
// written anew (`written_anew`); none when it may be written as it is; when
// its cache is damaged, the audio `remake` makes of it; the text naming the
// file when it cannot be made again.
std::expected<SharedAudio, std::string> replacement(const davud_model::source::SourceAudio& audio,
                                                    std::span<const std::filesystem::path> named = {},
                                                    std::span<const davud_model::source::ImportedFrom> originals = {});

}  // namespace davud_engine::io::trusted_audio
