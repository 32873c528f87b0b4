/*
 * Gives one way to read audio samples whether they lie in vectors of its own, in planar spans or
 * in interleaved frames of storage a shared handle keeps alive. The views cover both layouts and
 * carry the length and copy work; channels_ is filled for planar audio alone, and interleaved_ has
 * a channel count for interleaved audio alone. With cache_ set, read_frames and read_interleaved
 * first ask the mapping to copy the bytes, and report false when they had to touch the mapped
 * memory instead. The checked read builds on these and verifies the copy it took. A pool keeps
 * shared audio by id, and the JSON mappings store the descriptions of sources, not their samples.
 */
#include "davud/model/source.h"

#include <algorithm>
#include <string_view>

#include "davud/json/mapping.h"

namespace davud_model::source {

namespace {

// The views point into the same samples as the spans and copy none, so whatever owns the samples
// must outlive them.
std::vector<davud_audio_io::ChannelView> planar_views(const std::vector<std::span<const float>>& channels) {
  std::vector<davud_audio_io::ChannelView> views;
  views.reserve(channels.size());
  for (const std::span<const float> channel : channels) views.emplace_back(channel);
  return views;
}

// Channel c starts c floats into the first frame and steps by the channel count. In stereo,
// channel 1 takes floats 1, 3, 5 and so on, and each view is as long as the number of frames.
std::vector<davud_audio_io::ChannelView> interleaved_views(const davud_audio_io::float_wav_index::Interleaved& frames) {
  std::vector<davud_audio_io::ChannelView> views;
  views.reserve(frames.channels);
  for (std::size_t c = 0; c < frames.channels; ++c) {
    views.push_back({frames.data + c, static_cast<std::size_t>(frames.frames), frames.channels});
  }
  return views;
}

}  // namespace

// Takes over the buffer's samples without copying them and builds the peaks here, where the other
// constructors are handed theirs.
SourceAudio::SourceAudio(davud_audio_io::AudioBuffer buffer) : sample_rate_(buffer.sample_rate) {
  // The vectors reach their final, const place before any span is taken of them. Spans taken from
  // a list that could still grow or change would be left dangling.
  auto owned = std::make_shared<const std::vector<std::vector<float>>>(std::move(buffer.channels));
  channels_.reserve(owned->size());
  peaks_.reserve(owned->size());
  for (const std::vector<float>& channel : *owned) {
    channels_.emplace_back(channel);
    peaks_.push_back(davud_audio_io::peaks::Peaks::build(channel));
  }
  views_ = planar_views(channels_);
  // Moving the handle leaves the vectors where they are, so the spans and views stay valid for as
  // long as storage_ lives.
  storage_ = std::move(owned);
}

// The storage handle is what keeps the spans valid; its type does not matter here. Members are
// initialised in the order the class declares them, so channels_ must be declared before views_,
// which is built from it, and views_ before residency_, whose size comes from frames().
SourceAudio::SourceAudio(std::shared_ptr<const void> storage, std::vector<std::span<const float>> channels,
                         std::uint32_t sample_rate, std::vector<davud_audio_io::peaks::Peaks> peaks,
                         std::shared_ptr<const Integrity> integrity)
    : storage_(std::move(storage)),
      channels_(std::move(channels)),
      views_(planar_views(channels_)),
      sample_rate_(sample_rate),
      peaks_(std::move(peaks)),
      mapped_(true),
      residency_(std::make_shared<Residency>(frames())),
      integrity_(std::move(integrity)) {}

// Leaves channels_ empty, so code that needs contiguous samples of one channel has to check the
// layout first. As in the planar constructor, frames() reads views_ while residency_ is being
// made, so views_ must be declared ahead of it.
SourceAudio::SourceAudio(std::shared_ptr<const void> storage, davud_audio_io::float_wav_index::Interleaved samples,
                         std::uint32_t sample_rate, std::vector<davud_audio_io::peaks::Peaks> peaks,
                         std::shared_ptr<const Integrity> integrity)
    : storage_(std::move(storage)),
      views_(interleaved_views(samples)),
      interleaved_(samples),
      sample_rate_(sample_rate),
      peaks_(std::move(peaks)),
      mapped_(true),
      residency_(std::make_shared<Residency>(frames())),
      integrity_(std::move(integrity)) {
  // Without channels there is nothing to tell it from planar audio by; none is.
  if (views_.empty()) interleaved_ = {};
}

// The mapping's handle is copied into the untyped one, not moved, so that the body can still take
// the pointer from it.
SourceAudio::SourceAudio(std::shared_ptr<const davud_audio_io::decoded_cache::Mapping> cache,
                         std::vector<std::span<const float>> channels, std::uint32_t sample_rate,
                         std::vector<davud_audio_io::peaks::Peaks> peaks, std::shared_ptr<const Integrity> integrity)
    : SourceAudio(std::shared_ptr<const void>(cache), std::move(channels), sample_rate, std::move(peaks),
                  std::move(integrity)) {
  // A borrowed pointer: storage_ holds the same mapping and so keeps it alive. Replacing storage_
  // alone would leave this one dangling.
  cache_ = cache.get();
}

// The interleaved counterpart: storage_ shares ownership of the file, and cache_ is the typed way
// to it.
SourceAudio::SourceAudio(std::shared_ptr<const davud_audio_io::decoded_cache::Mapping> file,
                         davud_audio_io::float_wav_index::Interleaved samples, std::uint32_t sample_rate,
                         std::vector<davud_audio_io::peaks::Peaks> peaks, std::shared_ptr<const Integrity> integrity)
    : SourceAudio(std::shared_ptr<const void>(file), samples, sample_rate, std::move(peaks), std::move(integrity)) {
  cache_ = file.get();
}

// The length that all channels can serve: channels of 48000 and 47990 samples give 47990. Without
// channels it is 0.
std::uint64_t SourceAudio::frames() const {
  if (views_.empty()) return 0;
  std::size_t shortest = views_.front().size();
  for (const davud_audio_io::ChannelView& channel : views_) shortest = std::min(shortest, channel.size());
  return shortest;
}

// Reads through the views, so interleaved audio comes out planar too. Each channel keeps its own
// length and is not cut to frames().
davud_audio_io::AudioBuffer SourceAudio::copy() const {
  davud_audio_io::AudioBuffer out;
  out.sample_rate = sample_rate_;
  out.channels.reserve(views_.size());
  for (const davud_audio_io::ChannelView& channel : views_) {
    std::vector<float>& samples = out.channels.emplace_back(channel.size());
    channel.read(0, samples);
  }
  return out;
}

namespace {

// Every channel's bytes of the frames [first, last), clamped to the channel.
template <typename Each>
void each_channel_bytes(const std::vector<std::span<const float>>& channels, std::uint64_t first, std::uint64_t last,
                        const Each& each) {
  for (const std::span<const float> channel : channels) {
    // For frames [100, 300), a channel of 200 samples gives 100 to 200, and one of 80 is skipped
    // below. The skip also keeps the unsigned difference from wrapping round.
    const std::uint64_t to = std::min<std::uint64_t>(last, channel.size());
    if (first >= to) continue;
    each(std::as_bytes(channel.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(to - first))));
  }
}

// The bytes of every channel's frames [first, last): one run of interleaved
// audio (`interleaved` of some channels), or each channel's own of planar.
template <typename Each>
void each_run_bytes(const davud_audio_io::float_wav_index::Interleaved& interleaved,
                    const std::vector<std::span<const float>>& channels, std::uint64_t first, std::uint64_t last,
                    const Each& each) {
  // A channel count of 0 is what marks planar audio here.
  if (interleaved.channels == 0) {
    each_channel_bytes(channels, first, last, each);
  } else if (first < last) {
    // Reached only when first < last, so the count cannot wrap round; an empty or reversed range
    // makes no call.
    each(std::as_bytes(interleaved.run(first, last - first)));
  }
}

}  // namespace

