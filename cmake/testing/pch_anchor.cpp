// The one source of the targets that exist only to build precompiled headers
// other targets reuse (davud_test_pch, davud_faulty_clap_pch, davud_mended_clap_pch).
