#include "davud/mix/clip_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <variant>

#include "davud/audio-io/channel_view.h"
#include "davud/mix/block_kernels.h"
#include "davud/model/residency.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_mix::clips {

namespace {

// Adds m (at most kGainChunk) frames of a stretched read, where frame j
// reads the source at (rel0 + j) / stretch + offset, into out[0..m), with
// the gain ramped from g0 by (g1 - g0) * j / d: stretched_at's arithmetic
// for frames whose two neighbouring samples both lie in the source, without
// its checks. The places and gains are worked out first, then the samples
// are read and mixed, four frames at a time in vector lanes. The caller makes sure that the neighbours lie inside
// (every place is at least 0, so the whole part of a place is its
// truncation), that rel0 + j and the places stay below 2^52 (so the double
// of rel0 + j is double(rel0) + double(j), exactly) and that the source's
// indices fit in 32 bits.
__attribute__((target_clones("avx2", "default"))) void add_stretched(const float* channel, double rel0, double stretch,
                                                                     double offset, float* out, float g0, float g1,
                                                                     float d, std::int32_t m) noexcept {
  using Doubles = double __attribute__((vector_size(32)));
  using Floats = float __attribute__((vector_size(16)));
  using Ints = std::int32_t __attribute__((vector_size(16)));
  constexpr std::int32_t kLanes = 4;
  double fraction[kGainChunk];
  std::int32_t index[kGainChunk];
  float gain[kGainChunk];
  const std::int32_t n = std::clamp<std::int32_t>(m, 0, kGainChunk);
  const std::int32_t whole = n / kLanes * kLanes;
  for (std::int32_t j = 0; j < whole; j += kLanes) {
    const Ints step = Ints{0, 1, 2, 3} + j;
    const Floats g = g0 + (g1 - g0) * __builtin_convertvector(step, Floats) / d;
    const Doubles x = (rel0 + __builtin_convertvector(step, Doubles)) / stretch + offset;
    const Ints i = __builtin_convertvector(x, Ints);
    const Doubles f = x - __builtin_convertvector(i, Doubles);
    std::memcpy(gain + j, &g, sizeof g);
    std::memcpy(index + j, &i, sizeof i);
    std::memcpy(fraction + j, &f, sizeof f);
  }
  for (std::int32_t j = whole; j < n; ++j) {
    gain[j] = g0 + (g1 - g0) * static_cast<float>(j) / d;
    const double x = (rel0 + static_cast<double>(j)) / stretch + offset;
    index[j] = static_cast<std::int32_t>(x);
    fraction[j] = x - static_cast<double>(index[j]);
  }
  std::int32_t j = 0;
  for (; j < whole; j += kLanes) {
    // The neighbours are read one by one; the arithmetic runs in lanes.
    const Floats a = {channel[index[j]], channel[index[j + 1]], channel[index[j + 2]], channel[index[j + 3]]};
    const Floats b = {channel[index[j] + 1], channel[index[j + 1] + 1], channel[index[j + 2] + 1],
                      channel[index[j + 3] + 1]};
    Doubles f;
    Floats g;
    Floats o;
    std::memcpy(&f, fraction + j, sizeof f);
    std::memcpy(&g, gain + j, sizeof g);
    std::memcpy(&o, out + j, sizeof o);
    const Doubles read = __builtin_convertvector(a, Doubles) + __builtin_convertvector(b - a, Doubles) * f;
    o += g * __builtin_convertvector(read, Floats);
    std::memcpy(out + j, &o, sizeof o);
  }
  for (; j < n; ++j) {
    const float a = channel[index[j]];
    const float b = channel[index[j] + 1];
    out[j] += gain[j] * static_cast<float>(a + (b - a) * fraction[j]);
  }
}

}  // namespace

