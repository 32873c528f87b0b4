#pragma once
// /usr/bin/python3's json module as a benchmark peer: one operation on the
// very text our own reader or writer is measured on, timed inside Python so
// that starting the interpreter does not count.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace davud_bench {

// The best of `runs` timings, in seconds, of `operation` (a Python statement
// that sees `text`, the file's text, and `data`, that text parsed); negative
// when python3 could not run it.
inline double python_json_seconds(const std::filesystem::path& file, const std::string& operation, int runs = 5) {
  const auto script_path = file.parent_path() / "time_json.py";
  {
    std::ofstream out(script_path);
    out << "import json,sys,time\n"
           "text=open(sys.argv[1],encoding='utf-8').read()\n"
           "data=json.loads(text)\n"
           "best=1e9\n"
           "for _ in range(" << runs << "):\n"
           "  t=time.perf_counter()\n"
           "  " << operation << "\n"
           "  best=min(best,time.perf_counter()-t)\n"
           "print(best)\n";
  }
  const std::string command = "/usr/bin/python3 '" + script_path.string() + "' '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1.0;
  char buffer[64] = {};
  const bool got = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
  const int status = ::pclose(pipe);
  return got && status == 0 ? std::stod(buffer) : -1.0;
}

// Reports python_json_seconds as the benchmark's manual time, with `bytes`
// of text per iteration.
inline void python_json_peer(benchmark::State& state, const std::filesystem::path& file, const std::string& operation,
                             std::int64_t bytes, int runs = 5) {
  const double seconds = python_json_seconds(file, operation, runs);
  for (auto _ : state) {
    if (seconds < 0) {
      state.SkipWithError("/usr/bin/python3 with its json module is needed for this peer");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

}  // namespace davud_bench
