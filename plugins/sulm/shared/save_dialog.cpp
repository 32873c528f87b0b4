/*
 * Asks for a preset name in a modal window that does not block the caller, and saves from the
 * callback that runs once the window is dismissed.
 */
#include "save_dialog.h"

namespace tkv {

void show_save_dialog(juce::Component* associated, PresetStore& presets, std::function<void()> after_close) {
  auto* window = new juce::AlertWindow("Save Preset", "Name for the new user preset:",
                                       juce::MessageBoxIconType::NoIcon, associated);
  window->addTextEditor("name", presets.current_name(), juce::String(), false);
  if (juce::TextEditor* editor = window->getTextEditor("name")) {
    editor->setSelectAllWhenFocused(true);
    editor->moveCaretToEnd();
  }
  window->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
  window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
  // The callback may come after the associated component is gone: then it
  // saves but calls nothing of that component.
  juce::Component::SafePointer<juce::Component> owner(associated);
  // A SafePointer that was null from the start looks like one whose component has since gone; this
  // flag tells them apart.
  const bool has_owner = associated != nullptr;
  // The last argument makes JUCE delete the window on dismissal, after the callback has run, so
  // the captured pointer is still good inside it.
  window->enterModalState(
      true, juce::ModalCallbackFunction::create([window, &presets, owner, has_owner, after_close](int result) {
        if (result == 1) {
          const juce::TextEditor* editor = window->getTextEditor("name");
          (void)presets.save_user(editor != nullptr ? editor->getText() : juce::String());
        }
        if (after_close && (!has_owner || owner != nullptr)) after_close();
      }),
      true);
}

}  // namespace tkv
