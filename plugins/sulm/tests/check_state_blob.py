"""Reads a plug-in state blob independently of JUCE and prints what it holds.

Layout: b"VC2!", little-endian uint32 length L = size - 9, L bytes of UTF-8 XML,
one zero byte. Writes the XML text to argv[2] for xmllint and prints
"<root tag> <presetName> <uiScale> <pluginVersion> <number of PARAM children>".
"""
import struct
import sys
import xml.etree.ElementTree as ET

data = open(sys.argv[1], "rb").read()
assert data[:4] == b"VC2!", data[:4]
(length,) = struct.unpack("<I", data[4:8])
assert length == len(data) - 9, (length, len(data))
assert data[-1] == 0, data[-1]
text = data[8:8 + length]
assert b"\n" not in text and b"\r" not in text, "the document is one line"
assert text.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'), text[:60]
open(sys.argv[2], "wb").write(text)
root = ET.fromstring(text)
params = root.findall("PARAM")
print(root.tag, root.get("presetName"), root.get("uiScale"), root.get("pluginVersion"), len(params))