namespace {

// Far from the saturation limits a frame's source index is plain arithmetic.
constexpr std::int64_t kPlainReach = std::int64_t{1} << 60;

float source_at(std::span<const float> channel, std::int64_t index) noexcept {
  if (index < 0 || static_cast<std::uint64_t>(index) >= channel.size()) return 0.0F;
  return channel[static_cast<std::size_t>(index)];
}

float source_at(davud_audio_io::ChannelView channel, std::int64_t index) noexcept {
  if (index < 0 || static_cast<std::uint64_t>(index) >= channel.size()) return 0.0F;
  return channel[static_cast<std::size_t>(index)];
}

template <class Channel>
float stretched_at(Channel channel, double x) noexcept {
  if (!std::isfinite(x)) return 0.0F;
  const double base = std::floor(x);
  if (base < -9.0e18 || base > 9.0e18) return 0.0F;
  const auto i = static_cast<std::int64_t>(base);
  const double frac = x - base;
  const float a = source_at(channel, i);
  const float b = i == INT64_MAX ? 0.0F : source_at(channel, i + 1);
  return static_cast<float>(a + (b - a) * frac);
}

// The frames [lo, hi) of the n from source index `first` that lie inside a
// source of `size` frames.
struct InsideSource {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
};
InsideSource inside_source(std::int64_t first, std::int64_t size, std::int64_t n) noexcept {
  const std::int64_t lo = std::clamp<std::int64_t>(-first, 0, n);
  return {lo, std::clamp<std::int64_t>(size - first, lo, n)};
}

// Adds `count` frames of `channel` from source index `first` (frames
// outside the source read silence) into out[at...], with the gain ramped from
// g0 by (g1 - g0) * j / d. The same arithmetic per frame as the general
// loop, without its branches.
void add_straight(std::span<const float> channel, std::int64_t first, std::span<float> out, std::size_t at,
                  std::size_t count, float g0, float g1, std::int64_t d) noexcept {
  if (at >= out.size()) return;
  const auto n = static_cast<std::int64_t>(std::min(count, out.size() - at));
  const auto [lo, hi] = inside_source(first, static_cast<std::int64_t>(channel.size()), n);
  if (lo >= hi) return;
  const float* from = channel.data() + (first + lo);
  float* to = out.data() + at + lo;
  const std::int64_t m = hi - lo;
  if (g0 == g1) {
    kernels::add_weighted(to, from, g0, static_cast<std::size_t>(m));
    return;
  }
  const float step = g1 - g0;
  const auto span = static_cast<float>(d);
  if (hi <= INT32_MAX) {
    // A position below 2^31 converts to the same float from 32 or 64 bits.
    kernels::add_ramped(to, from, g0, step, span, static_cast<std::int32_t>(lo), static_cast<std::int32_t>(m));
    return;
  }
  for (std::int64_t j = 0; j < m; ++j) {
    const float gain = g0 + step * static_cast<float>(j + lo) / span;
    to[j] += gain * from[j];
  }
}

// Interleaved samples are copied out a piece at a time onto the stack and
// added by the same kernels as planar ones: the same products and sums,
// whatever the layout.
constexpr std::int64_t kWovenPiece = 256;

// add_straight for a channel whose samples lie `stride` floats apart.
void add_straight(davud_audio_io::ChannelView channel, std::int64_t first, std::span<float> out, std::size_t at,
                  std::size_t count, float g0, float g1, std::int64_t d) noexcept {
  if (at >= out.size()) return;
  const auto n = static_cast<std::int64_t>(std::min(count, out.size() - at));
  const auto [lo, hi] = inside_source(first, static_cast<std::int64_t>(channel.size()), n);
  if (lo >= hi) return;
  float* to = out.data() + at + lo;
  const std::int64_t m = hi - lo;
  const float step = g1 - g0;
  const auto span = static_cast<float>(d);
  if (g0 != g1 && hi > INT32_MAX) {
    for (std::int64_t j = 0; j < m; ++j) {
      const float gain = g0 + step * static_cast<float>(j + lo) / span;
      to[j] += gain * channel[static_cast<std::size_t>(first + lo + j)];
    }
    return;
  }
  float piece[kWovenPiece];
  for (std::int64_t p = 0; p < m; p += kWovenPiece) {
    const std::int64_t k = std::min(kWovenPiece, m - p);
    channel.read(static_cast<std::uint64_t>(first + lo + p), std::span<float>(piece, static_cast<std::size_t>(k)));
    if (g0 == g1) {
      kernels::add_weighted(to + p, piece, g0, static_cast<std::size_t>(k));
    } else {
      kernels::add_ramped(to + p, piece, g0, step, span, static_cast<std::int32_t>(lo + p),
                          static_cast<std::int32_t>(k));
    }
  }
}

// add_straight at a steady gain for a stereo pair whose sides and outputs
// have the same lengths: the same frames of each side, in one pass.
void add_straight_pair(std::span<const float> left, std::span<const float> right, std::int64_t first,
                       std::span<float> out_left, std::span<float> out_right, std::size_t at, std::size_t count,
                       float gain) noexcept {
  if (at >= out_left.size()) return;
  const auto n = static_cast<std::int64_t>(std::min(count, out_left.size() - at));
  const auto [lo, hi] = inside_source(first, static_cast<std::int64_t>(left.size()), n);
  if (lo >= hi) return;
  const auto from = first + lo;
  const auto to = static_cast<std::ptrdiff_t>(at) + lo;
  kernels::add_weighted_each(out_left.data() + to, left.data() + from, gain, out_right.data() + to,
                             right.data() + from, gain, static_cast<std::size_t>(hi - lo));
}

// add_straight_pair for sides whose samples lie apart (a stereo pair's
// frames side by side): each piece of both sides copied out, then added in
// one pass.
void add_straight_pair(davud_audio_io::ChannelView left, davud_audio_io::ChannelView right, std::int64_t first,
                       std::span<float> out_left, std::span<float> out_right, std::size_t at, std::size_t count,
                       float gain) noexcept {
  if (at >= out_left.size()) return;
  const auto n = static_cast<std::int64_t>(std::min(count, out_left.size() - at));
  const auto [lo, hi] = inside_source(first, static_cast<std::int64_t>(left.size()), n);
  if (lo >= hi) return;
  const auto to = static_cast<std::ptrdiff_t>(at) + lo;
  if (left.stride == 2 && right.stride == 2 && right.data == left.data + 1) {
    // A stereo pair's own frames: taken apart as they are added.
    kernels::add_weighted_woven(out_left.data() + to, gain, out_right.data() + to, gain,
                                left.data + static_cast<std::size_t>(first + lo) * 2, static_cast<std::size_t>(hi - lo));
    return;
  }
  float piece_left[kWovenPiece];
  float piece_right[kWovenPiece];
  for (std::int64_t p = 0; p < hi - lo; p += kWovenPiece) {
    const auto k = static_cast<std::size_t>(std::min(kWovenPiece, hi - lo - p));
    const auto from = static_cast<std::uint64_t>(first + lo + p);
    left.read(from, std::span<float>(piece_left, k));
    right.read(from, std::span<float>(piece_right, k));
    kernels::add_weighted_each(out_left.data() + to + p, piece_left, gain, out_right.data() + to + p, piece_right,
                               gain, k);
  }
}

// The channels of interleaved audio, each as a view into its frames.
struct WovenChannels {
  davud_audio_io::float_wav_index::Interleaved frames;
  std::size_t size() const noexcept { return frames.channels; }
  davud_audio_io::ChannelView operator[](std::size_t k) const noexcept {
    return {frames.data + k, static_cast<std::size_t>(frames.frames), frames.channels};
  }
};

// Whether the stretched frames rel0 .. rel0 + m - 1 can take add_stretched:
// every position and every pair of neighbours it reads lies well inside.
bool stretch_inside(std::int64_t rel0, std::int64_t m, double stretch, std::int64_t offset,
                    std::size_t source_frames) noexcept {
  constexpr std::int64_t kExact = std::int64_t{1} << 52;
  if (m <= 0 || rel0 <= -kExact || rel0 >= kExact - m || offset <= -kExact || offset >= kExact) return false;
  if (source_frames < 2 || source_frames > static_cast<std::size_t>(INT32_MAX)) return false;
  // The read position grows with the frame: its ends bound every index.
  const double first = static_cast<double>(rel0) / stretch + static_cast<double>(offset);
  const double last = static_cast<double>(rel0 + m - 1) / stretch + static_cast<double>(offset);
  return std::isfinite(first) && std::isfinite(last) && std::floor(first) >= 0.0 &&
         std::floor(last) + 1.0 < static_cast<double>(source_frames);
}

}  // namespace

