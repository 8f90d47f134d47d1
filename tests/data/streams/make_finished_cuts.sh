#!/bin/sh
# Cuts recordings of this folder and of ../recording short in the middle of
# a packet, as a recorder that is stopped leaves its file, and writes
# finished_cuts.txt: what ffmpeg's demuxer extracts from each cut file. The
# tests make the same cuts from the committed recordings (the first N bytes)
# and compare what the filter delivers, told that the recording is
# finished, with these. Needs ffmpeg and python3; the tests need neither.
#
#   cut <name> <recording> <bytes>: the first <bytes> of <recording>
#   (relative to tests/data), and where the cut falls.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# name recording bytes what
cuts="dvd_video streams/dvd_cut.vob 150001 483_bytes_into_a_video_packet
dvd_audio streams/dvd_cut.vob 152617 1051_bytes_into_an_MPEG_audio_packet
dvd_header streams/dvd_cut.vob 149526 8_bytes_into_a_video_packet:_its_header_is_cut
plain_audio streams/plain_cut.vob 125555 613_bytes_into_an_MPEG_audio_packet
plain_video streams/plain_cut.vob 154321 689_bytes_into_a_video_packet
ac3 recording/recording.vob 181238 1000_bytes_into_an_AC-3_packet"

fx() { ffmpeg -nostdin -hide_banner -loglevel fatal -y "$@"; }
echo "$cuts" | while read -r name recording bytes what; do
  head -c "$bytes" "$data/$recording" > "$name.vob"
  fx -i "$name.vob" -map 0:v:0 -c copy -f mpeg2video "$name.video"
  fx -i "$name.vob" -map 0:a:0 -c copy -f mp2 "$name.audio" 2>/dev/null || true
  # recording.vob: AC-3 is its first audio stream.
  if [ "$name" = ac3 ]; then
    rm -f "$name.audio"
    fx -i "$name.vob" -map 0:a:0 -c copy -f ac3 "$name.ac3"
    fx -i "$name.vob" -map 0:a:1 -c copy -f mp2 "$name.audio"
  fi
done
python3 - "$here/finished_cuts.txt" "$cuts" <<'PY'
import os, sys

def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h

lines = [
    "# Recordings cut in the middle of a packet, written by make_finished_cuts.sh.",
    "#   cut <name> <recording under tests/data> <bytes kept> <where the cut falls>",
    "#   stream <name> <video|audio|ac3> size <bytes> fnv1a64 <0x + 16 hex digits>",
    "#       the stream as ffmpeg's demuxer extracts it from the cut file (stream",
    "#       copy: -f mpeg2video, -f mp2, -f ac3), FNV-1a 64 as in reference.txt.",
]
for row in sys.argv[2].splitlines():
    name, recording, size, what = row.split()
    lines.append("cut %s %s %s %s" % (name, recording, size, what.replace("_", " ")))
    for kind in ("video", "audio", "ac3"):
        if not os.path.exists("%s.%s" % (name, kind)):
            continue
        data = open("%s.%s" % (name, kind), "rb").read()
        lines.append("stream %s %s size %d fnv1a64 0x%016x" % (name, kind, len(data), fnv(data)))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
