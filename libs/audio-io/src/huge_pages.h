#pragma once
// A hint that a large buffer about to be filled should be backed by huge
// pages: one fault per 2 MiB instead of one per 4 KiB when the pages are
// first written. Only a hint; where the system has no such pages it does
// nothing.

#include <cstddef>

namespace davud_audio_io::huge_pages {

// Advises the whole huge pages inside [data, data + bytes); small ranges are left alone.
void advise(void* data, std::size_t bytes);

}  // namespace davud_audio_io::huge_pages
