// The growing-file source: loading, the offered types, connection to pulling
// and pushing inputs, the allocator it settles on, a pull over a file that
// grows while it is read, and its objects outliving the filter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/byte_pattern.h"
#include "platform/base/com_ref.h"
#include "platform/base/mem_allocator.h"
#include "system_control_interfaces.h"
#include "pull_sink.h"
#include "source/growing_file_source.h"
#include "source/source_guids.h"
#include "tests/support/sink_control.h"

namespace {

// Pull readers give byte positions as sample times, scaled by the 10,000,000 reference-time units
// in a second. Byte 16384 thus becomes 163840000000.
constexpr LONGLONG kUnits = 10000000;

// An allocator that remembers what it was asked to be.
class RecordingAllocator : public CMemAllocator {
 public:
  RecordingAllocator() : CMemAllocator(NAME("Recording allocator"), nullptr, &m_hr) {}
  // The request is noted before the base class handles it, so it is on record even if the base
  // refuses it. Only the latest request is kept, while the count shows whether there were more.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override {
    m_request = *pRequest;
    ++m_cCalls;
    return CMemAllocator::SetProperties(pRequest, pActual);
  }
  ALLOCATOR_PROPERTIES m_request = {};
  int m_cCalls = 0;

 private:
  HRESULT m_hr = S_OK;
};

// Holds a graph with an unloaded source in it, and the source's interfaces. A test calls LoadFile
// first, because the output pin does not exist until then, and AddPullSink if it needs a peer to
// connect to.
class GrowingFileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                                     graph.ReceiveVoid()));
    ASSERT_EQ(S_OK, CGrowingFileSource::Create(IID_IBaseFilter, source.ReceiveVoid()));
    ASSERT_EQ(S_OK, source.As(IID_IFileSourceFilter, &load));
    ASSERT_EQ(S_OK, source.As(IID_IQorFileSourceInfo, &info));
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"Source"));
  }
  // Lets go of the COM objects while the temporary file object still exists. Left to the
  // destructors, members would go in reverse order and the file would be first. A test may have
  // reset some of these references already.
  void TearDown() override {
    output.Reset();
    info.Reset();
    load.Reset();
    graph.Reset();
    source.Reset();
    pull.Reset();
  }
  // Can be used once per test, since the source refuses a second Load. The assertions return only
  // from this helper, so a failure here is recorded but does not itself end the calling test.
  void LoadFile(LONGLONG cb, const AM_MEDIA_TYPE* pmt = nullptr) {
    // The pattern starts at file position 0, so a reader can check any block knowing only the
    // position it came from.
    file = std::make_unique<qor_test::CTempFile>(PatternBytes(0, cb));
    ASSERT_EQ(S_OK, load->Load(file->WidePath().c_str(), pmt));
    ASSERT_EQ(S_OK, source->FindPin(L"Output", output.Receive()));
  }
  void AddPullSink() {
    pull = CComRef<PullSink>::Adopt(NewFilter<PullSink>("pull"));
    ASSERT_EQ(S_OK, graph->AddFilter(pull.Get(), L"Pull"));
  }
  // Asks for two pins although one at most is expected, so that a surplus pin shows up as 2. Next
  // may deliver fewer than asked for, which is why n is used and not its result. Each delivered
  // pin carries a reference that must be released.
  LONG PinCount() {
    IEnumPins* pEnum = nullptr;
    source->EnumPins(&pEnum);
    IPin* pins[2] = {};
    ULONG n = 0;
    pEnum->Next(2, pins, &n);
    for (ULONG i = 0; i < n; ++i) pins[i]->Release();
    pEnum->Release();
    return static_cast<LONG>(n);
  }

  CComRef<IFilterGraph> graph;
  CComRef<IBaseFilter> source;
  CComRef<IFileSourceFilter> load;
  CComRef<IQorFileSourceInfo> info;
  CComRef<IPin> output;
  CComRef<PullSink> pull;
  std::unique_ptr<qor_test::CTempFile> file;
};

