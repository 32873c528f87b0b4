/*
 * Turns the built-in catalogue text into a list of menu paths with optional ids and reports how
 * many of them are implemented. The list is parsed on first use and then shared by the functions
 * that query it. A path counts as implemented when its entry carries an id or a caller's extra
 * binding names it. The coverage report puts its entries through that same lookup, so it agrees
 * with a single query given the same extras.
 */
#include "davud/engine/catalog.h"

#include <cmath>
#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

#include "catalog_text.h"

namespace davud_engine::catalog {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// "File > Open > Recent" gives "File". The spaces belong to the separator, so "A>B" comes back
// whole.
std::string_view top_menu(std::string_view path) {
  const std::size_t split = path.find(" > ");
  return split == std::string_view::npos ? path : path.substr(0, split);
}

}  // namespace

std::vector<Entry> parse(std::string_view text) {
  std::vector<Entry> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (trimmed(line).empty()) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      out.push_back(Entry{std::string(trimmed(line)), std::nullopt});
    } else {
      // Only the first tab separates, later ones stay inside the id. A tab with nothing after it
      // gives an empty id, which is not the same as nullopt.
      out.push_back(Entry{std::string(trimmed(line.substr(0, tab))),
                          std::string(trimmed(line.substr(tab + 1)))});
    }
  }
  return out;
}

const std::vector<Entry>& entries() {
  // Built once; concurrent first callers wait for the one build.
  static const std::vector<Entry> list = parse(catalog_text_detail::kCatalogText);
  return list;
}

std::vector<std::string> catalog() {
  std::vector<std::string> out;
  out.reserve(entries().size());
  for (const Entry& entry : entries()) out.push_back(entry.path);
  return out;
}

namespace {

// The first entry with this exact path decides: its id wins over the extras, and later duplicates
// are not consulted. The extras are searched even when the list lacks the path.
std::optional<std::string> bound_in(const std::vector<Entry>& list, std::string_view path,
                                    std::span<const ExtraBinding> extra) {
  for (const Entry& entry : list) {
    if (entry.path == path) {
      if (entry.id) return entry.id;
      break;
    }
  }
  for (const ExtraBinding& binding : extra) {
    if (binding.first == path) return binding.second;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> implemented_by(std::string_view path, std::span<const ExtraBinding> extra) {
  return bound_in(entries(), path, extra);
}

nlohmann::ordered_json coverage_of(const std::vector<Entry>& list, std::span<const ExtraBinding> extra) {
  struct Counts {
    std::uint64_t implemented = 0;
    std::uint64_t total = 0;
  };
  std::map<std::string, Counts, std::less<>> per_menu;  // byte order of the menu names
  std::uint64_t implemented = 0;
  nlohmann::ordered_json missing = nlohmann::ordered_json::array();
  for (const Entry& entry : list) {
    Counts& counts = per_menu[std::string(top_menu(entry.path))];
    ++counts.total;
    // Looked up by path instead of reading entry.id, so that extras count and duplicate paths get
    // one answer.
    if (bound_in(list, entry.path, extra)) {
      ++counts.implemented;
      ++implemented;
    } else {
      missing.push_back(entry.path);
    }
  }
  const std::uint64_t total = list.size();
  // Rounded to one decimal: 1 of 3 gives 333.33, then 333, then 33.3. An empty list would
  // otherwise divide zero by zero.
  const double percent =
      total == 0 ? 0.0
                 : std::round(static_cast<double>(implemented) * 100.0 / static_cast<double>(total) * 10.0) / 10.0;

  nlohmann::ordered_json menus = nlohmann::ordered_json::array();
  for (const auto& [menu, counts] : per_menu) {
    nlohmann::ordered_json item;
    // ordered_json keeps insertion order, so the order of these assignments is the key order in
    // the output.
    item["implemented"] = counts.implemented;
    item["menu"] = menu;
    item["total"] = counts.total;
    menus.push_back(std::move(item));
  }
  nlohmann::ordered_json report;
  report["implemented"] = implemented;
  report["missing"] = std::move(missing);
  report["per_menu"] = std::move(menus);
  report["percent"] = percent;
  report["total"] = total;
  return report;
}

nlohmann::ordered_json coverage_with(std::span<const ExtraBinding> extra) { return coverage_of(entries(), extra); }

nlohmann::ordered_json coverage_json() { return coverage_with({}); }

}  // namespace davud_engine::catalog
