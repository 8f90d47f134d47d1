// Every failure the program can meet ends with one clear line on standard
// error and a non-zero status, never a crash or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "program_support.h"
#include "tests/support/ps_builder.h"

namespace host_test {
namespace {

struct ErrorCase {
  const char* name;
  // The arguments, given a scratch folder with a few files made below.
  std::function<std::vector<std::string>(const CTempDir&)> args;
  int status;
  const char* message;  // a part of standard error
};

std::string Sample() { return SamplePath("sample.vob"); }

// A recording whose headers name a video stream and whose packets carry
// time stamps, but whose pictures never begin with a sequence header (the
// headers damaged): the filter takes it and makes no pin.
std::vector<uint8_t> NoPinRecording() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 150; ++i) {
    qor_test::Append(&bytes, qor_test::PackHeader(static_cast<uint64_t>(i) * 3600));
    if (i == 0) qor_test::Append(&bytes, qor_test::SystemHeader({0xE0}));
    qor_test::Append(&bytes, qor_test::PesPacket(0xE0, qor_test::VideoPictureData(2000), 90000 + i * 3600));
  }
  qor_test::Append(&bytes, qor_test::ProgramEnd());
  return bytes;
}

// AC-3 alone, in private stream 1 with time stamps: the filter takes a
// program stream only with an MPEG video or audio stream in its window.
std::vector<uint8_t> Ac3OnlyRecording() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 150; ++i) {
    qor_test::Append(&bytes, qor_test::PackHeader(static_cast<uint64_t>(i) * 2880));
    const qor_test::Bytes payload = qor_test::Concat({qor_test::DvdAc3Header(0x80), qor_test::Ac3Frame(0, 10, false, 1536)});
    qor_test::Append(&bytes, qor_test::PesPacket(0xBD, payload, 90000 + i * 2880));
  }
  qor_test::Append(&bytes, qor_test::ProgramEnd());
  return bytes;
}