TEST_F(GrowingFileSourceTest, LoadOpensTheFileAndMakesTheOutput) {
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(S_OK, source->GetClassID(&clsid));
  EXPECT_EQ(CLSID_QorGrowingFileSource, clsid);
  EXPECT_EQ(0, PinCount());
  LPOLESTR name = nullptr;
  EXPECT_EQ(E_FAIL, load->GetCurFile(&name, nullptr));
  LONGLONG length = 0;
  EXPECT_EQ(E_UNEXPECTED, info->GetFileLength(&length));
  // A failed Load must leave the source as it was: still without a pin, and still able to take the
  // successful Load that follows.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), load->Load(L"/nonexistent/recording.mpg", nullptr));
  EXPECT_EQ(0, PinCount());

  LoadFile(1000);
  EXPECT_EQ(1, PinCount());
  ASSERT_EQ(S_OK, info->GetFileLength(&length));
  EXPECT_EQ(1000, length);
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, load->GetCurFile(&name, &mt));
  EXPECT_EQ(file->WidePath(), std::wstring(name));
  CoTaskMemFree(name);
  EXPECT_EQ(MEDIATYPE_Stream, mt.majortype);
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_PROGRAM, mt.subtype);
  // The structure is on the stack, so only what it points to is freed. The name is a separate
  // allocation that the caller frees with CoTaskMemFree.
  FreeMediaType(mt);
  // A source is loaded once; even the same file is refused the second time.
  EXPECT_EQ(E_UNEXPECTED, load->Load(file->WidePath().c_str(), nullptr));
  PIN_DIRECTION dir;
  ASSERT_EQ(S_OK, output->QueryDirection(&dir));
  EXPECT_EQ(PINDIR_OUTPUT, dir);
}

// The identity of the file the source reads is that of the file the name
// named at Load, as a descriptor of the host's own shows it, and stays so
// when another file is renamed over the name: the host compares the two.
TEST_F(GrowingFileSourceTest, SaysWhichFileItReads) {
  ULONGLONG volume = 0, number = 0;
  EXPECT_EQ(E_UNEXPECTED, info->GetFileIdentity(&volume, &number));
  LoadFile(1000);
  EXPECT_EQ(E_POINTER, info->GetFileIdentity(nullptr, &number));
  ASSERT_EQ(S_OK, info->GetFileIdentity(&volume, &number));
  struct stat loaded;
  ASSERT_EQ(0, stat(file->Path().c_str(), &loaded));
  EXPECT_EQ(static_cast<ULONGLONG>(loaded.st_dev), volume);
  EXPECT_EQ(static_cast<ULONGLONG>(loaded.st_ino), number);
  qor_test::CTempFile other(PatternBytes(0, 500));
  // rename() points the name at another file, but the first one lives on as long as the source has
  // it open.
  ASSERT_EQ(0, rename(other.Path().c_str(), file->Path().c_str()));
  struct stat now;
  ASSERT_EQ(0, stat(file->Path().c_str(), &now));
  // Guards the test itself: if both files had the same number, the comparisons below would prove
  // nothing.
  ASSERT_NE(now.st_ino, loaded.st_ino);
  ULONGLONG volumeAfter = 0, numberAfter = 0;
  ASSERT_EQ(S_OK, info->GetFileIdentity(&volumeAfter, &numberAfter));
  EXPECT_EQ(volume, volumeAfter);
  EXPECT_EQ(number, numberAfter);
  LONGLONG length = 0;
  ASSERT_EQ(S_OK, info->GetFileLength(&length));
  // The length is still 1000 and not the 500 of the file now under that name, so it too comes from
  // the open file and not from the path.
  EXPECT_EQ(1000, length);
}

