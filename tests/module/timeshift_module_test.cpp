// QorMpegTimeshift.ax as a host meets it: loaded from its file, reached
// through its four exports and COM only. Class objects, the unload check,
// self-registration with the system and the filter mapper, and the version
// information in the file.
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "file_source_interfaces.h"
#include "filter_interfaces.h"
#include "host/common/module_version.h"
#include "module_graph.h"
#include "module_test_support.h"
#include "platform/base/com_ref.h"
#include "property_page_interfaces.h"
#include "sample_interfaces.h"
#include "source/file_source_info.h"
#include "tests/support/held_interface_calls.h"
#include "tests/support/temp_file.h"
#include "timeshift/timeshift_control.h"

using namespace module_test;
using qor_test::CallEach;
using qor_test::PinSeekingCalls;
using qor_test::UnconnectedOutputPinCalls;

namespace {

// {5A0C7D2E-1B63-4F1C-9E0A-3C4B5D6E7F80}: no class of the module.
QOR_DEFINE_GUID(CLSID_NotServed, 0x5a0c7d2e, 0x1b63, 0x4f1c, 0x9e, 0x0a, 0x3c, 0x4b, 0x5d, 0x6e, 0x7f, 0x80);

// Class names are ASCII.
std::string Narrow(const wchar_t* psz) { return std::string(psz, psz + std::wcslen(psz)); }

using TimeshiftModuleTest = LoadedModuleTest;

TEST_F(TimeshiftModuleTest, TheEntryFunctionRanAndNothingElseIsExported) {
  EXPECT_TRUE(QorThreadLibraryCallsDisabled(m_module));
  for (LPCSTR hidden : {"DllEntryPoint", "AMovieDllRegisterServer2", "g_Templates", "g_cTemplates", "g_Resources",
                        "g_hInst", "sudTimeshiftFilter", "sudGrowingFileSource"}) {
    EXPECT_EQ(GetProcAddress(m_module, hidden), nullptr) << hidden;
  }
}

struct ClassObjectCase {
  const char* name;
  const CLSID* clsid;
  REFIID riid;
  HRESULT expected;
};

const ClassObjectCase kClassObjectCases[] = {
    {"Filter", &CLSID_QorMpegTimeshift, IID_IClassFactory, S_OK},
    {"Page", &CLSID_TimeshiftPropertyPage, IID_IClassFactory, S_OK},
    {"Source", &CLSID_QorGrowingFileSource, IID_IClassFactory, S_OK},
    {"FilterAsUnknown", &CLSID_QorMpegTimeshift, IID_IUnknown, S_OK},
    {"UnknownClass", &CLSID_NotServed, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    {"ControlIdIsNoClass", &IID_ITimeshiftControl, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    {"NotAFactoryInterface", &CLSID_QorMpegTimeshift, IID_IPersist, E_NOINTERFACE},
};

TEST_F(TimeshiftModuleTest, ClassObjectsOfTheThreeClassesOnly) {
  for (const ClassObjectCase& c : kClassObjectCases) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_getClassObject(*c.clsid, c.riid, &object), c.expected) << c.name;
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(object, nullptr) << c.name;
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_EQ(object, nullptr) << c.name;
    }
  }
}

TEST_F(TimeshiftModuleTest, TheFilterFactoryMakesTheFilter) {
  CComRef<IClassFactory> factory = Factory(CLSID_QorMpegTimeshift);
  ASSERT_TRUE(factory);
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  factory.Reset();
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QorMpegTimeshift);
  // A new filter has its input only.
  IEnumPins* pins = nullptr;
  ASSERT_EQ(filter->EnumPins(&pins), S_OK);
  IPin* pin[2] = {nullptr, nullptr};
  ULONG fetched = 0;
  EXPECT_EQ(pins->Next(2, pin, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  PIN_INFO info = {};
  ASSERT_EQ(pin[0]->QueryPinInfo(&info), S_OK);
  EXPECT_STREQ(info.achName, L"Input");
  EXPECT_EQ(info.dir, PINDIR_INPUT);
  SafeRelease(info.pFilter);
  pin[0]->Release();
  pins->Release();
  // Its control surface and the page it names.
  ITimeshiftControl* control = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&control)), S_OK);
  control->Release();
  ISpecifyPropertyPages* specify = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)), S_OK);
  CAUUID pages = {0, nullptr};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_TimeshiftPropertyPage);
  CoTaskMemFree(pages.pElems);
  specify->Release();
  filter->Release();
}

