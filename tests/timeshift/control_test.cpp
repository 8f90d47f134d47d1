// The filter's control surface as a host reaches it: through QueryInterface
// on the filter, before and after the input connects, with real IFO files,
// switching sub-streams while the graph runs, and from several threads at
// once while the input connects and disconnects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ifo/stream_kind.h"
#include "tests/support/synthetic_recording.h"
#include "tests/support/stream_info_listing.h"
#include "tests/timeshift/timeshift_graph_support.h"

namespace qor_test {
namespace {

using Clock = std::chrono::steady_clock;

const char kAc3Ifo[] = "ifo/vts_ac3.ifo";
const char kMpegSubsIfo[] = "ifo/vts_mpeg_subs.ifo";
const char kRecordingIfo[] = "ifo/vts_recording.ifo";
const char kSampleIfo[] = "../../host/sample/sample.ifo";

// Packs per part of a recording written in steps: whole 64 KiB input
// buffers (32 packs) and whole pictures (20 packs), so that the reader takes
// every byte written and the last pack of a part, which the parser keeps
// pending until more bytes follow, is video filler.
constexpr int64_t kPartPacks = 800;
constexpr int64_t kPicturesPerPart = kPartPacks / SyntheticRecording::kPacksPerPicture;

// The pack of picture p that carries each private stream (see
// SyntheticRecording::Pack).
int64_t PackOf(int64_t picture, int phase) { return picture * SyntheticRecording::kPacksPerPicture + phase; }
constexpr int kAc3FirstPhase = 13;   // 0x80
constexpr int kAc3SecondPhase = 14;  // 0x81
constexpr int kSubpicturePhase = 17;  // 0x20 in pictures 0 mod 25, 0x21 in pictures 1 mod 25

constexpr int kLpcmPhase = 15;       // 0xA0

// Every private stream, all of them inside the probe's window.
SyntheticLayout AllStreams() {
  SyntheticLayout layout;
  layout.ac3Second = true;
  layout.lpcm = true;
  return layout;
}
// Every private stream but AC-3 0x81, none of them inside the probe's
// window (200 packs are 400 KiB, the probe reads 256 KiB).
SyntheticLayout PrivateStreamsLate() {
  SyntheticLayout layout;
  layout.lpcm = true;
  layout.privateFrom = 200;
  return layout;
}
// AC-3 0x80 (and 0x81 when asked) and subpictures inside the probe's
// window; no LPCM.
SyntheticLayout Ac3AndSubpictures(bool bSecondAc3) {
  SyntheticLayout layout;
  layout.ac3Second = bSecondAc3;
  return layout;
}
// Video and MPEG audio only.
SyntheticLayout NoPrivateStreams() {
  SyntheticLayout layout;
  layout.ac3 = false;
  layout.subpictures = false;
  return layout;
}

// What GetSubstreams wrote; 0xEE where it wrote nothing.
struct Substreams {
  BYTE ac3 = 0xEE;         // selected AC-3 sub-stream
  BYTE lpcm = 0xEE;        // selected LPCM sub-stream
  BYTE subpicture = 0xEE;  // selected subpicture sub-stream
  bool operator==(const Substreams& o) const {
    return ac3 == o.ac3 && lpcm == o.lpcm && subpicture == o.subpicture;
  }
};
void PrintTo(const Substreams& s, std::ostream* os) {
  *os << std::hex << "{ac3 0x" << int(s.ac3) << ", lpcm 0x" << int(s.lpcm) << ", subpicture 0x"
      << int(s.subpicture) << "}";
}
Substreams Ids(BYTE ac3, BYTE lpcm, BYTE subpicture) {
  Substreams s;
  s.ac3 = ac3;
  s.lpcm = lpcm;
  s.subpicture = subpicture;
  return s;
}


uint32_t BigEndian32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// vts_mpeg_subs.ifo with one byte changed: in its second program chain the
// LPCM stream (attribute 1) gets stream number 1 instead of the authoring
// tool's 0, so that chain lists it as LPCM[0xa1], while the first chain
// lists it as LPCM[0xa0]. Empty if the file is not laid out as expected.
Bytes IfoWithLpcmInSecondChain() {
  Bytes ifo = ReadWholeFile(DataPath(kMpegSubsIfo));
  if (ifo.size() < 0xD0) return {};
  const size_t table = size_t(BigEndian32(ifo, 0xCC)) * 2048;  // VTS_PGCIT sector
  if (table + 24 > ifo.size()) return {};
  const size_t chain = table + BigEndian32(ifo, table + 8 + 8 * 1 + 4);  // entry 1: its offset
  const size_t control = chain + 0x0C + 2 * 1;                          // audio stream control 1
  if (control >= ifo.size() || ifo[control] != 0x80) return {};
  ifo[control] = 0x81;  // available, stream number 1
  return ifo;
}

const AudioEntry kMpegFrench{0x00, 0xC0, 0, 2, 48, "MPEG1[0xc0] - Francais"};
const AudioEntry kLpcmEnglish{0xBD, 0xA0, KIND_LPCM, 2, 96, "LPCM[0xa0] - English"};
const AudioEntry kLpcmEnglishAsStream1{0xBD, 0xA1, KIND_LPCM, 2, 96, "LPCM[0xa1] - English"};
const std::vector<SubpictureEntry> kTwoSubpictures{{0xBD, 0x20, "English[0x20]"}, {0xBD, 0x21, "Francais[0x21]"}};

class Control : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftControl, control.ReceiveVoid()));
  }

  // Writes packs [from, to) of the recording to the file.
  void WritePacks(const SyntheticRecording& recording, int64_t from, int64_t to) {
    Bytes part(size_t(to - from) * SyntheticRecording::kPack);
    recording.ReadAt(uint64_t(from) * SyntheticRecording::kPack, part.data(), part.size());
    file.Append(part);
  }
  void Connect(const SyntheticLayout& layout, int64_t packs = 400) {
    SyntheticRecording recording(packs, layout);
    WritePacks(recording, 0, packs);
    ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (int i = 0; i < graph.OutputCount(); ++i) names.push_back(graph.OutputName(i));
    return names;
  }
  Substreams Selected() {
    Substreams s;
    EXPECT_EQ(S_OK, control->GetSubstreams(&s.ac3, &s.lpcm, &s.subpicture));
    return s;
  }
  StreamInfoTable Table() {
    StreamInfoTable t;
    std::memset(&t, 0xCD, sizeof(t));
    EXPECT_EQ(S_OK, control->GetStreamInfo(&t));
    return t;
  }
  void Load(const std::string& path, LONG chain = 0) {
    ASSERT_EQ(S_OK, control->SetProgramChain(chain));
    ASSERT_EQ(S_OK, control->LoadStreamInfo(path.c_str()));
  }
  // Loads a table with AC-3 (vts_ac3.ifo), then subpictures and LPCM (the
  // patched file's second chain); the flags of the first load stay set.
  void LoadAllThreeKinds() {
    const Bytes ifo = IfoWithLpcmInSecondChain();
    ASSERT_FALSE(ifo.empty());
    patchedIfo.Append(ifo);
    Load(DataPath(kAc3Ifo));
    Load(patchedIfo.Path(), 1);
    const StreamInfoTable t = Table();
    ASSERT_EQ(1, t.hasAc3);
    ASSERT_EQ(1, t.hasLpcm);
    ASSERT_EQ(2, t.subpictureCount);
  }
  // The start times of every sample a pin's sink has seen.
  std::vector<REFERENCE_TIME> Times(int pin) const { return graph.Capture(pin).starts; }

  CTempFile file;                        // the recording the graph plays
  CTempFile patchedIfo;                  // LoadAllThreeKinds's IFO
  TimeshiftGraph graph;                  // source -> filter -> sinks
  CComRef<ITimeshiftControl> control;    // the filter's
};

