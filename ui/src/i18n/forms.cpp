#include "davud/ui/i18n/forms.h"

#include "davud/ui/i18n/translate.h"

namespace davud_ui::i18n {

namespace {

// The letter's slot where form[at] begins a placeholder.
std::optional<std::size_t> placeholder_at(std::string_view form, std::size_t at) {
  if (at + 1 >= form.size() || form[at] != '%' || form[at + 1] < 'A' || form[at + 1] > 'Z') return std::nullopt;
  return static_cast<std::size_t>(form[at + 1] - 'A');
}

// Where the next placeholder of `form` begins from `at`, or its end.
std::size_t next_placeholder(std::string_view form, std::size_t at) {
  for (; at < form.size(); ++at) {
    if (placeholder_at(form, at)) return at;
  }
  return form.size();
}

// Whether text[t..] is form[f..] filled in, extending `values`. A new
// placeholder tries its shortest value first and longer ones where the rest
// does not match, so a name holding words of the form still matches.
bool match_from(std::string_view text, std::size_t t, std::string_view form, std::size_t f, FormValues& values) {
  const std::size_t literal_end = next_placeholder(form, f);
  const std::string_view literal = form.substr(f, literal_end - f);
  if (text.substr(t, literal.size()) != literal) return false;
  t += literal.size();
  if (literal_end == form.size()) return t == text.size();
  const std::size_t slot = *placeholder_at(form, literal_end);
  const std::size_t after = literal_end + 2;
  if (const auto known = values[slot]) {
    return text.substr(t).starts_with(*known) && match_from(text, t + known->size(), form, after, values);
  }
  // The value runs up to where the form's next words begin.
  const std::string_view follows = form.substr(after, next_placeholder(form, after) - after);
  for (std::size_t end = t + 1; end <= text.size(); ++end) {
    if (!follows.empty()) {
      end = text.find(follows, end);
      if (end == std::string_view::npos) return false;
    }
    values[slot] = text.substr(t, end - t);
    if (match_from(text, end, form, after, values)) return true;
    values[slot].reset();
  }
  return false;
}

}  // namespace

std::optional<FormValues> values_in(std::string_view text, std::string_view form) {
  FormValues values{};
  if (!match_from(text, 0, form, 0, values)) return std::nullopt;
  return values;
}

std::string filled(std::string_view form, const FormValues& values) {
  std::string out;
  out.reserve(form.size());
  for (std::size_t at = 0; at < form.size(); ++at) {
    const auto slot = placeholder_at(form, at);
    if (slot && values[*slot]) {
      out += *values[*slot];
      ++at;
      continue;
    }
    out += form[at];
  }
  return out;
}

std::optional<std::string> tr_filled(std::string_view text, std::string_view form) {
  const auto values = values_in(text, form);
  if (!values) return std::nullopt;
  return filled(tr(form), *values);
}

}  // namespace davud_ui::i18n
