#pragma once
// A zip archive read from memory: the central directory, entry names and
// declared sizes, the overlap test and the uncompressed content of an entry
// (stored or deflated, CRC checked, never more than its declared size).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace davud_engine::io::bundle_zip_detail {

struct ZipEntry {
  std::string name;  // as stored
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;          // declared uncompressed size
  std::uint64_t local_offset = 0;  // of the local header
};

class ZipArchive {
 public:
  // Reads the end record and the central directory; errors are the texts
  // that follow "bundle: ".
  static std::expected<ZipArchive, std::string> open(std::span<const std::uint8_t> bytes);

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // True when the stored data of two entries overlap (or an entry's data
  // runs past the archive).
  std::expected<bool, std::string> overlapping() const;
  // The uncompressed content, at most the declared size.
  std::expected<std::string, std::string> read(const ZipEntry& entry) const;

 private:
  std::expected<std::span<const std::uint8_t>, std::string> data_of(const ZipEntry& entry) const;

  std::span<const std::uint8_t> bytes_;
  std::vector<ZipEntry> entries_;
};

}  // namespace davud_engine::io::bundle_zip_detail
