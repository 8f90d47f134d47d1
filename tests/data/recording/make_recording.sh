#!/bin/sh
# Makes recording.vob, a short DVD-style program stream from a real encoder
# and muxer (MPEG-2 video, AC-3, MPEG-1 Layer II and LPCM audio, navigation
# packs), and prints the FNV-1a 64-bit checksums and sizes of its elementary
# streams as a separate demuxer extracts them. parser_tests compares what
# the parser delivers with these. Needs ffmpeg and python3; the committed
# tests need neither.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i testsrc=size=720x576:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -f lavfi -i sine=frequency=660:sample_rate=48000 \
  -t 0.8 -map 0:v -map 1:a -map 2:a -map 1:a \
  -c:v mpeg2video -b:v 1000k -g 12 \
  -c:a:0 ac3 -b:a:0 192k -c:a:1 mp2 -b:a:1 128k -c:a:2 pcm_dvd \
  -f dvd recording.vob
ffmpeg -hide_banner -loglevel error -y -i recording.vob -map 0:v -c copy -f mpeg2video "$tmp/video"
ffmpeg -hide_banner -loglevel error -y -i recording.vob -map 0:a:0 -c copy -f ac3 "$tmp/ac3"
ffmpeg -hide_banner -loglevel error -y -i recording.vob -map 0:a:1 -c copy -f mp2 "$tmp/mp2"
python3 - "$tmp" <<'PY'
import sys, os
def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h
for name in ("video", "ac3", "mp2"):
    data = open(os.path.join(sys.argv[1], name), "rb").read()
    print("%-6s size %7d fnv1a64 0x%016x" % (name, len(data), fnv(data)))
PY
rm -rf "$tmp"