namespace {

double stretch_of(const davud_model::clip::Clip& clip) noexcept {
  return std::isfinite(clip.stretch) && clip.stretch > 0.0 ? clip.stretch : 1.0;
}

// The source frames of the clip's timeline frames [lo, hi) (inside the clip).
SourceFrames frames_read(std::int64_t start, std::int64_t offset, double stretch, std::int64_t lo,
                         std::int64_t hi) noexcept {
  if (lo >= hi) return {};
  // Doubles carry the far reaches without overflow; a frame is at most off by one there.
  const double first = std::floor(static_cast<double>(lo - start) / stretch + static_cast<double>(offset));
  const double last = std::floor(static_cast<double>(hi - 1 - start) / stretch + static_cast<double>(offset)) + 2.0;
  const auto frame = [](double x) { return static_cast<std::uint64_t>(std::clamp(x, 0.0, 9.0e18)); };
  return {frame(first), frame(last)};
}

}  // namespace

SourceFrames source_frames_of(const davud_model::clip::Clip& clip, std::int64_t from, std::int64_t to) noexcept {
  const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content);
  if (audio == nullptr) return {};
  const std::int64_t lo = std::max(from, clip.start);
  const std::int64_t hi = std::min(to, davud_time::sat_add(clip.start, clip.length));
  return frames_read(clip.start, audio->offset, stretch_of(clip), lo, hi);
}

