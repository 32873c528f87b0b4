// Clip chains, regrouping and removing loops.

#include "davud/engine/cmd/clip/chain.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/render_clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::clip_more {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::ClipId;
using davud_model::clip::Clip;
using Ids = std::vector<ClipId>;

// The id comes last, as in `clip_fx.bypass.7`, so this key does not fall under the prefix of clip
// 7 and has to be cleared on its own.
std::string bypass_flag(ClipId id) { return fmt::format("clip_fx.bypass.{}", id.value); }
// The closing dot keeps ids apart: `clip_fx.1.` does not match `clip_fx.12.gain`.
std::string setting_prefix(ClipId id) { return fmt::format("clip_fx.{}.", id.value); }

// Relies on `values` being sorted by key: the settings of one clip sit side by side, so the scan
// starts at the prefix and stops at the first key without it.
void drop_settings(davud_model::session::EditState& edit, ClipId id) {
  const std::string prefix = setting_prefix(id);
  for (auto it = edit.values.lower_bound(prefix); it != edit.values.end() && it->first.starts_with(prefix);) {
    // `erase` returns the next entry, which is why the loop header has no increment.
    it = edit.values.erase(it);
  }
  edit.set_flag(bypass_flag(id), false);
}

// The chain of loop copies around the clip at `index` of `clips`, in order.
std::vector<std::size_t> chain_around(const std::vector<Clip>& clips, std::size_t index) {
  // The next full-length copy has to start exactly where `s` ends. Skipping clips already in the
  // chain makes the growth finite; if several clips fit, the first in list order wins.
  const auto successor = [&](const Clip& s, const std::vector<std::size_t>& chain) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < clips.size(); ++i) {
      if (std::find(chain.begin(), chain.end(), i) != chain.end()) continue;
      const Clip& r = clips[i];
      if (r.start != s.end() || r.length != s.length) continue;
      // Equal content is enough even when the loop ids differ or are missing, so copies that lost
      // their id still join the chain.
      const bool related = s.loop_id ? (r.loop_id == s.loop_id || same_content(r, s)) : same_content(r, s);
      if (related) return i;
    }
    return std::nullopt;
  };
  // Unlike `successor`, this also accepts a longer clip before a shortened last piece, so a walk
  // that begins at that piece can still reach the full-length ones.
  const auto predecessor = [&](std::size_t si) -> std::optional<std::size_t> {
    const Clip& s = clips[si];
    for (std::size_t i = 0; i < clips.size(); ++i) {
      if (i == si) continue;
      const Clip& x = clips[i];
      if (x.end() != s.start) continue;
      // The test on `x.loop_id` alone matters: two empty ids compare equal and would relate clips
      // that were never looped.
      const bool copy_of = x.length == s.length && ((x.loop_id && x.loop_id == s.loop_id) || same_content(x, s));
      if (copy_of || cut_short(clips, x, s)) return i;
    }
    return std::nullopt;
  };
  std::size_t first = index;
  // `predecessor` does not exclude clips visited before, so the step limit is what guarantees an
  // end.
  for (std::size_t steps = 0; steps < clips.size(); ++steps) {
    const auto back = predecessor(first);
    if (!back) break;
    first = *back;
  }
  // Rebuilt forwards from the earliest piece, whichever piece was asked for. With clips of length
  // 100 at 0, 100 and 200 and `index` at the last, the walk goes back to 0 and the chain then
  // collects 0, 100, 200.
  std::vector<std::size_t> chain{first};
  while (const auto next = successor(clips[chain.back()], chain)) chain.push_back(*next);
  // A shortened last piece fails the equal-length test in `successor`, so it is looked for
  // separately, and at most one is added. `last` refers into `clips`, so growing `chain` does not
  // disturb it.
  const Clip& last = clips[chain.back()];
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (std::find(chain.begin(), chain.end(), i) != chain.end()) continue;
    if (clips[i].start == last.end() && cut_short(clips, last, clips[i])) {
      chain.push_back(i);
      break;
    }
  }
  return chain;
}

}  // namespace

using davud_model::clip::Clip;
using davud_model::ClipId;
using Ids = std::vector<davud_model::ClipId>;
using Json = nlohmann::ordered_json;

