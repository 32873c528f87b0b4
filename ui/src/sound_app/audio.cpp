/*
 * Watches the open audio device, writes its troubles to the log and the status line, and carries
 * out reconnects and settings changes. trouble_pass looks at the output first and then the input;
 * when the output fails it stops the transport and calls reconnect_audio, which may end on the
 * silent clock. The flag stage.live.input_failed ties the parts together: a failed input sets it,
 * ensure_input then stays idle, and reconnect_audio or apply_audio_config clears it. Log lines are
 * worded through in_english and translated status lines through in_language, so both come from the
 * same text builders. audio_device_command is the JSON entrance to the same settings.
 */
#include "davud/ui/sound_app/audio.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "davud/model/session.h"
#include "davud/ui/sound_app/devices.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/app/audio_session.h"
#include "davud/ui/meters/meter_feed.h"
#include "davud/ui/i18n/forms.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::app::audio {

namespace {

constexpr std::string_view kLogTarget = "davud_ui::app::audio";

void log_warning(const std::string& text) { spdlog::warn("[{}] {}", kLogTarget, text); }

std::string quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

// `form` as `words` say it, its %D given `value`.
std::string said(const Words& words, std::string_view form, const std::string& value) {
  // Form values are indexed by letter, so %D sits at 'D' - 'A' = 3. The form goes through `words`
  // before it is filled, which keeps the device name itself out of the translation lookup.
  i18n::FormValues values{};
  values['D' - 'A'] = value;
  return i18n::filled(words(form), values);
}

// Reads one optional number of the device settings; none when the key is absent.
std::expected<bool, std::string> read_number(const nlohmann::ordered_json& params, const char* key,
                                             std::uint64_t low, std::uint64_t high,
                                             nlohmann::ordered_json& config) {
  // Three outcomes matter to the caller: false leaves the stored setting alone, true means
  // `config` was written (null clears the setting), and an error leaves `config` untouched.
  auto found = params.find(key);
  if (found == params.end()) return false;
  if (found->is_null()) {
    config[key] = nullptr;
    return true;
  }
  // A non-negative integer may be held as signed when the JSON was built in code rather than
  // parsed, so both forms are taken. A float such as 48000.0 fails both tests and ends in the
  // error below.
  if (found->is_number_unsigned() || (found->is_number_integer() && found->get<std::int64_t>() >= 0)) {
    const auto value = found->get<std::uint64_t>();
    if (value >= low && value <= high) {
      config[key] = value;
      return true;
    }
  }
  return std::unexpected(fmt::format("`{}` must be a number in {}..={} or null", key, low, high));
}

// Returns whether the key was present, not whether its value was usable: an empty string or a
// value of another type is stored as null, which clears the name instead of raising an error.
bool read_name(const nlohmann::ordered_json& params, const char* key, nlohmann::ordered_json& config) {
  auto found = params.find(key);
  if (found == params.end()) return false;
  if (found->is_string() && !found->get<std::string>().empty()) {
    config[key] = *found;
  } else {
    config[key] = nullptr;
  }
  return true;
}

// The device list the audio settings show (the shared device cache, listed
// anew when empty) in the form of the device records: channel counts and
// buffer bounds the listing does not report are null.
nlohmann::ordered_json systems_json(Stage& stage) {
  using Json = nlohmann::ordered_json;
  const auto devices = [](const std::vector<DeviceEntry>& list) {
    Json out = Json::array();
    for (const auto& entry : list) {
      out.push_back(Json{{"name", entry.name},
                         {"is_default", entry.is_default},
                         {"max_channels", nullptr},
                         {"sample_rates", entry.sample_rates},
                         {"buffer_min", nullptr},
                         {"buffer_max", nullptr}});
    }
    return out;
  };
  Json out = Json::array();
  // Without a list the result is an empty array, so a client can loop over "systems" without
  // testing for null.
  const DeviceList shown = stage.shown_systems();
  if (!shown) return out;
  for (const auto& system : *shown) {
    out.push_back(Json{{"name", system.name},
                       {"is_default", system.is_default},
                       {"outputs", devices(system.outputs)},
                       {"inputs", devices(system.inputs)}});
  }
  return out;
}

}  // namespace

std::string_view in_english(std::string_view english) { return english; }

std::string_view in_language(std::string_view english) { return i18n::tr(english); }