bool resident(const ClipRead& read, const davud_model::clip::Clip& clip, std::int64_t position,
              std::size_t frames) noexcept {
  if (read.residency == nullptr) return true;
  const auto [first, last] = source_frames_of(
      clip, position, davud_time::sat_add(position, static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX))));
  return read.residency->covers(first, last);
}

bool resident(const SteadyRead& steady, std::int64_t position, std::size_t frames) noexcept {
  if (steady.residency == nullptr || !steady.usable) return true;
  const std::int64_t lo = std::max(position, steady.start);
  const std::int64_t hi = std::min(davud_time::sat_add(position, static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX))),
                                   davud_time::sat_add(steady.start, steady.length));
  const auto [first, last] = frames_read(steady.start, steady.offset, 1.0, lo, hi);
  return steady.residency->covers(first, last);
}

ClipRead read_of(const davud_model::session::Session& session, const davud_model::clip::Clip& clip) noexcept {
  ClipRead read;
  const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content);
  if (audio == nullptr) return read;
  // The session outlives the block and holds the source: a plain look-up
  // spares two atomic count changes per clip and block.
  const auto& pool = session.pool.entries();
  const auto entry = pool.find(audio->source);
  if (entry == pool.end()) return read;
  const davud_model::source::SourceAudio* shared = entry->second.get();
  if (shared == nullptr || shared->channel_count() == 0) return read;
  if (shared->planar()) {
    read.source = shared->channels();
  } else {
    const davud_audio_io::ChannelView first = shared->view(0);
    read.woven = {first.data, shared->channel_count(), shared->frames()};
  }
  read.residency = shared->residency();
  read.stretch = stretch_of(clip);
  read.straight = std::fabs(read.stretch - 1.0) < 1e-9;
  if (clip.gain_env.empty()) {
    const davud_model::clip::Fade none{};
    read.level = clip.gain_at_with_fades(0, none, none);
  }
  return read;
}

void render_clip(const davud_model::session::Session& session, const davud_model::clip::Clip& clip,
                 std::int64_t position, std::size_t frames, std::span<const std::span<float>> buffers) noexcept {
  const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content);
  if (audio == nullptr || frames == 0 || buffers.empty()) return;
  const std::int64_t block_end = davud_time::sat_add(position, static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX)));
  if (!(clip.start < block_end && position < davud_time::sat_add(clip.start, clip.length))) return;
  render_clip(read_of(session, clip), clip, position, frames, buffers);
}

