/*
 * Builds a mix layout from what the tracks' names say they are. routing lists the playing tracks
 * with their roles, gives families with two or more tracks going to the main mix a bus, an Aux
 * fader track and a group, and then adds one shared reverb with a send from each suitable track
 * that has room. Only tracks still going straight to the main mix are gathered, so a repeated run
 * leaves those already on a bus alone. The role and family tables here also supply the lookups
 * that other commands use.
 */
#include "davud/engine/cmd/assist_session/routing.h"

#include <algorithm>
#include <array>
#include <string>

#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist_session {

using assist::Role;

namespace {

struct FamilyRow {
  std::string_view name;
  davud_model::Rgb color;
};

// Indexed by the value of Family, so the rows have to follow the order of its values.
constexpr std::array<FamilyRow, Family::kCount> kFamilies{{
    {"Drums", {214, 128, 84}},
    {"Bass", {168, 110, 214}},
    {"Guitars", {206, 172, 66}},
    {"Keys", {72, 176, 164}},
    {"Vocals", {226, 104, 132}},
    {"Effects", {96, 150, 214}},
    {"Other", {134, 142, 156}},
}};

struct RoleRow {
  Family::Value family;
  // Empty means the role gets no reverb send.
  std::optional<float> send_db;
};

// Indexed by Role.
constexpr std::array<RoleRow, Role::kCount> kRoles{{
    {Family::Vocals, -14.0F},
    {Family::Vocals, -12.0F},
    {Family::Drums, std::nullopt},
    {Family::Drums, -18.0F},
    {Family::Drums, std::nullopt},
    {Family::Drums, -24.0F},
    {Family::Bass, std::nullopt},
    {Family::Guitars, -20.0F},
    {Family::Keys, -20.0F},
    {Family::Keys, -22.0F},
    {Family::Keys, -16.0F},
    {Family::Effects, std::nullopt},
    {Family::Other, std::nullopt},
}};

// Buses are made in this order. Bass, Effects and Other are left out, so their tracks keep their
// output.
constexpr std::array<Family::Value, 4> kBusFamilies{Family::Drums, Family::Guitars, Family::Keys, Family::Vocals};
constexpr davud_model::Rgb kReverbColor{96, 150, 214};
constexpr std::string_view kNothing =
    "nothing to route: name the tracks for what they are (Kick, Snare, Bass, Guitar, Vocal\u2026)";

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Gives the first letter no group holds: with a and c taken it is b. z is the answer once a to y
// are gone.
std::string free_letter(const std::vector<davud_model::markers::Group>& groups) {
  for (char c = 'a'; c < 'z'; ++c) {
    const std::string letter(1, c);
    if (std::none_of(groups.begin(), groups.end(), [&](const auto& g) { return g.letter == letter; })) return letter;
  }
  return "z";
}

// A new stereo Aux track fed by `bus`, out to the main mix.
davud_model::TrackId add_fader(davud_model::session::Session& session, std::string name, davud_model::BusId bus,
                               davud_model::Rgb color) {
  using davud_model::mixer::Route;
  const auto id = session.add_track(davud_model::track::TrackKind::Aux, davud_model::mixer::ChannelFormat::stereo(),
                                    std::move(name));
  // The position is looked up from the id after the track is added, and the track is then opened
  // for change by that position.
  auto& track = session.tracks.mut(*session.track_index(id));
  track.mixer.input = Route{Route::Bus{bus}};
  track.mixer.output = Route{Route::Main{}};
  track.color = color;
  return id;
}

}  // namespace

Family Family::of(Role role) noexcept { return Family{kRoles[role.index()].family}; }
std::string_view Family::name() const noexcept { return kFamilies[value].name; }
davud_model::Rgb Family::color() const noexcept { return kFamilies[value].color; }
std::optional<float> reverb_send_db(Role role) noexcept { return kRoles[role.index()].send_db; }

// Keeps the session's track order, which routing relies on when it takes the last member as the
// lowest one. Inactive tracks are left out and so get neither bus nor send.
std::vector<std::pair<davud_model::TrackId, Role>> players(const davud_model::session::Session& session) {
  using davud_model::track::TrackKind;
  std::vector<std::pair<davud_model::TrackId, Role>> out;
  for (const auto& track : session.tracks)
    if ((track.kind == TrackKind::Audio || track.kind == TrackKind::Instrument) && !track.inactive)
      out.emplace_back(track.id, Role::of(track.name));
  return out;
}

// Moves a track to just below another. A missing track changes nothing, and a missing anchor, or a
// track given as its own anchor, puts it at the end.
void move_after(davud_model::session::Session& session, davud_model::TrackId track, davud_model::TrackId after) {
  const auto from = session.track_index(track);
  if (!from) return;
  auto moved = session.tracks[*from];
  session.tracks.erase(*from);
  // Looked up after the erase, because positions below the gap have shifted: moving A after C in A
  // B C D leaves B C D, finds C at 1 and inserts at 2, giving B C A D.
  const auto anchor = session.track_index(after);
  session.tracks.insert(anchor ? *anchor + 1 : session.tracks.size(), std::move(moved));
}

