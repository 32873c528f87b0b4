#pragma once
// The strip across the top of the editor: logo and wordmark, previous/next
// preset, the preset name that opens the preset menu, and the edit menu (file
// actions, undo/redo, A/B compare, window size).

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace drae {
class DraeProcessor;
}

namespace drae::ui {

inline constexpr std::array<float, 6> window_sizes{0.6f, 0.75f, 0.85f, 1.0f, 1.15f, 1.3f};

class Header : public juce::Component {
 public:
  struct Icon : public juce::Component, public juce::SettableTooltipClient {
    enum Kind { chevron_left = 0, chevron_right = 1, dots = 2, label = 3 };
    explicit Icon(int kind);
    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent& event) override;
    // A release counts as a click only when the press was not dragged.
    void release(bool dragged);

    int kind;
    bool hovered = false;
    juce::String text;
    std::function<void()> on_click;
  };

  Header(DraeProcessor& processor, std::function<void(float)> on_scale_change);

  // Shows the current preset name, marked "  (B)" while slot B is active.
  void refresh();

  // The two menus as they would open now, and what picking an item does.
  juce::PopupMenu build_preset_menu() const;
  juce::PopupMenu build_edit_menu() const;
  void apply_preset_choice(int id, const juce::StringArray& user_names);
  void apply_edit_choice(int id);

  const Icon& name_icon() const { return name_icon_; }
  Icon& icon(int kind);

  void paint(juce::Graphics& g) override;
  void resized() override;

 private:
  void show_preset_menu();
  void show_edit_menu();

  DraeProcessor& processor_;
  std::function<void(float)> on_scale_change_;
  Icon prev_icon_{Icon::chevron_left};
  Icon next_icon_{Icon::chevron_right};
  Icon name_icon_{Icon::label};
  Icon menu_icon_{Icon::dots};
};

}  // namespace drae::ui
