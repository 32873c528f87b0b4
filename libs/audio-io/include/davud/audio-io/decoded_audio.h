#pragma once
// Decoded audio on disk, whichever of its two forms holds it: a planar cache
// of its own (each channel's samples one after another), or a 32-bit float
// WAV read in place through its index (one channel's samples one after
// another, more channels' frames interleaved as the file holds them). A
// reader gives the frames, the checks of every stretch and the overview the
// same way for both; a writer makes either from audio that arrives block by
// block. Which form a record is opened from, or written in, is chosen here
// (`open`, `Writer::begin`); what is kept where, and how each form is
// checked, stays with its own file (`decoded_cache.h`, `float_wav_index.h`).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/file_role.h"
#include "davud/audio-io/float_wav_index.h"
#include "davud/audio-io/peaks.h"

namespace davud_audio_io::decoded_audio {

class Reader;

// Whether audio of `channels` channels is read in place from a float WAV
// (the program's float copy of it, or the file itself) through an index
// under the record's name, instead of from a planar cache of its own: every
// layout is, one channel's samples one after another, more channels'
// interleaved as the file holds them.
bool reads_in_place(std::size_t channels);

// Whether a named float WAV that has no index yet is indexed as it is when
// its audio is looked for, instead of being decoded into a copy.
enum class Unindexed { LeftAsIs, Indexed };

// The decoded audio of `source` (with `stamp`) at `sample_rate` under the
// record at `record`, whichever form holds it: read in place, from the
// program's float copy beside the record (decoded from `source` as it is
// now) or, without a copy, for a named file, from `source` itself (a float
// WAV indexed as it is); else a planar cache of its own; none where neither
// is there and whole.
std::optional<Reader> open(const std::filesystem::path& record, const std::filesystem::path& source,
                           const decoded_cache::SourceStamp& stamp, std::uint32_t sample_rate, FileRole role,
                           Unindexed unindexed = Unindexed::LeftAsIs);

class Reader {
 public:
  // A planar cache as opened: the file mapped is its record.
  explicit Reader(decoded_cache::Cached cached);
  // A float WAV read in place through the index at `index`, its record.
  Reader(float_wav_index::InPlace found, std::filesystem::path index);

  std::size_t channels() const { return channels_; }
  std::uint64_t frames() const { return frames_; }
  std::uint32_t sample_rate() const { return sample_rate_; }

  // Whether the frames lie interleaved and one check covers every channel's
  // samples of a stretch (a float WAV of more than one channel); otherwise
  // each channel lies whole, one after another, and is checked on its own.
  bool interleaved() const { return interleaved_; }
  // Each channel's samples where they lie; empty where they are interleaved.
  const std::vector<std::span<const float>>& channel_spans() const { return channel_spans_; }
  // The frames where they lie, interleaved (one channel's: its samples).
  const float_wav_index::Interleaved& frames_as_they_lie() const { return frames_as_they_lie_; }

  // The file the samples are mapped from.
  const std::shared_ptr<const decoded_cache::Mapping>& samples_file() const { return samples_file_; }
  // Whether that file is a float WAV read in place, which may be a project's own.
  bool read_in_place() const { return read_in_place_; }
  // The file that records the audio (the cache, or the index), given up when
  // the audio is found damaged, and its identity as it was opened.
  const std::filesystem::path& record_file() const { return record_file_; }
  std::uint64_t record_device() const { return record_device_; }
  std::uint64_t record_inode() const { return record_inode_; }

  // The checks of every stretch as kept: a list per channel, or one list over
  // the interleaved frames.
  std::vector<std::vector<std::uint32_t>> stretch_checks() const;
  // Whether `samples` (a span per channel) or `frames` (interleaved) from
  // the first frame of stretch `first` on hold what was written there.
  bool samples_intact(std::uint64_t first, ChannelSpans samples) const;
  bool frames_intact(std::uint64_t first, std::span<const float> frames) const;
  // Whether every channel's overview is as written.
  bool overview_intact() const;
  // Every channel's overview, kept in the record's mapping; handed out once.
  std::vector<peaks::Peaks> take_peaks() { return std::move(peaks_); }

 private:
  std::size_t channels_ = 0;
  std::uint64_t frames_ = 0;
  std::uint32_t sample_rate_ = 0;
  bool interleaved_ = false;
  bool read_in_place_ = false;
  std::vector<std::span<const float>> channel_spans_;
  float_wav_index::Interleaved frames_as_they_lie_;
  std::shared_ptr<const decoded_cache::Mapping> samples_file_;
  std::filesystem::path record_file_;
  std::uint64_t record_device_ = 0;
  std::uint64_t record_inode_ = 0;
  std::vector<peaks::Peaks> peaks_;
  // How the samples are checked: channel by channel, or frame by frame.
  std::optional<decoded_cache::Checks> by_channel_;
  std::optional<float_wav_index::InPlace> by_frame_;
};

// Decoded audio written block by block into either form, so that no whole
// source is ever held in private memory and each sample is written once.
// `finish` puts it under its name; a writer dropped unfinished leaves
// nothing. What it wrote is opened as any reader is.
class Writer {
 public:
  // The form audio of `channels` channels is kept in under the record at
  // `record`: the float copy beside it with its index at `record`, read in
  // place from then on (`reads_in_place`), else a planar cache at `record`
  // with room for `frames` frames of each channel (`estimated`: a
  // compressed file's guess); its samples go straight where they stay.
  static std::expected<Writer, std::string> begin(const std::filesystem::path& record, std::size_t channels,
                                                  std::uint32_t sample_rate, std::uint64_t frames, bool estimated);
  // A planar cache at `cache`, with room for `frames` frames of each channel
  // (0: unknown; `estimated`: a compressed file's guess), as
  // `decoded_cache::Builder` makes it.
  static std::expected<Writer, std::string> planar(const std::filesystem::path& cache, std::size_t channels,
                                                   std::uint32_t sample_rate, std::uint64_t frames = 0,
                                                   bool estimated = false);
  // A float WAV at `wav` with its index at `index`, as
  // `float_wav_index::Writer` makes them.
  static std::expected<Writer, std::string> float_wav(const std::filesystem::path& wav,
                                                      const std::filesystem::path& index, std::size_t channels,
                                                      std::uint32_t sample_rate);

