#!/bin/sh
# Makes tone.mp2: two seconds of a 440 Hz tone as an MPEG-1 Layer II
# elementary stream (48 kHz, stereo, 192 kbit/s: 84 frames of 576 bytes,
# 1,152 samples each), the input of the Windows tests that feed the system's
# MPEG audio decoder directly. Needs ffmpeg; the committed tests do not.
set -e
cd "$(dirname "$0")"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 \
  -ac 2 -c:a mp2 -b:a 192k -f mp2 tone.mp2
