/*
 * Turns a command line into a HostOptions or a single error message. ParseHostOptions reads the
 * global options up to the command word, then that command's options and operands in one pass. Two
 * tables drive it: kCommands says which options a command takes, kOptions how each is written and
 * whether a value follows. ApplyOption checks and stores each option as it is met, and
 * CheckCombination runs last, because its rules need the whole line. The first error ends the
 * parse.
 */
#include "host/options/host_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "host/common/text_format.h"

namespace {

// The longest time the options take: 2^63 - 1 units of 100 ns, less a
// little, so that the conversion never rounds past it.
constexpr double kMaxSeconds = 922337203685.0;

// Options each command takes; a bit per option.
enum OptionBit : unsigned {
  // A bit serves both in the masks of kCommands and as a case in ApplyOption, so a new option
  // needs a bit here, a row in kOptions, a place in the masks of its commands and a case there.
  OPT_IFO = 1u << 0,
  OPT_PGC = 1u << 1,
  OPT_JSON = 1u << 2,
  OPT_OUTPUT = 1u << 3,
  OPT_PIN = 1u << 4,
  OPT_SEEK = 1u << 5,
  OPT_FOLLOW = 1u << 6,
  OPT_IDLE_EXIT = 1u << 7,
  OPT_AC3 = 1u << 8,
  OPT_LPCM = 1u << 9,
  OPT_SUB = 1u << 10,
  OPT_PES = 1u << 11,
  OPT_DISCARD = 1u << 12,
  OPT_QUIET = 1u << 13,
  OPT_PICK = 1u << 14,
  OPT_SCAN = 1u << 15,
  OPT_TYPES = 1u << 16,
  OPT_RAW = 1u << 17,
  OPT_DTS = 1u << 18,
};

struct CommandEntry {
  const char* name;     // as typed
  HostCommand command;  // what it means
  bool needsOperand;    // takes FILE or IFO
  const char* operand;  // its name in messages
  unsigned options;     // OptionBit mask
};

// A mask of 0 refuses every option except --help, which is handled before the mask is looked at.
const CommandEntry kCommands[] = {
    {"probe", HOST_COMMAND_PROBE, true, "FILE", OPT_IFO | OPT_PGC | OPT_JSON | OPT_SCAN | OPT_TYPES | OPT_QUIET},
    {"demux", HOST_COMMAND_DEMUX, true, "FILE",
     OPT_OUTPUT | OPT_PIN | OPT_SEEK | OPT_FOLLOW | OPT_IDLE_EXIT | OPT_IFO | OPT_PGC | OPT_AC3 | OPT_DTS | OPT_LPCM |
         OPT_SUB | OPT_PES | OPT_RAW | OPT_DISCARD | OPT_QUIET | OPT_JSON},
    {"play", HOST_COMMAND_PLAY, true, "FILE",
     OPT_PIN | OPT_SEEK | OPT_FOLLOW | OPT_IDLE_EXIT | OPT_IFO | OPT_PGC | OPT_AC3 | OPT_DTS | OPT_LPCM | OPT_SUB},
    {"ifo", HOST_COMMAND_IFO, true, "IFO", OPT_PGC | OPT_JSON},
    {"page", HOST_COMMAND_PAGE, true, "FILE", OPT_IFO | OPT_PGC | OPT_PICK | OPT_JSON},
    {"info", HOST_COMMAND_INFO, false, "", 0},
    {"demo", HOST_COMMAND_DEMO, false, "", 0},
};

struct OptionEntry {
  const char* name;                     // long form, with its dashes
  OptionBit bit;                        // which one
  bool takesValue;                      // followed by a value (or written NAME=VALUE)
  // Null for the options with a value; ApplyOption then goes to its switch.
  bool HostOptions::*flag = nullptr;    // a switch without a value: the member it sets
};

// -o and --output share one bit and so one case; messages built from the entry's name still show
// the spelling that was typed.
const OptionEntry kOptions[] = {
    {"--ifo", OPT_IFO, true},
    {"--pgc", OPT_PGC, true},
    {"--json", OPT_JSON, false, &HostOptions::json},
    {"-o", OPT_OUTPUT, true},
    {"--output", OPT_OUTPUT, true},
    {"--pin", OPT_PIN, true},
    {"--seek", OPT_SEEK, true},
    {"--follow", OPT_FOLLOW, false, &HostOptions::follow},
    {"--idle-exit", OPT_IDLE_EXIT, true},
    {"--ac3", OPT_AC3, true},
    {"--dts", OPT_DTS, true},
    {"--lpcm", OPT_LPCM, true},
    {"--sub", OPT_SUB, true},
    {"--pes", OPT_PES, false, &HostOptions::pes},
    {"--discard", OPT_DISCARD, false, &HostOptions::discard},
    {"--quiet", OPT_QUIET, false, &HostOptions::quiet},
    {"--pick", OPT_PICK, true},
    {"--scan", OPT_SCAN, false, &HostOptions::scan},
    {"--types", OPT_TYPES, false, &HostOptions::types},
    {"--raw", OPT_RAW, false, &HostOptions::raw},
};

HostOptionsResult Fail(std::string message) {
  HostOptionsResult result;
  result.error = std::move(message);
  return result;
}

// A whole decimal or 0x-prefixed integer, nothing else.
bool ParseInteger(const std::string& text, long* value) {
  // strtol would accept a leading sign or space by itself, so these are refused before it runs.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: "0x80" and "128" give the same id.
  const long v = std::strtol(text.c_str(), &end, 0);
  // errno tells a number too large for a long, end at the start a text without digits, and a rest
  // at end something like "12a". The caller's value is left alone in all three cases.
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  *value = v;
  return true;
}

// A finite, non-negative number of seconds whose count of 100-ns units
// fits in the signed 64 bits every time of the filter has.
bool ParseSeconds(const std::string& text, double* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan", which isfinite turns away.
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < 0) return false;
  // At the limit, 922337203685 s x 10^7 is 9223372036850000000 units, just under 2^63 - 1 =
  // 9223372036854775807.
  if (v > kMaxSeconds) return false;
  *value = v;
  return true;
}

