// The Clip Chain commands: copy, cut, clear and paste a clip's clip-effect
// settings, which live in the edit state as "clip_fx.<id>.<name>" values and
// the "clip_fx.bypass.<id>" flag.

#include "davud/engine/cmd/edit/clip_effects.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/clipboard.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::edit_more {

namespace {

// The trailing dot keeps clip 1's prefix from matching the keys of clip 12.
std::string prefix_of(davud_model::ClipId clip) { return "clip_fx." + std::to_string(clip.value) + "."; }

// A complete key, looked up by exact match in edit.flags, so it needs no trailing dot: clip 1
// gives "clip_fx.bypass.1", which is not equal to clip 12's key.
std::string bypass_of(davud_model::ClipId clip) { return "clip_fx.bypass." + std::to_string(clip.value); }

// The settings under the prefix, names without it, in key order.
std::vector<std::pair<std::string, double>> settings(const std::map<std::string, double>& values,
                                                     const std::string& prefix) {
  std::vector<std::pair<std::string, double>> found;
  // The map is sorted, so the keys sharing a prefix form one unbroken run that starts at
  // lower_bound; the first key without the prefix ends it.
  for (auto it = values.lower_bound(prefix); it != values.end() && it->first.starts_with(prefix); ++it) {
    // Names are stored bare so that paste can put them under another clip's prefix:
    // "clip_fx.7.mix" is kept as "mix".
    found.emplace_back(it->first.substr(prefix.size()), it->second);
  }
  return found;
}

// Removes every value under the prefix; answers how many went.
std::size_t drop(std::map<std::string, double>& values, const std::string& prefix) {
  const auto first = values.lower_bound(prefix);
  auto last = first;
  while (last != values.end() && last->first.starts_with(prefix)) ++last;
  // Counted before the erase, which invalidates the iterators. With no match first equals last,
  // the count is 0 and the erase does nothing.
  const auto count = static_cast<std::size_t>(std::distance(first, last));
  values.erase(first, last);
  return count;
}

}  // namespace

// The shared body of copy, cut and clear. Copying reads the first clip of the list, while removal
// goes through all of them; id names the command in a refusal.
CommandResult clip_effects(Engine& engine, const nlohmann::ordered_json& params, bool copy, bool remove,
                           std::string_view id) {
  const auto clips = clip_ids_param(engine, params);
  if (clips.empty()) return std::unexpected(bad(id, "select a clip"));
  // The copy comes before the removal, which would otherwise leave nothing to read. A first clip
  // without settings refuses the command before session_mut is called, so a refused cut leaves
  // session and clipboard as they were.
  if (copy) {
    auto copied = settings(engine.session().edit.values, prefix_of(clips.front()));
    if (copied.empty()) return std::unexpected(bad(id, "the clip has no clip effects"));
    Clipboard fresh;
    fresh.named_values = std::move(copied);
    engine.clipboard() = std::move(fresh);
  }
  std::size_t removed = 0;
  if (remove) {
    auto& edit = engine.session_mut().edit;
    for (const auto clip : clips) {
      // Values and the bypass flag live in separate containers and have to be removed separately;
      // the count covers the values alone.
      removed += drop(edit.values, prefix_of(clip));
      edit.flags.erase(bypass_of(clip));
    }
  }
  return nlohmann::ordered_json{
      {"clips", clips.size()}, {"copied", engine.clipboard().named_values.size()}, {"removed", removed}};
}

CommandResult paste_clip_effects(Engine& engine, const nlohmann::ordered_json& params) {
  const auto clips = clip_ids_param(engine, params);
  if (clips.empty()) return std::unexpected(bad("edit.paste_clip_effects", "select a clip"));
  const auto copied = engine.clipboard().named_values;
  auto& values = engine.session_mut().edit.values;
  for (const auto clip : clips) {
    const std::string prefix = prefix_of(clip);
    // The old settings go first, so paste replaces instead of merging: a clip with "a" and "b"
    // that receives a clipboard holding just "a" ends up without "b". The bypass flag is not
    // touched.
    drop(values, prefix);
    for (const auto& [name, value] : copied) values[prefix + name] = value;
  }
  return nlohmann::ordered_json{{"clips", clips.size()}};
}

CommandResult copy_clip_effects(Engine& engine, const nlohmann::ordered_json& params) {
  return clip_effects(engine, params, true, false, "edit.copy_clip_effects");
}

CommandResult cut_clip_effects(Engine& engine, const nlohmann::ordered_json& params) {
  return clip_effects(engine, params, true, true, "edit.cut_clip_effects");
}

CommandResult clear_clip_effects(Engine& engine, const nlohmann::ordered_json& params) {
  return clip_effects(engine, params, false, true, "edit.clear_clip_effects");
}

}  // namespace davud_engine::cmd::edit_more