namespace {

// Where a block meets a clip: the block's frames the clip covers, whether
// its source index is plain arithmetic there, the frames at its steady level
// between the fades, and whether it is a stereo clip into a stereo strip.
struct BlockMeeting {
  std::int64_t block_frames = 0;
  std::int64_t from = 0;  // offsets into the block of the overlapping frames
  std::int64_t to = 0;
  bool plain = false;
  std::int64_t steady_from = 0;
  std::int64_t steady_to = 0;
  float steady_gain = 0.0F;
  bool pair = false;
};

// None when the clip adds nothing to the block.
std::optional<BlockMeeting> meeting_of(const ClipRead& read, const davud_model::clip::Clip& clip,
                                       std::int64_t position, std::size_t frames,
                                       std::span<const std::span<float>> buffers) noexcept {
  using davud_time::sat_add;
  using davud_time::sat_sub;
  const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content);
  if (audio == nullptr || frames == 0 || (read.source.empty() && read.woven.channels == 0)) return std::nullopt;
  BlockMeeting m;
  m.block_frames = static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX));
  const std::int64_t block_end = sat_add(position, m.block_frames);
  const std::int64_t clip_end = sat_add(clip.start, clip.length);
  if (!(clip.start < block_end && position < clip_end)) return std::nullopt;
  if (buffers.empty()) return std::nullopt;
  m.from = std::max<std::int64_t>(0, sat_sub(clip.start, position));
  m.to = std::min(m.block_frames, sat_sub(clip_end, position));
  const std::int64_t offset = audio->offset;
  // Far from the limits a straight clip's chunk is one contiguous pass.
  m.plain = read.straight && offset > -kPlainReach && offset < kPlainReach && position > -kPlainReach &&
            position < kPlainReach && clip.start > -kPlainReach && clip.start < kPlainReach;
  // Without an envelope the level is the same everywhere between the fades:
  // chunks there all read the same gain and are added in one pass.
  m.steady_from = m.to;
  m.steady_to = m.to;
  if (m.plain && clip.gain_env.empty() && clip.length > 0 && clip.length < kPlainReach) {
    m.steady_gain = read.level;
    const std::int64_t in = std::max<std::int64_t>(clip.fade_in.len, 0);
    const std::int64_t out = clip.fade_out.len > 0 ? clip.fade_out.len : 0;
    // Frames of the block whose position in the clip is in [in, length - out).
    m.steady_from = clip.start - position + in;
    m.steady_to = clip.start - position + (clip.length - out);
  }
  const bool pair_source = read.source.empty() ? read.woven.channels == 2
                                                : read.source.size() == 2 && read.source[0].size() == read.source[1].size();
  m.pair = buffers.size() == 2 && pair_source && buffers[0].size() == buffers[1].size();
  return m;
}

}  // namespace

bool store_clip(const ClipRead& read, const davud_model::clip::Clip& clip, std::int64_t position, std::size_t frames,
                std::span<const std::span<float>> buffers) noexcept {
  return store_steady(steady_read_of(read, clip), position, frames, buffers);
}

SteadyRead steady_read_of(const ClipRead& read, const davud_model::clip::Clip& clip) noexcept {
  SteadyRead steady;
  const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content);
  if (audio == nullptr || (read.source.empty() && read.woven.channels == 0)) return steady;
  const davud_audio_io::ChannelSpans source = read.source;
  // Interleaved stereo is stored from its frames, the sides side by side.
  const bool woven = source.empty();
  const bool stereo = woven ? read.woven.channels == 2 : source.size() == 2 && source[0].size() == source[1].size();
  const std::uint64_t source_frames = woven ? read.woven.frames : stereo ? source[0].size() : 0;
  // Only a straight read far from the saturation limits, without an
  // envelope, whose level is the same everywhere between the fades, is
  // stored in one pass; a fade out longer than the clip leaves no frame of
  // it at the steady level.
  const std::int64_t out = clip.fade_out.len > 0 ? clip.fade_out.len : 0;
  if (!read.straight || audio->offset <= -kPlainReach || audio->offset >= kPlainReach ||
      clip.start <= -kPlainReach || clip.start >= kPlainReach || !clip.gain_env.empty() || clip.length <= 0 ||
      clip.length >= kPlainReach || out > clip.length || !stereo ||
      source_frames > static_cast<std::uint64_t>(INT64_MAX)) {
    return steady;
  }
  steady.usable = true;
  steady.start = clip.start;
  steady.length = clip.length;
  steady.offset = audio->offset;
  steady.fade_in = std::max<std::int64_t>(clip.fade_in.len, 0);
  steady.fade_out = out;
  steady.level = read.level;
  steady.left = woven ? read.woven.data : source[0].data();
  steady.right = woven ? read.woven.data + 1 : source[1].data();
  steady.stride = woven ? 2 : 1;
  steady.source_frames = static_cast<std::int64_t>(source_frames);
  steady.residency = read.residency;
  return steady;
}