// Builds the range from kMaxSeconds, so the messages of --seek and --idle-exit follow the limit
// ParseSeconds applies.
std::string SecondsRange() {
  char text[64];
  std::snprintf(text, sizeof(text), "seconds from 0 to %.0f", kMaxSeconds);
  return text;
}

// One id or several, separated by commas ("0x80,0x81"); each one given
// again, or by a repeated option, counts once.
bool ParseSubstream(const std::string& text, int lo, int hi, SubstreamChoice* choice) {
  // Gathered apart from the choice, so that a wrong id late in the list leaves the choice as it
  // was.
  std::vector<int> ids;
  size_t at = 0;
  for (;;) {
    const size_t comma = text.find(',', at);
    long v = 0;
    // A doubled or trailing comma, as in "0x80,", yields an empty piece, which ParseInteger
    // refuses.
    if (!ParseInteger(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), &v) || v < lo ||
        v > hi) {
      return false;
    }
    ids.push_back(static_cast<int>(v));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // The order of first mention is kept: "0x81,0x80,0x81" gives 0x81, 0x80. Ids from an earlier use
  // of the option stay in front.
  for (int id : ids) {
    if (std::find(choice->ids.begin(), choice->ids.end(), id) == choice->ids.end()) choice->ids.push_back(id);
  }
  choice->given = true;
  return true;
}

// The page's list labels, as a user types them.
bool CanonicalListName(const std::string& text, std::string* name) {
  // Case is ignored in the comparison, but the name handed back has the table's spelling:
  // "subtitle" becomes "Subtitle".
  for (const char* label : {"AC3", "LPCM", "Subtitle"}) {
    if (strcasecmp(text.c_str(), label) == 0) {
      *name = label;
      return true;
    }
  }
  return false;
}

