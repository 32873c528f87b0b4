/*
 * Reads big-endian fields and walks ISO boxes over borrowed memory, so returned views last as long
 * as the buffer behind them. Each Reader read goes through take, which moves the cursor after the
 * bounds check. BoxIter::next has BoxHeader::parse decode a header, checks the size against what
 * is left and steps to the next sibling; nested boxes need a new iterator over the body. After an
 * error the iterator yields nothing more.
 */
#include "davud/media/isobmff/boxes.h"

#include <bit>
#include <cstring>
#include <fmt/format.h>

namespace davud_media::isobmff::boxes {

namespace {

std::uint64_t load_be(Bytes b) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : b) value = (value << 8) | byte;
  return value;
}

}  // namespace

std::expected<Bytes, Error> Reader::take(std::size_t n) {
  // The cursor stays within the data, so this subtraction cannot wrap, where pos_ + n could. On
  // failure the cursor does not move.
  if (n > data_.size() - pos_) return std::unexpected(Error(error::Truncated{context_}));
  const Bytes field = data_.subspan(pos_, n);
  pos_ += n;
  return field;
}

namespace {

// Reads n bytes through the reader and converts them, keeping the error.
template <class T, class F>
std::expected<T, Error> field(std::expected<Bytes, Error> raw, F convert) {
  if (!raw) return std::unexpected(std::move(raw.error()));
  // Runs after a full read, so the converters can index b without checks.
  return convert(*raw);
}

}  // namespace

std::expected<std::uint8_t, Error> Reader::u8() {
  return field<std::uint8_t>(take(1), [](Bytes b) { return b[0]; });
}
std::expected<std::uint16_t, Error> Reader::u16() {
  return field<std::uint16_t>(take(2), [](Bytes b) { return load_be(b); });
}
std::expected<std::int16_t, Error> Reader::i16() {
  return field<std::int16_t>(take(2), [](Bytes b) { return load_be(b); });
}
std::expected<std::uint32_t, Error> Reader::u24() {
  return field<std::uint32_t>(take(3), [](Bytes b) { return load_be(b); });
}
std::expected<std::uint32_t, Error> Reader::u32() {
  return field<std::uint32_t>(take(4), [](Bytes b) { return load_be(b); });
}
std::expected<std::int32_t, Error> Reader::i32() {
  return field<std::int32_t>(take(4), [](Bytes b) { return load_be(b); });
}
std::expected<std::uint64_t, Error> Reader::u64() {
  return field<std::uint64_t>(take(8), [](Bytes b) { return load_be(b); });
}
std::expected<std::int64_t, Error> Reader::i64() {
  return field<std::int64_t>(take(8), [](Bytes b) { return load_be(b); });
}
std::expected<double, Error> Reader::f64() {
  return field<double>(take(8), [](Bytes b) { return std::bit_cast<double>(load_be(b)); });
}
std::expected<FourCc, Error> Reader::fourcc() {
  return field<FourCc>(take(4), [](Bytes b) { return FourCc(std::array<std::uint8_t, 4>{b[0], b[1], b[2], b[3]}); });
}
std::expected<FullHeader, Error> Reader::full_header() {
  return field<FullHeader>(take(4), [](Bytes b) {
    // 01 00 00 05 splits into version 1 and flags 5.
    const auto v = static_cast<std::uint32_t>(load_be(b));
    return FullHeader{static_cast<std::uint8_t>(v >> 24), v & 0xFFFFFFu};
  });
}
std::expected<void, Error> Reader::skip(std::size_t n) {
  auto raw = take(n);
  if (!raw) return std::unexpected(std::move(raw.error()));
  return {};
}
std::expected<Bytes, Error> Reader::bytes(std::size_t n) { return take(n); }

