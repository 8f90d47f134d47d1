#!/bin/sh
# Makes the recordings of this folder with a real encoder and muxer, as
# recordings come from recorders and authoring tools, and writes
# reference.txt: what ffprobe and ffmpeg's demuxer make of each.
#
#   dvd_cut.vob    a DVD-style recording (ffmpeg -f dvd: every sequence
#                  header starts a PES payload) cut at a pack boundary in the
#                  middle of a GOP, so its first MPEG audio packet starts in
#                  the middle of a frame
#   plain_cut.vob  a plain program stream (ffmpeg -f vob, which aligns only
#                  its first sequence header) cut the same way: every
#                  sequence header in it lies inside a payload
#   lpcm24.vob     video and 24-bit stereo DVD LPCM
#   radio.vob      MPEG audio alone: no video, no subpictures
#
# Each file is cut to whole 65,536-byte buffers, the last pack replaced by a
# padding pack (the filter never delivers the bytes after the last whole
# buffer of a finished file, and a packet is complete only with four bytes
# after it). Needs ffmpeg and python3; the tests need neither.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# --- Sources --------------------------------------------------------------
# Six seconds of 352x288 video (GOP 12, two B-frames) and a mono 128 kbit/s
# layer II tone, muxed both ways.
av="-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 6
    -c:v mpeg2video -b:v 600k -g 12 -bf 2 -c:a mp2 -b:a 128k -ac 1"
ff $av -f dvd dvd_src.vob
ff $av -f vob plain_src.vob
ff -f lavfi -i testsrc=size=176x144:rate=25 \
   -f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=48000 \
   -t 0.4 -filter_complex "[1][2]amerge=inputs=2[a]" -map 0:v -map "[a]" \
   -c:v mpeg2video -b:v 300k -g 12 -c:a pcm_dvd -sample_fmt s32 -f dvd lpcm_src.vob
ff -f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=48000 \
   -t 12 -filter_complex "[0][1]amerge=inputs=2" -c:a mp2 -b:a 192k -f vob radio_src.vob

# --- Cuts -------------------------------------------------------------------
# cut SOURCE TARGET FIRST_PACK BUFFERS: BUFFERS x 65,536 bytes from pack
# FIRST_PACK on, the last pack replaced by a padding pack with the same pack
# header.
cut() {
  python3 - "$@" <<'PY'
import sys
src, dst, first, buffers = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(src, "rb").read()[first * 2048:]
size = buffers * 65536
if len(data) < size:
    sys.exit("%s: %d bytes from pack %d, %d wanted" % (src, len(data), first, size))
data = data[:size - 2048]
last = data[-2048:]
if last[:4] != b"\x00\x00\x01\xba":
    sys.exit("%s: no pack header where a pack should start" % src)
header = last[:14 + (last[13] & 0x07)]
fill = 2048 - len(header) - 6
open(dst, "wb").write(data + header + b"\x00\x00\x01\xbe" + bytes([fill >> 8, fill & 0xFF]) + b"\xff" * fill)
PY
}
# Pack 70 of the DVD recording lies 1.1 s in, seven packs into a GOP: its
# first audio packet starts mid-frame, its first sequence header is 38,946
# bytes in. Pack 45 of the plain one is as far into a GOP, with its first
# sequence header 33,580 bytes in.
cut dvd_src.vob dvd_cut.vob 70 3
cut plain_src.vob plain_cut.vob 45 3
cut lpcm_src.vob lpcm24.vob 0 2
cut radio_src.vob radio.vob 0 4
for f in dvd_cut plain_cut lpcm24 radio; do cp "$f.vob" "$here/$f.vob"; done

# --- Reference ----------------------------------------------------------------
# Each stream as ffmpeg's demuxer extracts it (stream copy; -f data writes
# each packet's bytes as the demuxer hands them over), and the stream's
# parameters as ffprobe reads them from the bitstream.
fx() { ffmpeg -hide_banner -loglevel fatal -y "$@"; }
for f in dvd_cut plain_cut lpcm24; do fx -i "$f.vob" -map 0:v:0 -c copy -f mpeg2video "$f.video"; done
for f in dvd_cut plain_cut radio; do fx -i "$f.vob" -map 0:a:0 -c copy -f mp2 "$f.audio"; done
# The demuxer hands each LPCM packet over with the three bytes of the LPCM
# header that follow the sub-stream id, frame count and pointer; the filter
# delivers the samples without them, so the reference cuts them off.
fx -i lpcm24.vob -map 0:a:0 -c copy -f data lpcm24.packets
ffprobe -hide_banner -loglevel fatal -of csv=p=0 -select_streams a:0 -show_entries packet=size lpcm24.vob \
  > lpcm24.sizes
python3 - <<'PY'
data = open("lpcm24.packets", "rb").read()
out, at = b"", 0
for line in open("lpcm24.sizes"):
    size = int(line.strip().rstrip(","))
    out += data[at + 3:at + size]
    at += size
assert at == len(data)
open("lpcm24.audio", "wb").write(out)
PY
for f in dvd_cut plain_cut lpcm24 radio; do
  ffprobe -hide_banner -loglevel fatal -of compact=p=0 \
    -show_entries stream=id,codec_name,width,height,sample_rate,channels,bits_per_raw_sample "$f.vob" \
    | sort > "$f.streams"
done
python3 - "$here/reference.txt" <<'PY'
import sys

def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h

lines = [
    "# Reference of the recordings of this folder, written by make_streams.sh.",
    "# Lines, fields separated by single spaces:",
    "#   file <name> size <bytes>",
    "#   stream <name> <video|audio> size <bytes> fnv1a64 <0x + 16 hex digits>",
    "#       the stream as ffmpeg's demuxer extracts it (stream copy; video",
    "#       -f mpeg2video, MPEG audio -f mp2, LPCM -f data). FNV-1a 64:",
    "#       h = 0xcbf29ce484222325, per byte h = (h ^ byte) * 0x100000001b3 mod 2^64.",
    "#       For LPCM, the samples alone: ffmpeg's packets without the three",
    "#       LPCM header bytes each begins with.",
    "#   probe <name> <what ffprobe reads of one stream, as its compact output prints it>",
]
for name in ("dvd_cut", "plain_cut", "lpcm24", "radio"):
    lines.append("file %s.vob size %d" % (name, len(open(name + ".vob", "rb").read())))
    for kind in ("video", "audio"):
        try:
            data = open("%s.%s" % (name, kind), "rb").read()
        except FileNotFoundError:
            continue
        lines.append("stream %s %s size %d fnv1a64 0x%016x" % (name, kind, len(data), fnv(data)))
    for row in open(name + ".streams"):
        if row.strip():
            lines.append("probe %s %s" % (name, row.strip()))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
