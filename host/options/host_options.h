// The command line of qor-timeshift, parsed into one record. Parsing knows
// nothing of files or modules: it checks only the shape of the options, so
// that every command sees values that are already in range.
#pragma once

#include <string>
#include <vector>

// What the command line asks for.
enum HostCommand {
  HOST_COMMAND_NONE = 0,  // nothing (a usage error)
  HOST_COMMAND_HELP,
  HOST_COMMAND_VERSION,
  HOST_COMMAND_PROBE,
  HOST_COMMAND_DEMUX,
  HOST_COMMAND_PLAY,
  HOST_COMMAND_IFO,
  HOST_COMMAND_PAGE,
  HOST_COMMAND_INFO,
  HOST_COMMAND_DEMO,
};

// One --pick LIST=INDEX of the page command.
struct PagePick {
  std::string list;  // the list's label as the page shows it: AC3, LPCM or Subtitle
  int index = 0;     // the entry to pick, 0 = the first
};

// A sub-stream the user chose with --ac3, --dts, --lpcm or --sub.
struct SubstreamChoice {
  bool given = false;    // the option was on the command line
  std::vector<int> ids;  // every id asked for, in order, each once ({255} for "--sub off")
  // The first sub-stream id (the one the filter's own pin takes); 255 for
  // "--sub off", 0 when not given.
  int First() const { return ids.empty() ? 0 : ids.front(); }
};

struct HostOptions {
  HostCommand command = HOST_COMMAND_NONE;  // the command to run
  std::string modulePath;                   // --module; empty: look next to the program, then where it is installed
  std::string input;                        // FILE (probe, demux, page) or IFO (ifo)
  std::string ifoPath;                      // --ifo; empty: none
  int programChain = 0;                     // --pgc N as the 0-based index the control interface takes
  bool programChainGiven = false;           // --pgc was on the command line
  bool json = false;                        // --json
  bool scan = false;                        // --scan: probe reads the whole file
  bool types = false;                       // --types: probe lists the pins' media types
  std::string outputDir;                    // -o DIR, or "-" for standard output
  std::vector<std::string> pins;            // --pin NAME|INDEX, in command-line order; empty: every pin
  double seekSeconds = 0;                   // --seek
  bool seekGiven = false;                   // --seek was on the command line
  bool follow = false;                      // --follow
  double idleExitSeconds = 1.0;             // --idle-exit
  bool idleExitGiven = false;               // --idle-exit was on the command line
  SubstreamChoice ac3;                      // --ac3 ID
  SubstreamChoice dts;                      // --dts ID
  SubstreamChoice lpcm;                     // --lpcm ID
  SubstreamChoice subpicture;               // --sub ID|off
  bool pes = false;                         // --pes
  bool raw = false;                         // --raw: subpictures as raw units, not VobSub
  bool discard = false;                     // --discard
  bool quiet = false;                       // --quiet
  std::vector<PagePick> picks;              // --pick LIST=INDEX, in order
  std::vector<std::string> player;          // play: the player's command line (PLAYER, or all after --);
                                            // empty: the first of ffplay and mpv on PATH
};

// What parsing found: options, or the one-line reason why not.
struct HostOptionsResult {
  bool ok = false;      // the options are usable
  std::string error;    // when not ok: what is wrong, one line without the program name
  HostOptions options;  // when ok
};

// Parses argv[1..argc-1]. Global options (--module) come before the
// command; a command's options and its operand may come in any order after
// it.
HostOptionsResult ParseHostOptions(int argc, const char* const* argv);
HostOptionsResult ParseHostOptions(const std::vector<std::string>& args);

// The name of a command as typed, for messages.
const char* HostCommandName(HostCommand command);