CommandResult routing(Engine& engine, const nlohmann::ordered_json&) {
  using davud_model::mixer::Route;
  using Json = nlohmann::ordered_json;
  auto& session = engine.session_mut();
  // Taken once, before tracks are added; it holds ids and not positions, so it stays usable while
  // faders are inserted and moved.
  const auto playing = players(session);
  Json buses = Json::array();
  std::uint64_t groups = 0;
  for (const auto family_value : kBusFamilies) {
    const Family family{family_value};
    std::vector<davud_model::TrackId> members;
    for (const auto& [id, role] : playing) {
      if (Family::of(role) != family) continue;
      const auto* track = session.track(id);
      // A track the user has already sent to some bus keeps that routing.
      if (track != nullptr && std::holds_alternative<Route::Main>(track->mixer.output.target)) members.push_back(id);
    }
    // A single track gains nothing from a bus of its own.
    if (members.size() < 2) continue;
    const auto name = std::string(family.name());
    const auto bus = session.add_bus(name, davud_model::mixer::ChannelFormat::stereo());
    const auto fader = add_fader(session, name + " Bus", bus, family.color());
    // The fader goes right below the family's last track.
    move_after(session, fader, members.back());
    // Positions are looked up again for each member, because adding and moving the fader can shift
    // them.
    for (const auto id : members) session.tracks.mut(*session.track_index(id)).mixer.output = Route{Route::Bus{bus}};
    // A group that already has the family's name is left as it is, and no second one is made.
    const bool grouped = std::any_of(session.groups.begin(), session.groups.end(),
                                     [&](const auto& g) { return g.name == name; });
    if (!grouped) {
      davud_model::markers::Group group;
      // Reads the groups as they stand now, including those added for earlier families, so two new
      // groups do not both take the same free letter.
      group.letter = free_letter(session.groups);
      group.id = session.alloc();
      group.name = name;
      group.members = members;
      group.edit = true;
      group.mix = false;
      group.active = true;
      group.color = family.color();
      group.attributes = {"volume", "mute", "solo", "record"};
      session.groups.push_back(std::move(group));
      ++groups;
    }
    Json entry = Json::object();
    entry["bus"] = name;
    entry["tracks"] = members.size();
    buses.push_back(std::move(entry));
  }
  // Drawn from the playing tracks whatever their output, so tracks on a bus and lone tracks can
  // both get a send.
  std::vector<std::pair<davud_model::TrackId, float>> candidates;
  for (const auto& [id, role] : playing)
    if (const auto level = reverb_send_db(role)) candidates.emplace_back(id, *level);
  std::uint64_t sends = 0;
  // add_bus finds buses without regard to ASCII case, so the check for an
  // existing reverb must too: a "reverb" bus would otherwise get a second
  // reverb return.
  const bool has_reverb = std::any_of(session.busses.begin(), session.busses.end(), [](const auto& b) {
    return equals_ascii_nocase(b.name, "Reverb");
  });
  if (!candidates.empty() && !has_reverb) {
    const auto bus = session.add_bus("Reverb", davud_model::mixer::ChannelFormat::stereo());
    const auto fader = add_fader(session, "Reverb", bus, kReverbColor);
    // Fully wet, since the dry sound already reaches the mix by each track's own output and would
    // otherwise be doubled.
    const std::pair<std::string_view, float> wet[] = {{"mix", 100.0F}};
    assist::put_insert(session.tracks.mut(*session.track_index(fader)).mixer.inserts, "plate_reverb", wet);
    for (const auto& [id, level] : candidates) {
      auto& slots = session.tracks.mut(*session.track_index(id)).mixer.sends;
      davud_model::mixer::SendSlot send;
      send.target = Route{Route::Bus{bus}};
      send.level_db = level;
      // The first free slot is used, or a new one is added while there are fewer than kSendSlots.
      // A track with no room is passed over and not counted.
      auto empty = std::find_if(slots.begin(), slots.end(), [](const auto& s) { return !s.has_value(); });
      if (empty != slots.end()) {
        *empty = send;
      } else if (slots.size() < davud_model::mixer::kSendSlots) {
        slots.emplace_back(send);
      } else {
        continue;
      }
      ++sends;
    }
  }
  // A run that made no bus and no send is reported as an error, with advice on naming tracks.
  if (buses.empty() && sends == 0) return std::unexpected(bad("assist.routing", std::string(kNothing)));
  Json out = Json::object();
  out["buses"] = std::move(buses);
  out["groups"] = groups;
  out["sends"] = sends;
  return out;
}

}  // namespace davud_engine::cmd::assist_session