// ---------------------------------------------------------------------------
// Identity

TEST_F(Control, TheFilterAnswersBothControlInterfacesAsOneObject) {
  ISpecifyPropertyPages* pages = nullptr;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)));
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, control->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  ITimeshiftControl* again = nullptr;
  ASSERT_EQ(S_OK, pages->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&again)));
  EXPECT_EQ(control.Get(), again);

  IUnknown* identities[3] = {};
  ASSERT_EQ(S_OK, control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identities[0])));
  ASSERT_EQ(S_OK, pages->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identities[1])));
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identities[2])));
  EXPECT_NE(nullptr, identities[0]);
  EXPECT_EQ(identities[0], identities[1]);
  EXPECT_EQ(identities[0], identities[2]);
  for (IUnknown* u : identities) SafeRelease(u);

  CAUUID list{};
  ASSERT_EQ(S_OK, pages->GetPages(&list));
  ASSERT_EQ(1u, list.cElems);
  ASSERT_NE(nullptr, list.pElems);
  EXPECT_TRUE(list.pElems[0] == CLSID_TimeshiftPropertyPage);
  CoTaskMemFree(list.pElems);

  CLSID clsid = GUID_NULL;
  ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
  EXPECT_TRUE(clsid == CLSID_QorMpegTimeshift);

  EXPECT_EQ(1, graph.Filter()->GetPinCount());
  IEnumPins* pins = nullptr;
  ASSERT_EQ(S_OK, filter->EnumPins(&pins));
  IPin* pin[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, pins->Next(2, pin, &fetched));
  ASSERT_EQ(1u, fetched);
  PIN_INFO info{};
  ASSERT_EQ(S_OK, pin[0]->QueryPinInfo(&info));
  EXPECT_EQ(std::wstring(L"Input"), info.achName);
  EXPECT_EQ(PINDIR_INPUT, info.dir);
  SafeRelease(info.pFilter);
  SafeRelease(pin[0]);
  SafeRelease(pins);

  SafeRelease(again);
  SafeRelease(filter);
  SafeRelease(pages);
}

// ---------------------------------------------------------------------------
// Before the input connects

