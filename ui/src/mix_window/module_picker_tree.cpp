// What the module picker's columns hold: the root column of an insert or
// instrument slot, and the column of each kind of opened branch.

#include <algorithm>

#include <fmt/format.h>

#include "davud/clap_host/registry.h"
#include "davud/dsp/registry.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/module_picker.h"
#include "davud/ui/mix_window/plugin_menu.h"
#include "davud/ui/text_case.h"
#include "davud/vst3_host/registry.h"

namespace davud_ui::mix_window::module_picker {

namespace {

using davud_model::track::TrackKind;

// Rows keep the registry's order. The instrument whose id equals the track's loaded one is flagged
// current; a null track, which is what rows_of passes, flags none.
std::vector<Row> built_in_instruments(const davud_model::track::Track* track) {
  std::vector<Row> rows;
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (!info->is_instrument) continue;
    const bool current = track != nullptr && track->instrument && track->instrument->plugin == info->id;
    rows.emplace_back(Module{info->name, info->id, true, current});
  }
  return rows;
}

// The CLAP branch is offered once the CLAP scan found plug-ins of the kind.
bool has_clap(const TreeSources* sources, bool instruments) {
  // False until a CLAP scan has run. The list is tested after filtering, so a scan whose plug-ins
  // of this kind are all shadowed by house plug-ins gives no branch either.
  if (sources == nullptr || !sources->clap_found) return false;
  return !plugin_menu::clap_plugins(*sources->clap_found, sources->house, instruments).empty();
}

}  // namespace

// The generic lambda reads the same track member from whichever target the variant holds, so a new
// kind of target needs one too.
davud_model::TrackId target_track(const PickerTarget& target) {
  return std::visit([](const auto& t) { return t.track; }, target);
}

// The text tells branches apart: the clap flag changes the leading word and the instruments flag
// is written out. The VST3 effects branch reads Vst3(false), its CLAP counterpart Clap(false).
std::string branch_text(const Branch& branch) {
  struct Text {
    std::string operator()(const BuiltIn&) const { return "BuiltIn"; }
    std::string operator()(const Kind& k) const {
      return fmt::format("Kind({})", davud_dsp::category_name(k.category));
    }
    std::string operator()(const Vst3& v) const {
      return v.clap ? fmt::format("Clap({})", v.instruments) : fmt::format("Vst3({})", v.instruments);
    }
    // The maker's length first, so no maker text can pass for another's.
    std::string operator()(const Maker& m) const {
      // Maker "Abc" among the VST3 instruments gives Maker(true,3:Abc).
      return fmt::format("{}({},{}:{})", m.clap ? "ClapMaker" : "Maker", m.instruments, m.maker.size(), m.maker);
    }
  };
  return std::visit(Text{}, branch);
}

float row_height(const Row& row) {
  if (std::holds_alternative<Heading>(row)) return 20.0F;
  if (std::holds_alternative<Separator>(row)) return 9.0F;
  return 22.0F;
}

// Takes the scan results the two registries hold at this moment. Either one stays empty if that
// scan has not run.
TreeSources TreeSources::current() {
  return {house::plugins(), davud_vst3_host::registry::cached(), davud_clap_host::registry::cached()};
}

// Null sources only hide the CLAP branches. The VST3 branch is added without looking at the scan,
// because its column can show the scan button instead of plug-ins.
std::vector<Row> first_column(const PickerTarget& target, const davud_model::session::Session& session,
                              const TreeSources* sources) {
  // An instrument slot returns here, before the session is read, so it gets no effect rows.
  if (std::holds_alternative<InstrumentTarget>(target)) {
    std::vector<Row> rows{BranchRow{BuiltIn{}, std::string(i18n::tr("Built-in"))}, BranchRow{Vst3{true}, "VST3"}};
    if (has_clap(sources, true)) rows.emplace_back(BranchRow{Vst3{true, true}, "CLAP"});
    return rows;
  }
  std::vector<Row> rows;
  const auto* track = session.track(target_track(target));
  // A track the session does not hold comes back null and gets the effect rows alone, like a track
  // of another kind.
  if (track != nullptr && (track->kind == TrackKind::Midi || track->kind == TrackKind::Instrument)) {
    rows.emplace_back(Heading{"INSTRUMENTS"});
    for (auto& row : built_in_instruments(track)) rows.push_back(std::move(row));
    rows.emplace_back(BranchRow{Vst3{true}, "VST3"});
    if (has_clap(sources, true)) rows.emplace_back(BranchRow{Vst3{true, true}, "CLAP"});
    rows.emplace_back(Separator{});
    rows.emplace_back(Heading{"EFFECTS"});
  }
  for (const auto category : plugin_menu::effect_categories()) {
    rows.emplace_back(BranchRow{Kind{category}, std::string(plugin_menu::category_label(category))});
  }
  rows.emplace_back(BranchRow{Vst3{false}, "VST3"});
  if (has_clap(sources, false)) rows.emplace_back(BranchRow{Vst3{false, true}, "CLAP"});
  return rows;
}

