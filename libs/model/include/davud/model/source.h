#pragma once
// The media a session plays: one record per audio source and per movie, and
// the pool of decoded audio that session snapshots share.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/channel_view.h"
#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/format.h"
#include "davud/audio-io/float_wav_index.h"
#include "davud/audio-io/format_json.h"
#include "davud/audio-io/peaks.h"
#include "davud/json/codec.h"
#include "davud/model/ids.h"
#include "davud/model/integrity.h"
#include "davud/model/residency.h"

namespace davud_model::source {

// The file a source's audio was imported from, as it was then: kept in the
// project so that the project's own copy, damaged on disk, can be read
// again from it while it still holds what was imported (its length and
// modification time as then, and what is read from it passing the checks
// the audio was made with, which `check` sums up).
struct ImportedFrom {
  std::string path;  // absolute
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t check = 0;  // of the checks of every stretch of what was read; 0 for none

  friend bool operator==(const ImportedFrom&, const ImportedFrom&) = default;
};

// `check` of audio whose stretches were checked as `stretch_checks` (a list
// per channel, or one over every channel's frames): a sum of every check in
// order, and of how the lists lie; 0 for none.
std::uint64_t check_of(std::span<const std::vector<std::uint32_t>> stretch_checks);

// One audio file (or recorded or rendered audio) used by audio clips.
struct Source {
  SourceId id;
  std::string name;
  std::string path;  // as stored; resolving it is the session file layer's work
  std::uint16_t channels = 0;
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 0;
  davud_audio_io::FileFormat format = davud_audio_io::FileFormat::Wav;
  std::uint64_t time_reference = 0;  // time stamp in samples; 0 for none
  bool unsaved = false;              // the audio exists only in the pool so far
  // Where the audio was imported from; none for audio the program made,
  // and in projects written before it was kept. Older versions skip it.
  std::optional<ImportedFrom> imported_from;

  friend bool operator==(const Source&, const Source&) = default;
};

// One movie file used by video clips.
struct VideoSource {
  std::uint64_t id = 0;
  std::string name;
  std::string path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double frame_rate = 0.0;  // frames per second
  double duration = 0.0;    // seconds
  std::string codec;
  // Why the movie is offline; set by the session opener, never stored.
  std::optional<std::string> offline;

  friend bool operator==(const VideoSource&, const VideoSource&) = default;
};

// The decoded audio of one source with its waveform overview, one per
// channel. Built once, never changed, shared between snapshots and threads.
// Its samples live in memory of its own, in a mapped cache file (planar,
// each channel's samples one after another) or in a mapped file of
// interleaved frames. Every reader can read a channel through its view or
// copy a block of it out, whatever the layout; only planar audio also
// hands out its channels as spans.
class SourceAudio {
 public:
  // Keeps the buffer in memory and builds the overview of every channel.
  explicit SourceAudio(davud_audio_io::AudioBuffer buffer);
  // Reads channels kept alive by `storage` (a mapped file) with their
  // overviews, one per channel, as they were stored.
  SourceAudio(std::shared_ptr<const void> storage, std::vector<std::span<const float>> channels,
              std::uint32_t sample_rate, std::vector<davud_audio_io::peaks::Peaks> peaks,
              std::shared_ptr<const Integrity> integrity = nullptr);
  // The same for channels and overviews read in place from a cache file,
  // which tells when pages of it were lost.
  SourceAudio(std::shared_ptr<const davud_audio_io::decoded_cache::Mapping> cache,
              std::vector<std::span<const float>> channels, std::uint32_t sample_rate,
              std::vector<davud_audio_io::peaks::Peaks> peaks, std::shared_ptr<const Integrity> integrity = nullptr);
  // Reads the interleaved frames `samples` kept alive by `storage` (a mapped
  // file) with their overviews, one per channel, as they were stored.
  SourceAudio(std::shared_ptr<const void> storage, davud_audio_io::float_wav_index::Interleaved samples,
              std::uint32_t sample_rate, std::vector<davud_audio_io::peaks::Peaks> peaks,
              std::shared_ptr<const Integrity> integrity = nullptr);
  // The same for interleaved frames read in place from a mapped file, which
  // tells when pages of it were lost.
  SourceAudio(std::shared_ptr<const davud_audio_io::decoded_cache::Mapping> file,
              davud_audio_io::float_wav_index::Interleaved samples, std::uint32_t sample_rate,
              std::vector<davud_audio_io::peaks::Peaks> peaks, std::shared_ptr<const Integrity> integrity = nullptr);

  // Whether each channel's samples lie one after another, so that
  // `channels()` and `channel()` hand them out; false for interleaved audio.
  bool planar() const { return interleaved_.channels == 0; }
  // Every channel as a span: planar audio only (empty otherwise).
  davud_audio_io::ChannelSpans channels() const { return channels_; }
  // One channel as a span: planar audio only.
  std::span<const float> channel(std::size_t index) const { return channels_[index]; }
  // One channel wherever its samples lie; `index` below channel_count().
  davud_audio_io::ChannelView view(std::size_t index) const { return views_[index]; }
  // Copies channel `index`'s frames [first, first + out.size()) into `out`,
  // cut to the frames the channel has, through memory (or the mapping):
  // a plain copy for planar audio, a gather for interleaved. Returns the
  // frames copied. Allocates nothing and takes no lock: any thread may.
  std::size_t read_channel(std::size_t index, std::uint64_t first, std::span<float> out) const noexcept {
    return views_[index].read(first, out);
  }
  std::size_t channel_count() const { return views_.size(); }
  std::uint32_t sample_rate() const { return sample_rate_; }
  // The shortest channel's length; 0 without channels.
  std::uint64_t frames() const;
  const std::vector<davud_audio_io::peaks::Peaks>& peaks() const { return peaks_; }
  // Whether the samples are read from a mapped file rather than held in memory.
  bool mapped() const { return mapped_; }
  // Whether what is read is no longer the audio its cache file was written
  // with: pages of the file were lost (cut short behind the program's back,
  // or unreadable) or a check of its samples or overview failed. Nothing
  // should be written from it, and it is made again from a copy that holds it. Any thread may ask.
  bool damaged() const { return pages_lost() || (integrity_ != nullptr && integrity_->damaged()); }
  // Whether pages of its cache file were lost: what was read there was silence.
  bool pages_lost() const { return cache_ != nullptr && cache_->damaged(); }
  // What of a mapped source was made resident (shared by the copies of this
  // audio, as its pages are); none for audio in memory, which always is.
  Residency* residency() const { return residency_.get(); }
  // Whether a mapped source is still what its file was written with; none
  // for audio in memory and for mapped audio without checks.
  const Integrity* integrity() const { return integrity_.get(); }

