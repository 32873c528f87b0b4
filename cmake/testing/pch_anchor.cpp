// The one source of davud_test_pch: the target exists to build the
// precompiled headers the test binaries reuse.
