#pragma once
// Why a plug-in of another maker was set aside when one of its calls threw:
// an exception out of the other maker's code is caught where the host called
// it, and the plug-in is set aside at once, with the step it was in, like a
// plug-in that stopped answering.

#include <string_view>

#include "davud/plugin_guard/guardian.h"

namespace davud_mix::throw_reasons {

inline constexpr std::string_view kLoadThrew = "This plug-in failed with an error while it was being loaded";
inline constexpr std::string_view kStateLoadThrew = "This plug-in failed with an error while it was loading its state";
inline constexpr std::string_view kActivateThrew =
    "This plug-in failed with an error while it was starting to process audio";
inline constexpr std::string_view kStateSaveThrew = "This plug-in failed with an error while it was saving its state";
inline constexpr std::string_view kEditorThrew = "This plug-in failed with an error while it was opening its window";
inline constexpr std::string_view kProcessThrew = "This plug-in failed with an error while it was processing audio";
inline constexpr std::string_view kTeardownThrew = "This plug-in failed with an error while it was shutting down";
inline constexpr std::string_view kParamsThrew =
    "This plug-in failed with an error while it was handling its parameters";
inline constexpr std::string_view kWindowThrew = "This plug-in failed with an error while it was updating its window";

// The reason told for a call of this step that threw.
std::string_view threw_reason(davud_plugin_guard::Step step) noexcept;
// True for the reasons above.
bool is_threw_reason(std::string_view reason) noexcept;

}  // namespace davud_mix::throw_reasons
