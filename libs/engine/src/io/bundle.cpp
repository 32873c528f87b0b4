/*
 * Opens a project from bytes that are either a zip bundle or a bare session, told apart by the
 * leading signature. read_bundle splits an archive into the session text and a map of its other
 * files, within limits on count and size. open_session_bytes then parses the session, decodes
 * audio from that map into the session's pool, and hands the result to the engine. The engine is
 * changed only after parsing has succeeded, so a failed open leaves its current session in place.
 * Media that can't be loaded becomes a warning, not an error.
 */
#include "davud/engine/io/bundle.h"

#include <fstream>
#include <limits>
#include <optional>

#include "bundle_zip.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/session_open.h"
#include "davud/engine/io/session_size.h"
#include "davud/model/session.h"
#include "davud/model/text.h"

namespace davud_engine::io {

namespace {

EngineError fail(std::string_view text) { return EngineError::failed("bundle: " + std::string(text)); }

// The extension of a name's last component ("/" and "\" both separate).
std::optional<std::string_view> last_extension(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  const std::size_t dot = last.rfind('.');
  // A leading dot doesn't start an extension, so ".wav" has none, while "audio/kick.wav" gives
  // "wav". The name ".." needs its own test because its last dot is at index 1. A trailing dot
  // gives an empty extension, not nullopt.
  if (dot == std::string_view::npos || dot == 0 || last == "..") return std::nullopt;
  return last.substr(dot + 1);
}

}  // namespace

std::expected<BundleContents, EngineError> read_bundle(std::span<const std::uint8_t> bytes, std::uint64_t entry_limit,
                                                       std::uint64_t size_limit) {
  auto archive = bundle_zip_detail::ZipArchive::open(bytes);
  if (!archive) return std::unexpected(fail(archive.error()));
  if (archive->entries().size() > entry_limit) return std::unexpected(fail("too many files"));
  // Checked before anything is unpacked: entries that share data would let the same bytes be
  // expanded again for each of them.
  auto overlap = archive->overlapping();
  if (!overlap) return std::unexpected(fail(overlap.error()));
  if (*overlap) return std::unexpected(fail("files share data"));

  BundleContents out;
  bool have_session = false;
  std::uint64_t total = 0;
  for (const bundle_zip_detail::ZipEntry& entry : archive->entries()) {
    // Names ending in a separator are directories and carry no content. They still counted toward
    // entry_limit above.
    if (entry.name.ends_with('/') || entry.name.ends_with('\\')) continue;
    if (!utf8(fs::path(), entry.name)) return std::unexpected(fail("a file name is not text"));
    // The sum sticks at the maximum instead of wrapping, since a wrapped total would look small to
    // the check below.
    total = entry.size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                            : total + entry.size;
    // These are declared sizes, tested before the entry is unpacked. ZipArchive::read refuses
    // content that differs from its declared size, so the limit holds for the real data too.
    if (total > size_limit) return std::unexpected(fail("too large"));
    const auto extension = last_extension(entry.name);
    // The first entry with a session extension and no "/" in its name becomes the project. Later
    // ones that match are kept as ordinary files.
    const bool is_session = !have_session && entry.name.find('/') == std::string::npos && extension &&
                            davud_model::session::is_session_extension(*extension);
    if (is_session && entry.size > kSessionSizeLimit) {
      // The shift by 20 turns bytes into whole MiB for the message.
      return std::unexpected(fail(entry.name + " is too large to open (over " +
                                  std::to_string(kSessionSizeLimit >> 20) + " MiB)"));
    }
    auto content = archive->read(entry);
    if (!content) return std::unexpected(fail(entry.name + ": " + content.error()));
    if (is_session) {
      auto text = utf8(fs::path(), std::move(*content));
      if (!text) return std::unexpected(fail(entry.name + " is not text"));
      out.session_text = std::move(*text);
      have_session = true;
    } else {
      // When a name occurs twice, the later entry replaces the earlier one.
      out.entries.insert_or_assign(entry.name, std::move(*content));
    }
  }
  if (!have_session) return std::unexpected(fail("no project file inside"));
  return out;
}

}  // namespace davud_engine::io

