/*
 * Builds the hover text of a control: the ready-made whole text, untranslated here, while the
 * command's key in effect equals text.key, otherwise the translated name, any key in brackets and
 * an optional translated tail.
 */
#include "davud/ui/toolbar/key_hover.h"

#include "davud/ui/i18n/translate.h"
#include "davud/ui/keymap/keymap.h"

namespace davud_ui::toolbar {

std::string keyed_text(const KeyedText& text) {
  const auto key = keymap::key_in_effect(text.command, text.key);
  if (key && *key == text.key) return std::string(text.whole);
  std::string out(i18n::tr(text.name));
  if (key) out += " (" + *key + ")";
  if (!text.after.empty()) out += std::string(text.joint) + std::string(i18n::tr(text.after));
  return out;
}

}  // namespace davud_ui::toolbar
