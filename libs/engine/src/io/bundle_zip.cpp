/*
 * Reads zip archives held in memory. ZipArchive::open finds the end record, checks it and lists
 * the central directory; data_of then locates an entry's bytes through its local header,
 * overlapping compares those ranges, and read unpacks one entry and checks its CRC. The archive
 * keeps a view of the caller's bytes, so that buffer must outlive it. Offsets and lengths come
 * from the archive itself, which is why they are tested against the buffer or the directory's end
 * before use.
 */
#include "bundle_zip.h"

#include <zlib.h>

#include <algorithm>

namespace davud_engine::io::bundle_zip_detail {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed part of each record; names, extra fields and comments follow it and are added
// separately.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;

// Neither this nor u32 checks bounds: the caller must know that the whole field lies inside b.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  // Zip fields are little-endian, so the bytes 50 4B 01 02 give 0x02014b50. The casts come before
  // the shifts because a byte would otherwise be promoted to a signed int, and a shift by 24 could
  // reach its sign bit.
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

std::expected<ZipArchive, std::string> ZipArchive::open(std::span<const std::uint8_t> bytes) {
  // Also keeps the subtractions of kEndSize below from wrapping.
  if (bytes.size() < kEndSize) return std::unexpected(std::string("not a zip archive"));
  // The end record lies within the last 64 KiB + 22 bytes (its comment is at most 64 KiB).
  std::size_t end = std::string::npos;
  const std::size_t lowest = bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
  // Searches backwards, starting one past the last possible position because at-- lowers it before
  // the body runs. With exactly 22 bytes, at starts at 1, the body sees 0, and the loop ends.
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    // The signature alone could occur by chance inside a comment, so the record's comment length
    // must also reach exactly to the end of the bytes.
    if (u32(bytes, at) == kEndSignature && at + kEndSize + u16(bytes, at + 20) == bytes.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return std::unexpected(std::string("not a zip archive"));
  const std::uint16_t disk = u16(bytes, end + 4);
  const std::uint16_t cd_disk = u16(bytes, end + 6);
  const std::uint16_t on_disk = u16(bytes, end + 8);
  const std::uint16_t total = u16(bytes, end + 10);
  const std::uint32_t cd_size = u32(bytes, end + 12);
  const std::uint32_t cd_offset = u32(bytes, end + 16);
  // Fields filled with ones are the zip64 sign that the real value is stored elsewhere.
  if (total == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
    return std::unexpected(std::string("zip64 archives are not supported"));
  }
  if (disk != 0 || cd_disk != 0 || on_disk != total) return std::unexpected(std::string("multi-disk archives are not supported"));
  // Added in 64 bits so that two large 32-bit values can't wrap. The directory has to finish
  // before the end record begins.
  if (std::uint64_t{cd_offset} + cd_size > end) return std::unexpected(std::string("truncated central directory"));

  ZipArchive archive;
  archive.bytes_ = bytes;
  archive.entries_.reserve(total);
  std::size_t at = cd_offset;
  const std::size_t cd_end = std::size_t{cd_offset} + cd_size;
  for (std::uint32_t i = 0; i < total; ++i) {
    // The size test comes first, since u32 and the field reads below need the full fixed header.
    if (at + kCentralSize > cd_end || u32(bytes, at) != kCentralSignature) {
      return std::unexpected(std::string("truncated central directory"));
    }
    const std::size_t name_length = u16(bytes, at + 28);
    const std::size_t extra_length = u16(bytes, at + 30);
    const std::size_t comment_length = u16(bytes, at + 32);
    // Each record is followed by its name, extra field and comment, so the next one starts after
    // all three. For a 10-byte name and nothing else, that is 56 bytes on.
    const std::size_t next = at + kCentralSize + name_length + extra_length + comment_length;
    if (next > cd_end) return std::unexpected(std::string("truncated central directory"));
    ZipEntry entry;
    entry.flags = u16(bytes, at + 8);
    entry.method = u16(bytes, at + 10);
    entry.crc = u32(bytes, at + 16);
    entry.compressed = u32(bytes, at + 20);
    entry.size = u32(bytes, at + 24);
    entry.local_offset = u32(bytes, at + 42);
    if (entry.compressed == 0xFFFFFFFF || entry.size == 0xFFFFFFFF || entry.local_offset == 0xFFFFFFFF) {
      return std::unexpected(std::string("zip64 archives are not supported"));
    }
    const auto name = bytes.subspan(at + kCentralSize, name_length);
    entry.name.assign(name.begin(), name.end());
    archive.entries_.push_back(std::move(entry));
    at = next;
  }
  return archive;
}

std::expected<std::span<const std::uint8_t>, std::string> ZipArchive::data_of(const ZipEntry& entry) const {
  const std::uint64_t at = entry.local_offset;
  if (at + kLocalSize > bytes_.size() || u32(bytes_, at) != kLocalSignature) {
    return std::unexpected("invalid local header of " + entry.name);
  }
  // Uses the local header's own name and extra lengths, which may differ from those in the central
  // directory. A header at 100 with an 8-byte name and no extra field puts the data at 138.
  const std::uint64_t start = at + kLocalSize + u16(bytes_, at + 26) + u16(bytes_, at + 28);
  if (start + entry.compressed > bytes_.size()) return std::unexpected("truncated data of " + entry.name);
  return bytes_.subspan(start, entry.compressed);
}

// Runs data_of on every entry, so a single bad local header makes the whole check fail with an
// error instead of an answer.
std::expected<bool, std::string> ZipArchive::overlapping() const {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // [header, end of data)
  spans.reserve(entries_.size());
  for (const ZipEntry& entry : entries_) {
    auto data = data_of(entry);
    if (!data) return std::unexpected(data.error());
    const auto end = static_cast<std::uint64_t>(data->data() - bytes_.data()) + data->size();
    spans.emplace_back(entry.local_offset, end);
  }
  std::sort(spans.begin(), spans.end());
  // Once sorted by start, comparing neighbours is enough: if a span reaches into any later one, it
  // also reaches into the next. [0, 50) and [50, 90) only touch, while [0, 50) and [40, 90)
  // overlap.
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) return true;
  }
  return false;
}

