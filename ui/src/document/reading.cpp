#include "davud/ui/document/reading.h"

#include <vector>

namespace davud_ui::settings {

ReadResult<std::size_t> read_word_index(davud_json::Reader& reader, std::span<const std::string_view> words) {
  auto kind = reader.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != davud_json::Kind::Object) return davud_json::read_unit_variant(reader, words);

  // The object form {"word": null}: its value must be null, refused as
  // "expected unit variant" like every other word of the settings.
  std::vector<davud_json::Variant> variants;
  variants.reserve(words.size());
  for (auto word : words) variants.push_back({word, davud_json::VariantShape::Newtype});
  return davud_json::read_variant(reader, variants, [](std::size_t, davud_json::Reader& payload) {
    return payload.read_null("unit variant");
  });
}

}  // namespace davud_ui::settings
