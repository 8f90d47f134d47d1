#!/bin/sh
# Makes the two VTS IFO fixtures of this folder with a DVD authoring tool:
#   vts_ac3.ifo        PAL 4:3, one chain; audio AC-3 5.1 English, AC-3
#                      stereo German; no subpicture
#   vts_mpeg_subs.ifo  PAL 16:9 (no pan&scan), two chains; audio MPEG-1
#                      layer II stereo French, LPCM stereo 96 kHz English;
#                      subpictures English, French
#   vts_recording.ifo  the title set of ../recording/recording.vob (AC-3,
#                      MPEG-1 layer II and LPCM, each the muxer's stream 0 of
#                      its coding) authored as three program chains
# Needs ffmpeg, dvdauthor and spumux (apt-get install -y ffmpeg dvdauthor).
# Only the IFO files are kept; the one-second VOBs are thrown away.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VIDEO_FORMAT=PAL

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# --- vts_ac3.ifo ----------------------------------------------------------
ff -f lavfi -i testsrc=size=720x576:rate=25:duration=1 \
   -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 \
   -f lavfi -i sine=frequency=660:sample_rate=48000:duration=1 \
   -map 0:v -map 1:a -map 2:a \
   -c:v mpeg2video -b:v 2M -aspect 4:3 -g 12 \
   -c:a:0 ac3 -ac:a:0 6 -b:a:0 384k \
   -c:a:1 ac3 -ac:a:1 2 -b:a:1 192k \
   -f dvd a.mpg
cat > a.xml <<'XML'
<dvdauthor dest="a">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <audio lang="en"/>
      <audio lang="de"/>
      <pgc><vob file="a.mpg"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
dvdauthor -x a.xml >/dev/null 2>&1
cp a/VIDEO_TS/VTS_01_0.IFO "$here/vts_ac3.ifo"

# --- vts_mpeg_subs.ifo -----------------------------------------------------
ff -f lavfi -i testsrc=size=720x576:rate=25:duration=1 \
   -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 \
   -f lavfi -i sine=frequency=660:sample_rate=96000:duration=1 \
   -map 0:v -map 1:a -map 2:a \
   -c:v mpeg2video -b:v 2M -aspect 16:9 -g 12 \
   -c:a:0 mp2 -ac:a:0 2 -b:a:0 192k \
   -c:a:1 pcm_dvd -ac:a:1 2 -ar:a:1 96000 \
   -f dvd b.mpg
ff -f lavfi -i "color=c=black:s=720x576,drawbox=x=100:y=450:w=300:h=40:color=white:t=fill" \
   -frames:v 1 -pix_fmt rgb24 sub.png
for n in 0 1; do
  cat > sub$n.xml <<XML
<subpictures>
  <stream>
    <spu start="00:00:00.10" end="00:00:00.90" image="sub.png" transparent="000000"/>
  </stream>
</subpictures>
XML
done
spumux -s 0 sub0.xml < b.mpg > b0.mpg 2>/dev/null
spumux -s 1 sub1.xml < b0.mpg > b1.mpg 2>/dev/null
cat > b.xml <<'XML'
<dvdauthor dest="b">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal" aspect="16:9" widescreen="nopanscan"/>
      <audio lang="fr"/>
      <audio lang="en"/>
      <subpicture lang="en"/>
      <subpicture lang="fr"/>
      <pgc><vob file="b1.mpg"/></pgc>
      <pgc><vob file="b1.mpg"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
dvdauthor -x b.xml >/dev/null 2>&1
cp b/VIDEO_TS/VTS_01_0.IFO "$here/vts_mpeg_subs.ifo"

# --- vts_recording.ifo ------------------------------------------------------
# The committed recording as it is; the authoring tool numbers its audio
# streams per coding, so all three are stream 0.
cat > r.xml <<XML
<dvdauthor dest="r">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <audio lang="en"/>
      <audio lang="fr"/>
      <audio lang="de"/>
      <pgc><vob file="$here/../recording/recording.vob"/></pgc>
      <pgc><vob file="$here/../recording/recording.vob"/></pgc>
      <pgc><vob file="$here/../recording/recording.vob"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
dvdauthor -x r.xml >/dev/null 2>&1
cp r/VIDEO_TS/VTS_01_0.IFO "$here/vts_recording.ifo"
