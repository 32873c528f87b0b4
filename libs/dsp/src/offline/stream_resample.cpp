/*
 * Resamples audio that arrives in blocks, holding only as much input as later output still reads.
 * Positions count frames from the start of the stream: feed appends a block, asks ready how many
 * outputs have all their input, has make compute them and let_go drop what is behind. finish then
 * makes the remainder, up to limit. Both return a view of out_, which the next call overwrites.
 */
#include "davud/dsp/offline/stream_resample.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::offline {

namespace {

// Held input is moved down only once this much of it is no longer read,
// so that each sample is moved a bounded number of times.
constexpr std::int64_t kLetGoAtLeast = 1 << 16;

}  // namespace

StreamResampler::StreamResampler(std::size_t channels, std::uint32_t from_rate, std::uint32_t to_rate)
    : from_rate_(from_rate), to_rate_(to_rate), channels_(channels), out_(channels) {
  // Leaves ratio_, filter_ and poly_ unset, so feed and finish test passes_through before calling
  // anything that uses them.
  if (passes_through()) return;
  ratio_ = static_cast<double>(to_rate) / static_cast<double>(from_rate);
  filter_ = SincTable::for_ratio(ratio_);
  if (auto poly = Polyphase::design(from_rate, to_rate, filter_)) poly_.emplace(std::move(*poly));
}

bool StreamResampler::passes_through() const {
  return from_rate_ == to_rate_ || from_rate_ == 0 || to_rate_ == 0;
}

std::size_t StreamResampler::limit() const {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(resampled_length(length_, from_rate_, to_rate_), kMaxResampleLength));
}

std::size_t StreamResampler::ready() const {
  const std::size_t most = limit();
  const auto length = static_cast<std::int64_t>(length_);
  std::size_t end = next_;
  // Polyphase output advances in whole groups; a part group waits for more input or for finish.
  if (poly_) {
    while (end + PolyphaseRunner::kGroup <= most && poly_->group_end(end) <= length) end += PolyphaseRunner::kGroup;
  } else {
    while (end < most && direct_reach(end, ratio_, filter_).last < static_cast<double>(length)) ++end;
  }
  return end - next_;
}

void StreamResampler::make(std::size_t count, std::int64_t length) {
  for (std::size_t c = 0; c < channels_.size(); ++c) {
    Channel& channel = channels_[c];
    std::vector<float>& out = out_[c];
    out.assign(count, 0.0F);
    // With no input the output stays zero, and length - 1 below cannot wrap.
    if (count == 0 || length == 0) continue;
    if (poly_) {
      poly_->run(channel.held, held_start_, length, next_, out, channel.non_finite);
    } else {
      resample_range(channel.held, static_cast<std::size_t>(held_start_), static_cast<std::size_t>(length - 1),
                     ratio_, filter_, next_, out);
    }
  }
  next_ += count;
}

// Must follow make, since the oldest input still needed depends on next_. A small drop waits until
// it is at least half of what is held: 1000 of 1500 frames goes, 1000 of 3000 stays.
void StreamResampler::let_go() {
  const std::int64_t first =
      poly_ ? poly_->first_read(next_) : static_cast<std::int64_t>(direct_reach(next_, ratio_, filter_).first);
  const std::int64_t drop = std::max<std::int64_t>(0, first) - held_start_;
  if (channels_.empty() || drop <= 0) return;
  const auto held = static_cast<std::int64_t>(channels_.front().held.size());
  if (drop < kLetGoAtLeast && 2 * drop < held) return;
  // The next output may start reading beyond the held input, so the cut stops at its end.
  const std::int64_t cut = std::min(drop, held);
  held_start_ += cut;
  for (Channel& channel : channels_) {
    channel.held.erase(channel.held.begin(), channel.held.begin() + cut);
    // Works because feed appends positions in ascending order.
    const auto kept = std::lower_bound(channel.non_finite.begin(), channel.non_finite.end(), held_start_);
    channel.non_finite.erase(channel.non_finite.begin(), kept);
  }
}

// Channels share length_ and held_start_, so the spans in a block must be equally long.
std::span<const std::vector<float>> StreamResampler::feed(std::span<const std::span<const float>> block) {
  const std::size_t frames = block.empty() ? 0 : block.front().size();
  if (passes_through()) {
    for (std::size_t c = 0; c < out_.size() && c < block.size(); ++c) out_[c].assign(block[c].begin(), block[c].end());
    length_ += frames;
    return out_;
  }
  for (std::size_t c = 0; c < channels_.size() && c < block.size(); ++c) {
    Channel& channel = channels_[c];
    for (std::size_t k = 0; k < frames; ++k) {
      // length_ is still the count before this block, which makes length_ + k a stream position.
      if (!std::isfinite(block[c][k])) channel.non_finite.push_back(static_cast<std::int64_t>(length_ + k));
    }
    channel.held.insert(channel.held.end(), block[c].begin(), block[c].end());
  }
  length_ += frames;
  make(ready(), static_cast<std::int64_t>(length_));
  let_go();
  return out_;
}

std::span<const std::vector<float>> StreamResampler::finish() {
  if (passes_through()) {
    for (std::vector<float>& out : out_) out.clear();
    return out_;
  }
  const std::size_t end = limit();
  make(end > next_ ? end - next_ : 0, static_cast<std::int64_t>(length_));
  return out_;
}

}  // namespace davud_dsp::offline
