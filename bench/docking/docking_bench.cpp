/*
 * Measures docking layout operations and workspace JSON at large sizes, each beside a peer doing
 * comparable work on the same data. A recursive builder makes the panel trees: one 4000-panel tree
 * feeds the apply and copy runs, while hundreds of small trees become floating windows in a single
 * JSON text. That text is built once, on first use, and shared by the read, write, nlohmann and
 * Python runs. Each benchmark prepares its input before its loop, so setup stays out of the
 * timing.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/json/codec.h"
#include "davud_bench/python_json_peer.h"
#include "davud/kit/docking/apply.h"
#include "davud/kit/docking/workspace.h"

namespace docking_bench {

namespace dm = davud_kit::docking::model;
namespace dw = davud_kit::docking::workspace;
using Id = std::uint32_t;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;

// Halves the count at each level and numbers leaves left to right, so ids run from first without
// gaps: balanced(0, 5) splits into ids 0-1 and 2-4. Depth grows with log2 of count, about 12
// levels for 4000. The count must be at least 1, since zero never reaches the base case.
dm::Node<Id> balanced(Id first, std::size_t count) {
  if (count == 1) return dm::Node<Id>(dm::Tabs<Id>{{first}, 0});
  const std::size_t left = count / 2;
  return dm::Node<Id>(dm::Split<Id>{SplitAxis::Vertical, SplitSize::ratio(0.5F), balanced(first, left),
                                    balanced(first + static_cast<Id>(left), count - left)});
}

// 4000 single-panel leaves: close to the node and panel limits.
dm::Layout<Id> big_layout() { return dm::Layout<Id>{balanced(0, 4000), {}}; }

void BM_apply_activate_at_limits(benchmark::State& state) {
  dm::Layout<Id> layout = big_layout();
  for (auto _ : state) {
    // Panel 3999 is the last leaf, at the far right end of the tree.
    auto done = dm::apply(layout, dm::Action<Id>{dm::Action<Id>::Activate{3999}});
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(BM_apply_activate_at_limits);

void BM_peer_deep_copy_at_limits(benchmark::State& state) {
  const dm::Layout<Id> layout = big_layout();
  for (auto _ : state) {
    // The copy dies at the end of each pass, so freeing the tree is timed along with copying it.
    dm::Layout<Id> copy = layout;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_peer_deep_copy_at_limits);

void BM_apply_all_batch_at_limits(benchmark::State& state) {
  dw::Workspace<Id> workspace;
  workspace.layout = big_layout();
  const dm::PermissionFunction<Id> all = [](const Id&) { return dm::Permissions{}; };
  for (auto _ : state) {
    // The batch is moved into apply_all, so every pass needs a new one and its construction is
    // part of the measured time. Order matters: panel 10 is closed before it is opened again.
    std::vector<dm::Action<Id>> batch{dm::Action<Id>{dm::Action<Id>::Close{10}},
                                      dm::Action<Id>{dm::Action<Id>::Open{10, Id{11}}}};
    auto done = dw::apply_all(workspace, std::move(batch), all);
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(BM_apply_all_batch_at_limits);

// About 4 MiB of workspace text: many floating windows.
std::string make_workspace_text() {
  dw::Workspace<Id> workspace;
  // Window i takes ids 16i to 16i+15, so no panel id repeats across windows; the 540 windows cover
  // 0 to 8639.
  for (Id i = 0; workspace.layout.floating.size() < 540; ++i) {
    workspace.layout.floating.push_back(dm::new_floating(balanced(i * 16, 16), davud_kit::docking::Rect{1.5F, 2.25F, 300, 200}));
  }
  return davud_json::to_text(workspace);
}

const std::string& workspace_text() {
  // A function-local static is initialised once, even with concurrent callers, and later calls
  // return the same string.
  static const std::string text = make_workspace_text();
  return text;
}

void BM_workspace_read(benchmark::State& state) {
  const std::string text = workspace_text();
  for (auto _ : state) {
    auto read = davud_json::from_text<dw::Workspace<Id>>(text);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_workspace_read)->Unit(benchmark::kMillisecond);

void BM_peer_nlohmann_parse(benchmark::State& state) {
  const std::string text = workspace_text();
  for (auto _ : state) {
    auto value = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_peer_nlohmann_parse)->Unit(benchmark::kMillisecond);

void BM_workspace_write(benchmark::State& state) {
  // Parsed once before the loop, so the timing covers serialising only.
  const auto workspace = davud_json::from_text<dw::Workspace<Id>>(workspace_text());
  for (auto _ : state) {
    std::string text = davud_json::to_text(*workspace);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_workspace_write)->Unit(benchmark::kMillisecond);

void BM_peer_nlohmann_dump(benchmark::State& state) {
  const auto value = nlohmann::ordered_json::parse(workspace_text());
  for (auto _ : state) {
    std::string text = value.dump(2);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_peer_nlohmann_dump)->Unit(benchmark::kMillisecond);

// The same text read and written by /usr/bin/python3's json module.
void python_peer(benchmark::State& state, const std::string& operation) {
  const auto dir = std::filesystem::temp_directory_path() / "davud_docking_bench";
  std::filesystem::create_directories(dir);
  const auto path = dir / "workspace.json";
  {
    // The inner scope closes the stream, which flushes the text to disk before Python opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out << workspace_text();
  }
  davud_bench::python_json_peer(state, path, operation, static_cast<std::int64_t>(workspace_text().size()));
}

void BM_peer_python_json_loads(benchmark::State& state) { python_peer(state, "json.loads(text)"); }
// With manual time, the result is the time handed to the state rather than the library's own
// clock.
BENCHMARK(BM_peer_python_json_loads)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_peer_python_json_dumps(benchmark::State& state) { python_peer(state, "json.dumps(data, indent=2)"); }
BENCHMARK(BM_peer_python_json_dumps)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace docking_bench
