#pragma once
// Decoded audio read in place from a 32-bit float WAV file, channels
// interleaved as the file holds them, instead of from a planar copy of its
// own: the float copy a project keeps of its audio already holds the decoded
// samples. Beside the file, in the cache folder, a small index holds what
// tells that the file is still the one indexed (its stamp, and the stamp of
// the file its audio was decoded from), where its samples lie, the waveform
// overview of every channel and a check of each stretch of the samples and
// of the overview. Opening maps the file and the index; nothing is copied.
//
// The file is mapped only while it is the user's own and no one else may
// write it; unlike a cache, a file others may read stays open to them (it is
// the project's file, not the program's).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/peaks.h"

namespace davud_audio_io::float_wav_index {

// Frames of `channels` floats each, as they lie one after another.
struct Interleaved {
  const float* data = nullptr;
  std::size_t channels = 0;
  std::uint64_t frames = 0;

  float at(std::uint64_t frame, std::size_t channel) const { return data[frame * channels + channel]; }
  // The floats of frames [first, first + count), every channel, cut to the frames there are.
  std::span<const float> run(std::uint64_t first, std::uint64_t count) const;
};

// Where a 32-bit float WAV keeps its samples.
struct Layout {
  std::uint64_t data_at = 0;  // the first sample's byte in the file
  std::uint64_t frames = 0;
  std::uint32_t channels = 0;
  std::uint32_t sample_rate = 0;
};

// The layout of the WAV (RIFF or RF64) whose first bytes are `head` and whose
// length is `file_bytes`: a 32-bit float file (plain or extensible format)
// whose data chunk holds whole frames within the file; why not otherwise.
std::expected<Layout, std::string> layout_of(std::span<const std::byte> head, std::uint64_t file_bytes);

// Frames of every channel checked as one stretch, as a cache checks them.
inline constexpr std::uint64_t kCheckFrames = decoded_cache::kCheckFrames;

// Whether `frames` (interleaved frames of `channels` channels each, from the
// first frame of a stretch on) pass `checks`, one per stretch of them, each
// over every channel's samples of the stretch as they lie: the frames hold
// whole stretches but the last, and as many as `checks` has.
bool frames_intact(std::span<const float> frames, std::size_t channels, std::span<const std::uint32_t> checks);

// A float WAV's audio read in place through its index.
struct InPlace {
  std::shared_ptr<const decoded_cache::Mapping> file;   // the WAV
  std::shared_ptr<const decoded_cache::Mapping> index;  // what the overview and the checks are read from
  Interleaved samples;
  std::uint32_t sample_rate = 0;
  std::vector<peaks::Peaks> peaks;  // one per channel, kept in the index's mapping

  // The number of stretches of the samples.
  std::uint64_t stretches() const;
  // Whether stretch `stretch` (every channel's frames of it) is as indexed.
  bool stretch_intact(std::uint64_t stretch) const;
  // Whether `frames` (interleaved frames from the first frame of stretch
  // `first` on: the mapped frames themselves or a copy of them) hold what
  // was indexed there. They hold whole stretches but where the audio ends;
  // anything else is not as indexed.
  bool samples_intact(std::uint64_t first, std::span<const float> frames) const;
  // Whether every channel's overview is as indexed.
  bool overview_intact() const;