TEST_F(GrowingFileSourceTest, OffersTheLoadedTypeFirstThenTheProgramStream) {
  CMediaType given = MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System);
  LoadFile(1000, &given);
  IEnumMediaTypes* pEnum = nullptr;
  ASSERT_EQ(S_OK, output->EnumMediaTypes(&pEnum));
  // There is room for three although two are expected, so an unwanted third type would be noticed.
  AM_MEDIA_TYPE* types[3] = {};
  ULONG n = 0;
  pEnum->Next(3, types, &n);
  pEnum->Release();
  ASSERT_EQ(2u, n);
  EXPECT_EQ(MEDIASUBTYPE_MPEG1System, types[0]->subtype);
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_PROGRAM, types[1]->subtype);
  // The enumerator allocates each structure as well as its format block, so DeleteMediaType is
  // needed here, where FreeMediaType would leak the structure.
  for (ULONG i = 0; i < n; ++i) DeleteMediaType(types[i]);
  EXPECT_EQ(S_OK, output->QueryAccept(&given));
  CMediaType other = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
  // S_FALSE is a success code, so a refusal is recognised only by comparing the exact value.
  EXPECT_EQ(S_FALSE, output->QueryAccept(&other));
  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, load->GetCurFile(&name, &mt));
  CoTaskMemFree(name);
  EXPECT_EQ(MEDIASUBTYPE_MPEG1System, mt.subtype);
  FreeMediaType(mt);
}

TEST_F(GrowingFileSourceTest, RefusesAPushInput) {
  LoadFile(1000);
  IBaseFilter* sink = nullptr;
  ASSERT_EQ(S_OK, QorCreateSinkFilter(IID_IBaseFilter, reinterpret_cast<void**>(&sink)));
  ASSERT_EQ(S_OK, graph->AddFilter(sink, L"Sink"));
  IPin* input = nullptr;
  ASSERT_EQ(S_OK, sink->FindPin(L"Input", &input));
  EXPECT_EQ(VFW_E_CANNOT_CONNECT, graph->ConnectDirect(output.Get(), input, nullptr));
  IPin* peer = nullptr;
  // The failed attempt must leave nothing behind: the output reports no peer, and so there is no
  // reference to release.
  EXPECT_EQ(VFW_E_NOT_CONNECTED, output->ConnectedTo(&peer));
  input->Release();
  sink->Release();
}

// The reader adopts a proposed allocator with the counts asked for and its
// own alignment; without a proposal it makes one of its own.
TEST_F(GrowingFileSourceTest, SettlesTheAllocatorWithItsAlignment) {
  struct Case {
    bool propose;
    LONG alignment;
  } cases[] = {{true, 1}, {true, 512}, {false, 1}, {false, 4096}};
  LoadFile(1000);
  AddPullSink();
  for (const Case& c : cases) {
    RecordingAllocator* proposed = new RecordingAllocator();
    // The test holds a reference of its own, so the allocator and its records stay readable
    // whether or not the connection takes it up. A new allocator per case also starts the call
    // count at zero.
    proposed->AddRef();
    pull->In().m_pProposed = c.propose ? proposed : nullptr;
    // The alignment has to be set before connecting, as it goes into the allocator that the
    // connection settles on. Once connected, the source refuses to change it.
    ASSERT_EQ(S_OK, info->SetAlignment(c.alignment));
    ASSERT_EQ(S_OK, graph->ConnectDirect(output.Get(), &pull->In(), nullptr)) << c.propose << c.alignment;
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, info->SetAlignment(1));
    EXPECT_TRUE(pull->In().CurrentMediaType() == MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM));
    IMemAllocator* chosen = pull->In().m_pAllocator;
    ASSERT_NE(nullptr, chosen);
    if (c.propose) {
      EXPECT_EQ(static_cast<IMemAllocator*>(proposed), chosen);
      EXPECT_EQ(1, proposed->m_cCalls);
      EXPECT_EQ(3, proposed->m_request.cBuffers);
      EXPECT_EQ(65536, proposed->m_request.cbBuffer);
      EXPECT_EQ(c.alignment, proposed->m_request.cbAlign);
    } else {
      EXPECT_NE(static_cast<IMemAllocator*>(proposed), chosen);
      EXPECT_EQ(0, proposed->m_cCalls);
    }
    ALLOCATOR_PROPERTIES props = {};
    // Asks the allocator in use for its properties, which covers the source's own allocator as
    // well, where there is no recorded request to look at.
    ASSERT_EQ(S_OK, chosen->GetProperties(&props));
    EXPECT_EQ(3, props.cBuffers);
    EXPECT_EQ(65536, props.cbBuffer);
    EXPECT_EQ(c.alignment, props.cbAlign);
    // The reader reached through the pin is the one the input holds.
    IAsyncReader* reader = nullptr;
    ASSERT_EQ(S_OK, output->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)));
    EXPECT_EQ(pull->In().m_pReader, reader);
    reader->Release();
    // Disconnecting a pin through the graph breaks only that pin's side, so both ends are done.
    // Otherwise the next case would find one of them still connected.
    ASSERT_EQ(S_OK, graph->Disconnect(&pull->In()));
    ASSERT_EQ(S_OK, graph->Disconnect(output.Get()));
    proposed->Release();
  }
}