TEST_F(Control, ANewFilterHasAnEmptyTableWithTheDefaultPalette) {
  const StreamInfoTable t = Table();
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&t);
  const size_t palette = offsetof(StreamInfoTable, palette);
  for (size_t i = 0; i < sizeof(t); ++i) {
    if (i >= palette && i < palette + sizeof(t.palette)) continue;
    ASSERT_EQ(0, bytes[i]) << "byte " << i;
  }
  for (int c = 0; c < kPaletteColours; ++c) {
    EXPECT_EQ(c == 0 ? 0 : 255, t.palette[c].y) << c;
    EXPECT_EQ(128, t.palette[c].cr) << c;
    EXPECT_EQ(128, t.palette[c].cb) << c;
  }
}

TEST_F(Control, NullPointersAreRefused) {
  BYTE a = 0xEE, b = 0xEE;
  for (int connected = 0; connected < 2; ++connected) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    EXPECT_EQ(E_POINTER, control->GetStreamInfo(nullptr));
    EXPECT_EQ(E_POINTER, control->GetSubstreams(nullptr, &a, &b));
    EXPECT_EQ(E_POINTER, control->GetSubstreams(&a, nullptr, &b));
    EXPECT_EQ(E_POINTER, control->GetSubstreams(&a, &b, nullptr));
    EXPECT_EQ(0xEE, a);
    EXPECT_EQ(0xEE, b);
    if (!connected) Connect(AllStreams());
  }
}

// A call before the connection reaches no parser: it changes nothing then
// and nothing at the next connection, which starts from the probe's choices.
TEST_F(Control, CallsWithoutAnInputDoNothing) {
  struct Case {
    const char* name;
    std::function<HRESULT(ITimeshiftControl*)> call;
  };
  const Case cases[] = {
      {"SetSubstream AC3 0x81", [](ITimeshiftControl* c) { return c->SetSubstream(KIND_AC3, 0x81); }},
      {"SetSubstream subpicture off", [](ITimeshiftControl* c) { return c->SetSubstream(KIND_SUBPICTURE, 255); }},
      {"AddStream LPCM", [](ITimeshiftControl* c) { return c->AddStream(KIND_LPCM); }},
      {"SetAudioFlag", [](ITimeshiftControl* c) { return c->SetAudioFlag(1); }},
      {"SetProgramChain", [](ITimeshiftControl* c) { return c->SetProgramChain(3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimeshiftGraph fresh;
    ITimeshiftControl* ctl = nullptr;
    ASSERT_EQ(S_OK, fresh.Filter()->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&ctl)));
    EXPECT_EQ(S_OK, c.call(ctl));
    EXPECT_EQ(1, fresh.Filter()->GetPinCount());
    Substreams s;
    EXPECT_EQ(S_OK, ctl->GetSubstreams(&s.ac3, &s.lpcm, &s.subpicture));
    EXPECT_EQ(Ids(0, 0, 0), s);

    if (file.Size() == 0) WritePacks(SyntheticRecording(400, Ac3AndSubpictures(true)), 0, 400);
    ASSERT_EQ(S_OK, fresh.ConnectInput(file.WidePath()));
    std::vector<std::wstring> names;
    for (int i = 0; i < fresh.OutputCount(); ++i) names.push_back(fresh.OutputName(i));
    EXPECT_EQ((std::vector<std::wstring>{L"Video", L"Audio", L"AC3", L"Subpicture"}), names);
    EXPECT_EQ(S_OK, ctl->GetSubstreams(&s.ac3, &s.lpcm, &s.subpicture));
    EXPECT_EQ(Ids(0x80, 0, 0x20), s);
    SafeRelease(ctl);
  }
}

// ---------------------------------------------------------------------------
// Loading stream descriptions

struct LoadCase {
  const char* file;                // under tests/data, or "patched"
  LONG chain;                      // SetProgramChain's index
  std::vector<AudioEntry> audio;             // the listed audio entries
  std::vector<SubpictureEntry> subpictures;  // the listed subpicture entries
  BYTE hasAc3;                     // the flags afterwards
  BYTE hasLpcm;
  bool paletteReplaced;            // the chain's palette, or still the default
};

TEST_F(Control, ARealIfoFillsTheTableWithItsChain) {
  // "patched" is vts_mpeg_subs.ifo whose second chain lists its LPCM stream as stream 1.
  const std::vector<LoadCase> cases = {
      {kAc3Ifo, 0,
       {{0xBD, 0x80, KIND_AC3, 6, 48, "AC3[0x80] - English"},
        {0xBD, 0x81, KIND_AC3, 2, 48, "AC3[0x81] - Deutsch"}},
       {}, 1, 0, false},
      // The authoring tool numbered the LPCM stream 0, the first of its coding.
      {kMpegSubsIfo, 0, {kMpegFrench, kLpcmEnglish}, kTwoSubpictures, 0, 1, true},
      {kMpegSubsIfo, 1, {kMpegFrench, kLpcmEnglish}, kTwoSubpictures, 0, 1, true},
      {kSampleIfo, 0,
       {{0xBD, 0x80, KIND_AC3, 6, 48, "AC3[0x80] - English"},
        {0xBD, 0x81, KIND_AC3, 2, 48, "AC3[0x81] - Deutsch"},
        {0x00, 0xC2, 0, 2, 48, "MPEG1[0xc2] - Francais"}},
       {{0xBD, 0x20, "English[0x20]"}, {0xBD, 0x21, "Deutsch[0x21]"}}, 1, 0, true},
      {"patched", 0, {kMpegFrench, kLpcmEnglish}, kTwoSubpictures, 0, 1, true},
      {"patched", 1, {kMpegFrench, kLpcmEnglishAsStream1}, kTwoSubpictures, 0, 1, true},
      // An index that names no chain describes the first.
      {"patched", 2, {kMpegFrench, kLpcmEnglish}, kTwoSubpictures, 0, 1, true},
      {"patched", -1, {kMpegFrench, kLpcmEnglish}, kTwoSubpictures, 0, 1, true},
  };
  CTempFile patched;
  const Bytes ifo = IfoWithLpcmInSecondChain();
  ASSERT_FALSE(ifo.empty());
  patched.Append(ifo);
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " chain " + std::to_string(c.chain));
    TimeshiftGraph fresh;
    ITimeshiftControl* ctl = nullptr;
    ASSERT_EQ(S_OK, fresh.Filter()->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&ctl)));
    const std::string path = std::string(c.file) == "patched" ? patched.Path() : DataPath(c.file);
    EXPECT_EQ(S_OK, ctl->SetProgramChain(c.chain));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(S_OK, ctl->LoadStreamInfo(path.c_str()));
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    StreamInfoTable t;
    EXPECT_EQ(S_OK, ctl->GetStreamInfo(&t));
    EXPECT_EQ(c.audio, ListedAudio(t));
    EXPECT_EQ(c.subpictures, ListedSubpictures(t));
    EXPECT_EQ(c.hasAc3, t.hasAc3);
    EXPECT_EQ(c.hasLpcm, t.hasLpcm);
    // A chain with subpictures brings the authoring tool's palette, colour
    // 0 (235,128,128) and 1-15 (16,128,128); one without keeps the default.
    for (int k = 0; k < kPaletteColours; ++k) {
      EXPECT_EQ(c.paletteReplaced ? (k == 0 ? 235 : 16) : (k == 0 ? 0 : 255), t.palette[k].y) << k;
      EXPECT_EQ(128, t.palette[k].cr) << k;
      EXPECT_EQ(128, t.palette[k].cb) << k;
    }
    SafeRelease(ctl);
  }
}

