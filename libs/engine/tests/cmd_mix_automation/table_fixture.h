#pragma once
// The ground of the mix-family command tests: the edit-command fixture on an
// engine whose table holds these families' rows ahead of the program's, so
// the rows run through Engine::execute whichever table carries them.

#include <vector>

#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/cmd/command.h"

namespace table_fixture {

using namespace edit_fixture;

// `rows` first, then every row of the program's table (the first match wins).
inline davud_engine::cmd::CommandTable table_with(davud_engine::cmd::CommandTable rows) {
  static thread_local std::vector<std::vector<davud_engine::cmd::CommandSpec>> kept;
  std::vector<davud_engine::cmd::CommandSpec> all(rows.begin(), rows.end());
  for (const auto& spec : davud_engine::cmd::command_specs()) all.push_back(spec);
  kept.push_back(std::move(all));
  return kept.back();
}

class TableTest : public EditTest {
 protected:
  explicit TableTest(davud_engine::cmd::CommandTable rows, Session session = tracks_abc()) : table_(table_with(rows)) {
    engine = Engine(std::move(session), table_);
  }
  void reset(Session session = tracks_abc()) { engine = Engine(std::move(session), table_); }

  davud_engine::cmd::CommandTable table_;
};

}  // namespace table_fixture