// The caller has already checked that the range lies within the audio, that there is one
// destination for each channel and that each holds count samples. After false, later pieces may be
// unwritten, so the output is complete only on true.
bool SourceAudio::read_interleaved(std::uint64_t first, std::size_t count,
                                   std::span<const std::span<float>> into) const {
  const std::size_t width = interleaved_.channels;
  // Taken apart a piece at a time, each frame read once for every channel;
  // from a mapped file by plain reads into a piece of memory of its own, so
  // that nothing of the file is mapped in for it.
  constexpr std::size_t kPieceFrames = 16384;
  // Sized once for the largest piece: 40000 stereo frames go as 16384, 16384 and 7232, through a
  // buffer of 32768 floats. Without a mapped file the samples are taken straight from memory and
  // the buffer stays empty.
  std::vector<float> piece(cache_ != nullptr ? std::min(count, kPieceFrames) * width : 0);
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(count - done, kPieceFrames);
    const std::span<const float> mapped = interleaved_.run(first + done, n);
    // Points at the samples in place until a plain read succeeds, so one loop below can take apart
    // either source.
    const float* frame = mapped.data();
    bool through_mapping = cache_ == nullptr;
    if (cache_ != nullptr) {
      // The last piece may be shorter than the buffer, and both sides of the read must have the
      // same size.
      const std::span<float> to = std::span<float>(piece).first(mapped.size());
      if (cache_->read(std::as_bytes(mapped), std::as_writable_bytes(to))) {
        frame = to.data();
      } else {
        through_mapping = true;  // where pages the file lost read as silence and are told as lost
      }
    }
    for (std::size_t i = 0; i < n; ++i, frame += width) {
      for (std::size_t c = 0; c < width; ++c) into[c][done + i] = frame[c];
    }
    // Memory without a cache behind it is read in place as a matter of course and goes on. With
    // one, getting here means that the plain read failed, and this piece has been filled from the
    // mapping.
    if (through_mapping && cache_ != nullptr) return false;
    done += n;
  }
  return true;
}

