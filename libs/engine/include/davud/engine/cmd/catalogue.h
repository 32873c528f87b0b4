#pragma once
// The families of the command table. Each family answers its rows in its
// own order; the table is these lists concatenated in the order of `kFamilies`.

#include <array>
#include <string_view>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd {

namespace file { CommandTable specs(); }  // 25 rows
namespace edit { CommandTable specs(); }  // 56 rows
namespace edit_more { CommandTable specs(); }  // 36 rows
namespace view { CommandTable specs(); }  // 15 rows
namespace navigate { CommandTable specs(); }  // 9 rows
namespace track { CommandTable specs(); }  // 48 rows
namespace clip { CommandTable specs(); }  // 24 rows
namespace event { CommandTable specs(); }  // 24 rows
namespace mix { CommandTable specs(); }  // 38 rows
namespace options { CommandTable specs(); }  // 27 rows
namespace transport { CommandTable specs(); }  // 13 rows
namespace tab { CommandTable specs(); }  // 1 rows
namespace query { CommandTable specs(); }  // 8 rows
namespace health { CommandTable specs(); }  // 1 rows
namespace render_fx { CommandTable specs(); }  // 1 rows
namespace audio_edit { CommandTable specs(); }  // 2 rows
namespace snapshots { CommandTable specs(); }  // 7 rows
namespace audio_midi { CommandTable specs(); }  // 1 rows
namespace midi { CommandTable specs(); }  // 12 rows
namespace view_more { CommandTable specs(); }  // 57 rows
namespace track_more { CommandTable specs(); }  // 21 rows
namespace clip_more { CommandTable specs(); }  // 7 rows
namespace clip_list { CommandTable specs(); }  // 2 rows
namespace auto_rename { CommandTable specs(); }  // 1 rows
namespace event_more { CommandTable specs(); }  // 19 rows
namespace setup_more { CommandTable specs(); }  // 29 rows
namespace clap { CommandTable specs(); }  // 1 rows
namespace vst3 { CommandTable specs(); }  // 1 rows
namespace surround { CommandTable specs(); }  // 3 rows
namespace plugin_state { CommandTable specs(); }  // 2 rows
namespace instrument { CommandTable specs(); }  // 6 rows
namespace sampler { CommandTable specs(); }  // 2 rows
namespace video { CommandTable specs(); }  // 3 rows
namespace zoom_toggle { CommandTable specs(); }  // 2 rows
namespace remove_silence { CommandTable specs(); }  // 1 rows
namespace retime { CommandTable specs(); }  // 10 rows
namespace assist { CommandTable specs(); }  // 6 rows
namespace assist_session { CommandTable specs(); }  // 4 rows
namespace band { CommandTable specs(); }  // 18 rows

struct Family {
  std::string_view name;
  CommandTable (*specs)();
};

// Every family in table order.
inline constexpr std::array<Family, 39> kFamilies = {{
    {"file", &file::specs},
    {"edit", &edit::specs},
    {"edit_more", &edit_more::specs},
    {"view", &view::specs},
    {"navigate", &navigate::specs},
    {"track", &track::specs},
    {"clip", &clip::specs},
    {"event", &event::specs},
    {"mix", &mix::specs},
    {"options", &options::specs},
    {"transport", &transport::specs},
    {"tab", &tab::specs},
    {"query", &query::specs},
    {"health", &health::specs},
    {"render_fx", &render_fx::specs},
    {"audio_edit", &audio_edit::specs},
    {"snapshots", &snapshots::specs},
    {"audio_midi", &audio_midi::specs},
    {"midi", &midi::specs},
    {"view_more", &view_more::specs},
    {"track_more", &track_more::specs},
    {"clip_more", &clip_more::specs},
    {"clip_list", &clip_list::specs},
    {"auto_rename", &auto_rename::specs},
    {"event_more", &event_more::specs},
    {"setup_more", &setup_more::specs},
    {"clap", &clap::specs},
    {"vst3", &vst3::specs},
    {"surround", &surround::specs},
    {"plugin_state", &plugin_state::specs},
    {"instrument", &instrument::specs},
    {"sampler", &sampler::specs},
    {"video", &video::specs},
    {"zoom_toggle", &zoom_toggle::specs},
    {"remove_silence", &remove_silence::specs},
    {"retime", &retime::specs},
    {"assist", &assist::specs},
    {"assist_session", &assist_session::specs},
    {"band", &band::specs},
}};

}  // namespace davud_engine::cmd
