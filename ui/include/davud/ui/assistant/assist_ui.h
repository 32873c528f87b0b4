#pragma once
// The "DAVUD Assist" window: four groups of actions, each running one
// assistant command; slow ones (offline renders) run on a "davud-assist"
// thread over the session snapshot of their start while a progress card at
// the bottom of the main window shows how far they got and offers cancel.
// Their outcome comes into the document through `assist.apply`, one undo
// step. The window also drains the queue of assistant actions (the menus',
// the palette's, the keys'), runs the jobs other programs ask for and
// answers them when they end, reads typed requests and keeps a history of
// the answers.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/assist/job.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/engine.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::assist_ui {

using Json = nlohmann::ordered_json;

// What the worker leaves: an error text or the job's report and changes.
using JobOutcome = std::variant<std::string, davud_engine::cmd::assist::JobResult>;

// Filled once by the worker, emptied by the window when it takes it.
struct ResultSlot {
  std::mutex mutex;
  std::optional<JobOutcome> result;
};

// What a caller that waits for a job is handed when it ends (on the UI
// thread): its report once applied, or the text of its failure, refusal or
// cancel.
using Ended = std::function<void(std::expected<Json, std::string>)>;

struct Running {
  std::string label;
  std::string id;
  std::shared_ptr<davud_engine::cmd::assist::Progress> progress;
  std::shared_ptr<ResultSlot> result;
  // The session the job started from: applying is refused when the tracks
  // it changes were edited meanwhile.
  davud_engine::Snapshot start;
  Ended ended;  // none when only the window waits
};

struct AssistState {
  std::string ask;
  std::string message;
  std::vector<std::pair<std::string, std::string>> history;  // newest first
  std::optional<Running> running;
  std::optional<std::pair<std::string, double>> flash;
  std::optional<Json> last_analysis;
  std::size_t target = 0;
  bool move_all = false;
  // The window was shown last frame: opening it puts the cursor in the Ask field.
  bool shown = false;
};

inline constexpr std::size_t kHistoryLength = 30;
inline constexpr double kFlashSeconds = 3.5;

struct MasterTarget {
  std::string_view label;
  std::string_view id;
};
const std::array<MasterTarget, 8>& master_targets();
// The target at `index`; an index past the table reads as its first entry.
const MasterTarget& master_target(std::size_t index);
// A target label as the combo shows it: "  ·  " becomes three blanks.
std::string combo_label(std::string_view label);
// The target at `index` as the combo shows it, in the language shown.
std::string target_face(std::size_t index);

// What the progress card shows.
struct Card {
  std::string title;
  std::string detail;
  float fraction = 0.0F;
  bool busy = false;
};
// The card of a running job, else of a young flash, else none.
std::optional<Card> card_for(const AssistState& state, double now);
// done / total as 32-bit floats, at most 1; 0 without a total.
float fraction_of(std::uint32_t done, std::uint32_t total);

bool is_slow(std::string_view id, const Json& params);
// The label a slow action's job shows: the command's, with a master's target.
std::string job_label(std::string_view id, const Json& params);
std::string summary(std::string_view id, const Json& value);
// How a finished job ends: its report, once `assist.apply` (run through the
// application when the job has changes) took it; else the text of why not
// (cancelled, failed, refused). A job another program waits for that changed
// nothing ends with its report, as the plain command would.
std::expected<Json, std::string> conclude(AppCore& core, AssistState& state, const Running& job, JobOutcome outcome);
// The text a finished job leaves: the summary of what `conclude` gives, or its refusal.
std::string finish(AppCore& core, AssistState& state, const Running& job, JobOutcome outcome);

// Starts a slow action as the window's one job, on its own thread over the
// session as it is now, for a caller that waits for how it ends; the text of
// why it could not start (another job runs) otherwise.
std::optional<std::string> start_job(AppCore& core, widgets::Kit& kit, std::string label, std::string id, Json params,
                                     Ended ended);

void record(AppCore& core, AssistState& state, std::string label, std::string text);
void act(AppCore& core, widgets::Kit& kit, AssistState& state, std::string label, std::string id, Json params);
void drain_queue(AppCore& core, widgets::Kit& kit);
bool audio_picked(const AppCore& core);

widgets::Id state_id();
AssistState load(widgets::Kit& kit);
void store(widgets::Kit& kit, AssistState state);

// Draws the card; true when its cancel key was clicked.
bool progress_bar(widgets::Kit& kit, const Card& card, double time);
void analysis(widgets::Kit& kit, const Json& report);

// The per-frame entry, called whether the window is open or not; a running
// job asks for another frame within `repaint_within` seconds.
void window(AppCore& core, std::optional<double>& repaint_within, widgets::Kit& kit);

}  // namespace davud_ui::assist_ui
