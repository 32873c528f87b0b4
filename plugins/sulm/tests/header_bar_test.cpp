// The header bar: engine status text, window-size item, A/B through its
// buttons, the preset menu's items and their actions.

#include "editor.h"
#include "header_bar.h"
#include "processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace sulm_header_bar_test {

using tkv::TKVAudioProcessor;
using tkv::ui::HeaderBar;

// Takes the value in the parameter's own unit, such as dB or a choice index, and normalises it
// before notifying. The id must exist.
void set_plain(TKVAudioProcessor& p, const char* id, float value) {
  juce::RangedAudioParameter* parameter = p.apvts.getParameter(id);
  parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
// The inverse of set_plain: it turns the normalised value back into the parameter's own unit.
float plain(TKVAudioProcessor& p, const char* id) {
  juce::RangedAudioParameter* parameter = p.apvts.getParameter(id);
  return parameter->convertFrom0to1(parameter->getValue());
}

// Points HOME at an empty folder for its lifetime, so saving and deleting presets does not touch
// the user's own. Declare it before the processor, so that HOME is already changed when the
// processor is built and is restored only after the processor is gone.
class ScratchHome {
 public:
  ScratchHome() {
    // A std::string cannot be built from a null pointer, so an absent HOME is held as empty text.
    old_ = std::getenv("HOME") == nullptr ? "" : std::getenv("HOME");
    const std::string home = std::string(DAVUD_TEST_TMP) + "/header-home";
    // Presets left by an earlier run would change the menu and the counts checked below.
    juce::File(home).deleteRecursively();
    ::setenv("HOME", home.c_str(), 1);
  }
  ~ScratchHome() { ::setenv("HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(SulmHeaderBar, EngineTextAndWindowSizeItem) {
  const std::string dot = "\xc2\xb7";
  struct Engine {
    int exponent;
    double rate;
    std::string text;
  };
  // The exponent is a power of two, so 2 reads as 4x, and a negative one means that no engine is
  // running, whatever the rate. The rate is already the internal one and is not multiplied again.
  // 384 kHz is shown without a decimal, the lower rates with one.
  for (const Engine& e : {Engine{-1, 192000, "idle"}, Engine{2, 176400, "4x  " + dot + "  176.4 kHz internal"},
                          Engine{1, 96000, "2x  " + dot + "  96.0 kHz internal"},
                          Engine{1, 384000, "2x  " + dot + "  384 kHz internal"},
                          Engine{0, 44100, "1x  " + dot + "  44.1 kHz internal"}})
    EXPECT_EQ(tkv::ui::engine_text(e.exponent, e.rate).toStdString(), e.text);
  struct Size {
    float scale;
    int item;
  };
  // A scale need not match an item exactly: 0.95 and 1.0 both select item 3. An unset scale of 0
  // selects the first item.
  for (const Size s : {Size{0.0f, 0}, Size{0.83f, 2}, Size{0.95f, 3}, Size{0.675f, 0}, Size{1.6f, 5}, Size{1.0f, 3}})
    EXPECT_EQ(tkv::ui::size_item_for(s.scale), s.item) << s.scale;
}

TEST(SulmHeaderBar, StatusFollowsTheProcessor) {
  TKVAudioProcessor processor;
  // No real scale is negative, so -1 shows that the callback has not run.
  float scaled = -1.0f;
  HeaderBar bar(processor, [&scaled](float s) { scaled = s; });
  EXPECT_EQ(bar.engine_status(), "idle");
  EXPECT_EQ(bar.presetButton.getButtonText(), "Default");
  EXPECT_FALSE(bar.undoButton.isEnabled());
  processor.prepareToPlay(44100, 256);
  processor.setCurrentProgram(13);
  // The bar is brought up to date by refresh, which reads the rate and the program from the
  // processor.
  bar.refresh();
  EXPECT_EQ(bar.presetButton.getButtonText(), "Air Only");
  EXPECT_TRUE(bar.engine_status().startsWith("4x"));
  EXPECT_EQ(bar.sizeBox.getSelectedItemIndex(), 0);
  EXPECT_EQ(scaled, -1.0f) << "refresh never calls the scale callback";
  // The synchronous notification runs the callback before the next line, so no message loop is
  // needed here.
  bar.sizeBox.setSelectedItemIndex(4, juce::sendNotificationSync);
  EXPECT_FLOAT_EQ(scaled, 1.15f);
  // Combo box ids start at 1 because 0 means no selection, so id 2 is choice 1, the default
  // quality.
  EXPECT_EQ(bar.qualityBox.getSelectedId(), 2) << "the box shows the parameter's choice";
}

TEST(SulmHeaderBar, ABButtonsSwitchAndCopy) {
  TKVAudioProcessor processor;
  HeaderBar bar(processor, {});
  set_plain(processor, "air", 4);
  bar.abButton.triggerClick();
  // triggerClick only posts the click, and the button acts on it once the message loop runs.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_EQ(bar.abButton.getButtonText(), "B");
  EXPECT_EQ(bar.copyButton.getButtonText(), "B > A");
  // On the first switch B starts with A's settings, so air is still 4.
  EXPECT_FLOAT_EQ(plain(processor, "air"), 4.0f);
  set_plain(processor, "air", -2);
  set_plain(processor, "quality", 0);
  bar.abButton.triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_EQ(bar.abButton.getButtonText(), "A");
  EXPECT_FLOAT_EQ(plain(processor, "air"), 4.0f);
  // Quality is left out of the A/B settings: the 0 chosen while B was active stays after going
  // back to A, whereas air returns to 4.
  EXPECT_FLOAT_EQ(plain(processor, "quality"), 0.0f);
  bar.copyButton.triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  bar.abButton.triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  // Without the copy, B would bring back its own air of -2.
  EXPECT_FLOAT_EQ(plain(processor, "air"), 4.0f) << "B holds A's settings after a copy";
}

TEST(SulmHeaderBar, PresetMenuItemsAndActions) {
  ScratchHome home;
  TKVAudioProcessor processor;
  HeaderBar bar(processor, {});
  juce::PopupMenu menu = bar.build_preset_menu({});
  juce::StringArray top;
  int separators = 0;
  // Starts as true so that a missing delete item fails the check below.
  bool delete_enabled = true;
  for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
    const juce::PopupMenu::Item& item = it.getItem();
    if (item.isSeparator) ++separators;
    else top.add(item.text);
    if (item.itemID == 2) delete_enabled = item.isEnabled;
  }
  EXPECT_EQ(top, juce::StringArray({"Init", "Vocal", "Instruments", "Drums", "Bus", "Utility", "Save As...",
                                    "Delete \"Default\"", "Show Preset Folder", "Reset to Default"}));
  EXPECT_EQ(separators, 1);
  EXPECT_FALSE(delete_enabled);

  // Factory presets have ids from 1000 upwards in program order, so 1009 loads program 9.
  bar.handle_preset_menu(1000 + 9, {});
  EXPECT_EQ(processor.preset_store.current_name(), "Kick - Body & Click");
  EXPECT_EQ(bar.presetButton.getButtonText(), "Kick - Body & Click");
  ASSERT_TRUE(processor.preset_store.save_user("Kick - Body & Click"));
  // The same list of names builds the menu and is passed to the handler, because a user item's id
  // is only a position in that list.
  const juce::StringArray users = processor.preset_store.user_preset_names();
  menu = bar.build_preset_menu(users);
  int ticked = 0;
  // The second argument makes the iterator enter the submenus, where the preset items are.
  for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();) {
    const juce::PopupMenu::Item& item = it.getItem();
    if (item.isTicked) ++ticked;
    if (item.itemID == 2) {
      EXPECT_TRUE(item.isEnabled);
    }
  }
  EXPECT_EQ(ticked, 2) << "the factory item and the user item of that name";
  set_plain(processor, "air", 7);
  bar.handle_preset_menu(4, users);
  EXPECT_FLOAT_EQ(plain(processor, "air"), 0.0f);
  EXPECT_EQ(processor.preset_store.current_name(), "Default");
  // User presets count from 3000, so this loads the first name in the list.
  bar.handle_preset_menu(3000, users);
  EXPECT_EQ(processor.preset_store.current_name(), "Kick - Body & Click");
  // Item 2 deletes the current user preset, after which the processor is back on the default. The
  // copied list still holds the deleted name.
  bar.handle_preset_menu(2, users);
  EXPECT_TRUE(processor.preset_store.user_preset_names().isEmpty());
  EXPECT_EQ(processor.preset_store.current_name(), "Default");
  bar.handle_preset_menu(3005, users);  // out of the copied list: nothing
  EXPECT_EQ(processor.preset_store.current_name(), "Default");
}

}  // namespace sulm_header_bar_test