// The source has no pin until a file is loaded; then its output offers the
// program stream and hands out the reader.
TEST_F(TimeshiftModuleTest, TheSourceFactoryMakesTheSource) {
  CComRef<IClassFactory> factory = Factory(CLSID_QorGrowingFileSource);
  ASSERT_TRUE(factory);
  IBaseFilter* source = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&source)), S_OK);
  factory.Reset();
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(source->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QorGrowingFileSource);
  IPin* output = nullptr;
  EXPECT_EQ(source->FindPin(L"Output", &output), VFW_E_NOT_FOUND);
  IFileSourceFilter* load = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load)), S_OK);
  const std::string path = DataPath("recording/recording.vob");
  ASSERT_EQ(load->Load(std::wstring(path.begin(), path.end()).c_str(), nullptr), S_OK);
  load->Release();
  ASSERT_EQ(source->FindPin(L"Output", &output), S_OK);
  IAsyncReader* reader = nullptr;
  ASSERT_EQ(output->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)), S_OK);
  LONGLONG total = 0, available = 0;
  EXPECT_EQ(reader->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 229376);
  reader->Release();
  output->Release();
  IQorFileSourceInfo* info = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IQorFileSourceInfo, reinterpret_cast<void**>(&info)), S_OK);
  QOR_FILE_SOURCE_COUNTERS counters = {};
  EXPECT_EQ(info->GetCounters(&counters), S_OK);
  EXPECT_EQ(counters.cLengthQueries, 1);
  info->Release();
  source->Release();
}

TEST_F(TimeshiftModuleTest, ThePageFactoryMakesThePage) {
  CComRef<IClassFactory> factory = Factory(CLSID_TimeshiftPropertyPage);
  ASSERT_TRUE(factory);
  IPropertyPage* page = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  factory.Reset();
  // Title and dialog come out of the module's own resources.
  PROPPAGEINFO info = {};
  info.cb = sizeof(info);
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"TimeShift Property");
  EXPECT_GT(info.size.cx, 0);
  EXPECT_GT(info.size.cy, 0);
  CoTaskMemFree(info.pszTitle);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  page->Release();
}

// How long the module must stay: while any object, factory or lock lives.
struct UnloadCase {
  const char* name;
  const CLSID* clsid;
  REFIID riid;
};

const UnloadCase kUnloadCases[] = {
    {"Filter", &CLSID_QorMpegTimeshift, IID_IBaseFilter},
    {"Page", &CLSID_TimeshiftPropertyPage, IID_IPropertyPage},
    {"Source", &CLSID_QorGrowingFileSource, IID_IBaseFilter},
};

TEST_F(TimeshiftModuleTest, CanUnloadOnlyWhenNothingOfItLives) {
  EXPECT_EQ(m_canUnloadNow(), S_OK);
  for (const UnloadCase& c : kUnloadCases) {
    SCOPED_TRACE(c.name);
    CComRef<IClassFactory> factory = Factory(*c.clsid);
    ASSERT_TRUE(factory);
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);  // the factory itself
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, c.riid, reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);  // the object and the lock
    object->Release();
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);  // the lock
    CComRef<IClassFactory> again = Factory(*c.clsid);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->LockServer(FALSE), S_OK);
    again.Reset();
    EXPECT_EQ(m_canUnloadNow(), S_OK);
  }
}

