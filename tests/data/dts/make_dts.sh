#!/bin/sh
# Makes the DVD-style recordings with DTS of this folder with a real encoder
# and muxer, and writes reference.txt: what ffprobe and ffmpeg's demuxer
# make of each.
#
#   dts_dvd.vob  176x144 MPEG-2 video, AC-3 mono 128 kbit/s (0x80), DTS
#                stereo 768 kbit/s (0x88) and DTS mono 768 kbit/s (0x89)
#   dts_51.vob   176x144 MPEG-2 video and DTS 5.1 at 1536 kbit/s (0x88), no AC-3
#
# ffmpeg -f dvd with -c:a dca -strict -2. Each file is cut to whole 65,536-byte
# buffers, the last pack replaced by a padding pack (the filter never
# delivers the bytes after the last whole buffer of a finished file, and a
# packet is complete only with four bytes after it). Needs ffmpeg, ffprobe
# and python3; the tests need none of them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

ff -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
   -f lavfi -i sine=frequency=660:sample_rate=48000 -t 1 \
   -map 0:v -map 1:a -map 2:a -map 2:a -c:v mpeg2video -b:v 200k -g 12 \
   -c:a:0 ac3 -b:a:0 128k -ac:a:0 1 -c:a:1 dca -b:a:1 768k -ac:a:1 2 -c:a:2 dca -b:a:2 768k -ac:a:2 1 \
   -strict -2 -f dvd dts_dvd_src.vob
ff -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.8 \
   -map 0:v -map 1:a -c:v mpeg2video -b:v 200k -g 12 -c:a dca -b:a 1536k -ac 6 -strict -2 -f dvd dts_51_src.vob

# cut SOURCE TARGET BUFFERS: the first BUFFERS x 65,536 bytes, the last pack
# replaced by a padding pack with the same pack header.
cut() {
  python3 - "$@" <<'PY'
import sys
src, dst, buffers = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, "rb").read()
size = buffers * 65536
if len(data) < size:
    sys.exit("%s: %d bytes, %d wanted" % (src, len(data), size))
data = data[:size - 2048]
last = data[-2048:]
if last[:4] != b"\x00\x00\x01\xba":
    sys.exit("%s: no pack header where a pack should start" % src)
header = last[:14 + (last[13] & 0x07)]
fill = 2048 - len(header) - 6
open(dst, "wb").write(data + header + b"\x00\x00\x01\xbe" + bytes([fill >> 8, fill & 0xFF]) + b"\xff" * fill)
PY
}
cut dts_dvd_src.vob dts_dvd.vob 3
cut dts_51_src.vob dts_51.vob 2
for f in dts_dvd.vob dts_51.vob; do cp "$f" "$here/$f"; done

# --- Reference ----------------------------------------------------------------
# Each stream as ffmpeg's demuxer extracts it (stream copy), by its id.
fx() { ffmpeg -hide_banner -loglevel fatal -y "$@"; }
fx -i dts_dvd.vob -map i:0x1e0 -c copy -f mpeg2video dts_dvd.vob.0x1e0
fx -i dts_dvd.vob -map i:0x80 -c copy -f ac3 dts_dvd.vob.0x80
fx -i dts_dvd.vob -map i:0x88 -c copy -f dts dts_dvd.vob.0x88
fx -i dts_dvd.vob -map i:0x89 -c copy -f dts dts_dvd.vob.0x89
fx -i dts_51.vob -map i:0x1e0 -c copy -f mpeg2video dts_51.vob.0x1e0
fx -i dts_51.vob -map i:0x88 -c copy -f dts dts_51.vob.0x88
for f in dts_dvd.vob dts_51.vob; do
  ffprobe -hide_banner -loglevel fatal -of compact=p=0 \
    -show_entries stream=id,codec_name,codec_type,width,height,sample_rate,channels,channel_layout,bit_rate "$f" \
    | sort > "$f.streams"
done
python3 - "$here/reference.txt" <<'PY'
import os, sys

def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h

lines = [
    "# Reference of the recordings of this folder, written by make_dts.sh.",
    "# Lines, fields separated by single spaces:",
    "#   file <name> size <bytes>",
    "#   stream <name> <id> size <bytes> fnv1a64 <0x + 16 hex digits>",
    "#       the stream of that id (0x1e0, or the sub-stream id 0x80, 0x88...) as",
    "#       ffmpeg's demuxer extracts it (stream copy; -f mpeg2video, -f ac3,",
    "#       -f dts). FNV-1a 64: h = 0xcbf29ce484222325, per byte",
    "#       h = (h ^ byte) * 0x100000001b3 mod 2^64.",
    "#   probe <name> <what ffprobe reads of one stream, as its compact output prints it>",
]
for name in ("dts_dvd.vob", "dts_51.vob"):
    lines.append("file %s size %d" % (name, len(open(name, "rb").read())))
    for sid in ("0x1e0", "0x80", "0x88", "0x89"):
        path = "%s.%s" % (name, sid)
        if not os.path.exists(path):
            continue
        data = open(path, "rb").read()
        lines.append("stream %s %s size %d fnv1a64 0x%016x" % (name, sid, len(data), fnv(data)))
    for row in open(name + ".streams"):
        if row.strip():
            lines.append("probe %s %s" % (name, row.strip()))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
