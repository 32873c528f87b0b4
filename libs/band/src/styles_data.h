/*
 * Declares the accessor through which the style lookups reach the catalogue.
 */
#pragma once
#include <vector>

#include "davud/band/styles.h"

namespace davud_band::styles::styles_data {
const std::vector<Style>& catalogue();
}
