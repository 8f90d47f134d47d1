#!/bin/sh
# Makes the recordings of this folder with a real encoder and muxer, and
# writes reference.txt: what ffprobe and ffmpeg's demuxer make of each.
#
#   mpeg1_system.mpg  an MPEG-1 system stream (ffmpeg -f mpeg, the default
#                     for .mpg: 12-byte packs, MPEG-1 packet headers with
#                     PTS and DTS) around MPEG-2 video and layer II audio
#   mpeg2_twin.vob    the same two streams, copied into an MPEG-2 program
#                     stream (ffmpeg -f vob)
#   mpeg1_video.mpg   MPEG-1 video and layer II audio in an MPEG-1 system
#                     stream: the video has no pin, the audio has
#
# Each file is cut to two whole 65,536-byte buffers, the last 2,048 bytes
# replaced by a padding packet (the filter never delivers the bytes after
# the last whole buffer of a finished file, and a packet is complete only
# with four bytes after it). Needs ffmpeg, ffprobe and python3; the tests
# need none of them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# Three seconds of 352x288 MPEG-2 video (GOP 12, two B-frames) and a mono
# 128 kbit/s layer II tone, encoded once and copied into both muxes.
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 \
   -c:v mpeg2video -b:v 600k -g 12 -bf 2 -c:a mp2 -b:a 128k -ac 1 -f vob src.vob
ff -i src.vob -map 0:v -map 0:a -c copy -f mpeg mpeg1_system_src.mpg
ff -i src.vob -map 0:v -map 0:a -c copy -f vob mpeg2_twin_src.vob
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 \
   -c:v mpeg1video -b:v 600k -g 12 -bf 2 -c:a mp2 -b:a 128k -ac 1 -f mpeg mpeg1_video_src.mpg

# cut SOURCE TARGET BUFFERS: the first BUFFERS x 65,536 bytes, the last 2,048
# of them a padding packet (the muxers write 2,048-byte packets, so a packet
# starts there).
cut() {
  python3 - "$@" <<'PY'
import sys
src, dst, buffers = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, "rb").read()
size = buffers * 65536
if len(data) < size:
    sys.exit("%s: %d bytes, %d wanted" % (src, len(data), size))
data = data[:size - 2048]
if data[-2048:-2045] != b"\x00\x00\x01":
    sys.exit("%s: no packet starts where the padding should" % src)
fill = 2048 - 6
open(dst, "wb").write(data + b"\x00\x00\x01\xbe" + bytes([fill >> 8, fill & 0xFF]) + b"\xff" * fill)
PY
}
cut mpeg1_system_src.mpg mpeg1_system.mpg 2
cut mpeg2_twin_src.vob mpeg2_twin.vob 2
cut mpeg1_video_src.mpg mpeg1_video.mpg 2
for f in mpeg1_system.mpg mpeg2_twin.vob mpeg1_video.mpg; do cp "$f" "$here/$f"; done

# --- Reference ----------------------------------------------------------------
fx() { ffmpeg -hide_banner -loglevel fatal -y "$@"; }
for f in mpeg1_system.mpg mpeg2_twin.vob; do
  fx -i "$f" -map 0:v:0 -c copy -f mpeg2video "$f.video"
done
for f in mpeg1_system.mpg mpeg2_twin.vob mpeg1_video.mpg; do
  fx -i "$f" -map 0:a:0 -c copy -f mp2 "$f.audio"
  ffprobe -hide_banner -loglevel fatal -of compact=p=0 \
    -show_entries stream=id,codec_name,codec_type,width,height,sample_rate,channels "$f" | sort > "$f.streams"
  ffprobe -hide_banner -loglevel fatal -of csv=p=0 -show_entries packet=codec_type,pts,pos "$f" > "$f.packets"
done
python3 - "$here/reference.txt" <<'PY'
import sys

def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h

lines = [
    "# Reference of the recordings of this folder, written by make_mpeg1_system.sh.",
    "# Lines, fields separated by single spaces:",
    "#   file <name> size <bytes>",
    "#   stream <name> <video|audio> size <bytes> fnv1a64 <0x + 16 hex digits>",
    "#       the stream as ffmpeg's demuxer extracts it (stream copy; video",
    "#       -f mpeg2video, MPEG audio -f mp2). FNV-1a 64:",
    "#       h = 0xcbf29ce484222325, per byte h = (h ^ byte) * 0x100000001b3 mod 2^64.",
    "#   probe <name> <what ffprobe reads of one stream, as its compact output prints it>",
    "#   base <name> <pts>: the 90 kHz PTS of the packet ffprobe lists first in",
    "#       file order, the first stamp of the file",
    "#   pts <name> <video|audio> <pts>...: the 90 kHz PTS of every packet",
    "#       ffprobe lists for the stream (frames, as its parsers cut them)",
]
for name in ("mpeg1_system.mpg", "mpeg2_twin.vob", "mpeg1_video.mpg"):
    lines.append("file %s size %d" % (name, len(open(name, "rb").read())))
    for kind in ("video", "audio"):
        try:
            data = open("%s.%s" % (name, kind), "rb").read()
        except FileNotFoundError:
            continue
        lines.append("stream %s %s size %d fnv1a64 0x%016x" % (name, kind, len(data), fnv(data)))
    for row in open(name + ".streams"):
        if row.strip():
            lines.append("probe %s %s" % (name, row.strip()))
    packets = []
    for row in open(name + ".packets"):
        fields = row.strip().rstrip(",").split(",")
        if len(fields) < 3 or fields[1] == "N/A" or fields[2] == "N/A":
            continue
        packets.append((fields[0], int(fields[1]), int(fields[2])))
    stamped = [p for p in packets if p[2] >= 0]
    lines.append("base %s %d" % (name, min(stamped, key=lambda p: p[2])[1]))
    for kind in ("video", "audio"):
        pts = [str(p[1]) for p in packets if p[0] == kind]
        if pts:
            lines.append("pts %s %s %s" % (name, kind, " ".join(pts)))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