// Builds the sentence in two layers: the trouble gives a message and a hint, then the transport
// state picks the frame they are set into. Recording wins over playing, because the user must
// learn that the take was kept. With `recording` set and device X unavailable, the English text
// starts: Recording stopped: “X” is unavailable. The take is kept up to there.
std::string output_trouble_text(OutputTrouble trouble, const std::string& device, bool recording, bool playing,
                                const Words& words) {
  std::string message;
  std::string hint;
  switch (trouble) {
    case OutputTrouble::Unavailable:
      message = said(words, "%D is unavailable", quoted(device));
      hint = words("Check the audio device, then use Reconnect in Studio \u203a Settings \u203a Audio.");
      break;
    case OutputTrouble::StoppedAsking:
    case OutputTrouble::PluginStuck:
      message = said(words, "%D stopped asking for audio", quoted(device));
      hint = words("Use Reconnect in Studio \u203a Settings \u203a Audio.");
      break;
    case OutputTrouble::InternalError:
      message = words("the audio engine hit an internal error (see the log)");
      hint = words("Use Reconnect in Studio \u203a Settings \u203a Audio, or restart the program.");
      break;
  }
  // A fresh set of values for the outer frame: %M takes the finished message, with its device name
  // already filled in, and %H the hint.
  i18n::FormValues values{};
  values['M' - 'A'] = message;
  values['H' - 'A'] = hint;
  if (recording) return i18n::filled(words("Recording stopped: %M. The take is kept up to there. %H"), values);
  if (playing) return i18n::filled(words("Playback stopped: %M. %H"), values);
  return i18n::filled(words("Audio output: %M. %H"), values);
}

std::string output_trouble_text(OutputTrouble trouble, const std::string& device, bool recording, bool playing) {
  return output_trouble_text(trouble, device, recording, playing, in_english);
}

std::string now_using_text(const std::string& device, const Words& words) {
  return said(words, "Now using %D.", quoted(device));
}

// Turns a count of dropped samples, counted over all channels, into milliseconds: 96000 dropped at
// 48000 Hz with 2 channels is 96000000 / 96000 = 1000 ms. The result is rounded down.
std::uint64_t lost_input_ms(std::uint64_t dropped, std::uint32_t rate, std::uint64_t channels) {
  constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t scaled = 0;
  // On overflow both products stick at the largest value instead of wrapping round to a small,
  // believable number.
  if (__builtin_mul_overflow(dropped, std::uint64_t{1000}, &scaled)) scaled = kMost;
  std::uint64_t per_second = 0;
  // A rate or channel count of 0 is taken as 1, so the division below never has a zero divisor.
  if (__builtin_mul_overflow(std::max<std::uint64_t>(rate, 1), std::max<std::uint64_t>(channels, 1), &per_second)) {
    per_second = kMost;
  }
  return scaled / per_second;
}

namespace {

// The device now in use by its name: the silent clock's is the program's own
// text, said as `words` say it; a device's is its maker's, left as it is.
std::string in_use_said(const Stage& stage, const Words& words) {
  std::string name = devices::device_in_use(stage);
  if (stage.player && stage.player->device().silent) return std::string(words(name));
  return name;
}

}  // namespace

