// The command line: every command with its options, the values they take
// and their ranges, the combinations that exclude each other, and what a
// mistake says.
#include <gtest/gtest.h>

#include <functional>

#include "host/options/host_options.h"

namespace {

// Feeds ParseHostOptions one command line per table row and checks either the options it returns
// or a part of its error message. A row fills exactly one of check and error and leaves the other
// null, and error alone decides which branch the test body takes. Rows share no state, since each
// is parsed from scratch in its own test instance. The table goes through the overload that takes
// a vector of arguments; the argc/argv overload has a separate test at the end.
struct ParseCase {
  // Becomes the last part of the gtest instance name, so it has to be unique in the table and made
  // only of letters, digits and underscores.
  const char* name;
  // Starts after the program name, so the first element is the command or an option that may
  // precede it. An empty list stands for a call with no arguments at all.
  std::vector<std::string> args;
  // For a valid line: what must hold of the options.
  std::function<void(const HostOptions&)> check;
  // For an invalid one: a part of the message.
  const char* error;
};

// Rows are filled by position: name, args, check, error. Messages are matched as substrings, so a
// row may quote only the part that matters to it. The seek limit comes from 100-ns units in a
// signed 64-bit integer: 922337203685 s times 10,000,000 is 9223372036850000000, just under the
// maximum of 9223372036854775807, while one second more goes past it. That is why the rows for
// 922337203685 and 922337203686 expect opposite results.
const ParseCase kCases[] = {
    {"Help", {"--help"}, [](const HostOptions& o) { EXPECT_EQ(o.command, HOST_COMMAND_HELP); }, nullptr},
    {"HelpAfterCommand", {"demux", "-h"}, [](const HostOptions& o) { EXPECT_EQ(o.command, HOST_COMMAND_HELP); }, nullptr},
    {"Version", {"--version"}, [](const HostOptions& o) { EXPECT_EQ(o.command, HOST_COMMAND_VERSION); }, nullptr},
    {"VersionWithMore", {"--version", "probe"}, nullptr, "--version takes nothing else"},
    {"Nothing", {}, nullptr, "no command given"},
    {"UnknownCommand", {"record", "x.vob"}, nullptr, "unknown command 'record'"},
    {"OptionBeforeCommand", {"--json", "probe", "x.vob"}, nullptr, "unknown option --json (a command comes first)"},
    {"ProbePlain",
     {"probe", "rec.vob"},
     [](const HostOptions& o) {
       EXPECT_EQ(o.command, HOST_COMMAND_PROBE);
       EXPECT_EQ(o.input, "rec.vob");
       EXPECT_FALSE(o.json);
       EXPECT_TRUE(o.ifoPath.empty());
       // A separate flag is needed because the stored number can't show absence: chain 1 on the
       // command line is stored as 0, a valid index.
       EXPECT_FALSE(o.programChainGiven);
     },
     nullptr},
    {"ProbeEverything",
     {"--module", "/m/x.ax", "probe", "--json", "rec.vob", "--ifo=vts.ifo", "--pgc", "3"},
     [](const HostOptions& o) {
       // --module is accepted ahead of the command, unlike --json, which is refused there as an
       // unknown option.
       EXPECT_EQ(o.modulePath, "/m/x.ax");
       EXPECT_TRUE(o.json);
       // This value was joined with an equals sign and the one for --pgc came as a separate
       // argument; both forms must parse, on either side of FILE.
       EXPECT_EQ(o.ifoPath, "vts.ifo");
       EXPECT_TRUE(o.programChainGiven);
       EXPECT_EQ(o.programChain, 2);  // 1-based on the command line, 0-based for the filter
     },
     nullptr},
    {"ModuleEquals", {"--module=/a.ax", "info"}, [](const HostOptions& o) { EXPECT_EQ(o.modulePath, "/a.ax"); }, nullptr},
    {"ModuleWithoutPath", {"--module"}, nullptr, "--module needs a path"},
    {"ProbeWithoutFile", {"probe", "--json"}, nullptr, "probe needs a FILE"},
    {"IfoWithoutFile", {"ifo"}, nullptr, "ifo needs an IFO"},
    {"TwoFiles", {"probe", "a.vob", "b.vob"}, nullptr, "unexpected argument 'b.vob'"},
    {"InfoTakesNoFile", {"info", "a.vob"}, nullptr, "unexpected argument 'a.vob'"},
    {"OptionOfAnotherCommand", {"probe", "a.vob", "--follow"}, nullptr, "unknown option --follow for probe"},
    {"PickOnlyOnPage", {"ifo", "a.ifo", "--pick", "AC3=1"}, nullptr, "unknown option --pick for ifo"},
    {"PgcZero", {"probe", "a.vob", "--pgc", "0"}, nullptr, "--pgc takes a program chain number from 1, not '0'"},
    {"PgcText", {"probe", "a.vob", "--pgc", "two"}, nullptr, "--pgc takes a program chain number"},
    {"MissingValue", {"probe", "a.vob", "--ifo"}, nullptr, "--ifo needs a value"},
    {"FlagWithValue", {"probe", "a.vob", "--json=yes"}, nullptr, "--json takes no value"},
    {"DemuxDefaults",
     {"demux", "rec.vob", "-o", "out"},
     [](const HostOptions& o) {
       EXPECT_EQ(o.command, HOST_COMMAND_DEMUX);
       EXPECT_EQ(o.outputDir, "out");
       // With no --idle-exit the wait is one second, which differs from an explicit 0, an accepted
       // value of its own.
       EXPECT_DOUBLE_EQ(o.idleExitSeconds, 1.0);
       EXPECT_FALSE(o.follow);
       EXPECT_FALSE(o.seekGiven);
       EXPECT_TRUE(o.pins.empty());
       // Must stay false when the option is absent, because "off" also counts as given and the two
       // cases have to remain distinguishable.
       EXPECT_FALSE(o.ac3.given || o.lpcm.given || o.subpicture.given);
     },
     nullptr},
    {"DemuxEverything",
     {"demux", "rec.vob", "-o", "out", "--pin", "Video", "--pin", "2", "--seek", "12.5", "--idle-exit", "0",
      "--ac3", "0x81", "--lpcm", "160", "--sub", "off", "--pes", "--quiet", "--json"},
     [](const HostOptions& o) {
       // Pins stay as typed and in order. The "2" is kept as text, so the parser doesn't decide
       // whether an entry is a name or an index.
       EXPECT_EQ(o.pins, (std::vector<std::string>{"Video", "2"}));
       EXPECT_TRUE(o.seekGiven);
       EXPECT_DOUBLE_EQ(o.seekSeconds, 12.5);
       EXPECT_DOUBLE_EQ(o.idleExitSeconds, 0);
       EXPECT_TRUE(o.ac3.given);
       EXPECT_EQ(o.ac3.First(), 0x81);
       // Sub-stream ids may be decimal as well as hexadecimal: 160 is 10 * 16, so 0xA0.
       EXPECT_EQ(o.lpcm.First(), 0xA0);
       EXPECT_TRUE(o.subpicture.given);
       // "off" is stored as the id 255. It can't collide with a real choice, because --sub accepts
       // nothing above 0x3F.
       EXPECT_EQ(o.subpicture.First(), 255);
       EXPECT_TRUE(o.pes && o.quiet && o.json);
     },
     nullptr},
    {"DemuxToStdout",
     {"demux", "rec.vob", "-o", "-", "--pin", "Video"},
     [](const HostOptions& o) { EXPECT_EQ(o.outputDir, "-"); },
     nullptr},
    // Without --pin, or with several, standard output gets a program stream.
    {"StdoutProgramStream",
     {"demux", "rec.vob", "-o", "-"},
     [](const HostOptions& o) { EXPECT_TRUE(o.pins.empty()); },
     nullptr},
    {"StdoutTwoPins",
     {"demux", "rec.vob", "-o", "-", "--pin", "Video", "--pin", "AC3"},
     [](const HostOptions& o) { EXPECT_EQ(o.pins.size(), 2u); },
     nullptr},
    {"StdoutPesNeedsOnePin", {"demux", "rec.vob", "-o", "-", "--pes"}, nullptr, "--pes writes whole packets of one pin"},
    {"StdoutPesOnePin",
     {"demux", "rec.vob", "-o", "-", "--pes", "--pin", "AC3"},
     [](const HostOptions& o) { EXPECT_TRUE(o.pes); },
     nullptr},
    {"DemuxNeedsOutput", {"demux", "rec.vob"}, nullptr, "demux needs -o DIR"},
    {"DiscardAlone",
     {"demux", "rec.vob", "--discard"},
     [](const HostOptions& o) { EXPECT_TRUE(o.discard); },
     nullptr},
    {"DiscardAndOutput", {"demux", "rec.vob", "--discard", "-o", "x"}, nullptr, "--discard writes nothing"},
    {"FollowAndIdle", {"demux", "rec.vob", "--discard", "--idle-exit", "2", "--follow"}, nullptr, "exclude each other"},
    {"IdleAndFollow", {"demux", "rec.vob", "--discard", "--follow", "--idle-exit", "2"}, nullptr, "exclude each other"},
    {"NegativeSeek", {"demux", "rec.vob", "--discard", "--seek", "-1"}, nullptr, "--seek takes seconds from 0"},
    {"SeekNotANumber", {"demux", "rec.vob", "--discard", "--seek", "1x"}, nullptr, "--seek takes seconds from 0"},
    {"IdleInfinite", {"demux", "rec.vob", "--discard", "--idle-exit", "inf"}, nullptr, "--idle-exit takes seconds"},
    // A time whose count of 100-ns units does not fit in 64 bits.
    {"SeekTooFar", {"demux", "rec.vob", "--discard", "--seek", "1e30"}, nullptr,
     "--seek takes seconds from 0 to 922337203685, not '1e30'"},
    {"SeekJustFits",
     {"demux", "rec.vob", "--discard", "--seek", "922337203685"},
     [](const HostOptions& o) { EXPECT_DOUBLE_EQ(o.seekSeconds, 922337203685.0); },
     nullptr},
    {"SeekJustTooFar", {"demux", "rec.vob", "--discard", "--seek", "922337203686"}, nullptr, "--seek takes seconds"},
    {"IdleTooLong", {"demux", "rec.vob", "--discard", "--idle-exit", "1e19"}, nullptr, "--idle-exit takes seconds from 0 to"},
    {"Ac3OutOfRange", {"demux", "rec.vob", "--discard", "--ac3", "0x90"}, nullptr, "--ac3 takes an AC-3 sub-stream id"},
    // 0x88-0x8F are not AC-3 on a DVD, and the filter's AC3 pin takes 0x80-0x87.
    {"Ac3PastTheRange", {"demux", "rec.vob", "--discard", "--ac3", "0x88"}, nullptr, "from 0x80 to 0x87, not '0x88'"},
    {"Ac3Highest", {"demux", "rec.vob", "--discard", "--ac3", "0x87"}, [](const HostOptions& o) { EXPECT_EQ(o.ac3.First(), 0x87); }, nullptr},
    {"Ac3Lowest", {"demux", "rec.vob", "--discard", "--ac3", "0x80"}, [](const HostOptions& o) { EXPECT_EQ(o.ac3.First(), 0x80); }, nullptr},
    // Several ids, by commas or by repeating the option, each once.
    {"Ac3Several", {"demux", "rec.vob", "--discard", "--ac3", "0x81,0x80", "--ac3", "0x80,0x82"},
     [](const HostOptions& o) {
       // First() follows the order typed, not the numeric order: 0x81 came before 0x80.
       EXPECT_EQ(o.ac3.First(), 0x81);
       // The first option adds 0x81 and 0x80. The second one appends to that list instead of
       // replacing it: its 0x80 is already there and is dropped, and 0x82 goes to the end.
       EXPECT_EQ(o.ac3.ids, (std::vector<int>{0x81, 0x80, 0x82}));
     },
     nullptr},
    {"SubSeveral", {"demux", "rec.vob", "--discard", "--sub", "0x20,0x21"},
     [](const HostOptions& o) { EXPECT_EQ(o.subpicture.ids, (std::vector<int>{0x20, 0x21})); }, nullptr},
    {"Ac3ListWithAGap", {"demux", "rec.vob", "--discard", "--ac3", "0x80,,0x81"}, nullptr, "--ac3 takes an AC-3 sub-stream id"},
    {"Ac3ListOneOutOfRange", {"demux", "rec.vob", "--discard", "--ac3", "0x80,0xA0"}, nullptr, "--ac3 takes an AC-3 sub-stream id"},
    {"SubOffAndAnId", {"demux", "rec.vob", "--discard", "--sub", "off", "--sub", "0x20"}, nullptr,
     "--sub off and a sub-stream id exclude each other"},
    {"RawSubpictures", {"demux", "rec.vob", "--discard", "--raw"}, [](const HostOptions& o) { EXPECT_TRUE(o.raw); }, nullptr},
    {"ProbeScanTypes", {"probe", "rec.vob", "--scan", "--types", "--quiet"},
     [](const HostOptions& o) { EXPECT_TRUE(o.scan && o.types && o.quiet); }, nullptr},
    {"PageJson", {"page", "rec.vob", "--json"}, [](const HostOptions& o) { EXPECT_TRUE(o.json); }, nullptr},
    {"LpcmOutOfRange", {"demux", "rec.vob", "--discard", "--lpcm", "0xA8"}, nullptr, "--lpcm takes an LPCM sub-stream id"},
    {"DtsLowestAndHighest", {"demux", "rec.vob", "--discard", "--dts", "0x88,0x8f"},
     [](const HostOptions& o) { EXPECT_EQ(o.dts.ids, (std::vector<int>{0x88, 0x8F})); }, nullptr},
    {"DtsIsNotAc3", {"demux", "rec.vob", "--discard", "--dts", "0x87"}, nullptr, "--dts takes a DTS sub-stream id from 0x88 to 0x8F, not '0x87'"},
    {"DtsPastTheRange", {"demux", "rec.vob", "--discard", "--dts", "0x90"}, nullptr, "--dts takes a DTS sub-stream id"},
    {"PlayOneDts", {"play", "rec.vob", "--dts", "0x88,0x89"}, nullptr, "one sub-stream id per option"},
    {"ProbeTakesNoDts", {"probe", "rec.vob", "--dts", "0x88"}, nullptr, "--dts"},
    {"SubHighest", {"demux", "rec.vob", "--discard", "--sub", "0x3f"}, [](const HostOptions& o) { EXPECT_EQ(o.subpicture.First(), 0x3F); }, nullptr},
    {"SubOutOfRange", {"demux", "rec.vob", "--discard", "--sub", "0x40"}, nullptr, "--sub takes a subpicture sub-stream id"},
    {"EmptyPin", {"demux", "rec.vob", "--discard", "--pin", ""}, nullptr, "--pin needs a pin name or index"},
    {"PlayDefaultPlayer",
     {"play", "rec.vob", "--seek", "3"},
     [](const HostOptions& o) {
       EXPECT_EQ(o.command, HOST_COMMAND_PLAY);
       EXPECT_EQ(o.input, "rec.vob");
       // An empty player list means that none was named on the command line; the parser fills in
       // no default.
       EXPECT_TRUE(o.player.empty());
       EXPECT_TRUE(o.seekGiven);
     },
     nullptr},
    {"PlayNamedPlayerReadsStandardInput",
     {"play", "rec.vob", "mpv", "--ac3", "0x81"},
     [](const HostOptions& o) {
       // A bare player name gets "-" added as its argument, so the list is ready to use as a
       // command line that reads standard input.
       EXPECT_EQ(o.player, (std::vector<std::string>{"mpv", "-"}));
       // Options after the player's name are still parsed as the program's own; only "--" ends
       // that.
       EXPECT_EQ(o.ac3.First(), 0x81);
     },
     nullptr},
    {"PlayPlayerCommandLineAfterDashes",
     {"play", "--follow", "rec.vob", "--", "mpv", "--fs", "--seek", "-"},
     [](const HostOptions& o) {
       // Everything after "--" is taken word for word. The single "-" is the one typed here; no
       // second one is added.
       EXPECT_EQ(o.player, (std::vector<std::string>{"mpv", "--fs", "--seek", "-"}));
       EXPECT_TRUE(o.follow);
       EXPECT_FALSE(o.seekGiven);  // the player's --seek, not ours
     },
     nullptr},
    {"PlayFileAfterDashesIsThePlayers", {"play", "--", "mpv", "rec.vob"}, nullptr, "play needs a FILE"},
    {"PlayPlayerTwice", {"play", "rec.vob", "mpv", "--", "ffplay", "-"}, nullptr, "either after FILE or after --"},
    {"PlayEmptyPlayerCommand", {"play", "rec.vob", "--"}, nullptr, "-- needs the player's command line"},
    {"PlayThirdOperand", {"play", "rec.vob", "mpv", "x"}, nullptr, "unexpected argument 'x'"},
    {"PlayOneTrackPerKind", {"play", "rec.vob", "--sub", "0x20,0x21"}, nullptr, "one sub-stream id per option"},
    {"PlayWritesNoFiles", {"play", "rec.vob", "-o", "out"}, nullptr, "unknown option -o for play"},
    {"PlayFollowAndIdle", {"play", "rec.vob", "--follow", "--idle-exit", "1"}, nullptr, "exclude each other"},
    {"DashesOutsidePlay", {"demux", "rec.vob", "--discard", "--", "x"}, nullptr, "unknown option -- for demux"},
    {"PagePicks",
     {"page", "rec.vob", "--pick", "ac3=1", "--pick", "Subtitle=0"},
     [](const HostOptions& o) {
       // Has to be an ASSERT, because the lines below index the vector. It returns from this
       // lambda only, which is enough as nothing follows the call in the test body.
       ASSERT_EQ(o.picks.size(), 2u);
       // Typed as "ac3" but stored as "AC3": list names match regardless of case and are kept in
       // one spelling.
       EXPECT_EQ(o.picks[0].list, "AC3");
       EXPECT_EQ(o.picks[0].index, 1);
       EXPECT_EQ(o.picks[1].list, "Subtitle");
       // Index 0 is a valid pick, so the lower bound lies between this row and the refused
       // "AC3=-1".
       EXPECT_EQ(o.picks[1].index, 0);
     },
     nullptr},
    {"PickUnknownList", {"page", "rec.vob", "--pick", "Audio=1"}, nullptr, "--pick takes LIST=INDEX"},
    {"PickWithoutIndex", {"page", "rec.vob", "--pick", "AC3"}, nullptr, "--pick takes LIST=INDEX"},
    {"PickNegative", {"page", "rec.vob", "--pick", "AC3=-1"}, nullptr, "--pick takes LIST=INDEX"},
    {"Demo", {"demo"}, [](const HostOptions& o) { EXPECT_EQ(o.command, HOST_COMMAND_DEMO); }, nullptr},
};

// Adds no members; it only ties ParseCase to the suite as its parameter type. TEST_P and
// INSTANTIATE_TEST_SUITE_P must both name this class, or the rows won't run.
class HostOptionsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HostOptionsTest, Parses) {
  const ParseCase& c = GetParam();
  const HostOptionsResult result = ParseHostOptions(c.args);
  if (c.error != nullptr) {
    // EXPECT rather than ASSERT, so that the message is still compared and printed when a bad line
    // is wrongly accepted.
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    // Rows that expect an error have an empty check, and calling an empty std::function throws
    // std::bad_function_call.
    return;
  }
  // Stops here on a failed parse and shows its message, so that check never judges options from a
  // line that was refused.
  ASSERT_TRUE(result.ok) << result.error;
  c.check(result.options);
}

// Instances are named like CommandLines/HostOptionsTest.Parses/SeekTooFar, which lets a test
// filter pick out a single row.
INSTANTIATE_TEST_SUITE_P(CommandLines, HostOptionsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(HostOptions, ArgvFormSkipsTheProgramName) {
  const char* argv[] = {"qor-timeshift", "probe", "x.vob"};
  // The count includes the program name, as in main. Were argv[0] not skipped, "qor-timeshift"
  // would stand where the command belongs and the parse would fail.
  const HostOptionsResult result = ParseHostOptions(3, argv);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.options.input, "x.vob");
}

}  // namespace