std::expected<std::string, std::string> ZipArchive::read(const ZipEntry& entry) const {
  // Bit 0 of the flags marks an encrypted entry.
  if ((entry.flags & 1) != 0) return std::unexpected(std::string("encrypted files are not supported"));
  auto data = data_of(entry);
  if (!data) return std::unexpected(data.error());
  std::string out;
  // Method 0 is stored data, copied as it is, so both sizes must agree. Method 8 is deflate.
  if (entry.method == 0) {
    if (data->size() != entry.size) return std::unexpected(std::string("stored size mismatch"));
    out.assign(data->begin(), data->end());
  } else if (entry.method == 8) {
    // The declared size is only a claim of the archive: the buffer grows as
    // data really arrives, so a tiny file cannot make us reserve its claim.
    constexpr std::size_t kFirstChunk = std::size_t{1} << 16;
    const auto declared = static_cast<std::size_t>(entry.size);
    z_stream stream{};
    // Negative window bits select raw deflate, since zip entries carry no zlib header or checksum
    // of their own.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::unexpected(std::string("cannot start decompression"));
    stream.next_in = const_cast<Bytef*>(data->data());
    stream.avail_in = static_cast<uInt>(data->size());
    int status = Z_OK;
    bool over_declared = false;
    // Any status but Z_OK ends the loop, including the one for input that ran out before the
    // stream's end; the check after it then refuses the entry.
    while (status == Z_OK) {
      if (stream.total_out == out.size()) {
        if (out.size() == declared) {
          // Output full at the declared size: one more byte means more data than declared.
          Bytef probe = 0;
          stream.next_out = &probe;
          stream.avail_out = 1;
          // The probe also lets a correct stream finish, as inflate may need another call to
          // report the end once the output is exactly full. An entry declared as empty comes here
          // on the first pass.
          status = inflate(&stream, Z_NO_FLUSH);
          over_declared = stream.avail_out == 0;
          break;
        }
        // Doubles up to the declared size: for 200000 bytes the buffer goes 65536, 131072, 200000.
        out.resize(std::min(declared, std::max(kFirstChunk, out.size() * 2)));
      }
      // Worked out afresh on each pass because the resize may have moved the buffer.
      stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
      stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
      status = inflate(&stream, Z_NO_FLUSH);
    }
    const std::uint64_t produced = stream.total_out;
    // Released before the result is judged, so failure and success both free zlib's state;
    // total_out has been saved by then.
    inflateEnd(&stream);
    if (over_declared || status != Z_STREAM_END || produced != entry.size) {
      return std::unexpected(std::string("compressed data does not match its declared size"));
    }
  } else {
    return std::unexpected("unsupported compression method " + std::to_string(entry.method));
  }
  // Taken over the unpacked bytes, for stored and deflated entries alike.
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  if (crc != entry.crc) return std::unexpected(std::string("CRC error"));
  return out;
}

}  // namespace davud_engine::io::bundle_zip_detail
