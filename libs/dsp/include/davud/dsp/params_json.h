#pragma once
// JSON forms of parameter descriptions and categories, as they leave the
// process in query replies and stored plug-in lists. A ParamInfo is only
// written; a Category is written as its name and read from the name or from
// an object whose single key is the name.

#include <vector>

#include "davud/dsp/plugin_info.h"
#include "davud/json/codec.h"

template <>
struct davud_json::Codec<davud_dsp::ParamInfo> {
  // {"id", "name", "min", "max", "default", "unit", "taper", "choices"}; the
  // numbers are the 32-bit values widened to 64 bits.
  static void write(Writer& out, const davud_dsp::ParamInfo& value);
};

template <>
struct davud_json::Codec<davud_dsp::Category> {
  static void write(Writer& out, const davud_dsp::Category& value);
  static Result<davud_dsp::Category> read(Reader& in);
};