// Copies whole frames as they lie, without taking the channels apart. The destination's size
// decides the count: 512 floats of stereo are 256 frames.
bool SourceAudio::read_frames(std::uint64_t first, std::span<float> into) const {
  const std::size_t width = interleaved_.channels;
  // The test for zero comes first, since both the remainder and the division below need a width.
  // Planar audio is refused here.
  if (width == 0 || into.size() % width != 0) return false;
  const std::uint64_t count = into.size() / width;
  // Comparing with what is left avoids a sum that could overflow. With 100 frames, first 90 and
  // count 20, 20 exceeds the 10 left and the read is refused.
  if (first > interleaved_.frames || count > interleaved_.frames - first) return false;
  const std::span<const float> mapped = interleaved_.run(first, count);
  if (cache_ != nullptr && cache_->read(std::as_bytes(mapped), std::as_writable_bytes(into))) return true;
  std::copy(mapped.begin(), mapped.end(), into.begin());
  // The destination is filled either way, but with a cache this copy stands in for a failed read
  // and is reported as such.
  return cache_ == nullptr;
}

// Needs exactly one destination for each channel; their lengths may differ. Planar channels are
// checked and copied one after another, so false can leave the earlier ones already written.
bool SourceAudio::read(std::uint64_t first, std::span<const std::span<float>> into) const {
  if (into.size() != views_.size()) return false;
  if (!planar()) {
    // All ranges are checked before anything is written, because read_interleaved does no checking
    // of its own.
    for (std::size_t c = 0; c < into.size(); ++c) {
      if (first > views_[c].size() || into[c].size() > views_[c].size() - first) return false;
    }
    // read_interleaved takes one count for all channels. Destinations of differing lengths are
    // filled through the strided views instead, one channel at a time.
    const std::size_t count = into.empty() ? 0 : into.front().size();
    const bool even = std::ranges::all_of(into, [&](std::span<float> one) { return one.size() == count; });
    if (!even) {
      for (std::size_t c = 0; c < into.size(); ++c) (void)views_[c].read(first, into[c]);
      return true;
    }
    return read_interleaved(first, count, into);
  }
  for (std::size_t c = 0; c < into.size(); ++c) {
    const std::span<const float> channel = channels_[c];
    if (first > channel.size() || into[c].size() > channel.size() - first) return false;
    const std::span<const float> from = channel.subspan(static_cast<std::size_t>(first), into[c].size());
    if (cache_ != nullptr && cache_->read(std::as_bytes(from), std::as_writable_bytes(into[c]))) continue;
    // Read through the mapping, where pages the file lost read as silence
    // and are told as lost, as for every other reader.
    std::copy(from.begin(), from.end(), into[c].begin());
    if (cache_ != nullptr) return false;
  }
  return true;
}

// Takes a copy first and verifies that copy, so what was checked is exactly what the caller goes
// on to use. Without integrity data it returns false and reads nothing. Keep the range within the
// audio: a refused range marks the source as damaged just as a failed read does.
bool SourceAudio::read_checked(std::uint64_t first, std::size_t count, BlockCopy& copy) const {
  if (integrity_ == nullptr) return false;
  if (!planar()) {
    const std::size_t floats = count * interleaved_.channels;
    // The buffer only grows, so repeated calls can reuse its memory. It may therefore be longer
    // than this block, and only its first floats belong to this call.
    if (copy.frames.size() < floats) copy.frames.resize(floats);
    const std::span<float> frames = std::span<float>(copy.frames).first(floats);
    if (!read_frames(first, frames)) {
      integrity_->mark_damaged();
      return false;
    }
    return integrity_->verify_frames_copy(first, frames);
  }
  // One buffer for each channel, grown as above; samples past count are left over from earlier
  // blocks.
  copy.channels.resize(channels_.size());
  std::vector<std::span<float>> into(channels_.size());
  for (std::size_t c = 0; c < into.size(); ++c) {
    if (copy.channels[c].size() < count) copy.channels[c].resize(count);
    into[c] = std::span<float>(copy.channels[c]).first(count);
  }
  if (!read(first, into)) {
    integrity_->mark_damaged();
    return false;
  }
  // The same memory seen as const, which is the form the check takes; no samples are copied.
  const std::vector<std::span<const float>> block(into.begin(), into.end());
  return integrity_->verify_copy(first, block);
}

