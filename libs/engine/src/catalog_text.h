#pragma once

namespace davud_engine::catalog::catalog_text_detail {

// The catalogue as built into the program.
extern const char* const kCatalogText;

}  // namespace davud_engine::catalog::catalog_text_detail
