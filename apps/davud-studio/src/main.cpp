// The program's entry. The window, the engine and the worker modes are wired
// in as they are built; until then a run does the start-up that needs none of
// them and keeps the preferences as it found them.

#include <cstdio>
#include <string>
#include <vector>

#include "davud/studio/config.h"
#include "davud/studio/startup.h"

int main(int argc, char** argv) {
  using namespace davud_studio;
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto started = startup::start(arguments, process_env(), executable_path());
  if (!started) {
    const auto& error = started.error();
    std::fputs(error.text.c_str(), error.kind == launch_args::ParseError::Kind::Error ? stderr : stdout);
    return error.exit_status();
  }
  save_prefs(started->env, started->ui_state);
  if (started->logger) started->logger->report_audio_thread();
  return 0;
}
