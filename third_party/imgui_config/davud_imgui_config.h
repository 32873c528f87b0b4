// Build settings of the program's Dear ImGui, named by IMGUI_USER_CONFIG so the
// library's own files stay as they were released.
#pragma once

// Waveforms and long lists easily pass 65,536 vertices in one draw list.
#define ImDrawIdx unsigned int

// Only the current interface: an outdated call fails to compile.
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS

// Glyphs are rasterised by FreeType (hinting and scalable fonts).
#define IMGUI_ENABLE_FREETYPE

// Characters beyond the first 65,536 (the treble clef, emoji in names) are
// single code points, not surrogate pairs.
#define IMGUI_USE_WCHAR32