// A writer appends to the recording while the input pulls full buffers
// through the source, polling the length as a pull reader does, and reads
// them alternately with SyncReadAligned and with Request/WaitForNext.
TEST_F(GrowingFileSourceTest, PullsAFileThatGrowsWhileItIsRead) {
  LoadFile(0);
  AddPullSink();
  // The buffer request has to be in place before the connection, which is where the allocator is
  // settled.
  pull->In().m_props = {3, 16384, 0, 0};
  ASSERT_EQ(S_OK, graph->ConnectDirect(output.Get(), &pull->In(), nullptr));
  // Queries made while connecting must not count, as the totals are compared exactly at the end.
  ASSERT_EQ(S_OK, info->ResetCounters());
  IAsyncReader* reader = pull->In().m_pReader;
  IMemAllocator* allocator = pull->In().m_pAllocator;
  // The graph is never run here, so the test commits the allocator itself; GetBuffer fails on one
  // that is not committed.
  ASSERT_EQ(S_OK, allocator->Commit());

  constexpr LONG kBuffer = 16384;
  // 20 full buffers are 327680 bytes, and 777 more make 328457. The odd tail never fills a buffer,
  // so the loop has to leave it.
  constexpr LONGLONG kTotal = 20 * kBuffer + 777;
  std::atomic<LONGLONG> written{0};
  std::thread writer([&] {
    while (written.load() < kTotal) {
      // 109 appends of 3001 bytes give 327109, and the last one is cut to the remaining 1348. The
      // file therefore mostly ends in the middle of a buffer while it is polled.
      LONGLONG cb = std::min<LONGLONG>(3001, kTotal - written.load());
      AppendPattern(file.get(), cb);
      written += cb;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  LONGLONG position = 0, lengthQueries = 0, polls = 0;
  int n = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Ends when no further full buffer can come: at 327680 the next one would reach past 328457. The
  // deadline keeps a stuck source from hanging the test, and the position check after the loop
  // then reports it.
  while (position + kBuffer <= kTotal && std::chrono::steady_clock::now() < deadline) {
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(S_OK, reader->Length(&total, &available));
    ++lengthQueries;
    ASSERT_EQ(total, available);
    ASSERT_LE(total, kTotal);
    // Reads only once the whole buffer is in the file, so that each read can be expected to be
    // complete.
    if (total < position + kBuffer) {
      ++polls;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    REFERENCE_TIME t1 = position * kUnits, t2 = (position + kBuffer) * kUnits;
    sample->SetTime(&t1, &t2);
    // Even turns read synchronously and odd turns use a request, so 20 buffers split into the 10
    // and 10 that the counters must show.
    if (n++ % 2 == 0) {
      ASSERT_EQ(S_OK, reader->SyncReadAligned(sample));
    } else {
      ASSERT_EQ(S_OK, reader->Request(sample, static_cast<DWORD_PTR>(position)));
      IMediaSample* done = nullptr;
      DWORD_PTR user = 0;
      // Only one request is outstanding at a time, so the sample that comes back must be the one
      // just queued, along with the position passed as its user value.
      ASSERT_EQ(S_OK, reader->WaitForNext(INFINITE, &done, &user));
      ASSERT_EQ(sample, done);
      ASSERT_EQ(static_cast<DWORD_PTR>(position), user);
    }
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    ASSERT_EQ(kBuffer, sample->GetActualDataLength());
    ASSERT_TRUE(MatchesPattern(p, position, kBuffer)) << position;
    // Gives the buffer back to the allocator. There are only three, so keeping them would make the
    // fourth GetBuffer wait for ever.
    sample->Release();
    position += kBuffer;
  }
  writer.join();
  EXPECT_EQ(20 * kBuffer, position);
  EXPECT_GT(polls, 0);  // the reader did catch up with the writer
  QOR_FILE_SOURCE_COUNTERS c = {};
  ASSERT_EQ(S_OK, info->GetCounters(&c));
  EXPECT_EQ(lengthQueries, c.cLengthQueries);
  EXPECT_EQ(10, c.cAlignedReads);
  EXPECT_EQ(10, c.cRequests);
  EXPECT_EQ(20 * kBuffer, c.cbRead);
  // The tail short of a buffer is there for a short read.
  BYTE tail[1000];
  // Asks for 1000 bytes where 777 are left; a read cut short by the end of the file answers
  // S_FALSE, not an error. It comes after the counters were fetched, so it does not disturb them.
  EXPECT_EQ(S_FALSE, reader->SyncRead(20 * kBuffer, 1000, tail));
  EXPECT_TRUE(MatchesPattern(tail, 20 * kBuffer, 777));
  ASSERT_EQ(S_OK, allocator->Decommit());
}

// A peer may keep the pin and the reader after the graph and everyone else
// let go of the filter: both hold the filter, and the file, alive.
TEST_F(GrowingFileSourceTest, ThePinAndItsReaderKeepTheSourceAlive) {
  LoadFile(3000);
  IAsyncReader* reader = nullptr;
  ASSERT_EQ(S_OK, output->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)));
  ASSERT_EQ(S_OK, graph->RemoveFilter(source.Get()));
  info.Reset();
  load.Reset();
  source.Reset();
  graph.Reset();
  // Grows the file after the test and the graph have dropped the filter. The reader must see 3000
  // + 1000 bytes, which shows that the file is still open and its length is not a remembered
  // value.
  AppendPattern(file.get(), 1000);
  LONGLONG total = 0, available = 0;
  EXPECT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(4000, total);
  BYTE bytes[4000];
  EXPECT_EQ(S_OK, reader->SyncRead(0, 4000, bytes));
  EXPECT_TRUE(MatchesPattern(bytes, 0, 4000));
  reader->Release();
  PIN_INFO pin = {};
  // With the reader released, the pin alone must still keep the filter. QueryPinInfo returns the
  // filter with a reference added, so it has to be released.
  ASSERT_EQ(S_OK, output->QueryPinInfo(&pin));
  EXPECT_STREQ(L"Output", pin.achName);
  ASSERT_NE(nullptr, pin.pFilter);
  pin.pFilter->Release();
  output.Reset();  // the last reference: the source goes now
}

TEST_F(GrowingFileSourceTest, StateChangesPassWithoutStreaming) {
  LoadFile(1000);
  AddPullSink();
  ASSERT_EQ(S_OK, graph->ConnectDirect(output.Get(), &pull->In(), nullptr));
  IQorGraphControl* control = nullptr;
  ASSERT_EQ(S_OK, graph->QueryInterface(IID_IQorGraphControl, reinterpret_cast<void**>(&control)));
  EXPECT_EQ(S_OK, control->Run());
  FILTER_STATE state;
  // A timeout of 0 does not wait, so the source must have finished the change by the time Run
  // returns.
  EXPECT_EQ(S_OK, source->GetState(0, &state));
  EXPECT_EQ(State_Running, state);
  EXPECT_EQ(S_OK, control->Stop());
  control->Release();
  // Flushes travel downstream into input pins, so an output pin answers such a call with an error.
  EXPECT_EQ(E_UNEXPECTED, output->BeginFlush());
}

}  // namespace
