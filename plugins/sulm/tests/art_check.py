"""Reads the generated front-panel pictures with PIL and reports, one line per
file: "<name> <width>x<height> <mode> <format>".

argv: the folder of the pictures, then the file names.
"""
import os
import sys

from PIL import Image

for name in sys.argv[2:]:
    with Image.open(os.path.join(sys.argv[1], name)) as im:
        print(f"{name} {im.size[0]}x{im.size[1]} {im.mode} {im.format}")