// A load that fails says so once on standard error and leaves every byte of
// the table as it was; the call itself succeeds all the same.
TEST_F(Control, AFileThatIsNoIfoLeavesTheTableAndSaysSoOnce) {
  Load(DataPath(kAc3Ifo));
  Load(DataPath(kMpegSubsIfo));
  const StreamInfoTable before = Table();
  CTempFile notIfo;
  notIfo.Append(Bytes(12288, 0x47));
  for (const std::string& path : {std::string("/nonexistent/dir/missing.ifo"), notIfo.Path()}) {
    SCOPED_TRACE(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(S_OK, control->LoadStreamInfo(path.c_str()));
    EXPECT_EQ("* Unable to parse \"" + path + "\" as IFO-File\n", ::testing::internal::GetCapturedStderr());
    const StreamInfoTable after = Table();
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(after)));
  }
  // No path at all lists nothing: only the counts change, silently.
  for (const char* path : {"", static_cast<const char*>(nullptr)}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(S_OK, control->LoadStreamInfo(path));
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    StreamInfoTable after = Table();
    EXPECT_EQ(0, after.audioCount);
    EXPECT_EQ(0, after.subpictureCount);
    after.audioCount = before.audioCount;
    after.subpictureCount = before.subpictureCount;
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(after)));
  }
}

