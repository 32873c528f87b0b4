#pragma once
// The document engine. It owns the current session as a shared immutable
// snapshot and runs every command through one entry point (`execute`): the
// command is found in the command table, refused while recording or when
// unavailable, run on a copy-on-write session with failures caught, recorded
// as an undo step and appended to the journal. Beside the session it keeps
// the undo history, the dirty state, the clipboard, the transport status and
// requests, the user-visible messages, offered imports and the view trail.
// Used on the UI thread only; snapshots are shared read-only with the audio
// side and the autosave writer.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/clipboard.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/transient_cache.h"
#include "davud/engine/cmd/view_trail.h"
#include "davud/engine/edit/clip_places.h"
#include "davud/engine/error.h"
#include "davud/engine/io/import.h"
#include "davud/engine/journal.h"
#include "davud/model/ids.h"
#include "davud/time/units.h"

namespace davud_model::session {
struct Session;
struct ZoomState;
}  // namespace davud_model::session

namespace davud_model::track {
struct Track;
}

namespace davud_model {
template <class T>
class CowList;
}

namespace davud_engine::io::damaged {
struct Damaged;
struct Told;
class Repairs;
}  // namespace davud_engine::io::damaged

namespace davud_engine::io::trusted_audio {
struct Remade;
}

namespace davud_engine::io {
class AutosaveForSave;
}

namespace davud_engine {

using Session = davud_model::session::Session;
using Snapshot = std::shared_ptr<const Session>;

// The transport as the application last saw it.
struct TransportStatus {
  std::int64_t position = 0;  // samples at the session rate
  bool playing = false;
  bool recording = false;

  // {"playing", "recording", "position"}, in this order.
  nlohmann::ordered_json to_json() const;

  friend bool operator==(const TransportStatus&, const TransportStatus&) = default;
};

// One request for the application's transport, taken once per frame.
struct TransportRequest {
  enum class Kind : std::uint8_t {
    Reset,  // queued by replace_session
    Play,
    PlayFrom,  // position
    Stop,
    Toggle,
    Record,
    Locate,  // position
    PlaySelection,
    Pause,
    HalfSpeed,
    SetPosition,  // position
    AllNotesOff,
  };
  Kind kind = Kind::Reset;
  std::int64_t position = 0;

  friend bool operator==(const TransportRequest&, const TransportRequest&) = default;
};

// One undo or redo step: its label and the whole session it puts back.
struct HistoryEntry {
  std::string label;
  Snapshot session;
};

// The edit selection and selected tracks before the last command that changed them.
struct PreviousSelection {
  davud_time::Range selection;
  std::vector<davud_model::TrackId> tracks;

  friend bool operator==(const PreviousSelection&, const PreviousSelection&) = default;
};

class Engine {
 public:
  static constexpr std::uint64_t kDefaultHistoryLimit = 200;
  static constexpr std::size_t kMaxMessages = 100;
  static constexpr std::size_t kMaxOfferedImports = 4;

  // An engine on the default session, running the program's command table.
  Engine();
  // An engine on `session`; `commands` is the table execute searches (the
  // program's table unless a caller brings its own rows).
  explicit Engine(Session session, cmd::CommandTable commands = cmd::command_specs());
  ~Engine();
  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;

  // ---- running commands ----
  cmd::CommandResult execute(std::string_view id, const nlohmann::ordered_json& params);
  // Runs a command as part of a gesture: runs with the same key fold into one undo step.
  cmd::CommandResult execute_merged(std::string_view id, const nlohmann::ordered_json& params,
                                    std::string_view key);
  // Holds (or, with none, releases) a key that every merged command uses instead of its own.
  void hold_merge(std::optional<std::string_view> key);
  // Ends the current merged run.
  void end_merge() { merge_key_.reset(); }