// A host keeps what the module handed out past its owners: the filter's
// class factory, an output pin of a filter that played a recording, the
// pin's IMediaSeeking and type enumerator, the filter's pin enumerator and
// a page showing the filter. It tears the graph down and lets go of the
// filter first; every object still answers, the factory still makes
// filters, and the module may go only when the last of them is released.
TEST_F(TimeshiftModuleTest, EverythingHandedOutOutlivesItsOwner) {
  ASSERT_EQ(m_register(), S_OK);
  CComRef<IClassFactory> factory = Factory(CLSID_QorMpegTimeshift);
  ASSERT_TRUE(factory);
  CComRef<IPin> pin;
  CComRef<IMediaSeeking> seeking;
  CComRef<IEnumMediaTypes> types;
  CComRef<IEnumPins> pins;
  CComRef<IPropertyPage> page;
  {
    CModuleGraph graph;
    ASSERT_EQ(graph.Created(), S_OK);
    ASSERT_EQ(graph.ConnectInput(DataPath("recording/recording.vob")), S_OK);
    ASSERT_EQ(graph.ConnectOutputs(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(L"Video", 1));
    ASSERT_EQ(graph.Filter()->EnumPins(pins.Receive()), S_OK);
    CComRef<IPin> input;
    ASSERT_EQ(pins->Next(1, input.Receive(), nullptr), S_OK);
    ASSERT_EQ(pins->Next(1, pin.Receive(), nullptr), S_OK);
    ASSERT_EQ(pin->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()), S_OK);
    ASSERT_EQ(pin->EnumMediaTypes(types.Receive()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TimeshiftPropertyPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                               page.ReceiveVoid()),
              S_OK);
    IUnknown* shown = graph.Filter();
    ASSERT_EQ(page->SetObjects(1, &shown), S_OK);
  }
  // The page and the pin enumerator hold the filter until they let go.
  ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
  page.Reset();
  ASSERT_EQ(pins->Reset(), S_OK);
  ASSERT_EQ(pins->Skip(1), S_OK);
  pins.Reset();
  CallEach(pin.Get(), UnconnectedOutputPinCalls());
  CallEach(seeking.Get(), PinSeekingCalls());
  pin.Reset();
  CallEach(seeking.Get(), PinSeekingCalls());
  ASSERT_EQ(types->Reset(), S_OK);
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(types->Next(1, &pmt, nullptr), S_OK);
  DeleteMediaType(pmt);
  seeking.Reset();
  types.Reset();

  EXPECT_EQ(m_canUnloadNow(), S_FALSE);  // the factory
  CComRef<IBaseFilter> another;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, another.ReceiveVoid()), S_OK);
  another.Reset();
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  factory.Reset();
  EXPECT_EQ(m_canUnloadNow(), S_OK);
}

// What the module registers: the three classes as its servers, and its two
// filters with the filter mapper.
struct ServerCase {
  const CLSID* clsid;
  const wchar_t* name;
};

const ServerCase kServers[] = {
    {&CLSID_QorMpegTimeshift, L"Qor MPEG TimeShift"},
    {&CLSID_TimeshiftPropertyPage, L"Timeshift Property"},
    {&CLSID_QorGrowingFileSource, L"Qor Growing File Source"},
};

struct RegisteredPinCase {
  const wchar_t* name;
  BOOL output;
  BOOL zero;
  const GUID* major;
  const GUID* sub;
};

struct RegisteredFilterCase {
  const CLSID* clsid;
  const wchar_t* name;
  std::vector<RegisteredPinCase> pins;
};

