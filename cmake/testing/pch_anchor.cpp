// The one source of the targets that exist only to build precompiled headers
// other targets reuse (davud_test_pch, davud_ui_picture_pch).
