#pragma once
// Where stem separation finds its worker program, its runtime library and
// its model. The runtime and the model ship in a "stems" folder beside the
// program (or a bundle's Frameworks and Resources folders); environment
// variables override each path as given, unchecked.

#include <expected>
#include <filesystem>
#include <string>

namespace davud_ui::stems_ui {

// The library file name the program ships and looks for.
inline constexpr const char* kRuntimeFile = "libonnxruntime.so.1";

struct EngineFiles {
  std::filesystem::path runtime;
  std::filesystem::path model;
};

// "DAVUD_STEMS_WORKER", else the running executable; or "the separation
// engine could not be found: ...".
std::expected<std::filesystem::path, std::string> worker_program();

// "DAVUD_STEMS_RUNTIME" / "DAVUD_STEMS_MODEL", else the first candidate
// beside the executable that is a file, else the first candidate. Never
// fails; the worker reports files that are missing.
EngineFiles engine_files();
// The same for an executable folder given (empty when unknown).
EngineFiles engine_files_in(const std::filesystem::path& dir);

}  // namespace davud_ui::stems_ui
