#pragma once
// The docking view's record of the space floating windows are placed in:
// preferred sizes per unit kind and the area they may occupy.

#include <limits>
#include <vector>

namespace davud_kit::docking::surface {

template <class P>
struct PreferredSize {
  P panel{};
  float width = 0.0F;
  float height = 0.0F;
};

template <class P>
struct FloatSpace {
  std::vector<PreferredSize<P>> single;  // a panel floated alone
  std::vector<PreferredSize<P>> group;   // a tab or dock group
  std::vector<PreferredSize<P>> column;  // a dock column
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = std::numeric_limits<float>::infinity();
  float max_x = -std::numeric_limits<float>::infinity();
  float max_y = -std::numeric_limits<float>::infinity();
  bool edge_skips_narrowing = false;  // an edge docking skips the narrowing test
};

}  // namespace davud_kit::docking::surface
