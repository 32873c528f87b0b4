#pragma once
// The dialog host: once per frame it draws the job windows and the pending
// dialog, and turns a confirmation into the one command (or export, import or
// new bus) it stands for.

#include <optional>
#include <string>

#include "davud/ui/dialogs/dialog.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::dialogs {

struct AppHost;

// What the body of the dialog window hands back for one frame.
struct Slots {
  std::optional<Command> command;
  std::optional<Json> export_params;
  std::optional<std::pair<std::string, NewBusFor>> new_bus;
  std::optional<Command> save_first;
  std::optional<StripNames> names;  // confirmed clip names of the naming step
  bool to_naming = false;           // Remove Silence asks for the naming step
  bool keep_open = true;
};

// The per-kind body: draws the form of `dialog` and fills the slots.
void body(AppCore& core, const AppHost& host, Dialog& dialog, bool enter, Slots& slots);

// Carries out what one frame of the dialog produced: `dialog` is the dialog
// as the body left it, `cancelled` whether Escape, Cancel or the close button
// ended it. Puts the dialog back while it stays open.
void settle(AppCore& core, const AppHost& host, Dialog dialog, Slots slots, bool cancelled);

// The whole per-frame pass.
void show(AppCore& core, const AppHost& host);

}  // namespace davud_ui::dialogs