const RegisteredFilterCase kFilters[] = {
    {&CLSID_QorMpegTimeshift,
     L"Qor MPEG TimeShift",
     {{L"Input", FALSE, FALSE, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
      {L"Audio Output", TRUE, TRUE, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
      {L"Video Output", TRUE, TRUE, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO}}},
    {&CLSID_QorGrowingFileSource,
     L"Qor Growing File Source",
     {{L"Output", TRUE, FALSE, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}}},
};

TEST_F(TimeshiftModuleTest, RegistersTheThreeClassesAndBothFiltersOnce) {
  ASSERT_EQ(m_register(), S_OK);
  ASSERT_EQ(m_register(), S_OK);
  for (const ServerCase& s : kServers) {
    QorInprocServer server;
    ASSERT_TRUE(QorFindInprocServer(*s.clsid, &server)) << Narrow(s.name);
    EXPECT_EQ(server.name, s.name);
    EXPECT_EQ(server.modulePath, ModulePath());
    EXPECT_EQ(server.threadingModel, "Both");
  }

  // The mapper holds one registration of each filter: each registering
  // removed the earlier one first. The page has none.
  for (const QorRegisteredFilter& f : QorListRegisteredFilters(nullptr)) EXPECT_NE(f.clsid, CLSID_TimeshiftPropertyPage);
  for (const RegisteredFilterCase& c : kFilters) {
    SCOPED_TRACE(Narrow(c.name));
    int registrations = 0;
    for (const QorRegisteredFilter& f : QorListRegisteredFilters(nullptr)) registrations += f.clsid == *c.clsid;
    EXPECT_EQ(registrations, 1);
    std::vector<QorMapperCall::Kind> kinds;
    for (const QorMapperCall& call : QorMapperCalls()) {
      if (call.filter == *c.clsid) kinds.push_back(call.kind);
    }
    EXPECT_EQ(kinds, (std::vector<QorMapperCall::Kind>{QorMapperCall::kUnregister, QorMapperCall::kRegister,
                                                        QorMapperCall::kUnregister, QorMapperCall::kRegister}));

    QorRegisteredFilter filter;
    ASSERT_TRUE(QorFindRegisteredFilter(*c.clsid, nullptr, &filter));
    EXPECT_EQ(filter.name, c.name);
    // A player inserts both itself: automatic graph building never picks them.
    EXPECT_EQ(filter.merit, 0x200000u);
    EXPECT_EQ(filter.merit, static_cast<DWORD>(MERIT_DO_NOT_USE));
    ASSERT_EQ(filter.pins.size(), c.pins.size());
    for (size_t i = 0; i < filter.pins.size(); ++i) {
      const QorRegisteredPin& pin = filter.pins[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(pin.name, c.pins[i].name);
      EXPECT_EQ(pin.bRendered, FALSE);
      EXPECT_EQ(pin.bOutput, c.pins[i].output);
      EXPECT_EQ(pin.bZero, c.pins[i].zero);
      EXPECT_EQ(pin.bMany, FALSE);
      EXPECT_EQ(pin.connectsToFilter, CLSID_NULL);
      EXPECT_EQ(pin.connectsToPin, L"");
      ASSERT_EQ(pin.mediaTypes.size(), 1u);
      EXPECT_EQ(pin.mediaTypes[0].majorType, *c.pins[i].major);
      EXPECT_EQ(pin.mediaTypes[0].subType, *c.pins[i].sub);
    }

    // Registered, the filters come from the module through COM as well.
    IBaseFilter* created = nullptr;
    ASSERT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&created)),
              S_OK);
    EXPECT_TRUE(QorIsServerModuleLoaded(ModulePath().c_str()));
    created->Release();
  }
}

TEST_F(TimeshiftModuleTest, UnregisteringLeavesNoClass) {
  ASSERT_EQ(m_register(), S_OK);
  ASSERT_EQ(m_unregister(), S_OK);
  for (const ServerCase& s : kServers) {
    QorInprocServer server;
    EXPECT_FALSE(QorFindInprocServer(*s.clsid, &server)) << Narrow(s.name);
    QorRegisteredFilter filter;
    EXPECT_FALSE(QorFindRegisteredFilter(*s.clsid, nullptr, &filter)) << Narrow(s.name);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(*s.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG)
        << Narrow(s.name);
  }
  // Unregistering what is gone already is no failure.
  EXPECT_EQ(m_unregister(), S_OK);
}

