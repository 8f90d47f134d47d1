#!/bin/sh
# Makes the recordings of this folder with a real encoder and muxer and
# writes reference.txt: what ffmpeg's demuxer extracts from each of them and
# from each of their cuts.
#
#   late_dvd.vob    450,001 bytes of a DVD-style recording (ffmpeg -f dvd) of
#                   6 Mbit/s video in GOPs of 375 KB, from byte 300,007 on:
#                   cut in the middle of a GOP and of a packet, its first
#                   sequence header lies 328,763 bytes in, beyond the first
#                   256 KiB
#   late_plain.vob  the same from the plain program-stream muxer (-f vob),
#                   whose sequence headers lie inside payloads: the first one
#                   322,397 bytes in
#   late_start.vob  a DVD-style recording whose video starts 5.5 s after its
#                   448 kbit/s AC-3: the system header lists the video, its
#                   first packet lies 278,542 bytes in
#
# The tests cut each again, every 200,003 bytes (the bytes from offset
# k x 200,003 on, for every k that leaves more than 140 bytes), as recorders
# that start at a random packet leave them; reference.txt has ffmpeg's
# extraction from each such cut:
#   cut <name> <file> <offset>
#   stream <name> <video|audio|ac3> size <bytes> fnv1a64 <0x + 16 hex digits>
# Needs ffmpeg and python3; the tests need neither.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
fx() { ffmpeg -nostdin -hide_banner -loglevel fatal -y "$@"; }

av="-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3
    -c:v mpeg2video -b:v 6000k -minrate 6000k -maxrate 6000k -bufsize 1835k -g 12 -bf 2 -c:a mp2 -b:a 128k -ac 1"
ff $av -f dvd dvd_src.vob
ff $av -f vob plain_src.vob
ff -f lavfi -i sine=frequency=440:sample_rate=48000:duration=6.5 -f lavfi -i testsrc=size=176x144:rate=25:duration=1 \
   -map 1:v -map 0:a -vf "setpts=PTS+5.5/TB" -c:v mpeg2video -b:v 300k -g 12 -c:a ac3 -b:a 448k -f dvd late_start.vob

python3 - <<'PY'
for src, dst in (("dvd_src.vob", "late_dvd.vob"), ("plain_src.vob", "late_plain.vob")):
    data = open(src, "rb").read()
    open(dst, "wb").write(data[300007:300007 + 450001])
PY
for f in late_dvd late_plain late_start; do cp "$f.vob" "$here/$f.vob"; done

rows=""
for f in late_dvd late_plain late_start; do
  size=$(wc -c < "$f.vob")
  k=0
  while [ $((k * 200003 + 140)) -lt "$size" ]; do
    name="$f@$((k * 200003))"
    tail -c +$((k * 200003 + 1)) "$f.vob" > "$name.vob"
    fx -i "$name.vob" -map 0:v:0 -c copy -f mpeg2video "$name.video" 2>/dev/null || rm -f "$name.video"
    if [ "$f" = late_start ]; then
      fx -i "$name.vob" -map 0:a:0 -c copy -f ac3 "$name.ac3" 2>/dev/null || rm -f "$name.ac3"
    else
      fx -i "$name.vob" -map 0:a:0 -c copy -f mp2 "$name.audio" 2>/dev/null || rm -f "$name.audio"
    fi
    rows="$rows$name $f.vob $((k * 200003))
"
    k=$((k + 1))
  done
done
python3 - "$here/reference.txt" "$rows" <<'PY'
import os, sys

def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h

lines = [
    "# Reference of the recordings of this folder, written by make_late_video.sh.",
    "#   cut <name> <file> <offset>: the bytes of <file> from <offset> on",
    "#   stream <name> <video|audio|ac3> size <bytes> fnv1a64 <0x + 16 hex digits>",
    "#       the stream as ffmpeg's demuxer extracts it from the cut (stream copy:",
    "#       -f mpeg2video, -f mp2, -f ac3); no line: ffmpeg extracts nothing.",
    "#       ac3sync: the AC-3 extraction from its first sync word 0B 77 on.",
    "#       FNV-1a 64: h = 0xcbf29ce484222325, per byte h = (h ^ byte) * 0x100000001b3 mod 2^64.",
]
for row in sys.argv[2].splitlines():
    if not row.strip():
        continue
    name, f, offset = row.split()
    lines.append("cut %s %s %s" % (name, f, offset))
    for kind in ("video", "audio", "ac3"):
        path = "%s.%s" % (name, kind)
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            continue
        data = open(path, "rb").read()
        lines.append("stream %s %s size %d fnv1a64 0x%016x" % (name, kind, len(data), fnv(data)))
        if kind == "ac3":
            # From the first sync word on, where the filter's AC-3 pin starts.
            data = data[data.find(b"\x0b\x77"):]
            lines.append("stream %s ac3sync size %d fnv1a64 0x%016x" % (name, len(data), fnv(data)))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
