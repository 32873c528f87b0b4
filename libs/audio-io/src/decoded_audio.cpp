/*
 * Keeps decoded audio in one of two stored forms and hides the difference from callers: a float
 * WAV read in place through an index, or a planar cache. Opening tries the index first and the
 * cache last, and the resulting Reader holds the checks of exactly one form, by frame for
 * interleaved audio and by channel otherwise. StretchChecks tests blocks against copied lists of
 * those checks, one per stretch of kCheckFrames frames. Writer makes either form through the same
 * begin, append, finish sequence, and adopt() gives a newly written file its record by trying
 * several ways in turn.
 */
#include "davud/audio-io/decoded_audio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "davud/anchored/descriptor.h"
#include "stretch_check.h"

namespace davud_audio_io::decoded_audio {

namespace {

// The audio of `source` read in place through the index at `index`: from
// the program's float copy beside it, or (without a copy, for a named file)
// from `source` itself, a float WAV indexed as it is.
std::optional<float_wav_index::InPlace> open_in_place(const std::filesystem::path& index,
                                                      const std::filesystem::path& source,
                                                      const decoded_cache::SourceStamp& stamp,
                                                      std::uint32_t sample_rate, FileRole role) {
  // The float copy must match `stamp`. Only a Missing refusal lets a named source be tried in its
  // place; any other refusal ends the attempt with nullopt.
  auto found = float_wav_index::open(index, float_copy_beside(index), stamp, sample_rate);
  if (!found && found.error() == decoded_cache::Refusal::Missing && role == FileRole::Named) {
    found = float_wav_index::open(index, source, sample_rate);
  }
  if (!found || !reads_in_place(found->samples.channels)) return std::nullopt;
  return std::move(*found);
}

// Whether `source` is a float WAV at `sample_rate` of a layout read in
// place, which is read through an index of its own instead of being copied.
bool float_wav_read_in_place(const std::filesystem::path& source, std::uint32_t sample_rate) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. Type and size
  // are then asked of the descriptor, so they describe the file actually read even if the path is
  // replaced meanwhile.
  const davud_anchored::Descriptor file(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The layout is judged from the head alone: a 1000-byte file gives a 1000-byte buffer, a longer
  // one stops at 65536.
  std::vector<std::byte> head(std::min<std::size_t>(65536, static_cast<std::size_t>(st.st_size)));
  const ssize_t got = ::pread(file.get(), head.data(), head.size(), 0);
  if (got < 0) return false;
  // pread may deliver less than was asked for; without the cut, the zero bytes left at the end
  // would be parsed as file content.
  head.resize(static_cast<std::size_t>(got));
  // The whole file's size goes along because the head can be shorter than the file.
  const auto layout = float_wav_index::layout_of(head, static_cast<std::uint64_t>(st.st_size));
  return layout && reads_in_place(layout->channels) && layout->sample_rate == sample_rate;
}

}  // namespace

// True for mono as well as for interleaved audio, so Writer::begin() picks the planar form only
// for a count of 0.
bool reads_in_place(std::size_t channels) { return channels != 0; }

std::optional<Reader> open(const std::filesystem::path& record, const std::filesystem::path& source,
                           const decoded_cache::SourceStamp& stamp, std::uint32_t sample_rate, FileRole role,
                           Unindexed unindexed) {
  if (auto in_place = open_in_place(record, source, stamp, sample_rate, role)) {
    return Reader(std::move(*in_place), record);
  }
  // A project's float WAV at the session's rate is indexed as it is, never copied.
  if (unindexed == Unindexed::Indexed && role == FileRole::Named && float_wav_read_in_place(source, sample_rate) &&
      float_wav_index::make(record, source, sample_rate)) {
    // The fresh index is opened by the same route as one found earlier, so it passes the same
    // tests. If that fails, the planar cache still gets its turn.
    if (auto in_place = open_in_place(record, source, stamp, sample_rate, role)) {
      return Reader(std::move(*in_place), record);
    }
  }
  if (auto planar = decoded_cache::open(record, stamp, sample_rate)) return Reader(std::move(*planar));
  return std::nullopt;
}

// Samples and record are one file here, so the mapping supplies both the sample memory and the
// record's device and inode. `mapping` must not be null. by_frame_ stays unset, which marks the
// checks as lying per channel.
Reader::Reader(decoded_cache::Cached cached)
    : channels_(cached.channels.size()),
      frames_(cached.channels.empty() ? 0 : cached.channels.front().size()),
      sample_rate_(cached.sample_rate),
      channel_spans_(cached.channels),
      samples_file_(cached.mapping),
      record_file_(std::move(cached.file)),
      record_device_(cached.mapping->device()),
      record_inode_(cached.mapping->inode()),
      peaks_(std::move(cached.peaks)),
      by_channel_(std::move(cached.checks)) {
  // A single planar channel is also a run of one-sample frames, so it can be handed out as frames
  // without copying. Several planar channels have no such run.
  if (channels_ == 1) frames_as_they_lie_ = {channel_spans_.front().data(), 1, frames_};
}

// Samples and record are two files here: samples_file_ holds the WAV, while record_file_, device
// and inode name the index. One channel ends up with by_channel_ set, several with by_frame_,
// never both.
Reader::Reader(float_wav_index::InPlace found, std::filesystem::path index)
    : channels_(found.samples.channels),
      frames_(found.samples.frames),
      sample_rate_(found.sample_rate),
      interleaved_(found.samples.channels > 1),
      read_in_place_(true),
      frames_as_they_lie_(found.samples),
      samples_file_(found.file),
      record_file_(std::move(index)),
      record_device_(found.index->device()),
      record_inode_(found.index->inode()),
      peaks_(std::move(found.peaks)) {
  if (!interleaved_) {
    // One channel lies just as a planar cache's does, and is read and checked as one.
    channel_spans_ = {std::span<const float>(found.samples.data, static_cast<std::size_t>(found.samples.frames))};
    decoded_cache::Checks kept;
    kept.mapping = found.index;  // where the overview lies
    kept.channels = channel_spans_;
    kept.overviews = std::move(found.overviews);
    // The index's one list of checks becomes the list of the only channel, matching the single
    // span in `channels`.
    kept.sample_checks = {found.sample_checks};
    kept.overview_checks = std::move(found.overview_checks);
    by_channel_ = std::move(kept);
  } else {
    by_frame_ = std::move(found);
  }
}

// The checks are copied out, so the result does not depend on the mapped record staying open.
// Stereo read in place gives one list covering both channels together; stereo from a planar cache
// gives two, one per channel.
std::vector<std::vector<std::uint32_t>> Reader::stretch_checks() const {
  std::vector<std::vector<std::uint32_t>> out;
  if (by_frame_) {
    out.emplace_back(by_frame_->sample_checks.begin(), by_frame_->sample_checks.end());
    return out;
  }
  out.reserve(by_channel_->sample_checks.size());
  for (const std::span<const std::uint32_t> channel : by_channel_->sample_checks) {
    out.emplace_back(channel.begin(), channel.end());
  }
  return out;
}

// Interleaved audio has no checks per channel, so false here can also mean that this form of
// question does not apply; frames_intact() is then the one to ask.
bool Reader::samples_intact(std::uint64_t first, ChannelSpans samples) const {
  return by_channel_ && by_channel_->samples_intact(first, samples);
}

bool Reader::frames_intact(std::uint64_t first, std::span<const float> frames) const {
  return by_frame_ && by_frame_->samples_intact(first, frames);
}

// Each constructor sets one of the two, so by_channel_ can be read untested once by_frame_ is
// known to be empty.
bool Reader::overview_intact() const {
  return by_frame_ ? by_frame_->overview_intact() : by_channel_->overview_intact();
}

// Demands the exact number of stretches, where hold() is content with lists that reach far enough.
// For stereo, interleaved checks must come as 1 list and planar ones as 2.
bool StretchChecks::cover(std::size_t channels, std::uint64_t frames) const {
  const std::uint64_t stretches = stretch_check::count(frames, decoded_cache::kCheckFrames);
  return lists_.size() == (interleaved_ ? 1 : channels) &&
         std::ranges::all_of(lists_, [&](const std::vector<std::uint32_t>& one) { return one.size() == stretches; });
}

// Interleaves the block into a buffer that only grows and is reused. With 2 channels, frame 3 of
// channel 1 lands at 3 * 2 + 1 = 7. The returned span points into that buffer and holds only until
// the next call. The block must not be empty, and no channel may be shorter than the first.
std::span<const float> StretchChecks::woven(ChannelSpans block) {
  const std::size_t width = block.size();
  const std::size_t frames = block.front().size();
  if (woven_.size() < frames * width) woven_.resize(frames * width);
  for (std::size_t c = 0; c < width; ++c) {
    for (std::size_t i = 0; i < frames; ++i) woven_[i * width + c] = block[c][i];
  }
  return std::span<const float>(woven_).first(frames * width);
}

// `first` counts stretches, not frames, so the block has to begin on a stretch boundary. What
// cannot be checked, for want of channels or lists, counts as not holding.
bool StretchChecks::hold(std::uint64_t first, ChannelSpans block) {
  if (block.empty() || lists_.empty()) return false;
  const std::uint64_t count = stretch_check::count(block.front().size(), decoded_cache::kCheckFrames);
  // subspan() past the end is undefined, so each list must reach the block's last stretch: a block
  // of 2 stretches at `first` 5 needs at least 7 entries.
  if (std::ranges::any_of(lists_, [&](const std::vector<std::uint32_t>& one) { return one.size() < first + count; })) {
    return false;
  }
  if (interleaved_) {
    // These checks were taken over interleaved frames, so the channels have to be woven the same
    // way before comparing.
    return float_wav_index::frames_intact(woven(block), block.size(),
                                          std::span<const std::uint32_t>(lists_.front()).subspan(first, count));
  }
  // The block is checked as a whole audio of its own, against its stretches' checks.
  decoded_cache::Checks probe;
  probe.channels.assign(block.begin(), block.end());
  for (const std::vector<std::uint32_t>& one : lists_) {
    probe.sample_checks.push_back(std::span<const std::uint32_t>(one).subspan(first, count));
  }
  // The lists were cut to begin at `first`, hence the probe's own numbering starts at 0.
  return probe.samples_intact(0, probe.channels);
}

// Zeroes what fails its check in stretch `index` and tells whether anything was zeroed. An
// interleaved check covers all channels at once, so one bad sample silences them all; with a list
// per channel only the failing channels go quiet. In that case lists_ must have an entry for every
// channel that reaches `index`, which cover() tests.
bool StretchChecks::silence_failed(std::uint64_t index, std::span<const std::span<float>> stretch) {
  // Read-only views of the caller's own buffers, not copies of the samples.
  const std::vector<std::span<const float>> samples(stretch.begin(), stretch.end());
  if (interleaved_) {
    if (hold(index, samples)) return false;
    for (const std::span<float> channel : stretch) std::ranges::fill(channel, 0.0f);
    return true;
  }
  // A one-channel check of the stretch, pointed at each channel in turn.
  decoded_cache::Checks probe;
  probe.channels.resize(1);
  probe.sample_checks.resize(1);
  bool silenced = false;
  for (std::size_t c = 0; c < stretch.size(); ++c) {
    probe.channels[0] = samples[c];
    probe.sample_checks[0] = std::span<const std::uint32_t>(lists_[c]).subspan(index, 1);
    if (probe.stretch_intact(0)) continue;
    std::ranges::fill(stretch[c], 0.0f);
    silenced = true;
  }
  return silenced;
}

Adopted adopt(const std::filesystem::path& record, const std::filesystem::path& written,
              const decoded_cache::SourceStamp& stamp, std::uint32_t sample_rate, const ReadThrough& from) {
  // An empty record path means the audio was not read through a record, which rules out following,
  // copying or sharing one.
  const bool read_through_record = !from.record.empty();
  // The float copy a save took in is the file itself now: its index goes over to it.
  if (read_through_record && stamp.inode == from.inode && stamp.device == from.device &&
      float_wav_index::follow(from.record, record, written)) {
    // Equal device and inode show that the written file is the float copy itself under a new path.
    // The path returned is the one the copy had beside the old record.
    return Adopted{Adopted::Record::Made, float_copy_beside(from.record)};
  }
  // A copy written of audio read in place holds the very samples its index
  // was made of: that index is taken over, not made again from the whole
  // file (which a memory-bound machine would read back from disk).
  if ((read_through_record && float_wav_index::copy_for(from.record, record, written)) ||
      float_wav_index::make(record, written, sample_rate)) {
    return Adopted{Adopted::Record::Made, {}};
  }
  // Reached only when no index could be taken over or made. The cache is opened merely to learn
  // whether `record` already fits the stamp and rate; the opened result is dropped.
  if (decoded_cache::open(record, stamp, sample_rate)) return Adopted{Adopted::Record::Found, {}};
  // Audio mapped from a cache of this folder shares it: one cache per audio.
  if (read_through_record &&
      decoded_cache::share(record, stamp, sample_rate, from.record, from.device, from.inode)) {
    return Adopted{Adopted::Record::Made, {}};
  }
  return Adopted{};
}

// Replaces the last extension or adds one if there is none: "take.idx" gives "take.wav". An index
// must not itself end in ".wav", or both paths would be the same.
std::filesystem::path float_copy_beside(const std::filesystem::path& index) {
  std::filesystem::path copy = index;
  copy.replace_extension(".wav");
  return copy;
}

// A record may be of either form, so both readers are asked, the planar cache's first; nullopt
// means neither found a stamp in it.
std::optional<decoded_cache::SourceStamp> made_from(const std::filesystem::path& record) {
  if (auto recorded = decoded_cache::recorded_stamp(record)) return *recorded;
  if (auto recorded = float_wav_index::made_from(record)) return *recorded;
  return std::nullopt;
}

// Computes from separate channels the checks their interleaved frames would have, in the form
// StretchChecks keeps for interleaved audio. One stretch is woven at a time, so the buffer does
// not grow with the audio's length. No channel may be shorter than the first.
std::vector<std::uint32_t> interleaved_checks(ChannelSpans channels) {
  if (channels.empty()) return {};
  const std::size_t width = channels.size();
  const std::uint64_t frames = channels.front().size();
  stretch_check::Checker checker(static_cast<std::size_t>(decoded_cache::kCheckFrames) * width * sizeof(float));
  std::vector<float> woven(static_cast<std::size_t>(decoded_cache::kCheckFrames) * width);
  for (std::uint64_t first = 0; first < frames; first += decoded_cache::kCheckFrames) {
    // The last stretch may be short: audio of two and a half stretches is fed in three parts, the
    // third half as long.
    const auto count = static_cast<std::size_t>(std::min(decoded_cache::kCheckFrames, frames - first));
    for (std::size_t c = 0; c < width; ++c) {
      for (std::size_t i = 0; i < count; ++i) woven[i * width + c] = channels[c][first + i];
    }
    // Only the part just woven is fed; after a short last stretch the buffer's tail still holds
    // samples of the stretch before.
    checker.feed(std::as_bytes(std::span<const float>(woven).first(count * width)));
  }
  return checker.finish();
}

// For the float WAV form, `record` becomes the index and the samples go to the file beside it.
// `frames` and `estimated` matter to the planar form alone.
std::expected<Writer, std::string> Writer::begin(const std::filesystem::path& record, std::size_t channels,
                                                 std::uint32_t sample_rate, std::uint64_t frames, bool estimated) {
  if (reads_in_place(channels)) return float_wav(float_copy_beside(record), record, channels, sample_rate);
  return planar(record, channels, sample_rate, frames, estimated);
}

std::expected<Writer, std::string> Writer::planar(const std::filesystem::path& cache, std::size_t channels,
                                                  std::uint32_t sample_rate, std::uint64_t frames, bool estimated) {
  auto begun = decoded_cache::Builder::begin(cache, channels, frames, estimated);
  if (!begun) return std::unexpected(std::move(begun.error()));
  // The builder is not told the sample rate at the start, so the Writer keeps it until finish()
  // passes it on.
  return Writer(Form(std::in_place_type<decoded_cache::Builder>, std::move(*begun)), sample_rate);
}

std::expected<Writer, std::string> Writer::float_wav(const std::filesystem::path& wav,
                                                     const std::filesystem::path& index, std::size_t channels,
                                                     std::uint32_t sample_rate) {
  auto begun = float_wav_index::Writer::begin(wav, channels, sample_rate);
  if (!begun) return std::unexpected(std::move(begun.error()));
  // The index path is only stored here; it is used when finish() hands it to the WAV writer.
  return Writer(Form(std::in_place_type<FloatWav>, FloatWav{std::move(*begun), index}), sample_rate);
}

// form_ holds one of two alternatives, so once the planar builder is ruled out std::get cannot
// miss. frames() and finish() rely on the same.
std::expected<void, std::string> Writer::append(ChannelSpans block) {
  if (auto* planar = std::get_if<decoded_cache::Builder>(&form_)) return planar->append(block);
  return std::get<FloatWav>(form_).writer.append(block);
}

std::uint64_t Writer::frames() const {
  if (const auto* planar = std::get_if<decoded_cache::Builder>(&form_)) return planar->frames();
  return std::get<FloatWav>(form_).writer.frames();
}

// The source's stamp is supplied only at this point, for both forms. The planar builder also gets
// its sample rate now, while the WAV writer has had it since begin().
std::expected<void, std::string> Writer::finish(const decoded_cache::SourceStamp& made_from) {
  if (auto* planar = std::get_if<decoded_cache::Builder>(&form_)) return planar->finish(made_from, sample_rate_);
  FloatWav& wav = std::get<FloatWav>(form_);
  return wav.writer.finish(wav.index, made_from);
}

}  // namespace davud_audio_io::decoded_audio