// Applies one option with its value; an error message, or empty.
std::string ApplyOption(const OptionEntry& entry, const std::string& value, HostOptions* o) {
  // Options with a flag member end here, so the switch below is for those with a value.
  if (entry.flag) {
    o->*entry.flag = true;
    return "";
  }
  const std::string& name = entry.name;
  switch (entry.bit) {
    case OPT_IFO:
      if (value.empty()) return name + " needs a file name";
      o->ifoPath = value;
      return "";
    case OPT_PGC: {
      long n = 0;
      if (!ParseInteger(value, &n) || n < 1 || n > 32767) {
        return "--pgc takes a program chain number from 1, not '" + value + "'";
      }
      // Users count program chains from 1, the member from 0: --pgc 1 stores 0.
      o->programChain = static_cast<int>(n - 1);
      o->programChainGiven = true;
      return "";
    }
    case OPT_OUTPUT:
      if (value.empty()) return name + " needs a folder, or - for standard output";
      o->outputDir = value;
      return "";
    case OPT_PIN:
      if (value.empty()) return "--pin needs a pin name or index";
      // Repeated --pin options add up, as do sub-stream ids and picks; for --ifo, --pgc, -o,
      // --seek and --idle-exit the last one counts.
      o->pins.push_back(value);
      return "";
    case OPT_SEEK:
      if (!ParseSeconds(value, &o->seekSeconds)) return "--seek takes " + SecondsRange() + ", not '" + value + "'";
      o->seekGiven = true;
      return "";
    case OPT_IDLE_EXIT:
      if (!ParseSeconds(value, &o->idleExitSeconds)) {
        return "--idle-exit takes " + SecondsRange() + ", not '" + value + "'";
      }
      o->idleExitGiven = true;
      return "";
    case OPT_AC3:
      if (!ParseSubstream(value, 0x80, 0x87, &o->ac3)) {
        return "--ac3 takes an AC-3 sub-stream id from " + HexByte(0x80) + " to " + HexByte(0x87) + ", not '" + value + "'";
      }
      return "";
    case OPT_DTS:
      if (!ParseSubstream(value, 0x88, 0x8F, &o->dts)) {
        return "--dts takes a DTS sub-stream id from " + HexByte(0x88) + " to " + HexByte(0x8F) + ", not '" + value + "'";
      }
      return "";
    case OPT_LPCM:
      if (!ParseSubstream(value, 0xA0, 0xA7, &o->lpcm)) {
        return "--lpcm takes an LPCM sub-stream id from " + HexByte(0xA0) + " to " + HexByte(0xA7) + ", not '" + value + "'";
      }
      return "";
    case OPT_SUB:
      // "off" is kept as the id 255, which lies outside 0x20 to 0x3F and so cannot be mistaken for
      // a chosen sub-stream. The conflict is tested in both branches because either form may come
      // first; giving "off" twice is accepted.
      if (value == "off") {
        if (o->subpicture.given && o->subpicture.First() != 255) return "--sub off and a sub-stream id exclude each other";
        o->subpicture.given = true;
        o->subpicture.ids = {255};
        return "";
      }
      if (o->subpicture.given && o->subpicture.First() == 255) return "--sub off and a sub-stream id exclude each other";
      if (!ParseSubstream(value, 0x20, 0x3F, &o->subpicture)) {
        return "--sub takes a subpicture sub-stream id from " + HexByte(0x20) + " to " + HexByte(0x3F) + " or off, not '" +
               value + "'";
      }
      return "";
    case OPT_PICK: {
      const size_t eq = value.find('=');
      PagePick pick;
      long index = 0;
      // "ac3=2" gives the list AC3 and the index 2. Indexes run from 0 to 1000; ParseInteger has
      // already refused a minus sign.
      if (eq == std::string::npos || !CanonicalListName(value.substr(0, eq), &pick.list) ||
          !ParseInteger(value.substr(eq + 1), &index) || index > 1000) {
        return "--pick takes LIST=INDEX with LIST one of AC3, LPCM, Subtitle, not '" + value + "'";
      }
      pick.index = static_cast<int>(index);
      o->picks.push_back(pick);
      return "";
    }
    // Switches: their entries set them, above.
    case OPT_JSON:
    case OPT_FOLLOW:
    case OPT_PES:
    case OPT_DISCARD:
    case OPT_QUIET:
    case OPT_SCAN:
    case OPT_TYPES:
    case OPT_RAW:
      break;
  }
  // Reached only by a bit that has neither a flag member in its entry nor a case that returns.
  return "unknown option " + name;
}

// Checks that hold between options of one command.
std::string CheckCombination(const HostOptions& o) {
  // The other commands have no rules between their options.
  if (o.command != HOST_COMMAND_DEMUX && o.command != HOST_COMMAND_PLAY) return "";
  if (o.follow && o.idleExitGiven) return "--follow and --idle-exit exclude each other";
  if (o.command == HOST_COMMAND_PLAY) {
    // One stream goes to the player: one track of each kind.
    for (const SubstreamChoice* choice : {&o.ac3, &o.dts, &o.lpcm, &o.subpicture}) {
      // "--ac3 0x80,0x81" passes for demux but not for play. The same id given twice was merged by
      // ParseSubstream and still counts as one.
      if (choice->ids.size() > 1) return "play sends one stream to the player: one sub-stream id per option";
    }
    return "";
  }
  // Together with the next test this makes demux take exactly one of -o and --discard.
  if (o.discard && !o.outputDir.empty()) return "--discard writes nothing: leave out -o";
  if (!o.discard && o.outputDir.empty()) return "demux needs -o DIR (or - for standard output), or --discard";
  // Having no --pin is refused as well as having several. The count is of the options typed, so
  // one pin named twice is two.
  if (o.outputDir == "-" && o.pins.size() != 1 && o.pes) {
    return "--pes writes whole packets of one pin: with -o - name the pin with --pin";
  }
  return "";
}

}  // namespace

// Help and version have no row in kCommands and give an empty string.
const char* HostCommandName(HostCommand command) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.command == command) return entry.name;
  }
  return "";
}

