#include "davud/studio/entry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <stb_image.h>

#include "davud/studio/app.h"
#include "davud/engine/cmd/mix/plugin_hosts.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/library_loader.h"
#include "davud/studio/clap_registry.h"
#include "davud/studio/code_ahead.h"
#include "davud/studio/plugin_formats.h"
#include "davud/studio/config.h"
#include "davud/studio/owed_replies.h"
#include "davud/studio/file_table.h"
#include "davud/studio/startup.h"
#include "davud/studio/worker_pool.h"
#include "davud/ui/brand/pictures.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/entries.h"
#include "davud/ui/house/house.h"
#include "icon_png.h"

namespace davud_studio {

std::expected<window::Icon, std::string> app_icon() {
  int width = 0, height = 0, channels = 0;
  const auto bytes = resources::icon_png();
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return std::unexpected(std::string(reason ? reason : "unknown image error"));
  }
  window::Icon icon{width, height, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * height * 4)};
  stbi_image_free(pixels);
  return icon;
}

window::NativeOptions main_window_options(std::array<float, 2> inner_size) {
  window::NativeOptions options;
  options.title = std::string(kAppName);
  options.app_id = "org.davud.DavudFree";
  options.inner_size = inner_size;
  options.min_inner_size = {640.0f, 400.0f};
  options.decorations = false;  // the application draws its own header bar
  options.drag_and_drop = true;
  options.centered = true;
  if (auto icon = app_icon()) {
    options.icon = std::move(*icon);
  } else {
    logging::warn("davud_studio", "app icon: " + icon.error());
  }
  return options;
}

namespace {

// How long the end waits for the control replies it owes.
constexpr std::chrono::seconds kOwedRepliesWait{5};

}  // namespace

