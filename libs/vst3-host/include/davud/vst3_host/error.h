#pragma once
// The errors of the VST3 host, with their display texts.

#include <string_view>

#include "davud/dsp/host_error.h"

namespace davud_vst3_host {

struct Vst3Format {
  static constexpr std::string_view name = "VST3";
};

using Vst3Error = davud_dsp::HostError<Vst3Format>;

}  // namespace davud_vst3_host
