/*
 * Creates the private job folders and turns stereo buffers into raw files and back. Numbers are
 * taken apart and put together byte by byte, so the format does not depend on the machine's byte
 * order. The reader checks the stored frame count against the file's size before it decodes a
 * sample.
 */
#include "davud/stems/worker/job_files.h"

#include <unistd.h>

#include "davud/anchored/folder.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

namespace davud_stems::worker {

namespace {

// Shared by all threads, so two folders made at the same clock reading still differ in name.
std::atomic<std::uint32_t> next_folder{0};
// Names are new with every draw; a few settle a name someone took first.
constexpr int kFolderAttempts = 16;

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
}

void put_floats(std::string& out, const std::vector<float>& values) {
  for (const float v : values) {
    // Moves the bit pattern rather than the value, so what is read back is bit for bit what was
    // written.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFU));
  }
}

std::uint32_t get_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::vector<float> get_floats(const unsigned char* p, std::uint64_t n) {
  std::vector<float> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = std::bit_cast<float>(get_u32(p + 4 * i));
  return out;
}

}  // namespace

std::string_view word(Stage stage) noexcept {
  switch (stage) {
    case Stage::Load: return "load";
    case Stage::Separate: return "separate";
    case Stage::Drums: return "drums";
    case Stage::Write: return "write";
  }
  return "load";
}

std::optional<Stage> stage_of(std::string_view text) noexcept {
  // Compares against word() itself, so both directions share one spelling; the match is exact,
  // case included.
  for (const Stage s : {Stage::Load, Stage::Separate, Stage::Drums, Stage::Write})
    if (word(s) == text) return s;
  return std::nullopt;
}

std::expected<std::filesystem::path, std::error_code> job_folder_in(const std::filesystem::path& parent) {
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return std::unexpected(error);
  // Links in the parent's own path are resolved before it is opened; the path handed back is still
  // built on the parent as given.
  const std::filesystem::path real = std::filesystem::canonical(parent, error);
  if (error) return std::unexpected(error);
  auto opened = davud_anchored::Folder::open(real, davud_anchored::Missing::Refuse);
  if (!opened) return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  // The temporary folder is shared: the job's folder is made new, private to
  // the user, and never one that someone else put under its name first.
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives 0 here, so the name has no second minus sign; the counter
    // still tells names apart.
    const auto ns = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    const std::uint32_t count = next_folder.fetch_add(1);
    const std::string name = "davud-stems-" + std::to_string(static_cast<std::uint32_t>(::getpid())) + "-" +
                             std::to_string(ns) + "-" + std::to_string(count);
    auto made = opened->sub(name, davud_anchored::Missing::Make, davud_anchored::Owner::User, 0700, true);
    if (made) return parent / name;
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<std::filesystem::path, std::error_code> job_folder() {
  std::error_code error;
  const auto temp = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(error);
  return job_folder_in(temp);
}

std::expected<void, std::error_code> write_stereo(const std::filesystem::path& path, const Stereo& audio) {
  std::string bytes;
  bytes.reserve(8 + 4 * (audio.left.size() + audio.right.size()));
  // The file stores the left length alone, so both channels must be equally long. With 3 left and
  // 2 right samples the reader would expect 24 bytes, find 20 and refuse the file.
  put_u64(bytes, audio.left.size());
  put_floats(bytes, audio.left);
  put_floats(bytes, audio.right);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check because buffered bytes may reach the disk only now, and a full disk
  // would show here.
  out.close();
  if (!out) return std::unexpected(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
  return {};
}

std::expected<Stereo, std::string> read_stereo(const std::filesystem::path& path) {
  // Cleared so that a code found after a failed open does not stem from an earlier call.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const std::error_code error(errno != 0 ? errno : ENOENT, std::generic_category());
    return std::unexpected(path.string() + ": " + error.message());
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(path.string() + ": " + std::error_code(EIO, std::generic_category()).message());
  const std::string damaged = path.string() + " is not a stem the worker wrote";
  if (bytes.size() < 8) return std::unexpected(damaged);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::uint64_t n = 0;
  for (int i = 7; i >= 0; --i) n = (n << 8) | p[i];
  // The bound keeps 8 * n from wrapping: n = 2^61 would give 0 and match a bare 8-byte header. The
  // length check above likewise keeps size - 8 from going below zero. Three frames make 32 bytes,
  // with the left samples at 8 and the right ones at 20.
  if (n >= (std::uint64_t{1} << 61) || bytes.size() - 8 != 8 * n) return std::unexpected(damaged);
  return Stereo{get_floats(p + 8, n), get_floats(p + 8 + 4 * n, n)};
}

std::string stem_file(std::size_t index) { return "stem" + std::to_string(index) + ".raw"; }
std::string piece_file(std::size_t index) { return "piece" + std::to_string(index) + ".raw"; }

}  // namespace davud_stems::worker
