#pragma once
// Style texts that name what they act on with "{name}": filled with a name,
// or tidied of the placeholder and the punctuation around it when there is
// none.

#include <functional>
#include <string>
#include <string_view>

namespace davud_kit::docking::labels {

std::string unnamed(std::string_view text);
std::string named(std::string_view text, std::string_view fallback, const std::function<std::string()>& name);

}  // namespace davud_kit::docking::labels
