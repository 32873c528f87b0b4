/*
 * Builds the header strip's controls, connects them to the processor and paints the captions
 * around them. State travels in two ways: the quality, level and toggle controls are tied to the
 * parameter tree by attachments, while the preset name, A/B slot, undo state, engine text and
 * window size are pulled from the processor by refresh(). Handlers that change the preset or the
 * A/B slot therefore end with a refresh(). The preset menu is built and handled by a pair of
 * methods that must agree on item ids and be given the same list of user names.
 */
#include "header_bar.h"

#include "ab_compare.h"
#include "factory_presets.h"
#include "look.h"
#include "processor.h"
#include "save_dialog.h"

#include <cmath>

namespace tkv::ui {

// A negative exponent stands for "not set up yet". Otherwise the factor is a power of two:
// exponent 2 and 176400 Hz give 1 << 2 = 4 and "176.4", so the text starts with "4x". Below 100
// kHz the rate is forced to one decimal, so 96000 Hz reads "96.0".
juce::String engine_text(int os_exponent, double internal_rate) {
  if (os_exponent < 0) return "idle";
  const double khz = internal_rate / 1000.0;
  const juce::String rate = internal_rate < 100000.0 ? juce::String(khz, 1) : juce::String(khz);
  return juce::String(1 << os_exponent) + "x  " + juce::String(juce::CharPointer_UTF8("\xc2\xb7")) + "  " + rate +
         " kHz internal";
}

// The search starts from item 3 (100%) and moves only to a strictly nearer size. For 1.1 the first
// distance is 0.1, item 4 (1.15) cuts it to 0.05 and item 5 is farther, so the result is 4. A NaN
// scale fails each comparison and leaves 3.
int size_item_for(float scale) {
  int held = 3;
  for (int i = 0; i < 6; ++i)
    if (std::abs(window_sizes[i] - scale) < std::abs(window_sizes[held] - scale)) held = i;
  return held;
}

HeaderBar::HeaderBar(TKVAudioProcessor& processor, std::function<void(float)> on_scale_change)
    : processor_(processor), onScaleChange_(std::move(on_scale_change)) {
  for (juce::TextButton* b : {&prevButton, &nextButton, &presetButton, &saveButton, &abButton, &copyButton,
                              &undoButton, &redoButton, &linPhaseButton, &noiseButton, &premiumButton,
                              &instrumentButton, &linkButton})
    addAndMakeVisible(*b);
  prevButton.onClick = [this] {
    processor_.preset_store.step(-1);
    refresh();
  };
  nextButton.onClick = [this] {
    processor_.preset_store.step(+1);
    refresh();
  };
  presetButton.onClick = [this] { show_preset_menu(); };
  saveButton.onClick = [this] { show_save_dialog(); };
  abButton.onClick = [this] { switch_ab(); };
  copyButton.onClick = [this] { copy_ab(); };
  // undo() and redo() return false when there is nothing to do, which needs no handling here.
  undoButton.onClick = [this] { (void)processor_.undo_manager.undo(); };
  redoButton.onClick = [this] { (void)processor_.undo_manager.redo(); };

  prevButton.setTooltip("Previous preset");
  nextButton.setTooltip("Next preset");
  saveButton.setTooltip("Save the current settings as a user preset");
  abButton.setTooltip("A/B compare: switch between two complete settings");
  copyButton.setTooltip("Copy the current settings into the other A/B slot");
  qualityBox.setTooltip("Oversampling: Eco >= 88 kHz, High >= 176 kHz, Ultra >= 352 kHz internal rate");
  linPhaseButton.setTooltip("Linear-phase oversampling filters (adds latency, no phase shift)");
  opLevelBox.setTooltip("Operating level: dBu that 0 dBFS represents (sets how hard the analog stages are driven)");
  noiseButton.setTooltip(
      "Model the analog noise floor from the published figures (EIN -126.8 dBu; the hiss rises with mic gain)");
  sizeBox.setTooltip("Window size");
  premiumButton.setTooltip(
      "Premium input: step-up transformer on the mic input (about +14 dB of gain, core colour at high levels)");
  instrumentButton.setTooltip("Instrument/Line for the LINE/INST input: lit = high-impedance instrument (0 to +35 "
                              "dB), off = line (-12 to +22 dB)");
  linkButton.setTooltip("Compressor link: both channels share one control signal");

  // Ids start at 1 because JUCE reserves 0 for "nothing selected". The lists must be filled before
  // the attachments below are made, since an attachment picks the item for the parameter's current
  // value as it is constructed.
  qualityBox.addItemList({"OS  Eco", "OS  High", "OS  Ultra"}, 1);
  opLevelBox.addItemList({"+18 dBu", "+20 dBu", "+22 dBu", "+24 dBu"}, 1);
  sizeBox.addItemList({"60%", "75%", "90%", "100%", "115%", "130%"}, 1);
  for (juce::ComboBox* box : {&qualityBox, &opLevelBox, &sizeBox}) addAndMakeVisible(*box);

  using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
  using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
  juce::AudioProcessorValueTreeState& tree = processor_.apvts;
  qualityAttachment_ = std::make_unique<ComboAttachment>(tree, "quality", qualityBox);
  opLevelAttachment_ = std::make_unique<ComboAttachment>(tree, "opLevel", opLevelBox);
  // Without setClickingTogglesState() a click would not flip the button's toggle state, which is
  // what the attachment passes on to the parameter. The lambda holds the tree by reference and is
  // used only inside this constructor.
  const auto toggle = [&tree](juce::TextButton& button, const char* id) {
    button.setClickingTogglesState(true);
    return std::make_unique<ButtonAttachment>(tree, id, button);
  };
  linPhaseAttachment_ = toggle(linPhaseButton, "linPhase");
  noiseAttachment_ = toggle(noiseButton, "noise");
  premiumAttachment_ = toggle(premiumButton, "premium");
  instrumentAttachment_ = toggle(instrumentButton, "instrument");
  linkAttachment_ = toggle(linkButton, "link");

  // The item index goes straight into window_sizes, so the list above and that array must keep the
  // same order and length: "75%" is index 1 and sends 0.75. The index is -1 when nothing is
  // selected, and calling an empty std::function would throw, hence both checks.
  sizeBox.onChange = [this] {
    const int index = sizeBox.getSelectedItemIndex();
    if (index >= 0 && onScaleChange_) onScaleChange_(window_sizes[index]);
  };
  refresh();
}

// Members are destroyed in reverse order of declaration, so the attachments detach before the
// boxes and buttons they listen to are gone. Keep them declared after the controls.
HeaderBar::~HeaderBar() = default;

void HeaderBar::refresh() {
  presetButton.setButtonText(processor_.preset_store.current_name());
  const bool is_b = processor_.compare.is_b;
  abButton.setButtonText(is_b ? "B" : "A");
  copyButton.setButtonText(is_b ? "B > A" : "A > B");
  undoButton.setEnabled(processor_.undo_manager.canUndo());
  redoButton.setEnabled(processor_.undo_manager.canRedo());
  const juce::String text = engine_text(processor_.os_exponent.load(), processor_.internal_rate.load());
  // Only the engine text is painted by this component itself, so a repaint of the strip is
  // requested only when that text changes; repeated calls stay cheap.
  if (text != engineText_) {
    engineText_ = text;
    repaint();
  }
  // dontSendNotification keeps this from running sizeBox.onChange, which would report the scale
  // just read back as a new choice by the user. A scale between two sizes shows the nearest item.
  sizeBox.setSelectedItemIndex(size_item_for(processor_.ui_scale.load()), juce::dontSendNotification);
}

void HeaderBar::switch_ab() {
  ab_switch(processor_.apvts, processor_.compare, ab_fixed_parameter_ids);
  refresh();
}

void HeaderBar::copy_ab() { ab_copy(processor_.apvts, processor_.compare); }

// Categories become submenus in the order they first appear in the factory list. An item's id
// carries its index in the whole list, not its place in the submenu, so factory preset 5 is 1005
// wherever it is shown. Ticks go by name, and Delete is enabled only when the current name is in
// user_names.
juce::PopupMenu HeaderBar::build_preset_menu(const juce::StringArray& user_names) const {
  const PresetStore& store = processor_.preset_store;
  const juce::String current = store.current_name();
  const auto factory = store.factory_presets();
  juce::StringArray categories;
  for (const FactoryPreset& preset : factory)
    if (!categories.contains(preset.category)) categories.add(preset.category);
  juce::PopupMenu menu;
  for (const juce::String& category : categories) {
    juce::PopupMenu sub;
    for (std::size_t i = 0; i < factory.size(); ++i)
      if (category == factory[i].category)
        sub.addItem(1000 + static_cast<int>(i), factory[i].name, true, current == factory[i].name);
    menu.addSubMenu(category, sub, true);
  }
  if (!user_names.isEmpty()) {
    menu.addSeparator();
    menu.addSectionHeader("USER");
    for (int i = 0; i < user_names.size(); ++i) menu.addItem(3000 + i, user_names[i], true, user_names[i] == current);
  }
  menu.addSeparator();
  menu.addItem(1, "Save As...");
  menu.addItem(2, "Delete \"" + current + "\"", user_names.contains(current), false);
  menu.addItem(3, "Show Preset Folder");
  menu.addItem(4, "Reset to Default");
  return menu;
}

void HeaderBar::handle_preset_menu(int result, const juce::StringArray& user_names) {
  PresetStore& store = processor_.preset_store;
  // Ranges are tested from the highest down, so 3002 loads user_names[2] and 1005 loads factory
  // preset 5; factory ids must stay below 3000. A dismissed menu returns 0, matches no branch and
  // only refreshes.
  if (result >= 3000) {
    (void)store.load_user(user_names[result - 3000]);
  } else if (result >= 1000) {
    store.load_factory(result - 1000);
  } else if (result == 1) {
    show_save_dialog();
  } else if (result == 2) {
    store.delete_user();
  } else if (result == 3) {
    const juce::File folder = store.user_preset_folder();
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory()) (void)folder.startAsProcess();
  } else if (result == 4) {
    store.reset_to_defaults();
    store.set_current_name("Default");
  }
  refresh();
}

