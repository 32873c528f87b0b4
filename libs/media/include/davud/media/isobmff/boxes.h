#pragma once

// The box layer: box headers, iteration over the boxes of a byte range,
// child search, and a cursor reading big-endian fields out of a box body.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "davud/media/isobmff/bytes.h"
#include "davud/media/isobmff/error.h"

namespace davud_media::isobmff::boxes {

using bytes::FourCc;
using error::Error;
using Bytes = std::span<const std::uint8_t>;

struct FullHeader {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
};

// Reads fields out of one view; a field that does not lie inside it fails
// with Truncated(context) and leaves the position where it was.
class Reader {
 public:
  Reader(Bytes data, std::string_view context) : data_(data), context_(context) {}

  std::expected<std::uint8_t, Error> u8();
  std::expected<std::uint16_t, Error> u16();
  std::expected<std::int16_t, Error> i16();
  std::expected<std::uint32_t, Error> u24();
  std::expected<std::uint32_t, Error> u32();
  std::expected<std::int32_t, Error> i32();
  std::expected<std::uint64_t, Error> u64();
  std::expected<std::int64_t, Error> i64();
  std::expected<double, Error> f64();
  std::expected<FourCc, Error> fourcc();
  std::expected<FullHeader, Error> full_header();
  std::expected<void, Error> skip(std::size_t n);
  std::expected<Bytes, Error> bytes(std::size_t n);
  // An entry count that must fit, at entry_size bytes each, in what follows it.
  std::expected<std::size_t, Error> count(std::size_t entry_size);

  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  Bytes data() const { return data_; }
  Bytes rest() const { return data_.subspan(pos_); }
  std::string_view context() const { return context_; }

 private:
  std::expected<Bytes, Error> take(std::size_t n);

  Bytes data_;
  std::string_view context_;
  std::size_t pos_ = 0;
};

struct BoxHeader {
  std::optional<std::uint64_t> size;  // absent when the size field is 0
  std::size_t header_len = 8;
  FourCc fourcc;
  std::optional<std::array<std::uint8_t, 16>> user_type;

  static std::expected<BoxHeader, Error> parse(Bytes bytes);
};

struct BoxRef {
  FourCc fourcc;
  std::optional<std::array<std::uint8_t, 16>> user_type;
  std::size_t header_len = 8;
  std::size_t offset = 0;  // of the first header byte within the iterated view
  Bytes body;
  bool to_end = false;
};

class BoxIter {
 public:
  explicit BoxIter(Bytes view) : view_(view), end_(view.size()) {}

  // The next box, an error (after which the iteration is over), or nothing at the end.
  std::optional<std::expected<BoxRef, Error>> next();

 private:
  Bytes view_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool finished_ = false;
};

inline BoxIter boxes(Bytes view) { return BoxIter(view); }

// The body of the first box of that type directly inside the view; an
// iteration error ends the search with nothing.
std::optional<Bytes> find(Bytes view, FourCc fourcc);

}  // namespace davud_media::isobmff::boxes
