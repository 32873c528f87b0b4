#include "davud/engine/io/session_open.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <variant>

#include "davud/audio-io/decode.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/session_size.h"
#include "davud/model/session.h"

namespace davud_engine::io::session {

namespace open_detail {

using Shared = std::shared_ptr<const davud_model::source::SourceAudio>;
using Outcome = std::variant<Shared, std::string>;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// The whole file, refused by the access guard, when it is not a regular
// file, or (with `session_limit`) when it passes the session size limit.
std::expected<std::string, EngineError> read_file_within(const std::filesystem::path& path, bool session_limit) {
  if (auto allowed = file_access::check_read(path); !allowed) return std::unexpected(EngineError::io(allowed.error().message));
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(EngineError::io(path.string() + ": " + system_text(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(EngineError::io(path.string() + ": not a regular file"));
  if (session_limit) {
    const std::string name = path.filename().string();
    if (auto fits = session_size(name, static_cast<std::uint64_t>(info.st_size), false); !fits) {
      return std::unexpected(fits.error());
    }
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(EngineError::io(path.string() + ": " + system_text(errno)));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(EngineError::io(path.string() + ": " + system_text(errno)));
  if (session_limit && bytes.size() > kSessionSizeLimit) {
    return std::unexpected(session_size(path.filename().string(), bytes.size(), false).error());
  }
  return bytes;
}

std::optional<std::string> extension_of(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (name.empty() || name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

Outcome decode_file(std::map<std::filesystem::path, Outcome>& cache, const std::filesystem::path& path,
                    std::uint32_t sample_rate) {
  if (auto allowed = file_access::check_read(path); !allowed) return allowed.error().message;
  const std::filesystem::path key = file_key(path);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  Outcome outcome;
  auto bytes = read_file_within(path, false);
  if (!bytes) {
    outcome = path.string();
  } else {
    const auto extension = extension_of(path);
    auto decoded = davud_audio_io::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        extension ? std::optional<std::string_view>(*extension) : std::nullopt);
    if (!decoded) {
      outcome = path.string() + ": " + decoded.error().display();
    } else if (decoded->second.sample_rate != sample_rate) {
      // Rate conversion belongs to the offline resampler, not part of the engine yet.
      outcome = path.string() + ": recorded at " + std::to_string(decoded->second.sample_rate) +
                " Hz, the project runs at " + std::to_string(sample_rate) + " Hz";
    } else {
      outcome = std::make_shared<const davud_model::source::SourceAudio>(std::move(decoded->second));
    }
  }
  cache.emplace(key, outcome);
  return outcome;
}

// A stored path: absolute as it stands, relative to the link path's folder.
std::filesystem::path resolved(const std::string& stored, const std::filesystem::path& link_path) {
  const std::filesystem::path path(stored);
  if (path.is_absolute()) return path;
  return std::filesystem::absolute(link_path).parent_path() / path;
}

}  // namespace open_detail

std::expected<std::vector<std::string>, EngineError> open_session_linked(Engine& engine,
                                                                         const std::filesystem::path& read_path,
                                                                         const std::filesystem::path& link_path) {
  auto text = open_detail::read_file_within(read_path, true);
  if (!text) return std::unexpected(text.error());
  auto parsed = davud_model::session::Session::from_json(*text);
  if (!parsed) return std::unexpected(EngineError::failed(parsed.error().message()));
  davud_model::session::Session session = std::move(*parsed);

  std::vector<std::string> warnings;
  std::map<std::filesystem::path, open_detail::Outcome> cache;
  for (const auto& source : session.sources) {
    auto outcome = open_detail::decode_file(cache, open_detail::resolved(source.path, link_path),
                                            session.sample_rate.hz);
    if (auto* audio = std::get_if<open_detail::Shared>(&outcome)) {
      session.pool.insert(source.id, *audio);
    } else {
      warnings.push_back(std::get<std::string>(outcome));
    }
  }
  session.project_folder = read_path.parent_path();
  engine.replace_session(std::move(session));
  engine.set_path(read_path.string());
  for (const std::string& warning : warnings) engine.message("missing media: " + warning);
  return warnings;
}

std::expected<std::vector<std::string>, EngineError> open_session(Engine& engine, const std::filesystem::path& path) {
  return open_session_linked(engine, path, path);
}

}  // namespace davud_engine::io::session