const ErrorCase kCases[] = {
    {"MissingFile", [](const CTempDir& d) { return std::vector<std::string>{"probe", d.File("none.vob")}; }, 1,
     "qor-timeshift: cannot open "},
    {"UnreadableFile", [](const CTempDir& d) { return std::vector<std::string>{"probe", d.File("locked.vob")}; }, 1,
     "cannot open "},
    {"AFolderAsFile", [](const CTempDir& d) { return std::vector<std::string>{"demux", d.Path(), "--discard"}; }, 1,
     "Is a directory"},
    {"NotAProgramStream", [](const CTempDir& d) { return std::vector<std::string>{"probe", d.File("text.vob")}; }, 1,
     "text.vob is not an MPEG-2 program stream the filter takes: no time stamp, or no MPEG video or MPEG audio "
     "stream, in its first 256 KiB"},
    {"PrivateStreamsOnly", [](const CTempDir& d) { return std::vector<std::string>{"probe", d.File("ac3.vob")}; }, 1,
     "(AC-3, LPCM and subpictures alone are not taken)"},
    {"EmptyFile", [](const CTempDir& d) { return std::vector<std::string>{"demux", d.File("empty.vob"), "--discard", "--idle-exit", "0"}; },
     1, "is not an MPEG-2 program stream"},
    {"OutputFolderIsAFile",
     [](const CTempDir& d) { return std::vector<std::string>{"demux", Sample(), "-o", d.File("text.vob")}; }, 1,
     "cannot use output folder "},
    {"OutputFolderUnderAFile",
     [](const CTempDir& d) { return std::vector<std::string>{"demux", Sample(), "-o", d.File("text.vob") + "/out"}; },
     1, "cannot use output folder "},
    {"DiskFull",
     [](const CTempDir&) {
       return std::vector<std::string>{"demux", Sample(), "-o", "-", "--pin", "Video", "--idle-exit", "0"};
     },
     1, "cannot write standard output: No space left on device (EC_ERRORABORT 0x80070070)"},
    {"BadIfo", [](const CTempDir& d) { return std::vector<std::string>{"ifo", d.File("text.vob")}; }, 1,
     "* Unable to parse \""},
    {"BadIfoBeforeDemux",
     [](const CTempDir& d) { return std::vector<std::string>{"demux", Sample(), "--discard", "--ifo", d.File("text.vob")}; },
     1, "as IFO-File"},
    // The filter describes the first chain for a chain the file does not
    // have; the host asks which chains there are and says so.
    {"NoSuchProgramChain",
     [](const CTempDir&) {
       return std::vector<std::string>{"ifo", DataPath("ifo/vts_recording.ifo"), "--pgc", "99"};
     },
     1, "vts_recording.ifo has 3 program chains; there is no chain 99"},
    {"NoSuchProgramChainBeforeDemux",
     [](const CTempDir&) {
       return std::vector<std::string>{"demux", Sample(), "--discard", "--ifo", SamplePath("sample.ifo"), "--pgc", "2"};
     },
     1, "sample.ifo has 1 program chain; there is no chain 2"},
    {"ChainPointingPastTheEnd",
     [](const CTempDir& d) { return std::vector<std::string>{"ifo", d.File("past.ifo"), "--pgc", "2"}; }, 1,
     "past.ifo points past the end of its program-chain table"},
    {"NoSuchPin", [](const CTempDir&) { return std::vector<std::string>{"demux", Sample(), "--discard", "--pin", "LPCM"}; },
     1, "no output pin 'LPCM'; the pins are: 0 Video, 1 AC3, 2 Audio, 3 Subpicture"},
    {"MissingModule",
     [](const CTempDir& d) { return std::vector<std::string>{"--module", d.File("none.ax"), "probe", Sample()}; }, 1,
     "cannot load the module "},
    {"NotAModule", [](const CTempDir& d) { return std::vector<std::string>{"--module", d.File("text.vob"), "info"}; }, 1,
     "cannot load the module "},
    {"PickFromADisabledList",
     [](const CTempDir&) { return std::vector<std::string>{"page", Sample(), "--pick", "LPCM=0"}; }, 1,
     "the LPCM list is disabled"},
    {"PickPastTheEnd",
     [](const CTempDir&) {
       return std::vector<std::string>{"page", Sample(), "--ifo", SamplePath("sample.ifo"), "--pick", "AC3=2"};
     },
     1, "the AC3 list has 2 entries, no entry 2"},
    {"BadOption", [](const CTempDir&) { return std::vector<std::string>{"probe", Sample(), "--bogus"}; }, 2,
     "unknown option --bogus for probe\nusage: qor-timeshift"},
    {"NoCommand", [](const CTempDir&) { return std::vector<std::string>{}; }, 2, "no command given\nusage:"},
    // Not a regular file: refused at once, without waiting for a writer of the FIFO.
    {"Fifo", [](const CTempDir& d) { return std::vector<std::string>{"probe", d.File("fifo")}; }, 1,
     "it is a FIFO (named pipe); the filter reads a recording from a regular file"},
    {"FifoToDemux",
     [](const CTempDir& d) { return std::vector<std::string>{"demux", d.File("fifo"), "--discard", "--follow"}; }, 1,
     "cannot read "},
    {"FifoAsIfo",
     [](const CTempDir& d) { return std::vector<std::string>{"demux", Sample(), "--discard", "--ifo", d.File("fifo")}; },
     1, "it is a FIFO"},
    {"NothingToPlay", [](const CTempDir& d) { return std::vector<std::string>{"demux", d.File("nopin.vob"), "--discard"}; },
     1, "nopin.vob: nothing to play: the filter found no stream it can output"},
    {"NothingToProbe", [](const CTempDir& d) { return std::vector<std::string>{"probe", d.File("nopin.vob")}; }, 1,
     "nothing to play"},
    {"SeekPastAnyTime",
     [](const CTempDir&) { return std::vector<std::string>{"demux", Sample(), "--discard", "--seek", "1e30"}; }, 2,
     "--seek takes seconds from 0 to 922337203685, not '1e30'"},
    {"BadValue", [](const CTempDir&) { return std::vector<std::string>{"demux", Sample(), "--discard", "--seek", "soon"}; },
     2, "--seek takes seconds from 0 to 922337203685, not 'soon'"},
};

class ProgramErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProgramErrors, OneLineAndAStatus) {
  if (GetParam().name == std::string("UnreadableFile") && geteuid() == 0) {
    GTEST_SKIP() << "permissions do not keep root from reading a file";
  }
  CTempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("text.vob"), std::vector<uint8_t>(300000, 'x')));
  ASSERT_TRUE(WriteFile(dir.File("empty.vob"), {}));
  ASSERT_TRUE(WriteFile(dir.File("locked.vob"), std::vector<uint8_t>(10, 0)));
  // A real IFO whose second chain's search pointer lies past the file's end.
  std::vector<uint8_t> past = ReadWholeFile(DataPath("ifo/vts_recording.ifo"));
  ASSERT_EQ(past.size(), 12288u);
  past[2 * 2048 + 8 + 8 + 4 + 1] = 0x10;  // the table at sector 2; chain 1's offset becomes 0x00100000
  ASSERT_TRUE(WriteFile(dir.File("past.ifo"), past));
  chmod(dir.File("locked.vob").c_str(), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(WriteFile(dir.File("nopin.vob"), NoPinRecording()));
  ASSERT_TRUE(WriteFile(dir.File("ac3.vob"), Ac3OnlyRecording()));
  const std::vector<std::string> args = GetParam().args(dir);
  const bool bFull = GetParam().name == std::string("DiskFull");
  const ProgramResult run = RunProgram(args, bFull ? "/dev/full" : "");
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_TRUE(Contains(run.err, GetParam().message)) << run.err;
  if (GetParam().status == 1) {
    // One line, or the filter's line on its own for an IFO it cannot parse.
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramErrors, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace host_test
