#pragma once
// The program's code, mapped before the audio thread needs it. The kernel
// maps a program's code into the process page by page as it first runs
// (about 3 us per fault, each mapping its neighbourhood); the live engine's
// first block runs the processors' code for the first time, and every new
// page of it stopped the block. Mapping the code ahead, off the audio
// thread, leaves the first block nothing to wait for. The libraries are
// linked into the program, so the engine's object holds the processors too.

namespace davud_mix::code_pages {

// Maps every page of the code of the object that holds the engine (the
// program) into the process. It reads the code's file pages that are not in
// memory yet and takes the loader's lock: call it off the audio thread,
// before a stream starts. Where the system cannot map ahead, nothing
// changes (the first blocks take their faults as before).
void map_engine_code() noexcept;

}  // namespace davud_mix::code_pages
