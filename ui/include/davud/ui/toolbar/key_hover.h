#pragma once
// The toolbar's hover texts that name a key: as written, with a row of their
// own in every language, while that key still does what they say; once the
// user has moved it, the action's name with the key that does it now, or
// with none.

#include <string>
#include <string_view>

namespace davud_ui::toolbar {

struct KeyedText {
  std::string_view whole;    // English, naming the usual key: "Zoom out (-)"
  std::string_view name;     // English, without it: "Zoom out"
  std::string_view key;      // the usual key: "-"; "" for none
  std::string_view command;  // what the key runs; "" for an action of no command
  std::string_view after;    // English, what follows the key: "right-click: Loop Play"
  std::string_view joint = " \u00B7 ";  // between the key and `after`
};

// The text to show: `whole` in English (the caller translates it as before),
// else one made of translated pieces.
std::string keyed_text(const KeyedText& text);

}  // namespace davud_ui::toolbar
