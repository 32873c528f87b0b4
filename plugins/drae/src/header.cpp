/*
 * Draws the plugin's header strip and turns clicks on its four icons into preset, undo, A/B and
 * window size commands. The arrows step the preset directly, while the name and the dots open a
 * menu. Each menu has a build method that encodes choices as item ids and an apply method that
 * decodes them, so the two must change together. The preset name and compare state live in the
 * processor, and refresh() copies them into the label after a command.
 */
#include "header.h"

#include "ab_compare.h"
#include "artwork.h"
#include "processor.h"
#include "save_dialog.h"
#include "ui_kit.h"

#include <cmath>

namespace drae::ui {

namespace {

// Parameters that stay put when the A/B slot changes.
constexpr std::array<const char*, 2> fixed_ids{"bypass", "listen"};

// Ids start at 1 because a popup menu reports 0 when it is dismissed. Window sizes take 50 plus
// their index, so new commands must stay below 50.
enum EditItem { save_as = 1, delete_current = 2, show_folder = 3, reset = 4, undo = 5, redo = 6, ab_copy = 7,
                ab_switch = 8, first_size = 50 };

}  // namespace

// ---------------------------------------------------------------- Icon

Header::Icon::Icon(int kind_) : kind(kind_) { setMouseCursor(juce::MouseCursor::PointingHandCursor); }

void Header::Icon::paint(juce::Graphics& g) {
  const auto centre = getLocalBounds().toFloat().getCentre();
  const float cx = centre.x, cy = centre.y;
  const juce::Colour idle(0xFF808288), lit(0xFFEEECE8);
  switch (kind) {
    case chevron_left:
    case chevron_right: {
      // The sign mirrors one shape: with 1 the tip lies 2 px left of centre and the arms open to
      // the right, with -1 the reverse.
      const float d = kind == chevron_left ? 1.0f : -1.0f;
      juce::Path chevron;
      chevron.startNewSubPath(cx + 2.0f * d, cy - 6.5f);
      chevron.lineTo(cx - 2.0f * d, cy);
      chevron.lineTo(cx + 2.0f * d, cy + 6.5f);
      g.setColour(hovered ? lit : idle);
      g.strokePath(chevron, juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
      break;
    }
    case dots:
      g.setColour(hovered ? lit : idle);
      for (const float dx : {-6.5f, 0.0f, 6.5f}) g.fillEllipse(cx + dx - 1.8f, cy - 1.8f, 3.6f, 3.6f);
      break;
    case label:
      g.setColour(hovered ? lit : juce::Colour(0xFFD6D6D8));
      g.setFont(fonts::medium(14.0f));
      // A long name is kept on one line and squeezed to no less than 80 % of its width before it
      // is shortened.
      g.drawFittedText(text, getLocalBounds(), juce::Justification::centred, 1, 0.8f);
      break;
    default:
      break;
  }
}

void Header::Icon::mouseEnter(const juce::MouseEvent&) {
  hovered = true;
  repaint();
}

void Header::Icon::mouseExit(const juce::MouseEvent&) {
  hovered = false;
  repaint();
}

// A press that turned into a drag does not count as a click.
void Header::Icon::mouseUp(const juce::MouseEvent& event) { release(event.mouseWasDraggedSinceMouseDown()); }

void Header::Icon::release(bool dragged) {
  // Calling an empty std::function would throw, so an icon without a handler ignores the click.
  if (!dragged && on_click) on_click();
}

// ---------------------------------------------------------------- Header

Header::Header(DraeProcessor& processor, std::function<void(float)> on_scale_change)
    : processor_(processor), on_scale_change_(std::move(on_scale_change)) {
  for (Icon* icon : {&prev_icon_, &next_icon_, &name_icon_, &menu_icon_}) addAndMakeVisible(*icon);
  // Capturing this is fine here because the icons are members and cannot outlive the header.
  prev_icon_.on_click = [this] {
    processor_.presets.step(-1);
    refresh();
  };
  next_icon_.on_click = [this] {
    processor_.presets.step(1);
    refresh();
  };
  name_icon_.on_click = [this] { show_preset_menu(); };
  menu_icon_.on_click = [this] { show_edit_menu(); };
  prev_icon_.setTooltip("Previous preset");
  next_icon_.setTooltip("Next preset");
  name_icon_.setTooltip("Presets");
  menu_icon_.setTooltip("Presets, undo/redo, A/B compare and window size");
  refresh();
}

Header::Icon& Header::icon(int kind) {
  switch (kind) {
    case Icon::chevron_left: return prev_icon_;
    case Icon::chevron_right: return next_icon_;
    case Icon::label: return name_icon_;
    default: return menu_icon_;
  }
}

void Header::refresh() {
  // The "(B)" suffix goes only into the label. The menus compare against the plain preset name, so
  // it must not reach the processor.
  juce::String name = processor_.presets.current_name();
  if (processor_.compare_is_b) name += "  (B)";
  if (name != name_icon_.text) {
    name_icon_.text = name;
    name_icon_.repaint();
  }
}

// Item ids are 1000 plus the index in the whole factory list, not within the category, and 3000
// plus the index for user presets. The factory preset at index 5 gets 1005 even if it comes first
// in its submenu.
juce::PopupMenu Header::build_preset_menu() const {
  const auto factory = processor_.presets.factory_presets();
  const juce::String current = processor_.presets.current_name();
  juce::StringArray categories;
  for (const auto& preset : factory) categories.addIfNotAlreadyThere(preset.category);
  juce::PopupMenu menu;
  for (const auto& category : categories) {
    juce::PopupMenu sub;
    for (std::size_t i = 0; i < factory.size(); ++i)
      if (category == factory[i].category)
        sub.addItem(1000 + static_cast<int>(i), factory[i].name, true, current == factory[i].name);
    menu.addSubMenu(category, sub);
  }
  const juce::StringArray user = processor_.presets.user_preset_names();
  if (!user.isEmpty()) {
    menu.addSeparator();
    menu.addSectionHeader("USER");
    for (int i = 0; i < user.size(); ++i) menu.addItem(3000 + i, user[i], true, user[i] == current);
  }
  return menu;
}

juce::PopupMenu Header::build_edit_menu() const {
  const juce::String current = processor_.presets.current_name();
  const bool is_b = processor_.compare_is_b;
  juce::PopupMenu menu;
  menu.addSectionHeader("PRESET");
  menu.addItem(save_as, "Save As...");
  // Delete is enabled only if the current name is among the user presets. The first false asks for
  // a case-sensitive match, the second leaves the item unticked.
  menu.addItem(delete_current, "Delete \"" + current + "\"",
               processor_.presets.user_preset_names().contains(current, false), false);
  menu.addItem(show_folder, "Show Preset Folder");
  menu.addItem(reset, "Reset to Default");
  menu.addSeparator();
  menu.addSectionHeader("EDIT");
  menu.addItem(undo, "Undo", processor_.undo_manager.canUndo(), false);
  menu.addItem(redo, "Redo", processor_.undo_manager.canRedo(), false);
  menu.addItem(ab_switch, is_b ? "Switch to A" : "Switch to B");
  menu.addItem(ab_copy, is_b ? "Copy B > A" : "Copy A > B");
  menu.addSeparator();
  juce::PopupMenu sizes;
  const float scale = processor_.ui_scale.load();
  // The tick allows a difference below 0.02, so a scale of 1.24 still marks a 1.25 entry, shown as
  // "125 %".
  for (std::size_t i = 0; i < window_sizes.size(); ++i)
    sizes.addItem(first_size + static_cast<int>(i), juce::String(juce::roundToInt(100.0f * window_sizes[i])) + " %",
                  true, std::abs(scale - window_sizes[i]) < 0.02f);
  menu.addSubMenu("Window Size", sizes, true);
  return menu;
}

// The names must be the list the menu was built from, in the same order: 3002 loads user_names[2].
// A dismissed menu gives 0, which loads nothing.
void Header::apply_preset_choice(int id, const juce::StringArray& user_names) {
  auto& presets = processor_.presets;
  if (id >= 3000)
    presets.load_user(user_names[id - 3000]);  // out of range gives an empty name, which loads nothing
  else if (id >= 1000 && static_cast<std::size_t>(id - 1000) < presets.factory_presets().size())
    presets.load_factory(id - 1000);
  refresh();
}

void Header::apply_edit_choice(int id) {
  auto& presets = processor_.presets;
  switch (id) {
    case save_as: {
      // The name can change after the refresh at the end of this method, so the dialog's callback
      // refreshes again. The safe pointer becomes null if the header is destroyed first.
      juce::Component::SafePointer<Header> self(this);
      tkv::show_save_dialog(this, presets, [self] {
        if (self != nullptr) self->refresh();
      });
      break;
    }
    case delete_current:
      presets.delete_user();
      break;
    case show_folder: {
      const juce::File folder = presets.user_preset_folder();
      // Nothing is opened when the path is empty or the folder does not exist.
      if (folder.getFullPathName().isNotEmpty() && folder.exists()) folder.startAsProcess();
      break;
    }
    case reset:
      presets.reset_to_defaults();
      presets.set_current_name("Default");
      break;
    case undo:
      processor_.undo_manager.undo();
      break;
    case redo:
      processor_.undo_manager.redo();
      break;
    case ab_copy:
    case ab_switch: {
      // Both commands work through a local AbCompare whose slot and side are then stored in the
      // processor, so the comparison outlasts this header. Only the switch is given the ids that
      // stay put.
      tkv::AbCompare compare{processor_.compare_slot, processor_.compare_is_b};
      if (id == ab_copy)
        tkv::ab_copy(processor_.parameters, compare);
      else
        tkv::ab_switch(processor_.parameters, compare, fixed_ids);
      processor_.compare_slot = compare.slot;
      processor_.compare_is_b = compare.is_b;
      break;
    }
    default:
      // A dismissed menu (0) also lands here, so the range check guards the index: 52 picks
      // window_sizes[2].
      if (id >= first_size && id < first_size + static_cast<int>(window_sizes.size()) && on_scale_change_)
        on_scale_change_(window_sizes[static_cast<std::size_t>(id - first_size)]);
      break;
  }
  refresh();
}

void Header::show_preset_menu() {
  // The list travels with the callback because the menu is asynchronous: an id chosen later must
  // resolve against the names on show, not against a list changed in the meantime.
  const juce::StringArray user = processor_.presets.user_preset_names();
  juce::Component::SafePointer<Header> self(this);
  juce::PopupMenu menu = build_preset_menu();
  menu.setLookAndFeel(&getLookAndFeel());
  menu.showMenuAsync(
      juce::PopupMenu::Options().withTargetComponent(&name_icon_).withMinimumWidth(name_icon_.getWidth()),
      [self, user](int id) {
        if (self != nullptr) self->apply_preset_choice(id, user);
      });
}

void Header::show_edit_menu() {
  juce::Component::SafePointer<Header> self(this);
  juce::PopupMenu menu = build_edit_menu();
  menu.setLookAndFeel(&getLookAndFeel());
  menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&menu_icon_).withMinimumWidth(200),
                     [self](int id) {
                       if (self != nullptr) self->apply_edit_choice(id);
                     });
}

