#include "davud/studio/app.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "davud/plugin_guard/bundle_marks.h"
#include "davud/clap_host/registry.h"
#include "davud/engine/autosave/recovery.h"
#include "davud/engine/cmd/mix/plugin_hosts.h"
#include "davud/engine/io/private_temp.h"
#include "davud/fault-pages/fault_pages.h"
#include "davud/model/session.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/kept_state.h"
#include "davud/plugin_guard/own_descriptors.h"
#include "davud/studio/config.h"
#include "davud/studio/window_loop.h"
#include "davud/ui/app/autosave.h"
#include "davud/ui/brand/pictures.h"
#include "davud/ui/dialogs_files.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/hosts_guard.h"
#include "davud/ui/guard/watch.h"
#include "davud/ui/menus.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/updates/in_app.h"
#include "davud/ui/video_track/pool.h"
#include "davud/ui/welcome.h"

namespace davud_studio {

namespace {

constexpr std::string_view kTitleSlot = "window_title";

bool has_video_clips(const davud_model::session::Session& session) {
  for (const auto& track : session.tracks) {
    if (track.kind == davud_model::track::TrackKind::Video && !track.clips().empty()) return true;
  }
  return false;
}

std::optional<nlohmann::ordered_json> present(const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::nullopt;
  return value;
}

// The positive number of seconds (fractions allowed, at most a day) an
// environment variable of a test holds; none when it is unset or holds
// anything else, which is warned about.
std::optional<double> seconds_from(const EnvLookup& lookup, std::string_view name) {
  const auto text = lookup(name);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(text->c_str(), &end);
  if (end != text->c_str() + text->size() || !(seconds > 0.0) || seconds > 86'400.0) {
    logging::warn("davud_studio::app", std::string(name) + " ignored: not a number of seconds above 0");
    return std::nullopt;
  }
  return seconds;
}

// How long unsaved work waits for the timed autosave when
// DAVUD_AUTOSAVE_SECONDS is set, for a test that meets it without waiting two
// minutes; the period it names otherwise.
davud_ui::app::autosave::Clock::duration autosave_period(const EnvLookup& lookup) {
  const auto seconds = seconds_from(lookup, "DAVUD_AUTOSAVE_SECONDS");
  if (!seconds) return davud_ui::app::autosave::kPeriod;
  return std::chrono::duration_cast<davud_ui::app::autosave::Clock::duration>(std::chrono::duration<double>(*seconds));
}

// A plug-in call that has not come back in DAVUD_PLUGIN_HANG_SECONDS is taken
// for stuck instead of after the guardian's own time, for a test that meets
// many hangs.
void shorten_hang_time(davud_ui::SoundApp& app, const EnvLookup& lookup) {
  const auto seconds = seconds_from(lookup, "DAVUD_PLUGIN_HANG_SECONDS");
  if (seconds && app.guardian) app.guardian->watch_for_hangs(*seconds);
}

}  // namespace

std::string title_for(std::string_view session_name) {
  return std::string(session_name) + " \u2014 " + std::string(kAppName);
}

void set_title(davud_ui::Window& window, const std::string& title) {
  auto& slot = window.memory()[std::string(kTitleSlot)];
  if (slot == title) return;
  slot = title;
  window.send_title(title);
}

App::App(std::unique_ptr<davud_ui::SoundApp> app, env::Env env, logging::AppLogger* logger,
         davud_vst3_host::Registry vst3)
    : app_(std::move(app)), env_(std::move(env)), logger_(logger), vst3_(std::move(vst3)) {
  // What the file holds already is not written again.
  if (auto text = config::settings_text(app_->state)) settings_written_ = std::move(*text);
}

void App::raw_input_hook(davud_ui::Window& window, davud_ui::RawInput& input) { app_->raw_input_hook(window, input); }

void App::logic(davud_ui::Window& window) {
  if (app_->splash.requested && !app_->splash.until) app_->splash.until = window.input_time() + kSplashSeconds;
  if (logger_) logger_->report_audio_thread();
  app_->guarded([&] { app_->logic(window); });

  for (const auto& path : std::exchange(app_->dropped_files, {})) {
    if (!path.empty()) davud_ui::frame::open_path(*app_, path);
  }

  if (app_->quit_requested) {
    window.send_close();
  } else if (window.close_requested() &&
             davud_ui::frame::ask_to_save(*app_, "app.quit", nlohmann::ordered_json::object())) {
    window.send_cancel_close();
  }

  return_scan(window);
  keep_geometry(window);
  app_->state.ui_scale = app_->ui_scale;
  keep_settings(window.input_time());
  set_title(window, title_for(app_->engine.session().name));
}

void App::return_scan(davud_ui::Window& window) {
  const double now = window.input_time();
  const bool splash_showing = app_->splash.until && now < *app_->splash.until;
  const auto focused = window.focused();
  if (!focused) return;
  if (*focused && !return_.focused) {
    if (!splash_showing && now - return_.since > kReturnScanGap) davud_ui::menus::scan_on_return(*app_->menus);
    return_.since = now;
  }
  return_.focused = *focused;
}

void App::keep_settings(double now) {
  const bool asked = std::exchange(app_->prefs_save_requested, false);
  if (!env_.prefs_on() || !env_.config_dir) return;
  if (!asked && now - settings_looked_ < kSettingsLook) return;
  settings_looked_ = now;
  auto text = config::settings_text(app_->state);
  if (!text || (!asked && *text == settings_written_)) return;
  save_prefs(env_, app_->state);
  settings_written_ = std::move(*text);
}

void App::keep_geometry(davud_ui::Window& window) {
  const bool maximized = window.maximized();
  app_->state.window_maximized = maximized;
  const bool splash_showing = app_->splash.until && window.input_time() < *app_->splash.until;
  const auto inner = window.inner_size();
  if (splash_showing || !inner || maximized) return;
  const float zoom = window.zoom_factor();
  // Kept in window points, not in UI points.
  app_->state.window_size = {std::round((*inner)[0] * zoom), std::round((*inner)[1] * zoom)};
}

void App::ui(davud_ui::Window& window) {
  app_->guarded([&] { app_->ui(window); });
  // A pass that failed half way still leaves the main window its background.
  app_->guarded([&] { app_->paint_backdrop(); });
}

std::array<float, 4> App::clear_color() const { return app_->clear_colour; }

void App::on_exit() {
  // First, so that the last autosave does not ask a stuck plug-in for its state.
  davud_ui::guard::set_aside_stuck_at_quit(app_->core, davud_ui::frame::guard_host(*app_));
  app_->close_autosave();
  save_prefs(env_, app_->state);
  // The scores it wrote for itself into the shared temporary folder go with it.
  davud_engine::io::private_temp::remove();
  if (logger_) logger_->report_audio_thread();
  app_->passes->editors = nullptr;  // the audio side hosts the editors
  app_->player.reset();
  app_->held_instances.reset();
  davud_engine::shutdown_plugin_hosts();
  if (!davud_vst3_host::ffi::leave::end_at_once_on_exit()) {
    logging::warn("davud_vst3_host::ffi::leave", davud_vst3_host::ffi::leave::kCannotRegister);
  }
}

std::unique_ptr<App> make_app(Launch launch, Platform platform, davud_ui::Window&) {
  // The window and its graphics context are made: what the next start reads ahead is loaded.
  if (launch.code_ahead) launch.code_ahead->record();
  std::unique_ptr<davud_ui::AudioSide> player;
  if (!launch.no_audio && platform.open_audio) player = platform.open_audio(launch.engine, launch.ui_state.audio);

  auto app = std::make_unique<davud_ui::SoundApp>(std::move(launch.engine), std::move(player),
                                                  std::move(platform.services));
  if (launch.no_audio) {
    app->services.midi.reset();
    app->held_instances = hold_instances_without_audio();
  }
  app->video->set_repaint(&window::wake);
  app->services.answers->wake = &window::wake;
  app->desk->wake = &window::wake;
  if (!launch.env.prefs_on()) app->services.fetch_text.reset();
  app->update_run->wake = &window::wake;
  // Another manifest address, for a test's own server; HTTPS only, as the
  // fetch checks certificates.
  if (auto url = process_env()("DAVUD_UPDATE_MANIFEST"); url && url->starts_with("https://")) {
    app->update_run->manifest_url = *url;
  }
  app->system_fonts = !switch_::is_on(launch.env.no_system_fonts);
  app->fonts_ahead = std::move(launch.fonts_ahead);
  if (launch.env.config_dir) {
    app->autosave_dir = *launch.env.config_dir / "Autosave";
    app->autosave.period = autosave_period(process_env());
    app->autosave_leftovers = davud_engine::autosave::leftovers(*app->autosave_dir);
    app->presets_dir = *launch.env.config_dir / "Presets";
  }
  app->ui_scale = launch.ui_state.ui_scale;
  app->state = std::move(launch.ui_state);
  // What reading the settings had to give up (a stored layout replaced by
  // the factory one) shows in the status line of the first frame.
  if (!app->state.status.empty()) app->status = std::exchange(app->state.status, std::string());
  if (!has_video_clips(app->engine.session())) app->state.show_video = false;
  std::string clap_report;
  if (launch.env.config_dir) {
    // Before anything lists or loads a CLAP plug-in.
    const std::string before = app->status;
    davud_ui::guard::clap_guard_start(app->core,
                                      *launch.env.config_dir / std::string(davud_plugin_guard::bundle_marks::kFolderName));
    if (app->status != before) clap_report = app->status;
  }
  // The CLAP plug-ins for the menus: found in this process, each bundle under
  // its marker, so one that takes the program down is set aside at the next
  // start. Without a settings folder there are no markers, and nothing is
  // opened before a client asks.
  // What the program holds open before any plug-in's code first runs (its
  // log, the window system's connection, the audio's) is its own: no call
  // into a plug-in may close it. Its file-creation mask and current directory
  // are its own too: no call leaves them changed.
  davud_plugin_guard::keep_open_descriptors();
  davud_plugin_guard::keep_process_files();
  if (davud_plugin_guard::bundle_marks::folder()) {
    const auto kept = davud_clap_host::registry::guarded();
    (void)davud_clap_host::registry::scan();
    // One whose library never came back as it was listed is set aside as
    // the listing goes on, and told as the launch's report.
    const std::string before = app->status;
    davud_ui::guard::tell_set_aside_while_listed(app->core, kept);
    if (app->status != before) clap_report = app->status;
  }
  if (launch.splash_art_ahead) {
    davud_ui::brand::lend_splash_art(davud_ui::docking::kit_context(app->core), std::move(launch.splash_art_ahead));
  }
  app->splash = davud_ui::LaunchSplash{.requested = true, .until = std::nullopt, .window_size = launch.window_size,
                                       .size = {960.0f, 600.0f}};
  davud_ui::menus::set_vst3_effects(*app->menus, present(app->state.vst3_effects));
  if (!app->state.vst3_found.is_null()) {
    launch.vst3.adopt(app->state.vst3_found);
    launch.vst3.adopt_guarded(app->state.vst3_guarded);
    launch.vst3.adopt_empty(app->state.vst3_empty);
  }
  if (launch.env.config_dir) {
    // Once the CLAP and the stored VST3 lists are there (nothing before makes
    // an instance), so that the report names a set-aside plug-in as the lists
    // do, never by its id.
    davud_ui::guard::guardian_start(app->core, davud_ui::frame::guard_host(*app), *launch.env.config_dir / "Guardian");
    shorten_hang_time(*app, process_env());
    // A bundle that took the program down while it was listed is told first.
    if (!clap_report.empty()) app->status = std::move(clap_report);
  }
  // Once the crash note is in place, in front of it: a fault on a cache the
  // program maps reads silence there, every other fault still reaches the note.
  if (!davud_fault_pages::install()) logging::warn("davud_studio", "cut-short caches are not guarded: SIGBUS cannot be handled");
  davud_ui::menus::scan_at_launch(*app->menus);
  app->menus->changed = false;
  if (launch.fresh_settings) {
    (void)app->run("window.clip_list_view", {{"value", true}});
  }
  app->control_roots = launch.control_roots;
  if (launch.control_port && platform.start_control) app->control = platform.start_control(*launch.control_port);
  // A project named on the command line opens while the window already draws.
  davud_ui::project_open::set_hooks(app->core, {.decode = {}, .spawn = {}, .wake = &window::wake});
  if (launch.project_ahead.valid()) {
    if (auto audio = launch.project_ahead.get()) {
      davud_ui::project_open::lend_ahead(app->core, launch.files.front(), std::move(*audio));
    }
  }
  for (const auto& file : launch.files) davud_ui::frame::open_path(*app, file);
  if (launch.files.empty() && !launch.control_port && launch.env.prefs_on()) {
    davud_ui::welcome::Welcome::open(*app->welcome);
  }
  return std::make_unique<App>(std::move(app), std::move(launch.env), launch.logger, std::move(launch.vst3));
}

davud_engine::file_access::SharedRoots control_roots(const EnvLookup& lookup) {
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  using davud_engine::file_access::HiddenNames;
  // The home and temporary folders hold the shell's and the desktop's
  // start-up files under hidden names: a request writes none of those. The
  // folders the user names are granted whole.
  std::vector<std::pair<std::filesystem::path, HiddenNames>> folders;
  if (auto home = lookup("HOME"); home && !home->empty()) folders.emplace_back(*home, HiddenNames::Refused);
  std::error_code error;
  if (auto temp = std::filesystem::temp_directory_path(error); !error) folders.emplace_back(temp, HiddenNames::Refused);
  if (auto extra = lookup("DAVUD_CONTROL_ROOTS")) {
    std::size_t start = 0;
    while (start <= extra->size()) {
      const auto end = extra->find(':', start);
      const auto piece = extra->substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!piece.empty()) folders.emplace_back(piece, HiddenNames::Allowed);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (const auto& [folder, hidden] : folders) {
    if (auto root = davud_engine::file_access::Root::of(folder, hidden)) {
      roots->read_roots.push_back(*root);
      roots->write_roots.push_back(*root);
    } else {
      logging::warn("davud_studio", "control root " + folder.string() + " refused: " + root.error().message);
    }
  }
  return roots;
}

}  // namespace davud_studio
