#pragma once
// Static descriptions of the built-in processors that are listed by the
// registry but described outside their own processor files.

#include "davud/dsp/plugin_info.h"

namespace davud_dsp::builtin_descriptions {


}  // namespace davud_dsp::builtin_descriptions