  std::span<const std::uint32_t> sample_checks;
  std::vector<std::span<const std::byte>> overviews;  // each channel's, as stored
  std::vector<std::span<const std::uint32_t>> overview_checks;
};

// Writes the index of the float WAV at `wav` to `index` (through a temporary
// in the cache folder, as every cache file is written): the WAV's stamp as
// it is, `made_from` (the stamp of the file the audio was decoded from; the
// WAV's own for a WAV indexed as it is, which `made_from` being empty says)
// and `sample_rate`, the overview of every channel and the checks, all made
// in one pass that reads the file in large plain reads, front to back.
// Fails with the reason for a file that is no float WAV at `sample_rate`, or
// one that changed while it was read.
std::expected<void, std::string> make(const std::filesystem::path& index, const std::filesystem::path& wav,
                                      const decoded_cache::SourceStamp& made_from, std::uint32_t sample_rate);
std::expected<void, std::string> make(const std::filesystem::path& index, const std::filesystem::path& wav,
                                      std::uint32_t sample_rate);

// The WAV at `wav` through the index at `index`, when the index was made
// from that very file as it is now, from audio decoded from a file with
// `made_from` (the WAV's own stamp: the overload without it), at
// `sample_rate`; otherwise why not: Missing (no index or no file), Stale
// (made from another file or version, at another rate), Damaged (an index
// that does not describe the file), NotPrivate (a file others may write).
std::expected<InPlace, decoded_cache::Refusal> open(const std::filesystem::path& index, const std::filesystem::path& wav,
                                                    const decoded_cache::SourceStamp& made_from,
                                                    std::uint32_t sample_rate);
std::expected<InPlace, decoded_cache::Refusal> open(const std::filesystem::path& index, const std::filesystem::path& wav,
                                                    std::uint32_t sample_rate);

// The file now at `wav` read through the index at `index` of a float WAV
// indexed as it is (a project's own file, which holds its audio itself) at
// `sample_rate`, as the index describes it, whatever became of the file
// since: where its samples were, as long as they were, and checked against
// the checks made then, so that what changed fails them. A file cut short
// is mapped as long as it was; the part it lost reads as zeros and counts
// as lost. `indexed` is the file's stamp when it was indexed. Refused as
// open is for an index that is not one of such a file, or a file that is
// not the user's own.
struct AsIndexed {
  InPlace audio;
  decoded_cache::SourceStamp indexed;
};
std::expected<AsIndexed, decoded_cache::Refusal> open_as_indexed(const std::filesystem::path& index,
                                                                 const std::filesystem::path& wav,
                                                                 std::uint32_t sample_rate);

// The stamp the index at `index` holds of the file its audio was decoded
// from: what tells, without the samples, whether that file changed since.
std::expected<decoded_cache::SourceStamp, decoded_cache::Refusal> made_from(const std::filesystem::path& index);

// The index at `from`, of a float WAV that has since been renamed or linked
// to `wav` (the very file: the same device, inode, length and modification
// time; only its change time moved), put under `to` (in the same folder) as
// the index of `wav` as it is now, holding audio of its own. Only its header
// is written: the overview and the checks stay as they are, not made again
// from the file, since every read for use checks what it reads against them.
std::expected<void, std::string> follow(const std::filesystem::path& from, const std::filesystem::path& to,
                                        const std::filesystem::path& wav);

// The index at `from` put under `to` (in the same folder) as the index of
// `wav`, a float WAV written from the very samples the indexed file holds
// (a save's copy of audio read in place, each block checked as it was
// read), holding audio of its own: the overview and the checks are taken
// over as they are instead of being made again from the whole file. Refused
// where `wav` is not laid out as the indexed file (another length, channel
// count, rate or place of its samples). Every read for use checks what it
// reads against them, as after `follow`.
std::expected<void, std::string> copy_for(const std::filesystem::path& from, const std::filesystem::path& to,
                                          const std::filesystem::path& wav);

// A float WAV written block by block from planar blocks (a decoder's), with
// its index: the file a project's float copy is, byte for byte (the header
// `wav_float_header` makes, the samples interleaved), made in a temporary
// beside `wav` in the cache folder; each sample is written once. `finish`
// puts the file under its name and writes its index. A writer dropped
// unfinished leaves nothing.
class Writer {
 public:
  static std::expected<Writer, std::string> begin(const std::filesystem::path& wav, std::size_t channels,
                                                  std::uint32_t sample_rate);
  Writer(Writer&& other) noexcept;
  Writer& operator=(Writer&&) = delete;
  ~Writer();

  // Appends one block: a slice per channel, all of the same length.
  std::expected<void, std::string> append(ChannelSpans block);
  std::uint64_t frames() const;

  // Puts the WAV under its name and writes its index at `index`, made from
  // audio decoded from a file with `made_from` (empty: audio of the WAV's own).
  std::expected<void, std::string> finish(const std::filesystem::path& index,
                                          const decoded_cache::SourceStamp& made_from);

 private:
  struct Writing;
  explicit Writer(std::unique_ptr<Writing> writing);
  std::unique_ptr<Writing> writing_;
};

}  // namespace davud_audio_io::float_wav_index
