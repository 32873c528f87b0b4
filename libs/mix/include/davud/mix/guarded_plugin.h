#pragma once
// A hosted instance whose every call into the other maker's code runs under
// the Guardian: starting it, loading and saving its state and opening its
// editor each under a watch file, its process calls under the calling
// thread's process mark. A crash in any of them names the plug-in and the
// step at the next start.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "davud/dsp/plugin.h"

namespace davud_plugin_guard {
class Guardian;
}

namespace davud_mix::guarded_plugin {

// How long an instance's processing on the audio thread took, summed there
// with two relaxed adds per call, for the window to compare with the audio
// it made: a plug-in that needs more than its share of each cycle is named.
struct CallLoad {
  std::atomic<std::uint64_t> nanos{0};   // time spent in its process calls
  std::atomic<std::uint64_t> frames{0};  // frames those calls processed
};

// The load of an instance guard_plugin made; none for any other.
std::shared_ptr<const CallLoad> load_of(const davud_dsp::Plugin& instance);

// `inner` with every operation passed on and the calls above watched.
std::unique_ptr<davud_dsp::Plugin> guard_plugin(std::unique_ptr<davud_dsp::Plugin> inner,
                                                davud_plugin_guard::Guardian& guardian, std::string id);

}  // namespace davud_mix::guarded_plugin
