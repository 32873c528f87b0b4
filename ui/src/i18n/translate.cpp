#include "davud/ui/i18n/translate.h"

#include <atomic>
#include <mutex>
#include <string>

#include "davud/ui/i18n/lang.h"

namespace davud_ui::i18n {

namespace table {

namespace {
std::atomic<std::size_t> builds{0};
}  // namespace

Map parse(std::string_view text) {
  Map map;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    auto tab = line.find('\t');
    auto key = line.substr(0, tab);
    Translations cells{};
    std::size_t column = 0;
    while (tab != std::string_view::npos && column < cells.size()) {
      line.remove_prefix(tab + 1);
      tab = line.find('\t');
      cells[column++] = line.substr(0, tab);
    }
    map.insert_or_assign(key, cells);
  }
  return map;
}

Map parse_terminated(std::string& text) {
  Map map = parse(text);
  // The views keep their places: each cell now ends at a NUL where its tab,
  // line feed or carriage return stood, as the toolkit's C labels need.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool line_end = text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if (text[i] == '\t' || line_end) text[i] = '\0';
  }
  return map;
}

namespace {
// The table's text, kept for the life of the process, and the map whose views point into it.
struct Terminated {
  Terminated() = default;
  Terminated(const Terminated&) = delete;  // the views would point into the copied-from text
  Terminated& operator=(const Terminated&) = delete;
  std::string text{embedded_text()};
  Map map = parse_terminated(text);
};
}  // namespace

const Map& TABLE() {
  static const Terminated table = [] {
    builds.fetch_add(1, std::memory_order_relaxed);
    return Terminated{};
  }();
  return table.map;
}

std::size_t build_count() { return builds.load(std::memory_order_relaxed); }

}  // namespace table

std::string_view tr(std::string_view english) {
  const auto index = static_cast<std::size_t>(lang());
  if (index == 0) return english;
  const auto& map = table::TABLE();
  auto row = map.find(english);
  if (row == map.end()) return english;
  auto cell = row->second[index - 1];
  return cell.empty() ? english : cell;
}

std::string_view tr_or_none(std::string_view english) {
  auto text = tr(english);
  if (lang() != Lang::En && text.data() == english.data() && text.size() == english.size()) return {};
  return text;
}

}  // namespace davud_ui::i18n
