// The clip group document's stored form. Kept apart from the export and
// import work so that the fuzz target can build the reader on its own.

#include <array>
#include <string>
#include <utility>

#include "davud/engine/clip_group_file.h"
#include "davud/json/record.h"

namespace davud_engine::clip_group_file {

std::expected<GroupFile, std::string> parse(std::string_view text) {
  auto file = davud_json::from_text<GroupFile>(text);
  if (!file) return std::unexpected(file.error().text());
  return std::move(*file);
}

std::string to_text(const GroupFile& file) { return davud_json::to_text(file, davud_json::Layout::Pretty); }

}  // namespace davud_engine::clip_group_file

namespace davud_json {

namespace group_file_detail {
constexpr std::array<Field, 6> kGroupFileFields = {
    {{"format"}, {"version"}, {"sample_rate"}, {"length"}, {"lanes"}, {"audio"}}};
}  // namespace group_file_detail

using davud_engine::clip_group_file::GroupFile;

void Codec<GroupFile>::write(Writer& out, const GroupFile& value) {
  out.begin_object();
  write_field(out, "format", value.format);
  write_field(out, "version", value.version);
  write_field(out, "sample_rate", value.sample_rate);
  write_field(out, "length", value.length);
  write_field(out, "lanes", value.lanes);
  write_field(out, "audio", value.audio);
  out.end_object();
}

Result<GroupFile> Codec<GroupFile>::read(Reader& in) {
  GroupFile file;
  auto done = read_record(in, "struct GroupFile", group_file_detail::kGroupFileFields,
                          [&](std::size_t field, Reader& r) -> Result<void> {
                            switch (field) {
                              case 0: return read_into(r, file.format);
                              case 1: return read_into(r, file.version);
                              case 2: return read_into(r, file.sample_rate);
                              case 3: return read_into(r, file.length);
                              case 4: return read_into(r, file.lanes);
                              default: return read_into(r, file.audio);
                            }
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return file;
}

}  // namespace davud_json