// Nullopt means no scan of that format has run; an empty list means one ran and left nothing of
// this kind. For VST3, rows_of answers the first with a scan button and the second with a note.
std::optional<std::vector<Triple>> hosted(bool instruments, const TreeSources& sources, bool clap) {
  std::vector<Triple> triples;
  if (clap) {
    if (!sources.clap_found) return std::nullopt;
    for (const auto& plugin : plugin_menu::clap_plugins(*sources.clap_found, sources.house, instruments)) {
      triples.push_back({plugin.vendor, plugin.name, plugin.id});
    }
    return triples;
  }
  if (!sources.found) return std::nullopt;
  for (const auto& plugin : plugin_menu::vst3_plugins(*sources.found, sources.house, instruments)) {
    triples.push_back({plugin.vendor, plugin.name, plugin.id});
  }
  return triples;
}

// Turns the plug-ins into one level of vendor branches. An empty list gives a single note, so the
// column is not blank.
std::vector<Row> makers(const std::vector<Triple>& triples, bool instruments, std::string_view empty_text, bool clap) {
  if (triples.empty()) return {Note{std::string(empty_text)}};
  const text_case::LowerCase lower;
  std::vector<std::pair<std::string, std::string>> vendors;  // (key, vendor)
  for (const auto& triple : triples) vendors.emplace_back(lower(triple.vendor), triple.vendor);
  // The lower-case key only sets the order; the vendor beside it keeps its own spelling for the
  // label and for the branch.
  std::stable_sort(vendors.begin(), vendors.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Row> rows;
  const std::string* previous = nullptr;
  for (const auto& [key, vendor] : vendors) {
    if (previous != nullptr && *previous == vendor) continue;
    // The pointer refers into vendors, which must not change while this loop runs.
    previous = &vendor;
    // The branch carries the vendor as stored, even when empty. "Unknown vendor" is only the
    // label: rows_of compares the branch's maker with the plug-in's vendor, so the label in its
    // place would match nothing.
    rows.emplace_back(BranchRow{Maker{instruments, vendor, clap},
                                vendor.empty() ? std::string(i18n::tr("Unknown vendor")) : vendor});
  }
  return rows;
}

// Each kind of branch leads to its own rows: modules for built-ins and categories, makers or a
// scan button for a format, and modules again for a maker.
std::vector<Row> rows_of(const Branch& branch, const TreeSources& sources) {
  if (std::holds_alternative<BuiltIn>(branch)) return built_in_instruments(nullptr);
  if (const auto* kind = std::get_if<Kind>(&branch)) {
    std::vector<Row> rows;
    // House plug-ins come before the built-in effects, and each group keeps its source's order.
    for (const auto& plugin : sources.house) {
      if (!plugin.is_instrument && plugin.category == kind->category) {
        rows.emplace_back(Module{plugin.name, plugin.id, false, false});
      }
    }
    for (const auto* info : davud_dsp::builtin_infos()) {
      if (!info->is_instrument && info->category == kind->category) {
        rows.emplace_back(Module{info->name, info->id, false, false});
      }
    }
    return rows;
  }
  // BuiltIn and Kind have returned by now, so a branch that is not Vst3 must be a Maker. A new
  // kind of branch has to be handled above this line, or std::get throws.
  const bool instruments = std::holds_alternative<Vst3>(branch) ? std::get<Vst3>(branch).instruments
                                                                  : std::get<Maker>(branch).instruments;
  const bool clap = std::holds_alternative<Vst3>(branch) ? std::get<Vst3>(branch).clap : std::get<Maker>(branch).clap;
  const auto triples = hosted(instruments, sources, clap);
  // The CLAP plug-ins are listed by the launch's scan; before one ran there are none to offer.
  if (!triples) return clap ? std::vector<Row>{Note{"No CLAP plugins found"}} : std::vector<Row>{ScanButton{}};
  if (std::holds_alternative<Vst3>(branch)) {
    return makers(*triples, instruments, clap ? "No CLAP plugins found" : "No VST3 plugins found", clap);
  }
  const std::string& maker = std::get<Maker>(branch).maker;
  std::vector<Triple> kept;
  // The vendor must match exactly, case included, as the spelling came unchanged from makers.
  std::copy_if(triples->begin(), triples->end(), std::back_inserter(kept),
               [&](const Triple& t) { return t.vendor == maker; });
  const text_case::LowerCase lower;
  // Names that differ only in case compare equal and keep the order they had in the scan's list.
  std::stable_sort(kept.begin(), kept.end(),
                   [&](const Triple& a, const Triple& b) { return lower(a.name) < lower(b.name); });
  std::vector<Row> rows;
  for (const auto& t : kept) rows.emplace_back(Module{t.name, t.id, instruments, false});
  return rows;
}

// A path of n branches gives n + 1 columns, and an empty path gives the root column alone. Each
// later column is built from its own branch, not from the ones before it.
std::vector<std::vector<Row>> columns(const PickerTarget& target, const std::vector<Branch>& path,
                                      const davud_model::session::Session& session, const TreeSources& sources) {
  std::vector<std::vector<Row>> out{first_column(target, session, &sources)};
  for (const auto& branch : path) out.push_back(rows_of(branch, sources));
  return out;
}

}  // namespace davud_ui::mix_window::module_picker