void Header::paint(juce::Graphics& g) {
  const auto& art = artwork();
  // The width follows the image's proportions at a height of 26, and 118 stands in when there is
  // no valid logo. The "TM" starts 3 px past the logo's right edge: a 260 x 52 image gives 130,
  // ending at 170, with the text at 173.
  float logo_w = 118.0f;
  if (!art.logo.empty() && art.logo.front().isValid())
    logo_w = 26.0f * static_cast<float>(art.logo.front().getWidth()) / static_cast<float>(art.logo.front().getHeight());
  draw_mip(g, art.logo, {40.0f, 28.0f, logo_w, 26.0f});
  g.setColour(juce::Colour(0xFFC8C8C8));
  g.setFont(fonts::semi_bold(8.0f));
  g.drawText("TM", juce::Rectangle<float>(logo_w + 43.0f, 27.0f, 20.0f, 10.0f), juce::Justification::centredLeft,
             false);
  if (!art.wordmark.empty() && art.wordmark.front().isValid()) {
    const auto& first = art.wordmark.front();
    const float l = 22.0f * static_cast<float>(first.getWidth()) / static_cast<float>(first.getHeight());
    // Subtracting the width keeps the right edge at 1144 whatever the image's proportions.
    draw_mip(g, art.wordmark, {1144.0f - l, 33.0f, l, 22.0f});
  }
}

void Header::resized() {
  // Positions are fixed and ignore the component's size, as in paint(). The name spans 476 to 704,
  // leaving 2 px to each arrow, and all four icons are centred on y = 44.
  prev_icon_.setBounds(446, 30, 28, 28);
  next_icon_.setBounds(706, 30, 28, 28);
  name_icon_.setBounds(476, 28, 228, 32);
  menu_icon_.setBounds(748, 30, 32, 28);
}

}  // namespace drae::ui
