#pragma once
// A hosted instance whose every call into the other maker's code runs under
// the Guardian: starting it, loading and saving its state and opening its
// editor each under a watch file, its process calls under the calling
// thread's process mark. A crash in any of them names the plug-in and the
// step at the next start.

#include <memory>
#include <string>

#include "davud/dsp/plugin.h"

namespace davud_mix::guardian {
class Guardian;
}

namespace davud_mix::guarded_plugin {

// `inner` with every operation passed on and the calls above watched.
std::unique_ptr<davud_dsp::Plugin> guard_plugin(std::unique_ptr<davud_dsp::Plugin> inner, guardian::Guardian& guardian,
                                                std::string id);

}  // namespace davud_mix::guarded_plugin
