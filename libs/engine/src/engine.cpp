#include "davud/engine/engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <map>
#include <new>
#include <random>

#include <nlohmann/json.hpp>

#include "davud/dsp/offline/resample.h"
#include "davud/engine/cmd/remember_selection.h"
#include "davud/engine/dirty.h"
#include "davud/engine/io/audio_repairs.h"
#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/new_length.h"
#include "davud/engine/panic.h"
#include "davud/model/edit_reach.h"
#include "davud/model/session.h"
#include "log.h"
#include "runtime_states.h"

namespace davud_engine {

namespace {

constexpr std::array<std::string_view, 5> kRefusedWhileRecording = {"app.quit", "session.open", "session.new",
                                                                     "session.close", "session.revert"};
constexpr std::array<std::string_view, 9> kExplicitTargets = {"track", "tracks", "clip",  "clips", "sources",
                                                              "start", "end",    "at",    "levels"};
constexpr std::array<std::string_view, 3> kKeptFlags = {"edit.snap_to_grid", "edit.ripple_lock", "edit.relative_grid"};

bool refused_while_recording(std::string_view id) {
  return std::find(kRefusedWhileRecording.begin(), kRefusedWhileRecording.end(), id) != kRefusedWhileRecording.end();
}

// Parameters that name their targets themselves override the predicate,
// which only judges the default targets (selection, selected tracks).
bool names_targets(const nlohmann::ordered_json& params) {
  if (!params.is_object()) return false;
  for (std::string_view key : kExplicitTargets) {
    if (params.contains(key)) return true;
  }
  return false;
}

// Calls `work` with failures caught. A failure is logged with a backtrace and
// becomes the command's internal error; running out of memory ends the process.
template <class Work>
cmd::CommandResult guarded(std::string_view id, bool& failed, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    std::terminate();
  } catch (...) {
    std::string text = panic_message(std::current_exception());
    log_failure(log_detail::kEngine, text + " (in " + std::string(id) + ")");
    failed = true;
    return std::unexpected(EngineError::internal(id, std::move(text)));
  }
}

// True when `after` holds the same values as `before`: a handler that took
// the session for writing but changed nothing. Tracks that still share their
// object with `before` are the same without a look inside them.
// Track equality that reads only the clips copied between the two tracks.
bool same_track_values(const davud_model::track::Track& a, const davud_model::track::Track& b) {
  if (a.clipsets.size() != b.clipsets.size()) return false;
  for (std::size_t c = 0; c < a.clipsets.size(); ++c) {
    if (!a.clipsets[c].clips.same_values_as(b.clipsets[c].clips)) return false;
  }
  davud_model::track::Track rest_a = a;
  davud_model::track::Track rest_b = b;
  for (auto& set : rest_a.clipsets) set.clips = {};
  for (auto& set : rest_b.clipsets) set.clips = {};
  return rest_a == rest_b;
}

bool same_values(const Session& before, const Session& after) {
  if (before.tracks.size() != after.tracks.size()) return false;
  Session rest_before = before;
  Session rest_after = after;
  rest_before.tracks = {};
  rest_after.tracks = {};
  if (!(rest_before == rest_after)) return false;
  for (std::size_t i = 0; i < after.tracks.size(); ++i) {
    if (!after.tracks.shares_element(before.tracks, i) && !same_track_values(after.tracks[i], before.tracks[i])) {
      return false;
    }
  }
  return true;
}

// False when a command put a position where the project file cannot hold
// it: one past 2^40 samples would come back moved after a reopen. Only the
// tracks the command wrote are looked into; a document that held such
// positions already (never one read from a file) is not the command's doing.
//
// Within a written track, a clip that is still the very object of the track
// before the command cannot have changed either: only the clips the command
// made or copied are looked at, so an edit of one clip on a track of
// 100,000 reads one clip. (A clip out of range that both snapshots share
// is there already, which the answer allows anyway.)
using davud_model::clip::Clip;

// The clips of `after` that are not elements of `before`, found by address
// among the chunks of `after` that `before` does not hold (a chunk both
// hold cannot have changed): an edit of one clip reads the chunk or two it
// wrote.
davud_model::CowList<Clip> new_clips(const davud_model::CowList<Clip>& before, const davud_model::CowList<Clip>& after) {
  const davud_model::ChunkChanges changes = davud_model::chunk_changes(before, after);
  std::vector<const Clip*> old;
  for (const std::size_t c : changes.gone) {
    auto it = before.begin() + static_cast<std::ptrdiff_t>(before.chunk_start(c));
    for (std::size_t n = 0; n < before.chunk_size(c); ++n, ++it) old.push_back(&*it);
  }
  std::sort(old.begin(), old.end());
  davud_model::CowList<Clip> out;
  for (const std::size_t c : changes.added) {
    auto it = after.begin() + static_cast<std::ptrdiff_t>(after.chunk_start(c));
    for (std::size_t n = 0; n < after.chunk_size(c); ++n, ++it) {
      if (!std::binary_search(old.begin(), old.end(), &*it)) out.push_back(*it);
    }
  }
  return out;
}

// storable(after) for a track the command wrote, reading only the clips that
// are not shared with the same track before the command.
bool storable_written(const Session& before, const davud_model::track::Track& after) {
  const davud_model::track::Track* was = before.track(after.id);
  if (was == nullptr || was->clipsets.size() != after.clipsets.size()) return davud_model::session::storable(after);
  davud_model::track::Track probe = after;
  for (std::size_t c = 0; c < probe.clipsets.size(); ++c) {
    const auto& now = after.clipsets[c].clips;
    const auto& then = was->clipsets[c].clips;
    probe.clipsets[c].clips = now.shares_with(then) ? davud_model::CowList<Clip>{} : new_clips(then, now);
  }
  return davud_model::session::storable(probe);
}

bool storable_change(const Session& before, const Session& after) {
  if (!after.storable_outside_tracks() && before.storable_outside_tracks()) return false;
  const bool same_list = after.tracks.size() == before.tracks.size();
  for (std::size_t i = 0; i < after.tracks.size(); ++i) {
    if (same_list && after.tracks.shares_element(before.tracks, i)) continue;
    if (storable_written(before, after.tracks[i])) continue;
    return !std::all_of(before.tracks.begin(), before.tracks.end(),
                        [](const auto& track) { return davud_model::session::storable(track); });
  }
  return true;
}

}  // namespace

