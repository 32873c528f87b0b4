// The audio side of the application: the player, fed every session the
// engine publishes, and the input recorder it records takes from.

#include <array>
#include <memory>
#include <optional>

#include "davud/json/value_codec.h"
#include "davud/playback/bus_recorder.h"
#include "davud/playback/devices_json.h"
#include "davud/playback/player.h"
#include "davud/playback/record_shared.h"
#include "davud/playback/recorder.h"
#include "davud/playback/devices.h"
#include "davud/playback/rtaudio_backend.h"
#include "davud/studio/app.h"
#include "davud/ui/app/bus_recording.h"
#include "davud/ui/app/device_watch.h"
#include "davud/ui/edit_window/lane_paint.h"
#include "davud/ui/midi_in/hub.h"
#include "davud/ui/plugins/preset_bar.h"

namespace davud_studio {

namespace {

using davud_ui::app::OutputTrouble;

// Gives a config whatever the settings hold, so unreadable settings cost the user's choices and a
// warning but don't keep the caller from opening a device.
davud_playback::devices::AudioConfig config_of(const nlohmann::ordered_json& audio) {
  // Settings that never named a device hold none: the defaults, without a warning.
  if (audio.is_null()) return {};
  // On a read error the warning is logged and control falls through to the defaults below.
  if (auto read = davud_json::from_value<davud_playback::devices::AudioConfig>(audio)) return std::move(*read);
  else logging::warn("davud_studio", "audio settings ignored: " + read.error().text());
  return {};
}

std::vector<davud_ui::app::DeviceEntry> entries_of(const std::vector<davud_playback::devices::DeviceInfo>& devices) {
  std::vector<davud_ui::app::DeviceEntry> out;
  out.reserve(devices.size());
  // The entry is filled by position, so the order of these values has to follow the fields of
  // DeviceEntry.
  for (const auto& device : devices) out.push_back(
        {device.name, device.is_default, device.sample_rates, device.max_channels, device.buffer_sizes()});
  return out;
}

// The machine's audio systems as the application follows them.
davud_ui::app::DeviceList device_list(const davud_playback::devices::AudioBackend& backend) {
  const auto systems = davud_playback::devices::audio_systems(backend);
  // A null list says that the systems could not be listed, while an empty one says that the
  // listing worked and found none. Callers have to test for null before they walk it.
  if (!systems) return nullptr;
  auto out = std::make_shared<std::vector<davud_ui::app::DeviceSystem>>();
  out->reserve(systems->size());
  for (const auto& system : *systems) {
    out->push_back({system.name, system.is_default, entries_of(system.outputs), entries_of(system.inputs)});
  }
  return out;
}

// Holds positions before the start at zero, where a plain cast would wrap them to huge ones: -480
// gives 0, and 480 stays 480.
std::uint64_t unsigned_position(std::int64_t position) { return position > 0 ? static_cast<std::uint64_t>(position) : 0; }

// Live MIDI input's way into the running engine: the player's live link.
// Sends go on the player's command channel without waiting; one to an
// engine that is gone is dropped.
class LinkOut final : public davud_ui::midi_in::Out {
 public:
  explicit LinkOut(davud_playback::LiveLink link) : link_(std::move(link)) {}
  void play(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity) override {
    link_.play(track, note, velocity);
  }
  void midi(davud_model::TrackId track, std::array<std::uint8_t, 3> bytes) override { link_.midi(track, bytes); }
  std::optional<std::int64_t> heard() const override { return link_.heard(); }
  std::int64_t wrapped() const override { return link_.wrapped(); }

