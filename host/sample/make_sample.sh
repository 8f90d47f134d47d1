#!/bin/sh
# Makes the sample recording that qor-timeshift plays in its demo, with a
# real encoder, muxer and DVD authoring tools:
#   sample.vob  20 s DVD-style program stream (navigation packs, 2048-byte
#               packs, every sequence header at the start of a PES payload):
#               MPEG-2 video 720x576 PAL 25 fps, GOP 12, a moving test
#               picture; AC-3 5.1 English (440 Hz) 0xBD/0x80, AC-3 stereo
#               German (660 Hz) 0xBD/0x81; MPEG-1 layer II stereo (880 Hz)
#               0xC0; subpictures English 0xBD/0x20 and German 0xBD/0x21,
#               three subtitles each with images of their own. Padding packs
#               bring its size to a multiple of 65,536 bytes, so that a
#               reader of whole 64 KiB buffers delivers every byte.
#   sample.ifo  the VTS IFO (VTS_01_0.IFO) the authoring tool wrote for it.
#   reference.txt  what a separate demuxer extracts from sample.vob: each
#               elementary stream's size and FNV-1a 64-bit checksum, the
#               first and last video PTS, and what sample.ifo lists.
# Needs ffmpeg, dvdauthor (with spumux), fonts-dejavu-core and python3
# (apt-get install -y ffmpeg dvdauthor fonts-dejavu-core); the host and its
# tests need none of them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VIDEO_FORMAT=PAL
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# --- Audio and video, DVD mux -----------------------------------------------
ff -f lavfi -i testsrc2=size=720x576:rate=25:duration=20 \
   -f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 \
   -f lavfi -i sine=frequency=660:sample_rate=48000:duration=20 \
   -f lavfi -i sine=frequency=880:sample_rate=48000:duration=20 \
   -map 0:v -map 1:a -map 2:a -map 3:a \
   -c:v mpeg2video -b:v 1100k -maxrate 2500k -bufsize 1835k -g 12 -bf 2 -aspect 4:3 \
   -c:a:0 ac3 -ac:a:0 6 -b:a:0 384k \
   -c:a:1 ac3 -ac:a:1 2 -b:a:1 192k \
   -c:a:2 mp2 -ac:a:2 2 -b:a:2 192k \
   -f dvd av.mpg

# --- Audio stream numbers ----------------------------------------------------
# A DVD numbers its audio streams 0-7 across codings: AC-3 n is 0x80 + n and
# MPEG audio n is 0xC0 + n, and no two streams share a number. The muxer
# counts each coding from 0, so the MPEG stream would collide with AC-3
# stream 0 and the authoring tool would list three streams under numbers
# 0, 0 and 1. Renumber it to stream 2 (0xC2), in its PES packets and in the
# system headers, walking the packs so that no payload byte is touched.
python3 - av.mpg <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
renamed = 0
pos = 0
while pos + 14 <= len(data):
    if data[pos:pos + 4] != b"\x00\x00\x01\xba":
        sys.exit("no pack header at %d" % pos)
    # MPEG-2 pack header: 14 bytes, then pack_stuffing_length (3 bits) bytes.
    at = pos + 14 + (data[pos + 13] & 0x07)
    end = pos + 2048
    while at + 6 <= end and data[at:at + 3] == b"\x00\x00\x01" and data[at + 3] >= 0xBB:
        length = (data[at + 4] << 8) | data[at + 5]
        if data[at + 3] == 0xBB:
            # System header: 6 fixed bytes after the length, then 3-byte
            # entries that start with a stream id.
            for e in range(at + 12, at + 6 + length, 3):
                if data[e] == 0xC0:
                    data[e] = 0xC2
        elif data[at + 3] == 0xC0:
            data[at + 3] = 0xC2
            renamed += 1
        at += 6 + length
    pos = end
if pos != len(data) or renamed == 0:
    sys.exit("unexpected mux: %d of %d bytes walked, %d packets" % (pos, len(data), renamed))
open(path, "wb").write(data)
PY

