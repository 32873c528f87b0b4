/*
 * Keeps two values in the toolkit's memory under fixed ids. One is a list of forwarded keys that
 * forward adds to and take_forwarded removes whole; the other is a string that taking_key reads
 * and take_key_for writes.
 */
#include "davud/ui/shortcuts/forwarding.h"

namespace davud_ui::shortcuts {

davud_kit::ui::Id forwarded_keys_id() { return davud_kit::ui::derive(0, "davud.forwarded_keys"); }
davud_kit::ui::Id taking_key_id() { return davud_kit::ui::derive(0, "davud-shortcut-taking-key"); }

void forward(davud_kit::ui::Context& kit, const std::vector<ForwardedKey>& keys) {
  kit.memory().update<std::vector<ForwardedKey>>(forwarded_keys_id(),
                                                 [&](std::optional<std::vector<ForwardedKey>> list) {
                                                   // Appending keeps the keys of earlier calls that
                                                   // nobody has taken yet, in order: a stored [a] and a
                                                   // new [b, c] give [a, b, c]. With nothing stored,
                                                   // the list starts empty.
                                                   std::vector<ForwardedKey> next = list.value_or(
                                                       std::vector<ForwardedKey>{});
                                                   next.insert(next.end(), keys.begin(), keys.end());
                                                   return std::pair{std::move(next), 0};
                                                 });
  // The toolkit draws every viewport each frame, so the main window sees the
  // list in its next frame without a repaint request.
}

std::vector<ForwardedKey> take_forwarded(davud_kit::ui::Context& kit) {
  return kit.memory().take<std::vector<ForwardedKey>>(forwarded_keys_id()).value_or(std::vector<ForwardedKey>{});
}

std::optional<std::string> taking_key(davud_kit::ui::Context& kit) {
  return kit.memory().get<std::string>(taking_key_id());
}

}  // namespace davud_ui::shortcuts
