/*
 * Runs the transport: once per frame it checks the audio devices, carries out the engine's queued
 * transport requests and brings the engine's position in step with what plays. Sound comes from
 * the player, or, where there is none, a silent transport is advanced by the frame's time.
 * Recording arms the recorders first, then sets the record start and window, starts playback and
 * stores a recording plan; stopping turns the takes into clips from that plan. The stage's live
 * part, its autosave plan and the engine's transport hold the state these steps share, so the
 * order in which they are set and cleared matters.
 */
#include "davud/ui/sound_app/playback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "davud/anchored/own_folder.h"
#include "davud/engine/io/bounce_notes.h"
#include "davud/engine/io/record_plan.h"
#include "davud/engine/io/render_name.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"
#include "davud/ui/sound_app/audio.h"
#include "davud/ui/app/autosave_state.h"
#include "davud/ui/app/bus_recording.h"
#include "davud/ui/sound_app/devices.h"
#include "davud/ui/automation/take_records.h"
#include "davud/ui/sound_app/midi_take.h"
#include "davud/ui/window.h"

namespace davud_ui::app {

// Null for a null side as well as for one that records no buses, which is why callers pass the
// player's pointer unchecked and test only the result.
BusRecording* bus_recording(AudioSide* side) { return dynamic_cast<BusRecording*>(side); }

}  // namespace davud_ui::app

