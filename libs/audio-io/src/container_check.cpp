/*
 * Walks CAF chunks and MP4 atoms in memory and reports sizes or table counts that claim more than
 * the file holds. Both walks judge only what they can follow: a layout they cannot read ends the
 * walk without an error. The CAF walk is one loop that remembers the description chunk for the
 * packet table. The MP4 walk calls itself for nested atoms, with a level number that says which
 * atom types matter there.
 */
#include "davud/audio-io/container_check.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace davud_audio_io {
namespace {

// Does no bounds check: callers must have established with fits that the bytes are there. At most
// 8 bytes fit the result.
std::uint64_t be_bytes(std::span<const std::uint8_t> bytes, std::uint64_t at, int count) {
  std::uint64_t v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | bytes[at + static_cast<std::uint64_t>(i)];
  return v;
}

// Whether `count` bytes from `at` lie within the bytes (no overflow).
bool fits(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t count) {
  // The first test keeps the subtraction from wrapping, and at + count is never formed.
  return at <= bytes.size() && count <= bytes.size() - at;
}

// Reads without a bounds check, so the caller must know that the type's bytes lie in the file.
bool type_is(std::span<const std::uint8_t> bytes, std::uint64_t at, std::string_view type) {
  return std::equal(type.begin(), type.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

AudioError caf_too_large(std::string_view subject) {
  return AudioError::malformed("CAF " + std::string(subject) + " is larger than the file");
}

AudioError mp4_too_large(std::string_view subject) {
  return AudioError::malformed("MP4 " + std::string(subject) + " is larger than the file");
}

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::caf {

// Reads a big-endian number of 7 bits per byte, where a set top bit means that another byte
// follows. The bytes 81 01 give (1 << 7) | 1 = 129 with length 2.
std::optional<VarInt> varint(std::span<const std::uint8_t> bytes, std::uint64_t position) {
  std::uint64_t value = 0;
  // Nine bytes carry 63 bits, so the value cannot overflow.
  for (std::size_t i = 0; i < 9; ++i) {
    const std::uint64_t at = position + i;
    if (at < position || at >= bytes.size()) return std::nullopt;
    const std::uint8_t b = bytes[at];
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80u) == 0) return VarInt{value, i + 1};
  }
  return std::nullopt;  // the ninth byte still asked for more
}

std::expected<void, AudioError> check(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  const std::uint64_t length = bytes.size();
  // Only version 1 of the file header is walked. Its 8 bytes are the type, the version and the
  // flags, so the first chunk starts at offset + 8.
  if (!fits(bytes, offset, 6) || be_bytes(bytes, offset + 4, 2) != 1) return {};

  bool first = true;
  bool described = false;
  bool variable_bytes = false;
  bool variable_frames = false;
  std::uint64_t p = offset + 8;
  for (;;) {
    if (!fits(bytes, p, 12)) return {};
    const auto size = static_cast<std::int64_t>(be_bytes(bytes, p + 4, 8));
    const std::uint64_t body = p + 12;
    // A negative size becomes a huge unsigned one, which ends the walk at the bottom of the loop
    // unless a branch below replaces it.
    std::uint64_t extent = static_cast<std::uint64_t>(size);

    if (type_is(bytes, p, "desc")) {
      if (size != 32) return {};
      // These are the bytes per packet and frames per packet of the description. A zero means that
      // the value varies, and the packet table then lists it for each packet.
      variable_bytes = fits(bytes, body + 16, 4) && be_bytes(bytes, body + 16, 4) == 0;
      variable_frames = fits(bytes, body + 20, 4) && be_bytes(bytes, body + 20, 4) == 0;
      described = true;
      extent = 32;
    } else if (type_is(bytes, p, "chan")) {
      if (size < 12 || !fits(bytes, body, 12)) return {};
      // The step follows the number of channel descriptions, 20 bytes each after 12 fixed bytes,
      // and not the chunk's size field. Two descriptions give 52.
      extent = 12 + 20 * be_bytes(bytes, body + 8, 4);
    } else if (type_is(bytes, p, "kuki")) {
      const std::uint64_t left = length > body ? length - body : 0;
      if (size > 0 && static_cast<std::uint64_t>(size) > left) return std::unexpected(caf_too_large("magic cookie"));
    } else if (type_is(bytes, p, "data")) {
      // A size of -1 means that the data runs to the end of the file. The step is then just the
      // 4-byte edit count.
      if (size == -1) extent = 4;
    } else if (type_is(bytes, p, "pakt")) {
      // Without the description it is unknown which numbers the table holds, so a table that comes
      // first is not checked.
      if (size < 24 || !described) return {};
      if (!fits(bytes, body, 16)) return {};
      const auto packets = static_cast<std::int64_t>(be_bytes(bytes, body, 8));
      const auto valid_frames = static_cast<std::int64_t>(be_bytes(bytes, body + 8, 8));
      if (packets < 0 || valid_frames < 0) return {};
      const std::uint64_t count = static_cast<std::uint64_t>(packets);
      const std::uint64_t table_start = body + 24;
      const std::uint64_t after_table = length > table_start ? length - table_start : 0;
      // A listed packet takes at least one byte of table, so a count above the bytes left cannot
      // be true. This also bounds the loop below by the file's size.
      if (count > after_table) return std::unexpected(caf_too_large("packet table"));
      if (!variable_bytes && !variable_frames) {
        if (count != 0) return std::unexpected(AudioError::malformed("a constant bit rate CAF lists packets"));
        extent = 24;
      } else {
        std::uint64_t at = table_start;
        for (std::uint64_t i = 0; i < count; ++i) {
          if (variable_bytes) {
            const auto n = varint(bytes, at);
            if (!n) return std::unexpected(caf_too_large("packet table"));
            // The first number of an entry is a packet's size in bytes and can be held against the
            // file. The second is a frame count and cannot.
            if (n->value > length) return std::unexpected(caf_too_large("packet"));
            at += n->length;
          }
          if (variable_frames) {
            const auto n = varint(bytes, at);
            if (!n) return std::unexpected(caf_too_large("packet table"));
            at += n->length;
          }
        }
        // The step is the table as it was read, not as the size field gives it: three one-byte
        // entries make 24 + 3 = 27.
        extent = at - body;
      }
    }

    // A file that does not start with its description is checked no further.
    if (first && !type_is(bytes, p, "desc")) return {};
    // The next chunk starts at least 12 bytes further on, so the loop ends.
    const auto next = checked_add(body, extent);
    if (!next || *next >= length) return {};
    first = false;
    p = *next;
  }
}

}  // namespace davud_audio_io::caf

namespace davud_audio_io {
namespace {

// What to do with an atom: pass over it, walk its children (directly, or after 4 bytes of version
// and flags), hold its size against the file, or check the count of its table.
enum class Action : std::uint8_t { Skip, Walk, WalkAfterVersion, SizeCheck, Table, SampleSizes };

struct Route {
  Action action = Action::Skip;
  int level = 0;               // of a child walk
  std::uint64_t entry_size = 0;  // of a table check
};

// Chooses the action by atom type and level. Level 0 is the file, 1 to 5 are the insides of moov,
// trak, mdia, minf and stbl, 6 to 8 those of udta, meta and ilst, and 9 those of an ilst entry. A
// child walk has a higher level than its parent, which bounds the recursion however the atoms are
// nested.
Route route(std::span<const std::uint8_t> bytes, std::uint64_t type_at, int level) {
  auto is = [&](std::string_view t) { return type_is(bytes, type_at, t); };
  switch (level) {
    case 0:
      if (is("moov")) return {Action::Walk, 1};
      if (is("meta")) return {Action::WalkAfterVersion, 7};
      break;
    case 1:
      if (is("trak")) return {Action::Walk, 2};
      if (is("udta")) return {Action::Walk, 6};
      break;
    case 2:
      if (is("mdia")) return {Action::Walk, 3};
      break;
    case 3:
      if (is("minf")) return {Action::Walk, 4};
      if (is("hdlr")) return {Action::SizeCheck};
      break;
    case 4:
      if (is("stbl")) return {Action::Walk, 5};
      break;
    case 5:
      // The third number is the size of one table entry in bytes, such as 8 for a count and
      // duration pair in stts.
      if (is("stts") || is("co64")) return {Action::Table, 0, 8};
      if (is("stco")) return {Action::Table, 0, 4};
      if (is("stsc")) return {Action::Table, 0, 12};
      if (is("stsz")) return {Action::SampleSizes};
      break;
    case 6:
      if (is("meta")) return {Action::WalkAfterVersion, 7};
      break;
    case 7:
      if (is("ilst")) return {Action::Walk, 8};
      break;
    case 8:
      // The entries of ilst are walked whatever their type is.
      return {Action::Walk, 9};
    case 9:
      if (is("data") || is("mean") || is("name")) return {Action::SizeCheck};
      break;
    default:
      break;
  }
  return {};
}

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::mp4 {

// The content is 4 bytes of version and flags, a 4-byte count and then the entries. A table past
// the end of the file is an error, while one that only overruns its own atom gives Incomplete.
std::expected<Walk, AudioError> table(std::span<const std::uint8_t> bytes, std::uint64_t content,
                                      std::uint64_t child_end, std::uint64_t entry_size) {
  if (!fits(bytes, content, 8)) return Walk::Incomplete;
  const std::uint64_t count = be_bytes(bytes, content + 4, 4);
  const std::uint64_t entries_start = content + 8;
  const std::uint64_t table_bytes = count * entry_size;  // below 2^36: cannot overflow
  if (table_bytes > bytes.size() - entries_start) return std::unexpected(mp4_too_large("sample table"));
  return entries_start + table_bytes <= child_end ? Walk::Complete : Walk::Incomplete;
}

std::expected<Walk, AudioError> sample_sizes(std::span<const std::uint8_t> bytes, std::uint64_t content,
                                             std::uint64_t child_end) {
  const std::uint64_t length = bytes.size();
  if (!fits(bytes, content, 12)) return Walk::Incomplete;
  const std::uint64_t sample_size = be_bytes(bytes, content + 4, 4);
  if (sample_size > length) return std::unexpected(mp4_too_large("sample"));
  // A size other than zero holds for all samples, and no table follows it. Zero means that each
  // sample has its own 4-byte size.
  if (sample_size != 0) return Walk::Complete;
  const std::uint64_t count = be_bytes(bytes, content + 8, 4);
  const std::uint64_t entries_start = content + 12;
  if (count * 4 > length - entries_start) return std::unexpected(mp4_too_large("sample table"));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = entries_start + 4 * i;
    // Entries beyond the atom belong to something else and are not judged. The return below then
    // reports Incomplete.
    if (at + 4 > child_end) break;
    if (be_bytes(bytes, at, 4) > length) return std::unexpected(mp4_too_large("sample"));
  }
  return entries_start + count * 4 <= child_end ? Walk::Complete : Walk::Incomplete;
}

// Walks sibling atoms from start to end. Complete means that they filled the range exactly.
// Incomplete means that the structure could not be followed and stops the parent walks too, but is
// not a failure.
std::expected<Walk, AudioError> atoms(std::span<const std::uint8_t> bytes, std::uint64_t start, std::uint64_t end,
                                      int level) {
  const std::uint64_t length = bytes.size();
  if (start >= end) return Walk::Complete;
  std::uint64_t p = start;
  for (;;) {
    if (!fits(bytes, p, 8)) return Walk::Incomplete;
    std::uint64_t size = be_bytes(bytes, p, 4);
    std::uint64_t header = 8;
    // A size of 1 says that the real size is in the 8 bytes after the type, which makes the header
    // 16 bytes long.
    if (size == 1) {
      if (!fits(bytes, p, 16)) return Walk::Incomplete;
      size = be_bytes(bytes, p + 8, 8);
      header = 16;
    }
    // A size of 0 runs to the parent's end: the atom counts as its header.
    const bool to_parent_end = size == 0;
    if (to_parent_end) size = header;
    // A size smaller than the header would lead the walk back into the same atom.
    if (size < header) return Walk::Incomplete;

    const auto atom_end = checked_add(p, size);
    const bool usable = atom_end.has_value() || to_parent_end;
    // Children are looked at only as far as the file goes, even when the atom claims more or its
    // end overflows. Such an atom still has its content checked before the walk gives up on it.
    const std::uint64_t child_end = std::min(atom_end.value_or(length), length);
    const std::uint64_t content = p + header;

    const Route r = route(bytes, p + 4, level);
    std::expected<Walk, AudioError> step = Walk::Complete;
    switch (r.action) {
      case Action::Skip:
        break;
      case Action::Walk:
        step = atoms(bytes, content, child_end, r.level);
        break;
      case Action::WalkAfterVersion:
        step = atoms(bytes, content + 4, child_end, r.level);
        break;
      case Action::SizeCheck:
        // Compared from the atom's own start, since size includes the header.
        if (size > length - p) {
          const std::string type(reinterpret_cast<const char*>(bytes.data() + p + 4), 4);
          return std::unexpected(mp4_too_large("`" + type + "` atom"));
        }
        break;
      case Action::Table:
        step = table(bytes, content, child_end, r.entry_size);
        break;
      case Action::SampleSizes:
        step = sample_sizes(bytes, content, child_end);
        break;
    }
    if (!step) return step;
    if (*step == Walk::Incomplete) return Walk::Incomplete;

    const std::uint64_t next = to_parent_end ? end : atom_end.value_or(0);
    if (!usable || next > end) return Walk::Incomplete;
    if (next == end) return Walk::Complete;
    p = next;
  }
}

// Only a size error fails the check. A walk that ended as Incomplete passes, and the decoder has
// to judge the file.
std::expected<void, AudioError> check(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  const auto walk = atoms(bytes, offset, bytes.size(), 0);
  if (!walk) return std::unexpected(walk.error());
  return {};
}

}  // namespace davud_audio_io::mp4
