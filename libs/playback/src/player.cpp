/*
 * Plays a session on an audio device or, when none can be used, on a clock thread that renders
 * without a device. Control reaches the audio side as commands over a channel; answers come back
 * through the atomics in Shared, the fault record and a bounded channel for replaced objects.
 * Transport moves are numbered, and until the audio side reports a number the Player answers with
 * what was asked. update_session() builds what a new session needs and sends it over. Once a
 * Player is built, calls into side_ hold side_mutex_. shut_down() decides what may be destroyed
 * and what must be left to a stuck callback.
 */
#include "davud/playback/player.h"

#include <pthread.h>

#include <chrono>
#include <cmath>

#include "davud/mix/code_pages.h"
#include "davud/model/session.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/playback/stream.h"
#include "log.h"

namespace davud_playback {

namespace {

// A rate outside 8000 to 768000 is replaced, so that 4000 gives a session at 48000 Hz.
SessionRef untitled(std::uint32_t rate) {
  const std::uint32_t usable = (rate >= 8000 && rate <= 768000) ? rate : 48000;
  return std::make_shared<const davud_model::session::Session>(davud_model::session::Session::create("Untitled", usable));
}

// The source holds Shared weakly, so that it does not count itself. The render state has one
// share, so a count above 1 means that somebody else, such as the Player or a LiveLink, still
// needs the clock.
ClockSource real_time(std::weak_ptr<Shared> shared) {
  ClockSource source;
  source.now = [] { return std::chrono::steady_clock::now(); };
  source.sleep = [](std::chrono::nanoseconds span) { std::this_thread::sleep_for(span); };
  source.keep_going = [shared] { return shared.use_count() > 1; };
  return source;
}

}  // namespace

// ---------------------------------------------------------------- LiveLink

void LiveLink::play(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity) {
  // A LiveLink has a sender of its own on the Player's channel, so its notes go out without
  // passing through the Player or its locks.
  commands_.send(Cmd{cmd::Audition{track, note, velocity}});
}

void LiveLink::midi(davud_model::TrackId track, std::array<std::uint8_t, 3> bytes) {
  commands_.send(Cmd{cmd::Midi{track, bytes}});
}

std::optional<std::int64_t> LiveLink::heard() const { return heard_at(nanos_now()); }

std::int64_t LiveLink::wrapped() const { return shared_ ? shared_->clock.wrapped.load() : 0; }

// Estimates the frame being heard: the clock's position, plus the time since its mark, less one
// device buffer. With a rate of 48000 and a speed of 1000, 10 ms after a mark at 96000, 480 frames
// are added and a buffer of 512 is taken off, which gives 95968.
std::optional<std::int64_t> LiveLink::heard_at(std::uint64_t now) const {
  if (!shared_) return std::nullopt;
  const auto& clock = shared_->clock;
  if (!clock.valid.load(std::memory_order_acquire)) return std::nullopt;
  const std::uint64_t mark = clock.nanos.load();
  // The mark may be newer than the caller's now; the unsigned difference would then wrap round to
  // a huge time.
  const std::uint64_t elapsed_ns = now > mark ? now - mark : 0;
  // Past half a second without a new mark there is no answer, rather than a guess that runs on
  // while nothing is rendered.
  if (elapsed_ns > 500'000'000) return std::nullopt;
  const double speed = double(shared_->speed.load()) / 1000.0;
  const double rate = double(clock.rate.load());
  const auto played = static_cast<std::int64_t>(rate * (double(elapsed_ns) / 1e9) * speed);
  // buffer_ counts frames at rate_, so it is turned into seconds first and then into frames at the
  // clock's rate.
  const auto latency =
      static_cast<std::int64_t>(double(buffer_) / double(std::max<std::uint32_t>(rate_, 1)) * rate * speed);
  std::int64_t heard = 0;
  // Both sums stop at the ends of the range, since signed overflow is undefined. A result below
  // zero, as in the first buffer after a start at 0, is given as 0.
  if (__builtin_add_overflow(clock.position.load(), played, &heard)) heard = INT64_MAX;
  if (__builtin_sub_overflow(heard, latency, &heard)) heard = INT64_MIN;
  return heard > 0 ? heard : 0;
}

// ---------------------------------------------------------------- Player

Player::Player(Player&&) noexcept = default;

Player& Player::operator=(Player&& other) noexcept {
  if (this != &other) {
    // What this Player runs must end first: assigning to a std::thread that is still joinable ends
    // the program.
    shut_down();
    read_ahead_ = std::move(other.read_ahead_);
    commands_ = std::move(other.commands_);
    stream_ = std::move(other.stream_);
    description_ = std::move(other.description_);
    buffer_ = other.buffer_;
    shared_ = std::move(other.shared_);
    fault_ = std::move(other.fault_);
    asked_ = other.asked_;
    stall_mutex_ = std::move(other.stall_mutex_);
    stall_watch_ = other.stall_watch_;
    stalled_at_ = other.stalled_at_;
    side_mutex_ = std::move(other.side_mutex_);
    side_ = std::move(other.side_);
    preparer_ = std::move(other.preparer_);
    rate_ = other.rate_;
    channels_ = other.channels_;
    silent_ = other.silent_;
    clock_ = std::move(other.clock_);
    clock_state_ = std::move(other.clock_state_);
  }
  return *this;
}

Player::~Player() { shut_down(); }

// Runs for a moved-from Player too, so the steps have to cope with empty pointers. The read-ahead
// was built with Shared and goes first, before the shares are counted below.
void Player::shut_down() noexcept {
  read_ahead_.reset();
  // A callback stuck inside a block (in a plug-in's code) is never waited
  // for: its stream or clock is left running where it is, and so is what it
  // renders with, the plug-in instances the Side keeps for it included
  // (taken down, they would be called while the stuck call runs). One found
  // stalled inside its block that has not gone on since needs no wait.
  const bool still_stalled = fault_ && stalled_at_ && fault_->inside.load(std::memory_order_acquire) &&
                             fault_->beats.load() == *stalled_at_;
  const bool stuck = fault_ && (still_stalled || callback::stuck_inside(*fault_));
  // A plug-in's window goes on this (the main) thread while its instance is
  // still whole: the instances go with the stream or the clock below, and a
  // window left open then would be torn down under its plug-in.
  if (!stuck && side_ && side_mutex_) close_editors();
  if (stuck) {
    // Should the call come back after all, the callback renders nothing more.
    fault_->failed.store(true);
    log_detail::warn(log_detail::kPlayback,
                     stream_ ? "the audio callback is stuck inside a block; its stream is left as it is"
                             : "the audio callback is stuck inside a block; its clock is left as it is");
    devices::keep_for_good(std::move(stream_));
    (void)side_.release();
    (void)preparer_.release();
  }
  stream_.reset();
  if (clock_.joinable()) {
    // Our share must be dropped before the join, because the clock from real_time() runs while
    // more than one is left. A count of 2 falls to 1 and the thread ends by itself; with 3, a join
    // would wait for the other holder.
    const bool ends = !stuck && shared_ && shared_.use_count() == 2;  // this Player and the render state
    shared_.reset();
    if (ends) {
      clock_.join();
    } else {
      clock_.detach();  // a LiveLink still holds Shared: the clock ends after it
    }
  }
  clock_state_.reset();  // here, once the clock has ended; one left running keeps its own share
}

Player Player::start_silent(std::shared_ptr<Shared> shared, CmdReceiver receiver, HandBackSender retired,
                            SessionRef session, std::unique_ptr<callback::Side> side, CmdSender commands,
                            std::optional<ClockSource> source) {
  Player player;
  const std::uint32_t rate = session->sample_rate.hz;
  auto state = std::make_shared<callback::AudioState>(std::move(receiver), shared, std::move(session), double(rate),
                                                      std::move(retired));
  auto fault = std::make_shared<callback::Fault>();
  ClockSource clock = source ? std::move(*source) : real_time(shared);
  try {
    // Kept here as well as in the thread, so that after a join the last share goes in shut_down(),
    // and the render state is destroyed on the caller's thread instead of the clock's.
    player.clock_state_ = state;
    player.clock_ = std::thread([state = std::move(state), fault, rate, clock = std::move(clock)]() mutable {
      pthread_setname_np(pthread_self(), "davud-clock");
      run_silent_clock(*state, *fault, rate, clock);
    });
  } catch (const std::system_error& error) {
    // The Player is still returned, but nothing takes its commands. releases_due() and
    // await_audio_side() see that clock_ is not joinable and do not wait for an answer.
    log_detail::warn(log_detail::kPlayback, std::string("clock thread failed: ") + error.what());
  }
  player.commands_ = std::move(commands);
  player.description_ = kSilentDescription;
  player.shared_ = std::move(shared);
  player.fault_ = std::move(fault);
  player.side_ = std::move(side);
  player.rate_ = rate;
  player.channels_ = 0;
  player.silent_ = true;
  return player;
}

Player Player::silent(SessionRef session, ClockSource source) {
  auto shared = std::make_shared<Shared>();
  auto [tx, rx] = channel::unbounded<Cmd>();
  auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
  auto side = std::make_unique<callback::Side>(static_cast<float>(session->sample_rate.hz), std::move(back_rx));
  side->gone_tracks(*session);
  Player player = start_silent(shared, std::move(rx), std::move(back_tx), session, std::move(side), tx, std::move(source));
  player.side_->return_old_sessions(player.commands_);
  // The render state already started with this session, but bare; this sends it again with the kit
  // prepared for it and sets up the read-ahead.
  player.update_session(std::move(session));
  return player;
}

// Opens the device and keeps the first stream candidate that starts; if the device or all its
// candidates fail, a silent clock takes over, so the caller gets a Player either way. Both ways
// meet at the end: the guardian is set before update_session(), because that is where the Side
// prepares the hosted plug-ins.
Player Player::with_config(SessionRef session, const devices::AudioConfig& config, const devices::AudioBackend& backend,
                           davud_plugin_guard::Guardian* guardian) {
  auto shared = std::make_shared<Shared>();
  const std::uint32_t session_rate = session->sample_rate.hz;
  const auto channels = static_cast<std::uint16_t>(callback::render_channels(*session));
  auto opened = stream::open_device(backend, session_rate, channels, config);
  // The audio thread's first blocks run the processors' code for the first
  // time; mapped now, none of its pages stops a block.
  if (opened) davud_mix::code_pages::map_engine_code();

  auto silent_player = [&](SessionRef first) {
    auto [tx, rx] = channel::unbounded<Cmd>();
    auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
    auto side = std::make_unique<callback::Side>(static_cast<float>(session_rate), std::move(back_rx));
    side->gone_tracks(*session);
    return start_silent(shared, std::move(rx), std::move(back_tx), std::move(first), std::move(side), tx, std::nullopt);
  };

  Player player;
  if (!opened) {
    log_detail::warn(log_detail::kPlayback, "no audio output: " + opened.error() + "; using a silent clock");
    player = silent_player(session);
  } else {
    const auto list = stream::candidates(opened->config);
    std::optional<HandBackReceiver> back_receiver;
    // Each candidate gets its own channels, render state and fault, since build_output() takes the
    // state over, with the command receiver inside it, even when the attempt fails. Only Shared
    // and the session are common to the attempts.
    auto build = [&](const devices::StreamConfig& candidate) -> std::expected<stream::Opened, std::string> {
      auto [tx, rx] = channel::unbounded<Cmd>();
      auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
      auto state = std::make_unique<callback::AudioState>(std::move(rx), shared, session,
                                                          double(candidate.sample_rate), std::move(back_tx));
      auto fault = std::make_shared<callback::Fault>();
      auto built = stream::build_output(*opened->device, candidate, opened->format, std::move(state), fault, shared);
      if (!built) return std::unexpected(built.error());
      return stream::Opened{std::move(*built), std::move(tx), std::move(back_rx), std::move(fault)};
    };
    auto start = [](stream::Opened& attempt) { return attempt.stream->start(); };
    auto started = stream::first_started(list, build, start);
    if (!started) {
      log_detail::warn(log_detail::kPlayback, "no usable audio stream; using a silent clock");
      // The clock starts on a fresh untitled session; update_session() at the end brings the
      // wanted one.
      player = silent_player(untitled(session_rate));
    } else {
      auto& [candidate, attempt] = *started;
      const auto buffer = candidate.buffer_frames;
      log_detail::write(spdlog::level::info, log_detail::kPlayback,
                        "audio device: " + opened->name + " @ " + std::to_string(candidate.sample_rate) + " Hz, " +
                            std::to_string(candidate.channels) + " ch, " + devices::format_name(opened->format) +
                            ", buffer " + (buffer ? std::to_string(*buffer) : std::string("default")));
      player.side_ = std::make_unique<callback::Side>(static_cast<float>(session_rate), std::move(attempt.retired));
      player.side_->gone_tracks(*session);
      player.stream_ = std::move(attempt.stream);
      player.commands_ = std::move(attempt.commands);
      player.fault_ = std::move(attempt.fault);
      player.description_ = opened->name;
      player.buffer_ = buffer;
      player.shared_ = shared;
      // The device's rate, which may differ from the session's rate given to the Side; heard_at()
      // needs it to turn the buffer into time.
      player.rate_ = candidate.sample_rate;
      player.channels_ = candidate.channels;
      player.silent_ = false;
    }
  }
  {
    std::lock_guard lock(*player.side_mutex_);
    player.side_->set_guardian(guardian);
    player.side_->return_old_sessions(player.commands_);
  }
  player.update_session(std::move(session));
  return player;
}

void Player::set_guardian(davud_plugin_guard::Guardian* guardian) {
  std::lock_guard lock(*side_mutex_);
  side_->set_guardian(guardian);
}

void Player::send(Cmd command) { commands_.send(command); }

void Player::play(std::uint64_t start, std::optional<std::uint64_t> end, cmd::Loop loop) {
  // position_move and playing_move hold the number of the last move that changed each answer.
  // After a play numbered 5 and a stop numbered 6, a report of 5 lets position() read the audio
  // side again, while is_playing() still answers with the false that was asked for.
  const std::uint64_t move = ++asked_.moves;
  asked_.position_move = asked_.playing_move = move;
  asked_.position = start;
  asked_.playing = true;
  asked_.loop = loop;
  // The first blocks read what the read-ahead makes resident now, off the audio thread.
  if (read_ahead_) read_ahead_->aim(start, loop, move, kFirstWindowWait);
  send(cmd::Play{end, loop, start, move});
}

void Player::stop() {
  const std::uint64_t move = ++asked_.moves;
  asked_.playing_move = move;
  asked_.playing = false;
  send(cmd::Stop{move});
}

void Player::locate(std::uint64_t position) {
  const std::uint64_t move = ++asked_.moves;
  asked_.position_move = move;
  asked_.position = position;
  if (read_ahead_) {
    // While stopped, no block is about to read at the new place, so the caller is given no wait;
    // while playing, it waits as in play().
    read_ahead_->aim(position, asked_.loop, move, asked_.playing ? kFirstWindowWait : std::chrono::milliseconds{0});
  }
  send(cmd::Locate{position, move});
}

void Player::count_in(std::int64_t frames, std::uint64_t period, std::uint32_t per_bar) {
  send(cmd::CountIn{frames, period, per_bar});
}

void Player::audition(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity) {
  send(cmd::Audition{track, note, velocity});
}

void Player::set_input(std::shared_ptr<record::InputRing> ring) { send(cmd::SetInput{std::move(ring)}); }
void Player::set_recording(bool on) { send(cmd::SetRecording{on}); }
void Player::tap_busses(std::unique_ptr<record::BusTap> tap) { send(cmd::TapBusses{std::move(tap)}); }

// Speed is kept in thousandths between 100 and 4000, and the value stored is returned: 1.5 gives
// 1500 and 10 gives 4000. NaN would pass through clamp and has no defined integer, so it counts as
// 1000, as infinity does.
std::uint32_t Player::set_speed(float speed) {
  std::uint32_t value = 1000;
  if (std::isfinite(speed)) value = static_cast<std::uint32_t>(std::clamp(speed, 0.1F, 4.0F) * 1000.0F);
  shared_->speed.store(value);
  return value;
}

std::uint64_t Player::position() const {
  // moved is read before the position: the other way round, a position from before the move could
  // be returned although moved already reports it.
  if (shared_->moved.load(std::memory_order_acquire) < asked_.position_move) return asked_.position;
  return shared_->position.load();
}

std::uint64_t Player::next_out() const {
  if (shared_->moved.load(std::memory_order_acquire) < asked_.position_move) return asked_.position;
  return shared_->next_out.load();
}

bool Player::is_playing() const {
  // A failed audio side takes no more moves: it has stopped, whatever was asked.
  const bool taking = !(fault_ && fault_->failed.load());
  if (taking && shared_->moved.load(std::memory_order_acquire) < asked_.playing_move) return asked_.playing;
  return shared_->playing.load();
}

std::uint64_t Player::late_reads() const { return shared_ ? shared_->late_reads.load(std::memory_order_relaxed) : 0; }

// The link takes its own share of Shared, which also keeps a silent clock running after the Player
// is gone. Where the device named no buffer size, 512 frames are assumed for the latency.
LiveLink Player::live_link() const {
  LiveLink link;
  link.commands_ = commands_;
  link.shared_ = shared_;
  link.buffer_ = buffer_.value_or(512);
  link.rate_ = rate_;
  return link;
}

// The building is done here on the caller's thread, and the audio side gets the finished objects
// in one command. The read-ahead learns of the session first, before a block can render it.
// side_mutex_ is let go before anything is sent.
void Player::update_session(SessionRef session) {
  if (!read_ahead_ && shared_) read_ahead_ = std::make_unique<read_ahead::ReadAhead>(shared_);
  if (read_ahead_) read_ahead_->set_session(session);
  std::unique_ptr<davud_mix::SyncKit> kit;
  std::vector<davud_model::TrackId> gone;
  {
    std::lock_guard lock(*side_mutex_);
    // Read before prepare(), which is given the new session and may change the rate; read
    // afterwards, a change could go unnoticed.
    const float rate_before = side_->rate();
    auto hosted = side_->prepare(*session);
    // A session of another rate gets a new engine on the audio side: what
    // the old one held no longer counts, so a fresh preparer feeds the new one.
    const auto rate = static_cast<float>(session->sample_rate.hz);
    // Session rates are whole hertz, so more than half a hertz apart means another rate: going
    // from 44100 to 48000 makes a new preparer, while 48000 again keeps the present one.
    if (!preparer_ || std::abs(rate - rate_before) > 0.5F) {
      preparer_ = std::make_unique<davud_mix::SyncPreparer>(rate, callback::AudioState::kBlock);
    }
    // The hosted instances travel inside the kit, ready to be taken without allocating.
    kit = preparer_->prepare(*session, std::move(hosted));
    gone = side_->gone_tracks(*session);
  }
  // The loudness meter for another rate or width is built here, never on
  // the audio thread; the audio side keeps its own when the shape is the same.
  // So are the mixing engine for another rate and the render buffers for
  // another width.
  cmd::LoudnessFor loudness;
  cmd::RenderFor render;
  const std::pair<std::uint32_t, std::size_t> shape{session->sample_rate.hz, callback::render_channels(*session)};
  if (shape != loudness_shape_) {
    loudness = callback::loudness_for(*session);
    render = callback::render_for(*session);
    loudness_shape_ = shape;
  }
  // The session is moved away here, so the gone tracks and the shape have to be worked out above.
  send(cmd::NewSession{std::move(session), {}, std::move(kit), std::move(loudness), std::move(render)});
  // Sent after the new session: the other way round, a block could still render the old one with
  // tracks that were already forgotten.
  if (!gone.empty()) send(cmd::Forget{std::move(gone)});
  // Answered by the first call that takes these commands, after it handed
  // back what they replaced.
  if (shared_) {
    // fetch_add returns the count before the addition, hence the 1: an ask made at 7 is answered
    // once caught_up reaches 8. If await_audio_side() then asks with 9, the answer to that counts
    // for this one too.
    release_ask_ = shared_->catch_up.fetch_add(1, std::memory_order_acq_rel) + 1;
    release_asked_at_ = std::chrono::steady_clock::now();
  }
}

// Tells whether objects replaced by the last update may still be on their way back, to be
// collected by idle(). It turns false once the audio side has answered, when no side is left to
// answer, or after 10 seconds, so that a stream that went quiet does not keep the caller polling.
bool Player::releases_due() const {
  constexpr auto kLongest = std::chrono::seconds(10);
  if (!shared_ || (!stream_ && !clock_.joinable()) || (fault_ && fault_->failed.load())) return false;
  if (shared_->caught_up.load(std::memory_order_acquire) >= release_ask_) return false;
  return std::chrono::steady_clock::now() - release_asked_at_ < kLongest;
}

std::vector<EditorEdit> Player::idle() {
  std::lock_guard lock(*side_mutex_);
  side_->collect_garbage();
  std::vector<EditorEdit> edits;
  for (const auto& [key, link] : side_->editors()) {
    if (!link) continue;
    // The editor's key, track and slot, is added to each edit, so that the caller can tell which
    // plug-in it came from.
    for (auto& edit : link->idle()) edits.push_back(EditorEdit{key.first, key.second, std::move(edit.id), edit.value});
  }
  return edits;
}

void Player::take_meters(MeterSnapshot& out) {
  // Held over both the copy and the reset of the shared levels: a level written between the two
  // would be lost.
  std::lock_guard lock(shared_->meters_mutex);
  take_meter_snapshot(shared_->meters, out);
}

// Has to be called again and again, since a stall shows only when the beats are compared with what
// stall_watch_ kept from earlier calls. The silent clock is passed as not playing. stall_mutex_ is
// let go before side_mutex_ is taken, so the two are not held together.
std::optional<callback::Trouble> Player::trouble() {
  const bool playing = is_playing() && !silent_;
  bool is_stalled = false;
  {
    std::lock_guard lock(*stall_mutex_);
    is_stalled = callback::stalled(stall_watch_, fault_ ? fault_->beats.load() : 0, playing);
  }
  // Stalled inside a block: a plug-in's call there has stood still as long
  // as the beat. It is set aside before the device is opened again, which
  // then plays on without it.
  if (is_stalled && fault_ && fault_->inside.load(std::memory_order_acquire)) {
    // Kept for shut_down(): if the beats still stand at this number and inside is still set, it is
    // the same stuck call, and no further wait is needed to know it.
    stalled_at_ = fault_->beats.load();
    std::lock_guard lock(*side_mutex_);
    if (auto* guardian = side_->guardian()) guardian->set_stuck_aside(kStuckCallSeconds);
  }
  auto kind = fault_ ? fault_->trouble(is_stalled) : std::nullopt;
  if (kind == callback::Trouble::Stalled && stalled_at_) kind = callback::Trouble::StalledInside;
  return kind;
}

std::array<float, 5> Player::loudness() const { return shared_->loudness.load(); }

void Player::loudness_start_over() {
  // The flag asks the audio side to start its measurement over; the values shown are reset here at
  // once rather than when it gets to that.
  shared_->start_over.store(true);
  shared_->loudness.store(LoudnessShared::kInitial);
}

void Player::set_loudness_restarts_on_play(bool on) { shared_->restarts_on_play.store(on); }

// editor() gives null for a slot without a link, and the calls below that look a slot up this way
// then do nothing or return false or an empty result. The link is used only under the lock,
// because update_session() and reload_instance() change the Side under the same one.
bool Player::has_editor(davud_model::TrackId track, std::size_t slot) {
  std::lock_guard lock(*side_mutex_);
  return side_->editor(track, slot) != nullptr;
}

bool Player::editor_open(davud_model::TrackId track, std::size_t slot) {
  std::lock_guard lock(*side_mutex_);
  auto* link = side_->editor(track, slot);
  return link && link->is_open();
}

std::expected<void, std::string> Player::open_editor(davud_model::TrackId track, std::size_t slot) {
  std::lock_guard lock(*side_mutex_);
  return side_->open_editor(track, slot);
}

void Player::close_editor(davud_model::TrackId track, std::size_t slot) {
  std::lock_guard lock(*side_mutex_);
  if (auto* link = side_->editor(track, slot)) link->close();
}

void Player::close_editors() {
  std::lock_guard lock(*side_mutex_);
  for (const auto& [key, link] : side_->editors()) {
    if (link) link->close();
  }
}

bool Player::any_editor_open() {
  std::lock_guard lock(*side_mutex_);
  for (const auto& [key, link] : side_->editors()) {
    if (link && link->is_open()) return true;
  }
  return false;
}

void Player::editor_bar(davud_model::TrackId track, std::size_t slot, const davud_dsp::EditorBar& bar) {
  std::lock_guard lock(*side_mutex_);
  if (auto* link = side_->editor(track, slot)) link->set_bar(bar);
}

std::vector<davud_dsp::BarAction> Player::take_editor_bar_actions(davud_model::TrackId track, std::size_t slot) {
  std::lock_guard lock(*side_mutex_);
  auto* link = side_->editor(track, slot);
  return link ? link->take_bar_actions() : std::vector<davud_dsp::BarAction>{};
}

void Player::editor_set_param(davud_model::TrackId track, std::size_t slot, std::string_view param, float value) {
  std::lock_guard lock(*side_mutex_);
  if (auto* link = side_->editor(track, slot)) link->set_param(param, value);
}

std::optional<std::string> Player::editor_value_text(davud_model::TrackId track, std::size_t slot,
                                                     std::string_view param, float value) {
  std::lock_guard lock(*side_mutex_);
  auto* link = side_->editor(track, slot);
  return link ? link->value_text(param, value) : std::nullopt;
}

bool Player::editor_load_state(davud_model::TrackId track, std::size_t slot, std::span<const std::uint8_t> state) {
  std::lock_guard lock(*side_mutex_);
  auto* link = side_->editor(track, slot);
  return link && link->load_state(state);
}

// No command is sent here, so the audio side goes on with what it has until the next
// update_session().
void Player::reload_instance(davud_model::TrackId track, std::size_t slot) {
  std::lock_guard lock(*side_mutex_);
  side_->forget(track, slot);
}

// Waits until the audio side has taken the commands sent so far, looking once a millisecond for at
// most 500 ms. Running out of time is not reported: the caller goes on either way.
void Player::await_audio_side() const {
  // A stream that stopped calling or failed must not hold a save up for long.
  constexpr auto kLongest = std::chrono::milliseconds(500);
  if (!shared_ || (!stream_ && !clock_.joinable()) || (fault_ && fault_->failed.load())) return;
  const std::uint64_t asked = shared_->catch_up.fetch_add(1, std::memory_order_acq_rel) + 1;
  const auto until = std::chrono::steady_clock::now() + kLongest;
  while (shared_->caught_up.load(std::memory_order_acquire) < asked && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<callback::CapturedState> Player::capture_states() {
  // Waits before taking the lock: half a second with side_mutex_ held would block idle() and the
  // editor calls. Commands sent just before are so taken up, as far as the time allows, before the
  // states are read.
  await_audio_side();
  std::lock_guard lock(*side_mutex_);
  return side_->capture_states();
}

std::vector<davud_mix::SlotTrouble> Player::latency_troubles() {
  std::lock_guard lock(*side_mutex_);
  return side_->latency_troubles();
}

std::vector<davud_mix::SlotTrouble> Player::overrun_troubles() {
  std::lock_guard lock(*side_mutex_);
  return side_->overrun_troubles();
}

std::vector<davud_mix::SlotTrouble> Player::growth_troubles() {
  std::lock_guard lock(*side_mutex_);
  return side_->growth_troubles();
}

// Gives only the keys and does not wait for the audio side; the keys can then be passed to
// capture_states_of(), which does.
std::vector<callback::InstanceKey> Player::changed_states() {
  std::lock_guard lock(*side_mutex_);
  return side_->changed_states();
}

std::vector<callback::CapturedState> Player::capture_states_of(const std::vector<callback::InstanceKey>& keys) {
  // Outside the lock for the same reason as in capture_states().
  await_audio_side();
  std::lock_guard lock(*side_mutex_);
  return side_->capture_states_of(keys);
}

}  // namespace davud_playback
