#pragma once
// Where the pool keeps the decoded audio of files: in cache files of the
// process's cache folder, mapped read-only, so that private memory follows
// the tracks rather than the minutes of audio and an unchanged file opens
// again without decoding. Audio is read in place from a float WAV through
// an index under the cache's name (one channel's samples one after another,
// more channels' interleaved): the program's float copy of it (which a save
// takes into its project as it is), or the file itself. Audio the program
// makes, and audio decoded whole, keep planar caches (each channel's samples
// one after another). A cache that is missing, stale or damaged is made
// again; where the folder cannot take it (full, read-only, not a folder) the
// audio stays in memory, nothing is lost, and the failure is kept for the
// window to warn about. Without a folder (the library's own use, tests) all
// audio stays in memory, as before.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/file_role.h"
#include "davud/audio-io/info.h"

namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::io::decoded_store {

using SharedAudio = std::shared_ptr<const davud_model::source::SourceAudio>;

// Sets the process's cache folder once, before any file is opened; false
// (and nothing changed) when it was set before. The folder is kept private
// and within `limit` bytes of disk (without one, a tenth of its disk): what
// killed writes left is removed and the caches used longest ago that no
// process maps are trimmed, now and each time a cache is made.
bool set_process_folder(std::filesystem::path folder, std::optional<std::uint64_t> limit = std::nullopt);

// The process's cache folder, or none.
std::optional<std::filesystem::path> folder();

// The audio of `source` at `sample_rate` from its cache when that is whole
// and made from the file as it is now; none otherwise (or without a folder).
// The file is one a project names: indexed as it is, it is read in place.
SharedAudio cached(const std::filesystem::path& source, std::uint32_t sample_rate);

// Whether the file at `source` is still the very file its cache at
// `sample_rate` was made from (the same size, times and identity): false
// once anything wrote to it, cut it or put another file in its place; none
// where no cache of it is kept or the file cannot be looked at.
std::optional<bool> unchanged_since_cached(const std::filesystem::path& source, std::uint32_t sample_rate);

// Whether the file at `file` is one that audio read in place from it was
// found, in this process, no longer to hold what it was indexed with (a
// stretch failed its check, or pages were lost), whatever its stamp says:
// bytes that rot on a failing disk move none of its times. The file named
// by its identity, so a later file of the same name is not; what a file so
// found holds now is for the caller to check.
bool found_changed_in_place(const std::filesystem::path& file);
// The file at `file`, found so, checked since and found to hold its audio
// after all (an index cut beside a whole file): counted so no more.
void forget_changed_in_place(const std::filesystem::path& file);
// Whether `audio` is read in place from the file at `source` and that file
// has the very identity, size and modification time its index recorded, and
// only another change time: another name of it removed or its permissions
// set, or a write that put the times back (only the check of every stretch
// tells that one apart).
bool only_status_changed(const std::filesystem::path& source, const davud_model::source::SourceAudio& audio);
// Records the file at `source`, read in place, as it is now in its index, so
// that it counts as unchanged again: for a file whose audio was just found
// whole, stretch by stretch. False where it has no index or another identity.
bool record_as_it_is(const std::filesystem::path& source, std::uint32_t sample_rate);

// The audio a project's own float WAV at `source` held when it was indexed
// at `sample_rate`, where the file changed since (cut short, written over
// in place) while no one read it: read from the file as it
// is now where the audio lay, each stretch checked against its check of
// then, and damaged from the start, so that it is made again from a copy
// that holds it or from what of it is whole, and the user is told. The
// index stays, so that the change is found again until the project is
// saved. None where the file is unchanged or has no such index, or where the
// index holds another length than `frames` of `channels` (what the project
// file says the audio is): an index of another version of the project; and
// none where the file is whole (`whole_file`): the user's new version of it,
// taken as it is (`note_new_version` tells of it).
SharedAudio changed_since_kept(const std::filesystem::path& source, std::uint32_t sample_rate, std::uint64_t frames,
                               std::size_t channels);

// Whether the file at `file` is whole: a WAV whose header's samples all lie
// in the file, or a file of any other kind that is not empty (its decoder
// tells the rest). A WAV cut short, an empty file or none is not.
bool whole_file(const std::filesystem::path& file);

// Whether the project's own file at `file` is a new version of the audio
// `audio` was read from: its identity (where `audio` is read from the file
// itself), size or modification time moved since `audio` was made of it, and
// it is whole. What the user or another program wrote there is the audio as
// it is now; a file cut short or gone is damage, not a new version.
bool new_version_of(const std::filesystem::path& file, const davud_model::source::SourceAudio& audio);

// `audio`, whose project's own file at `file` a render found to be a new
// version and read anew (indexing it as it is now): `new_version_of` goes
// on saying so while anything holds `audio`, so that the session holding it
// takes the new version too.
void note_superseded(const SharedAudio& audio, const std::filesystem::path& file);

// The project's own files an open found changed since they were indexed and
// took as new versions, each told once by whoever shows the session that
// names it: `take_new_versions_named` gives (and forgets) those of `files`.
void note_new_version(const std::filesystem::path& file);
std::vector<std::filesystem::path> take_new_versions_named(std::span<const std::filesystem::path> files);

// Frames [first, first + frames) of a source's audio.
struct FrameRun {
  std::uint64_t first = 0;
  std::uint64_t frames = 0;
  friend bool operator==(const FrameRun&, const FrameRun&) = default;
};

// Audio made of what was whole of the project's own file at `file`, no copy
// holding the rest (`silent_frames` of it silence, lying in `silent_runs`):
// a save keeps that file as it is on disk rather than writing the silence in
// its place. `kept_in_part_of` tells of such audio; none for any other audio.
struct KeptInPart {
  std::filesystem::path file;
  std::uint64_t silent_frames = 0;
  std::vector<FrameRun> silent_runs;
};
void note_kept_in_part(const SharedAudio& audio, KeptInPart kept);
std::optional<KeptInPart> kept_in_part_of(const davud_model::source::SourceAudio& audio);

// The audio of `source` at `sample_rate` as its cache holds it, for a source
// whose file is gone (a card taken out, a file removed after its import):
// the cache made of the file as it was, checked stretch by stretch as it is
// read like any other; none without a whole cache of it.
SharedAudio left_behind(const std::filesystem::path& source, std::uint32_t sample_rate);

// The pool's audio for `buffer`, decoded from `source` (already at the
// session rate): its cache reused when one fits, else made and mapped; the
// buffer in memory when there is no folder or the cache cannot be written.
SharedAudio keep(const std::filesystem::path& source, davud_audio_io::AudioBuffer buffer);

// The pool's audio for `buffer`, made by the program (rendered, bounced,
// frozen, consolidated or edited) and so without a file of its own yet: in
// a cache file that has no name once mapped, so the kernel can drop its
// pages and nothing stays behind; in memory without a folder, or where the
// folder cannot take it (with the failure kept for the warning).
SharedAudio hold(davud_audio_io::AudioBuffer buffer);

// What of `damaged` (audio mapped from a cache found damaged) is still as
// its cache was written, as new audio of the same length: each stretch of
// each channel whose samples no longer pass the check they were made with is
// silence. Kept as `hold` keeps audio, with the frames of the stretches that
// are silence in any channel (0: the very audio it was made as), whether it
// is kept in memory because the folder could not take it, and where those
// stretches lie (runs of them joined, in order); none when the audio keeps
// no checks to tell what is whole.
struct Salvaged {
  SharedAudio audio;
  std::uint64_t silent_frames = 0;
  bool in_memory = false;
  std::vector<FrameRun> silent_runs;
};
std::optional<Salvaged> salvage(const davud_model::source::SourceAudio& damaged);

// A file's audio decoded block by block straight into its cache (plain
// PCM WAV and AIFF read a block at a time, other files decoded a packet at a
// time, either converted to the session rate block by block) and mapped,
// with the file's info: the decoded samples never sit whole in private
// memory. Every sample is the one a whole decode and conversion give.
struct Streamed {
  davud_audio_io::AudioInfo info;
  SharedAudio audio;
};
// Why a file was not streamed: too large (over `sample_limit` samples at the
// session rate, or longer than a conversion makes), or anything else (no
// folder or none that takes a cache, no audio, a failure on the way), where
// the caller decodes the file whole, which reports its error or keeps the
// audio in memory with the warning.
enum class NotStreamed { DecodeWhole, TooLarge };
// What the file is to the session: a file being imported, whose audio must
// outlive what is done to it later (its audio is copied, never read from it
// in place), or a file a project names, which is the audio (a float WAV at
// the session's rate is then read in place, indexed as it is).
using FileRole = davud_audio_io::decoded_audio::FileRole;
// The walk is the import's own, and lies beside `decode_import` (an open
// of a project's file walks it too).
std::expected<Streamed, NotStreamed> stream(const std::filesystem::path& source, std::uint32_t sample_rate,
                                            std::uint64_t sample_limit, FileRole role = FileRole::Imported);

// Makes the cache of the file at `written`, just written from (or found
// holding the same bytes as) the pool's audio, from that audio, so that
// opening the file needs no decoding; nothing where a cache of it is there
// already, without a folder or for audio no cache can describe. The file is
// read in place from then on: the index of the float copy the save took in
// goes over to the file, or the file is indexed as it is.
void adopt(const std::filesystem::path& written, const davud_model::source::SourceAudio& audio);

// Puts aside the cache of `source` at `sample_rate` found damaged (pages of
// it lost while mapped, or its content not what was written): the file is
// removed (an index with the program's float copy beside it), so that
// nothing takes it again and the next read of the source makes it anew from
// the file. Audio already mapped from it stays readable.
void mark_damaged(const std::filesystem::path& source, std::uint32_t sample_rate);

// How often writing a cache failed in this process and why the last time,
// for the window's warning; count 0 while nothing failed.
struct Failures {
  std::uint64_t count = 0;
  std::string last;
};
Failures failures();

}  // namespace davud_engine::io::decoded_store
