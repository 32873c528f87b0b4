#pragma once
// A writer that stores nothing and only counts bytes: the length of a text
// before it is written.

#include "davud/json/writer.h"

namespace davud_engine::io::json_len {
using Count = davud_json::CountSink;
}
