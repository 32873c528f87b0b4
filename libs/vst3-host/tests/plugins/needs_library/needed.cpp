// The library the needs-library test module cannot load without.
extern "C" __attribute__((visibility("default"))) int davud_test_needed_answer() { return 42; }
