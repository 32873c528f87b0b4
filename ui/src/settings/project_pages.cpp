// The pages of the project's options: editing, playback, recording, and the
// project rows of the audio and MIDI pages. Each takes a copy of the
// session's edit state per frame and runs a named command for every change.

#include <algorithm>

#include <imgui.h>

#include "davud/ui/midi_setup/pages.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/settings/page_values.h"
#include "davud/ui/settings/pages.h"
#include "davud/ui/app_core.h"

namespace davud_ui::settings {

// Every switch gets its present value from the edit copy and the name of the command that changes
// it. The undo row is the exception: it reads core.state and runs its command itself.
void editing(AppCore& core, davud_kit::ui::Context& kit) {
  const auto edit = core.engine.session().edit;
  card(kit, "SELECTION", [&](Card& c) {
    c.switch_row(core, "Link playback range and selection", "What is selected is what plays", edit.link_play_selection,
                 "options.link_play_selection");
    c.switch_row(core, "Link track and clip selection", "Selecting in a track selects the track",
                 edit.link_track_selection, "options.link_track_selection");
    c.switch_row(core, "Tab moves to the next attack",
                 "Shift+Tab and the other Tab moves stop at transients; otherwise at clip edges (Tab alone "
                 "switches Timeline and Console)",
                 edit.tab_to_attack, "options.tab_to_attack");
  });
  card(kit, "CLIPS", [&](Card& c) {
    c.switch_row(core, "Automation follows edit", "Moving a clip moves its automation", edit.automation_follows_edit,
                 "options.automation_follows_edit");
    c.switch_row(core, "Markers follow edit", "", edit.markers_follow_edit, "options.markers_follow_edit");
    // The flag read here and the command run here have different names, and so have those of the
    // keyboard lock row below. Both strings have to be kept right separately: a change to one does
    // not carry over to the other.
    c.switch_row(core, "Marker lane follows the selected track", "",
                 edit.flag("options.marker_target_follows_first_selected_track"),
                 "options.marker_target_follows_selection");
    c.switch_row(core, "Keep covered clips", "A clip put over another leaves it whole underneath", edit.layered_editing,
                 "options.layered_editing");
    c.switch_row(core, "Auto-place clips", "A clicked clip goes to the incoming timecode",
                 edit.flag("options.auto_place_at_clips"), "options.auto_place_at_clips");
    c.switch_row(core, "Lock mode and tool keys", "Keys cannot change the edit mode or the tool",
                 edit.flag("options.edit_tool_mode_keyboard_lock"), "options.keyboard_lock");
  });
  card(kit, "UNDO", [&](Card& c) {
    // Clamped while still 64 bits wide, so a huge stored value cannot overflow the int. A stored 0
    // shows as 1, and 500 shows as 64.
    const auto stored = static_cast<int>(std::clamp<std::uint64_t>(core.state.undo_levels, 1, 64));
    // The drag field edits this copy, and stored keeps the value from before the drag for the
    // comparison after the row.
    int levels = stored;
    c.row_said("Levels of undo", i18n::tr("Levels of undo"), "", [&](RowControls& controls) {
      controls.place(90.0F, ImGui::GetFrameHeight());
      ImGui::SetNextItemWidth(90.0F);
      // At a speed of 0.2 the value moves one level for about five pixels of dragging. AlwaysClamp
      // also holds numbers typed into the field to 1 to 64.
      ImGui::DragInt("##undo_levels", &levels, 0.2F, 1, 64, "%d", ImGuiSliderFlags_AlwaysClamp);
    });
    levels = std::clamp(levels, 1, 64);
    // The comparison is with the clamped value, so merely showing the page does not rewrite a
    // setting outside the range: a stored 500 gives 64 on both sides and no command runs. While
    // dragging, the command runs in the frames where the value differs, not just on release.
    if (levels != stored) (void)core.run("ui.undo_levels", Json{{"levels", levels}});
  });
}

// Solo is one stored string but two rows here, a choice for the mode and a switch for exclusivity.
// Each row sends both parts, so that changing one keeps the other.
void playback(AppCore& core, davud_kit::ui::Context& kit) {
  const auto edit = core.engine.session().edit;
  card(kit, "", [&](Card& c) {
    c.switch_row(core, "Loop Play", "", edit.loop_playback, "options.loop_playback");
    c.switch_row(core, "Cursor follows playback", "Stopping leaves the cursor where playback stopped",
                 edit.cursor_follows_playback, "options.cursor_follows_playback");
    c.switch_row(core, "Independent play start", "Start playback from a point of its own, not the selection",
                 edit.flag("options.dynamic_transport"), "options.dynamic_transport");
    c.choice(core, "Scrolling", "How the timeline follows the playhead", scrolling_label(edit.scrolling),
             "options.scrolling", scrolling_options());
  });
  // This is a view into edit.solo_mode, so edit has to stay alive until the last use of base in
  // the card below.
  const std::string_view base = solo_base(edit.solo_mode);
  const bool exclusive = solo_exclusive(edit.solo_mode);
  card(kit, "LISTENING", [&](Card& c) {
    // With "afl+xor" stored, the row shows "After fader" and its three options all carry xor true.
    // A base that is neither afl nor pfl shows as "In place".
    c.choice(core, "Solo", "", solo_label(base), "options.solo_mode", solo_options(exclusive));
    // The click is only noted while the row is being drawn, and the command runs once the row is
    // finished.
    bool toggled = false;
    c.row_said("Exclusive solo", i18n::tr("Exclusive solo"), shown_explanation("Soloing a track clears the others"),
               [&](RowControls& controls) {
                 controls.place(38.0F, 22.0F);
                 toggled = switch_widget(kit, exclusive, "Exclusive solo").clicked;
               });
    // Sends the unchanged base with the flag turned over: from "afl+xor" the command gets mode
    // "afl" and xor false.
    if (toggled) (void)core.run("options.solo_mode", Json{{"mode", std::string(base)}, {"xor", !exclusive}});
    c.switch_row(core, "Pre-fader metering", "Meters show the level before the fader", edit.pre_fader_metering,
                 "options.pre_fader_metering");
  });
  card(kit, "VIDEO", [&](Card& c) {
    // This preference comes from core.state and not from the session's edit state, and its command
    // has the "ui." prefix like the undo levels.
    c.switch_row(core, "Light copy of large movies",
                 "4K and ProRes movies get a light copy when they come in, so they play smoothly and start at once",
                 core.state.video_light_copies, "ui.video_light_copies");
  });
  card(kit, "SYNC", [&](Card& c) {
    c.switch_row(core, "Sync online", "Follow incoming timecode", edit.flag("options.transport_online"),
                 "options.transport_online");
    // The flag says offline while the switch says online, hence the negation: with video.offline
    // set, the switch shows off. Dropping the "!" would show the opposite of the real state.
    c.switch_row(core, "Video online", "Off: the video stops decoding pictures, to save power",
                 !edit.flag("video.offline"), "video.online");
  });
}

void recording(AppCore& core, davud_kit::ui::Context& kit) {
  const auto edit = core.engine.session().edit;
  card(kit, "", [&](Card& c) {
    c.switch_row(core, "Loop record", "Each pass over the selection becomes a new take", edit.loop_record,
                 "options.loop_record");
    c.switch_row(core, "Punch recording", "Punch in and out while playing, without a gap", edit.punch_recording,
                 "options.punch_recording");
    // This switch and "Overwrite record" below read the same record_mode string, so at most one of
    // them can show on. Any other mode shows both off.
    c.switch_row(core, "Per-track punch", "Punch single tracks in and out during a pass",
                 edit.record_mode == "track_punch", "options.track_punch");
    c.switch_row(core, "Overwrite record", "Records over the audio file itself. There is no undo",
                 edit.record_mode == "destructive", "options.destructive_record");
    // A flag of its own, read apart from record_mode, so it can show on whichever record mode is
    // set.
    c.switch_row(core, "Overwrite punch", "Per-track punch that records over the file itself",
                 edit.flag("options.overwrite_punch"), "options.overwrite_punch");
    // Set by the button inside the row and acted on after it, so the command does not run in the
    // middle of drawing the row.
    bool prepare = false;
    c.row_said("Prepare tracks for overwrite punch", i18n::tr("Prepare tracks for overwrite punch"),
               shown_explanation("Joins each record-armed track into one continuous clip"),
               [&](RowControls& controls) {
                 const std::string label(i18n::tr("Prepare"));
                 // Measured from the label without its "##" suffix, because CalcTextSize counts
                 // the suffix by default while the button hides it. The padding is added on both
                 // sides, so the button fits its text in every language.
                 const float w = ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0F;
                 controls.place(w, ImGui::GetFrameHeight());
                 // The part after "##" is not drawn but goes into the ImGui ID, which keeps this
                 // button apart from others with the same word.
                 prepare = ImGui::Button((label + "##prepare_dpe").c_str());
               });
    if (prepare) (void)core.run("options.prepare_dpe_tracks", Json::object());
  });
  card(kit, "BEFORE AND AFTER", [&](Card& c) {
    c.switch_row(core, "Pre-roll and post-roll", "Play a little before and after the selection", edit.pre_post_roll,
                 "options.pre_post_roll");
    c.switch_row(core, "Click", "", edit.click, "options.click");
    c.switch_row(core, "Count-in", "Bars of click before recording starts", edit.countoff, "options.countoff");
  });
}

// The device part is drawn by a callback from the host, which also gets just_opened. The edit copy
// is taken after that callback returns, so the latency rows read the state as it stands then.
void audio(AppCore& core, const Host& host, davud_kit::ui::Context& kit, bool just_opened) {
  host.audio_devices(kit, just_opened);
  const auto edit = core.engine.session().edit;
  card(kit, "LATENCY", [&](Card& c) {
    c.switch_row(core, "Delay compensation", "Keeps every track in time whatever its effects cost",
                 edit.delay_compensation, "options.delay_compensation");
    c.switch_row(core, "Low latency monitoring", "Hear record-armed tracks without the mix's delay",
                 edit.flag("options.low_latency_monitoring"), "options.low_latency_monitoring");
    c.switch_row(core, "Level calibration", "Meters show how far each input is from the reference level",
                 edit.flag("options.calibration_mode"), "options.calibration_mode");
  });
}

// The card shows session options, while the section below it works on the desk and the MIDI ports,
// which belong to the host and not to the session.
void midi(AppCore& core, const Host& host, davud_kit::ui::Context& kit) {
  const auto edit = core.engine.session().edit;
  card(kit, "", [&](Card& c) {
    c.switch_row(core, "MIDI thru", "Play the selected instrument track without arming it",
                 edit.flag("options.midi_thru"), "options.midi_thru");
    c.switch_row(core, "MIDI merge", "Recording adds to the notes already there", edit.midi_merge,
                 "options.midi_merge");
    c.switch_row(core, "Edit MIDI copies together", "An edit to one copy of a clip changes every copy",
                 edit.mirrored_midi, "options.mirrored_midi");
    c.switch_row(core, "MIDI live mode", "", edit.flag("options.midi_live_mode"), "options.midi_live_mode");
  });
  midi_in::settings_section(core, host.controllers.desk, host.controllers.midi_ports, kit);
}

}  // namespace davud_ui::settings