TEST(TimeshiftModuleVersion, AHostReadsTheVersionFromTheFile) {
  ModuleVersion info;
  std::string error;
  ASSERT_TRUE(ModuleVersion::Read(ModulePath(), &info, &error)) << error;
  EXPECT_EQ(info.fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info.fixed.dwStrucVersion, 0x00010000u);
  // 1.0.0.1, file and product.
  EXPECT_EQ(info.fixed.dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(info.fixed.dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(info.fixed.dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(info.fixed.dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(info.fixed.dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(info.fixed.dwFileFlags, 0x20u);       // a special build
  EXPECT_EQ(info.fixed.dwFileOS, 0x00040004u);    // NT, 32-bit Windows
  EXPECT_EQ(info.fixed.dwFileType, 2u);           // a DLL
  EXPECT_EQ(info.fixed.dwFileSubtype, 0u);
  EXPECT_EQ(info.fixed.dwFileDateMS, 0u);
  EXPECT_EQ(info.fixed.dwFileDateLS, 0u);
  EXPECT_EQ(info.wLanguage, 0x0409);  // U.S. English
  EXPECT_EQ(info.wCodePage, 0x04B0);  // Unicode
  const std::map<std::string, std::string> expected = {
      {"Comments", ""},
      {"FileDescription", "Qor MPEG TimeShift Filter"},
      {"FileVersion", "1, 0, 0, 1"},
      {"InternalName", "QorMpegTimeshift"},
      {"LegalTrademarks", ""},
      {"OLESelfRegister", "DXM20"},
      {"OriginalFilename", "QorMpegTimeshift.ax"},
      {"PrivateBuild", ""},
      {"ProductName", ""},
      {"ProductVersion", "1, 0, 0, 1"},
      {"SpecialBuild", "010104"},
  };
  std::map<std::string, std::string> strings(info.strings.begin(), info.strings.end());
  EXPECT_EQ(strings.size(), info.strings.size()) << "a key appears twice";
  EXPECT_EQ(strings, expected);
  // Reading the file did not load the module.
  EXPECT_FALSE(ModuleMapped());
}

// The file is untrusted to whoever reads it: a damaged note is refused, not
// read past.
TEST(TimeshiftModuleVersion, ADamagedNoteIsRefused) {
  const std::vector<unsigned char> file = qor_test::ReadWholeFile(ModulePath());
  const unsigned char owner[] = {4, 0, 0, 0};  // namesz of the version note, then descsz and type
  size_t note = 0;
  for (size_t at = 0; at + 16 <= file.size() && note == 0; ++at) {
    if (std::memcmp(&file[at], owner, 4) == 0 && std::memcmp(&file[at + 8], "\1\0\0\0QOR\0", 8) == 0) note = at;
  }
  ASSERT_NE(note, 0u);
  uint32_t descsz = 0;
  std::memcpy(&descsz, &file[note + 4], 4);

  struct Damage {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> apply;
  };
  const Damage kDamages[] = {
      {"CutInTheNote", [&](std::vector<unsigned char>& f) { f.resize(note + 40); }},
      {"DescriptorPastTheSegment", [&](std::vector<unsigned char>& f) { std::memset(&f[note + 4], 0xF0, 4); }},
      {"DescriptorTooShort", [&](std::vector<unsigned char>& f) { std::memset(&f[note + 4], 0, 4); }},
      {"StringsNotTerminated",
       [&](std::vector<unsigned char>& f) { std::memset(&f[note + 16 + descsz - 12], 'x', 12); }},
      {"NotElf", [](std::vector<unsigned char>& f) { f[1] = 'X'; }},
  };
  for (const Damage& d : kDamages) {
    std::vector<unsigned char> damaged = file;
    d.apply(damaged);
    ModuleVersion info;
    std::string error;
    EXPECT_FALSE(ModuleVersion::Parse(damaged, &info, &error)) << d.name;
    EXPECT_FALSE(error.empty()) << d.name;
  }
  ModuleVersion info;
  std::string error;
  EXPECT_TRUE(ModuleVersion::Parse(file, &info, &error)) << error;
}

}  // namespace
