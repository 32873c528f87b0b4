#pragma once
// DRAE's factory presets and the constants of its preset store.

#include "preset_store.h"

namespace drae {

const tkv::PresetProduct& preset_product();

}  // namespace drae