  // ---- the session ----
  const Session& session() const { return *session_; }
  const Snapshot& snapshot() const { return session_; }
  const Snapshot& saved() const { return saved_; }
  // Copy-on-write access for document changes: raises the revision, marks touched.
  Session& session_mut();
  // The same for states outside the document (record arm, input monitoring): leaves touched alone.
  Session& runtime_session_mut();
  // The zoom record for writing: marks touched, leaves the revision alone.
  davud_model::session::ZoomState& zoom_mut();
  // Puts `fresh` in place of the audio object `old` wherever a source of the
  // current or saved document or of the undo and redo history holds it
  // (audio made again after its cache was damaged). The `same_audio` keeps
  // the document as dirty as it was; other audio (what was whole of it, the
  // rest silence) is audio no file holds yet: the sources using it are
  // marked unsaved, and the document differs from the one saved. Without
  // `saved_holds_it` (the project's own file the audio was read from is what
  // changed) the saved document keeps `old`: the project on disk no longer
  // holds the audio, and the document differs from it until it is saved.
  // True when any held it.
  // Where `fresh` is of another length (a new version of the file), the
  // clips that play it follow it in the current document and the history
  // (io/new_length.h), and the document differs from the one saved.
  bool replace_audio(const davud_model::source::SourceAudio* old,
                     std::shared_ptr<const davud_model::source::SourceAudio> fresh, bool same_audio = true,
                     bool saved_holds_it = true);
  // After an open: each source whose file, whole, now holds audio of another
  // length than the document recorded (written anew while the program was
  // away) has its clips follow it as `replace_audio` has them; the document
  // then differs from the one saved. True when any did.
  bool follow_new_lengths();
  // After an open: `sources` hold audio read again from where it was
  // imported, their own files gone (io/gone_audio.h). The document then
  // differs from the one saved, so that a save writes them back, and `told`
  // is told at the next repair step.
  void take_audio_read_again(std::span<const davud_model::SourceId> sources, std::vector<std::string> told);
  // Installs another document as both current and saved; empties the history.
  void replace_session(Session session);
  // The current document becomes the saved one.
  void mark_clean();
  bool is_dirty() const;
  // Adds a stereo Master track when there is none; true when it added one.
  bool ensure_master();
  // The selected tracks, in track order.
  std::vector<davud_model::TrackId> target_tracks() const;

  std::uint64_t revision() const { return revision_; }
  bool touched() const { return touched_; }

  // ---- undo history ----
  void push_undo(std::string label, Snapshot before);
  bool undo();
  bool redo();
  // How many undos and redos ran, ever: a watcher tells a redo from a new
  // command of the same name by them.
  std::uint64_t undos_run() const { return undos_run_; }
  std::uint64_t redos_run() const { return redos_run_; }
  std::vector<std::string> undo_history() const;  // oldest first
  std::vector<std::string> redo_history() const;  // next redo first
  void set_history_limit(std::uint64_t limit);
  void join_last_undo_steps(std::size_t count, std::string label);
  void keep_edit_mode(const Session& old);
  void keep_runtime_track_states(const davud_model::CowList<davud_model::track::Track>& old_tracks);
  // Forgets every undo and redo step (after changes that cannot be taken back).
  void clear_history() {
    undo_.clear();
    redo_.clear();
  }
  const std::deque<HistoryEntry>& undo_list() const { return undo_; }
  const std::deque<HistoryEntry>& redo_list() const { return redo_; }
  std::uint64_t history_limit() const { return history_limit_; }
  const std::optional<std::string>& merge_key() const { return merge_key_; }
  const std::optional<std::string>& held_merge() const { return held_merge_; }

  // ---- journal ----
  void journal_append(std::string_view id, const nlohmann::ordered_json& params) { journal_.append(id, params); }
  const Journal& journal() const { return journal_; }

