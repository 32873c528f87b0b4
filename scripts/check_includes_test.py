#!/usr/bin/env python3
"""The include check on small scratch trees: clean, it passes; with one
planted fault each, it fails and names the include and the reason."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_includes.py")

# Three libraries in a line, json <- audio-io <- model, and a ui of two floors.
TREE = {
    "libs/json/include/davud/json/value.h": "",
    "libs/audio-io/include/davud/audio-io/file.h": '#include "davud/json/value.h"\n',
    "libs/audio-io/src/file.cpp": '#include "davud/audio-io/file.h"\n',
    "libs/model/include/davud/model/doc.h": '#include "davud/audio-io/file.h"\n',
    "libs/model/src/doc.cpp": '#include "davud/model/doc.h"\n#include "davud/json/value.h"\n',
    "libs/json/README.md": "May use: nothing of the project.\nUsed by: `davud_audio_io`, `davud_model`.\n",
    "libs/audio-io/README.md": "May use: `davud_json`.\nUsed by: `davud_model`.\n",
    "libs/model/README.md": "May use: `davud_audio_io`, `davud_json`.\nUsed by: `davud_ui`.\n",
    "ui/README.md": ("May use: `davud_model`.\nUsed by: the program.\n"
                     "Composition root: `src/frame/wiring.cpp`.\n"
                     "<!-- layers -->\n| layer | rooms |\n|---|---|\n"
                     "| base | `widgets` |\n| top | `frame` |\n<!-- /layers -->\n"),
    "ui/include/davud/ui/widgets/README.md": "Floor 'base' of ui/.\n",
    "ui/include/davud/ui/widgets/button.h": '#include "davud/model/doc.h"\nstruct Button {\n  void press();\n};\n',
    "ui/include/davud/ui/widgets/pick.h": ("#include <vector>\nnamespace app::widgets {\n"
                                           "std::vector<int> exact_pick(const std::vector<int>& rows);\n}\n"),
    "libs/audio-io/src/media_open.h": "",
    "ui/src/widgets/button.cpp": '#include "davud/ui/widgets/button.h"\n',
    "ui/include/davud/ui/frame/README.md": "Floor 'top' of ui/.\n",
    "ui/include/davud/ui/frame/frame.h": '#include "davud/ui/widgets/button.h"\n',
    # The declared composition root implements a lower header with the top floor's help.
    "ui/src/frame/wiring.cpp": '#include "davud/ui/widgets/button.h"\n#include "davud/ui/frame/frame.h"\n',
    # An engine of three floors: the core room joins two folders.
    "libs/engine/README.md": ("May use: nothing of the project.\nUsed by: nothing of the project.\n"
                              "<!-- layers -->\n| layer | rooms | what |\n|---|---|---|\n"
                              "| core | `./` + `cmd/` | |\n| families | `cmd/edit/`, `cmd/mix/` | |\n"
                              "| table | `cmd/catalogue/` | |\n<!-- /layers -->\n"),
    "libs/engine/include/davud/engine/engine.h": '#include "davud/engine/cmd/command.h"\n',
    "libs/engine/include/davud/engine/cmd/command.h": "",
    "libs/engine/src/cmd/command.cpp": '#include "davud/engine/engine.h"\n',
    "libs/engine/include/davud/engine/cmd/edit/cut.h": '#include "davud/engine/cmd/command.h"\n',
    "libs/engine/include/davud/engine/cmd/mix/fader.h": '#include "davud/engine/cmd/command.h"\n',
    "libs/engine/src/cmd/mix/fader.cpp": '#include "davud/engine/cmd/mix/fader.h"\n#include "../local.h"\n',
    "libs/engine/src/cmd/local.h": "",
    "libs/engine/src/cmd/mix/fader_detail.h": "",
    "libs/engine/src/cmd/catalogue/rows.cpp": ('#include "davud/engine/cmd/edit/cut.h"\n'
                                              '#include "davud/engine/cmd/mix/fader.h"\n'),
}

LINKS = ("davud_json|libs/json|nlohmann_json::nlohmann_json\n"
         "davud_engine|libs/engine|\n"
         "davud_audio_io|libs/audio-io|davud_json;davud_warnings\n"
         "davud_model|libs/model|davud_audio_io;davud_json\n"
         "davud_ui|ui|davud_model;davud_warnings\n")

# (name, file, line appended to it, with CMake's list?, words the report must hold)
PLANTS = [
    ("upward include between ui floors", "ui/src/widgets/button.cpp", '#include "davud/ui/frame/frame.h"',
     True, "ui/src/widgets/button.cpp -> davud/ui/frame/frame.h: widgets ('base') includes frame, a higher layer"),
    ("a lower floor's header implemented in a higher folder", "ui/src/frame/button_press.cpp",
     '#include "davud/ui/widgets/button.h"\n#include "davud/ui/frame/frame.h"', True,
     "ui/src/frame/button_press.cpp (implementing davud/ui/widgets/button.h) -> davud/ui/frame/frame.h: "
     "widgets ('base') includes frame, a higher layer ('top')"),
    ("a standard header first, then the members of a lower floor's class", "ui/src/frame/button_press.cpp",
     '#include <vector>\n#include "davud/ui/frame/frame.h"\n#include "davud/ui/widgets/button.h"\n'
     "void Button::press() {}", True,
     "ui/src/frame/button_press.cpp (implementing davud/ui/widgets/button.h) -> davud/ui/frame/frame.h: "
     "widgets ('base') includes frame, a higher layer ('top')"),
    ("a standard header first, then a lower floor's free function defined", "ui/src/frame/pick_rows.cpp",
     '#include <vector>\n#include "davud/ui/widgets/pick.h"\n#include "davud/ui/frame/frame.h"\n'
     "namespace app::widgets {\nstd::vector<int> exact_pick(const std::vector<int>& rows) { return rows; }\n}",
     True, "ui/src/frame/pick_rows.cpp (implementing davud/ui/widgets/pick.h) -> davud/ui/frame/frame.h: "
     "widgets ('base') includes frame, a higher layer ('top')"),
    ("the same free function defined by its qualified name", "ui/src/frame/pick_rows.cpp",
     '#include <vector>\n#include "davud/ui/widgets/pick.h"\n#include "davud/ui/frame/frame.h"\n'
     "std::vector<int> app::widgets::exact_pick(const std::vector<int>& rows) {\n  return rows;\n}",
     True, "ui/src/frame/pick_rows.cpp (implementing davud/ui/widgets/pick.h) -> davud/ui/frame/frame.h: "
     "widgets ('base') includes frame, a higher layer ('top')"),
    ("the same free function with its return type on a line of its own", "ui/src/frame/pick_rows.cpp",
     '#include <vector>\n#include "davud/ui/widgets/pick.h"\n#include "davud/ui/frame/frame.h"\n'
     "namespace app::widgets {\nstd::vector<int>\nexact_pick(const std::vector<int>& rows) {\n  return rows;\n}\n}",
     True, "ui/src/frame/pick_rows.cpp (implementing davud/ui/widgets/pick.h) -> davud/ui/frame/frame.h: "
     "widgets ('base') includes frame, a higher layer ('top')"),
    ("the same free function qualified in part after a using-directive", "ui/src/frame/pick_rows.cpp",
     '#include <vector>\n#include "davud/ui/widgets/pick.h"\n#include "davud/ui/frame/frame.h"\n'
     "using namespace app;\nstd::vector<int> widgets::exact_pick(const std::vector<int>& rows) { return rows; }",
     True, "ui/src/frame/pick_rows.cpp (implementing davud/ui/widgets/pick.h) -> davud/ui/frame/frame.h: "
     "widgets ('base') includes frame, a higher layer ('top')"),
    ("a relative include of another library's private header", "libs/json/src/value.cpp",
     '#include "../../audio-io/src/media_open.h"', True,
     "libs/json/src/value.cpp -> ../../audio-io/src/media_open.h: a private header of libs/audio-io"),
    ("the same without CMake's list: still a loop", "libs/json/src/value.cpp",
     '#include "../../audio-io/include/davud/audio-io/file.h"', False,
     "libs/audio-io includes libs/json, which includes it back"),
    ("include of a library the target does not link", "ui/src/widgets/button.cpp",
     '#include "davud/json/value.h"', True,
     "ui/src/widgets/button.cpp -> davud/json/value.h: davud_ui does not link davud_json"),
    ("loop through a library whose folder has a hyphen", "libs/audio-io/src/file.cpp",
     '#include "davud/model/doc.h"', True,
     "libs/audio-io/src/file.cpp -> davud/model/doc.h: libs/audio-io includes libs/model, which includes it back"),
    ("the same loop without CMake's list", "libs/audio-io/src/file.cpp", '#include "davud/model/doc.h"',
     False, "libs/audio-io includes libs/model, which includes it back"),
    ("a header with another suffix, included with angle brackets", "libs/json/include/davud/json/more.hpp",
     "#include <davud/audio-io/file.h>", True,
     "libs/json/include/davud/json/more.hpp -> davud/audio-io/file.h: davud_json does not link davud_audio_io"),
    ("upward include between engine floors", "libs/engine/src/cmd/edit/cut.cpp",
     '#include "davud/engine/cmd/catalogue/rows.h"', False,
     "libs/engine/src/cmd/edit/cut.cpp -> davud/engine/cmd/catalogue/rows.h: cmd/edit/ ('families') includes "
     "cmd/catalogue/, a higher layer ('table')"),
    ("engine families side by side", "libs/engine/include/davud/engine/cmd/edit/cut.h",
     '#include "davud/engine/cmd/mix/fader.h"', True,
     "cmd/edit/ and cmd/mix/ stand side by side in the layer 'families'"),
    ("an engine core header including a family", "libs/engine/include/davud/engine/engine.h",
     '#include "davud/engine/cmd/edit/cut.h"', True,
     "engine.h -> davud/engine/cmd/edit/cut.h: ./ + cmd/ ('core') includes cmd/edit/, a higher layer"),
    ("a relative include reaching up from the core", "libs/engine/src/cmd/local.h",
     '#include "mix/fader_detail.h"', True,
     "libs/engine/src/cmd/local.h -> mix/fader_detail.h: ./ + cmd/ ('core') includes cmd/mix/"),
    ("an engine folder on no floor", "libs/engine/src/cmd/video/play.cpp",
     '#include "davud/engine/engine.h"', True,
     "libs/engine/src/cmd/video/play.cpp: the folder cmd/video/ is on no floor of libs/engine/README.md"),
]


class IncludeCheckTest(unittest.TestCase):
    def run_check(self, files, with_links=True):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(text)
            command = [sys.executable, CHECK, root]
            if with_links:
                links = os.path.join(root, "library_links.txt")
                with open(links, "w", encoding="utf-8") as out:
                    out.write(LINKS)
                command += ["--links", links]
            return subprocess.run(command, capture_output=True, text=True)

    def test_the_clean_tree_passes(self):
        for with_links in (True, False):
            result = self.run_check(TREE, with_links)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("points down", result.stdout)

    def test_each_planted_include_fails_with_its_reason(self):
        for name, path, line, with_links, words in PLANTS:
            with self.subTest(name):
                files = dict(TREE)
                files[path] = files.get(path, "") + line + "\n"
                result = self.run_check(files, with_links)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(words, result.stdout)

    def test_only_the_declared_composition_root_is_judged_by_its_folder(self):
        declared = "Composition root: `src/frame/wiring.cpp`.\n"
        cases = [
            ("the root undeclared", "", "ui/src/frame/wiring.cpp (implementing davud/ui/widgets/button.h) -> "
             "davud/ui/frame/frame.h: widgets ('base') includes frame"),
            ("a root source that is not there", "Composition root: `src/frame/wiring.cpp` `src/frame/gone.cpp`.\n",
             "ui/README.md: the composition root names src/frame/gone.cpp, which does not exist"),
            ("a root source below the top floor",
             "Composition root: `src/frame/wiring.cpp` `src/widgets/button.cpp`.\n",
             "ui/README.md: the composition root names src/widgets/button.cpp, which is not a source of the top floor"),
        ]
        for name, line, words in cases:
            with self.subTest(name):
                files = dict(TREE)
                files["ui/README.md"] = files["ui/README.md"].replace(declared, line)
                result = self.run_check(files)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(words, result.stdout)

    def test_a_readme_that_disagrees_with_cmake_fails(self):
        cases = [
            ("a user it does not have", "libs/model/README.md",
             "May use: `davud_audio_io`, `davud_json`.\nUsed by: `davud_ui`, `davud_json`.\n",
             'libs/model/README.md: "Used by" should name `davud_ui` as CMake has it'),
            ("a library it does not link", "libs/audio-io/README.md",
             "May use: `davud_json`, `davud_model`.\nUsed by: `davud_model`.\n",
             'libs/audio-io/README.md: "May use" should name `davud_json` as CMake has it'),
            ("no README at all", "libs/json/README.md", None, "libs/json/README.md: missing"),
        ]
        for name, path, text, words in cases:
            with self.subTest(name):
                files = {key: value for key, value in TREE.items() if key != path}
                if text is not None:
                    files[path] = text
                result = self.run_check(files)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(words, result.stdout)


if __name__ == "__main__":
    unittest.main()