namespace davud_engine::io::bundle {

namespace {

constexpr std::uint8_t kZipSignature[] = {0x50, 0x4B, 0x03, 0x04};

bool zip_signed(std::span<const std::uint8_t> bytes) {
  // The size test must come first, as std::equal would read four bytes whatever the span's length.
  return bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, kZipSignature);
}

}  // namespace

bool is_bundle_file(const std::filesystem::path& path) {
  if (!file_found(path)) return false;
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  // A file shorter than four bytes fails this read and so isn't a bundle.
  if (!in.read(head, sizeof head)) return false;
  return zip_signed(std::span(reinterpret_cast<const std::uint8_t*>(head), sizeof head));
}

std::expected<std::vector<std::string>, EngineError> open_bundle_file(Engine& engine,
                                                                      const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // Refuses a large file before loading it into memory. If the size can't be found, the decision
  // is left to read_file.
  if (!error && size > kBundleSizeLimit) return std::unexpected(fail("too large"));
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto opened = open_session_bytes(engine, path.string(),
                                   std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  // Set only once the open has worked, and after the session has been replaced.
  if (opened) engine.set_bundle_file(path.string());
  return opened;
}

std::expected<std::vector<std::string>, EngineError> open_session_bytes(Engine& engine, std::string_view name,
                                                                        std::span<const std::uint8_t> bytes) {
  BundleContents contents;
  if (zip_signed(bytes)) {
    auto read = read_bundle(bytes, kBundleEntryLimit, kBundleSizeLimit);
    if (!read) return std::unexpected(read.error());
    contents = std::move(*read);
  } else {
    auto text = session_bytes_text(name, std::string(bytes.begin(), bytes.end()));
    if (!text) return std::unexpected(text.error());
    contents.session_text = std::move(*text);
  }
  auto parsed = davud_model::session::Session::from_json(contents.session_text);
  if (!parsed) return std::unexpected(EngineError::failed(std::string(name) + ": " + parsed.error().message()));
  davud_model::session::Session session = std::move(*parsed);

  std::vector<std::string> warnings;
  std::map<std::string, session::SharedAudio> cache;  // by stored path text; null when not loaded
  // Audio taken from the bundle lives only in memory: its stored path names an
  // entry, not a file on disk, so the next save writes it (a file of that name
  // beside wherever the project is saved belongs to someone else).
  for (auto& source : session.sources) {
    // Several sources may share one stored path. The first does the decoding, and the rest take
    // the same audio from here; a null entry records that it failed, so the warning isn't
    // repeated.
    if (auto found = cache.find(source.path); found != cache.end()) {
      if (found->second) {
        session.pool.insert(source.id, found->second);
        source.unsaved = true;
      }
      continue;
    }
    session::SharedAudio audio;
    if (auto entry = contents.entries.find(source.path); entry != contents.entries.end()) {
      // Moved out and erased so the encoded bytes are freed at the end of this pass. Later sources
      // with this path are answered by the cache and don't need the entry.
      const std::string data = std::move(entry->second);
      contents.entries.erase(entry);
      const auto extension = extension_of(fs::path(source.path));
      auto decoded = session::decode_source(
          std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
          extension ? std::optional<std::string_view>(*extension) : std::nullopt, session.sample_rate.hz);
      if (decoded) {
        audio = *decoded;
        session.pool.insert(source.id, audio);
        source.unsaved = true;
      } else {
        warnings.push_back(source.path + ": " + decoded.error());
      }
    } else {
      warnings.push_back(source.path);
    }
    // Stored even when audio is null, which is what marks the path as already tried.
    cache.emplace(source.path, audio);
  }
  // Videos aren't looked for among the entries, so each one is reported.
  for (const auto& movie : session.videos) warnings.push_back(movie.path);

  std::string title = stem_of(fs::path(std::string(name)));
  // The title is the base of the project's file name, so an empty or non-text stem is replaced by
  // a fixed one.
  if (title.empty() || !utf8(fs::path(), title)) title = "Untitled";
  // The session is moved away here and must not be used below; the warnings hold their own
  // strings.
  engine.replace_session(std::move(session));
  engine.set_path(render::sanitize_name(title) + ".kelxz");
  for (const std::string& warning : warnings) engine.message("missing media: " + warning);
  return warnings;
}

}  // namespace davud_engine::io::bundle
