/*
 * Resolves links and dots to one canonical path, or hands back the given path when that fails.
 */
#include "davud/engine/io/file_key.h"

#include <system_error>

namespace davud_engine::io {

std::filesystem::path file_key(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical;
}

}  // namespace davud_engine::io