// Compares what the clips play, not their position, length or ids. The alternatives must match
// first, since `std::get` on `b` would throw otherwise. MIDI is compared through the sequence
// pointers by notes and controllers, so two separate sequences with equal events count as the
// same.
bool same_content(const Clip& a, const Clip& b) {
  using davud_model::clip::AudioContent;
  using davud_model::clip::MidiContent;
  using davud_model::clip::VideoContent;
  if (a.content.index() != b.content.index()) return false;
  if (const auto* x = std::get_if<AudioContent>(&a.content)) return *x == std::get<AudioContent>(b.content);
  if (const auto* x = std::get_if<VideoContent>(&a.content)) return *x == std::get<VideoContent>(b.content);
  const auto& p = *std::get<MidiContent>(a.content).sequence;
  const auto& q = *std::get<MidiContent>(b.content).sequence;
  return p.notes == q.notes && p.ctrls == q.ctrls;
}

// Decides whether `s` is the shortened last piece of the loop that `x` belongs to. Both need the
// same loop id, and `s` has to be strictly shorter. That `s` begins where `x` ends is not tested
// here; both calls in `chain_around` check it first.
bool cut_short(const std::vector<Clip>& clips, const Clip& x, const Clip& s) {
  if (!x.loop_id || !s.loop_id || x.loop_id != s.loop_id || s.length >= x.length) return false;
  // A piece of the same loop starting at the end of `s` means that `s` is not the last one.
  const bool continued = std::any_of(clips.begin(), clips.end(), [&](const Clip& c) {
    return c.loop_id == x.loop_id && c.start == s.end();
  });
  if (continued) return false;
  // An equally long piece right before `x` shows that `x` is itself a repeat. With pieces of
  // length 100 at 0 and 100 and one of 40 at 200, the piece at 0 settles it. With just one full
  // piece before the short one, the content has to match instead.
  const bool looped_before = std::any_of(clips.begin(), clips.end(), [&](const Clip& c) {
    return c.id != x.id && c.length == x.length && c.end() == x.start && (c.loop_id == x.loop_id || same_content(c, x));
  });
  return looped_before || same_content(s, x);
}

// The settings are collected once and then written to each clip, so all of them end up with the
// same values. Settings not named in `params` keep theirs.
CommandResult effects_set(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  if (!params.is_object() || !params.contains("params") || !params["params"].is_object()) {
    return std::unexpected(bad("clip.effects_set", "`params` must be an object of numbers"));
  }
  std::map<std::string, double> settings;  // by name, in key order
  for (const auto& [key, value] : params["params"].items()) {
    // Entries that are not numbers are passed over without an error and are not counted in the
    // answer.
    if (!value.is_number()) continue;
    // Names are cut before they become keys, so two long names with the same beginning fall
    // together and the later one wins.
    std::string name = key.substr(0, kSettingNameLength);
    double number = value.get<double>();
    // Only `gain` has a range: 40 becomes 24 and -200 becomes -144. Other settings are stored as
    // given.
    if (name == "gain") number = std::clamp(number, -144.0, 24.0);
    settings[name] = number;
  }
  auto& session = engine.session_mut();
  for (const ClipId id : ids) {
    for (const auto& [name, number] : settings) session.edit.values[fmt::format("clip_fx.{}.{}", id.value, name)] = number;
  }
  return Json{{"clips", ids.size()}, {"params", settings.size()}};
}

CommandResult effects_bypass(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  // Needed before the toggle below, since `all_of` over no clips is true.
  if (ids.empty()) return std::unexpected(bad("clip.effects_bypass", "select a clip"));
  auto& session = engine.session_mut();
  bool state = false;
  if (params.is_object() && params.contains("value") && params["value"].is_boolean()) {
    state = params["value"].get<bool>();
  } else {
    // Without a boolean `value` the command toggles the selection as a whole. If one of three
    // clips is not bypassed, all three become bypassed; only when all three already are does the
    // bypass go off.
    state = !std::all_of(ids.begin(), ids.end(),
                         [&](ClipId id) { return session.edit.flag(bypass_flag(id)); });
  }
  for (const ClipId id : ids) session.edit.set_flag(bypass_flag(id), state);
  return Json{{"bypass", state}, {"clips", ids.size()}};
}

CommandResult effects_render(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  std::size_t rendered = 0;
  for (const ClipId id : ids) {
    // The settings are dropped only after the render of this clip has succeeded; an error returns
    // before they are touched.
    auto done = io::render::render_clip_level(engine, "clip.effects_render", id);
    if (!done) return std::unexpected(std::move(done.error()));
    // A false result is not counted as rendered, yet the clip still loses its settings and bypass
    // flag below.
    if (*done) ++rendered;
    auto& session = engine.session_mut();
    drop_settings(session.edit, id);
    if (Clip* c = session.find_clip_mut(id)) {
      // Each fade is limited to the clip length on its own; their sum is not checked.
      c->fade_in.len = std::min(c->fade_in.len, c->length);
      c->fade_out.len = std::min(c->fade_out.len, c->length);
    }
  }
  return Json{{"rendered", rendered}};
}

