// The commands that show what the filter offers, run on the bundled
// sample: probe (text and JSON), ifo, page with picks as a user makes them,
// info, the demo, and --help.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/graph/run_end_check.h"
#include "program_support.h"

namespace host_test {
namespace {

// Runs the program as a user would and judges its text alone. The status is asserted first, so a
// failed run stops here and shows its standard error instead of a row of missing strings.
TEST(CommandsProgram, ProbeListsThePinsTheirTypesAndSubstreams) {
  const ProgramResult run = RunProgram({"probe", SamplePath("sample.vob"), "--types"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  const std::vector<std::string> pins = {"pin 0 Video", "pin 1 AC3", "pin 2 Audio", "pin 3 Subpicture"};
  // Counts the expected pin lines in order: found moves on when a line equals the next name in
  // full, and other lines may lie between. Were "pin 2 Audio" printed before "pin 1 AC3", the
  // count would stick at 2 and the check after the loop would fail.
  size_t found = 0;
  for (const std::string& line : lines) {
    if (found < pins.size() && line == pins[found]) ++found;
  }
  EXPECT_EQ(found, pins.size()) << run.out;
  // The frame time is in units of 100 ns, so the two figures must agree: 10,000,000 / 400,000 = 25
  // frames a second.
  EXPECT_TRUE(Contains(run.out, "MEDIATYPE_Video / MEDIASUBTYPE_MPEG2_VIDEO / FORMAT_MPEG2Video: 720x576, frame time "
                                "400000 (25.000 fps)"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "aspect 4:3")) << run.out;
  EXPECT_TRUE(Contains(run.out, "MEDIATYPE_Audio / MEDIASUBTYPE_DOLBY_AC3 / FORMAT_WaveFormatEx: 6 channels, 48000 Hz"))
      << run.out;
  // Private streams offer whole PES packets as their second type.
  EXPECT_TRUE(Contains(run.out, "type 1: MEDIATYPE_MPEG2_PES / MEDIASUBTYPE_DOLBY_AC3")) << run.out;
  // The figures hang together: a layer 2 frame has 1152 samples, which last 24 ms at 48000 Hz, and
  // 24000 bytes/s over 24 ms give the block align of 576.
  EXPECT_TRUE(Contains(run.out, "MEDIASUBTYPE_MPEG1AudioPayload / FORMAT_WaveFormatEx: 2 channels, 48000 Hz, 24000 "
                                "bytes/s, block align 576, layer 2"))
      << run.out;
  // Compared whole and as the last line, so nothing may be printed after the sub-streams.
  EXPECT_EQ(lines.back(), "sub-streams: AC3 0x80, LPCM none, Subpicture 0x20");
}

TEST(CommandsProgram, ProbeJsonCarriesTheFormatBlocks) {
  const ProgramResult run = RunProgram({"probe", SamplePath("sample.vob"), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Nothing may come before the opening brace, or a JSON parser reading standard output would
  // refuse it.
  EXPECT_EQ(run.out.front(), '{');
  EXPECT_TRUE(Contains(run.out, "\"pin_name\": \"Subpicture\"")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"width\": 720")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"layer\": 2")) << run.out;
  // The video format block carries the sequence header 00 00 01 B3.
  EXPECT_TRUE(Contains(run.out, "000001b3")) << run.out;
  // JSON has no hexadecimal numbers, so 0x80 appears as 128 and 0x20 as 32; an absent LPCM is 0
  // here where the text form says "none". The match includes line breaks and indentation, so a
  // change of layout fails it too.
  EXPECT_TRUE(Contains(run.out, "\"substreams\": {\n        \"ac3\": 128,\n        \"lpcm\": 0,\n        \"subpicture\": 32\n      }"))
      << run.out;
}

TEST(CommandsProgram, IfoShowsTheTableAndThePagesLists) {
  const ProgramResult run = RunProgram({"ifo", SamplePath("sample.ifo")});
  ASSERT_EQ(run.status, 0) << run.err;
  // What reference.txt says the IFO lists, as the filter labels it.
  for (const char* part : {"audio streams: 3", "AC3[0x80] - English", "stream 0xBD/0x80  kind AC3 (33)   6 channels",
                           "AC3[0x81] - Deutsch", "MPEG1[0xc2] - Francais", "subpicture streams: 2", "English[0x20]",
                           "Deutsch[0x21]", "flags: hasAc3 1, hasLpcm 0",
                           "AC3: AC3[0x80] - English, AC3[0x81] - Deutsch", "LPCM: (no entries) (disabled)",
                           "Subtitle: -- No Subtitle --, English[0x20], Deutsch[0x21]"}) {
    // Looks for each part anywhere in the output: their order is not checked, and a missing one
    // does not hide the others.
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  }
  const ProgramResult json = RunProgram({"ifo", SamplePath("sample.ifo"), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // The number in the label and the substream_id are the same value, 0xC2 = 194, while stream_id
  // is 0 for this MPEG audio entry.
  EXPECT_TRUE(Contains(json.out, "\"label\": \"MPEG1[0xc2] - Francais\",\n      \"stream_id\": 0,\n      "
                                 "\"substream_id\": 194"))
      << json.out;
}

// An IFO whose authoring tool numbered each coding from 0, with three
// chains: each of them lists all three audio streams.
TEST(CommandsProgram, IfoShowsEachChainOfAFileAndOnlyThose) {
  // The first and the last of the three chains; the run with 4 below is one past the end.
  for (const char* chain : {"1", "3"}) {
    const ProgramResult run = RunProgram({"ifo", DataPath("ifo/vts_recording.ifo"), "--pgc", chain});
    ASSERT_EQ(run.status, 0) << run.err;
    // With the numbering counted per coding, the first stream of each kind gets number 0 of its
    // range: 0x80, 0xC0 and 0xA0. In sample.ifo the MPEG stream comes third and is 0xC2 instead.
    for (const std::string& part : {std::string("program chain ") + chain, std::string("audio streams: 3"),
                                   std::string("AC3[0x80] - English"), std::string("MPEG1[0xc0] - Francais"),
                                   std::string("LPCM[0xa0] - Deutsch"), std::string("LPCM: LPCM[0xa0] - Deutsch")}) {
      EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
    }
  }
  const ProgramResult none = RunProgram({"ifo", DataPath("ifo/vts_recording.ifo"), "--pgc", "4"});
  EXPECT_EQ(none.status, 1);
  // A refused chain leaves standard output empty, so a script never takes half a table for a
  // result; the message is compared whole, its line end included.
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "qor-timeshift: " + DataPath("ifo/vts_recording.ifo") +
                          " has 3 program chains; there is no chain 4\n");
}

TEST(CommandsProgram, PagePicksSwitchTheFilter) {
  // Picks count from 0 within the list they name: AC3=1 is the second entry, 0x81, and Subtitle=0
  // is the "No Subtitle" entry that stands before the languages.
  const ProgramResult run = RunProgram(
      {"page", SamplePath("sample.vob"), "--ifo", SamplePath("sample.ifo"), "--pick", "AC3=1", "--pick", "Subtitle=0"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Splits the output at the first pick, because the page is shown both before and after and the
  // same labels occur in both halves. Without a pick line find gives npos, and the substr for the
  // second half throws, which fails the test.
  const std::string before = run.out.substr(0, run.out.find("picked entry"));
  const std::string after = run.out.substr(run.out.find("picked entry"));
  EXPECT_TRUE(Contains(before, "page \"TimeShift Property\"")) << run.out;
  EXPECT_TRUE(Contains(before, "* AC3[0x80] - English")) << before;
  EXPECT_TRUE(Contains(before, "* English[0x20]")) << before;
  EXPECT_TRUE(Contains(before, "list 1001 \"LPCM\" (disabled)")) << before;
  EXPECT_TRUE(Contains(after, "picked entry 1 of the AC3 list\npicked entry 0 of the Subtitle list")) << after;
  EXPECT_TRUE(Contains(after, "* AC3[0x81] - Deutsch")) << after;
  EXPECT_TRUE(Contains(after, "* -- No Subtitle --")) << after;
  // The picks change which sub-streams play, not the pins: the same four remain under the same
  // numbers.
  EXPECT_TRUE(Contains(after, "pins: 0 Video, 1 AC3, 2 Audio, 3 Subpicture")) << after;
  // A subpicture switched off by a pick reads "off", unlike LPCM, which the recording does not
  // have and which reads "none".
  EXPECT_TRUE(Contains(after, "sub-streams: AC3 0x81, LPCM none, Subpicture off")) << after;
}

// Pins what a host sees of the registration. COM finds a class by its id, so one changed digit
// would make it a different class to existing callers. The merit MERIT_DO_NOT_USE keeps the file
// source out of automatic graph building.
TEST(CommandsProgram, InfoShowsTheVersionAndTheRegistration) {
  const ProgramResult run = RunProgram({"info"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* part : {"file version 1.0.0.1", "FileDescription   Qor MPEG TimeShift Filter",
                           "OriginalFilename  QorMpegTimeshift.ax",
                           "class {D6CF10BE-D4AA-410B-97D7-01D79E824D0A} \"Qor MPEG TimeShift\"",
                           "class {4946B33E-1AAB-4DFB-9A87-D46E05A5DE64} \"Timeshift Property\"",
                           "filter \"Qor MPEG TimeShift\"", "pin \"Input\": input",
                           "MEDIATYPE_Stream / MEDIASUBTYPE_MPEG2_PROGRAM", "pin \"Audio Output\": output",
                           "pin \"Video Output\": output",
                           "class {64DEE08A-26CA-465E-8B1B-0C6DE928AA35} \"Qor Growing File Source\"",
                           "filter \"Qor Growing File Source\" {64DEE08A-26CA-465E-8B1B-0C6DE928AA35}, merit 0x00200000 "
                           "(MERIT_DO_NOT_USE)",
                           "pin \"Output\": output\n      MEDIATYPE_Stream / MEDIASUBTYPE_MPEG2_PROGRAM"}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  }
}

TEST(CommandsProgram, VersionNamesTheProgram) {
  // Asks for the program's name and the space after it; the version number itself is left open, so
  // a new version needs no change here.
  EXPECT_TRUE(Contains(RunProgram({"--version"}).out, "qor-timeshift "));
}

// Every exit status, how a run ends, and the sub-stream ranges as the
// command reference (docs/cli.md) states them.
TEST(CommandsProgram, HelpListsTheStatusesAndAgreesWithTheCommandReference) {
  const std::string help = RunProgram({"--help"}).out;
  for (const char* status : {"\n  0    done", "\n  1    failed, or nothing to play", "\n  2    bad command line",
                             "\n  130  interrupted by SIGINT", "\n  143  interrupted by SIGTERM"}) {
    EXPECT_TRUE(Contains(help, status)) << status;
  }
  // The rule that ends a run, with the grace the program uses, in both.
  const std::string grace = std::to_string(CRunEndCheck::kDefaultGraceMs / 1000) + " s";
  EXPECT_TRUE(Contains(help, "nothing changed (growth, a close after writing, a rename) for\nthe grace, " + grace +
                                 " or --idle-exit's"))
      << help;
  EXPECT_TRUE(Contains(help, "(default " + grace.substr(0, grace.size() - 2) + "); 0 takes the file as finished")) << help;
  const std::vector<uint8_t> reference = ReadWholeFile(std::string(QOR_SOURCE_DIR) + "/docs/cli.md");
  ASSERT_FALSE(reference.empty());
  const std::string text(reference.begin(), reference.end());
  EXPECT_TRUE(Contains(text, "| default | when no writer holds the file and nothing has changed for the grace, " +
                                 grace + " |"));
  EXPECT_TRUE(Contains(text, "| `--idle-exit N` | as the default, with a grace of N seconds |"));
  for (const char* range : {"0x80-0x87", "0x88-0x8F", "0xA0-0xA7", "0x20-0x3F"}) {
    EXPECT_TRUE(Contains(help, range)) << range;
    EXPECT_TRUE(Contains(text, range)) << range;
  }
  // DTS has a range of its own: the AC-3 one is not widened to take it.
  EXPECT_FALSE(Contains(help, "0x80-0x8F"));
  EXPECT_FALSE(Contains(text, "0x80-0x8F"));
}

// A file shorter than the probe window: the probe says it read all of it.
TEST(CommandsProgram, ProbeOfAShortFileSaysHowMuchItRead) {
  CTempDir dir;
  std::vector<uint8_t> bytes = ReadWholeFile(SamplePath("sample.vob"));
  // 150000 bytes are fewer than the window of 256 * 1024 = 262144, so the probe meets the end of
  // the file first. The cut ignores packet borders, and the probe must still succeed.
  bytes.resize(150000);
  ASSERT_TRUE(WriteFile(dir.File("short.vob"), bytes));
  const ProgramResult run = RunProgram({"probe", dir.File("short.vob")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "short.vob: 150000 bytes, ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "the probe read all 150000 bytes, less than its 262144-byte window")) << run.out;
  const ProgramResult json = RunProgram({"probe", dir.File("short.vob"), "--json"});
  EXPECT_TRUE(Contains(json.out, "\"probe_read\": 150000")) << json.out;
  // A whole window says nothing of the kind.
  EXPECT_FALSE(Contains(RunProgram({"probe", SamplePath("sample.vob")}).out, "the probe read all"));
}

TEST(CommandsProgram, DemoMakesItsFolderInTmpdir) {
  CTempDir dir;
  RunOptions options;
  // Names a folder inside the scratch folder that is never made, so creating anything in it fails
  // with ENOENT, whose text ends the expected message.
  options.env = {"TMPDIR=" + dir.File("missing")};
  const ProgramResult run = RunProgram({"demo"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "cannot make a temporary folder in " + dir.File("missing") + ": No such file or directory"))
      << run.err;
}

// Piped into a reader that goes away (head, a closed terminal): the demo
// stops cleanly instead of dying of SIGPIPE.
TEST(CommandsProgram, DemoEndsCleanlyWhenItsOutputCloses) {
  CTempDir dir;
  RunOptions options;
  options.closeStdout = true;
  // The demo's temporary folder goes into this empty scratch folder, where whatever it left behind
  // can be counted after the run.
  options.env = {"TMPDIR=" + dir.Path()};
  const ProgramResult run = RunProgram({"demo"}, options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  // The closed output is no error to report: the status is 0 and standard error stays empty.
  EXPECT_TRUE(run.err.empty()) << run.err;
  // Its temporary folder is gone with it.
  int entries = 0;
  // Names that begin with a dot are not counted, which leaves out the "." and ".." entries that a
  // folder lists even when empty.
  if (DIR* d = opendir(dir.Path().c_str())) {
    while (const dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
  }
  EXPECT_EQ(entries, 0);
}

// Four times real time over a 20-second sample: several seconds, so only in
// the plain build.
TEST(CommandsProgram, DemoDoesWhatItPromises) {
  if (kSanitized) GTEST_SKIP() << "the demo runs at a fixed pace; the plain build covers it";
  const ProgramResult run = RunProgram({"demo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  size_t at = 0;
  // In this order.
  for (const char* part : {"demo: recording ", "connecting the filter", "pins found in the first 256 KiB:",
                           "0 Video", "1 AC3", "2 Audio", "3 Subpicture", "playing with AC3 0x80, LPCM none, Subpicture off",
                           "recorded ", "instant replay: back 5 s from ", "the seek took ", "playback resumed at ",
                           "switching audio to AC3[0x81] - Deutsch and subtitles on: Deutsch[0x21] (now AC3 0x81, "
                           "LPCM none, Subpicture 0x21)",
                           "recording finished (4.9 MB", "playback caught up", "summary", "pin 0 Video", "demo done in "}) {
    // Searches from where the previous part was found, so a part that also occurs earlier cannot
    // satisfy a later place: "pin 0 Video" must follow "summary". The assertion ends the test at
    // the first gap, since a search starting from npos would find nothing more.
    const size_t next = run.out.find(part, at);
    ASSERT_NE(next, std::string::npos) << "missing, or out of order: " << part << "\n" << run.out;
    at = next;
  }
  // A status line each second: at least four for five seconds of recording.
  int status = 0;
  // Both words must be on the same line, which tells a status line from other lines that mention
  // just one of them. At four times real time 20 seconds take about 5, so asking for four leaves
  // room for one late line.
  for (const std::string& line : Lines(run.out)) status += Contains(line, " recorded ") && Contains(line, " play ");
  EXPECT_GE(status, 4) << run.out;
  // Subtitles were off until the switch; the German ones came after it.
  long subpictures = -1;
  for (const std::string& line : Lines(run.out)) {
    // The prefix is 19 characters long, so atol starts right at the count that follows it. With no
    // such line the value stays -1, and the check below fails as it does for a count of 0.
    if (line.rfind("  pin 3 Subpicture ", 0) == 0) subpictures = std::atol(line.c_str() + 19);
  }
  EXPECT_GT(subpictures, 0) << run.out;
}

}  // namespace
}  // namespace host_test