bool store_steady(const SteadyRead& steady, std::int64_t position, std::size_t frames,
                  std::span<const std::span<float>> buffers) noexcept {
  if (!steady.usable || frames == 0 || position <= -kPlainReach || position >= kPlainReach) return false;
  if (buffers.size() != 2 || buffers[0].size() != buffers[1].size()) return false;
  const auto n = static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX));
  // Far from the limits every difference below is plain arithmetic.
  const std::int64_t into = position - steady.start;  // the block's first frame in the clip
  // Every frame of the block lies between the fades and inside the source.
  if (into < steady.fade_in || steady.length - steady.fade_out - into < n) return false;
  if (buffers[0].size() < static_cast<std::size_t>(n)) return false;
  const std::int64_t first = into + steady.offset;
  if (first < 0 || steady.source_frames - first < n) return false;
  if (steady.stride == 1) {
    kernels::store_weighted_each(buffers[0].data(), steady.left + first, steady.level, buffers[1].data(),
                                 steady.right + first, steady.level, static_cast<std::size_t>(n));
    return true;
  }
  if (steady.stride == 2 && steady.right == steady.left + 1) {
    kernels::store_weighted_woven(buffers[0].data(), steady.level, buffers[1].data(), steady.level,
                                  steady.left + static_cast<std::size_t>(first) * 2, static_cast<std::size_t>(n));
    return true;
  }
  const auto frames_of = static_cast<std::size_t>(steady.source_frames);
  const davud_audio_io::ChannelView left(steady.left, frames_of, steady.stride);
  const davud_audio_io::ChannelView right(steady.right, frames_of, steady.stride);
  float piece_left[kWovenPiece];
  float piece_right[kWovenPiece];
  for (std::int64_t p = 0; p < n; p += kWovenPiece) {
    const auto k = static_cast<std::size_t>(std::min(kWovenPiece, n - p));
    left.read(static_cast<std::uint64_t>(first + p), std::span<float>(piece_left, k));
    right.read(static_cast<std::uint64_t>(first + p), std::span<float>(piece_right, k));
    kernels::store_weighted_each(buffers[0].data() + p, piece_left, steady.level, buffers[1].data() + p, piece_right,
                                 steady.level, k);
  }
  return true;
}

void prefetch_steady(const SteadyRead& steady, std::int64_t position, std::size_t frames) noexcept {
  if (!steady.usable || frames == 0 || position <= -kPlainReach || position >= kPlainReach) return;
  const auto n = static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX));
  // Only frames inside the source: a prefetch past it would not fault, but
  // it would bring in memory that is not the clip's.
  const std::int64_t into = position - steady.start + steady.offset;
  if (into >= steady.source_frames) return;
  // The source's frames left from `into` bound the block before it is
  // added, as in store_steady: a frame count near the type's limit does
  // not overflow.
  const std::int64_t end = into + std::min(n, steady.source_frames - into);
  const std::int64_t first = std::max<std::int64_t>(into, 0);
  if (first >= end) return;
  constexpr std::int64_t kLine = 64 / sizeof(float);
  if (steady.stride != 1) {
    // The sides lie side by side: one run of frames holds both.
    const auto stride = static_cast<std::int64_t>(steady.stride);
    const float* frames = steady.left;
    for (std::int64_t k = first * stride; k < end * stride; k += kLine) __builtin_prefetch(frames + k, 0, 3);
    __builtin_prefetch(frames + end * stride - 1, 0, 3);
    return;
  }
  for (const float* side : {steady.left, steady.right}) {
    for (std::int64_t k = first; k < end; k += kLine) __builtin_prefetch(side + k, 0, 3);
    __builtin_prefetch(side + end - 1, 0, 3);
  }
}

void render_clip(const ClipRead& read, const davud_model::clip::Clip& clip, std::int64_t position, std::size_t frames,
                 std::span<const std::span<float>> buffers) noexcept {
  render_clip_within(read, clip, position, frames, 0, static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX)),
                     buffers);
}

