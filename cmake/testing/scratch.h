#pragma once
// Scratch space of one test process. ctest runs every test case in its own
// process, many at once, so tests that write fixtures under fixed names would
// overwrite each other's files; each process gets a folder of its own
// instead, removed when the process ends normally.

namespace davud_testing {
const char* scratch_dir();
}  // namespace davud_testing
