#pragma once
// The UI thread's handle on playback: it opens the output device of an
// AudioConfig (or, when none plays, runs the silent clock), and talks to the
// audio side only through the command channel, the atomics of Shared and
// the Side it keeps for plug-in instances, editors and states.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "davud/mix/sync_kit.h"
#include "davud/playback/backend.h"
#include "davud/playback/callback.h"
#include "davud/playback/devices.h"
#include "davud/playback/read_ahead.h"
#include "davud/playback/side.h"
#include "davud/playback/silent_clock.h"

namespace davud_playback {

// A parameter edit made in a plug-in editor since the last idle().
struct EditorEdit {
  davud_model::TrackId track;
  std::size_t slot = 0;
  std::string param;
  float value = 0.0F;
};

// A cloneable handle for the live MIDI path: plays into the running engine
// and estimates the position being heard.
class LiveLink {
 public:
  void play(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity);
  void midi(davud_model::TrackId track, std::array<std::uint8_t, 3> bytes);
  std::optional<std::int64_t> heard() const;
  std::optional<std::int64_t> heard_at(std::uint64_t now_nanos) const;
  // How far loop wraps have sent the position back since playback started.
  std::int64_t wrapped() const;

 private:
  friend class Player;
  CmdSender commands_;
  std::shared_ptr<Shared> shared_;
  std::uint32_t buffer_ = 512;
  std::uint32_t rate_ = 0;
};

class Player {
 public:
  static constexpr const char* kSilentDescription = "No audio device (silent)";

  // Never fails: without a usable device the silent clock drives the render.
  // With a guardian (not owned; it must outlive the Player), hosted plug-ins
  // load and open their editors under its watch from the first session on.
  static Player with_config(SessionRef session, const devices::AudioConfig& config,
                            const devices::AudioBackend& backend, davud_plugin_guard::Guardian* guardian = nullptr);
  // The silent clock with a time source of the caller's (tests).
  static Player silent(SessionRef session, ClockSource source);

  Player(Player&&) noexcept;
  Player& operator=(Player&&) noexcept;
  ~Player();

  // ---- transport ----
  void play(std::uint64_t start, std::optional<std::uint64_t> end, cmd::Loop loop);
  void stop();
  void locate(std::uint64_t position);
  void count_in(std::int64_t frames, std::uint64_t period, std::uint32_t per_bar);
  void audition(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity);
  void set_input(std::shared_ptr<record::InputRing> ring);
  void set_recording(bool on);
  void tap_busses(std::unique_ptr<record::BusTap> tap);
  std::uint32_t set_speed(float speed);
  std::uint64_t position() const;
  // The first frame the device is handed next (Shared::next_out): where the
  // input now arriving was heard, behind `position` by what is rendered ahead.
  std::uint64_t next_out() const;
  bool is_playing() const;
  // Clip blocks the audio side read before their audio was made resident
  // (each may have waited on the disk), since the player started.
  std::uint64_t late_reads() const;
  LiveLink live_link() const;

  // ---- session and housekeeping ----
  void update_session(SessionRef session);
  // True from a session handed over until the audio side has taken it and
  // given back what it replaced (instances of gone tracks, engines, older
  // sessions), which idle() then frees: the window keeps calling idle() while
  // it is true, so nothing waits for the next input event to be freed. False
  // while no stream or clock calls the audio side, and 10 s after the handover.
  bool releases_due() const;
  std::vector<EditorEdit> idle();
  void take_meters(MeterSnapshot& out);
  std::optional<callback::Trouble> trouble();
  std::array<float, 5> loudness() const;
  void loudness_start_over();
  void set_loudness_restarts_on_play(bool on);

