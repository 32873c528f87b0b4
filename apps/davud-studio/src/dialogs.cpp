#include "davud/studio/dialogs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "davud/audio-io/format.h"
#include "davud/studio/net.h"
#include "davud/studio/text.h"

namespace davud_studio::services {

namespace dialogs_detail {

Filter project_filter(std::vector<std::string> extensions) {
  return {std::string("DAVUD FREE Project"), std::move(extensions)};
}

std::string zenity_filter(const Filter& filter) {
  std::string text = "--file-filter=" + filter.name + " |";
  for (const auto& extension : filter.extensions) text += " *." + extension;
  return text;
}

// Runs the dialog program with `arguments` (no shell) and reads the chosen path
// from its standard output; none when cancelled or when it cannot start.
std::optional<std::filesystem::path> run_dialog(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(name.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string out;
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  while ((got = read(pipe_ends[0], buffer.data(), buffer.size())) > 0) out.append(buffer.data(), got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty()) return std::nullopt;
  return std::filesystem::path(out);
}

}  // namespace dialogs_detail

Filter open_filter(std::string_view id) {
  if (id == "session.open") return dialogs_detail::project_filter({"kelx", "klx", "kelxz"});
  if (id == "file.import_session_data") return dialogs_detail::project_filter({"kelx", "klx"});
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
  return dialogs_detail::project_filter({"kelx"});
}

std::vector<std::string> open_arguments(std::string_view id) {
  return {"--file-selection", dialogs_detail::zenity_filter(open_filter(id))};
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
                                        dialogs_detail::zenity_filter(save_filter(id))};
  if (!proposal.empty() || !file_name.empty()) {
    arguments.push_back("--filename=" + (proposal / file_name).string());
  }
  return arguments;
}

std::vector<std::string> folder_arguments(const std::filesystem::path& start) {
  return {"--file-selection", "--directory", "--filename=" + (start / "").string()};
}

void add_dialogs(davud_ui::services::Services& services) {
  const auto program = net::tool("zenity");
  if (!program) return;
  const std::filesystem::path zenity = *program;
  services.open_file = [zenity](std::string_view id, const std::vector<std::string>&) {
    return dialogs_detail::run_dialog(zenity, open_arguments(id));
  };
  services.save_file = [zenity](std::string_view id, const std::filesystem::path& suggested) {
    return dialogs_detail::run_dialog(zenity, save_arguments(id, suggested));
  };
  services.pick_folder = [zenity](const std::filesystem::path& start) {
    return dialogs_detail::run_dialog(zenity, folder_arguments(start));
  };
}

}  // namespace davud_studio::services
