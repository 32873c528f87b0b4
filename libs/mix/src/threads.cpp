#include "davud/mix/threads.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>

#include "davud/dsp/flush_denormals.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/plugin_guard/kept_state.h"

namespace davud_mix::threads {

namespace {

// Per thread: does this thread run real-time audio callbacks?
thread_local bool audio_thread = false;
// Per thread: has its stack been written to kAudioStackReach?
thread_local bool stack_ready = false;

constexpr std::size_t kPage = 4096;

// Writes one byte of every page of an area of kAudioStackReach bytes just
// below the caller, from the top down (the order the stack grows in). The
// area is this call's own frame, dead once it returns.
[[gnu::noinline]] void write_stack() noexcept {
  std::array<char, kAudioStackReach> area;
  volatile char* bytes = area.data();
  for (std::size_t k = area.size(); k >= kPage; k -= kPage) bytes[k - 1] = 0;
  bytes[0] = 0;
}

void become_audio_thread() noexcept {
  audio_thread = true;
  davud_plugin_guard::set_real_time_thread(true);
  if (stack_ready) return;
  stack_ready = true;
  write_stack();
}

void process_item(StripItem& item, const StripContext& context) {
  const auto& tracks = context.session->tracks;
  if (item.first >= tracks.size()) return;
  strip::process_strip(*context.session, tracks[item.first], *item.second, *context.buses, *context.key_taps,
                       *context.block);
  if (context.after != nullptr) context.after(*item.second, context.block->frames);
}

// Items `first` and `first + 1` (when there is one) side by side, so that a
// processor whose kind takes a twin along runs both strips' blocks in one
// pass; each strip's result is the one it has on its own.
void process_item_pair(std::span<StripItem> items, std::size_t first, const StripContext& context) {
  const auto& tracks = context.session->tracks;
  if (first + 1 >= items.size() || items[first].first >= tracks.size() || items[first + 1].first >= tracks.size()) {
    for (std::size_t i = first; i < std::min(first + 2, items.size()); ++i) process_item(items[i], context);
    return;
  }
  StripItem& a = items[first];
  StripItem& b = items[first + 1];
  strip::process_strip_pair(*context.session, tracks[a.first], *a.second, tracks[b.first], *b.second,
                            *context.buses, *context.key_taps, *context.block);
  if (context.after != nullptr) {
    context.after(*a.second, context.block->frames);
    context.after(*b.second, context.block->frames);
  }
}

// The most strips taken through the parts together; their tracks are found
// once for all the parts (finding one in the session's list is a search).
constexpr std::size_t kStagedStrips = 64;

// One strip after another, part by part: every strip's start, then each
// insert position across the strips, then every strip's end. Run strip by
// strip, the engine's code between one strip's processors and the next
// pushed their code out of the core's cache, and each strip fetched it
// again; position by position, one processor's code serves all the strips
// while it is at hand. Strips of one stage share nothing they write, so
// each strip's result is the one it has when run on its own.
void process_in_stages(std::span<StripItem> items, const StripContext& context) {
  const auto& session = *context.session;
  const strip::BlockCtx& block = *context.block;
  const davud_dsp::Transport transport = strip::block_transport(session, block);
  std::array<strip::TrackStrip, kStagedStrips> group;
  std::size_t next = 0;
  while (next < items.size()) {
    std::size_t count = 0;
    for (; next < items.size() && count < kStagedStrips; ++next) {
      if (items[next].first >= session.tracks.size()) continue;
      group[count++] = {&session.tracks[items[next].first], items[next].second};
    }
    std::size_t positions = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const auto& [track, s] = group[k];
      strip::begin_strip(session, *track, *s, *context.buses, block, transport);
      positions = std::max(positions, strip::insert_positions(*track, *s));
    }
    // Four strips at a time, so that a processor whose kind takes twins
    // along runs their blocks in one pass; then two, and an odd strip out
    // runs alone.
    for (std::size_t position = 0; position < positions; ++position) {
      std::size_t k = 0;
      for (; k + 3 < count; k += 4) {
        strip::run_insert_four(std::span<const strip::TrackStrip, 4>(group.data() + k, 4), *context.key_taps, block,
                               transport, position);
      }
      for (; k + 1 < count; k += 2) {
        strip::run_insert_pair(*group[k].first, *group[k].second, *group[k + 1].first, *group[k + 1].second,
                               *context.key_taps, block, transport, position);
      }
      if (k < count) {
        strip::run_insert(*group[k].first, *group[k].second, *context.key_taps, block, transport, position);
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      const auto& [track, s] = group[k];
      strip::end_strip(session, *track, *s, block);
      if (context.after != nullptr) context.after(*s, block.frames);
    }
  }
}

}  // namespace

void mark_audio_thread() noexcept { become_audio_thread(); }

bool on_audio_thread() noexcept { return audio_thread; }

AudioThreadScope::AudioThreadScope(bool audio) noexcept : saved_(audio_thread) {
  if (audio) {
    become_audio_thread();
  } else {
    audio_thread = false;
    davud_plugin_guard::set_real_time_thread(false);
  }
}

AudioThreadScope::~AudioThreadScope() {
  audio_thread = saved_;
  davud_plugin_guard::set_real_time_thread(saved_);
}

void run_strips(std::span<StripItem> items, const StripContext& context) {
  if (context.session == nullptr || context.buses == nullptr || context.key_taps == nullptr ||
      context.block == nullptr) {
    return;
  }
  if (items.size() <= kSequentialMax || on_audio_thread()) {
    process_in_stages(items, context);
    return;
  }
  // Two strips a task, taken through each insert position together.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (items.size() + 1) / 2, 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        // A pool worker never counts as an audio thread, even
                        // when it ran one before.
                        const AudioThreadScope scope(false);
                        // The same arithmetic as on the thread that handed the work over.
                        const davud_dsp::FlushDenormals flush_denormals;
                        process_item_pair(items, 2 * i, context);
                      }
                    });
}

}  // namespace davud_mix::threads