  // A copy of the samples in memory, for the writers and editors that take a buffer.
  davud_audio_io::AudioBuffer copy() const;

  // Copies every channel's frames from `first` on into `into` (a span per
  // channel, of one length, inside the audio): read from its cache file in
  // plain reads where the audio is mapped from one, so that nothing of the
  // file is mapped in for it, copied from memory (or the mapped file of
  // interleaved audio) otherwise. False where the cache file now ends
  // before or cannot be read there: that part is then read through the
  // mapping, which tells its pages as lost.
  bool read(std::uint64_t first, std::span<const std::span<float>> into) const;
  // Copies the frames of interleaved audio from `first` on into `into` (as
  // many whole frames as it holds, every channel of each) as they lie, by
  // plain reads where the audio is mapped from a file; false for planar
  // audio, for frames past the end, and where the file now ends before or
  // cannot be read there: that part is then read through the mapping, which
  // tells its pages as lost.
  bool read_frames(std::uint64_t first, std::span<float> into) const;
  // A block copied out as the audio lies, for `read_checked`; one thread
  // reuses it from block to block.
  struct BlockCopy {
    std::vector<float> frames;                 // interleaved audio's, as they lie
    std::vector<std::vector<float>> channels;  // planar audio's, a channel each
  };
  // Copies the frames [first, first + count) into `copy` as they lie, by
  // plain reads where the audio is mapped from a file (interleaved frames as
  // they are, planar ones a channel at a time, so that nothing is taken apart
  // or put back together), and checks the copy against what was written
  // there: `first` the first frame of a stretch, `count` whole stretches but
  // where the audio ends. False where the file cannot be read there (the
  // audio is then marked damaged) or a check fails, and for audio without checks.
  bool read_checked(std::uint64_t first, std::size_t count, BlockCopy& copy) const;
  // Asks the kernel to start reading every channel's frames [first, last) of
  // audio mapped from a cache file, in large requests and without waiting;
  // nothing for audio in memory.
  void will_need(std::uint64_t first, std::uint64_t last) const;
  // Lets go of this process's mapping of every channel's frames [first,
  // last) of audio mapped from a cache file, which a reader has done with;
  // their pages stay in the page cache. Nothing for audio in memory.
  void let_go(std::uint64_t first, std::uint64_t last) const;

 private:
  // `read` of interleaved audio into spans of `count` frames each.
  bool read_interleaved(std::uint64_t first, std::size_t count, std::span<const std::span<float>> into) const;

  std::shared_ptr<const void> storage_;  // owns what channels_ and views_ point into
  std::vector<std::span<const float>> channels_;  // planar audio only
  std::vector<davud_audio_io::ChannelView> views_;  // one per channel, whatever the layout
  davud_audio_io::float_wav_index::Interleaved interleaved_;  // interleaved audio only
  std::uint32_t sample_rate_ = 0;
  std::vector<davud_audio_io::peaks::Peaks> peaks_;
  bool mapped_ = false;
  const davud_audio_io::decoded_cache::Mapping* cache_ = nullptr;  // kept alive by storage_
  std::shared_ptr<Residency> residency_;
  std::shared_ptr<const Integrity> integrity_;
};

using SharedAudio = std::shared_ptr<const SourceAudio>;

// Decoded audio by source id. Copying a pool copies the map and shares the audio.
class SourcePool {
 public:
  SharedAudio get(SourceId id) const;
  // Adds the entry, or replaces the audio held under id.
  void insert(SourceId id, SharedAudio audio);
  // Removes the entry and hands its audio to the caller; none when absent.
  SharedAudio remove(SourceId id);
  bool contains(SourceId id) const;
  std::size_t size() const { return entries_.size(); }
  const std::map<SourceId, SharedAudio>& entries() const { return entries_; }

  // Same ids holding the very same audio objects (identity, not samples).
  friend bool operator==(const SourcePool&, const SourcePool&) = default;

 private:
  std::map<SourceId, SharedAudio> entries_;
};

}  // namespace davud_model::source

template <>
struct davud_json::Codec<davud_model::source::ImportedFrom> {
  static void write(Writer& out, const davud_model::source::ImportedFrom& value);
  static Result<davud_model::source::ImportedFrom> read(Reader& in);
};

// `imported_from` is written only where it is known.
template <>
struct davud_json::Codec<davud_model::source::Source> {
  static void write(Writer& out, const davud_model::source::Source& value);
  static Result<davud_model::source::Source> read(Reader& in);
};

// `offline` is never written and always none after reading. A frame rate or
// duration that is not finite is written as 0.0.
template <>
struct davud_json::Codec<davud_model::source::VideoSource> {
  static void write(Writer& out, const davud_model::source::VideoSource& value);
  static Result<davud_model::source::VideoSource> read(Reader& in);
};
