#pragma once
// The brand animations' curve.

namespace davud_ui::brand {

// 1 - (1 - c)^3 with c = x held to 0..1.
double ease_out(double x);

}  // namespace davud_ui::brand
