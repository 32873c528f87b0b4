// The stems worker as a program of its own, for tests and benchmarks.
#include <string>
#include <vector>

#include "davud/stems/worker/worker.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--stems-worker") {
    davud_stems::worker::worker(std::span<const std::string>(args).subspan(1));
  }
  return 2;
}
