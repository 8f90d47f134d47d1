#!/bin/sh
# Makes the small real recordings the probe, page and VobSub tests read,
# each with a real encoder, muxer and subtitle tool, and prints what
# ffprobe says of each (the tests compare the program's facts with those):
#   two_languages.vob  3 s DVD mux: MPEG-2 video 720x576 4:3 25 fps, AC-3
#                      stereo 192 kbit/s 0xBD/0x80 and AC-3 5.1 448 kbit/s
#                      0xBD/0x81, subtitles 0xBD/0x20 from 0.2 s and
#                      0xBD/0x21 from 2.2 s on, beyond the probe window.
#   lpcm.vob           1.5 s DVD mux: MPEG-2 video, LPCM 16-bit stereo
#                      0xBD/0xA0 and LPCM 16-bit mono 0xBD/0xA1.
#   plain.mpg          2 s plain program stream (not DVD): MPEG-2 video
#                      16:9 and MPEG-1 layer II mono 0xC0.
#   mpeg1.mpg          2 s program stream with MPEG-1 video 352x288 (which
#                      the filter has no pin for) and layer II stereo.
# Needs ffmpeg, spumux (dvdauthor) and fonts-dejavu-core; the tests need
# none of them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VIDEO_FORMAT=PAL
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

ff -f lavfi -i testsrc2=size=720x576:rate=25:duration=3 \
   -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 \
   -f lavfi -i sine=frequency=660:sample_rate=48000:duration=3 \
   -map 0:v -map 1:a -map 2:a \
   -c:v mpeg2video -b:v 600k -maxrate 1500k -bufsize 1835k -g 12 -aspect 4:3 \
   -c:a:0 ac3 -ac:a:0 2 -b:a:0 192k -c:a:1 ac3 -ac:a:1 6 -b:a:1 448k \
   -f dvd av.mpg
subimage() {  # name text y
  ff -f lavfi -i color=c=black:s=720x576 -frames:v 1 \
     -vf "drawtext=fontfile=$font:text='$2':fontsize=44:fontcolor=white:x=(w-tw)/2:y=$3,lutrgb=r='if(gt(val,127),255,0)':g='if(gt(val,127),255,0)':b='if(gt(val,127),255,0)'" \
     -pix_fmt rgb24 "$1.png"
}
subimage en1 'One' 470
subimage en2 'Two' 470
subimage de1 'Eins' 60
cat > en.xml <<'XML'
<subpictures><stream>
  <spu start="00:00:00.20" end="00:00:01.20" image="en1.png" transparent="000000"/>
  <spu start="00:00:01.50" end="00:00:02.50" image="en2.png" transparent="000000"/>
</stream></subpictures>
XML
cat > de.xml <<'XML'
<subpictures><stream>
  <spu start="00:00:02.20" end="00:00:02.90" image="de1.png" transparent="000000"/>
</stream></subpictures>
XML
spumux -s 0 en.xml < av.mpg > av_en.mpg 2>/dev/null
spumux -s 1 de.xml < av_en.mpg > "$here/two_languages.vob" 2>/dev/null

ff -f lavfi -i testsrc2=size=720x576:rate=25:duration=1.5 \
   -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.5 \
   -f lavfi -i sine=frequency=660:sample_rate=48000:duration=1.5 \
   -map 0:v -map 1:a -map 2:a \
   -c:v mpeg2video -b:v 400k -g 12 \
   -c:a pcm_dvd -ac:a:0 2 -ac:a:1 1 \
   -f dvd "$here/lpcm.vob"

ff -f lavfi -i testsrc2=size=720x576:rate=25:duration=2 \
   -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 \
   -c:v mpeg2video -b:v 800k -g 12 -aspect 16:9 -c:a mp2 -ac 1 -b:a 128k \
   -f vob "$here/plain.mpg"

ff -f lavfi -i testsrc2=size=352x288:rate=25:duration=2 \
   -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 \
   -c:v mpeg1video -b:v 500k -g 12 -c:a mp2 -ac 2 -b:a 192k \
   -f vob "$here/mpeg1.mpg"

for f in two_languages.vob lpcm.vob plain.mpg mpeg1.mpg; do
  echo "== $f"
  ffprobe -v error -show_entries stream=index,id,codec_name,width,height,display_aspect_ratio,r_frame_rate,channels,channel_layout,sample_rate,bits_per_raw_sample,bit_rate \
    -of compact=p=0 "$here/$f"
done