 private:
  davud_playback::LiveLink link_;
};

using davud_ui::app::preset_bar::EditorHost;

// Carries the interfaces' calls to one player, holder_, translating types and ranges on the way.
// published_ is the session last handed over and decides whether a publish is passed on. Input
// takes go through recorder_, in the order open_input, arm, finish_takes, close_input. Bus takes
// go through bus_recorder_, in the order arm_buses, tap_buses, finish_bus_takes. reopen replaces
// the player and drops what was tied to the old one, so input has to be opened and armed again
// after it.
class PlayerSide final : public davud_ui::AudioSide,
                         public davud_ui::app::BusRecording,
                         public davud_ui::edit_window::lanes::LiveTakes,
                         public EditorHost {
 public:
  // The session passed as published has to be the one the player was built from. publish_session
  // compares against it, so with a different one here the first publish of that session would be
  // skipped and the player would stay on its old one.
  PlayerSide(std::unique_ptr<davud_playback::devices::AudioBackend> backend, davud_playback::Player player,
             davud_engine::Snapshot published, std::chrono::milliseconds watch_interval)
      : backend_(std::move(backend)),
        holder_(std::move(player)),
        published_(std::move(published)),
        watch_interval_(watch_interval) {}

  void stop() override { holder_->stop(); }
  void publish(const davud_engine::Engine& engine) override { publish_session(engine, engine.snapshot()); }
  void publish_session(const davud_engine::Engine&, const davud_engine::Snapshot& session) override {
    // Only a new session needs handing over; views and queries leave it alone.
    if (session == published_) return;
    published_ = session;
    holder_->update_session(published_);
  }

  // Each position is clamped at zero on its own. A start of -100 with a loop from -50 to 96000
  // plays from 0 and loops from 0 to 96000. A missing end stays missing, but a negative end
  // becomes 0, which is still an end. Without a loop the default Loop is sent.
  void play(std::int64_t start, std::optional<std::int64_t> end, std::optional<davud_time::Range> loop) override {
    davud_playback::cmd::Loop looped;
    if (loop) looped = {true, unsigned_position(loop->start), unsigned_position(loop->end)};
    std::optional<std::uint64_t> until;
    if (end) until = unsigned_position(*end);
    holder_->play(unsigned_position(start), until, looped);
  }
  void locate(std::int64_t position) override { holder_->locate(unsigned_position(position)); }
  void audition(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity) override {
    holder_->audition(track, note, velocity);
  }
  // The link is made once and then shared by all callers. reopen forgets it, so a caller that
  // keeps the pointer across a reopen still holds the link to the old player and has to ask here
  // again. The result is null if there is neither a link nor a player.
  std::shared_ptr<davud_ui::midi_in::Out> live_out() override {
    if (!live_ && holder_) live_ = std::make_shared<LinkOut>(holder_->live_link());
    return live_;
  }
  std::int64_t position() const override {
    const std::uint64_t at = holder_->position();
    // A value above INT64_MAX would come out negative after the cast, so it is held at the
    // maximum.
    return at > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(at);
  }
  std::int64_t next_out() const override {
    const std::uint64_t at = holder_->next_out();
    return at > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(at);
  }
  bool is_playing() const override { return holder_->is_playing(); }
  // The speed comes in thousandths: 1000 is normal speed (1.0) and 500 is half of it (0.5).
  void set_speed(std::uint32_t per_mille) override { holder_->set_speed(static_cast<float>(per_mille) / 1000.0F); }
  void set_recording(bool on) override { holder_->set_recording(on); }
  void count_in(std::uint64_t total, std::uint64_t beat, std::uint32_t beats) override {
    // Only the total is passed on as a signed number, so only it needs holding at INT64_MAX.
    holder_->count_in(total > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(total), beat,
                     beats);
  }

  std::optional<OutputTrouble> trouble() override {
    auto trouble = holder_->trouble();
    if (!trouble) return std::nullopt;
    // The switch has no default, which lets a compiler warn when a new kind of trouble is not
    // handled. InternalError breaks out to the return below it, and so would a value outside the
    // listed kinds.
    switch (*trouble) {
      case davud_playback::callback::Trouble::DeviceError: return OutputTrouble::Unavailable;
      case davud_playback::callback::Trouble::Stalled: return OutputTrouble::StoppedAsking;
      case davud_playback::callback::Trouble::StalledInside: return OutputTrouble::PluginStuck;
      case davud_playback::callback::Trouble::InternalError: break;
    }
    return OutputTrouble::InternalError;
  }
  // A silent player is reported with an empty name and the silent flag set. The rate, channels and
  // buffer still come from the player, so they are filled in either way.
  davud_ui::app::OpenDevice device() const override {
    const bool silent = holder_->is_silent();
    return {silent ? std::string() : holder_->description(), holder_->rate(), holder_->channels(), holder_->buffer(),
            silent};
  }
  // Swaps the player for one built from the given settings. The order matters: whatever uses the
  // old player is ended while that player still exists, then the player goes, and only then is the
  // new one made.
  void reopen(const davud_engine::Engine& engine, const nlohmann::ordered_json& audio) override {
    // Input is not carried over: has_input() is false from here until open_input is called again.
    recorder_.reset();
    (void)end_bus_recording();
    holder_->close_editors();
    live_.reset();  // the new player is a new link
    // Taken before the new player is built from it, so that a later publish of the same session is
    // recognised as already handed over.
    published_ = engine.snapshot();
    // The old stream closes before the new one opens, so the new one takes the same name.
    holder_.reset();
    // The guardian is passed in here because set_guardian only reached the player that has just
    // gone.
    holder_.emplace(davud_playback::Player::with_config(published_, config_of(audio), *backend_, guardian_));
    logging::info("davud_studio", "audio: " + holder_->description());
  }

  std::expected<void, std::string> open_input(const nlohmann::ordered_json& audio) override {
    // An input that is already open counts as success, and the settings passed in are then not
    // looked at. To change the input device, call close_input first.
    if (recorder_) return {};
    auto opened = davud_playback::record::Recorder::open_with(config_of(audio), *backend_);
    if (!opened) return std::unexpected(opened.error());
    recorder_ = std::move(*opened);
    // The player now uses the recorder's monitor, which is why close_input has to detach it before
    // the recorder goes.
    holder_->set_input(recorder_->monitor());
    logging::info("davud_studio", "audio input: " + recorder_->name());
    return {};
  }
  bool has_input() const override { return recorder_.has_value(); }
  std::string input_name() const override { return recorder_ ? recorder_->name() : std::string(); }
  // The take being recorded on a track, its peak lists locked while the lane draws them.
  std::optional<davud_ui::edit_window::lanes::LiveTake> live(davud_model::TrackId track) override {
    // A bus take on the track comes before an input take. If the bus recording has none for this
    // track, the search goes on in the input recorder.
    if (bus_recorder_) {
      if (auto take = bus_recorder_->live_take(track)) {
        // The lock moves into the result and is held until the caller lets the result go, so a
        // LiveTake should not be kept longer than the drawing needs. The rate is the one given to
        // arm_buses.
        return davud_ui::edit_window::lanes::LiveTake{std::move(take->lock), take->channels, bus_rate_};
      }
    }
    if (!recorder_) return std::nullopt;
    auto take = recorder_->live_take(track);
    if (!take) return std::nullopt;
    return davud_ui::edit_window::lanes::LiveTake{std::move(take->lock), take->channels, recorder_->rate()};
  }
  void close_input() override {
    if (!recorder_) return;
    // Detaches the monitor first and destroys the recorder second, the reverse of open_input.
    holder_->set_input(nullptr);
    recorder_.reset();
  }
  std::uint64_t input_channels() const override { return recorder_ ? recorder_->channels() : 0; }
  std::uint32_t input_rate() const override { return recorder_ ? recorder_->rate() : 0; }
  // Needs an open input and fails with a message without one. The input lists and paths are moved
  // out of the takes passed in.
  std::expected<void, std::string> arm(std::vector<davud_ui::app::ArmTake> takes) override {
    if (!recorder_) return std::unexpected(std::string("no audio input device"));
    std::vector<davud_playback::record::ArmedTake> armed;
    for (auto& take : takes) armed.push_back({take.track, std::move(take.inputs), std::move(take.path)});
    return recorder_->arm(std::move(armed));
  }
  // An error does not replace the takes: both are returned, so a caller has to look at trouble
  // even when takes came back. Without an open input the result is empty.
  davud_ui::app::FinishedTakes finish_takes() override {
    if (!recorder_) return {};
    auto result = recorder_->finish();
    davud_ui::app::FinishedTakes finished;
    for (auto& take : result.takes) finished.takes.emplace_back(take.track, std::move(take.path), std::move(take.file));
    finished.trouble = std::move(result.error);
    return finished;
  }
  // Prepares a bus recording but does not start it; tap_buses does that. A recording that still
  // runs is ended first and its takes are not reported, so call finish_bus_takes before arming
  // again if they are wanted. If arming fails, no bus recording is left, neither the old one nor a
  // new one.
  std::expected<void, std::string> arm_buses(std::vector<davud_engine::io::record::BusTake> takes,
                                             std::uint32_t rate) override {
    (void)end_bus_recording();
    std::vector<davud_playback::record::BusTake> buses;
    buses.reserve(takes.size());
    for (auto& take : takes) buses.push_back({take.track, take.bus, take.channels, std::move(take.path)});
    auto armed = davud_playback::record::BusRecorder::arm(std::move(buses), rate, kBusBlock);
    if (!armed) return std::unexpected(armed.error());
    bus_recorder_.emplace(std::move(armed->recorder));
    // The tap waits here, outside the player, until tap_buses knows the position at which to
    // start.
    bus_tap_ = std::move(armed->tap);
    bus_rate_ = rate;
    return {};
  }
  // The start is written while the tap is still held here, since the next line gives the tap away.
  // That also leaves bus_tap_ empty, so a second call, or one without a successful arm_buses, does
  // nothing.
  void tap_buses(std::int64_t start) override {
    if (!bus_tap_) return;
    bus_tap_->start = start;
    holder_->tap_busses(std::move(bus_tap_));
  }
  // Ends the recording whether or not tap_buses was ever called. With nothing armed the result is
  // empty.
  davud_ui::app::FinishedTakes finish_bus_takes() override {
    davud_ui::app::FinishedTakes finished;
    auto result = end_bus_recording();
    for (auto& take : result.takes) finished.takes.emplace_back(take.track, std::move(take.path), std::move(take.file));
    finished.trouble = std::move(result.error);
    return finished;
  }
  std::optional<davud_ui::app::InputTrouble> input_trouble() override {
    if (!recorder_) return std::nullopt;
    auto trouble = recorder_->trouble();
    if (!trouble) return std::nullopt;
    // The flag is true only for trouble of the kind Write, which lets the caller tell it from the
    // other kinds.
    return davud_ui::app::InputTrouble{std::move(trouble->text),
                                       trouble->kind == davud_playback::record::RecordTrouble::Kind::Write,
                                       std::move(trouble->form), std::move(trouble->device)};
  }
  davud_ui::app::DeviceList list_devices() override { return device_list(*backend_); }
  std::vector<std::string> take_device_notices() override { return backend_->take_notices(); }
  davud_ui::app::DeviceList take_device_list() override {
    // Started on first need: a program that never follows devices never lists them.
    if (!watch_) {
      // The watcher is given the bare backend pointer, not this object, so its thread touches none
      // of the other fields. The pointer stays good because watch_ is destroyed before backend_.
      const auto* backend = backend_.get();
      watch_ = std::make_unique<davud_ui::audio_ui::DeviceWatch>([backend] { return device_list(*backend); },
                                                                 watch_interval_);
    }
    return watch_->take();
  }
  // Sends the same session again on purpose. publish_session would drop it as unchanged, so this
  // goes to the player directly.
  void remake_instances() override {
    if (published_) holder_->update_session(published_);
  }
  void set_guardian(davud_plugin_guard::Guardian* guardian) override {
    // The pointer is kept without owning the guardian, and reopen uses it again later, so the
    // guardian has to stay alive until another one is set.
    guardian_ = guardian;
    holder_->set_guardian(guardian);
  }
  std::uint64_t input_dropped() const override {
    // Zero stands for no recorder and for a recorder without shared state, as well as for nothing
    // lost.
    return recorder_ && recorder_->shared() ? recorder_->shared()->ring.lost() : 0;
  }
  std::uint64_t late_reads() const override { return holder_ ? holder_->late_reads() : 0; }
  // Overruns are counted for the caller only while takes are armed; at other times the answer is
  // 0, even with the input open.
  std::uint64_t input_overruns() const override { return recorder_ && recorder_->armed() ? recorder_->overruns() : 0; }
  bool any_editor_open() override { return holder_ && holder_->any_editor_open(); }
  void close_editor(davud_model::TrackId track, std::uint64_t slot) override {
    if (holder_) holder_->close_editor(track, static_cast<std::size_t>(slot));
  }

  // ---- the hosted plug-ins' editors, for the preset bars and editor edits ----
  bool has_editor(davud_model::TrackId track, std::size_t slot) override {
    // The editor calls test holder_ first, because it is empty while reopen changes players. They
    // then answer as if the slot had no editor, or do nothing.
    return holder_ && holder_->has_editor(track, slot);
  }
  bool editor_open(davud_model::TrackId track, std::size_t slot) override {
    return holder_ && holder_->editor_open(track, slot);
  }
  std::expected<void, std::string> open_editor(davud_model::TrackId track, std::size_t slot) override {
    // Unlike the calls around it, this one can report a reason, so a missing player becomes an
    // error text and not a quiet refusal.
    if (!holder_) return std::unexpected(std::string("the audio device is being opened"));
    return holder_->open_editor(track, slot);
  }
  void editor_bar(davud_model::TrackId track, std::size_t slot, const davud_dsp::EditorBar& bar) override {
    if (holder_) holder_->editor_bar(track, slot, bar);
  }
  std::vector<davud_dsp::BarAction> take_editor_bar_actions(davud_model::TrackId track, std::size_t slot) override {
    return holder_ ? holder_->take_editor_bar_actions(track, slot) : std::vector<davud_dsp::BarAction>{};
  }
  bool editor_load_state(davud_model::TrackId track, std::size_t slot, std::span<const std::uint8_t> state) override {
    return holder_ && holder_->editor_load_state(track, slot, state);
  }
  void reload_instance(davud_model::TrackId track, std::size_t slot) override {
    if (holder_) holder_->reload_instance(track, slot);
  }
  std::optional<std::vector<std::uint8_t>> capture_state(davud_model::TrackId track, std::size_t slot) override {
    if (!holder_) return std::nullopt;
    // One key is asked for, so the first entry is the one wanted. An empty answer becomes nullopt,
    // which a caller can tell from a state that was captured but holds no bytes.
    auto captured = holder_->capture_states_of({{track, slot}});
    if (captured.empty()) return std::nullopt;
    return std::move(captured.front().state);
  }
  // The session last handed over goes again, so that a forgotten instance is made afresh.
  void publish() override {
    if (holder_ && published_) holder_->update_session(published_);
  }
  void editor_set_param(davud_model::TrackId track, std::size_t slot, std::string_view param, float value) override {
    if (holder_) holder_->editor_set_param(track, slot, param, value);
  }
  std::optional<std::string> editor_value_text(davud_model::TrackId track, std::size_t slot, std::string_view param,
                                               float value) override {
    return holder_ ? holder_->editor_value_text(track, slot, param, value) : std::nullopt;
  }
  bool releases_due() const override { return holder_ && holder_->releases_due(); }
  std::vector<Edit> idle() override {
    std::vector<Edit> edits;
    if (!holder_) return edits;
    for (auto& edit : holder_->idle()) edits.push_back({edit.track, edit.slot, std::move(edit.param), edit.value});
    return edits;
  }
  std::vector<davud_ui::app::preset_bar::SlotKey> changed_states() override {
    std::vector<davud_ui::app::preset_bar::SlotKey> keys;
    if (!holder_) return keys;
    for (const auto& [track, slot] : holder_->changed_states()) keys.push_back({track, slot});
    return keys;
  }
  // Each result carries its own track and slot. Match results to the request by that key and not
  // by position, since nothing here makes sure that every slot asked for comes back.
  std::vector<Captured> capture_states_of(const std::vector<davud_ui::app::preset_bar::SlotKey>& slots) override {
    std::vector<Captured> out;
    if (!holder_) return out;
    std::vector<davud_playback::callback::InstanceKey> keys;
    keys.reserve(slots.size());
    for (const auto& slot : slots) keys.emplace_back(slot.track, slot.slot);
    for (auto& captured : holder_->capture_states_of(keys)) {
      out.push_back({{captured.track, captured.slot}, std::move(captured.state)});
    }
    return out;
  }
  // Without a player both outputs keep their earlier values. Otherwise strips is emptied before it
  // is filled, so a track that is no longer among the readings does not linger with its last
  // level.
  void take_meters(std::map<davud_model::TrackId, davud_mix::meter::StripMeter>& strips,
                   davud_mix::meter::StripMeter& master) override {
    if (!holder_) return;
    holder_->take_meters(meters_);
    master = meters_.master;
    strips.clear();
    for (const auto& [id, meter] : meters_.strips) strips.emplace(id, meter);
  }
  std::array<float, 5> loudness() const override {
    // With no player the base class's own reading is given.
    return holder_ ? holder_->loudness() : davud_ui::AudioSide::loudness();
  }
  void loudness_start_over() override {
    if (holder_) holder_->loudness_start_over();
  }
  void set_loudness_restarts_on_play(bool on) override {
    if (holder_) holder_->set_loudness_restarts_on_play(on);
  }
  std::vector<davud_mix::SlotTrouble> latency_troubles() override {
    return holder_ ? holder_->latency_troubles() : std::vector<davud_mix::SlotTrouble>{};
  }
  std::vector<davud_mix::SlotTrouble> overrun_troubles() override {
    return holder_ ? holder_->overrun_troubles() : std::vector<davud_mix::SlotTrouble>{};
  }
  std::vector<davud_mix::SlotTrouble> growth_troubles() override {
    return holder_ ? holder_->growth_troubles() : std::vector<davud_mix::SlotTrouble>{};
  }
  // Asks for no particular slots and returns what the player captures of its own accord; without a
  // player the list is empty.
  std::vector<davud_ui::app::autosave::PluginState> capture_states() override {
    std::vector<davud_ui::app::autosave::PluginState> out;
    if (!holder_) return out;
    for (auto& captured : holder_->capture_states()) out.push_back({captured.track, captured.slot, std::move(captured.state)});
    return out;
  }

 private:
  // The most frames of one rendered block the bus tap takes (the engine renders fewer).
  static constexpr std::uint64_t kBusBlock = 4096;

  // Finishes a bus recording that is still running and takes its tap back
  // from the engine, which hands it to this thread to free.
  davud_playback::record::TakesResult end_bus_recording() {
    // Drops a tap that was armed but never handed over. One already handed over is withdrawn
    // below, after the recorder has finished. In reopen this has to run before the player is
    // reset, since the tap is taken back from that player.
    bus_tap_.reset();
    if (!bus_recorder_) return {};
    auto result = bus_recorder_->finish();
    bus_recorder_.reset();
    if (holder_) holder_->tap_busses(nullptr);
    return result;
  }

  // Fields are destroyed from the last to the first: the watcher, then the recorders, then the
  // player, and the backend at the end. The player, the recorder and the watcher are all given
  // this backend, so a new field that uses it belongs below this line.
  std::unique_ptr<davud_playback::devices::AudioBackend> backend_;  // outlives the player's stream
  std::optional<davud_playback::Player> holder_;  // empty only while the device is opened anew
  // Holds a value exactly while an input is open; has_input() reads nothing else.
  std::optional<davud_playback::record::Recorder> recorder_;
  // The bus recording: its writer, and its tap until the recording starts.
  std::optional<davud_playback::record::BusRecorder> bus_recorder_;
  std::unique_ptr<davud_playback::record::BusTap> bus_tap_;
  // Set by arm_buses and not cleared afterwards, so it means something only while bus_recorder_
  // holds a value.
  std::uint32_t bus_rate_ = 0;
  // The session last handed to the player, against which publish_session compares.
  davud_engine::Snapshot published_;
  davud_playback::MeterSnapshot meters_;  // the readings last taken, kept between takes
  std::shared_ptr<davud_ui::midi_in::Out> live_;  // the link lent to live MIDI input, made on first need
  davud_plugin_guard::Guardian* guardian_ = nullptr;  // the application's; kept for each reopened player
  std::chrono::milliseconds watch_interval_;
  // Last: its thread lists through the backend, so it stops first.
  std::unique_ptr<davud_ui::audio_ui::DeviceWatch> watch_;
};

}  // namespace

// Takes the backend and the watch interval from the caller, so the same audio side can run on
// another backend. The backend must not be null, as it is dereferenced at once.
std::unique_ptr<davud_ui::AudioSide> open_player_with(const davud_engine::Engine& engine,
                                                      const nlohmann::ordered_json& audio,
                                                      std::unique_ptr<davud_playback::devices::AudioBackend> backend,
                                                      std::chrono::milliseconds watch_interval) {
  const auto config = config_of(audio);
  auto player = davud_playback::Player::with_config(engine.snapshot(), config, *backend);
  logging::info("davud_studio", "audio: " + player.description());
  // The player was built with a reference to the backend. Moving the unique_ptr hands over
  // ownership but leaves the backend at its address, so that reference still holds.
  return std::make_unique<PlayerSide>(std::move(backend), std::move(player), engine.snapshot(),
                                                          watch_interval);
}

// Opens the audio side on the RtAudio backend with the watcher's standard interval.
std::unique_ptr<davud_ui::AudioSide> open_player(const davud_engine::Engine& engine,
                                                 const nlohmann::ordered_json& audio) {
  return open_player_with(engine, audio, davud_playback::devices::make_rtaudio_backend(),
                          davud_ui::audio_ui::DeviceWatch::kInterval);
}

}  // namespace davud_studio