namespace davud_ui::app::playback {

namespace {

using Kind = davud_engine::TransportRequest::Kind;
using davud_model::track::TrackKind;
namespace fs = std::filesystem;

// Longest time in seconds one frame may move the transport: after a stall of 2 s at 48000 Hz, a
// silent transport goes on by 12000 samples, not 96000.
constexpr double kMaxStep = 0.25;

// Removes a take file of a pass that is not kept, from its folder opened as
// the user's own, and only while the name there still holds the file its
// writer held: a folder moved, or swapped for a link, meanwhile keeps
// whatever lies under the same name where it now leads.
void remove_dropped_take(const davud_engine::io::record::TakeFile& take) {
  if (!take.file || !*take.file || !take.path.has_parent_path()) return;
  auto folder = davud_anchored::own_folder(take.path.parent_path(), 1, davud_anchored::Missing::Refuse,
                                           davud_anchored::Owner::UserWhereShared);
  if (!folder) return;
  const std::string name = take.path.filename().string();
  struct stat held {};
  struct stat named {};
  // Device and inode number together tell whether both stats saw the same file. A symbolic link is
  // examined itself, not its target, and so fails S_ISREG.
  if (::fstat(take.file->get(), &held) == 0 && ::fstatat(folder->fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(named.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    ::unlinkat(folder->fd(), name.c_str(), 0);
  }
}

bool is_master(const davud_model::track::Track& track) { return track.kind == TrackKind::Master; }

// Plays from the edit cursor: the selection with its pre- and post-roll, or looped.
void play_from_cursor(Stage& stage) {
  const auto& edit = stage.engine.session().edit;
  const std::int64_t s = edit.selection.start;
  const std::int64_t e = edit.selection.end;
  const std::int64_t pre = edit.pre_post_roll ? edit.pre_roll : 0;
  const std::int64_t post = edit.pre_post_roll ? edit.post_roll : 0;
  // A loop starts right at the selection and leaves both rolls out.
  if (s < e && edit.loop_playback) {
    start_play(stage, s, std::nullopt, davud_time::Range{s, e});
    return;
  }
  // Pre-roll stops at the session's start: a cursor at 1000 with a pre-roll of 48000 plays from 0.
  // Post-roll counts only with a selection, since without one playback has no end.
  const std::int64_t from = std::max<std::int64_t>(davud_time::sat_sub(s, pre), 0);
  if (s < e) {
    start_play(stage, from, davud_time::sat_add(e, post), std::nullopt);
  } else {
    start_play(stage, from, std::nullopt, std::nullopt);
  }
}

// Starts a recording, or stops the one under way. Every check that can refuse comes before the
// first change to the transport, so a refusal leaves playback as it was and only sets the status.
// After that there are three ways on: joining playback that already runs, going round the
// selection as a loop, or starting afresh with pre-roll and count-in.
void record(Stage& stage) {
  auto& engine = stage.engine;
  if (engine.transport().recording) {
    stop_play(stage);
    return;
  }
  const auto& session = engine.session();
  bool any_armed = false;
  bool any_track = false;
  bool audio_armed = false;
  bool audio_with_input = false;
  for (const auto& track : session.tracks) {
    if (is_master(track)) continue;
    any_track = true;
    if (!track.mixer.record_arm) continue;
    any_armed = true;
    if (track.kind == TrackKind::Audio && !track.inactive) {
      audio_armed = true;
      // A track fed from a bus records the engine's own signal: no device needed.
      const auto& target = track.mixer.input.target;
      if (!std::holds_alternative<davud_model::mixer::Route::None>(target) &&
          !std::holds_alternative<davud_model::mixer::Route::Bus>(target)) {
        audio_with_input = true;
      }
    }
  }
  if (!any_armed) {
    stage.status = any_track
                       ? "No track is record-enabled: click the R button on the track to record."
                       : "Nothing to record on yet: add a track with Track \u203a New\u2026, then click its R button.";
    return;
  }
  // With no audio track armed, a take of what the MIDI inputs play needs no audio recorder.
  const bool midi = surface::takes_midi(stage.desk, session);
  // Holds an empty list from the start, not an error, so a MIDI-only recording that skips the
  // recorder passes the check below and goes on with no audio takes.
  std::expected<std::vector<davud_engine::io::record::Take>, std::string> takes;
  if (audio_armed || !midi) {
    // The input is left alone when all the armed audio tracks are fed from buses or have no input.
    // With no audio track armed and no MIDI to take, it is still tried, and a failure is then
    // reported as a missing keyboard.
    if (!audio_armed || audio_with_input) audio::ensure_input(stage);
    takes = arm_recorder(stage);
  }
  if (!takes) {
    const std::string error = audio_armed ? takes.error() : "connect a MIDI keyboard to record on a MIDI track";
    stage.status = "Cannot record: " + error;
    return;
  }
  // Begun only once the recorder is armed, so a refused recording leaves no MIDI take open.
  if (midi) surface::begin_take(stage.desk);

  stage.live.lost_ms_reported = 0;
  stage.live.overruns_reported = 0;
  if (stage.player) stage.player->set_recording(true);
  engine.transport().recording = true;
  const auto& edit = engine.session().edit;
  const std::int64_t s = edit.selection.start;
  const std::int64_t e = edit.selection.end;
  if (engine.transport().playing) {
    // The take begins with the input heard against the next frame played,
    // not the frames rendered ahead of it (after a loop's end there are some).
    std::int64_t at = stage.player ? stage.player->next_out() : engine.transport().position;
    const auto& loop = stage.live.loop;
    const bool looping = loop && loop->start < loop->end;
    // At the loop's end the output goes on from its start.
    if (looping && at == loop->end) at = loop->start;
    stage.live.record_start = at;
    stage.live.record_window.active = false;
    stage.live.punch.reset();
    // Each side's take begins here; the bus tap pads from the start it is given.
    if (auto* buses = bus_recording(stage.player.get())) buses->tap_buses(at);
    // Pressed while the loop plays: the take's passes go round the loop as
    // when recording starts at its start, the first from here to its end.
    if (looping && loop->start <= at && at < loop->end) {
      // The record start is moved back to the loop's start and the late entry is kept as a lead.
      // For a loop from 96000 to 192000 entered at 120000, the pass is 96000 long and the lead
      // 24000.
      stage.live.record_start = loop->start;
      plan_recording(stage, std::move(*takes), davud_time::sat_sub(loop->end, loop->start),
                     davud_time::sat_sub(at, loop->start));
      return;
    }
    plan_recording(stage, std::move(*takes), std::nullopt);
    return;
  }
  // A loop too short to go round plays straight on: the take is one straight take.
  if (s < e && edit.loop_record && davud_model::session::goes_round(davud_time::Range{s, e})) {
    stage.live.record_start = s;
    stage.live.record_window.active = false;
    stage.live.punch.reset();
    // Tapped before playback starts, so that the bus takes are given their start ahead of the
    // first frame played. The plan comes last because it copies the record start and punch set
    // above.
    if (auto* buses = bus_recording(stage.player.get())) buses->tap_buses(stage.live.record_start);
    start_play(stage, s, std::nullopt, davud_time::Range{s, e});
    plan_recording(stage, std::move(*takes), davud_time::sat_sub(e, s));
    return;
  }
  const std::int64_t pre = edit.pre_post_roll ? edit.pre_roll : 0;
  const std::int64_t start = std::max<std::int64_t>(davud_time::sat_sub(s, pre), 0);
  stage.live.record_start = start;
  stage.live.record_window.active = s < e || pre > 0;
  // The window opens at the cursor or selection start and has no end of its own: the selection's
  // end does not stop the take. With a cursor at 96000 and a pre-roll of 48000, playback begins at
  // 48000 and the window at 96000. The min and max keep the range in order for a start beyond
  // kOpenEnd.
  stage.live.record_window.range = {std::min(s, kOpenEnd), std::max(s, kOpenEnd)};
  stage.live.punch.reset();
  if (edit.countoff && stage.player) {
    const auto [total, beat, beats] = count_in_of(engine.session(), start);
    stage.player->count_in(total, beat, beats);
    // The take's time line begins with the count-in: a start at 0 with 96000 samples counted gives
    // -96000. The unsigned length is capped first, as a larger value would not fit the signed
    // position.
    stage.live.record_start = davud_time::sat_sub(
        start, static_cast<std::int64_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::int64_t>::max())));
    const std::int64_t x = s < e ? s : start;
    // Switched on even without a selection or pre-roll, because the count-in now lies between the
    // record start and the place where the window opens.
    stage.live.record_window.active = true;
    stage.live.record_window.range = {std::min(x, kOpenEnd), std::max(x, kOpenEnd)};
    const std::uint32_t bars = std::clamp<std::uint32_t>(edit.countoff_bars, 1, 16);
    stage.status = fmt::format("Count-In: {} bar(s)", bars);
  }
  if (auto* buses = bus_recording(stage.player.get())) buses->tap_buses(stage.live.record_start);
  start_play(stage, start, std::nullopt, std::nullopt);
  plan_recording(stage, std::move(*takes), std::nullopt);
}

// The MIDI take of a recording that stopped: clips written on the recorded
// tracks from what the inputs played, within the loop pass or punch range.
std::size_t finish_midi_take(Stage& stage) {
  const auto& transport = stage.engine.transport();
  std::optional<midi_in::TakeRange> range;
  // A looped recording folds its events into one pass: a record start of 96000 and a pass of 48000
  // give the range 96000 to 144000. A punch, where there is one, replaces this range.
  if (const auto& plan = stage.autosave.recording_plan; plan && plan->pass) {
    const std::int64_t end = davud_time::sat_add(stage.live.record_start, *plan->pass);
    range = midi_in::TakeRange{std::min(stage.live.record_start, end), std::max(stage.live.record_start, end), true};
  }
  if (stage.live.punch) range = midi_in::TakeRange{stage.live.punch->start, stage.live.punch->end};
  // Counted on through the loop wraps, as the take's events are.
  const std::int64_t stop =
      transport.playing ? stage.desk.hub->unwrapped(transport.position) : stage.engine.session().edit.selection.start;
  // Has to run while the transport still counts as playing and the plan is still stored. Otherwise
  // the stop would be read from the edit selection, or the pass would be lost.
  return surface::end_take(stage.engine, stage.desk, stage.live.record_start, stop, range);
}

// The audio takes of a finished recording, placed as clips; the status tells
// how many, counting the MIDI clips written before.
void finish_audio_takes(Stage& stage, std::size_t midi_clips) {
  // Taken out of the stage at once, so that none of the returns below leaves a plan behind for a
  // recording that is over.
  auto plan = std::exchange(stage.autosave.recording_plan, std::nullopt);
  // The next frame autosaves the document with what was recorded, and without the plan.
  stage.autosave.autosaved_revision = 0;
  FinishedTakes finished;
  // Called ahead of the early returns, so the bus recorder's takes are finished on those paths
  // too.
  if (auto* buses = bus_recording(stage.player.get())) finished = buses->finish_bus_takes();
  if (midi_clips > 0 && (!plan || plan->takes.empty())) {
    stage.live.punch.reset();
    stage.status = fmt::format("Recorded {} MIDI clip(s)", midi_clips);
    return;
  }
  const bool has_input = stage.player && stage.player->has_input();
  // Nothing was recorded as audio. The status changes only if MIDI clips were written; otherwise
  // the message already there stays.
  if (!has_input && finished.takes.empty()) {
    stage.live.punch.reset();
    if (midi_clips > 0) stage.status = fmt::format("Recorded {} MIDI clip(s)", midi_clips);
    return;
  }
  if (has_input) {
    // The bus takes come first, and so does a bus recording's trouble.
    FinishedTakes input = stage.player->finish_takes();
    for (auto& take : input.takes) finished.takes.push_back(std::move(take));
    if (!finished.trouble) finished.trouble = std::move(input.trouble);
  }
  // Without a stored plan, the live record start and punch are enough to place the takes as one
  // straight recording.
  davud_engine::io::record::Recording record =
      plan ? *plan
           : davud_engine::io::record::Recording{.start = stage.live.record_start,
                                                 .pass = std::nullopt,
                                                 .punch = stage.live.punch,
                                                 .rate = 0,
                                                 .takes = {}};
  stage.live.punch.reset();
  std::vector<davud_engine::io::record::TakeFile> files = std::move(finished.takes);
  const auto clips = davud_engine::io::record::add_recording_in(stage.engine, record.start, files, record.pass,
                                                                record.punch, record.lead);
  std::string message;
  if (!record.pass) {
    message = fmt::format("Recorded {} clip(s)", midi_clips + clips.size());
  } else {
    // This counts take files, not rounds of the loop. Two files that gave six clips make 6 / 2 = 3
    // takes; the minimum of 1 keeps the division valid when there are no files.
    const std::size_t passes = std::max<std::size_t>(files.size(), 1);
    // More clips than files means that the loop was recorded more than once, so the recorded
    // tracks are switched to the view that shows their clipsets. A failure of that command is
    // ignored, as the clips are already placed.
    if (clips.size() > passes) {
      nlohmann::ordered_json tracks = nlohmann::ordered_json::array();
      for (const auto track : finished_tracks(record.takes)) tracks.push_back(track.value);
      (void)stage.engine.execute("track.view", {{"tracks", tracks}, {"view", "clipsets"}});
    }
    message = fmt::format("Loop-recorded {} take(s)", clips.size() / passes);
  }
  if (finished.trouble) {
    spdlog::warn("[davud_ui::app::playback] recording: {}", *finished.trouble);
    stage.status = fmt::format("{} ({})", message, *finished.trouble);
  } else {
    stage.status = message;
  }
}

// Advances the silent transport by `dt` seconds; true when it reached its end.
bool advance_silent(Stage& stage, double dt) {
  // Needs a silent transport to exist; follow_position checks for it before calling.
  auto& silent = *stage.live.silent_transport;
  const double step = dt * static_cast<double>(stage.engine.session().sample_rate.hz);
  std::int64_t advance = 0;
  // Converting NaN or a value out of range to an integer is undefined in C++, so both are caught
  // before the cast. An ordinary frame of 1/60 s at 48000 Hz advances by 800.
  if (std::isnan(step)) {
    advance = 0;
  } else if (step >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    advance = std::numeric_limits<std::int64_t>::max();
  } else {
    advance = static_cast<std::int64_t>(step);
  }
  silent.position = davud_time::sat_add(silent.position, advance);
  // The wrap lands exactly on the loop's start, however far the step went past the end: in a loop
  // from 0 to 1000, 990 plus 800 becomes 0.
  if (silent.loop_range && silent.position >= silent.loop_range->end) silent.position = silent.loop_range->start;
  stage.engine.transport().position = silent.position;
  // With no end set this is false, and the silent transport runs until it is stopped.
  return silent.end && silent.position >= *silent.end;
}

// Keeps the engine's position in step with what plays.
void follow_position(Stage& stage, double dt) {
  auto& transport = stage.engine.transport();
  if (!stage.player) {
    if (stage.live.silent_transport && advance_silent(stage, dt)) stop_play(stage);
    return;
  }
  bool stopped_by_itself = false;
  // The engine still says playing while the player has stopped, so playback came to its end
  // without a stop request. The position is read once more before stop_play, which uses it for the
  // end of the MIDI take and for the edit cursor.
  if (transport.playing && !stage.player->is_playing()) {
    stage.player->set_speed(1000);
    stopped_by_itself = true;
  }
  if (transport.playing) transport.position = stage.player->position();
  if (stopped_by_itself) stop_play(stage);
}

}  // namespace

// Returns the count-in's length in samples, the length of one beat and the beats in a bar, from
// the tempo and meter at the given position. In 4/4 a beat is 3840 / 4 = 960 ticks; if that lasts
// 24000 samples, two bars take 4 * 24000 * 2 = 192000. The minimums of 1 keep a zero meter value
// from dividing by zero or giving an empty beat.
std::tuple<std::uint64_t, std::uint64_t, std::uint32_t> count_in_of(const davud_engine::Session& session,
                                                                     std::int64_t at) {
  const std::uint32_t rate = session.sample_rate.hz;
  const auto& tempo = session.tempo;
  const std::int64_t tick = tempo.samples_to_ticks(at, rate);
  const auto meter = tempo.meter_at_tick(tick);
  const std::uint32_t numerator = std::max<std::uint32_t>(meter.numerator, 1);
  const std::uint32_t denominator = std::max<std::uint32_t>(meter.denominator, 1);
  const std::int64_t ticks_per_beat = std::max<std::int64_t>(3840 / denominator, 1);
  const std::int64_t beat_samples =
      std::max<std::int64_t>(tempo.tick_to_samples(tick + ticks_per_beat, rate) - tempo.tick_to_samples(tick, rate), 1);
  // A setting of 0 bars still counts one, and anything above 16 counts sixteen.
  const std::uint64_t bars = std::clamp<std::uint32_t>(session.edit.countoff_bars, 1, 16);
  const auto beat = static_cast<std::uint64_t>(beat_samples);
  return {std::uint64_t{numerator} * beat * bars, beat, numerator};
}

void frame(Stage& stage, Window& window) {
  const double now = window.input_time();
  double dt = 1.0 / 60.0;
  // The first frame has no earlier time to measure from and keeps the 1/60 s above. A clock that
  // went backwards counts as no time passed.
  if (stage.live.last_logic_at) dt = std::max(now - *stage.live.last_logic_at, 0.0);
  stage.live.last_logic_at = now;
  stage.live.clock_seconds += dt;
  frame_step(stage, std::clamp(dt, 0.0, kMaxStep));
}

void carry_out_requests(Stage& stage) {
  for (const auto& request : stage.engine.take_transport_requests()) handle(stage, request);
}

// Devices are looked at before the requests, so a request meets the device already chosen for this
// frame. The position comes after them: a silent transport started in this frame already advances
// by dt.
void frame_step(Stage& stage, double dt) {
  audio::trouble_pass(stage);
  devices::follow(stage);
  devices::follow_project_rate(stage);
  carry_out_requests(stage);
  follow_position(stage, dt);
  // Opens the input again after it was closed, once it is wanted. The failed flag keeps an input
  // that did not open from being tried anew in every frame.
  if (stage.player && !stage.player->has_input() && !stage.live.input_failed && audio::input_wanted(stage)) {
    audio::ensure_input(stage);
  }
}

void handle(Stage& stage, const davud_engine::TransportRequest& request) {
  auto& transport = stage.engine.transport();
  switch (request.kind) {
    // Drops everything tied to playback, including the plan of a recording, whose takes are not
    // turned into clips here. The player is put at the position the engine's transport already
    // has, and a failed input may be tried again.
    case Kind::Reset:
      if (stage.player) {
        stage.player->stop();
        stage.player->set_recording(false);
        stage.player->set_speed(1000);
        stage.player->locate(transport.position);
        stage.player->close_input();
      }
      stage.live.silent_transport.reset();
      stage.live.loop.reset();
      stage.live.input_failed = false;
      stage.live.record_window.active = false;
      stage.autosave.recording_plan.reset();
      stage.live.punch.reset();
      break;
    case Kind::Play:
      if (!transport.playing) play_from_cursor(stage);
      break;
    case Kind::PlayFrom:
      if (!transport.playing) {
        start_play(stage, request.position, std::nullopt, std::nullopt);
        break;
      }
      // Already playing: the player jumps without going through stop_play, so a running recording
      // is not ended. The old loop and end no longer apply.
      if (stage.player) stage.player->play(request.position, std::nullopt, std::nullopt);
      stage.live.loop.reset();
      if (stage.live.silent_transport)
        stage.live.silent_transport = SilentTransport{std::nullopt, request.position, std::nullopt};
      transport.position = request.position;
      break;
    case Kind::Stop:
      stop_play(stage);
      break;
    case Kind::Toggle:
      if (!transport.playing) {
        play_from_cursor(stage);
      } else {
        stop_play(stage);
      }
      break;
    case Kind::Record:
      record(stage);
      break;
    case Kind::Locate:
      // While stopped, only the engine's position moves; the player gets its start from the next
      // play.
      if (transport.playing) {
        if (stage.player) stage.player->locate(request.position);
        if (stage.live.silent_transport) stage.live.silent_transport->position = request.position;
      }
      transport.position = request.position;
      break;
    case Kind::PlaySelection: {
      const auto selection = stage.engine.session().edit.selection;
      // An empty selection still plays one sample: 500 to 500 becomes 500 to 501.
      start_play(stage, selection.start, std::max(selection.end, davud_time::sat_add(selection.start, 1)),
                 std::nullopt);
      break;
    }
    case Kind::Pause:
      // Pausing leaves the edit cursor where playback stopped, whatever the setting for following
      // playback says. A recording is simply stopped, and that setting then decides about the
      // cursor.
      if (transport.playing && !transport.recording) {
        stop_play(stage);
        const std::int64_t at = transport.position;
        stage.engine.session_mut().edit.selection = {at, at};
      } else if (transport.playing) {
        stop_play(stage);
      } else {
        play_from_cursor(stage);
      }
      break;
    case Kind::HalfSpeed:
      // Speeds are given in thousandths, so 500 is half of the normal 1000. It holds until
      // stop_play or a reset puts 1000 back.
      if (stage.player) stage.player->set_speed(500);
      play_from_cursor(stage);
      break;
    // Sets the engine's position alone. During playback follow_position overwrites it with the
    // playing position, so it lasts only while stopped.
    case Kind::SetPosition:
      transport.position = request.position;
      break;
    case Kind::AllNotesOff:
      break;
  }
}

void start_play(Stage& stage, std::int64_t start, std::optional<std::int64_t> end,
                std::optional<davud_time::Range> loop) {
  // The audio side plays straight on past a loop too short to go round.
  if (loop && !davud_model::session::goes_round(*loop)) loop.reset();
  // Stored after a loop that is too short was dropped, so record finds a loop here only if
  // playback really goes round it.
  stage.live.loop = loop;
  if (!stage.player) {
    stage.live.silent_transport = SilentTransport{end, start, loop};
  } else {
    stage.publish_now();
    stage.player->play(start, end, loop);
    // What the engine cannot compensate is said as an export says it.
    const auto late = stage.player->latency_troubles();
    if (!late.empty()) stage.status = davud_engine::io::latency_note(stage.engine.session(), late.front(), "playback");
  }
  stage.engine.transport().playing = true;
  stage.engine.transport().position = start;
}

// Ends playback and, if one is running, the recording. The playing flag is cleared after the takes
// are finished, because the MIDI take reads its stop from the transport only while that flag is
// set.
void stop_play(Stage& stage) {
  auto& transport = stage.engine.transport();
  if (stage.player) {
    stage.player->set_speed(1000);
    stage.player->stop();
  }
  if (transport.recording) {
    transport.recording = false;
    if (stage.player) stage.player->set_recording(false);
    // MIDI goes first: finish_audio_takes clears the plan and the punch that the MIDI take needs
    // for its range, and its message includes the number of MIDI clips.
    const std::size_t midi_clips = finish_midi_take(stage);
    finish_audio_takes(stage, midi_clips);
  }
  stage.live.silent_transport.reset();
  stage.live.loop.reset();
  transport.playing = false;
  transport.recording = false;
  if (stage.engine.session().edit.cursor_follows_playback) {
    const std::int64_t at = transport.position;
    // Collapses the selection to a cursor at the stop position, only after the takes have been
    // placed.
    stage.engine.session_mut().edit.selection = {at, at};
  }
}

// Only works out the path and creates nothing. Without an autosave folder it falls back to the
// system's temporary folder, or to /tmp if that cannot be found.
std::filesystem::path take_folder(const Stage& stage) {
  const std::string name = davud_engine::io::render::sanitize_name(stage.engine.session().name);
  if (stage.autosave_dir) return *stage.autosave_dir / name;
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  return temp / name;
}

std::expected<std::vector<davud_engine::io::record::Take>, std::string> arm_recorder(Stage& stage) {
  namespace record = davud_engine::io::record;
  const auto fallback = take_folder(stage);
  const bool has_input = stage.player && stage.player->has_input();
  // Planning needs at least one input channel even with no device open; the missing device is then
  // reported just below.
  const std::size_t inputs = has_input ? std::max<std::uint64_t>(stage.player->input_channels(), 1) : 1;
  // Tracks fed from a bus record what the engine renders there; the others record device inputs.
  auto bus_takes = record::plan_bus_takes(stage.engine, fallback);
  const auto device_takes = record::plan_takes(stage.engine, fallback, inputs);
  // One track that needs a device refuses the whole pass, even if other armed tracks could record
  // from buses.
  if (!device_takes.empty() && !has_input) return std::unexpected(std::string("no audio input device"));
  if (device_takes.empty() && bus_takes.empty()) {
    return std::unexpected(std::string(has_input ? "no audio track is record-enabled" : "no audio input device"));
  }
  BusRecording* buses = bus_recording(stage.player.get());
  if (!bus_takes.empty() && buses == nullptr) return std::unexpected(std::string("the audio engine is off"));
  // Built while both lists are whole, since arming the buses moves theirs away.
  auto takes = take_records(device_takes, bus_takes);
  // An unsaved project records below the autosave folder, which may not be there yet.
  if (!stage.engine.path() && stage.autosave_dir) {
    if (auto made = make_take_folder(takes); !made) return std::unexpected(made.error());
  }
  // Buses are armed before the device inputs. If they fail, no device take has been armed yet; if
  // the device fails afterwards, the bus takes have to be undone.
  if (!bus_takes.empty()) {
    auto armed = buses->arm_buses(std::move(bus_takes), stage.engine.session().sample_rate.hz);
    if (!armed) return std::unexpected(armed.error());
  }
  if (!device_takes.empty()) {
    std::vector<ArmTake> armed;
    for (const auto& take : device_takes) armed.push_back(ArmTake{take.track, take.inputs, take.path});
    if (auto done = stage.player->arm(std::move(armed)); !done) {
      // Nothing of this pass is kept: the bus takes made for it go too (an
      // empty one its recorder removes itself).
      if (buses != nullptr) {
        for (const auto& take : buses->finish_bus_takes().takes) remove_dropped_take(take);
      }
      return std::unexpected(done.error());
    }
  }
  return takes;
}

// Reads the record start and the punch from the stage, so both must be set before the call. Pass
// is the loop's length, or empty for a straight take; lead is how far into the loop the first pass
// began.
void plan_recording(Stage& stage, std::vector<davud_engine::io::record::Take> takes, std::optional<std::int64_t> pass,
                    std::int64_t lead) {
  const std::uint32_t rate =
      stage.player && stage.player->has_input() ? stage.player->input_rate() : stage.engine.session().sample_rate.hz;
  stage.autosave.recording_plan = davud_engine::io::record::Recording{.start = stage.live.record_start,
                                                                      .pass = pass,
                                                                      .punch = stage.live.punch,
                                                                      .rate = rate,
                                                                      .takes = std::move(takes),
                                                                      .lead = lead};
  // Queued after the plan is stored, so the plan is in place for this autosave.
  if (stage.autosave_dir) stage.queue_autosave(*stage.autosave_dir);
}

}  // namespace davud_ui::app::playback