// The filter's information interface says what the last load found: how
// many chains the file has, whether the chosen one is among them (the table
// describes the first when it is not, as ITimeshiftControl always did), and
// whether the described chain could be read at all.
TEST_F(Control, TheInformationInterfaceSaysWhatTheLastLoadFound) {
  ITimeshiftInfo* info = nullptr;
  ASSERT_EQ(S_OK, graph.Filter()->QueryInterface(IID_ITimeshiftInfo, reinterpret_cast<void**>(&info)));
  TIMESHIFT_STREAM_INFO_STATUS status{};
  EXPECT_EQ(E_POINTER, info->GetStreamInfoStatus(nullptr));
  ASSERT_EQ(S_OK, info->GetStreamInfoStatus(&status));
  EXPECT_EQ(S_FALSE, status.hrLoad);  // no load yet
  EXPECT_EQ(-1, status.lDescribed);

  // vts_recording.ifo with its second chain's search pointer past the file's end.
  Bytes broken = ReadWholeFile(DataPath(kRecordingIfo));
  ASSERT_EQ(12288u, broken.size());
  broken[2 * 2048 + 8 + 8 + 4 + 1] = 0x10;  // chain 1's offset 0x00100000
  CTempFile brokenIfo;
  brokenIfo.Append(broken);
  CTempFile notIfo;
  notIfo.Append(Bytes(4096, 0x47));
  const struct {
    const char* name;
    std::string path;
    LONG chain;
    TIMESHIFT_STREAM_INFO_STATUS expected;
    LONG audioCount;  // what the table then lists
  } cases[] = {
      {"the third of three chains", DataPath(kRecordingIfo), 2, {S_OK, 3, 2, TRUE, 2, TIMESHIFT_CHAIN_READ}, 3},
      {"chain 99 of three", DataPath(kRecordingIfo), 98, {S_OK, 3, 98, FALSE, 0, TIMESHIFT_CHAIN_READ}, 3},
      {"a negative index", DataPath(kRecordingIfo), -1, {S_OK, 3, -1, FALSE, 0, TIMESHIFT_CHAIN_READ}, 3},
      {"a pointer past the end", brokenIfo.Path(), 1, {S_OK, 3, 1, TRUE, 1, TIMESHIFT_CHAIN_POINTER_PAST_END}, 0},
      {"the chain after it", brokenIfo.Path(), 2, {S_OK, 3, 2, TRUE, 2, TIMESHIFT_CHAIN_READ}, 3},
      {"no IFO at all", notIfo.Path(), 0, {E_FAIL, 0, 0, FALSE, -1, TIMESHIFT_CHAIN_READ}, 3},
      {"an empty path", "", 0, {S_FALSE, 0, 0, FALSE, -1, TIMESHIFT_CHAIN_READ}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, control->SetProgramChain(c.chain));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(S_OK, control->LoadStreamInfo(c.path.c_str()));
    ::testing::internal::GetCapturedStderr();
    status = TIMESHIFT_STREAM_INFO_STATUS{};
    ASSERT_EQ(S_OK, info->GetStreamInfoStatus(&status));
    EXPECT_EQ(c.expected.hrLoad, status.hrLoad);
    EXPECT_EQ(c.expected.cChains, status.cChains);
    EXPECT_EQ(c.expected.lRequested, status.lRequested);
    EXPECT_EQ(c.expected.bRequestedFound, status.bRequestedFound);
    EXPECT_EQ(c.expected.lDescribed, status.lDescribed);
    EXPECT_EQ(c.expected.lDescribedState, status.lDescribedState);
    EXPECT_EQ(c.audioCount, Table().audioCount);
  }
  SafeRelease(info);
}

// ---------------------------------------------------------------------------
// Private streams forced by the table

TEST_F(Control, ATableLoadedBeforeTheConnectionForcesThePrivatePins) {
  ASSERT_NO_FATAL_FAILURE(LoadAllThreeKinds());
  const int64_t packs = 1280;  // whole input buffers, past the first 0x20 subpicture (pack 517)
  Connect(PrivateStreamsLate(), packs);
  // The probe saw no private stream; the forced pins follow its pins in the
  // order subpicture, AC-3, LPCM, each on its kind's first sub-stream.
  EXPECT_EQ((std::vector<std::wstring>{L"Video", L"Audio", L"Subpicture", L"AC3", L"LPCM"}), Names());
  EXPECT_EQ(Ids(0x80, 0xA0, 0x20), Selected());

  // They carry their sub-streams once those begin.
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  const int subpicture = 2, ac3 = 3, lpcm = 4;
  ASSERT_TRUE(graph.WaitForSamples(subpicture, 1));
  ASSERT_TRUE(graph.WaitForSamples(ac3, 10));
  ASSERT_TRUE(graph.WaitForSamples(lpcm, 10));
  ASSERT_EQ(S_OK, graph.Stop());
  const struct {
    int pin;
    int phase;
  } pins[] = {{subpicture, kSubpicturePhase}, {ac3, kAc3FirstPhase}, {lpcm, kLpcmPhase}};
  for (const auto& p : pins) {
    SCOPED_TRACE(p.pin);
    for (REFERENCE_TIME t : Times(p.pin)) {
      const int64_t pack = t / SyntheticRecording::PackTime();
      EXPECT_EQ(SyntheticRecording::TimeOfPack(pack), t);
      EXPECT_GE(pack, 200);
      EXPECT_EQ(p.phase, pack % SyntheticRecording::kPacksPerPicture);
      if (p.pin == subpicture) {
        EXPECT_EQ(0, pack / SyntheticRecording::kPacksPerPicture % 25);  // 0x20
      }
    }
  }
}

TEST_F(Control, ATableLoadedAfterTheConnectionForcesNothingUntilTheNext) {
  Connect(PrivateStreamsLate());
  ASSERT_NO_FATAL_FAILURE(LoadAllThreeKinds());
  EXPECT_EQ((std::vector<std::wstring>{L"Video", L"Audio"}), Names());
  EXPECT_EQ(Ids(0, 0, 0), Selected());
  ASSERT_EQ(S_OK, graph.DisconnectInput());
  ASSERT_EQ(S_OK, graph.ReconnectInput());
  EXPECT_EQ((std::vector<std::wstring>{L"Video", L"Audio", L"Subpicture", L"AC3", L"LPCM"}), Names());
}

// ---------------------------------------------------------------------------
// Creating and switching private streams

