/*
 * Holds the program's help as two string constants and joins them on request. The synopsis stands
 * alone after a usage error and also opens the full help, so a change to it shows in both places.
 * The texts are plain literals that nothing here derives from the option parser or the filter: a
 * new option, range or time limit has to be entered by hand.
 */
#include "host/usage_text.h"

namespace {

// Adjacent literals join into one string, so each line needs its own \n, and a line without it
// would run into the next. The spaces that open the later lines align them under the first
// command, behind the width of "usage: ". An option added to a command belongs here and, with its
// explanation, in kDetails below. demo is the one command listed without --module.
const char kSynopsis[] =
    "usage: qor-timeshift [--module PATH] probe FILE [--ifo IFO] [--pgc N] [--json]\n"
    "       qor-timeshift [--module PATH] demux FILE -o DIR|- [--pin NAME] [--seek SECONDS] [--follow]\n"
    "                     [--idle-exit SECONDS] [--ifo IFO] [--pgc N] [--ac3 ID] [--lpcm ID] [--sub ID|off]\n"
    "                     [--pes] [--discard] [--quiet] [--json]\n"
    "       qor-timeshift [--module PATH] ifo IFO [--pgc N] [--json]\n"
    "       qor-timeshift [--module PATH] page FILE [--ifo IFO] [--pgc N] [--pick LIST=INDEX ...]\n"
    "       qor-timeshift [--module PATH] info\n"
    "       qor-timeshift demo\n"
    "       qor-timeshift --help | --version\n";

// The leading \n makes the blank line between the synopsis and this text. Numbers here repeat
// behaviour set elsewhere and must move with it: the 256 KiB, the 5 s and the id ranges, such as
// 0x80-0x87 for eight AC-3 sub-streams and 0x20-0x3F for thirty-two subpictures. Counting differs
// by option: --pgc starts from 1, --pick from 0. The subtitle pin is called Subpicture but the
// page's list Subtitle, so the names are not interchangeable. The signal statuses follow the
// shell's 128 plus signal number: SIGINT is 2, giving 130, and SIGTERM 15, giving 143.
const char kDetails[] =
    "\n"
    "Plays MPEG-2 program-stream recordings (DVD or PVR style) through the Qor MPEG TimeShift\n"
    "filter module, also while they are still being written.\n"
    "\n"
    "Commands:\n"
    "  probe   connect FILE and list the output pins, their media types and the selected sub-streams\n"
    "  demux   write each output pin's elementary stream to DIR/NN-Name.EXT and a line per sample\n"
    "          to DIR/NN-Name.tsv (EXT: m2v, mpa, ac3, lpcm, sub, or pes); -o - writes one MPEG-2\n"
    "          program stream to standard output, for a player (demux REC -o - | ffplay -): the\n"
    "          video, one audio (the one --ac3/--lpcm chose, else the first) and, with --sub, the\n"
    "          subtitles, or the pins --pin names; with one --pin, that pin's bare stream\n"
    "  ifo     load a DVD VTS IFO file into a filter and show its stream table and the page's lists\n"
    "  page    show the filter's property page as text; --pick picks a list entry as a user would\n"
    "  info    the module's version information and what it registers\n"
    "  demo    record the bundled sample into a temporary file while playing it time-shifted\n"
    "\n"
    "Options:\n"
    "  --module PATH      the filter module to load (default: next to this program, then\n"
    "                     PREFIX/lib/qor-timeshift)\n"
    "  --ifo IFO          load stream names from a DVD VTS IFO file before connecting, so that the\n"
    "                     streams it lists get pins even when the first 256 KiB do not show them\n"
    "  --pgc N            the IFO's program chain, from 1 (default 1)\n"
    "  --json             print the result as one JSON object\n"
    "  -o DIR|-           output folder (made if missing), or - for standard output\n"
    "  --pin NAME|INDEX   demux only this pin (repeatable); names: Video Audio AC3 LPCM Subpicture\n"
    "  --seek SECONDS     start at this stream time (a seek by time through the filter); every\n"
    "                     stream starts at its first picture or frame from there; a time beyond\n"
    "                     the data lands at the live edge, where a growing file goes on\n"
    "  --follow           never end by itself: follow the recording until SIGINT or SIGTERM\n"
    "  --idle-exit SECS   end once everything is played and the file has not grown for SECS,\n"
    "                     whether or not a writer has it open; 0 takes the file as finished\n"
    "  --ac3 ID           the AC-3 sub-stream (0x80-0x87) the AC3 pin carries\n"
    "  --lpcm ID          the LPCM sub-stream (0xA0-0xA7) the LPCM pin carries\n"
    "  --sub ID|off       the subpicture sub-stream (0x20-0x3F), or off\n"
    "  --pes              connect private-stream pins with whole PES packets where offered\n"
    "  --discard          count the samples instead of writing them (for measurements)\n"
    "  --quiet            no progress line\n"
    "  --pick LIST=INDEX  page: pick entry INDEX (from 0) of list AC3, LPCM or Subtitle\n"
    "\n"
    "When a run ends: demux plays a recording to its end and ends once it is finished, that\n"
    "is once no process holds the file open for writing (a read lease tells; a recorder that\n"
    "pauses keeps its file open, so the run goes on). Where no lease can be had (a file of\n"
    "another user, a file system without leases) it ends once the file has also not grown\n"
    "for 5 s. A writer that opens and closes the file for every piece looks finished between\n"
    "two pieces: use --idle-exit or --follow for it. The summary says why the run ended.\n"
    "\n"
    "Exit status:\n"
    "  0    done (also: --follow stopped by SIGINT or SIGTERM, or a player closed standard output)\n"
    "  1    failed, or nothing to play (the line on standard error says why)\n"
    "  2    bad command line\n"
    "  130  interrupted by SIGINT (Ctrl-C) before the run ended by itself\n"
    "  143  interrupted by SIGTERM before the run ended by itself\n";

}  // namespace

// Each call builds a new string, so the caller may change or keep it.
std::string UsageText() { return kSynopsis; }

// One side must be a std::string, since two character arrays cannot be added.
std::string HelpText() { return std::string(kSynopsis) + kDetails; }

// QOR_HOST_VERSION has to expand to text that a std::string can append, not to a bare number. The
// closing newline is part of the result, as in the other two texts.
std::string VersionText() { return std::string("qor-timeshift ") + QOR_HOST_VERSION + "\n"; }