// Puts the clips into the group that most of them are in already, so ungrouped clips and members
// of smaller groups join it. A new group id is allocated only when none of the clips has a group.
CommandResult regroup(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  if (ids.size() < 2) return std::unexpected(bad("clip.regroup", "select two or more clips"));
  auto& session = engine.session_mut();
  std::map<std::uint64_t, std::size_t> counts;
  std::size_t found = 0;
  for (const ClipId id : ids) {
    const auto at = session.find_clip(id);
    if (!at) continue;
    ++found;
    if (at->clip->group) ++counts[*at->clip->group];
  }
  std::optional<std::uint64_t> group;
  std::size_t best = 0;
  for (const auto& [id, count] : counts) {  // ascending ids: a later equal count wins
    // With two clips in group 3 and two in group 8, the walk takes 3 first and then replaces it
    // with 8.
    if (count >= best) {
      best = count;
      group = id;
    }
  }
  if (!group) group = session.alloc();
  for (const ClipId id : ids) {
    if (Clip* c = session.find_clip_mut(id)) c->group = group;
  }
  return Json{{"clips", found}, {"group", *group}};
}

// Mode `remove` keeps the first piece of each chain and deletes the rest; `flatten` keeps all
// pieces but cuts their ties. Both work on whole chains, even if only one piece is selected.
CommandResult unloop(Engine& engine, const Json& params) {
  bool remove = true;
  if (const auto mode = str_param(params, "mode")) {
    if (*mode == "flatten") {
      remove = false;
    } else if (*mode != "remove") {
      return std::unexpected(bad("clip.unloop", fmt::format("unknown mode `{}`", *mode)));
    }
  }
  const Ids ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  Ids covered;
  Ids removed;
  std::size_t copies = 0;
  for (const ClipId id : ids) {
    // Selecting several pieces of one loop handles the chain once; otherwise `copies` would count
    // it again for each piece.
    if (std::find(covered.begin(), covered.end(), id) != covered.end()) continue;
    const auto found = session.find_clip(id);
    if (!found) continue;
    const auto index = session.track_index(found->track);
    if (!index) continue;
    const auto& owner = session.tracks[*index];
    if (owner.active_clipset >= owner.clipsets.size()) continue;
    const auto& list = owner.clipsets[owner.active_clipset].clips;
    // A copy, because the indexes in `chain` have to stay valid while the stored list is changed
    // below.
    const std::vector<Clip> clips(list.begin(), list.end());
    const auto at = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == id; });
    if (at == clips.end()) continue;
    const auto chain = chain_around(clips, static_cast<std::size_t>(at - clips.begin()));
    for (const std::size_t i : chain) covered.push_back(clips[i].id);
    if (chain.size() < 2) continue;
    // The first piece is the original, so a chain of four counts as three copies.
    copies += chain.size() - 1;
    auto& version = session.tracks.mut(*index).clipsets[owner.active_clipset].clips;
    if (remove) {
      Ids gone;
      // Starts at 1: the earliest piece stays, also when a later one was selected.
      for (std::size_t k = 1; k < chain.size(); ++k) gone.push_back(clips[chain[k]].id);
      version.retain([&](const Clip& c) { return std::find(gone.begin(), gone.end(), c.id) == gone.end(); });
      removed.insert(removed.end(), gone.begin(), gone.end());
    } else {
      for (std::size_t i = 0; i < version.size(); ++i) {
        const ClipId member = version[i].id;
        // Members are matched by id, through the copied list that the chain indexes belong to.
        const bool in_chain =
            std::any_of(chain.begin(), chain.end(), [&](std::size_t k) { return clips[k].id == member; });
        if (!in_chain) continue;
        Clip& c = version.mut(i);
        c.group.reset();
        c.loop_id.reset();
      }
    }
  }
  // Clips are changed only for chains of two or more, so on this path none has been altered.
  if (copies == 0) return std::unexpected(bad("clip.unloop", "the selection is not a looped clip"));
  // Keeps the selection free of ids that no longer exist. After `flatten`, `removed` is empty and
  // nothing is dropped.
  std::erase_if(session.edit.selected_clips,
                [&](ClipId id) { return std::find(removed.begin(), removed.end(), id) != removed.end(); });
  return Json{{"copies", copies}, {"removed", remove}};
}

}  // namespace davud_engine::cmd::clip_more