nlohmann::ordered_json TransportStatus::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["playing"] = playing;
  out["recording"] = recording;
  out["position"] = position;
  return out;
}

Engine::Engine() : Engine(Session{}) {}

Engine::Engine(Session session, cmd::CommandTable commands)
    : session_(std::make_shared<Session>(std::move(session))), saved_(session_), commands_(commands) {
  install_panic_hook();
}

Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

// ---- running commands ----

cmd::CommandResult Engine::execute(std::string_view id, const nlohmann::ordered_json& params) {
  const cmd::CommandSpec* row = cmd::find_command(commands_, id);
  if (row == nullptr) return std::unexpected(EngineError::unknown_command(id));
  if (transport_.recording && refused_while_recording(id)) {
    return std::unexpected(EngineError::not_available(id, "stop recording first"));
  }
  if (row->enabled != nullptr) {
    bool failed = false;
    std::string reason;
    cmd::CommandResult asked = guarded(id, failed, [&]() -> cmd::CommandResult {
      cmd::Availability answer = row->enabled(*this);
      if (!answer) reason = std::move(answer.error());
      return nlohmann::ordered_json(answer.has_value());
    });
    if (failed) return asked;
    if (!asked->get<bool>() && !names_targets(params)) {
      return std::unexpected(EngineError::not_available(id, std::move(reason)));
    }
  }
  return row->view_only ? run_view(*row, params) : run_document(*row, params);
}

cmd::CommandResult Engine::run_view(const cmd::CommandSpec& row, const nlohmann::ordered_json& params) {
  const davud_model::session::ZoomState remembered = session_->edit.zoom;
  bool failed = false;
  cmd::CommandResult result = guarded(row.id, failed, [&] { return row.execute(*this, params); });
  if (!result && !(session_->edit.zoom == remembered)) zoom_mut() = remembered;
  const davud_model::session::ZoomState& now = session_->edit.zoom;
  if ((now.samples_per_px != remembered.samples_per_px || now.scroll != remembered.scroll) &&
      row.id != "view.forward" && row.id != "view.back") {
    view_trail_.left(row.id, remembered.samples_per_px, remembered.scroll);
  }
  return result;
}

