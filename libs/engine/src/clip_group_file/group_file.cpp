// The clip group document's stored form. Kept apart from the export and
// import work so that the fuzz target can build the reader on its own.

#include <array>
#include <string>
#include <utility>

#include "davud/engine/clip_group_file.h"
#include "davud/json/mapping.h"

namespace davud_engine::clip_group_file {

std::expected<GroupFile, std::string> parse(std::string_view text) {
  auto file = davud_json::from_text<GroupFile>(text);
  if (!file) return std::unexpected(file.error().text());
  return std::move(*file);
}

std::string to_text(const GroupFile& file) { return davud_json::to_text(file, davud_json::Layout::Pretty); }

}  // namespace davud_engine::clip_group_file

namespace davud_json {

using davud_engine::clip_group_file::GroupFile;

template <>
struct Mapping<GroupFile> {
  static constexpr std::string_view expecting = "struct GroupFile";
  static void map(auto& io, auto& file) {
    io.required("format", file.format);
    io.required("version", file.version);
    io.required("sample_rate", file.sample_rate);
    io.required("length", file.length);
    io.required("lanes", file.lanes);
    io.required("audio", file.audio);
  }
};

void Codec<GroupFile>::write(Writer& out, const GroupFile& value) { write_mapped(out, value); }

Result<GroupFile> Codec<GroupFile>::read(Reader& in) { return read_mapped<GroupFile>(in); }

}  // namespace davud_json
