#pragma once
// Re-time mode on the edit state: the flag "edit.retime", and the tool in use
// before it was turned on (the value "edit.retime.tool", an index of the
// eight plain tools) so that turning it off gives that tool back.

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::retime {

// On: adds the flag; a plain tool in use is remembered and TimePoint chosen.
// Off: removes the flag and the remembered tool; a Re-time tool in use gives
// way to the remembered one (Smart when none is usable). Already in the
// asked state: nothing changes.
void turn(davud_model::session::Session& session, bool on);

}  // namespace davud_engine::cmd::retime
