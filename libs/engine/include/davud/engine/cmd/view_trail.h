#pragma once
// The view trail: the views (zoom factor and scroll position) that the user
// left behind, for "Previous View" and "Next View". In memory only.

#include <cstdint>
#include <string_view>
#include <vector>

namespace davud_engine::cmd::navigate {

struct TrailEntry {
  double samples_per_px = 0.0;
  std::int64_t scroll = 0;

  friend bool operator==(const TrailEntry&, const TrailEntry&) = default;
};

class ViewTrail {
 public:
  static constexpr std::size_t kMaxBack = 32;

  // Records the view that the view-only command `id` left behind. A run of
  // zoom and scroll steps ("view.scroll", "view.zoom_in", "view.zoom_out",
  // "view.zoom_by") records only the view from before its first step.
  void left(std::string_view id, double samples_per_px, std::int64_t scroll);
  // Empties both lists and clears the coalescing mark.
  void clear();
  // Ends a run of zoom and scroll steps: the next one records again.
  void clear_coalescing() { coalescing_ = false; }

  const std::vector<TrailEntry>& back() const { return back_; }
  const std::vector<TrailEntry>& forward() const { return forward_; }
  std::vector<TrailEntry>& back_mut() { return back_; }
  std::vector<TrailEntry>& forward_mut() { return forward_; }
  bool coalescing() const { return coalescing_; }

 private:
  std::vector<TrailEntry> back_;     // oldest first
  std::vector<TrailEntry> forward_;  // most recent last
  bool coalescing_ = false;
};

}  // namespace davud_engine::cmd::navigate