  // ---- engine state that commands read and write ----
  Clipboard& clipboard() { return clipboard_; }
  const Clipboard& clipboard() const { return clipboard_; }
  std::optional<std::vector<std::vector<float>>>& audio_clipboard() { return audio_clipboard_; }
  TransportStatus& transport() { return transport_; }
  const TransportStatus& transport() const { return transport_; }
  std::vector<TransportRequest>& transport_requests() { return transport_requests_; }
  const std::vector<TransportRequest>& transport_requests() const { return transport_requests_; }
  // Hands the whole queue to the application.
  std::vector<TransportRequest> take_transport_requests() { return std::exchange(transport_requests_, {}); }
  const std::optional<std::string>& path() const { return path_; }
  // A new path also ends the tie to a bundle the document was read from.
  void set_path(std::optional<std::string> path) {
    path_ = std::move(path);
    bundle_file_.reset();
  }
  // The bundle file the document was opened from, while its path is still the
  // bundle's bare name (bundles are only read, so the document has no file of
  // its own until it is saved): what Revert reads again.
  const std::optional<std::string>& bundle_file() const { return bundle_file_; }
  void set_bundle_file(std::optional<std::string> file) { bundle_file_ = std::move(file); }
  const std::optional<PreviousSelection>& previous_selection() const { return previous_selection_; }
  void set_previous_selection(std::optional<PreviousSelection> selection) {
    previous_selection_ = std::move(selection);
  }
  cmd::navigate::ViewTrail& view_trail() { return view_trail_; }
  // Transients that Tab found, reused while the audio under them is unchanged.
  cmd::tab::TransientCache& transient_cache() { return transient_cache_; }
  // Which track holds each clip, caught up with the session on every question.
  edit::ClipPlaces& clip_places() { return clip_places_; }
  const cmd::tab::TransientCache& transient_cache() const { return transient_cache_; }
  const cmd::navigate::ViewTrail& view_trail() const { return view_trail_; }
  cmd::CommandTable commands() const { return commands_; }

  // ---- messages ----
  // Logs the text and keeps it for the user; the newest 100 are kept.
  void message(std::string text);
  const std::deque<std::string>& messages() const { return messages_; }

  // ---- damaged audio ----
  // One step of the repair of the session's damaged audio (made again away
  // from this thread, put in place as it is made): what to tell the user.
  io::damaged::Told repair_damaged_audio();
  // Audio a writer on this thread made again itself (a save that met the
  // damage): put in place everywhere, and told at the next step.
  void audio_made_again(const io::damaged::Damaged& found, const io::trusted_audio::Remade& remade);

  // ---- the document's autosave ----
  // What the save commands ask of the document's autosave in their order;
  // none (the engine's own start) saves without it. The owner keeps it
  // alive while the engine may save.
  void set_autosave(io::AutosaveForSave* autosave) { autosave_ = autosave; }
  io::AutosaveForSave* autosave() const { return autosave_; }

  // ---- imports decoded ahead of time ----
  void offer_import(io::import::DecodedImport import);
  std::optional<io::import::DecodedImport> take_import(const std::string& path);
  void drop_offered_imports() { offered_imports_.clear(); }
  const std::vector<io::import::DecodedImport>& offered_imports() const { return offered_imports_; }

 private:
  cmd::CommandResult run_view(const cmd::CommandSpec& row, const nlohmann::ordered_json& params);
  cmd::CommandResult run_document(const cmd::CommandSpec& row, const nlohmann::ordered_json& params);
  // The current session for writing, copied first when anyone else holds it.
  Session& own_session();
  void trim_undo();

  Snapshot session_;
  std::deque<HistoryEntry> undo_;
  std::deque<HistoryEntry> redo_;
  std::uint64_t history_limit_ = kDefaultHistoryLimit;
  Clipboard clipboard_;
  std::optional<std::vector<std::vector<float>>> audio_clipboard_;
  std::vector<TransportRequest> transport_requests_;
  Journal journal_;
  std::optional<std::string> path_;
  std::optional<std::string> bundle_file_;
  Snapshot saved_;
  std::optional<std::string> merge_key_;
  std::optional<std::string> held_merge_;
  std::deque<std::string> messages_;
  std::optional<PreviousSelection> previous_selection_;
  std::vector<io::import::DecodedImport> offered_imports_;
  cmd::navigate::ViewTrail view_trail_;
  cmd::tab::TransientCache transient_cache_;
  edit::ClipPlaces clip_places_;
  std::unique_ptr<io::damaged::Repairs> repairs_;
  io::AutosaveForSave* autosave_ = nullptr;

  TransportStatus transport_;
  std::uint64_t revision_ = 1;
  std::uint64_t undos_run_ = 0;
  std::uint64_t redos_run_ = 0;
  // The last dirty test, reused while the revision stays the same.
  mutable std::uint64_t dirty_revision_ = 0;
  mutable bool dirty_value_ = false;
  bool touched_ = false;
  cmd::CommandTable commands_;
};

// A fresh naming-scheme id: non-zero and not the id of any scheme of the session.
std::uint64_t new_scheme_id(const Session& session);

}  // namespace davud_engine
