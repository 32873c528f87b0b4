// g++ traces floating comparisons too, and libFuzzer's runtime has no hooks
// for them: every fuzz target links these empty ones. They are weak, so a
// target that defines its own keeps those.

extern "C" __attribute__((weak)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((weak)) void __sanitizer_cov_trace_cmpd(double, double) {}