TEST_F(Control, AddStreamCreatesOnePinOfAPrivateKind) {
  const struct {
    LONG kind;
    const wchar_t* pin;  // nullptr: no pin
    Substreams selected;
  } cases[] = {
      {KIND_AC3, L"AC3", Ids(0x80, 0, 0)},
      {KIND_LPCM, L"LPCM", Ids(0, 0xA0, 0)},
      {KIND_SUBPICTURE, L"Subpicture", Ids(0, 0, 0x20)},
      {KIND_VIDEO, nullptr, Ids(0, 0, 0)},
      {KIND_MPEG_AUDIO, nullptr, Ids(0, 0, 0)},
      {0, nullptr, Ids(0, 0, 0)},
  };
  Connect(NoPrivateStreams());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(S_OK, graph.DisconnectInput());
    ASSERT_EQ(S_OK, graph.ReconnectInput());
    ASSERT_EQ(2, graph.OutputCount());
    EXPECT_EQ(S_OK, control->AddStream(c.kind));
    EXPECT_EQ(S_OK, control->AddStream(c.kind));  // a second call finds the pin
    std::vector<std::wstring> expected{L"Video", L"Audio"};
    if (c.pin) expected.push_back(c.pin);
    EXPECT_EQ(expected, Names());
    EXPECT_EQ(c.selected, Selected());
  }
}

// A selection takes the low byte of the id and touches only its own kind.
TEST_F(Control, SetSubstreamTakesTheLowByteOfItsKindOnly) {
  const struct {
    LONG kind;
    LONG id;
    Substreams selected;
  } cases[] = {
      {KIND_AC3, 0x81, Ids(0x81, 0, 0x20)},
      {KIND_AC3, 0x7F80, Ids(0x80, 0, 0x20)},
      {KIND_SUBPICTURE, 0x121, Ids(0x80, 0, 0x21)},
      {KIND_SUBPICTURE, -1, Ids(0x80, 0, 0xFF)},
      {KIND_LPCM, 0xA1, Ids(0x80, 0, 0x20)},   // no LPCM record
      {KIND_VIDEO, 0x81, Ids(0x80, 0, 0x20)},  // video has no sub-stream
  };
  Connect(Ac3AndSubpictures(true));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.id));
    ASSERT_EQ(S_OK, graph.DisconnectInput());
    ASSERT_EQ(S_OK, graph.ReconnectInput());
    EXPECT_EQ(S_OK, control->SetSubstream(c.kind, c.id));
    EXPECT_EQ(c.selected, Selected());
  }
}

// The pin AddStream makes is live: connected afterwards, it carries the
// first subpicture sub-stream and nothing else.
TEST_F(Control, AnAddedSubpicturePinCarriesSubstream0x20) {
  Connect(PrivateStreamsLate(), 1280);
  ASSERT_EQ(S_OK, control->AddStream(KIND_SUBPICTURE));
  ASSERT_EQ((std::vector<std::wstring>{L"Video", L"Audio", L"Subpicture"}), Names());
  ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
  ASSERT_EQ(S_OK, graph.Run());
  // 1280 packs are 64 pictures: 0x20 in pictures 25 and 50 (picture 0 is
  // before the private streams begin), 0x21 in 26 and 51.
  ASSERT_TRUE(graph.WaitForSamples(2, 2));
  ASSERT_EQ(S_OK, graph.Stop());
  EXPECT_EQ((std::vector<REFERENCE_TIME>{SyntheticRecording::TimeOfPack(PackOf(25, kSubpicturePhase)),
                                         SyntheticRecording::TimeOfPack(PackOf(50, kSubpicturePhase))}),
            Times(2));
}

// A recording that grows part by part while the graph runs; each part is
// parsed to its end before the next is written, so a switch made between
// two parts splits the packets exactly there.
class RunningControl : public Control {
 protected:
  void SetUp() override {
    Control::SetUp();
    WritePacks(recording, 0, kPartPacks);
    ASSERT_EQ(S_OK, graph.ConnectInput(file.WidePath()));
    ASSERT_EQ((std::vector<std::wstring>{L"Video", L"Audio", L"AC3", L"LPCM", L"Subpicture"}), Names());
    ASSERT_EQ(S_OK, graph.ConnectOutputs(QOR_SINK_RELEASE_ON_THREAD));
    ASSERT_EQ(S_OK, graph.Run());
  }
  // Writes part n (from 1) and waits until the parser has passed the LPCM
  // packet of the part's last picture. The AC-3 packets of a picture lie
  // before its LPCM packet; the last pictures of the parts (39, 79, 119)
  // carry no subpicture packet, as only pictures 0 and 1 mod 25 do.
  void Part(int64_t n) {
    if (n > 1) WritePacks(recording, (n - 1) * kPartPacks, n * kPartPacks);
    ASSERT_TRUE(graph.WaitForSamples(kLpcm, LONG(n * kPicturesPerPart)));
  }
  static std::vector<REFERENCE_TIME> TimesOf(int64_t fromPicture, int64_t toPicture, int phase,
                                             bool onlyFirstSubpicture = false) {
    std::vector<REFERENCE_TIME> times;
    for (int64_t p = fromPicture; p < toPicture; ++p) {
      if (onlyFirstSubpicture && p % 25 != 0) continue;
      times.push_back(SyntheticRecording::TimeOfPack(PackOf(p, phase)));
    }
    return times;
  }
  static constexpr int kAc3 = 2, kLpcm = 3, kSubpicture = 4;  // output indices
  SyntheticRecording recording{3 * kPartPacks, AllStreams()};   // all three parts
};

