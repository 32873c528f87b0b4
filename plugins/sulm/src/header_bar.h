#pragma once
// The strip across the top of the SULM II editor: preset stepping, the preset
// menu and save dialog, A/B compare and copy, undo and redo, the engine
// settings and the window size, and the engine status line.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tkv {
class TKVAudioProcessor;
}

namespace tkv::ui {

// "idle" before the first set-up, else e.g. "4x  ·  176.4 kHz internal".
juce::String engine_text(int os_exponent, double internal_rate);
// The window-size item (0 to 5) nearest to a scale; ties keep the earlier item.
int size_item_for(float scale);
inline constexpr float window_sizes[6]{0.6f, 0.75f, 0.9f, 1.0f, 1.15f, 1.3f};

class HeaderBar : public juce::Component {
 public:
  HeaderBar(TKVAudioProcessor& processor, std::function<void(float)> on_scale_change);
  ~HeaderBar() override;

  void refresh();
  void paint(juce::Graphics& g) override;
  void resized() override;

  // The preset menu as it would open now (item ids: 1000 + factory index,
  // 3000 + user index, 1 save, 2 delete, 3 show folder, 4 reset).
  juce::PopupMenu build_preset_menu(const juce::StringArray& user_names) const;
  void handle_preset_menu(int result, const juce::StringArray& user_names);
  void switch_ab();
  void copy_ab();
  const juce::String& engine_status() const { return engineText_; }

  juce::TextButton prevButton{"<"}, nextButton{">"}, presetButton, saveButton{"SAVE"}, abButton{"A"},
      copyButton{"A > B"}, undoButton{"UNDO"}, redoButton{"REDO"};
  juce::ComboBox qualityBox, opLevelBox, sizeBox;
  juce::TextButton linPhaseButton{"LIN PHASE"}, noiseButton{"NOISE"}, premiumButton{"PREMIUM"},
      instrumentButton{"INSTRUMENT"}, linkButton{"STEREO LINK"};

 private:
  void show_preset_menu();
  void show_save_dialog();

  TKVAudioProcessor& processor_;
  std::function<void(float)> onScaleChange_;
  std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> qualityAttachment_, opLevelAttachment_;
  std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> linPhaseAttachment_, noiseAttachment_,
      premiumAttachment_, instrumentAttachment_, linkAttachment_;
  juce::String engineText_;
};

}  // namespace tkv::ui
