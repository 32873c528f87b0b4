/*
 * Records the views that commands leave behind in a bounded back list, emptying the forward list
 * with each new entry.
 */
#include "davud/engine/cmd/view_trail.h"

namespace davud_engine::cmd::navigate {

namespace {
bool is_merging(std::string_view id) {
  return id == "view.scroll" || id == "view.zoom_in" || id == "view.zoom_out" || id == "view.zoom_by";
}
}  // namespace

void ViewTrail::left(std::string_view id, double samples_per_px, std::int64_t scroll) {
  const bool merging = is_merging(id);
  // Five scrolls in a row thus record just the view before the first.
  if (merging && coalescing_) return;
  // Drops the oldest entries down to kMaxBack - 1, making room for the push.
  if (back_.size() >= kMaxBack) back_.erase(back_.begin(), back_.begin() + static_cast<std::ptrdiff_t>(back_.size() - kMaxBack + 1));
  back_.push_back(TrailEntry{samples_per_px, scroll});
  forward_.clear();
  coalescing_ = merging;
}

void ViewTrail::clear() {
  back_.clear();
  forward_.clear();
  coalescing_ = false;
}

}  // namespace davud_engine::cmd::navigate