# --- Subpictures: three subtitles per language, two colours each -----------
# Text on black, cut to pure black and white so that the image keeps within
# the four colours a subpicture can show; black is transparent.
subimage() {  # name text y
  ff -f lavfi -i color=c=black:s=720x576 -frames:v 1 \
     -vf "drawtext=fontfile=$font:text='$2':fontsize=44:fontcolor=white:x=(w-tw)/2:y=$3,lutrgb=r='if(gt(val,127),255,0)':g='if(gt(val,127),255,0)':b='if(gt(val,127),255,0)'" \
     -pix_fmt rgb24 "$1.png"
}
subimage en1 'One - the first line' 470
subimage en2 'Two - a second line' 470
subimage en3 'Three - the last line' 470
subimage de1 'Eins - die erste Zeile' 60
subimage de2 'Zwei - die zweite Zeile' 60
subimage de3 'Drei - die letzte Zeile' 60
spu() {  # lang start1 end1 start2 end2 start3 end3
  cat <<XML
<subpictures>
  <stream>
    <spu start="$2" end="$3" image="${1}1.png" transparent="000000"/>
    <spu start="$4" end="$5" image="${1}2.png" transparent="000000"/>
    <spu start="$6" end="$7" image="${1}3.png" transparent="000000"/>
  </stream>
</subpictures>
XML
}
spu en 00:00:00.00 00:00:03.00 00:00:06.00 00:00:09.00 00:00:12.00 00:00:15.00 > en.xml
spu de 00:00:02.00 00:00:05.00 00:00:08.50 00:00:11.50 00:00:14.00 00:00:18.00 > de.xml
spumux -s 0 en.xml < av.mpg > av_en.mpg 2>/dev/null
spumux -s 1 de.xml < av_en.mpg > av_en_de.mpg 2>/dev/null

# --- Authoring: the VOB and its VTS IFO -------------------------------------
cat > dvd.xml <<'XML'
<dvdauthor dest="dvd">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <audio lang="en"/>
      <audio lang="de"/>
      <audio lang="fr"/>
      <subpicture lang="en"/>
      <subpicture lang="de"/>
      <pgc><vob file="av_en_de.mpg"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
dvdauthor -x dvd.xml >dvdauthor.log 2>&1 || { cat dvdauthor.log; exit 1; }
cp dvd/VIDEO_TS/VTS_01_0.IFO "$here/sample.ifo"
cp dvd/VIDEO_TS/VTS_01_1.VOB authored.vob

# --- Padding to whole 64 KiB buffers -----------------------------------------
# Copies of the last pack header, each followed by one padding packet that
# fills the 2048-byte sector, until the size is a multiple of 65,536.
python3 - authored.vob sample.vob <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
if len(data) % 2048 or data[-2048:-2044] != b"\x00\x00\x01\xba":
    sys.exit("the authored VOB does not end with a whole pack")
