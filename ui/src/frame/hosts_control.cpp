/*
 * Packs the application's gesture, screenshot and serial members into the two small bundles the
 * control code takes.
 */
#include "davud/ui/frame/hosts_control.h"

#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

control::Gestures gestures(SoundApp& app) { return {app.synthetic, app.gesture_acks, app.dropped_files}; }

control::Shots shots(SoundApp& app) { return {app.pending_shots, app.screenshot_serial, app.document_serial}; }

}  // namespace davud_ui::frame
