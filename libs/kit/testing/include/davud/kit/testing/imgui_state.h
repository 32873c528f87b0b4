#pragma once
// For tests only: Dear ImGui's internal declarations, so that a test can
// read the toolkit's own state (a window's content size and scroll limits,
// the hovered or navigated item, the focused window) to check what a pass
// did. The program's code reaches what it needs of them through the kit's
// davud/kit/imgui/ headers; only test targets link davud_kit_testing.

#include <imgui.h>
#include <imgui_internal.h>
