#pragma once
// The toolkit window class (ImGuiWindowClass::ClassId) of the windows whose
// OS windows offer no minimise button: the tool windows and the video window.
// The window toolkit reads it on each OS window it shows, and takes a window
// of the class without the toolkit's resize flag as one the user may not
// resize either.

#include <cstdint>

namespace davud_ui::widgets {

inline constexpr std::uint32_t kOwnToolWindowClass = 0xDA0D0001U;

}  // namespace davud_ui::widgets
