/*
 * Builds gain matrices that map the channels of one format to another, and mixes audio through
 * them. Rows are source channels and columns are destination channels, both capped at kMatrixSize.
 * build_matrix picks a route by destination: mono, stereo, ambisonic or speaker layout; MatrixMemo
 * keeps the last result so that an unchanged request costs only a comparison. The apply functions
 * then add weighted sources to the destination without clearing it, so the caller must have
 * prepared its contents.
 */
#include "davud/mix/pan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "davud/dsp/pan.h"
#include "davud/mix/block_kernels.h"

namespace davud_mix::pan {

namespace {

using davud_model::mixer::Speaker;
using Kind = ChannelFormat::Kind;

constexpr float kHalfPower = 0.70710677F;

// Azimuth and elevation are in degrees, with negative azimuth on the left. The last two fields are
// the gains used when a layout is folded down to stereo; the LFE has zero for both and so drops
// out of that fold.
struct SpeakerInfo {
  float azimuth;
  float elevation;
  float to_left;
  float to_right;
};

// Indexed by the speaker code.
constexpr std::array<SpeakerInfo, davud_model::mixer::kSpeakerCount> kSpeakers = {{
    {-30, 0, 1, 0},                     // L
    {30, 0, 0, 1},                      // R
    {0, 0, kHalfPower, kHalfPower},     // C
    {0, 0, 0, 0},                       // LFE
    {-110, 0, kHalfPower, 0},           // Ls
    {110, 0, 0, kHalfPower},            // Rs
    {-15, 0, 1, 0},                     // Lc
    {15, 0, 0, 1},                      // Rc
    {180, 0, 0.5F, 0.5F},               // Cs
    {-90, 0, kHalfPower, 0},            // Lss
    {90, 0, 0, kHalfPower},             // Rss
    {-150, 0, kHalfPower, 0},           // Lrs
    {150, 0, 0, kHalfPower},            // Rrs
    {-60, 0, 1, 0},                     // Lw
    {60, 0, 0, 1},                      // Rw
    {-45, 45, kHalfPower, 0},           // Ltf
    {45, 45, 0, kHalfPower},            // Rtf
    {-90, 45, kHalfPower, 0},           // Ltm
    {90, 45, 0, kHalfPower},            // Rtm
    {-135, 45, kHalfPower, 0},          // Ltr
    {135, 45, 0, kHalfPower},           // Rtr
}};

// The code is used as an index without a check, so the rows of the table must stay in the order of
// the Speaker enum.
const SpeakerInfo& info(Speaker s) noexcept { return kSpeakers[static_cast<std::size_t>(s)]; }
bool is_lfe(Speaker s) noexcept { return s == Speaker::Lfe; }

bool is_ambisonic(const ChannelFormat& f) noexcept { return f.kind == Kind::Ambisonics; }

// Channel counts pass through here before they index a matrix, so wider formats lose their
// channels beyond kMatrixSize instead of running past the arrays.
std::size_t limit(std::size_t n) noexcept { return std::min(n, kMatrixSize); }

// The finite test comes first because clamp would hand a NaN back unchanged.
float sane_pan(float p) noexcept {
  if (!std::isfinite(p)) return 0.0F;
  return std::clamp(p, -1.0F, 1.0F);
}

// Speaker positions of a layout for the surround panning laws.
struct Positions {
  // Only the first `count` entries are filled; view() hides the rest.
  std::array<davud_dsp::pan::SpeakerPos, kMatrixSize> list{};
  std::size_t count = 0;
  std::span<const davud_dsp::pan::SpeakerPos> view() const noexcept { return {list.data(), count}; }
};

Positions positions_of(std::span<const Speaker> speakers) noexcept {
  Positions p;
  p.count = limit(speakers.size());
  for (std::size_t i = 0; i < p.count; ++i) {
    const SpeakerInfo& s = info(speakers[i]);
    p.list[i] = {s.azimuth, s.elevation, is_lfe(speakers[i])};
  }
  return p;
}

// Returns kMatrixSize when the speaker is absent, so callers must compare with it before using the
// result as a column.
std::size_t find_speaker(std::span<const Speaker> speakers, Speaker wanted) noexcept {
  const std::size_t n = limit(speakers.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (speakers[i] == wanted) return i;
  }
  return kMatrixSize;
}

PanMatrix identity_over(std::size_t a, std::size_t b) noexcept { return identity_matrix(std::min(a, b)); }

// x of the panner for source channel l: a stereo pair is spread around it.
float panner_x(const SurroundPan& s, std::size_t source_channels, std::size_t l) noexcept {
  // With x at 0.5 a stereo pair lands at -0.5 and, after clamping, 1.0, so moving the pair off
  // centre also narrows it. A non-finite x counts as the centre.
  float x = std::isfinite(s.x) ? s.x : 0.0F;
  if (source_channels == 2) x += l == 0 ? -1.0F : 1.0F;
  return std::clamp(x, -1.0F, 1.0F);
}

void encode(PanMatrix& m, std::size_t row, std::size_t dest_count, float azimuth_deg, float elevation_deg,
            float divergence) noexcept {
  std::array<float, 4> coefficients{};
  davud_dsp::pan::ambisonic_encode(azimuth_deg, elevation_deg, divergence, coefficients);
  // Only the first four ambisonic channels are written; the higher ones of a larger destination
  // keep their zero gain.
  for (std::size_t c = 0; c < 4 && c < dest_count; ++c) m.gains[row][c] += coefficients[c];
}

}  // namespace

std::array<float, 2> pan_law(float p) noexcept {
  const auto g = davud_dsp::pan::gains(p, davud_dsp::pan::PanLaw::Center3Db);
  return {g.left, g.right};
}

std::array<float, 2> balance(float p) noexcept {
  const auto g = davud_dsp::pan::gains(p, davud_dsp::pan::PanLaw::Balance);
  return {g.left, g.right};
}

PanMatrix identity_matrix(std::size_t channels) noexcept {
  PanMatrix m;
  for (std::size_t i = 0; i < limit(channels); ++i) m.gains[i][i] = 1.0F;
  return m;
}

namespace {

// Compares bytes, not values: a NaN equals the same NaN, so it does not force a rebuild each time,
// while 0.0 and -0.0 count as different.
template <class T>
bool same_bits(const T& a, const T& b) noexcept {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// The returned reference points at the held matrix, and the next call with a different request
// overwrites it. Surround values are compared by content, so a caller may pass them at a new
// address, or change them in place, and still get the right matrix.
const PanMatrix& MatrixMemo::of(const PanRequest& r) noexcept {
  const bool same = held_ && r.source == request_.source && r.dest == request_.dest &&
                    r.source_channels == request_.source_channels && r.dest_channels == request_.dest_channels &&
                    same_bits(r.input.pan_a, request_.input.pan_a) && same_bits(r.input.pan_b, request_.input.pan_b) &&
                    (r.input.surround != nullptr) == surround_ &&
                    (r.input.surround == nullptr || same_bits(*r.input.surround, surround_values_));
  if (same) return matrix_;
  matrix_ = build_matrix(r);
  request_ = r;
  request_.input.surround = nullptr;  // the values are kept, not the pointer
  surround_ = r.input.surround != nullptr;
  // Copied only when present; otherwise the old values stay, and surround_ being false keeps them
  // out of the comparison.
  if (surround_) surround_values_ = *r.input.surround;
  held_ = true;
  return matrix_;
}

// The order of the tests matters: mono and stereo destinations are settled before the same-format
// shortcut, so pan still applies from stereo to stereo.
PanMatrix build_matrix(const PanRequest& r) noexcept {
  if (r.source_channels == 0 || r.dest_channels == 0) return {};
  // Ambisonic material counts as such only with at least four channels, because the decoding below
  // reads rows 0 to 3.
  const bool higher_order = is_ambisonic(r.source) && r.source_channels > 3;
  if (r.dest_channels == 1) {
    // A mono destination is half the sum of the stereo result. A centre speaker, at about 0.707 on
    // each side, comes out at about 0.707, and a left speaker at 0.5. The recursion goes one level
    // deep, since the inner request has two channels.
    PanRequest stereo = r;
    stereo.dest = ChannelFormat::stereo();
    stereo.dest_channels = 2;
    const PanMatrix wide = build_matrix(stereo);
    PanMatrix m;
    for (std::size_t s = 0; s < kMatrixSize; ++s) m.gains[s][0] = 0.5F * (wide.gains[s][0] + wide.gains[s][1]);
    return m;
  }
  if (r.dest_channels == 2 && !is_ambisonic(r.dest)) return stereo_dest(r, higher_order);
  const bool same_format = r.source.kind == r.dest.kind && (!is_ambisonic(r.source) || r.source.order == r.dest.order);
  // Equal wide formats pass straight through. One and two channels are excluded because pan or
  // surround settings may apply to them.
  if (same_format && r.source_channels > 2 && limit(r.source_channels) == limit(r.dest_channels)) {
    return identity_matrix(r.source_channels);
  }
  if (is_ambisonic(r.dest)) return ambisonic_dest(r, higher_order);
  return layout_dest(r, higher_order);
}

PanMatrix stereo_dest(const PanRequest& r, bool higher_order) noexcept {
  PanMatrix m;
  const std::size_t rows = limit(r.source_channels);
  if (r.source_channels == 1) {
    const auto g = pan_law(r.input.pan_a);
    m.gains[0] = {g[0], g[1]};
    return m;
  }
  // Channel 1 enters the two sides with opposite signs and so carries the left-right difference;
  // channels 0 and 3 enter both alike. Channel 2 and everything above channel 3 stay at zero.
  if (higher_order) {
    m.gains[0][0] = m.gains[0][1] = 0.5F;
    m.gains[1][0] = 0.75F;
    m.gains[1][1] = -0.75F;
    m.gains[3][0] = m.gains[3][1] = 1.299038F;
    return m;
  }
  // Each source channel has its own balance position, and its row holds what it sends to either
  // side.
  if (r.source_channels == 2) {
    const auto a = balance(r.input.pan_a);
    const auto b = balance(r.input.pan_b);
    m.gains[0][0] = a[0];
    m.gains[0][1] = a[1];
    m.gains[1][0] = b[0];
    m.gains[1][1] = b[1];
    return m;
  }
  const auto speakers = r.source.speakers();
  // The channel count does not match the named layout, so no speaker table can be used: the first
  // two channels go to left and right, the others to both sides at about -3 dB.
  if (r.source_channels != speakers.size()) {
    m.gains[0][0] = 1.0F;
    m.gains[1][1] = 1.0F;
    for (std::size_t s = 2; s < rows; ++s) m.gains[s][0] = m.gains[s][1] = kHalfPower;
    return m;
  }
  for (std::size_t s = 0; s < rows; ++s) {
    m.gains[s][0] = info(speakers[s]).to_left;
    m.gains[s][1] = info(speakers[s]).to_right;
  }
  return m;
}

// Every branch returns a full matrix, and entries it does not set stay at zero. Mono and stereo
// sources are panned, by the surround panner when its values are given and otherwise between L and
// R; wider sources are decoded or matched speaker by speaker.
PanMatrix layout_dest(const PanRequest& r, bool higher_order) noexcept {
  PanMatrix m;
  const auto dest = r.dest.speakers();
  // Without a speaker for each column, channels are passed on by index as far as both sides have
  // them.
  if (r.dest_channels != dest.size()) return identity_over(r.source_channels, r.dest_channels);
  const std::size_t left = find_speaker(dest, Speaker::L);
  const std::size_t right = find_speaker(dest, Speaker::R);
  const bool has_pair = left < kMatrixSize && right < kMatrixSize;
  const std::size_t columns = limit(dest.size());

  // This comes before the plain pan cases, so pan_a and pan_b have no effect while surround values
  // are present.
  if (r.source_channels <= 2 && r.input.surround != nullptr) {
    const SurroundPan& s = *r.input.surround;
    const Positions positions = positions_of(dest);
    for (std::size_t l = 0; l < r.source_channels; ++l) {
      const davud_dsp::pan::SurroundInput in{panner_x(s, r.source_channels, l), s.y, s.z, s.divergence,
                                             s.center / 100.0F};
      std::array<float, kMatrixSize> g{};
      davud_dsp::pan::surround_gains(positions.view(), positions.count, in, std::span<float>(g.data(), columns));
      for (std::size_t d = 0; d < columns; ++d) m.gains[l][d] += g[d];
      const std::size_t lfe = find_speaker(dest, Speaker::Lfe);
      // A send at or below -143.9 dB, or a NaN, adds nothing. The level is capped at 12 dB and
      // shared among the source channels: at 0 dB each side of a stereo pair sends 0.5.
      if (lfe < kMatrixSize && s.lfe_db > -143.9F) {
        const double level = std::pow(10.0, std::min(static_cast<double>(s.lfe_db), 12.0) / 20.0);
        m.gains[l][lfe] += static_cast<float>(level / static_cast<double>(r.source_channels));
      }
    }
    return m;
  }
  if (r.source_channels == 1) {
    // With L or R missing from the layout, the matrix stays zero.
    if (has_pair) {
      const auto g = pan_law(r.input.pan_a);
      m.gains[0][left] = g[0];
      m.gains[0][right] = g[1];
    }
    return m;
  }
  if (r.source_channels == 2) {
    if (has_pair) {
      const auto a = balance(r.input.pan_a);
      const auto b = balance(r.input.pan_b);
      m.gains[0][left] = a[0];
      m.gains[0][right] = a[1];
      m.gains[1][left] = b[0];
      m.gains[1][right] = b[1];
    }
    return m;
  }
  if (higher_order) {
    // The decoder is told how many speakers share the sound, and LFE speakers are not among them:
    // a layout of six with one LFE gives n = 5. It has to be counted before the first column is
    // decoded.
    std::size_t n = 0;
    for (std::size_t d = 0; d < columns; ++d) n += is_lfe(dest[d]) ? 0 : 1;
    for (std::size_t d = 0; d < columns; ++d) {
      if (is_lfe(dest[d])) continue;
      const auto w = davud_dsp::pan::ambisonic_decode(info(dest[d]).azimuth, info(dest[d]).elevation, n);
      for (std::size_t c = 0; c < w.size(); ++c) m.gains[c][d] += w[c];
    }
    return m;
  }
  const auto source = r.source.speakers();
  // The rows can only be read as speakers if the source has exactly one name per channel;
  // otherwise channels are passed on by index.
  if (is_ambisonic(r.source) || r.source_channels != source.size()) {
    return identity_over(r.source_channels, r.dest_channels);
  }
  const Positions positions = positions_of(dest);
  for (std::size_t s = 0; s < limit(source.size()); ++s) {
    const Speaker sp = source[s];
    const std::size_t same = find_speaker(dest, sp);
    // A speaker that both layouts have goes to its counterpart at full level and is not spread
    // over others. This covers the LFE as well.
    if (same < kMatrixSize) {
      m.gains[s][same] = 1.0F;
      continue;
    }
    // An LFE with no counterpart is dropped rather than spread over the full-range speakers.
    if (is_lfe(sp)) continue;
    // Ear-level sources over the ear-level speakers; raised ones over the
    // height speakers, else at ear level with half the power.
    davud_dsp::pan::direction_gains(positions.view(), positions.count, info(sp).azimuth, info(sp).elevation,
                                    std::span<float>(m.gains[s].data(), columns));
  }
  return m;
}

PanMatrix ambisonic_dest(const PanRequest& r, bool higher_order) noexcept {
  // Between ambisonic orders the shared lower channels are copied: 4 channels into 16 fill the
  // first 4, and 16 into 4 keep the first 4.
  if (higher_order) return identity_over(r.source_channels, r.dest_channels);
  PanMatrix m;
  const std::size_t columns = limit(r.dest_channels);
  if (r.source_channels <= 2 && r.input.surround != nullptr) {
    const SurroundPan& s = *r.input.surround;
    const float y = std::isfinite(s.y) ? s.y : 1.0F;
    // z runs from 0 to 1 and is scaled to an elevation of 0 to 90 degrees below, so 0.5 gives 45
    // degrees.
    const float z = std::isfinite(s.z) ? std::clamp(s.z, 0.0F, 1.0F) : 0.0F;
    for (std::size_t l = 0; l < r.source_channels; ++l) {
      const float azimuth = davud_dsp::pan::puck_azimuth({}, 0, panner_x(s, r.source_channels, l), y);
      encode(m, l, columns, azimuth, z * 90.0F, s.divergence);
    }
    return m;
  }
  if (r.source_channels == 1) {
    // The full pan range covers 30 degrees to either side: a pan of 0.5 is encoded at 15 degrees
    // to the right.
    encode(m, 0, columns, 30.0F * sane_pan(r.input.pan_a), 0.0F, 0.0F);
    return m;
  }
  if (r.source_channels == 2) {
    encode(m, 0, columns, -30.0F, 0.0F, 0.0F);
    encode(m, 1, columns, 30.0F, 0.0F, 0.0F);
    return m;
  }
  const auto source = r.source.speakers();
  // The layout may name fewer speakers than there are channels; channels without a name stay
  // silent, and the speaker list is not read past its end.
  const std::size_t rows = std::min(limit(r.source_channels), source.size());
  for (std::size_t s = 0; s < rows; ++s) {
    if (is_lfe(source[s])) continue;
    encode(m, s, columns, info(source[s]).azimuth, info(source[s]).elevation, 0.0F);
  }
  return m;
}

// Adds n frames of two sources to two destinations using the top left two by two gains. All four
// pointers must be valid for n frames, which apply_matrix_span checks before it calls.
void apply_matrix_pair(const float* a, const float* b, float* left, float* right, std::size_t n,
                       const PanMatrix& matrix, float gain) noexcept {
  // Zero gains are skipped, not multiplied, since zero times an infinite or NaN sample is NaN and
  // would spoil the output. Written this way, a NaN gain counts as used.
  const auto used = [](float g) { return !(g == 0.0F); };
  const auto& g = matrix.gains;
  if (used(g[0][0]) && !used(g[1][0]) && !used(g[0][1]) && used(g[1][1])) {
    // Each side into its own side (a centred stereo pan): both in one pass.
    kernels::add_weighted_each(left, a, gain * g[0][0], right, b, gain * g[1][1], n);
    return;
  }
  for (std::size_t d = 0; d < 2; ++d) {
    const float ga = g[0][d];
    const float gb = g[1][d];
    float* out = d == 0 ? left : right;
    if (used(ga) && used(gb)) {
      kernels::add_weighted_pair(out, a, b, gain * ga, gain * gb, n);
    } else if (used(ga)) {
      kernels::add_weighted(out, a, gain * ga, n);
    } else if (used(gb)) {
      kernels::add_weighted(out, b, gain * gb, n);
    }
  }
}

void apply_matrix_span(davud_dsp::Channels source, std::size_t source_count, std::size_t first, std::size_t end,
                       davud_dsp::Channels dest, std::size_t dest_count, const PanMatrix& matrix,
                       float gain) noexcept {
  // The counts given, the channels present and the matrix size all limit the loops, so a count
  // larger than the real number of buffers is harmless.
  const std::size_t rows = std::min({source_count, source.size(), kMatrixSize});
  const std::size_t columns = std::min({dest_count, dest.size(), kMatrixSize});
  if (rows == 2 && columns == 2 && first < end && end <= source[0].size() && end <= source[1].size() &&
      end <= dest[0].size() && end <= dest[1].size()) {
    // A stereo strip into a stereo mix or bus, every buffer holding the
    // span: the sums of the general case, in the same order, without
    // gathering the sources of each destination.
    apply_matrix_pair(source[0].data() + first, source[1].data() + first, dest[0].data() + first,
                      dest[1].data() + first, end - first, matrix, gain);
    return;
  }
  for (std::size_t d = 0; d < columns; ++d) {
    // Only the first n entries are written and read (no clearing per column).
    std::array<std::size_t, kMatrixSize> used;
    std::array<float, kMatrixSize> weight;
    std::size_t n = 0;
    for (std::size_t s = 0; s < rows; ++s) {
      const float g = matrix.gains[s][d];
      if (!(g == 0.0F)) {  // a NaN entry counts as not zero
        used[n] = s;
        weight[n] = gain * g;
        ++n;
      }
    }
    if (n == 0) continue;
    const std::span<float> out = dest[d];
    // A destination shorter than the span is filled only up to its own end.
    const std::size_t stop = std::min(end, out.size());
    if (first >= stop) continue;
    // Each source adds over the frames it holds; a shorter source adds
    // nothing beyond its end. Plain passes over contiguous frames vectorise.
    std::size_t i = 0;
    if (n >= 2) {
      const std::span<float> a = source[used[0]];
      const std::span<float> b = source[used[1]];
      // The paired pass may only cover frames that both sources hold. With stop at 512, a at 512
      // and b at 300, it ends at 300 and the first loop below adds a alone from 300 to 512.
      const std::size_t both = std::min({stop, a.size(), b.size()});
      const float wa = weight[0];
      const float wb = weight[1];
      if (both > first) {
        kernels::add_weighted_pair(out.data() + first, a.data() + first, b.data() + first, wa, wb, both - first);
      }
      // max(first, both) keeps the start inside the span when the shorter source ends before
      // `first`.
      for (std::size_t k = std::max(first, both); k < std::min(stop, a.size()); ++k) out[k] += a[k] * wa;
      for (std::size_t k = std::max(first, both); k < std::min(stop, b.size()); ++k) out[k] += b[k] * wb;
      i = 2;
    }
    // Continues at 2 after a pair, or starts at 0 when a single source feeds this column.
    for (; i < n; ++i) {
      const std::span<float> in = source[used[i]];
      const std::size_t full = std::min(stop, in.size());
      const float w = weight[i];
      if (full > first) kernels::add_weighted(out.data() + first, in.data() + first, w, full - first);
    }
  }
}

void apply_matrix(davud_dsp::Channels source, std::size_t source_count, std::size_t frames,
                  davud_dsp::Channels dest, std::size_t dest_count, const PanMatrix& matrix, float gain) noexcept {
  apply_matrix_span(source, source_count, 0, frames, dest, dest_count, matrix, gain);
}

}  // namespace davud_mix::pan
