/*
 * Turns a guarded plugin step into its fixed reason text, and tells whether a given text is one of
 * those reasons.
 */
#include "davud/mix/throw_reasons.h"

#include <algorithm>
#include <array>

namespace davud_mix::throw_reasons {

std::string_view threw_reason(davud_plugin_guard::Step step) noexcept {
  using davud_plugin_guard::Step;
  switch (step) {
    case Step::Load: return kLoadThrew;
    case Step::Editor: return kEditorThrew;
    case Step::Activate: return kActivateThrew;
    case Step::StateLoad: return kStateLoadThrew;
    case Step::StateSave: return kStateSaveThrew;
    case Step::Process: return kProcessThrew;
    case Step::Teardown: return kTeardownThrew;
    case Step::Params: return kParamsThrew;
    case Step::Window: return kWindowThrew;
  }
  return kLoadThrew;
}

bool is_threw_reason(std::string_view reason) noexcept {
  // Compared by content, so order does not matter. A new reason needs a place here as well as in
  // the switch, or it is not recognised.
  constexpr std::array kAll{kLoadThrew,   kStateLoadThrew, kActivateThrew, kStateSaveThrew, kEditorThrew,
                            kProcessThrew, kTeardownThrew,  kParamsThrew,   kWindowThrew};
  return std::ranges::find(kAll, reason) != kAll.end();
}

}  // namespace davud_mix::throw_reasons
