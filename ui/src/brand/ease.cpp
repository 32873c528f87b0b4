/*
 * Cubic ease-out with its input clamped to 0..1; 0.5 gives 0.875.
 */
#include "davud/ui/brand/ease.h"

#include <algorithm>

namespace davud_ui::brand {

double ease_out(double x) {
  const double c = std::clamp(x, 0.0, 1.0);
  return 1.0 - (1.0 - c) * (1.0 - c) * (1.0 - c);
}

}  // namespace davud_ui::brand