namespace {

// The render's chunks of the block where it meets the clip, reading
// `source`: planar spans, or views into interleaved frames.
template <class Channels>
[[gnu::always_inline]] inline void render_meeting(const Channels& source, const ClipRead& read, const BlockMeeting& meeting,
                    const davud_model::clip::Clip& clip, std::int64_t position,
                    std::span<const std::span<float>> buffers) noexcept {
  using davud_time::sat_add;
  using davud_time::sat_sub;
  constexpr bool kPlanar = std::is_same_v<Channels, davud_audio_io::ChannelSpans>;
  const auto& audio = std::get<davud_model::clip::AudioContent>(clip.content);
  const double stretch = read.stretch;
  const bool straight = read.straight;
  [[maybe_unused]] const auto& [block_frames, from, to, plain, steady_from, steady_to, steady_gain, pair] = meeting;
  const std::int64_t last_in_clip = clip.length - 1;
  const std::int64_t offset = audio.offset;
  for (std::int64_t c = from; c < to; c += kGainChunk) {
    if (c >= steady_from && c < steady_to) {
      // Whole chunks that end before the fade out (or the range's end).
      const std::int64_t whole = (steady_to - c) / kGainChunk * kGainChunk;
      const std::int64_t run = steady_to >= to ? to - c : whole;
      if (run > 0) {
        const std::int64_t first = sat_sub(sat_add(position, c), clip.start) + offset;
        if (pair) {
          add_straight_pair(source[0], source[1], first, buffers[0], buffers[1], static_cast<std::size_t>(c),
                            static_cast<std::size_t>(run), steady_gain);
        } else {
          for (std::size_t k = 0; k < buffers.size(); ++k) {
            add_straight(source[k % source.size()], first, buffers[k], static_cast<std::size_t>(c),
                         static_cast<std::size_t>(run), steady_gain, steady_gain, 1);
          }
        }
        c += (run + kGainChunk - 1) / kGainChunk * kGainChunk - kGainChunk;
        continue;
      }
    }
    const std::int64_t e = std::min(c + kGainChunk, to);
    const std::int64_t rel0 = sat_sub(sat_add(position, c), clip.start);
    const std::int64_t rel1 = std::min(sat_sub(sat_add(position, e - 1), clip.start), last_in_clip);
    const float g0 = clip.gain_at_with_fades(rel0, clip.fade_in, clip.fade_out);
    const float g1 = clip.gain_at_with_fades(rel1, clip.fade_in, clip.fade_out);
    const std::int64_t d = e - c - 1 == 0 ? 1 : e - c - 1;
    for (std::size_t k = 0; k < buffers.size(); ++k) {
      const auto& channel = source[k % source.size()];
      const auto out = buffers[k];
      if (plain) {
        add_straight(channel, rel0 + offset, out, static_cast<std::size_t>(c), static_cast<std::size_t>(e - c), g0,
                     g1, d);
        continue;
      }
      if constexpr (kPlanar) {
        if (!straight && c >= 0 && static_cast<std::uint64_t>(e) <= out.size() &&
            stretch_inside(rel0, e - c, stretch, audio.offset, channel.size())) {
          add_stretched(channel.data(), static_cast<double>(rel0), stretch, static_cast<double>(audio.offset),
                        out.data() + c, g0, g1, static_cast<float>(d), static_cast<std::int32_t>(e - c));
          continue;
        }
      }
      for (std::int64_t j = 0; j < e - c; ++j) {
        const auto at = static_cast<std::size_t>(c + j);
        if (at >= out.size()) break;
        const float gain = g0 + (g1 - g0) * static_cast<float>(j) / static_cast<float>(d);
        const std::int64_t rel = rel0 + j;
        const float sample = straight ? source_at(channel, sat_add(rel, audio.offset))
                                      : stretched_at(channel, static_cast<double>(rel) / stretch +
                                                                  static_cast<double>(audio.offset));
        out[at] += gain * sample;
      }
    }
  }
}

}  // namespace

void render_clip_within(const ClipRead& read, const davud_model::clip::Clip& clip, std::int64_t position,
                        std::size_t frames, std::int64_t first, std::int64_t last,
                        std::span<const std::span<float>> buffers) noexcept {
  std::optional<BlockMeeting> meeting = meeting_of(read, clip, position, frames, buffers);
  if (!meeting) return;
  meeting->from = std::max(meeting->from, first);
  meeting->to = std::min(meeting->to, last);
  if (meeting->from >= meeting->to) return;
  if (!read.source.empty()) {
    render_meeting(read.source, read, *meeting, clip, position, buffers);
  } else {
    render_meeting(WovenChannels{read.woven}, read, *meeting, clip, position, buffers);
  }
}

}  // namespace davud_mix::clips
