#!/usr/bin/env python3
"""Writes the C++ source that holds the tour's animated PNGs.

    embed_clips.py OUT.cpp CLIP_DIR

Clip i is CLIP_DIR/NN.png (01 to 16); a missing file gives an empty clip."""

import sys
from pathlib import Path


def literal(chunk):
    """One line of the literal: printable characters as they are, the rest in
    three-digit octal (which never runs on into a following digit)."""
    out = []
    for b in chunk:
        if 32 <= b < 127 and b not in (34, 39, 63, 92):
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '    "' + "".join(out) + '"'


def main():
    out, folder = Path(sys.argv[1]), Path(sys.argv[2])
    parts = ["// Written at build time by embed_clips.py from the recorded tour clips.",
             "#include \"davud/ui/tour/clips.h\"", "", "namespace davud_ui::tour {", "",
             "namespace clip_bytes {"]
    names = []
    for i in range(16):
        path = folder / f"{i + 1:02d}.png"
        data = path.read_bytes() if path.exists() else b""
        name = f"clip{i + 1:02d}"
        if data:
            # A string literal compiles far faster than a list of numbers; its
            # closing zero is not part of the clip.
            parts.append(f"const unsigned char {name}[{len(data) + 1}] =")
            parts.extend(literal(data[k:k + 2048]) for k in range(0, len(data), 2048))
            parts[-1] += ";"
            names.append(f"std::span<const std::uint8_t>({name}, {len(data)})")
        else:
            names.append("std::span<const std::uint8_t>()")
    parts.append("}  // namespace clip_bytes")
    parts.append("")
    parts.append("std::span<const std::uint8_t> clip_animation(std::size_t index) {")
    parts.append("  using namespace clip_bytes;")
    parts.append("  const std::span<const std::uint8_t> all[16] = {" + ", ".join(names) + "};")
    parts.append("  return index < 16 ? all[index] : std::span<const std::uint8_t>();")
    parts.append("}")
    parts.append("")
    parts.append("}  // namespace davud_ui::tour")
    text = "\n".join(parts) + "\n"
    if not out.exists() or out.read_text() != text:
        out.write_text(text)


if __name__ == "__main__":
    main()
