#pragma once

// Random-access byte sources through which movie and light-copy files are
// read. Every implementation may be called from several threads at once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "davud/anchored/descriptor.h"

namespace davud_media::source {

enum class IoKind { NotFound, PermissionDenied, UnexpectedEof, Other };

// An operating-system or end-of-source failure: its kind and its text.
struct IoError {
  IoKind kind = IoKind::Other;
  std::string message;

  const std::string& to_string() const { return message; }
  bool operator==(const IoError&) const = default;
};

// The end-of-source error: "read past end of byte source".
IoError eof();

// An IoError from an errno value, with the system's text for it.
IoError from_errno(int error_number);

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  virtual std::uint64_t len() const = 0;
  // Fills the whole buffer from `offset` on; succeeds only when every byte was filled.
  virtual std::expected<void, IoError> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const = 0;
  bool is_empty() const { return len() == 0; }
};

// A file opened for reading; positioned reads keep no cursor, so concurrent
// reads on one object are safe.
class FileSource final : public ByteSource {
 public:
  static std::expected<FileSource, IoError> open(const std::filesystem::path& path);

  FileSource(FileSource&& other) noexcept = default;
  FileSource& operator=(FileSource&& other) noexcept = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override = default;

  std::uint64_t len() const override { return len_; }
  std::expected<void, IoError> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override;

 private:
  FileSource(int fd, std::uint64_t len) : fd_(fd), len_(len) {}
  davud_anchored::Descriptor fd_;
  std::uint64_t len_ = 0;
};

// A shared reference to another source is itself a source.
class SharedSource final : public ByteSource {
 public:
  explicit SharedSource(std::shared_ptr<const ByteSource> inner) : inner_(std::move(inner)) {}

  std::uint64_t len() const override { return inner_->len(); }
  std::expected<void, IoError> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    return inner_->read_at(offset, buffer);
  }
  const std::shared_ptr<const ByteSource>& inner() const { return inner_; }

 private:
  std::shared_ptr<const ByteSource> inner_;
};

// An in-memory source over owned bytes (tests, fuzzing, small embedded data).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t len() const override { return bytes_.size(); }
  std::expected<void, IoError> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace davud_media::source
