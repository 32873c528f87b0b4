#include "davud/ui/dialogs/project_open.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "davud/engine/file_access.h"
#include "davud/kit/ui/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/app_host.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/jobs/corner_progress.h"

namespace davud_ui::project_open {

namespace {

// While the audio decodes the indicator's spinner turns and its count grows,
// a few times a second only: every frame of software OpenGL takes from the
// decoding (the decode thread asks for a frame itself when it ends).
constexpr double kOpenFrame = 0.25;

davud_kit::ui::Id state_id() { return davud_kit::ui::derive(0, "project_open_job"); }

std::optional<std::string> path_of(const nlohmann::ordered_json& params) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find("path");
  if (found == params.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool detached_thread(std::function<void()> body) { return jobs::start_detached("project-open", std::move(body)); }

// The decode thread's body: it reads files as the thread that asked may, and
// its last acts mark the handoff closed and ask for a frame.
void decode_body(const std::shared_ptr<Handoff>& handoff, const Decoder& decode, const std::filesystem::path& path,
                 const std::optional<davud_engine::file_access::Scope>& scope, void (*wake)()) {
  // Without a result the open decodes by itself.
  jobs::hand_off(*handoff, [&] {
    std::optional<davud_engine::file_access::ScopeGuard> guard;
    if (scope) guard.emplace(*scope);
    return decode(path, handoff->progress);
  });
  if (wake) wake();
}

Decoded engine_decode(const std::filesystem::path& path, davud_engine::io::session::DecodeProgress& progress) {
  return davud_engine::io::session::decode_ahead(path, &progress);
}

// A circle with a gap turning with the frame clock, as the import indicator has.
// Runs the open itself; a failed command has put its error on the status
// line already, which the caller's refusal then leads.
void run_open(AppCore& core, const nlohmann::ordered_json& params, const std::optional<std::string>& refusal,
              std::optional<davud_engine::io::session::DecodedFiles> audio = std::nullopt) {
  std::optional<davud_engine::io::session::LentAudio> lent;
  if (audio) lent.emplace(std::move(*audio));
  auto opened = core.run("session.open", params);
  if (opened) return;
  spdlog::warn("[davud_ui::project_open] {}", opened.error());
  if (refusal) core.warn(*refusal + opened.error());
}

}  // namespace

Opening opening(AppCore& core) {
  return docking::kit_context(core).memory().get<Opening>(state_id()).value_or(Opening{});
}

void set_opening(AppCore& core, Opening state) {
  docking::kit_context(core).memory().insert(state_id(), std::move(state));
}

void set_hooks(AppCore& core, Hooks hooks) {
  Opening state = opening(core);
  state.hooks = std::move(hooks);
  set_opening(core, std::move(state));
}

void lend_ahead(AppCore& core, std::filesystem::path project, davud_engine::io::session::DecodedFiles audio) {
  Opening state = opening(core);
  state.ahead_of = std::move(project);
  state.ahead = std::make_shared<davud_engine::io::session::DecodedFiles>(std::move(audio));
  set_opening(core, std::move(state));
}

bool decodes_ahead(const nlohmann::ordered_json& params) {
  const auto path = path_of(params);
  if (!path) return false;
  std::string extension = std::filesystem::path(*path).extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".kelx" || extension == ".klx";
}

void start(AppCore& core, const nlohmann::ordered_json& params, std::optional<std::string> refusal) {
  Opening state = opening(core);
  // An open asked for later than another one is the one the user wants.
  state.in_flight.reset();
  std::shared_ptr<davud_engine::io::session::DecodedFiles> kept = std::exchange(state.kept, nullptr);
  std::error_code error;
  const bool file = decodes_ahead(params) && std::filesystem::is_regular_file(*path_of(params), error);
  const std::filesystem::path ahead_of = std::exchange(state.ahead_of, {});
  std::shared_ptr<davud_engine::io::session::DecodedFiles> ahead = std::exchange(state.ahead, nullptr);
  if (file && !kept && ahead && std::filesystem::equivalent(ahead_of, *path_of(params), error)) kept = std::move(ahead);
  if (!file || kept) {
    set_opening(core, state);
    run_open(core, params, refusal, kept ? std::optional(std::move(*kept)) : std::nullopt);
    return;
  }
  const std::filesystem::path path(*path_of(params));
  std::string name = path.filename().string();
  if (name.empty()) name = path.string();
  auto handoff = std::make_shared<Handoff>();
  Decoder decode = state.hooks.decode ? state.hooks.decode : Decoder(engine_decode);
  std::function<void()> body = [handoff, decode = std::move(decode), path,
                                 scope = davud_engine::file_access::current(),
                                 wake = state.hooks.wake] { decode_body(handoff, decode, path, scope, wake); };
  InFlight flight{std::move(handoff), std::move(name), params, core.engine.revision(), std::move(refusal), {}, 0};
  if (ImGui::GetCurrentContext() != nullptr) {
    // The window shows a frame before the decoding takes the cores.
    flight.waiting = std::move(body);
    flight.asked_in_frame = ImGui::GetFrameCount();
  } else if (!(state.hooks.spawn ? state.hooks.spawn(body) : detached_thread(body))) {
    set_opening(core, state);
    run_open(core, params, flight.refusal);
    return;
  }
  state.in_flight = std::move(flight);
  set_opening(core, std::move(state));
}

std::optional<double> step(AppCore& core, const dialogs::AppHost& host) {
  Opening state = opening(core);
  if (!state.in_flight) {
    // Audio kept for the save question goes once the question is gone.
    if (state.kept && !host.dialogs.pending) {
      state.kept.reset();
      set_opening(core, std::move(state));
    }
    return std::nullopt;
  }
  if (state.in_flight->waiting) {
    // Not yet: the first frame that shows something comes first, which is
    // the one after the fonts are in (the frames before draw nothing); the
    // decoding started before it kept the rasteriser from that frame.
    if (ImGui::GetCurrentContext() != nullptr) {
      if (!host.fonts_ready) {
        state.in_flight->asked_in_frame = ImGui::GetFrameCount();
        set_opening(core, std::move(state));
        return 0.0;
      }
      if (ImGui::GetFrameCount() <= state.in_flight->asked_in_frame + 1) return 0.0;
    }
    std::function<void()> body = std::exchange(state.in_flight->waiting, nullptr);
    if (!(state.hooks.spawn ? state.hooks.spawn(body) : detached_thread(body))) {
      InFlight done = std::move(*state.in_flight);
      state.in_flight.reset();
      set_opening(core, std::move(state));
      run_open(core, done.params, done.refusal);
      return std::nullopt;
    }
    set_opening(core, state);
    return kOpenFrame;
  }
  auto polled = state.in_flight->handoff->poll();
  if (!polled) return kOpenFrame;
  InFlight done = std::move(*state.in_flight);
  state.in_flight.reset();
  // A project that cannot be read is refused by the open itself, in its words.
  std::optional<davud_engine::io::session::DecodedFiles> audio;
  if (*polled && **polled) audio = std::move(***polled);
  // The document changed while the audio decoded: its changes are asked
  // about again, and the audio waits for the open the answer runs.
  if (core.engine.revision() != done.revision && dialogs::files::ask_to_save(core, host, "session.open", done.params)) {
    if (audio) state.kept = std::make_shared<davud_engine::io::session::DecodedFiles>(std::move(*audio));
    set_opening(core, std::move(state));
    return std::nullopt;
  }
  set_opening(core, std::move(state));
  run_open(core, done.params, done.refusal, std::move(audio));
  return std::nullopt;
}

void drop(AppCore& core) {
  // Without the window's kit nothing was started that could be in flight.
  if (!core.gui_context) return;
  Opening state = core.gui_context->memory().get<Opening>(state_id()).value_or(Opening{});
  if (!state.in_flight) return;
  state.in_flight.reset();
  core.gui_context->memory().insert(state_id(), std::move(state));
}

std::string indicator_text(const std::string& name, std::size_t done, std::size_t total) {
  std::string text = "Opening " + name;
  if (total > 0) text += " (" + std::to_string(done) + " of " + std::to_string(total) + " audio files)";
  return text;
}

void show(AppCore& core) {
  const Opening state = opening(core);
  if (!state.in_flight) return;
  const auto& progress = state.in_flight->handoff->progress;
  jobs::show_corner_progress("project_open_progress",
                             indicator_text(state.in_flight->name, progress.done, progress.total));
}

bool holds(AppCore& core, std::string_view method) {
  return !method.starts_with("ui.") && opening(core).in_flight.has_value();
}

nlohmann::ordered_json report(AppCore& core) {
  const Opening state = opening(core);
  if (!state.in_flight) return nullptr;
  const auto& progress = state.in_flight->handoff->progress;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = state.in_flight->name;
  out["done"] = progress.done.load();
  out["total"] = progress.total.load();
  out["text"] = indicator_text(state.in_flight->name, progress.done, progress.total);
  return out;
}

}  // namespace davud_ui::project_open