void trouble_pass(Stage& stage) {
  if (stage.player) {
    if (auto trouble = stage.player->trouble()) {
      auto& transport = stage.engine.transport();
      // These are copies on purpose: `transport` is a reference to live state and the stop below
      // changes it, while the messages must tell what was going on when the trouble came. The
      // device name is copied for the same reason, before the device is reopened.
      const bool recording = transport.recording;
      const bool playing = transport.playing;
      const std::string device = stage.player->device().name;
      // A plug-in stuck in the audio callback is set aside, and the status
      // names it: the device opened again plays on without it, from where
      // the sound stopped, as if nothing but the plug-in had gone.
      if (*trouble == OutputTrouble::PluginStuck && !recording) {
        // Position and loop are taken before the stop, so that start_play can resume with the same
        // values.
        const std::int64_t at = transport.position;
        const auto loop = stage.live.loop;
        if (playing) playback::stop_play(stage);
        reconnect_audio(stage);
        // A device that is not silent means the reopening worked. This path returns without
        // writing a status line and also leaves the input check to the next pass.
        if (stage.player && !stage.player->device().silent) {
          log_warning("the audio callback stalled inside a plug-in; " + quoted(device) + " was opened again without it");
          if (playing) playback::start_play(stage, at, std::nullopt, loop);
          return;
        }
        // Only the silent clock opened: told as a device that stopped asking.
        log_warning(output_trouble_text(*trouble, device, false, playing, in_english) + " " +
                    now_using_text(in_use_said(stage, in_english), in_english));
        // Must follow reconnect_audio, which clears this flag; set earlier, it would be lost and
        // ensure_input would try the input again.
        stage.live.input_failed = true;
        stage.status = output_trouble_text(*trouble, device, false, playing, in_language) + " " +
                       now_using_text(in_use_said(stage, in_language), in_language);
        return;
      }
      if (recording || playing) playback::stop_play(stage);
      // The same sentence is built twice, in English for the log and in the user's language for
      // the status line. The status is assigned last, after the reconnect, so that this message is
      // the one left standing.
      std::string logged = output_trouble_text(*trouble, device, recording, playing, in_english);
      std::string text = output_trouble_text(*trouble, device, recording, playing, in_language);
      // The device is opened anew at once: while it stays away the silent
      // clock runs in its place, and the user reconnects when it is back.
      // The message says so when the silent clock plays now.
      reconnect_audio(stage);
      if (stage.player && stage.player->device().silent) {
        logged += " " + now_using_text(in_use_said(stage, in_english), in_english);
        text += " " + now_using_text(in_use_said(stage, in_language), in_language);
      }
      log_warning(logged);
      // Without a device the input is gone too; trying it every frame would
      // only bury this message. It is opened again when the user reconnects.
      if (stage.player && stage.player->device().silent) stage.live.input_failed = true;
      stage.status = text;
    }
  }

  if (!stage.player || !stage.player->has_input()) return;
  // Read again instead of reusing the flag from the output branch, which may have stopped the
  // recording in the meantime.
  const bool recording = stage.engine.transport().recording;
  auto trouble = stage.player->input_trouble();
  if (!trouble) {
    const std::uint64_t lost =
        lost_input_ms(stage.player->input_dropped(), stage.player->input_rate(), stage.player->input_channels());
    // Speaks up only when the loss has grown since the last report: with 20 ms reported, a pass
    // that still finds 20 stays quiet and one that finds 35 writes a new status.
    if (recording && lost > stage.live.lost_ms_reported) {
      stage.live.lost_ms_reported = lost;
      stage.status = fmt::format("The disk is too slow: this take has lost {} ms of input so far.", lost);
    }
    // Input the audio system lost itself is its own doing, not the disk's.
    const std::uint64_t overruns = stage.player->input_overruns();
    // Checked after the disk loss, so when both have grown in one pass this message replaces the
    // other in the status line.
    if (recording && overruns > stage.live.overruns_reported) {
      stage.live.overruns_reported = overruns;
      stage.status = fmt::format("The audio system fell behind {} {} during this take: input may be missing there.",
                                 overruns, overruns == 1 ? "time" : "times");
    }
    return;
  }
  if (recording) playback::stop_play(stage);
  std::string hint;
  // A disk trouble leaves the input open, as the device still works and the next take can use it.
  // For other troubles the input is closed and input_failed keeps ensure_input from reopening it
  // until a reconnect or a settings change.
  if (trouble->disk) {
    hint = "Check the disk, then record again.";
  } else {
    stage.player->close_input();
    stage.live.input_failed = true;
    hint = "Reconnect it, then use Reconnect in Studio \u203a Settings \u203a Audio.";
  }
  const std::string text = recording ? "Recording stopped: " + trouble->text + ". The take is kept up to there. " + hint
                                     : "Audio input: " + trouble->text + ". " + hint;
  log_warning(text);
  stage.status = text;
}

// One armed or monitored track is enough; a session without tracks wants no input.
bool input_wanted(const Stage& stage) {
  for (const auto& track : stage.engine.session().tracks) {
    if (track.mixer.record_arm || track.mixer.input_monitor) return true;
  }
  return false;
}

// Playback alone makes the meters live. With the transport at rest, they need both an open input
// and a track that listens to it.
bool meters_live(const Stage& stage) {
  if (stage.engine.transport().playing) return true;
  if (!stage.player || !stage.player->has_input()) return false;
  return input_wanted(stage);
}

// The master's clip light is held in two places, board.master and the board entry under the master
// track's id, and both must go out together. With master id 1, asking for track 5 clears just that
// entry, while asking for 1 or for no track clears both master lights. Tracks without a board
// entry are passed over.
void put_out_clip(Stage& stage, std::optional<davud_model::TrackId> track) {
  std::optional<davud_model::TrackId> master;
  for (const auto& candidate : stage.engine.session().tracks) {
    if (candidate.kind == davud_model::track::TrackKind::Master) {
      master = candidate.id;
      break;
    }
  }
  auto& board = stage.meters();
  if (track) {
    if (auto found = board.tracks.find(*track); found != board.tracks.end()) meters::put_out(found->second);
    if (!master || *track != *master) return;
  }
  meters::put_out(board.master);
  if (master) {
    if (auto found = board.tracks.find(*master); found != board.tracks.end()) meters::put_out(found->second);
  }
}