// Does nothing for audio without a cache. Interleaved audio is passed on as one run, planar audio
// as one run for each channel that reaches the range.
void SourceAudio::will_need(std::uint64_t first, std::uint64_t last) const {
  if (cache_ == nullptr) return;
  each_run_bytes(interleaved_, channels_, first, last,
                 [&](std::span<const std::byte> bytes) { cache_->will_need(bytes); });
}

// Hands over the same runs as will_need would for this range, so the two can be paired.
void SourceAudio::let_go(std::uint64_t first, std::uint64_t last) const {
  if (cache_ == nullptr) return;
  each_run_bytes(interleaved_, channels_, first, last,
                 [&](std::span<const std::byte> bytes) { cache_->let_go(bytes); });
}

std::uint64_t check_of(std::span<const std::vector<std::uint32_t>> stretch_checks) {
  if (stretch_checks.empty()) return 0;
  // FNV-1a over each list's length and its checks, in order.
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  const auto add = [&sum](std::uint64_t value) {
    // Takes the value's bytes from the lowest up by shifting, so the sum is the same whatever the
    // machine's byte order. A 32-bit check counts as eight bytes, the upper four zero.
    for (int byte = 0; byte < 8; ++byte) {
      sum ^= (value >> (byte * 8)) & 0xffU;
      sum *= 0x100000001b3ULL;
    }
  };
  add(stretch_checks.size());
  for (const std::vector<std::uint32_t>& list : stretch_checks) {
    // The lengths keep the grouping in the sum: without them {1, 2}, {3} and {1}, {2, 3} would add
    // the same values.
    add(list.size());
    for (const std::uint32_t check : list) add(check);
  }
  // 0 is kept for none.
  return sum == 0 ? 1 : sum;
}

// The caller gets a share of its own, so the audio outlives a later remove for as long as that
// share is held. An unknown id gives null.
SharedAudio SourcePool::get(SourceId id) const {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

// An id already in the pool gets the new audio in place of the old.
void SourcePool::insert(SourceId id, SharedAudio audio) { entries_.insert_or_assign(id, std::move(audio)); }

// The audio is moved out before the entry is erased, so the pool's share passes to the caller, who
// may put it back with insert.
SharedAudio SourcePool::remove(SourceId id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  SharedAudio audio = std::move(it->second);
  entries_.erase(it);
  return audio;
}

bool SourcePool::contains(SourceId id) const { return entries_.contains(id); }

}  // namespace davud_model::source

namespace davud_json {

using davud_model::source::ImportedFrom;
using davud_model::source::Source;
using davud_model::source::VideoSource;

// One map serves both writing and reading, with io deciding the direction. The keys are therefore
// the stored format, and renaming one changes both sides at once.
template <>
struct Mapping<ImportedFrom> {
  static constexpr std::string_view expecting = "struct ImportedFrom";
  static void map(auto& io, auto& from) {
    io.required("path", from.path);
    io.required("size", from.size);
    io.required("mtime_ns", from.mtime_ns);
    io.optional("check", from.check);
  }
};

template <>
struct Mapping<Source> {
  static constexpr std::string_view expecting = "struct Source";
  static void map(auto& io, auto& source) {
    io.required("id", source.id);
    io.required("name", source.name);
    io.required("path", source.path);
    io.required("channels", source.channels);
    io.required("frames", source.frames);
    io.required("sample_rate", source.sample_rate);
    io.required("format", source.format);
    io.optional("time_reference", source.time_reference);
    io.optional("unsaved", source.unsaved);
    io.omissible("imported_from", source.imported_from);
  }
};

// The two numbers name 0.0 as their fallback, which a reader of them must take as not known rather
// than as a real rate or length.
template <>
struct Mapping<VideoSource> {
  static constexpr std::string_view expecting = "struct VideoSource";
  static void map(auto& io, auto& video) {
    io.required("id", video.id);
    io.required("name", video.name);
    io.required("path", video.path);
    io.optional("width", video.width);
    io.optional("height", video.height);
    io.optional("frame_rate", video.frame_rate, fallback(0.0));
    io.optional("duration", video.duration, fallback(0.0));
    io.optional("codec", video.codec);
  }
};

void Codec<ImportedFrom>::write(Writer& out, const ImportedFrom& from) { write_mapped(out, from); }

Result<ImportedFrom> Codec<ImportedFrom>::read(Reader& in) { return read_mapped<ImportedFrom>(in); }

void Codec<Source>::write(Writer& out, const Source& source) { write_mapped(out, source); }

Result<Source> Codec<Source>::read(Reader& in) { return read_mapped<Source>(in); }

void Codec<VideoSource>::write(Writer& out, const VideoSource& video) { write_mapped(out, video); }

Result<VideoSource> Codec<VideoSource>::read(Reader& in) { return read_mapped<VideoSource>(in); }

}  // namespace davud_json
