/*
 * Checks mapped audio samples against supplied check functions and remembers when one fails. The
 * audio is held either as separate channels or as interleaved frames, and the checks cover whole
 * stretches of kStretch frames, so ranges are brought to stretch bounds and passed on by stretch
 * number. A failed check marks the object damaged, after which the verify methods return false at
 * once. The damage callback runs at most once.
 */
#include "davud/model/integrity.h"

#include <algorithm>
#include <utility>

namespace davud_model::source {

Integrity::Integrity(std::vector<std::span<const float>> mapped, Checks checks, std::filesystem::path source,
                     std::uint32_t sample_rate, std::function<void()> on_damage, MappedFrom mapped_from,
                     MadeAs made_as)
    : mapped_(std::move(mapped)),
      frames_(mapped_.empty() ? 0 : mapped_.front().size()),
      checks_(std::move(checks)),
      source_(std::move(source)),
      sample_rate_(sample_rate),
      on_damage_(std::move(on_damage)),
      mapped_from_(std::move(mapped_from)),
      made_as_(std::move(made_as)) {
  // The shortest channel sets the length, so the subspans taken in verify() stay inside each
  // channel.
  for (const std::span<const float> channel : mapped_) frames_ = std::min<std::uint64_t>(frames_, channel.size());
}

Integrity::Integrity(davud_audio_io::float_wav_index::Interleaved mapped, Checks checks, std::filesystem::path source,
                     std::uint32_t sample_rate, std::function<void()> on_damage, MappedFrom mapped_from,
                     MadeAs made_as)
    : interleaved_(mapped),
      frames_(mapped.frames),
      checks_(std::move(checks)),
      source_(std::move(source)),
      sample_rate_(sample_rate),
      on_damage_(std::move(on_damage)),
      mapped_from_(std::move(mapped_from)),
      made_as_(std::move(made_as)) {
  if (interleaved_.channels == 0) frames_ = 0;
}

bool Integrity::passes_frames(std::uint64_t first, std::span<const float> frames) const {
  if (damaged()) return false;
  // A missing frames check counts as a failed one and marks the damage, since nothing could vouch
  // for the samples.
  if (checks_.frames && checks_.frames(first, frames)) return true;
  mark_damaged();
  return false;
}

bool Integrity::passes(std::uint64_t first, davud_audio_io::ChannelSpans samples) const {
  if (damaged()) return false;
  if (checks_.samples(first, samples)) return true;
  mark_damaged();
  return false;
}

bool Integrity::verify(std::uint64_t first, std::uint64_t last) const {
  if (damaged()) return false;
  last = std::min(last, frames_);
  // An empty range passes. Leaving here also keeps last - 1 below from wrapping around at zero.
  if (first >= last) return true;
  const std::uint64_t from = first / kStretch * kStretch;
  // Widens the end to a stretch bound or the end of the audio. With S for kStretch, frames S + 5
  // to 2S + 1 become S to 3S. Using last - 1 keeps an end that lies exactly on a bound from taking
  // in one more stretch.
  const std::uint64_t to = std::min(((last - 1) / kStretch + 1) * kStretch, frames_);
  if (interleaved()) return passes_frames(from / kStretch, interleaved_.run(from, to - from));
  std::vector<std::span<const float>> parts;
  parts.reserve(mapped_.size());
  for (const std::span<const float> channel : mapped_) {
    parts.push_back(channel.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  }
  return passes(from / kStretch, parts);
}

bool Integrity::verify_copy(std::uint64_t first, davud_audio_io::ChannelSpans copy) const {
  if (damaged()) return false;
  const std::uint64_t length = copy.empty() ? 0 : copy.front().size();
  const std::size_t channels = interleaved() ? interleaved_.channels : mapped_.size();
  // A copy can be checked only if it starts on a stretch bound, ends on one or at the end of the
  // audio, and has the right channels at equal length. The test first <= frames_ must precede the
  // subtraction, which would wrap around otherwise. A copy of the wrong form is refused without
  // marking damage, as it says nothing about the samples.
  const bool whole = first % kStretch == 0 && first <= frames_ && length <= frames_ - first &&
                     (length % kStretch == 0 || first + length == frames_) && copy.size() == channels &&
                     std::ranges::all_of(copy, [&](std::span<const float> one) { return one.size() == length; });
  if (!whole) return false;
  if (!interleaved()) return passes(first / kStretch, copy);
  // Put back together a few dozen stretches at a time, as the checks were made.
  constexpr std::uint64_t kPiece = kStretch * 32;
  std::vector<float> frames(static_cast<std::size_t>(std::min(kPiece, length)) * channels);
  for (std::uint64_t at = 0; at < length; at += kPiece) {
    const auto n = static_cast<std::size_t>(std::min(kPiece, length - at));
    for (std::size_t c = 0; c < channels; ++c) {
      const float* from = copy[c].data() + at;
      // With two channels, sample 3 of channel 1 lands in slot 3 * 2 + 1 = 7.
      for (std::size_t i = 0; i < n; ++i) frames[i * channels + c] = from[i];
    }
    // Both first and at are multiples of kStretch, so the division gives an exact stretch number.
    // The last piece may be shorter than the buffer, whose tail still holds older samples and is
    // cut off.
    if (!passes_frames((first + at) / kStretch, std::span<const float>(frames).first(n * channels))) return false;
  }
  return true;
}

bool Integrity::verify_frames_copy(std::uint64_t first, std::span<const float> frames) const {
  if (damaged() || !interleaved()) return false;
  const std::size_t width = interleaved_.channels;
  const std::uint64_t length = frames.size() / width;
  const bool whole = frames.size() % width == 0 && first % kStretch == 0 && first <= frames_ &&
                     length <= frames_ - first && (length % kStretch == 0 || first + length == frames_);
  if (!whole) return false;
  return passes_frames(first / kStretch, frames);
}

bool Integrity::verify_overview() const {
  if (damaged()) return false;
  if (checks_.overview()) return true;
  mark_damaged();
  return false;
}

// The overview is not looked at once the samples have failed.
bool Integrity::verify_all() const { return verify(0, frames_) && verify_overview(); }

void Integrity::mark_damaged() const {
  damaged_.store(true, std::memory_order_release);
  // The flag above is stored before the callback runs. The exchange lets one caller through even
  // when several threads find damage together, and the callback runs on that caller's thread.
  if (!told_.exchange(true) && on_damage_) on_damage_();
}

}  // namespace davud_model::source
