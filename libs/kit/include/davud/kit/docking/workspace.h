/*
 * Hides and shows panels of a docking layout while remembering where each hidden one was, and maps
 * that state to and from JSON. apply_all records the places of the panels a batch closes before
 * they leave the layout; set_visible uses those records to put a panel back, or opens it anew when
 * that fails. Both call validate first, edit copies and assign them once the last step has
 * succeeded. A remembered place may be anchored to a panel that is hidden too, so restoring
 * follows such links and then rewrites the ones it passed over.
 */
#pragma once
// A workspace: the layout of one docked window, the panels hidden from it
// with the places they had, a saved layout, a format version and a lock.
// Every hide and show goes through here so that the hidden list stays in step
// with the layout. Edits are all or nothing.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "davud/json/mapping.h"
#include "davud/kit/docking/apply.h"
#include "davud/kit/docking/restore.h"
#include "davud/kit/docking/tree.h"

namespace davud_kit::docking::workspace {

using model::Action;
using model::Layout;
using model::Location;
using model::PermissionFunction;
using model::Permissions;

inline constexpr std::uint32_t current_version = 2;
// The limit is inclusive: validate accepts 4096 entries and turns down 4097.
inline constexpr std::size_t max_hidden = 4096;

template <class P>
struct Workspace {
  std::uint32_t version = current_version;
  Layout<P> layout;
  // No panel appears twice, and none is also in `layout`; validate enforces both. `saved` is not
  // compared with this list, so a hidden panel may still be part of the saved layout.
  std::vector<std::pair<P, Location<P>>> hidden;  // most recently hidden last
  std::optional<Layout<P>> saved;
  bool locked = false;