cmd::CommandResult Engine::run_document(const cmd::CommandSpec& row, const nlohmann::ordered_json& params) {
  // Holding `before` makes the handler's first write copy the session, so a
  // change shows as a different snapshot.
  Snapshot before = session_;
  const std::uint64_t revision = revision_;
  const bool touched = touched_;
  Clipboard clipboard = clipboard_;
  std::deque<std::string> messages = messages_;
  std::vector<TransportRequest> requests = transport_requests_;
  std::optional<PreviousSelection> previous = previous_selection_;

  bool failed = false;
  cmd::CommandResult result = guarded(row.id, failed, [&] { return row.execute(*this, params); });
  if (failed) {
    session_ = std::move(before);
    revision_ = revision + 1;
    touched_ = touched;
    clipboard_ = std::move(clipboard);
    messages_ = std::move(messages);
    transport_requests_ = std::move(requests);
    previous_selection_ = std::move(previous);
    return result;
  }
  // A selection or playhead moved past the file's reach is brought back now,
  // as reopening would: what is saved is what the user sees.
  if (result && !davud_model::session::edit_positions_storable(session_->edit)) {
    davud_model::session::bound_edit_positions(session_mut().edit);
  }
  const bool changed = session_ != before;
  if (changed && result && !storable_change(*before, *session_)) {
    result = std::unexpected(EngineError::bad_params(
        row.id, "the edit would move material past 1099511627776 samples (2^40) from the start, "
                "farther than a project file holds"));
  }
  if (changed) {
    merge_key_.reset();
    view_trail_.clear_coalescing();
  }
  if (!result) {
    if (changed) {
      session_ = std::move(before);
      ++revision_;
      touched_ = touched;
    }
    return result;
  }
  cmd::edit::remember_selection(*this, *before);
  // A handler that took the session for writing but left every value as it
  // was made a new snapshot, not a change: there is nothing to undo.
  if (row.undoable && changed && !same_values(*before, *session_)) {
    push_undo(std::string(row.label), std::move(before));
  }
  if (row.journaled) journal_append(row.id, params);
  return result;
}

cmd::CommandResult Engine::execute_merged(std::string_view id, const nlohmann::ordered_json& params,
                                          std::string_view key) {
  std::string effective = held_merge_ ? *held_merge_ : std::string(key);
  const bool same = merge_key_ && *merge_key_ == effective;
  const std::size_t steps = undo_.size();
  const std::uint64_t limit = history_limit_;
  // The push inside must not drop the oldest step: the newest one is taken
  // off again below.
  if (same && steps > 0) history_limit_ = std::max<std::uint64_t>(limit, steps + 1);
  cmd::CommandResult result = execute(id, params);
  history_limit_ = limit;
  if (!result) return result;
  const bool pushed = undo_.size() == steps + 1;
  if (!same && !pushed) {
    // A first call that changed nothing opens no gesture: the next call makes its step.
    merge_key_.reset();
    return result;
  }
  if (same && steps > 0 && pushed) undo_.pop_back();
  merge_key_ = std::move(effective);
  return result;
}

void Engine::hold_merge(std::optional<std::string_view> key) {
  if (key.has_value() == held_merge_.has_value() && (!key || *key == *held_merge_)) return;
  held_merge_ = key ? std::optional<std::string>(std::string(*key)) : std::nullopt;
}

// ---- the session ----

Session& Engine::own_session() {
  if (session_.use_count() != 1) session_ = std::make_shared<Session>(*session_);
  // Sole holder: nobody else can see the object, so writing it is safe.
  return const_cast<Session&>(*session_);
}

Session& Engine::session_mut() {
  ++revision_;
  touched_ = true;
  return own_session();
}

Session& Engine::runtime_session_mut() {
  ++revision_;
  return own_session();
}

davud_model::session::ZoomState& Engine::zoom_mut() {
  touched_ = true;
  return own_session().edit.zoom;
}

