#include "davud/studio/dialogs.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "davud/audio-io/format.h"
#include "davud/studio/net.h"
#include "davud/studio/text.h"

namespace davud_studio::services {

namespace {

Filter project_filter(std::vector<std::string> extensions) {
  return {std::string("DAVUD FREE Project"), std::move(extensions)};
}

std::string zenity_filter(const Filter& filter) {
  std::string text = "--file-filter=" + filter.name + " |";
  for (const auto& extension : filter.extensions) text += " *." + extension;
  return text;
}

// Runs the dialog program with `arguments` (no shell) and reads the chosen path
// from its standard output; none when cancelled or when it cannot start. It
// waits for the program: callers run it beside the window, never on it.
std::optional<std::filesystem::path> run_dialog(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments) {
  // Everything the child needs is made before the fork: it only calls what a
  // forked child of a program with other threads may.
  std::string name = program.string();
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  argv.push_back(name.data());
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    // The dialog goes when the thread waiting for it does: a program that
    // quits with a dialog open leaves no dialog behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(pipe_ends[1], STDOUT_FILENO);
    execv(name.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string out;
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  while ((got = read(pipe_ends[0], buffer.data(), buffer.size())) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) out.append(buffer.data(), got);
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty()) return std::nullopt;
  return std::filesystem::path(out);
}

// The program that shows the dialogs: DAVUD_FILE_DIALOG when set (an absolute
// path to a program taking zenity's arguments, or no dialogs at all), else
// zenity where the machine has it.
std::optional<std::filesystem::path> dialog_program() {
  if (const char* set = std::getenv("DAVUD_FILE_DIALOG")) {
    const std::filesystem::path program(set);
    std::error_code error;
    if (program.is_absolute() && std::filesystem::is_regular_file(program, error)) return program;
    return std::nullopt;
  }
  return net::tool("zenity");
}

}  // namespace

Filter open_filter(std::string_view id) {
  if (id == "session.open") return project_filter({"kelx", "klx", "kelxz"});
  if (id == "file.import_session_data") return project_filter({"kelx", "klx"});
  if (id == "plugin.preset") return {"Preset", {"json"}};
  if (id == "file.import_midi") return {"MIDI", {"mid", "midi", "smf"}};
  if (id == "file.import_video") return {"Video", {"mp4", "mov", "m4v"}};
  Filter audio{"Audio", {}};
  for (auto extension : davud_audio_io::readable_extensions()) audio.extensions.emplace_back(extension);
  return audio;
}

Filter save_filter(std::string_view id) {
  if (id == "plugin.preset") return {"Preset", {"json"}};
  if (id == "file.bounce_mix") return {"WAV", {"wav"}};
  return project_filter({"kelx"});
}

std::vector<std::string> open_arguments(std::string_view id) {
  return {"--file-selection", zenity_filter(open_filter(id))};
}

std::vector<std::string> save_arguments(std::string_view id, const std::filesystem::path& suggested) {
  std::filesystem::path proposal;
  std::string file_name = id == "session.new" ? "New Project" : "";
  std::error_code error;
  const auto parent = suggested.parent_path();
  if (!parent.empty() && std::filesystem::is_directory(std::filesystem::symlink_status(parent, error))) {
    proposal = parent;
  }
  if (suggested.has_filename()) {
    // A name that is not valid text leaves the proposal as it was.
    const auto name = suggested.filename().string();
    if (text::is_valid_utf8(name)) file_name = name;
  }
  std::vector<std::string> arguments = {"--file-selection", "--save", "--confirm-overwrite",
                                        zenity_filter(save_filter(id))};
  if (!proposal.empty() || !file_name.empty()) {
    arguments.push_back("--filename=" + (proposal / file_name).string());
  }
  return arguments;
}

std::vector<std::string> folder_arguments(const std::filesystem::path& start) {
  return {"--file-selection", "--directory", "--filename=" + (start / "").string()};
}

void add_dialogs(davud_ui::services::Services& services) {
  using davud_ui::services::Chosen;
  using davud_ui::services::show_beside;
  const auto program = dialog_program();
  if (!program) return;
  const std::filesystem::path dialog = *program;
  const auto answers = services.answers;
  services.open_file = [dialog, answers](std::string_view id, const std::vector<std::string>&, Chosen then) {
    (void)show_beside(
        answers, [dialog, arguments = open_arguments(id)] { return run_dialog(dialog, arguments); },
        std::move(then));
  };
  services.save_file = [dialog, answers](std::string_view id, const std::filesystem::path& suggested, Chosen then) {
    (void)show_beside(
        answers,
        [dialog, arguments = save_arguments(id, suggested)] { return run_dialog(dialog, arguments); },
        std::move(then));
  };
  services.pick_folder = [dialog, answers](const std::filesystem::path& start, Chosen then) {
    (void)show_beside(
        answers, [dialog, arguments = folder_arguments(start)] { return run_dialog(dialog, arguments); },
        std::move(then));
  };
}

}  // namespace davud_studio::services