  // The order of `hidden` counts, so two workspaces with the same panels hidden in a different
  // order are unequal.
  friend bool operator==(const Workspace&, const Workspace&) = default;
};

template <class P>
std::expected<void, DockError> validate(const Workspace<P>& workspace) {
  // Older versions pass, so a workspace read as version 1 can be edited.
  if (workspace.version > current_version) return std::unexpected(DockError::NewerVersion);
  if (auto valid = model::validate(workspace.layout); !valid) return valid;
  if (workspace.saved) {
    if (auto valid = model::validate(*workspace.saved); !valid) return valid;
  }
  if (workspace.hidden.size() > max_hidden) return std::unexpected(DockError::LimitExceeded);
  const auto placed_list = model::panels(workspace.layout);
  const std::unordered_set<P> placed(placed_list.begin(), placed_list.end());
  std::unordered_set<P> seen;
  for (const auto& [panel, location] : workspace.hidden) {
    // With A in the layout, a hidden entry for A fails the first test; two hidden entries for B
    // fail the second, as the second insert of B reports false.
    if (placed.contains(panel) || !seen.insert(panel).second) return std::unexpected(DockError::DuplicatePanel);
  }
  return {};
}

// The remembered places of panels that close together, each computed with
// the panels after it already gone, so they can come back one by one.
template <class P>
std::vector<std::pair<P, Location<P>>> close_locations(const Layout<P>& layout, const std::vector<P>& panels) {
  std::vector<std::pair<P, Location<P>>> found;
  if (panels.size() == 1) {
    if (auto location = model::location(layout, panels[0])) found.emplace_back(panels[0], std::move(*location));
    return found;
  }
  // For panels a, b, c the loop records c with all present, b with c gone, then a with both gone.
  // After the reversal the list reads a, b, c, and bringing them back in that order meets the same
  // layouts again. A panel without a location gets no entry.
  Layout<P> copy = layout;
  for (std::size_t i = panels.size(); i-- > 0;) {
    if (auto location = model::location(copy, panels[i])) found.emplace_back(panels[i], std::move(*location));
    model::take(copy, panels[i]);
  }
  std::reverse(found.begin(), found.end());
  return found;
}

namespace workspace_detail {

// Wraps the caller's permissions so the lock can only take rights away: a panel that was not
// closable stays so when unlocked. Fields other than these three pass through. Both arguments are
// captured by value, so the result may outlive them.
template <class P>
PermissionFunction<P> locked_view(const PermissionFunction<P>& permissions, bool locked) {
  return [permissions, locked](const P& panel) {
    Permissions got = permissions(panel);
    if (locked) {
      got.movable = false;
      got.floatable = false;
      got.closable = false;
    }
    return got;
  };
}

template <class P>
void erase_panel(std::vector<std::pair<P, Location<P>>>& hidden, const P& panel) {
  std::erase_if(hidden, [&](const auto& entry) { return entry.first == panel; });
}

// The pointer goes into the vector itself, so adding or erasing entries makes it invalid. Null
// means the panel has no entry.
template <class P>
std::pair<P, Location<P>>* entry_of(std::vector<std::pair<P, Location<P>>>& hidden, const P& panel) {
  for (auto& entry : hidden) {
    if (entry.first == panel) return &entry;
  }
  return nullptr;
}

inline model::Zone opposite(model::Zone zone) {
  switch (zone) {
    case model::Zone::Left: return model::Zone::Right;
    case model::Zone::Right: return model::Zone::Left;
    case model::Zone::Top: return model::Zone::Bottom;
    case model::Zone::Bottom: return model::Zone::Top;
    case model::Zone::Center: break;
  }
  return model::Zone::Center;
}

// B's place turned around to lie next to A, where LA placed A next to B;
// none where the placement cannot be turned around.
template <class P>
std::optional<Location<P>> turned_around(const P& a, const Location<P>& la, const Location<P>& b) {
  using PL = model::Placement<P>;
  // Stack and group stay B's own; only the anchor, the placement and, for splits, the size come
  // from A's side.
  Location<P> turned;
  turned.anchor = a;
  turned.stack = b.stack;
  turned.group = b.group;
  if (const auto* tab = la.placement.template as<typename PL::Tab>()) {
    // If A was put in front of its anchor B, B now has to come after A, so it must not get "before
    // A". In the other tab cases B goes directly in front of A.
    const bool a_was_just_before_b = tab->before && la.anchor && *tab->before == *la.anchor;
    const auto* own = b.placement.template as<typename PL::Tab>();
    if (!a_was_just_before_b) {
      turned.placement = PL{typename PL::Tab{a}};
    } else if (own != nullptr) {
      turned.placement = PL{*own};
    } else {
      turned.placement = PL{typename PL::Tab{}};
    }
  } else if (const auto* split = la.placement.template as<typename PL::Split>()) {
    if (split->zone == model::Zone::Center) {
      turned.placement = PL{typename PL::Tab{a}};
    } else {
      // If A was split off to the Left of B, B now goes to the Right of A.
      turned.placement = PL{typename PL::Split{opposite(split->zone)}};
      turned.size = la.size;
    }
  } else if (const auto* sized = la.placement.template as<typename PL::SplitSized>()) {
    if (sized->zone == model::Zone::Center) return std::nullopt;
    turned.placement = PL{typename PL::Split{opposite(sized->zone)}};
    turned.size = la.size;
  } else if (const auto* group = la.placement.template as<typename PL::Group>()) {
    turned.placement = PL{typename PL::Group{!group->below, std::nullopt}};
  } else if (const auto* column = la.placement.template as<typename PL::Column>()) {
    turned.placement = PL{typename PL::Column{!column->after}};
  } else {
    return std::nullopt;
  }
  return turned;
}

}  // namespace workspace_detail

// Puts `panel` back following the chain of remembered anchors through hidden
// panels; re-anchors the hidden panels the chain passed over.
template <class P>
std::expected<void, DockError> restore_from_hidden(std::vector<std::pair<P, Location<P>>>& hidden, Layout<P>& layout,
                                                   const P& panel) {
  // Leaves the entry of `panel` itself in `hidden`, so the caller has to erase it after success.
  // On failure `layout` should be treated as spent, which is why set_visible hands in copies.
  auto* first = workspace_detail::entry_of(hidden, panel);
  if (first == nullptr) return std::unexpected(DockError::MissingDestination);
  // The chain holds copies, so the original places are still at hand below while the entries in
  // `hidden` are being rewritten.
  std::vector<std::pair<P, Location<P>>> chain{*first};
  for (;;) {
    const auto& anchor = chain.back().second.anchor;
    if (!anchor) break;
    // Two hidden panels may be anchored to each other; without this stop the walk would never end.
    if (std::any_of(chain.begin(), chain.end(), [&](const auto& e) { return e.first == *anchor; })) break;
    auto* next = workspace_detail::entry_of(hidden, *anchor);
    if (next == nullptr) break;
    chain.push_back(*next);
  }
  const auto& first_group = chain.front().second.group;
  std::optional<std::size_t> k;
  // Starts at the far end, whose anchor is not a further hidden panel. With X anchored to Y and Y
  // to Z, both X and Y hidden, the chain is X, Y: X first tries Y's place next to Z, and its own
  // place only if that is missing. Any other error ends the search.
  for (std::size_t i = chain.size(); i-- > 0;) {
    Location<P> attempt = chain[i].second;
    if (first_group) attempt.group = first_group;
    auto restored = model::restore(layout, panel, attempt);
    if (restored) {
      k = i;
      break;
    }
    if (restored.error() != DockError::MissingDestination) return restored;
  }
  if (!k) return std::unexpected(DockError::MissingDestination);
  // In that example k is 1, so Y is re-anchored to X, now in the layout. When k is 0 nothing was
  // passed over and the loop does not run. If one place cannot be turned around, the entries after
  // it keep theirs.
  for (std::size_t u = 1; u <= *k; ++u) {
    const auto& [a, la] = chain[u - 1];
    auto* b = workspace_detail::entry_of(hidden, chain[u].first);
    if (b == nullptr) continue;
    auto turned = workspace_detail::turned_around(a, la, b->second);
    if (!turned) break;
    b->second = std::move(*turned);
  }
  return {};
}

// Applies a batch of actions all or nothing; the panels it hid.
template <class P>
model::Closed<P> apply_all(Workspace<P>& workspace, std::vector<Action<P>> actions,
                           const PermissionFunction<P>& permissions) {
  if (auto valid = validate(workspace); !valid) return std::unexpected(valid.error());
  const PermissionFunction<P> locked = workspace_detail::locked_view(permissions, workspace.locked);
  Workspace<P> copy = workspace;
  std::vector<P> closed;
  for (auto& action : actions) {
    // Which panels close and where they were must be worked out before the action is applied,
    // since afterwards they are no longer in the layout.
    auto closing = model::closed_by(copy.layout, action);
    if (!closing) return closing;
    auto locations = close_locations(copy.layout, *closing);
    // Read before `action` is moved from. SetNative gets the caller's own permissions, so the lock
    // does not restrict it.
    const bool native = action.template as<typename Action<P>::SetNative>() != nullptr;
    auto applied = model::apply_with_permissions(copy.layout, std::move(action), native ? permissions : locked);
    if (!applied) return applied;
    for (auto& entry : locations) {
      // Erasing before appending keeps one entry per panel and makes the latest hide the last one.
      workspace_detail::erase_panel(copy.hidden, entry.first);
      copy.hidden.push_back(std::move(entry));
    }
    closed.insert(closed.end(), closing->begin(), closing->end());
  }
  const auto placed_list = model::panels(copy.layout);
  const std::unordered_set<P> placed(placed_list.begin(), placed_list.end());
  // A later action in the batch may have put a closed panel back, so it is dropped here from the
  // hidden list and below from the result. Otherwise validate would report DuplicatePanel.
  std::erase_if(copy.hidden, [&](const auto& entry) { return placed.contains(entry.first); });
  std::unordered_set<P> seen;
  std::erase_if(closed, [&](const P& panel) { return placed.contains(panel) || !seen.insert(panel).second; });
  if (auto valid = validate(copy); !valid) return std::unexpected(valid.error());
  workspace = std::move(copy);
  return closed;
}

// Shows or hides one panel. Showing puts it back where it was hidden, or
// opens it fresh (next to `anchor` when given) when that place is gone.
template <class P>
std::expected<void, DockError> set_visible(Workspace<P>& workspace, const P& panel, bool visible,
                                           const std::optional<P>& anchor, const PermissionFunction<P>& permissions) {
  using A = Action<P>;
  if (auto valid = validate(workspace); !valid) return valid;
  const bool present = model::contains(workspace.layout, panel);
  if (present) {
    std::vector<A> batch;
    if (visible) {
      batch.push_back(A{typename A::Activate{panel}});
      const PermissionFunction<P> open_view = [](const P&) { return Permissions{}; };
      auto done = apply_all(workspace, std::move(batch), open_view);
      if (!done) return std::unexpected(done.error());
      return {};
    }
    batch.push_back(A{typename A::Close{panel}});
    auto done = apply_all(workspace, std::move(batch), permissions);
    if (!done) return std::unexpected(done.error());
    return {};
  }
  // Hiding a panel that is not in the layout succeeds without change, and a remembered place is
  // kept.
  if (!visible) return {};
  // The hidden list is re-anchored on a copy too, so that a failure below
  // leaves the workspace exactly as it was.
  auto hidden = workspace.hidden;
  Layout<P> copy = workspace.layout;
  if (!restore_from_hidden(hidden, copy, panel)) {
    // Also reached when the panel was never hidden. Both copies are reset because the failed
    // attempt may have altered them.
    hidden = workspace.hidden;
    copy = workspace.layout;
    auto opened = model::apply_with_permissions(copy, A{typename A::Open{panel, anchor}}, permissions);
    if (!opened) return std::unexpected(opened.error());
  }
  if (auto shown = model::apply(copy, A{typename A::Activate{panel}}); !shown) return std::unexpected(shown.error());
  workspace.layout = std::move(copy);
  // Must happen before the list is stored, or the panel would be both placed and hidden and the
  // next edit would fail in validate.
  workspace_detail::erase_panel(hidden, panel);
  workspace.hidden = std::move(hidden);
  return {};
}

}  // namespace davud_kit::docking::workspace