void HeaderBar::show_preset_menu() {
  const juce::StringArray users = processor_.preset_store.user_preset_names();
  const juce::Component::SafePointer<HeaderBar> self(this);
  // The menu call returns at once and the callback runs later, when the header may already be
  // deleted; the SafePointer is then null. The callback keeps its own copy of the names, so an id
  // still points at the name that was shown even if the folder changes while the menu is open.
  build_preset_menu(users).showMenuAsync(
      juce::PopupMenu::Options().withTargetComponent(&presetButton).withMinimumWidth(presetButton.getWidth()),
      [self, users](int result) {
        if (self != nullptr) self->handle_preset_menu(result, users);
      });
}

void HeaderBar::show_save_dialog() {
  const juce::Component::SafePointer<HeaderBar> self(this);
  // The tkv:: prefix is required: inside the class the plain name finds the member function, which
  // takes no arguments.
  tkv::show_save_dialog(this, processor_.preset_store, [self] {
    if (self != nullptr) self->refresh();
  });
}

void HeaderBar::paint(juce::Graphics& g) {
  g.setColour(colours::text);
  g.setFont(fonts::bold(19.0f).withExtraKerningFactor(0.16f));
  g.drawText("SULM II", juce::Rectangle<int>(22, 0, 120, 46), juce::Justification::centredLeft, false);
  // The title is measured so that the subtitle starts 12 pixels after its real end: a title 90
  // pixels wide puts the subtitle at x = 22 + 90 + 12 = 124.
  juce::GlyphArrangement glyphs;
  glyphs.addLineOfText(g.getCurrentFont(), "SULM II", 0.0f, 0.0f);
  const int tw = static_cast<int>(glyphs.getBoundingBox(0, -1, true).getWidth());
  g.setColour(colours::textDim);
  g.setFont(fonts::semiBold(11.0f).withExtraKerningFactor(0.34f));
  g.drawText("CHANNEL STRIP", juce::Rectangle<int>(22 + tw + 12, 0, 200, 46), juce::Justification::centredLeft,
             false);
  g.setFont(fonts::medium(10.5f).withExtraKerningFactor(0.06f));
  g.drawText("ENGINE  " + engineText_, juce::Rectangle<int>(974, 31, 260, 12), juce::Justification::centredLeft,
             false);
  g.setColour(juce::Colour(0xff23262a));
  // The dividers stand in the gaps between control groups laid out in resized(), for example x =
  // 960 between REDO, which ends at 956, and the quality box at 972. Move them together.
  for (const int x : {410, 960, 1366}) g.fillRect(x, 10, 1, 26);
}

// Positions are fixed and ignore the component's own size, so the strip needs a width of at least
// 1656 (1560 + 96) to show the last button. The upper row ends at y = 29, which leaves room for
// the engine text painted at y = 31.
void HeaderBar::resized() {
  prevButton.setBounds(424, 10, 28, 26);
  presetButton.setBounds(456, 10, 232, 26);
  nextButton.setBounds(692, 10, 28, 26);
  saveButton.setBounds(728, 10, 56, 26);
  abButton.setBounds(792, 10, 30, 26);
  copyButton.setBounds(826, 10, 46, 26);
  undoButton.setBounds(878, 10, 38, 26);
  redoButton.setBounds(918, 10, 38, 26);
  qualityBox.setBounds(972, 5, 96, 24);
  linPhaseButton.setBounds(1072, 5, 72, 24);
  opLevelBox.setBounds(1148, 5, 86, 24);
  noiseButton.setBounds(1238, 5, 50, 24);
  sizeBox.setBounds(1292, 5, 60, 24);
  premiumButton.setBounds(1380, 5, 80, 24);
  instrumentButton.setBounds(1464, 5, 92, 24);
  linkButton.setBounds(1560, 5, 96, 24);
}

}  // namespace tkv::ui