// Can be called repeatedly: it does nothing while an input is open or after a failure. The failure
// flag makes one refused opening produce one message instead of a new one at each call.
void ensure_input(Stage& stage) {
  if (!stage.player || stage.player->has_input() || stage.live.input_failed) return;
  if (auto opened = stage.player->open_input(stage.state.audio); !opened) {
    stage.live.input_failed = true;
    stage.status = "No audio input: " + opened.error();
    log_warning(stage.status);
  }
}

// Opens the device again from the stored settings. The transport is stopped first, even when there
// is no player, and the input is closed before the output is reopened. Clearing input_failed gives
// ensure_input a new chance.
void reconnect_audio(Stage& stage) {
  const auto& transport = stage.engine.transport();
  if (transport.playing || transport.recording) playback::stop_play(stage);
  if (!stage.player) return;
  stage.player->close_input();
  stage.live.input_failed = false;
  stage.player->reopen(stage.engine, stage.state.audio);
  // The new player starts on the bare document: the next frame hands it the
  // keyboard's or the audition's session again.
  stage.published = {};
  spdlog::info("[{}] audio: {}", kLogTarget,
               stage.player->device().silent ? std::string("silent clock") : stage.player->device().name);
}

// Refuses during a recording before anything has changed, so a failed call leaves settings and
// device as they were. Without a player the settings are still stored and marked for saving.
std::expected<void, std::string> apply_audio_config(Stage& stage, nlohmann::ordered_json config) {
  if (stage.engine.transport().recording) {
    return std::unexpected(std::string("stop recording before changing the audio device"));
  }
  stage.state.audio = std::move(config);
  stage.prefs_save_requested = true;
  const auto& transport = stage.engine.transport();
  // Where the new device should stand: the running position during playback, otherwise the edit
  // playhead. It is read before the player is stopped and handed to locate once the device is open
  // again.
  const std::int64_t at = transport.playing ? transport.position : stage.engine.session().edit.playhead;
  if (stage.player) {
    stage.player->stop();
    stage.player->close_input();
    stage.live.input_failed = false;
    stage.player->reopen(stage.engine, stage.state.audio);
    // Cleared for the same reason as in reconnect_audio: the reopened player has to be given the
    // current session anew.
    stage.published = {};
    stage.player->locate(at);
  }
  return {};
}

std::expected<nlohmann::ordered_json, std::string> audio_device_command(Stage& stage,
                                                                        const nlohmann::ordered_json& params) {
  // Changes are merged into a copy of the stored settings. With output A at 48000 stored, a
  // request holding just "sample_rate": 44100 gives output A at 44100. An error on a later key
  // drops the copy, so no half of a request is applied.
  nlohmann::ordered_json config = stage.state.audio.is_object() ? stage.state.audio : nlohmann::ordered_json::object();
  bool any = false;
  if (params.is_object()) {
    // read_name stands left of `|| any` so that it runs for each of the three keys; the other way
    // round, the first key found would short-circuit the rest.
    for (const char* key : {"system", "output", "input"}) any = read_name(params, key, config) || any;
    auto rate = read_number(params, "sample_rate", 8000, 768000, config);
    if (!rate) return std::unexpected(rate.error());
    auto buffer = read_number(params, "buffer_size", 16, 8192, config);
    if (!buffer) return std::unexpected(buffer.error());
    any = any || *rate || *buffer;
  }
  // A request without a known settings key is a plain query and must not reopen the device, which
  // would disturb the sound.
  if (any) {
    if (auto applied = apply_audio_config(stage, config); !applied) return std::unexpected(applied.error());
  }
  nlohmann::ordered_json device = nullptr;
  if (stage.player) {
    // Taken after the settings were applied, so the reply shows the device really in use beside
    // the configuration asked for; the two can differ, for instance when the silent clock runs.
    const auto open = stage.player->device();
    device = {{"name", open.name},
              {"sample_rate", open.rate},
              {"channels", open.channels},
              {"buffer_size", open.buffer ? nlohmann::ordered_json(*open.buffer) : nlohmann::ordered_json(nullptr)},
              {"silent", open.silent},
              {"late_reads", stage.player->late_reads()}};
  }
  nlohmann::ordered_json out{{"device", device}, {"config", stage.state.audio}};
  out["device_lists_taken"] = stage.device_following.lists_taken;
  if (params.is_object()) {
    if (auto list = params.find("list"); list != params.end() && list->is_boolean() && list->get<bool>()) {
      out["systems"] = systems_json(stage);
    }
  }
  return out;
}

}  // namespace davud_ui::app::audio