HostOptionsResult ParseHostOptions(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // argv[0] is the program's own name and is left out.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseHostOptions(args);
}

HostOptionsResult ParseHostOptions(const std::vector<std::string>& args) {
  HostOptions o;
  size_t i = 0;
  // Global options, then the command.
  const CommandEntry* command = nullptr;
  // Once the command is found, the loop still steps i before its condition ends it, so i then
  // stands on the first argument after the command.
  for (; i < args.size() && command == nullptr; ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.command = HOST_COMMAND_HELP;
      HostOptionsResult result;
      result.ok = true;
      result.options = o;
      return result;
    }
    if (a == "--version") {
      // The whole line is counted, so a --module before it is refused too.
      if (args.size() != 1) return Fail("--version takes nothing else");
      o.command = HOST_COMMAND_VERSION;
      HostOptionsResult result;
      result.ok = true;
      result.options = o;
      return result;
    }
    // Both "--module PATH" and "--module=PATH" are taken; rfind from position 0 matches only at
    // the start of the argument.
    if (a == "--module" || a.rfind("--module=", 0) == 0) {
      std::string value;
      if (a == "--module") {
        if (i + 1 >= args.size()) return Fail("--module needs a path");
        // Stepping i here keeps the path from being read as the command.
        value = args[++i];
      } else {
        value = a.substr(std::strlen("--module="));
      }
      if (value.empty()) return Fail("--module needs a path");
      o.modulePath = value;
      continue;
    }
    if (!a.empty() && a[0] == '-') return Fail("unknown option " + a + " (a command comes first)");
    for (const CommandEntry& entry : kCommands) {
      if (a == entry.name) command = &entry;
    }
    if (command == nullptr) return Fail("unknown command '" + a + "'");
  }
  if (command == nullptr) return Fail("no command given");
  o.command = command->command;

  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help wins over whatever follows it, and a missing operand is not reported; an error earlier
    // on the line has already ended the parse.
    if (a == "--help" || a == "-h") {
      o.command = HOST_COMMAND_HELP;
      HostOptionsResult result;
      result.ok = true;
      result.options = o;
      return result;
    }
    // play: everything after "--" is the player's own command line.
    if (a == "--" && o.command == HOST_COMMAND_PLAY) {
      if (!o.player.empty()) return Fail("give the player either after FILE or after --, not both");
      if (i + 1 >= args.size()) return Fail("-- needs the player's command line");
      // These words are taken as they stand, without the "-" that a lone PLAYER gets below. The
      // checks after the loop still run.
      o.player.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a.size() > 1 && a[0] == '-') {
      const size_t eq = a.find('=');
      // Only the first '=' splits: "--pick=AC3=1" gives the name --pick and the value "AC3=1".
      // Without one, substr takes the whole argument.
      const std::string name = a.substr(0, eq);
      const OptionEntry* option = nullptr;
      for (const OptionEntry& entry : kOptions) {
        if (name == entry.name) option = &entry;
      }
      // An option that exists but is not in this command's mask gets the same message as an
      // unknown one.
      if (option == nullptr || (command->options & option->bit) == 0) {
        return Fail("unknown option " + name + " for " + command->name);
      }
      std::string value;
      if (option->takesValue) {
        if (eq != std::string::npos) {
          value = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          // Taken whatever it looks like, which lets "-o -" work; it also means that "--ifo
          // --help" names a file called --help.
          value = args[++i];
        } else {
          return Fail(name + " needs a value");
        }
      } else if (eq != std::string::npos) {
        return Fail(name + " takes no value");
      }
      const std::string error = ApplyOption(*option, value, &o);
      if (!error.empty()) return Fail(error);
      continue;
    }
    // "-" alone is an operand only where a value is expected; here it is not.
    if (command->needsOperand && o.input.empty()) {
      o.input = a;
    } else if (o.command == HOST_COMMAND_PLAY && o.player.empty() && !a.empty()) {
      // PLAYER alone: a program that reads the stream from "-".
      o.player = {a, "-"};
    } else {
      return Fail("unexpected argument '" + a + "'");
    }
  }
  // Tested only after the loop, since options may stand before FILE.
  if (command->needsOperand && o.input.empty()) {
    // The first letter picks the article: "ifo needs an IFO", "demux needs a FILE".
    return Fail(std::string(command->name) + " needs " + (command->operand[0] == 'I' ? "an " : "a ") + command->operand);
  }
  const std::string error = CheckCombination(o);
  if (!error.empty()) return Fail(error);
  HostOptionsResult result;
  result.ok = true;
  result.options = o;
  return result;
}
