// One copy's built-in misbehaviours: DAVUD_TEST_VST3_BUILT_IN where it was
// built with them, else none.
#include "built_in.h"

namespace test_vst3 {

#ifdef DAVUD_TEST_VST3_BUILT_IN
constinit const char* const kBuiltInMisbehaviours = DAVUD_TEST_VST3_BUILT_IN;
#else
constinit const char* const kBuiltInMisbehaviours = nullptr;
#endif

}  // namespace test_vst3