TEST_F(RunningControl, SwitchingTheAc3PinTakesTheOtherSubstreamFromTheNextPacket) {
  ASSERT_NO_FATAL_FAILURE(Part(1));
  EXPECT_EQ(Ids(0x80, 0xA0, 0x20), Selected());
  ASSERT_EQ(S_OK, control->SetSubstream(KIND_AC3, 0x81));
  EXPECT_EQ(Ids(0x81, 0xA0, 0x20), Selected());
  ASSERT_NO_FATAL_FAILURE(Part(2));
  const LONG expected = LONG(2 * kPicturesPerPart);
  ASSERT_TRUE(graph.WaitForSamples(kAc3, expected));
  ASSERT_EQ(S_OK, graph.Stop());
  // Every 0x80 packet of the first part, then every 0x81 packet of the
  // second: none of 0x80 after the switch, none of 0x81 before it.
  std::vector<REFERENCE_TIME> want = TimesOf(0, kPicturesPerPart, kAc3FirstPhase);
  const std::vector<REFERENCE_TIME> second = TimesOf(kPicturesPerPart, 2 * kPicturesPerPart, kAc3SecondPhase);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(want, Times(kAc3));
}

TEST_F(RunningControl, Substream255StopsSubpicturesUntilOneIsChosenAgain) {
  ASSERT_NO_FATAL_FAILURE(Part(1));
  ASSERT_EQ(S_OK, control->SetSubstream(KIND_SUBPICTURE, 255));
  EXPECT_EQ(Ids(0x80, 0xA0, 0xFF), Selected());
  ASSERT_NO_FATAL_FAILURE(Part(2));
  ASSERT_EQ(S_OK, control->SetSubstream(KIND_SUBPICTURE, 0x20));
  ASSERT_NO_FATAL_FAILURE(Part(3));
  // Pictures 0 and 25 in the first part, 100 in the third; 50 and 75 of the
  // second part are gone. The queue of the pin keeps the order, so anything
  // of the second part would have come before the third part's.
  std::vector<REFERENCE_TIME> want = TimesOf(0, kPicturesPerPart, kSubpicturePhase, true);
  const std::vector<REFERENCE_TIME> third =
      TimesOf(2 * kPicturesPerPart, 3 * kPicturesPerPart, kSubpicturePhase, true);
  want.insert(want.end(), third.begin(), third.end());
  ASSERT_TRUE(graph.WaitForSamples(kSubpicture, LONG(want.size())));
  ASSERT_EQ(S_OK, graph.Stop());
  EXPECT_EQ(want, Times(kSubpicture));
}

// ---------------------------------------------------------------------------
// Control calls from several threads

// Threads that stop and are joined however the test body ends.
class Workers {
 public:
  ~Workers() { StopAndJoin(); }
  template <typename F>
  void Start(F f) {
    m_threads.emplace_back(std::move(f));
  }
  bool Stopping() const { return m_bStop.load(); }
  void StopAndJoin() {
    m_bStop = true;
    for (std::thread& t : m_threads) {
      if (t.joinable()) t.join();
    }
    m_threads.clear();
  }

 private:
  std::atomic<bool> m_bStop{false};   // set when the threads should end
  std::vector<std::thread> m_threads;  // the running threads
};

// Lets n threads set off together.
class StartLine {
 public:
  explicit StartLine(int n) : m_n(n) {}
  void Arrive() {
    ++m_arrived;
    while (m_arrived.load() < m_n) std::this_thread::yield();
  }

 private:
  const int m_n;                  // threads that take part
  std::atomic<int> m_arrived{0};  // threads at the line so far
};

std::map<std::wstring, int> PinsByName(const TimeshiftGraph& graph) {
  std::map<std::wstring, int> count;
  for (int i = 0; i < graph.OutputCount(); ++i) ++count[graph.OutputName(i)];
  return count;
}

const LONG kPrivateKinds[] = {KIND_AC3, KIND_LPCM, KIND_SUBPICTURE};
const std::map<std::wstring, int> kOnePinEach{
    {L"Video", 1}, {L"Audio", 1}, {L"AC3", 1}, {L"LPCM", 1}, {L"Subpicture", 1}};
// Rounds of each race: without the creators' lock, duplicates showed in
// nearly every round; a few hundred keep the run short under the sanitizers.
constexpr int kRaceRounds = 300;

TEST_F(Control, FourThreadsAddingTheSameKindsAtOnceMakeOnePinEach) {
  Connect(NoPrivateStreams());
  std::atomic<int> failures{0};
  for (int round = 0; round < kRaceRounds; ++round) {
    ASSERT_EQ(S_OK, graph.DisconnectInput());
    ASSERT_EQ(S_OK, graph.ReconnectInput());
    ASSERT_EQ(2, graph.OutputCount());
    StartLine start(4);
    Workers adders;
    for (int t = 0; t < 4; ++t) {
      adders.Start([&] {
        start.Arrive();
        for (LONG kind : kPrivateKinds) {
          if (control->AddStream(kind) != S_OK) ++failures;
        }
      });
    }
    adders.StopAndJoin();
    ASSERT_EQ(kOnePinEach, PinsByName(graph)) << "round " << round;
    ASSERT_EQ(Ids(0x80, 0xA0, 0x20), Selected()) << "round " << round;
  }
  EXPECT_EQ(0, failures.load());
}