std::expected<std::size_t, Error> Reader::count(std::size_t entry_size) {
  auto n = u32();
  if (!n) return std::unexpected(n.error());
  const std::size_t entries = *n;
  std::size_t total = 0;
  // Refuses a count the remaining bytes cannot hold, so a caller can size a table by it: 1000
  // entries of 8 bytes need 8000 bytes after the count.
  if (__builtin_mul_overflow(entries, entry_size, &total) || total > remaining()) {
    return std::unexpected(Error(error::Truncated{context_}));
  }
  return entries;
}

std::expected<BoxHeader, Error> BoxHeader::parse(Bytes bytes) {
  const auto truncated = [] { return std::unexpected(Error(error::Truncated{"box header"})); };
  if (bytes.size() < 8) return truncated();
  BoxHeader header;
  const std::uint64_t size32 = load_be(bytes.first(4));
  header.fourcc = FourCc(std::array<std::uint8_t, 4>{bytes[4], bytes[5], bytes[6], bytes[7]});
  header.header_len = 8;
  // A size of 1 means a 64-bit size follows the type; 0 leaves size unset, which BoxIter takes as
  // reaching to the end.
  if (size32 == 1) {
    if (bytes.size() < 16) return truncated();
    header.size = load_be(bytes.subspan(8, 8));
    header.header_len = 16;
  } else if (size32 != 0) {
    header.size = size32;
  }
  if (header.fourcc == FourCc("uuid")) {
    if (header.header_len + 16 > bytes.size()) return truncated();
    std::array<std::uint8_t, 16> user{};
    std::memcpy(user.data(), bytes.data() + header.header_len, 16);
    header.user_type = user;
    // The user type counts as header, so a uuid box has 24 header bytes, or 32 with a 64-bit size.
    header.header_len += 16;
  }
  // The size includes the header; without this check the body length in BoxIter::next would wrap
  // below zero.
  if (header.size && *header.size < header.header_len) {
    return std::unexpected(error::invalid(fmt::format("box '{}' size {} smaller than its header",
                                                      header.fourcc.to_string_lossy(), *header.size)));
  }
  return header;
}

// An empty optional is the end, an unexpected inside it a broken box, otherwise the next box.
std::optional<std::expected<BoxRef, Error>> BoxIter::next() {
  if (finished_ || pos_ >= end_) return std::nullopt;
  const std::size_t left = end_ - pos_;
  const Bytes here = view_.subspan(pos_, left);
  if (left < 8) {
    finished_ = true;
    for (const std::uint8_t byte : here) {
      if (byte != 0) return std::unexpected(Error(error::Truncated{"box header"}));
    }
    return std::nullopt;  // zero padding at the end of a container
  }
  auto header = BoxHeader::parse(here);
  if (!header) {
    finished_ = true;
    return std::unexpected(header.error());
  }
  const std::uint64_t size = header->size.value_or(left);
  // Also makes the casts to size_t below lossless, since left is a size_t.
  if (size > left) {
    finished_ = true;
    return std::unexpected(error::invalid(fmt::format("box '{}' size {} exceeds its container ({} bytes left)",
                                                      header->fourcc.to_string_lossy(), size, left)));
  }
  BoxRef box;
  box.fourcc = header->fourcc;
  box.user_type = header->user_type;
  box.header_len = header->header_len;
  box.offset = pos_;
  box.body = here.subspan(header->header_len, static_cast<std::size_t>(size) - header->header_len);
  box.to_end = !header->size.has_value();
  // The size is at least 8 here, so the walk moves forward and ends.
  pos_ += static_cast<std::size_t>(size);
  return box;
}

std::optional<Bytes> find(Bytes view, FourCc fourcc) {
  BoxIter iter(view);
  while (auto item = iter.next()) {
    // A broken box before the match ends the search, so damage looks the same as absence; boxes
    // after the match are not examined.
    if (!*item) return std::nullopt;
    if ((*item)->fourcc == fourcc) return (*item)->body;
  }
  return std::nullopt;
}

}  // namespace davud_media::isobmff::boxes
