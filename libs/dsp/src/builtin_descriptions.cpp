#include "builtin_descriptions.h"

// The descriptions of the built-in processors whose processing is not part
// of this library yet; their parameter tables are fixed here so that
// plugin_info answers for every built-in id.

namespace davud_dsp::builtin_descriptions {

namespace {

PluginInfo describe(const char* id, const char* name, const char* short_name, Category category, bool instrument,
                    std::vector<ParamInfo> params) {
  return PluginInfo{id, name, short_name, std::move(params), category, instrument};
}

}  // namespace

}  // namespace davud_dsp::builtin_descriptions
