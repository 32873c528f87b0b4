#include "davud/ui/widgets/forwarding.h"

#include <map>

namespace davud_ui::shortcuts {

davud_kit::ui::Id forwarded_keys_id() { return davud_kit::ui::derive(0, "davud.forwarded_keys"); }
davud_kit::ui::Id taking_key_id() { return davud_kit::ui::derive(0, "davud-shortcut-taking-key"); }

void forward(davud_kit::ui::Context& kit, const std::vector<ForwardedKey>& keys) {
  kit.memory().update<std::vector<ForwardedKey>>(forwarded_keys_id(),
                                                 [&](std::optional<std::vector<ForwardedKey>> list) {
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

namespace {

// The OS windows that deal with their own keys, by viewport, with the toolkit
// frame each last did.
davud_kit::ui::Id own_key_windows_id() { return davud_kit::ui::derive(0, "davud.shortcuts.away_windows"); }
using OwnKeyWindows = std::map<unsigned, int>;

}  // namespace

void keeps_own_keys(davud_kit::ui::Context& kit, unsigned viewport, int frame) {
  auto windows = kit.memory().get<OwnKeyWindows>(own_key_windows_id()).value_or(OwnKeyWindows{});
  windows[viewport] = frame;
  kit.memory().insert(own_key_windows_id(), std::move(windows));
}

bool keeps_own_keys_at(davud_kit::ui::Context& kit, unsigned viewport, int frame) {
  const auto windows = kit.memory().get<OwnKeyWindows>(own_key_windows_id()).value_or(OwnKeyWindows{});
  const auto seen = windows.find(viewport);
  return seen != windows.end() && seen->second + 1 >= frame;
}

std::optional<std::string> taking_key(davud_kit::ui::Context& kit) {
  return kit.memory().get<std::string>(taking_key_id());
}

}  // namespace davud_ui::shortcuts
