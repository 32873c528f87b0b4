#include "davud/mix/threads.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "davud/dsp/flush_denormals.h"
#include "davud/model/session.h"

namespace davud_mix::threads {

namespace threads_detail {

// Per thread: does this thread run real-time audio callbacks?
thread_local bool audio_thread = false;

void process_item(StripItem& item, const StripContext& context) {
  const auto& tracks = context.session->tracks;
  if (item.first >= tracks.size()) return;
  strip::process_strip(*context.session, tracks[item.first], *item.second, *context.buses, *context.key_taps,
                       *context.block);
  if (context.after != nullptr) context.after(*item.second, context.block->frames);
}

}  // namespace threads_detail

void mark_audio_thread() noexcept { threads_detail::audio_thread = true; }

bool on_audio_thread() noexcept { return threads_detail::audio_thread; }

AudioThreadScope::AudioThreadScope(bool audio) noexcept : saved_(threads_detail::audio_thread) {
  threads_detail::audio_thread = audio;
}

AudioThreadScope::~AudioThreadScope() { threads_detail::audio_thread = saved_; }

void run_strips(std::span<StripItem> items, const StripContext& context) {
  if (context.session == nullptr || context.buses == nullptr || context.key_taps == nullptr ||
      context.block == nullptr) {
    return;
  }
  if (items.size() <= kSequentialMax || on_audio_thread()) {
    for (StripItem& item : items) threads_detail::process_item(item, context);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, items.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        // A pool worker never counts as an audio thread, even
                        // when it ran one before.
                        const AudioThreadScope scope(false);
                        // The same arithmetic as on the thread that handed the work over.
                        const davud_dsp::FlushDenormals flush_denormals;
                        threads_detail::process_item(items[i], context);
                      }
                    });
}

}  // namespace davud_mix::threads
