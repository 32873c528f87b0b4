// The misbehaviours a copy of the test module has for good, whatever the
// environment says, or null: the one definition each copy compiles of its
// own (built_in.cpp) beside the module's code, which is compiled once for
// every copy. Hidden, so that copies loaded into one process never share it.
#pragma once

namespace test_vst3 {

[[gnu::visibility("hidden")]] extern const char* const kBuiltInMisbehaviours;

}  // namespace test_vst3
