/*
 * Locates the program that runs the stem separation and the runtime and model files it needs. An
 * environment variable comes first for each of them; otherwise the search starts from the running
 * executable, found through Linux's /proc/self/exe.
 */
#include "davud/ui/stems_files.h"

#include <array>
#include <cstdlib>

namespace davud_ui::stems_ui {

namespace {

// If no candidate is a regular file, the first is returned anyway, so callers get a path that may
// not exist. The error_code overload keeps a failed check from throwing.
std::filesystem::path first_file(const std::array<std::filesystem::path, 3>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return candidates.front();
}

std::expected<std::filesystem::path, std::error_code> executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error);
  return path;
}

}  // namespace

std::expected<std::filesystem::path, std::string> worker_program() {
  if (const char* set = std::getenv("DAVUD_STEMS_WORKER")) return std::filesystem::path(set);
  auto exe = executable();
  if (!exe) return std::unexpected("the separation engine could not be found: " + exe.error().message());
  // Without the override, the worker is this same executable.
  return *exe;
}

EngineFiles engine_files_in(const std::filesystem::path& dir) {
  EngineFiles files;
  if (const char* set = std::getenv("DAVUD_STEMS_RUNTIME")) {
    files.runtime = set;
  } else {
    files.runtime = first_file(
        {dir / "../Frameworks" / kRuntimeFile, dir / kRuntimeFile, dir / "stems" / kRuntimeFile});
  }
  if (const char* set = std::getenv("DAVUD_STEMS_MODEL")) {
    files.model = set;
  } else {
    files.model = first_file(
        {dir / "../Resources/Models/stems.onnx", dir / "Models/stems.onnx", dir / "stems/stems.onnx"});
  }
  return files;
}

EngineFiles engine_files() {
  const auto exe = executable();
  // If the executable can't be found, the empty directory makes the candidates relative to the
  // working directory.
  return engine_files_in(exe ? exe->parent_path() : std::filesystem::path());
}

}  // namespace davud_ui::stems_ui