bool Engine::replace_audio(const davud_model::source::SourceAudio* old,
                           std::shared_ptr<const davud_model::source::SourceAudio> fresh, bool same_audio,
                           bool saved_holds_it) {
  // Each snapshot is copied once, so snapshots shared before stay shared;
  // the saved one keeps its sources as they were saved.
  std::map<std::pair<const Session*, bool>, Snapshot> replaced;
  bool held = false;
  // A new version of another length: the clips follow it in the document and
  // its history; the saved document keeps what was saved, so the save is due.
  const std::uint64_t was = old != nullptr ? old->frames() : 0;
  const std::uint64_t now = fresh ? fresh->frames() : was;
  bool lengths_moved = false;
  const auto mended = [&](const Snapshot& snapshot, bool saved) -> Snapshot {
    if (!snapshot) return snapshot;
    if (auto done = replaced.find({snapshot.get(), saved}); done != replaced.end()) return done->second;
    std::shared_ptr<Session> copy;
    for (const auto& [id, audio] : snapshot->pool.entries()) {
      if (audio.get() != old) continue;
      if (!copy) copy = std::make_shared<Session>(*snapshot);
      copy->pool.insert(id, fresh);
      if (!saved && now != was) lengths_moved = io::new_length::follow(*copy, id, was, now) || lengths_moved;
      if (same_audio || saved) continue;
      for (auto& source : copy->sources) {
        if (source.id == id) source.unsaved = true;
      }
    }
    held = held || copy != nullptr;
    Snapshot out = copy ? Snapshot(std::move(copy)) : snapshot;
    replaced.emplace(std::pair{snapshot.get(), saved}, out);
    return out;
  };
  session_ = mended(session_, false);
  if (saved_holds_it) saved_ = mended(saved_, true);
  for (HistoryEntry& entry : undo_) entry.session = mended(entry.session, false);
  for (HistoryEntry& entry : redo_) entry.session = mended(entry.session, false);
  // The player takes the session again; the dirty test is made again.
  if (held) ++revision_;
  if (held && (!same_audio || !saved_holds_it || lengths_moved)) touched_ = true;
  return held;
}

bool Engine::follow_new_lengths() {
  std::shared_ptr<Session> copy;
  for (const auto& source : session_->sources) {
    const auto audio = session_->pool.get(source.id);
    if (!audio || source.frames == 0) continue;
    // The source records the file at its own rate; the audio is at the
    // session's. A file at another rate is compared as its header measures
    // it at that rate, not by its converted length, which rests on the rate
    // the record names (an older save may have written one apart from the
    // file's own: such a record is left as it is).
    std::uint64_t was = source.frames;
    if (const std::uint32_t rate = session_->sample_rate.hz; source.sample_rate != 0 && source.sample_rate != rate) {
      const auto own = io::new_length::own_length(*session_, source);
      if (!own || *own == source.frames) continue;
      was = davud_dsp::offline::resampled_length(source.frames, source.sample_rate, rate);
    } else if (audio->frames() == was) {
      continue;
    }
    // Only a whole file is a new version; one cut short is damage, whose clips stay as they are.
    const auto file = io::damaged::file_of(*session_, source.path);
    if (!file || !io::decoded_store::whole_file(*file)) continue;
    if (!copy) copy = std::make_shared<Session>(*session_);
    (void)io::new_length::follow(*copy, source.id, was, audio->frames());
  }
  if (!copy) return false;
  session_ = std::move(copy);
  ++revision_;
  touched_ = true;
  return true;
}

void Engine::take_audio_read_again(std::span<const davud_model::SourceId> sources, std::vector<std::string> told) {
  if (!sources.empty()) {
    for (auto& source : session_mut().sources) {
      if (std::ranges::find(sources, source.id) != sources.end()) source.unsaved = true;
    }
  }
  if (!repairs_) repairs_ = std::make_unique<io::damaged::Repairs>();
  for (std::string& text : told) repairs_->tell(std::move(text));
}

io::damaged::Told Engine::repair_damaged_audio() {
  if (!repairs_) repairs_ = std::make_unique<io::damaged::Repairs>();
  return repairs_->step(*this);
}