last = data[-2048:]
header = last[:14 + (last[13] & 0x07)]
fill = 2048 - len(header) - 6
pack = header + b"\x00\x00\x01\xbe" + bytes([fill >> 8, fill & 0xFF]) + b"\xff" * fill
count = (-len(data) // 2048) % 32
open(sys.argv[2], "wb").write(data + pack * count)
PY
cp sample.vob "$here/sample.vob"

# --- References ---------------------------------------------------------------
# Each elementary stream as ffmpeg's demuxer extracts it, from the padded
# file and from the authored one: the padding must change nothing.
# ffmpeg's AC-3 parser stamps two frames per stream with the time of the
# frame after them (frames that run across two packets); the muxer then
# reports a non-monotonic DTS but writes every frame, so only fatal
# messages are shown here. The sizes prove it: 20 s of AC-3 at
# 384 and 192 kbit/s are 960,000 and 480,000 bytes.
fx() { ffmpeg -hide_banner -loglevel fatal -y "$@"; }
extract() {  # vob prefix
  fx -i "$1" -map 0:v:0 -c copy -f mpeg2video "$2.e0"
  fx -i "$1" -map 0:a:0 -c copy -f ac3 "$2.80"
  fx -i "$1" -map 0:a:1 -c copy -f ac3 "$2.81"
  fx -i "$1" -map 0:a:2 -c copy -f mp2 "$2.c2"
  fx -i "$1" -map 0:s:0 -c copy -f data "$2.20"
  fx -i "$1" -map 0:s:1 -c copy -f data "$2.21"
}
extract sample.vob padded
extract authored.vob authored
for s in e0 80 81 c2 20 21; do
  cmp -s "padded.$s" "authored.$s" || { echo "padding changed stream $s" >&2; exit 1; }
done
ffprobe -hide_banner -loglevel error -of csv=p=0 \
  -show_entries stream=index,id,codec_name sample.vob > streams.csv
ffprobe -hide_banner -loglevel error -of csv=p=0 -select_streams v:0 \
  -show_entries packet=pts sample.vob > video_pts.csv

python3 - "$here/reference.txt" sample.vob "$here/sample.ifo" <<'PY'
import sys
out_path, vob_path, ifo_path = sys.argv[1:4]

def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h

# ffmpeg names a private-stream-1 sub-stream by its sub-stream id alone.
def pes_id(ffmpeg_id):
    v = int(ffmpeg_id, 16)
    return "0x%02X" % (v & 0xFF) if v >= 0x100 else "0xBD/0x%02X" % v

ffmpeg = {}
for line in open("streams.csv"):
    fields = [f for f in line.strip().split(",") if f]
    if len(fields) >= 3:
        ffmpeg[fields[1], pes_id(fields[2])] = int(fields[0])

lines = [
    "# Reference of sample.vob, written by make_sample.sh from what ffmpeg's",
    "# demuxer extracts (stream copy: video -f mpeg2video, AC-3 -f ac3, MPEG",
    "# audio -f mp2, subpictures -f data, which writes each packet's bytes).",
    "# Lines, fields separated by single spaces:",
    "#   file <name> size <bytes>",
    "#   stream <ffmpeg index> <PES stream id[/sub-stream id]> <codec> size <bytes> fnv1a64 <0x + 16 hex digits>",
    "#       the stream's payload bytes, concatenated; for private stream 1",
    "#       without the sub-stream id byte. FNV-1a 64: h = 0xcbf29ce484222325,",
    "#       per byte h = (h ^ byte) * 0x100000001b3 mod 2^64.",
    "#   video_pts first <90 kHz> last <90 kHz> min <90 kHz> max <90 kHz>",
    "#       PTS of the first and last stamped video packet in file order,",
    "#       and the smallest and largest of all.",
    "#   ifo audio <attribute index> stream <number> <coding> channels <n> lang <code>",
    "#   ifo subpicture <attribute index> stream <number> lang <code>",
    "#       what sample.ifo lists: the VTS attributes with the stream number",
    "#       that program chain 1 gives each (audio n travels as AC-3 0x80 + n",
    "#       or MPEG 0xC0 + n, subpicture n as 0x20 + n).",
]
vob = open(vob_path, "rb").read()
lines.append("file sample.vob size %d" % len(vob))
for codec, sid, suffix in (("mpeg2video", "0xE0", "e0"), ("ac3", "0xBD/0x80", "80"),
                           ("ac3", "0xBD/0x81", "81"), ("mp2", "0xC2", "c2"),
                           ("dvd_subtitle", "0xBD/0x20", "20"), ("dvd_subtitle", "0xBD/0x21", "21")):
    data = open("padded." + suffix, "rb").read()
    lines.append("stream %d %s %s size %d fnv1a64 0x%016x" % (ffmpeg[codec, sid], sid, codec, len(data), fnv(data)))

pts = [int(p.strip().rstrip(",")) for p in open("video_pts.csv") if p.strip().rstrip(",").isdigit()]
lines.append("video_pts first %d last %d min %d max %d" % (pts[0], pts[-1], min(pts), max(pts)))

ifo = open(ifo_path, "rb").read()
u16 = lambda at: (ifo[at] << 8) | ifo[at + 1]
u32 = lambda at: (u16(at) << 16) | u16(at + 2)
pgcit = u32(0xCC) * 2048
pgc = pgcit + u32(pgcit + 8 + 4)
codings = {0: "ac3", 2: "mpeg1", 3: "mpeg2ext", 4: "lpcm", 6: "dts"}
for k in range(u16(0x202)):
    attr = ifo[0x204 + 8 * k:0x20C + 8 * k]
    control = ifo[pgc + 0x0C + 2 * k]
    number = control & 0x07 if control & 0x80 else -1
    lines.append("ifo audio %d stream %d %s channels %d lang %s" % (
        k, number, codings.get(attr[0] >> 5, "?"), (attr[1] & 0x07) + 1, attr[2:4].decode("ascii")))
for k in range(u16(0x254)):
    attr = ifo[0x256 + 6 * k:0x25C + 6 * k]
    control = ifo[pgc + 0x1C + 4 * k]
    number = control & 0x1F if control & 0x80 else -1
    lines.append("ifo subpicture %d stream %d lang %s" % (k, number, attr[2:4].decode("ascii")))
open(out_path, "w").write("\n".join(lines) + "\n")
PY
