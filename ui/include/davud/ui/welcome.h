#pragma once
// The welcome screen's state: shown at a start without files to open.

namespace davud_ui::welcome {

struct Welcome {
  bool showing = false;

  // Opens the screen with its state reset.
  static void open(Welcome& state) { state = Welcome{.showing = true}; }
};

}  // namespace davud_ui::welcome
