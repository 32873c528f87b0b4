/*
 * Gathers text metadata as key and value pairs from udta and meta boxes. parse_udta reads the
 * classic text entries itself and hands nested meta boxes to parse_meta, which matches ilst items
 * with names from a keys table. Both add pairs through store(), which charges the caller's
 * allowance. Malformed boxes end a walk quietly and keep the pairs found so far.
 */
#include "davud/media/isobmff/boxes.h"
#include "davud/media/isobmff/demux.h"
#include "davud/media/isobmff/text.h"

namespace davud_media::isobmff::demux {

namespace {

// Charges both lengths plus a flat 64 bytes, so many tiny items also use up the allowance: a
// 4-byte key with a 10-byte value costs 78. A pair that does not fit is dropped, but a smaller one
// after it may still be stored.
void store(Metadata& metadata, std::uint64_t& allowance, std::string key, std::string value) {
  std::uint64_t cost = 0;
  if (__builtin_add_overflow(std::uint64_t{key.size()}, std::uint64_t{value.size()}, &cost) ||
      __builtin_add_overflow(cost, std::uint64_t{64}, &cost)) {
    return;
  }
  if (cost > allowance) return;
  allowance -= cost;
  metadata.items.emplace_back(std::move(key), std::move(value));
}

std::uint32_t be32(Bytes b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::vector<std::string> key_table(Bytes keys_body) {
  std::vector<std::string> names;
  boxes::Reader r(keys_body, "keys");
  if (!r.skip(4)) return names;
  auto count = r.count(8);
  if (!count) return names;
  for (std::size_t i = 0; i < *count; ++i) {
    auto size = r.u32();
    if (!size) break;
    if (!r.skip(4)) break;
    // The entry size includes its own eight-byte header. A smaller size yields an empty name,
    // which still takes a slot so that later indexes stay aligned.
    const std::size_t name_len = *size >= 8 ? *size - 8 : 0;
    auto name = r.bytes(name_len);
    if (!name) break;
    names.push_back(text::utf8_lossy(*name));
  }
  return names;
}

}  // namespace

void parse_udta(Bytes udta_body, Metadata& metadata, std::uint64_t& allowance) {
  boxes::BoxIter iter(udta_body);
  while (auto item = iter.next()) {
    if (!*item) return;
    const boxes::BoxRef& child = **item;
    if (child.fourcc == FourCc("meta")) {
      parse_meta(child.body, metadata, allowance);
      continue;
    }
    // Text entries have types that start with byte 0xA9. Their body is a two-byte length, a
    // two-byte language and the text.
    if (child.fourcc.bytes[0] != 0xA9 || child.body.size() < 4) continue;
    const std::size_t length = (std::size_t{child.body[0]} << 8) | child.body[1];
    if (4 + length > child.body.size()) continue;
    store(metadata, allowance, child.fourcc.to_string_lossy(),
                       text::utf8_lossy(child.body.subspan(4, length)));
  }
}

void parse_meta(Bytes meta_body, Metadata& metadata, std::uint64_t& allowance) {
  Bytes children;
  // QuickTime writes meta without version and flags. If the type hdlr sits at offset 4, the
  // children start at once; otherwise four bytes are skipped first.
  if (meta_body.size() >= 8 && FourCc(std::array<std::uint8_t, 4>{meta_body[4], meta_body[5], meta_body[6],
                                                                  meta_body[7]}) == FourCc("hdlr")) {
    children = meta_body;
  } else if (meta_body.size() >= 4) {
    children = meta_body.subspan(4);
  } else {
    return;
  }

  std::vector<std::string> names;
  {
    boxes::BoxIter iter(children);
    while (auto item = iter.next()) {
      if (!*item) break;
      if ((*item)->fourcc == FourCc("keys")) {
        names = key_table((*item)->body);
        break;
      }
    }
  }

  const auto ilst = boxes::find(children, FourCc("ilst"));
  if (!ilst) return;
  boxes::BoxIter items(*ilst);
  while (auto item = items.next()) {
    if (!*item) return;
    const boxes::BoxRef& entry = **item;
    const std::uint32_t n = entry.fourcc.as_u32();
    // An item type within the table's range is a 1-based index, so 2 selects names[1]. Otherwise
    // the type itself serves as the key.
    std::string key = (n >= 1 && n <= names.size()) ? names[n - 1] : entry.fourcc.to_string_lossy();
    std::optional<Bytes> data;
    boxes::BoxIter inner(entry.body);
    while (auto sub = inner.next()) {
      if (!*sub) break;
      if ((*sub)->fourcc == FourCc("data")) {
        data = (*sub)->body;
        break;
      }
    }
    if (!data || data->size() < 8) continue;
    const std::uint32_t type = be32(*data) & 0xFFFFFF;
    // Eight bytes of type and locale precede the value. Types 0 and 1 are kept as text; others,
    // such as images, are passed over.
    if (type != 0 && type != 1) continue;
    store(metadata, allowance, std::move(key), text::utf8_lossy(data->subspan(8)));
  }
}

}  // namespace davud_media::isobmff::demux
