// Finding a command by id: the table's index against a walk of the rows in
// table order (the peer), for ids spread over the whole table and for a miss.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "davud/engine/cmd/command.h"

namespace lookup_bench_detail {

namespace cmd = davud_engine::cmd;

// Every 17th id of the table, so early, middle and late rows all take part.
std::vector<std::string> sample_ids() {
  std::vector<std::string> ids;
  const auto table = cmd::command_specs();
  for (std::size_t i = 0; i < table.size(); i += 17) ids.emplace_back(table[i].id);
  ids.emplace_back("band.ask");        // the last row
  ids.emplace_back("view.zoom_inn");   // no such row
  return ids;
}

void BM_FindCommandIndexed(benchmark::State& state) {
  const auto ids = sample_ids();
  for (auto _ : state) {
    for (const auto& id : ids) benchmark::DoNotOptimize(cmd::find_command(id));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_FindCommandIndexed);

void BM_FindCommandLinearScan(benchmark::State& state) {
  const auto ids = sample_ids();
  const auto table = cmd::command_specs();
  for (auto _ : state) {
    for (const auto& id : ids) benchmark::DoNotOptimize(cmd::find_command_linear(table, id));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_FindCommandLinearScan);

}  // namespace lookup_bench_detail
