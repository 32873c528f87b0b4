/*
 * Words the errors that refuse a print because of a plugin: one check looks its id up in the
 * process guardian's blocked list, the other goes through the slot failures of a print. Both give
 * nothing when there is no reason to refuse, and stop at the first match.
 */
#include "davud/engine/io/print_refusal.h"

#include <string>
#include <utility>

#include "davud/engine/cmd/params.h"
#include "davud/guard_words/set_aside.h"
#include "davud/mix/instances.h"
#include "davud/plugin_guard/guardian.h"

namespace davud_engine::io {

std::optional<EngineError> refused_print(std::string_view command, std::string_view id, std::string_view track) {
  const auto* guardian = davud_plugin_guard::process_guardian();
  // Without a guardian in the process, or for a plugin that is not third-party, there is no list
  // to consult.
  if (guardian == nullptr || !davud_mix::instances::is_third_party(id)) return std::nullopt;
  for (const auto& blocked : guardian->blocked()) {
    if (blocked.id != id) continue;
    return cmd::bad(command, davud_guard_words::refused_print_text(
                                 blocked.name.empty() ? id : std::string_view(blocked.name), track, blocked.reason));
  }
  return std::nullopt;
}

std::optional<EngineError> refused_failed_print(std::string_view command, std::string_view track,
                                                std::span<const davud_mix::SlotTrouble> troubles) {
  for (const auto& trouble : troubles) {
    // Slots without a failure may be in the list and are passed over.
    if (trouble.failure == davud_mix::SlotFailure::None) continue;
    std::string message = "`";
    message.append(trouble.plugin).append("` on ").append(track);
    message.append(trouble.failure == davud_mix::SlotFailure::Threw ? " stopped with an error while processing audio"
                                                                     : " put out invalid audio");
    message.append(": nothing was applied");
    return cmd::bad(command, std::move(message));
  }
  return std::nullopt;
}

}  // namespace davud_engine::io
