#pragma once
// The byte output of a streaming encode: a growable in-memory buffer with a
// position, or a buffered file. Writers own it from opening to finishing and
// hand it back positioned at the end of what they wrote.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace davud_audio_io {

class Out {
 public:
  // An empty in-memory output at position 0.
  static Out memory();

  // Creates (or truncates) the file at `path` for writing through a buffer.
  static std::expected<Out, std::error_code> create_file(const std::string& path);
  // The file form over a descriptor opened for writing elsewhere; the Out
  // owns and closes it.
  static std::expected<Out, std::error_code> adopt_file(int fd);

  Out(Out&& other) noexcept;
  Out& operator=(Out&& other) noexcept;
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  // Closes a file; a buffer not yet flushed is written on a best-effort basis,
  // so callers that care about errors call `flush` first.
  ~Out();

  bool is_memory() const { return !is_file_; }

  // Takes some of `data`, returning how many bytes. Memory: writes at the
  // position, zero-filling any gap before it, and grows (running out of memory
  // is `errc::not_enough_memory`). File: goes through the buffer.
  std::expected<std::size_t, std::error_code> write(std::span<const std::uint8_t> data);

  // Repeats `write` until everything is taken; interrupted writes are retried
  // and a write that takes nothing is an error.
  std::expected<void, std::error_code> write_all(std::span<const std::uint8_t> data);

  // Memory: the position. File: flushes the buffer, then asks the file.
  std::expected<std::uint64_t, std::error_code> position();

  // Moves to an absolute position (to rewrite a header). Memory: only the
  // position moves. File: flushes the buffer and moves the file pointer.
  std::expected<void, std::error_code> seek(std::uint64_t position);

  // Moves to the end and returns that position.
  std::expected<std::uint64_t, std::error_code> seek_end();

  // Writes the file buffer out; nothing for memory.
  std::expected<void, std::error_code> flush();

  // Memory form only: asks for room for `total` bytes at once; false when the
  // allocation is refused.
  bool reserve(std::size_t total);

  // Memory form: the bytes written so far (empty for a file).
  const std::vector<std::uint8_t>& bytes() const { return data_; }
  // Memory form: moves the bytes out, leaving an empty output.
  std::vector<std::uint8_t> take_bytes();

 private:
  Out() = default;
  std::expected<void, std::error_code> flush_buffer();

  // Memory: the contents. File: the pending buffer.
  std::vector<std::uint8_t> data_;
  std::uint64_t pos_ = 0;  // memory position
  int fd_ = -1;            // file descriptor of the file form (-1 once moved from)
  bool is_file_ = false;
};

}  // namespace davud_audio_io
