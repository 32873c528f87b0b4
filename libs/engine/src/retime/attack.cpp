/*
 * Finds the onsets in source audio and places them on the timeline of a clip. The audio is
 * analysed in blocks of eight seconds, and the results are held in one process-wide cache keyed by
 * the audio's identity, the rate and the block index. A range query walks the blocks it touches,
 * analyses those not cached and keeps the onsets inside the range. For a clip, the timeline range
 * is turned into source frames through its retime map, and the onsets found are turned back the
 * same way.
 */
#include "davud/engine/retime/attack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <span>

#include "davud/dsp/offline/transients.h"
#include "davud/engine/retime/clip_span.h"
#include "davud/engine/retime/retime_edit.h"
#include "davud/time/saturating.h"

namespace davud_engine::retime {

namespace dm = davud_model;
namespace td = davud_time;

namespace {

constexpr float kAttackSensitivity = 0.5F;

// The one cache of the process: attack analysis is shared by every thread
// and every engine, and is costly enough to be worth keeping across them.
struct AttackCache {
  // Guards blocks; analyses is atomic and is read without it.
  std::mutex lock;
  std::vector<Block> blocks;
  std::atomic<std::uint64_t> analyses{0};
};

AttackCache& cache() {
  static AttackCache instance;
  return instance;
}

std::int64_t rate_frames(std::uint32_t rate, double seconds) noexcept {
  return td::round_to_i64(static_cast<double>(rate) * seconds);
}

// Analyses a window wider than the block by the margin on each side, so an onset near a block edge
// is seen with its surroundings. Only onsets in [ks, ke) are returned, so neighbouring blocks do
// not report the same one twice. At 48000 Hz block 1 covers 384000 to 768000 and its window 372000
// to 780000, if the audio is that long.
std::vector<std::int64_t> block_attacks(const dm::source::SourceAudio& audio, std::uint32_t rate, std::uint64_t k,
                                        std::int64_t block, std::int64_t margin) {
  const auto frames = static_cast<std::int64_t>(std::min<std::uint64_t>(audio.frames(), td::kInt64Max));
  const std::int64_t ks = td::sat_mul(static_cast<std::int64_t>(std::min<std::uint64_t>(k, td::kInt64Max)), block);
  const std::int64_t ke = td::sat_add(ks, block);
  const std::int64_t w0 = std::max<std::int64_t>(0, td::sat_sub(ks, margin));
  const std::int64_t w1 = std::min(frames, std::max<std::int64_t>(0, td::sat_add(ke, margin)));
  // Planar samples are read where they lie, interleaved ones from a copy of the window.
  std::vector<std::span<const float>> window;
  // Must outlive the detector call, because the spans in window point into these copies.
  std::vector<std::vector<float>> copies(audio.planar() ? 0 : audio.channel_count());
  for (std::size_t c = 0; c < audio.channel_count(); ++c) {
    const davud_audio_io::ChannelView ch = audio.view(c);
    const auto size = static_cast<std::int64_t>(ch.size());
    // Clamped to this channel's own size, so a channel shorter than the window gives a shorter or
    // empty span instead of reading past its end.
    const std::int64_t a = std::min(w0, size);
    const std::int64_t b = std::max(a, std::min(w1, size));
    if (audio.planar()) {
      window.emplace_back(ch.data + a, static_cast<std::size_t>(b - a));
    } else {
      copies[c].resize(static_cast<std::size_t>(b - a));
      (void)ch.read(static_cast<std::uint64_t>(a), copies[c]);
      window.emplace_back(copies[c]);
    }
  }
  std::vector<std::int64_t> out;
  for (const std::uint64_t p :
       davud_dsp::offline::detect_transients(window, static_cast<float>(rate), kAttackSensitivity)) {
    // The detector counts from the start of the window; adding w0 gives frames of the whole
    // source.
    const std::int64_t f = td::sat_add(w0, static_cast<std::int64_t>(std::min<std::uint64_t>(p, td::kInt64Max)));
    if (f >= 0 && f >= ks && f < ke) out.push_back(f);
  }
  return out;
}

}  // namespace

std::uint64_t attack_analyses() noexcept { return cache().analyses.load(); }

std::vector<std::int64_t> attacks(const dm::source::SharedAudio& audio, std::uint32_t sample_rate, std::int64_t from,
                                  std::int64_t to) {
  std::vector<std::int64_t> out;
  if (!audio) return out;
  const auto frames = static_cast<std::int64_t>(std::min<std::uint64_t>(audio->frames(), td::kInt64Max));
  const std::int64_t lo = std::max<std::int64_t>(0, from);
  const std::int64_t hi = std::min(to, frames);
  // At least 1, because lo is divided by it and a zero rate would otherwise give zero.
  const std::int64_t block = std::max<std::int64_t>(rate_frames(sample_rate, 8.0), 1);
  const std::int64_t margin = rate_frames(sample_rate, 0.25);
  AttackCache& c = cache();

  for (auto k = static_cast<std::uint64_t>(lo / block);
       td::sat_mul(static_cast<std::int64_t>(std::min<std::uint64_t>(k, td::kInt64Max)), block) < hi; ++k) {
    std::shared_ptr<const std::vector<std::int64_t>> onsets;
    {
      const std::lock_guard guard(c.lock);
      for (const Block& b : c.blocks) {
        // Neither owner ordered before the other means both share one control block, so this
        // compares the identity of the audio, not its samples. An expired entry never matches.
        if (b.index == k && b.rate == sample_rate && !b.decoded.owner_before(audio) && !audio.owner_before(b.decoded) &&
            !b.decoded.expired()) {
          onsets = b.onsets;
          break;
        }
      }
    }
    // The analysis runs without the lock, so other threads can use the cache meanwhile. Two
    // threads that miss the same block may both analyse it, and each goes on with its own result.
    if (!onsets) {
      onsets = std::make_shared<const std::vector<std::int64_t>>(
          block_attacks(*audio, sample_rate, k, block, margin));
      c.analyses.fetch_add(1);
      const std::lock_guard guard(c.lock);
      std::erase_if(c.blocks, [](const Block& b) { return b.decoded.expired(); });
      // Evicts the block stored longest ago; a hit does not renew a block's place. Readers hold
      // the onsets by shared pointer, so an evicted list stays valid for them.
      if (c.blocks.size() >= kMaxCachedBlocks) c.blocks.erase(c.blocks.begin());
      c.blocks.push_back(Block{audio, onsets, k, sample_rate});
    }
    for (const std::int64_t f : *onsets) {
      if (f >= lo && f < hi) out.push_back(f);
    }
  }
  return out;
}

// Works in three scales: timeline frames, frames of the audio the clip plays, and frames of the
// original. With start 1000, offset 500 and stretch 2, a from of 1200 is 200 into the clip, 100 in
// played audio, and so lo is 600.
std::vector<std::int64_t> clip_attacks(const dm::session::Session& session, const dm::clip::Clip& clip,
                                       std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  const auto map = map_of(session, clip);
  if (!map) return out;
  const dm::source::SharedAudio audio = session.pool.get(map->original);
  if (!audio) return out;
  const std::int64_t off = content_offset(clip);
  const std::int64_t end = clip.end();
  const std::int64_t lo =
      std::max(td::sat_add(off, span_of(clip, td::sat_sub(std::max(from, clip.start), clip.start))), off);
  const std::int64_t hi =
      std::min(td::sat_add(off, span_of(clip, td::sat_sub(std::min(to, end), clip.start))), used_end(clip));
  if (lo >= hi) return out;
  // The query runs on the original audio, one frame further than hi maps to; the exact bounds are
  // applied to the mapped-back position below.
  for (const std::int64_t s :
       attacks(audio, session.sample_rate.hz, map->source_of(lo), td::sat_add(map->source_of(hi), 1))) {
    const std::int64_t c = map->at_of(s);
    if (c < lo || c >= hi) continue;
    std::int64_t rel = td::sat_sub(c, off);
    // Undoes the division in span_of: a distance of 100 at stretch 2 becomes 200 on the timeline
    // again.
    if (stretched_clip(clip)) rel = td::round_to_i64(static_cast<double>(rel) * clip.stretch);
    out.push_back(td::sat_add(clip.start, rel));
  }
  return out;
}

}  // namespace davud_engine::retime
