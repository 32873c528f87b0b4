#pragma once
// Bodies for the views that the main window's panels will hold once their
// windows are built: the timeline and the mixer's strips.
// Until then each shows what it stands for and the project's size.

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::panels::stand_ins {

// The document view of the console layout (the edit layout shows the edit window).
void document_view(SoundApp& app, bool edit);

}  // namespace davud_ui::panels::stand_ins