// The probe creates the AC-3 and subpicture pins while three threads keep
// asking for every kind; the last call of each comes after the connection.
TEST_F(Control, AddStreamRacingTheProbeMakesOnePinEach) {
  Connect(Ac3AndSubpictures(false));
  std::atomic<int> failures{0};
  for (int round = 0; round < kRaceRounds; ++round) {
    ASSERT_EQ(S_OK, graph.DisconnectInput());
    StartLine start(4);
    std::atomic<bool> connected{false};
    HRESULT hrConnect = E_FAIL;
    Workers threads;
    threads.Start([&] {
      start.Arrive();
      hrConnect = graph.ReconnectInput();
      connected = true;
    });
    for (int t = 0; t < 3; ++t) {
      threads.Start([&, t] {
        start.Arrive();
        for (bool last = false; !last;) {
          last = connected.load();
          for (int k = 0; k < 3; ++k) {
            if (control->AddStream(kPrivateKinds[(k + t) % 3]) != S_OK) ++failures;
          }
          std::this_thread::yield();
        }
      });
    }
    threads.StopAndJoin();
    ASSERT_EQ(S_OK, hrConnect) << "round " << round;
    ASSERT_EQ(kOnePinEach, PinsByName(graph)) << "round " << round;
    ASSERT_EQ(Ids(0x80, 0xA0, 0x20), Selected()) << "round " << round;
  }
  EXPECT_EQ(0, failures.load());
}

// Control threads never stop calling while the input connects and
// disconnects: each call finds a whole parser or none.
TEST_F(Control, ControlCallsSurviveTheInputComingAndGoing) {
  Connect(Ac3AndSubpictures(true));
  ASSERT_EQ(S_OK, graph.DisconnectInput());
  ASSERT_EQ(S_OK, control->LoadStreamInfo(DataPath(kAc3Ifo).c_str()));
  std::atomic<long> calls{0};
  std::atomic<int> failures{0};
  Workers workers;
  for (int t = 0; t < 2; ++t) {
    workers.Start([&, t] {
      const BYTE ids[3][2] = {{0x80, 0x81}, {0xA0, 0xA1}, {0x20, 0xFF}};
      for (unsigned i = t; !workers.Stopping();) {
        // Many calls per count, so that the calls, not the shared counter,
        // fill the time.
        bool ok = true;
        for (int n = 0; n < 64; ++n, ++i) {
          HRESULT hr = control->SetSubstream(kPrivateKinds[i % 3], ids[i % 3][i / 3 % 2]);
          Substreams s;
          hr |= control->GetSubstreams(&s.ac3, &s.lpcm, &s.subpicture);
          hr |= control->SetAudioFlag(LONG(i & 1));
          ok = ok && hr == S_OK && (s.ac3 == 0 || s.ac3 == 0x80 || s.ac3 == 0x81) &&
               (s.lpcm == 0 || s.lpcm == 0xA0 || s.lpcm == 0xA1) &&
               (s.subpicture == 0 || s.subpicture == 0x20 || s.subpicture == 0xFF);
        }
        if (!ok) ++failures;
        ++calls;
        // Leave the connecting thread a turn on a machine of two cores.
        std::this_thread::yield();
      }
    });
  }
  workers.Start([&] {
    for (unsigned i = 0; !workers.Stopping(); ++i) {
      if (control->AddStream(kPrivateKinds[i % 3]) != S_OK) ++failures;
      ++calls;
      std::this_thread::yield();
    }
  });
  // The table is read by every connection while this one rewrites it.
  workers.Start([&] {
    StreamInfoTable t;
    while (!workers.Stopping()) {
      HRESULT hr = control->LoadStreamInfo(DataPath(kAc3Ifo).c_str());
      hr |= control->GetStreamInfo(&t);
      if (hr != S_OK || t.audioCount != 2 || t.hasAc3 != 1) ++failures;
      ++calls;
      std::this_thread::yield();
    }
  });
  const int rounds = 200;
  for (int round = 0; round < rounds; ++round) {
    ASSERT_EQ(S_OK, graph.ReconnectInput()) << "round " << round;
    // Some calls meet this connection.
    const long before = calls.load();
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (calls.load() < before + 8 && Clock::now() < until) std::this_thread::yield();
    ASSERT_GE(calls.load(), before + 8) << "round " << round;
    for (const auto& pin : PinsByName(graph)) ASSERT_EQ(1, pin.second) << "round " << round;
    ASSERT_EQ(S_OK, graph.DisconnectInput()) << "round " << round;
    // Once the input is gone no call leaves a pin or finds a parser.
    ASSERT_EQ(1, graph.Filter()->GetPinCount()) << "round " << round;
    ASSERT_EQ(Ids(0, 0, 0), Selected()) << "round " << round;
  }
  workers.StopAndJoin();
  EXPECT_EQ(0, failures.load());
}

}  // namespace
}  // namespace qor_test