int main(int argc, char** argv) {
  // First, while the process has one thread.
  file_table::grow_to_working_size();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  // A trial of a plug-in library's load ends at once, whatever its
  // constructors left running.
  if (auto trial = davud_plugin_guard::library::trial_entry(arguments); trial.handled) std::_Exit(trial.status);
  // 1-3: the worker modes of this executable end the process themselves.
  if (auto stems = davud_ui::stems_ui::process_entry(arguments); stems.handled) return stems.status;
  // The probe child ends at once: nothing else of the program, and none of the
  // probed module's own exit code, runs after its lines are written.
  if (auto probe = davud_vst3_host::registry::probe_entry(arguments); probe.handled) {
    std::fflush(nullptr);
    std::_Exit(probe.status);
  }
  davud_vst3_host::Registry vst3;
  const auto executable = executable_path();
  if (executable) vst3.set_prober(*executable);
  // A plug-in library is tried in a process of its own before its first load
  // here. Without a path to this executable there is no program to try it
  // in: libraries are loaded here at once, as they always were then.
  if (executable) {
    davud_plugin_guard::library::set_trial_program(*executable);
  } else {
    davud_plugin_guard::library::open_untried_here();
  }
  davud_engine::install_plugin_hosts();
  // The mixer makes hosted inserts through these formats for the whole run.
  const davud_plugin_formats::Registry formats = plugin_formats::hosted();
  const davud_plugin_formats::Installation formats_installed(formats);
  if (auto house = davud_ui::house::process_entry(arguments); house.handled) return house.status;
  // The code this start runs (the window's graphics driver the most of it)
  // is read from disk beside the start, in large requests.
  const auto cache_dir = config::decoded_cache_dir(process_env());
  CodeAhead code_ahead(cache_dir ? std::optional(cache_dir->parent_path()) : std::nullopt);

  // 4-8 and 11: logger, command line, environment, log file, settings document.
  const auto lookup = process_env();
  auto started = startup::start(arguments, lookup, executable);
  if (!started) {
    const auto& error = started.error();
    std::fputs(error.text.c_str(), error.kind == launch_args::ParseError::Kind::Error ? stderr : stdout);
    return error.exit_status();
  }
  // The libraries tried in earlier starts and unchanged since are not tried
  // again: kept beside the guard's own files, before the first plug-in loads.
  if (started->env.config_dir) {
    davud_plugin_guard::library::keep_trials_in(*started->env.config_dir / davud_plugin_guard::kFolderName /
                                                davud_plugin_guard::library::kTrialRecordName);
  }
  // Every worker of the process-wide pool, started while memory is plentiful: a
  // bounce once a plug-in has used the memory up would otherwise end the
  // program in a worker that cannot start, before the bounce could say so.
  const WorkerPool pool;
  logging::info("davud_studio", "worker pool: " + std::to_string(pool.started()) + " of " +
                                    std::to_string(pool.concurrency()) + " threads started, " +
                                    std::to_string(pool.spare_started()) + " with the spare ones");
  // The CLAP host lists and describes plug-ins for the engine's commands.
  clap_registry::install();
  // 9: the program's own plug-ins, found once for the whole run.
  logging::info("davud_studio", "house plug-ins: " + std::to_string(davud_ui::house::plugins().size()));

  // 10: the engine on an empty session.
  Launch launch{.engine = davud_engine::Engine{},
                .ui_state = std::move(started->ui_state),
                .files = {},
                .env = std::move(started->env),
                .window_size = started->window_size,
                .logger = started->logger,
                .control_port = started->args.control,
                .no_audio = started->args.no_audio,
                .fresh_settings = started->fresh_settings,
                .control_roots = control_roots(lookup),
                .vst3 = std::move(vst3),
                .code_ahead = &code_ahead};
  for (const auto& file : started->args.files) launch.files.emplace_back(file);
  // A project named first on the command line is read beside the opening of
  // the window, with the audio its caches hold (decoding nothing): its open
  // then runs at once instead of after the window's first frames.
  if (!launch.files.empty() && davud_ui::project_open::decodes_ahead({{"path", launch.files.front().string()}})) {
    try {
      launch.project_ahead = std::async(
          std::launch::async, [path = launch.files.front()]() -> std::optional<davud_engine::io::session::DecodedFiles> {
            // A read ahead that fails leaves the open to read it.
            try {
              return davud_engine::io::session::kept_ahead(path);
            } catch (const std::exception&) {
              return std::nullopt;
            }
          });
    } catch (const std::system_error&) {
      // Without a thread the open reads it, as any other.
    }
  }
  // The first frames' fonts and splash are read beside the opening of the window.
  launch.fonts_ahead = std::make_unique<davud_ui::fonts::DefinitionsAhead>(
      !switch_::is_on(launch.env.no_system_fonts), launch.ui_state.language);
  launch.splash_art_ahead = davud_ui::brand::splash_art_ahead();

  // 12-14: the main window, its drawing set-up, then the loop with the factory.
  const auto options = main_window_options(launch.window_size);
  logging::info("davud_studio::graphics", "Linux graphics: backends=OpenGL 3.3 core, shaders=GLSL 330");
  const auto owed_replies = std::make_shared<control_server::OwedReplies>();
  auto ran = window::run(kAppName, options,
                         [&launch, &owed_replies](davud_ui::Window& window) -> std::unique_ptr<window::AppHooks> {
                           return make_app(std::move(launch), system_platform(owed_replies), window);
                         });
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  // The answers the window gave last, "quit" among them, are written by the
  // control connections' own threads: the process waits for them rather
  // than end with them unsent. The application is gone by now, so every
  // request it held has been answered or dropped; only a client that reads
  // nothing of its reply holds the end, and for a few seconds at most.
  if (!owed_replies->wait_until_paid(kOwedRepliesWait)) {
    logging::warn("davud_studio::control_server", "ending with control replies still unwritten");
  }
  // 15: leave without running the plug-ins' own exit code.
  if (!davud_vst3_host::ffi::leave::end_at_once_on_exit()) {
    logging::warn("davud_vst3_host::ffi::leave", davud_vst3_host::ffi::leave::kCannotRegister);
  }
  return 0;
}

}  // namespace davud_studio