  // One block more, a slice per channel, every slice of one length.
  std::expected<void, std::string> append(ChannelSpans block);
  std::uint64_t frames() const;

  // Puts what was appended under its name, made from the file with `made_from`
  // (empty: audio of the program's own, or of the WAV's own).
  std::expected<void, std::string> finish(const decoded_cache::SourceStamp& made_from);

 private:
  struct FloatWav {
    float_wav_index::Writer writer;
    std::filesystem::path index;
  };
  using Form = std::variant<decoded_cache::Builder, FloatWav>;
  Writer(Form form, std::uint32_t sample_rate) : form_(std::move(form)), sample_rate_(sample_rate) {}
  Form form_;
  std::uint32_t sample_rate_ = 0;
};

// The checks decoded audio keeps of every stretch, as whichever form made
// them: a list per channel, each channel checked on its own, or one list
// over the frames interleaved, every channel's samples of a stretch under
// one check. Asked of planar blocks either way, so that what checks a copy
// of the audio need not know how the audio lay. The lists stay the
// caller's; one thread at a time asks (the interleaving is done in a
// buffer of the object's own).
class StretchChecks {
 public:
  StretchChecks(std::span<const std::vector<std::uint32_t>> lists, bool interleaved)
      : lists_(lists), interleaved_(interleaved) {}

  // Whether there is a list for each of `channels` channels (one in all
  // where interleaved), each with a check of every stretch of `frames` frames.
  bool cover(std::size_t channels, std::uint64_t frames) const;
  // Whether `block` (a span per channel, of one length, from the first frame
  // of stretch `first` on: whole stretches but where the audio ends) holds
  // the very samples written there.
  bool hold(std::uint64_t first, ChannelSpans block);
  // Silences in `stretch` (a span per channel of the frames of stretch
  // `index`) what fails its check: the channel whose samples fail, or every
  // channel where one check covers them all. Whether anything was silenced.
  bool silence_failed(std::uint64_t index, std::span<const std::span<float>> stretch);

 private:
  // `block` put together frame by frame, as an interleaved check covers it.
  std::span<const float> woven(ChannelSpans block);

  std::span<const std::vector<std::uint32_t>> lists_;
  bool interleaved_ = false;
  std::vector<float> woven_;
};

// The record audio was read through, as it was when mapped: its name (the
// cache, or the index) and the file its samples were mapped from; empty for
// audio held in memory, or audio found damaged, which nothing may take over.
struct ReadThrough {
  std::filesystem::path record;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// What became of a file written from decoded audio as the audio of its own
// name from then on.
struct Adopted {
  enum class Record {
    Made,   // a record of it was made (or taken over) under its name
    Found,  // a whole record of it was there already
    None,   // none could be had without its samples: a planar cache is to be written from them
  };
  Record record = Record::None;
  // The program's float copy the file was taken in from, whose name in the
  // cache folder is no longer needed (the file is the one copy now) while it
  // still holds the file; empty for none.
  std::filesystem::path copy_given_up;
};

// Takes `written` (with `stamp`, a file just written of audio at
// `sample_rate` read through `from`) in as the audio of its own name, with
// the record at `record`: read in place next time, through the index of the
// float copy it was taken in from (which goes over to it), the index of the
// audio it was copied from (its overview and checks taken over as they are,
// not made again from the whole file), or an index made of it as it is; else
// a planar cache of it already there, or one sharing the planar cache the
// audio was mapped from.
Adopted adopt(const std::filesystem::path& record, const std::filesystem::path& written,
              const decoded_cache::SourceStamp& stamp, std::uint32_t sample_rate, const ReadThrough& from);

// The program's float copy that the index at `index` describes: the index's
// name with ".wav" (the two go together when the folder is trimmed).
std::filesystem::path float_copy_beside(const std::filesystem::path& index);

// The stamp the record at `record` (a planar cache, one sharing another, or
// the index of a float WAV) holds of the file its audio was decoded from:
// what tells, without the samples, whether that file changed since, or what
// it was when it is gone; none where it is neither.
std::optional<decoded_cache::SourceStamp> made_from(const std::filesystem::path& record);

// The checks an index of the frames of `channels` (equal lengths),
// interleaved as a float WAV holds them, keeps of every stretch.
std::vector<std::uint32_t> interleaved_checks(ChannelSpans channels);

}  // namespace davud_audio_io::decoded_audio
