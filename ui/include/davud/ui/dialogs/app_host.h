#pragma once
// What the dialog layer uses of the application besides its core: its own
// state, the file pickers, the long jobs it starts and shows, whether the
// fonts are in effect, and the per-document reset after a project opened
// from bytes. The frame fills it over the application.

#include <functional>

#include "davud/ui/jobs/host.h"
#include "davud/ui/services.h"

namespace davud_ui::dialogs {

struct Dialogs;

struct AppHost {
  Dialogs& dialogs;
  const services::Services& services;
  // The export, the imports and their transport; the share list of a finished export.
  ::davud_ui::jobs::Host jobs;
  // The fonts asked for are in effect: a project decoded ahead opens only after.
  const bool& fonts_ready;
  // The per-document reset after the document was replaced.
  std::function<void()> document_replaced;
};

}  // namespace davud_ui::dialogs