  // ---- plug-in editors and states ----
  // Watches hosted plug-ins with this guardian from the next session on (see with_config).
  void set_guardian(davud_plugin_guard::Guardian* guardian);
  bool has_editor(davud_model::TrackId track, std::size_t slot);
  bool editor_open(davud_model::TrackId track, std::size_t slot);
  std::expected<void, std::string> open_editor(davud_model::TrackId track, std::size_t slot);
  void close_editor(davud_model::TrackId track, std::size_t slot);
  void close_editors();
  bool any_editor_open();
  void editor_bar(davud_model::TrackId track, std::size_t slot, const davud_dsp::EditorBar& bar);
  std::vector<davud_dsp::BarAction> take_editor_bar_actions(davud_model::TrackId track, std::size_t slot);
  void editor_set_param(davud_model::TrackId track, std::size_t slot, std::string_view param, float value);
  std::optional<std::string> editor_value_text(davud_model::TrackId track, std::size_t slot, std::string_view param,
                                               float value);
  bool editor_load_state(davud_model::TrackId track, std::size_t slot, std::span<const std::uint8_t> state);
  void reload_instance(davud_model::TrackId track, std::size_t slot);
  std::vector<callback::CapturedState> capture_states();
  // The live hosted instances reporting more latency than the engine compensates.
  std::vector<davud_mix::SlotTrouble> latency_troubles();
  // Side::overrun_troubles.
  std::vector<davud_mix::SlotTrouble> overrun_troubles();
  // Side::growth_troubles.
  std::vector<davud_mix::SlotTrouble> growth_troubles();
  std::vector<callback::InstanceKey> changed_states();
  std::vector<callback::CapturedState> capture_states_of(const std::vector<callback::InstanceKey>& keys);

  // ---- what was opened ----
  const std::string& description() const { return description_; }
  std::optional<std::uint32_t> buffer() const { return buffer_; }
  std::uint32_t rate() const { return rate_; }
  std::uint16_t channels() const { return channels_; }
  bool is_silent() const { return silent_; }

 private:
  Player() = default;
  static Player start_silent(std::shared_ptr<Shared> shared, CmdReceiver receiver, HandBackSender retired,
                             SessionRef session, std::unique_ptr<callback::Side> side, CmdSender commands,
                             std::optional<ClockSource> source);
  void send(Cmd command);
  // Waits, at most a short while, until the audio side has taken every
  // command sent so far and handed its values to the plug-ins.
  void await_audio_side() const;
  // Stops the stream and lets the silent clock end.
  void shut_down() noexcept;

  CmdSender commands_;
  std::unique_ptr<devices::Stream> stream_;
  std::string description_;
  std::optional<std::uint32_t> buffer_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<callback::Fault> fault_;
  // The catch-up ask made with the newest session, and when.
  std::uint64_t release_ask_ = 0;
  std::chrono::steady_clock::time_point release_asked_at_{};
  // The transport as this thread last asked it, and the numbers of the asks
  // that last set its position and its state: until the audio side has
  // taken them (Shared::moved), they are the answer, whatever a block that
  // was rendering meanwhile published.
  struct Asked {
    std::uint64_t moves = 0;
    std::uint64_t position_move = 0;
    std::uint64_t playing_move = 0;
    std::uint64_t position = 0;
    bool playing = false;
    cmd::Loop loop;
  };
  // How long play and a locate while playing wait for the audio they start
  // with to be resident before they go on regardless.
  static constexpr std::chrono::milliseconds kFirstWindowWait{2000};
  // How long a plug-in's call a stalled callback is inside must have stood
  // still to be set aside at the stall (the stall itself takes 2 s; the hang
  // watch looks twice a second).
  static constexpr double kStuckCallSeconds = 1.0;
  // Made with the first session; ends before the audio side does.
  std::unique_ptr<read_ahead::ReadAhead> read_ahead_;
  Asked asked_;
  std::unique_ptr<std::mutex> stall_mutex_ = std::make_unique<std::mutex>();
  callback::StallWatch stall_watch_;
  // The beat at which the callback was found stalled inside a block.
  std::optional<std::uint64_t> stalled_at_;
  std::unique_ptr<std::mutex> side_mutex_ = std::make_unique<std::mutex>();
  std::unique_ptr<callback::Side> side_;
  // Makes, with each published session, everything else the engine will need
  // (built-in processors, clip effects, memory), so that the audio side only
  // moves it into place; guarded by side_mutex_ like the Side.
  std::unique_ptr<davud_mix::SyncPreparer> preparer_;
  // Rate and render width of the last loudness meter sent to the audio side.
  std::pair<std::uint32_t, std::size_t> loudness_shape_{0, 0};
  std::uint32_t rate_ = 0;
  std::uint16_t channels_ = 0;
  bool silent_ = false;
  std::thread clock_;
  // What the silent clock renders with, shared with its thread so that the
  // plug-in instances in it are taken down here, on the thread that ends the
  // player, once the clock has ended: their formats want that thread.
  std::shared_ptr<callback::AudioState> clock_state_;
};

}  // namespace davud_playback
