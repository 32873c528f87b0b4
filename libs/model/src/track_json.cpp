// The stored form of a track.

#include <optional>
#include <string_view>

#include "davud/json/mapping.h"
#include "davud/model/track.h"

namespace davud_json {

using davud_model::track::Track;

// "playlists" and "active_playlist" are the names older files gave the
// clipsets. A note size JSON cannot hold is written as its default: no size.
template <>
struct Mapping<Track> {
  // Read errors name this text after the word "expected", as in `invalid type: ..., expected
  // struct Track`.
  static constexpr std::string_view expecting = "struct Track";
  // One field list serves both directions: `track` is const when `write` passes it and mutable
  // when `read` fills it, hence the `auto&` parameters.
  static void map(auto& io, auto& track) {
    io.required("id", track.id);
    io.required("name", track.name);
    io.required("kind", track.kind);
    io.required("format", track.format);
    io.required("color", track.color);
    io.required("height", track.height);
    io.required("clipsets", track.clipsets, {.alias = "playlists"});
    io.required("active_clipset", track.active_clipset, {.alias = "active_playlist"});
    io.required("mixer", track.mixer);
    io.required("automation", track.automation);
    io.required("view", track.view);
    io.optional("hidden", track.hidden);
    io.optional("inactive", track.inactive);
    io.optional("frozen", track.frozen);
    io.optional("comments", track.comments);
    io.omissible("note_color", track.note_color);
    // JSON has no NaN or infinity. The typed empty optional makes such a size come out as "no
    // size" rather than as an invented number such as 0.
    io.omissible("note_size", track.note_size, fallback(std::optional<float>{}));
    io.optional("folder", track.folder);
    io.optional("folder_open", track.folder_open);
    io.optional("instrument", track.instrument);
    io.optional("ticks_timebase", track.ticks_timebase);
    io.optional("stretch_mode", track.stretch_mode);
    io.optional("pinned", track.pinned);
    io.omissible("mpe", track.mpe);
    io.omissible("articulations", track.articulations);
  }
};

// Both functions go through `Mapping<Track>`, so a key, alias or fallback changed there changes
// writing and reading together.
void Codec<Track>::write(Writer& out, const Track& track) { write_mapped(out, track); }

Result<Track> Codec<Track>::read(Reader& in) { return read_mapped<Track>(in); }

}  // namespace davud_json