namespace davud_kit::docking::workspace {

// The version a workspace is written with is always this program's own.
struct WrittenAsCurrent {
  // Ignores the stored number, so a workspace read as version 1 is written as version 2; reading
  // returns the number found.
  static void write(davud_json::Writer& writer, std::uint32_t) { davud_json::write_json(writer, current_version); }
  static davud_json::Result<std::uint32_t> read(davud_json::Reader& reader) {
    return davud_json::read_json<std::uint32_t>(reader);
  }
};

}  // namespace davud_kit::docking::workspace

template <class P>
struct davud_json::Mapping<davud_kit::docking::workspace::Workspace<P>> {
  static constexpr std::string_view expecting = "struct Workspace";
  static void map(auto& io, auto& workspace) {
    io.optional("version", workspace.version, as<davud_kit::docking::workspace::WrittenAsCurrent>);
    io.optional("layout", workspace.layout);
    io.optional("hidden", workspace.hidden);
    io.optional("saved", workspace.saved);
    io.optional("locked", workspace.locked);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::workspace::Workspace<P>> {
  using Workspace = davud_kit::docking::workspace::Workspace<P>;
  static void write(Writer& writer, const Workspace& workspace) { write_mapped(writer, workspace); }
  static Result<Workspace> read(Reader& reader) {
    Workspace workspace;
    workspace.version = 1;  // data without a version predates versioning
    // Does not call validate: a newer version or a duplicate panel can be read in, and is turned
    // down once apply_all or set_visible is called.
    if (auto read = read_mapped_into(reader, workspace); !read) return std::unexpected(std::move(read.error()));
    return workspace;
  }
};
