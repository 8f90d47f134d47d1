#!/bin/sh
# Makes the recordings of this folder: recordings whose clocks jump, as a
# time-shift buffer records them when the viewer changes channel, an encoder
# restarts or recordings are joined end to end (cat a.vob b.vob). Each piece
# is a real DVD-style recording (ffmpeg -f dvd); a jump is made by adding a
# constant to every SCR, PTS and DTS of a piece from a pack on (modulo 2^33),
# which is what the joined recording of two encoders looks like.
#
#   joined.vob    three 4 s recordings joined: the second's clocks 3.1 h
#                 ahead of the first's, the third's 1.5 h ahead of the
#                 first's (1.6 h back from the second's)
#   midgop.vob    one 8 s recording whose clocks go back by 2 h at pack
#                 MIDGOP_PACK, in the middle of a group of pictures (the
#                 first's clocks start near 0, so the jump crosses the
#                 33-bit wrap)
#   spanning.vob  the first piece four times, its clocks shifted by 0,
#                 4.6 h, 9.3 h and 14.5 h: time stamps that span 14.5 h
#
# Each file is padded to whole 65,536-byte buffers with padding packs (the
# filter delivers a finished file's whole buffers). Writes reference.txt: the
# jumps as the script made them. Needs ffmpeg and python3; the tests need
# neither.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
piece() {  # piece SOURCE TONE SECONDS OUT
  ff -f lavfi -i "$1=size=176x144:rate=25" -f lavfi -i "sine=frequency=$2:sample_rate=48000" -t "$3" \
     -c:v mpeg2video -b:v 150k -g 12 -bf 2 -c:a mp2 -b:a 64k -ac 1 -f dvd "$4"
}
piece testsrc 440 4 a.vob
piece smptebars 550 4 b.vob
piece rgbtestsrc 660 4 c.vob
piece testsrc2 770 8 d.vob

for n in a b c d; do
  echo "$n $(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 $n.vob | tr -d ,)"
done > frames.txt

python3 - "$here" <<'PY'
import sys
here = sys.argv[1]
HOUR = 3600 * 90000
MASK = (1 << 33) - 1

def read_ts(b):
    return (((b[0] >> 1) & 7) << 30) | (b[1] << 22) | ((b[2] >> 1) << 15) | (b[3] << 7) | (b[4] >> 1)

def write_ts(b, at, v, prefix):
    v &= MASK
    b[at] = (prefix << 4) | (((v >> 30) & 7) << 1) | 1
    b[at + 1] = (v >> 22) & 0xFF
    b[at + 2] = (((v >> 15) & 0x7F) << 1) | 1
    b[at + 3] = (v >> 7) & 0xFF
    b[at + 4] = ((v & 0x7F) << 1) | 1

def shift(data, ticks, from_pack=0):
    """Adds ticks to every SCR, PTS and DTS from pack from_pack on."""
    b = bytearray(data)
    for pack in range(from_pack, len(b) // 2048):
        p = pack * 2048
        assert b[p:p + 4] == b"\x00\x00\x01\xba", "pack %d" % pack
        h = b[p + 4:p + 10]
        scr = (((h[0] >> 3) & 7) << 30) | ((h[0] & 3) << 28) | (h[1] << 20) | ((h[2] >> 3) << 15) | \
              ((h[2] & 3) << 13) | (h[3] << 5) | (h[4] >> 3)
        scr = (scr + ticks) & MASK
        b[p + 4] = 0x40 | (((scr >> 30) & 7) << 3) | 0x04 | ((scr >> 28) & 3)
        b[p + 5] = (scr >> 20) & 0xFF
        b[p + 6] = (((scr >> 15) & 0x1F) << 3) | 0x04 | ((scr >> 13) & 3)
        b[p + 7] = (scr >> 5) & 0xFF
        b[p + 8] = ((scr & 0x1F) << 3) | 0x04 | (b[p + 8] & 3)
        q = p + 14 + (b[p + 13] & 7)
        while q + 6 <= p + 2048 and b[q:q + 3] == b"\x00\x00\x01":
            sid = b[q + 3]
            length = 6 + (b[q + 4] << 8 | b[q + 5])
            if sid == 0xBB or sid in (0xBE, 0xBF):
                q += length
                continue
            flags = b[q + 7] >> 6
            if flags & 2:
                write_ts(b, q + 9, read_ts(b[q + 9:q + 14]) + ticks, 3 if flags == 3 else 2)
            if flags == 3:
                write_ts(b, q + 14, read_ts(b[q + 14:q + 19]) + ticks, 1)
            q += length
    return bytes(b)

def padded(data):
    last = data[-2048:]
    header = last[:14 + (last[13] & 7)]
    fill = 2048 - len(header) - 6
    pad = header + b"\x00\x00\x01\xbe" + bytes([fill >> 8, fill & 0xFF]) + b"\xff" * fill
    while len(data) % 65536:
        data += pad
    return data

def first_pts(data, video_only):
    for pack in range(len(data) // 2048):
        p = pack * 2048
        q = p + 14 + (data[p + 13] & 7)
        while q + 6 <= p + 2048 and data[q:q + 3] == b"\x00\x00\x01":
            length = 6 + (data[q + 4] << 8 | data[q + 5])
            sid = data[q + 3]
            if sid not in (0xBB, 0xBE, 0xBF) and data[q + 7] & 0x80 and (not video_only or sid & 0xF0 == 0xE0):
                return read_ts(data[q + 9:q + 14])
            q += length
    return None

a, b, c, d = (open(n + ".vob", "rb").read() for n in "abcd")
# Pictures per piece as ffprobe counts them.
count = dict(line.split() for line in open("frames.txt"))
frames = {id(a): int(count["a"]), id(b): int(count["b"]), id(c): int(count["c"]), id(d): int(count["d"])}
MIDGOP_PACK = 100
# The middle of a GOP: the pack of a picture that is neither the first of a
# GOP nor ends one (no sequence header in it).
assert b"\x00\x00\x01\xb3" not in d[MIDGOP_PACK * 2048:(MIDGOP_PACK + 1) * 2048]
files = {
    "joined.vob": [a, shift(b, int(3.1 * HOUR)), shift(c, int(1.5 * HOUR))],
    "midgop.vob": [shift(d, -2 * HOUR, MIDGOP_PACK)],
    "spanning.vob": [a, shift(a, int(4.6 * HOUR)), shift(a, int(9.3 * HOUR)), shift(a, int(14.5 * HOUR))],
}
parts_src = {"joined.vob": [a, b, c], "midgop.vob": [d], "spanning.vob": [a, a, a, a]}
ref = []
for name, parts in files.items():
    data = padded(b"".join(parts))
    open(here + "/" + name, "wb").write(data)
    at = 0
    line = [name, str(len(data))]
    for k, part in enumerate(parts):
        line.append("%d:%d" % (at, first_pts(part, k > 0)))
        at += len(part)
    if name == "midgop.vob":
        line.append("%d:%d" % (MIDGOP_PACK * 2048, first_pts(parts[0][MIDGOP_PACK * 2048:], True)))
    line.append("frames=%d" % sum(frames[id(part)] for part in parts_src[name]))
    ref.append(" ".join(line))
open(here + "/reference.txt", "w").write(
    "# file bytes, then per piece offset:first-PTS (90 kHz; the first piece's first stamp of any\n"
    "# stream, the others' first video stamp) as the script made them, then the pictures\n"
    "# of all pieces as ffprobe counts them\n" + "\n".join(ref) + "\n")
PY