void Engine::audio_made_again(const io::damaged::Damaged& found, const io::trusted_audio::Remade& remade) {
  if (!repairs_) repairs_ = std::make_unique<io::damaged::Repairs>();
  repairs_->made_again(*this, found, remade);
}

void Engine::replace_session(Session session) {
  transport_.position = std::max<std::int64_t>(session.edit.selection.start, 0);
  transport_.playing = false;
  transport_.recording = false;
  transport_requests_.clear();
  transport_requests_.push_back(TransportRequest{TransportRequest::Kind::Reset, 0});
  session_ = std::make_shared<Session>(std::move(session));
  saved_ = session_;
  view_trail_.clear();
  undo_.clear();
  redo_.clear();
  previous_selection_.reset();
  ++revision_;
  touched_ = false;
  dirty_revision_ = revision_;
  dirty_value_ = false;
}

void Engine::mark_clean() {
  touched_ = false;
  saved_ = session_;
  // The cached answer compared against the old saved document; at this
  // revision the document is the saved one. (Without this, a zoom change
  // after saving, which keeps the revision, would bring back a stale "dirty".)
  dirty_revision_ = revision_;
  dirty_value_ = false;
}

bool Engine::is_dirty() const {
  if (!touched_) return false;
  if (dirty_revision_ == revision_) return dirty_value_;
  dirty_value_ = !dirty::same_document(*saved_, *session_);
  dirty_revision_ = revision_;
  return dirty_value_;
}

bool Engine::ensure_master() {
  for (const auto& track : session_->tracks) {
    if (track.kind == davud_model::track::TrackKind::Master) return false;
  }
  const bool was_dirty = is_dirty();
  session_mut().add_track(davud_model::track::TrackKind::Master, davud_model::mixer::ChannelFormat::stereo(),
                          std::string("Master"));
  if (!was_dirty) mark_clean();
  return true;
}

std::vector<davud_model::TrackId> Engine::target_tracks() const {
  std::vector<davud_model::TrackId> out;
  const auto& selected = session_->edit.selected_tracks;
  if (selected.empty()) return out;
  for (const auto& track : session_->tracks) {
    if (std::find(selected.begin(), selected.end(), track.id) != selected.end()) out.push_back(track.id);
  }
  return out;
}

// ---- undo history ----

void Engine::push_undo(std::string label, Snapshot before) {
  if (before == session_) return;
  undo_.push_back(HistoryEntry{std::move(label), std::move(before)});
  redo_.clear();
  trim_undo();
}

void Engine::trim_undo() {
  while (undo_.size() > history_limit_) undo_.pop_front();
}

bool Engine::undo() {
  if (undo_.empty()) return false;
  HistoryEntry entry = std::move(undo_.back());
  undo_.pop_back();
  Snapshot old = std::exchange(session_, std::move(entry.session));
  keep_edit_mode(*old);
  keep_runtime_track_states(old->tracks);
  redo_.push_back(HistoryEntry{std::move(entry.label), std::move(old)});
  ++revision_;
  ++undos_run_;
  touched_ = true;
  return true;
}

bool Engine::redo() {
  if (redo_.empty()) return false;
  HistoryEntry entry = std::move(redo_.back());
  redo_.pop_back();
  Snapshot old = std::exchange(session_, std::move(entry.session));
  keep_edit_mode(*old);
  keep_runtime_track_states(old->tracks);
  undo_.push_back(HistoryEntry{std::move(entry.label), std::move(old)});
  ++revision_;
  ++redos_run_;
  touched_ = true;
  return true;
}

std::vector<std::string> Engine::undo_history() const {
  std::vector<std::string> out;
  out.reserve(undo_.size());
  for (const HistoryEntry& entry : undo_) out.push_back(entry.label);
  return out;
}

std::vector<std::string> Engine::redo_history() const {
  std::vector<std::string> out;
  out.reserve(redo_.size());
  for (auto it = redo_.rbegin(); it != redo_.rend(); ++it) out.push_back(it->label);
  return out;
}

