// The test module's one use of the library it needs: a reference the linker
// keeps, so the module's load fails while the library is missing.
extern "C" int davud_test_needed_answer();

namespace {
[[gnu::used]] int (*const kNeeded)() = &davud_test_needed_answer;
}
