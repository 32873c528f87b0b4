#pragma once
// The program's command line: files to open, "--no-audio" and "--control".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/studio/env.h"

namespace davud_studio::launch_args {

struct LaunchArgs {
  std::vector<std::filesystem::path> files;
  bool no_audio = false;
  std::optional<std::uint16_t> control;  // only for a loopback target
};

// Help and version requests come back as errors too, like parse errors.
struct ParseError {
  enum class Kind : std::uint8_t { Help, Version, Error };
  Kind kind = Kind::Error;
  std::string text;  // what is printed (help and version on stdout, errors on stderr)

  int exit_status() const { return kind == Kind::Error ? 2 : 0; }
};

// `arguments` excludes the program path; they are the raw OS strings.
std::expected<LaunchArgs, ParseError> parse(std::span<const std::string> arguments, const EnvLookup& env);

std::string help_text();
std::string usage_line();

}  // namespace davud_studio::launch_args
