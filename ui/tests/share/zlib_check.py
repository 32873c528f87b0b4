#!/usr/bin/python3
# zlib's own raw DEFLATE with the relay dictionary as its preset history,
# judging the share codes: one hex string per line in, one per line out.
#   inflate DICT IN OUT   inflate each stream (our packed payload bodies)
#   deflate DICT IN OUT   deflate each byte string with fixed Huffman codes only
import sys
import zlib

mode, dictionary, source, target = sys.argv[1], open(sys.argv[2], "rb").read(), sys.argv[3], sys.argv[4]
out = []
for line in open(source):
    data = bytes.fromhex(line.strip())
    if mode == "inflate":
        d = zlib.decompressobj(wbits=-15, zdict=dictionary)
        result = d.decompress(data) + d.flush()
        assert d.eof, "stream does not end"
        assert not d.unused_data, "bytes after the stream"
    else:
        c = zlib.compressobj(9, zlib.DEFLATED, -15, 9, zlib.Z_FIXED, zdict=dictionary)
        result = c.compress(data) + c.flush()
    out.append(result.hex())
open(target, "w").write("\n".join(out) + "\n")