void Engine::set_history_limit(std::uint64_t limit) {
  history_limit_ = std::max<std::uint64_t>(limit, 1);
  const std::uint64_t held = undo_.size() + redo_.size();
  std::uint64_t excess = held > history_limit_ ? held - history_limit_ : 0;
  const std::uint64_t from_redo = std::min<std::uint64_t>(excess, redo_.size());
  redo_.erase(redo_.begin(), redo_.begin() + static_cast<std::ptrdiff_t>(from_redo));
  excess -= from_redo;
  undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(excess, undo_.size())));
}

void Engine::join_last_undo_steps(std::size_t count, std::string label) {
  if (count < 2 || undo_.size() < count) return;
  undo_.resize(undo_.size() - count + 1);
  undo_.back().label = std::move(label);
}

void Engine::keep_edit_mode(const Session& old) {
  const auto& now = session_->edit;
  bool same = now.edit_mode == old.edit.edit_mode;
  for (std::string_view flag : kKeptFlags) same = same && now.flag(flag) == old.edit.flag(flag);
  if (same) return;
  auto& edit = own_session().edit;
  edit.edit_mode = old.edit.edit_mode;
  for (std::string_view flag : kKeptFlags) edit.set_flag(flag, old.edit.flag(flag));
}

void Engine::keep_runtime_track_states(const davud_model::CowList<davud_model::track::Track>& old_tracks) {
  using runtime_detail::RuntimeStates;
  std::map<davud_model::TrackId, RuntimeStates> kept;
  for (const auto& track : old_tracks) {
    const RuntimeStates states = runtime_detail::states_of(track);
    if (states.any()) kept.emplace(track.id, states);
  }
  auto wanted = [&](const davud_model::track::Track& track) {
    auto found = kept.find(track.id);
    return found == kept.end() ? RuntimeStates{} : found->second;
  };
  bool all_match = true;
  for (const auto& track : session_->tracks) all_match = all_match && runtime_detail::states_of(track) == wanted(track);
  if (all_match) return;
  // Only the tracks whose states differ are written, so the others stay shared.
  Session& session = own_session();
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    const RuntimeStates target = wanted(session.tracks[i]);
    if (runtime_detail::states_of(session.tracks[i]) != target) runtime_detail::set_states(session.tracks.mut(i), target);
  }
}

// ---- messages and imports ----

void Engine::message(std::string text) {
  if (log_detail::enabled(spdlog::level::info)) log_detail::write(spdlog::level::info, log_detail::kEngine, text);
  if (messages_.size() >= kMaxMessages) messages_.pop_front();
  messages_.push_back(std::move(text));
}

void Engine::offer_import(io::import::DecodedImport import) {
  std::erase_if(offered_imports_, [&](const io::import::DecodedImport& offered) { return offered.path == import.path; });
  offered_imports_.push_back(std::move(import));
  while (offered_imports_.size() > kMaxOfferedImports) offered_imports_.erase(offered_imports_.begin());
}

std::optional<io::import::DecodedImport> Engine::take_import(const std::string& path) {
  const std::filesystem::path key = io::file_key(path);
  const std::uint32_t rate = session_->sample_rate.hz;
  for (auto it = offered_imports_.begin(); it != offered_imports_.end(); ++it) {
    if (it->path == key && it->sample_rate == rate) {
      io::import::DecodedImport found = std::move(*it);
      offered_imports_.erase(it);
      return found;
    }
  }
  return std::nullopt;
}

// ---- naming scheme ids ----

std::uint64_t new_scheme_id(const Session& session) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::array<std::uint64_t, 2> keys = [] {
    std::random_device device;
    auto draw = [&] { return (std::uint64_t{device()} << 32) ^ std::uint64_t{device()}; };
    return std::array<std::uint64_t, 2>{draw(), draw()};
  }();
  auto mix = [](std::uint64_t x) {  // splitmix64 finaliser
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  };
  for (;;) {
    const std::uint64_t value = mix(mix(counter.fetch_add(1, std::memory_order_relaxed) + keys[0]) ^ keys[1]);
    if (value == 0) continue;
    bool taken = false;
    for (const auto& [key, scheme] : session.auto_names) taken = taken || scheme.id == value;
    if (!taken) return value;
  }
}

}  // namespace davud_engine
