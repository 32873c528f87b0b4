/*
 * Keeps, per thread, the runs noted for each draw list during one ImGui frame of one context.
 * note_same_run drops the runs of another frame or context before adding; same_runs only compares
 * the stamps, and answers with nothing when they differ.
 */
#include "davud/ui/waveform/same_runs.h"

#include <imgui.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace davud_ui::waveform {

namespace {

// The runs noted, list by list, for the frame they were noted in; a new
// frame empties them (keeping their buffers).
struct Noted {
  const ImGuiContext* context = nullptr;
  int frame = -1;
  std::vector<std::pair<const ImDrawList*, std::vector<SameRun>>> lists;
};

thread_local Noted noted;

}  // namespace

// The span looks into the kept vector, so a later note_same_run for this list can leave it
// dangling.
std::span<const SameRun> same_runs(const ImDrawList& list) {
  if (noted.context != ImGui::GetCurrentContext() || noted.frame != ImGui::GetFrameCount()) return {};
  for (const auto& [owner, runs] : noted.lists) {
    if (owner == &list) return runs;
  }
  return {};
}

void note_same_run(const ImDrawList& list, const SameRun& run) {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  const int frame = ImGui::GetFrameCount();
  if (noted.context != context || noted.frame != frame) {
    // The list pointers stay behind as keys, compared but never followed.
    for (auto& entry : noted.lists) entry.second.clear();
    noted.context = context;
    noted.frame = frame;
  }
  auto it = std::find_if(noted.lists.begin(), noted.lists.end(), [&](const auto& entry) { return entry.first == &list; });
  if (it == noted.lists.end()) it = noted.lists.emplace(noted.lists.end(), &list, std::vector<SameRun>{});
  it->second.push_back(run);
}

}  // namespace davud_ui::waveform
