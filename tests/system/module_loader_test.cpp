// Loading an in-process server module (the test module, built like a
// product module), its entry points, self-registration, creation through
// CoCreateInstance and unloading when unused.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "mapper_interfaces.h"
#include "media_guids.h"
#include "modules/test_module_interface.h"
#include "platform/system/system_registry.h"
#include "tests/support/module_fixture.h"
#include "system_services.h"

namespace {

const CLSID* const kModuleClasses[] = {&CLSID_QorTestObject, &CLSID_QorTestFailing, &CLSID_QorTestHelper};

// An outer object for aggregation: counts the references its inner object
// delegates to it.
class COuter : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_cRef); }
  std::atomic<LONG> m_cRef{1};
};

// The test module, loaded by each test itself; its registration and the
// filter it registers are forgotten around every test.
class ModuleLoaderTest : public qor_test::CModuleFixture {
 protected:
  ModuleLoaderTest()
      : CModuleFixture({QOR_TEST_MODULE_PATH,
                        {CLSID_QorTestObject, CLSID_QorTestFailing, CLSID_QorTestHelper},
                        {CLSID_QorTestObject},
                        false,
                        false}) {}

  static IQorTestObject* Create(REFCLSID clsid) {
    IQorTestObject* object = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQorTestObject,
                                     reinterpret_cast<void**>(&object)));
    return object;
  }
};

TEST_F(ModuleLoaderTest, ExportsOnlyTheFourEntryPoints) {
  Load();
  for (LPCSTR hidden : {"DllEntryPoint", "AMovieDllRegisterServer2", "AMovieSetupRegisterFilter2", "g_Templates",
                        "g_cTemplates", "g_hInst", "_ZN13CClassFactory14CreateInstanceEP8IUnknownRK4GUIDPPv"}) {
    EXPECT_EQ(nullptr, GetProcAddress(m_module, hidden)) << hidden;
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
  }
}

TEST_F(ModuleLoaderTest, EntryFunctionRanOnLoad) {
  Load();
  char file[PATH_MAX];
  ASSERT_GT(GetModuleFileNameA(m_module, file, sizeof(file)), 0u);
  EXPECT_EQ(ModulePath(), file);
  EXPECT_TRUE(QorThreadLibraryCallsDisabled(m_module));

  CComRef<IClassFactory> factory = Factory(CLSID_QorTestObject);
  ASSERT_TRUE(factory);
  IQorTestObject* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IQorTestObject, reinterpret_cast<void**>(&object)));
  factory.Reset();
  HMODULE recorded = nullptr;
  DWORD platform = 0;
  LONG loads = 0, unloads = 0;
  ASSERT_EQ(S_OK, object->GetModuleInfo(&recorded, &platform, &loads, &unloads));
  EXPECT_EQ(m_module, recorded);
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), platform);
  EXPECT_EQ(1, loads);  // the one entry with an init routine, once
  EXPECT_EQ(0, unloads);
  object->Release();

  // A second load of a mapped module runs nothing again.
  HMODULE again = LoadLibraryA(QOR_TEST_MODULE_PATH);
  EXPECT_EQ(m_module, again);
  FreeLibrary(again);
  EXPECT_TRUE(Mapped());
}

TEST_F(ModuleLoaderTest, ClassObjects) {
  Load();
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, m_getClassObject(CLSID_QorTestUnregistered, IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_NOINTERFACE, m_getClassObject(CLSID_QorTestObject, IID_IQorTestObject, &out));
  EXPECT_EQ(E_POINTER, m_getClassObject(CLSID_QorTestObject, IID_IClassFactory, nullptr));

  EXPECT_EQ(S_OK, m_canUnloadNow());
  CComRef<IClassFactory> factory;
  ASSERT_EQ(S_OK, m_getClassObject(CLSID_QorTestHelper, IID_IUnknown, factory.ReceiveVoid()));
  // A factory held is a live object of the module.
  EXPECT_EQ(S_FALSE, m_canUnloadNow());
  IQorTestObject* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IQorTestObject, reinterpret_cast<void**>(&object)));
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, object->GetClassID(&clsid));
  EXPECT_EQ(CLSID_QorTestHelper, clsid);

  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  factory.Reset();
  object->Release();
  EXPECT_EQ(S_FALSE, m_canUnloadNow());  // locked
  // Lock and unlock through another factory: the count is the module's.
  factory = Factory(CLSID_QorTestObject);
  ASSERT_TRUE(factory);
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  factory.Reset();
  EXPECT_EQ(S_OK, m_canUnloadNow());
}

TEST_F(ModuleLoaderTest, FactoryDestroysObjectsItCannotHandOut) {
  Load();
  CComRef<IClassFactory> factory = Factory(CLSID_QorTestFailing);
  ASSERT_TRUE(factory);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_ACCESSDENIED, factory->CreateInstance(nullptr, IID_IUnknown, &out));
  EXPECT_EQ(nullptr, out);
  factory.Reset();
  EXPECT_EQ(S_OK, m_canUnloadNow());  // the failed object is gone

  factory = Factory(CLSID_QorTestObject);
  ASSERT_TRUE(factory);
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IFilterMapper2, &out));
  EXPECT_EQ(nullptr, out);
  factory.Reset();
  EXPECT_EQ(S_OK, m_canUnloadNow());
}

TEST_F(ModuleLoaderTest, AggregationThroughCoCreateInstance) {
  Load();
  ASSERT_EQ(S_OK, m_register());
  COuter outer;
  void* out = reinterpret_cast<void*>(0x1);
  // An outer object may only ask for the inner IUnknown.
  EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(CLSID_QorTestObject, &outer, CLSCTX_INPROC_SERVER, IID_IQorTestObject, &out));
  EXPECT_EQ(nullptr, out);

  IUnknown* inner = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QorTestObject, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&inner)));
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(1, outer.m_cRef.load());
  IQorTestObject* object = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IQorTestObject, reinterpret_cast<void**>(&object)));
  // The inner object's interfaces count on the outer object.
  EXPECT_EQ(2, outer.m_cRef.load());
  object->Release();
  EXPECT_EQ(1, outer.m_cRef.load());
  inner->Release();
  EXPECT_EQ(S_OK, m_canUnloadNow());
}

TEST_F(ModuleLoaderTest, SelfRegistration) {
  Load();
  ASSERT_EQ(S_OK, m_register());

  const std::string path = ModulePath();
  for (const CLSID* clsid : kModuleClasses) {
    QorInprocServer server;
    ASSERT_TRUE(QorFindInprocServer(*clsid, &server));
    EXPECT_EQ(path, server.modulePath);
    EXPECT_EQ("Both", server.threadingModel);
  }
  QorInprocServer server;
  ASSERT_TRUE(QorFindInprocServer(CLSID_QorTestHelper, &server));
  EXPECT_EQ(L"Qor Test Helper", server.name);

  QorRegisteredFilter filter;
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_QorTestObject, &CLSID_LegacyAmFilterCategory, &filter));
  EXPECT_EQ(QOR_TEST_FILTER_NAME, filter.name);
  EXPECT_EQ(QOR_TEST_FILTER_MERIT, filter.merit);
  ASSERT_EQ(QOR_TEST_FILTER_PINS, filter.pins.size());
  struct ExpectedPin {
    const wchar_t* name;
    BOOL bOutput;
    BOOL bZero;
    const GUID* major;
    const GUID* sub;
  } pins[] = {
      {L"Input", FALSE, FALSE, &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
      {L"Audio Output", TRUE, TRUE, &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
      {L"Video Output", TRUE, TRUE, &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
  };
  for (size_t i = 0; i < std::size(pins); ++i) {
    const QorRegisteredPin& pin = filter.pins[i];
    EXPECT_EQ(pins[i].name, pin.name);
    EXPECT_EQ(pins[i].bOutput, pin.bOutput);
    EXPECT_EQ(pins[i].bZero, pin.bZero);
    EXPECT_FALSE(pin.bRendered || pin.bMany);
    EXPECT_EQ(CLSID_NULL, pin.connectsToFilter);
    ASSERT_EQ(1u, pin.mediaTypes.size());
    EXPECT_EQ(*pins[i].major, pin.mediaTypes[0].majorType);
    EXPECT_EQ(*pins[i].sub, pin.mediaTypes[0].subType);
  }

  // Registering again removes the earlier filter registration first.
  CComRef<IClassFactory> factory = Factory(CLSID_QorTestObject);
  ASSERT_TRUE(factory);
  IQorTestObject* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IQorTestObject, reinterpret_cast<void**>(&object)));
  factory.Reset();
  ASSERT_EQ(S_OK, object->SetRegisteredPinCount(1));
  ASSERT_EQ(S_OK, m_register());
  ASSERT_EQ(S_OK, object->SetRegisteredPinCount(QOR_TEST_FILTER_PINS));
  object->Release();
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_QorTestObject, nullptr, &filter));
  EXPECT_EQ(1u, filter.pins.size());

  ASSERT_EQ(S_OK, m_unregister());
  for (const CLSID* clsid : kModuleClasses) EXPECT_FALSE(QorFindInprocServer(*clsid, nullptr));
  EXPECT_FALSE(QorFindRegisteredFilter(CLSID_QorTestObject, nullptr, nullptr));
  // Unregistering what is not registered succeeds.
  EXPECT_EQ(S_OK, m_unregister());

  const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  struct Expected {
    QorMapperCall::Kind kind;
    HRESULT result;
  } calls[] = {
      {QorMapperCall::kUnregister, kNotFound}, {QorMapperCall::kRegister, S_OK},     // first registration
      {QorMapperCall::kUnregister, S_OK},      {QorMapperCall::kRegister, S_OK},     // second
      {QorMapperCall::kUnregister, S_OK},      {QorMapperCall::kUnregister, kNotFound},  // both unregistrations
  };
  std::vector<QorMapperCall> seen = QorMapperCalls();
  ASSERT_EQ(std::size(calls), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(calls[i].kind, seen[i].kind) << i;
    EXPECT_EQ(calls[i].result, seen[i].result) << i;
    EXPECT_EQ(CLSID_QorTestObject, seen[i].filter) << i;
  }
}

TEST_F(ModuleLoaderTest, SelfRegistrationReturnsTheMappersRefusal) {
  Load();
  CComRef<IClassFactory> factory = Factory(CLSID_QorTestObject);
  ASSERT_TRUE(factory);
  IQorTestObject* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IQorTestObject, reinterpret_cast<void**>(&object)));
  factory.Reset();
  ASSERT_EQ(S_OK, object->SetSetupBroken(TRUE));
  EXPECT_EQ(E_POINTER, m_register());
  ASSERT_EQ(S_OK, object->SetSetupBroken(FALSE));
  object->Release();
  // The servers were written before the filter was refused; the filter not.
  EXPECT_TRUE(QorFindInprocServer(CLSID_QorTestObject, nullptr));
  EXPECT_FALSE(QorFindRegisteredFilter(CLSID_QorTestObject, nullptr, nullptr));
  ASSERT_EQ(S_OK, m_unregister());
  EXPECT_FALSE(QorFindInprocServer(CLSID_QorTestObject, nullptr));
}

TEST_F(ModuleLoaderTest, CreatesFromARegisteredServerAndUnloadsWhenUnused) {
  Load();
  ASSERT_EQ(S_OK, m_register());
  FreeLibrary(m_module);
  m_module = nullptr;
  ASSERT_FALSE(Mapped());

  // Loaded on demand.
  IQorTestObject* object = Create(CLSID_QorTestObject);
  ASSERT_NE(nullptr, object);
  EXPECT_TRUE(Mapped());
  EXPECT_TRUE(QorIsServerModuleLoaded(QOR_TEST_MODULE_PATH));
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, object->GetClassID(&clsid));
  EXPECT_EQ(CLSID_QorTestObject, clsid);

  // A second object comes from the same loaded module.
  IQorTestObject* helper = Create(CLSID_QorTestHelper);
  ASSERT_NE(nullptr, helper);
  EXPECT_EQ(1u, QorListLoadedServerModules().size());
  object->Release();

  CoFreeUnusedLibrariesEx(0, 0);  // one object still alive
  EXPECT_TRUE(Mapped());
  EXPECT_TRUE(QorIsServerModuleLoaded(QOR_TEST_MODULE_PATH));
  helper->Release();
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(QorIsServerModuleLoaded(QOR_TEST_MODULE_PATH));
  EXPECT_FALSE(Mapped());

  // Loaded afresh: the module's load-time state starts over.
  object = Create(CLSID_QorTestObject);
  ASSERT_NE(nullptr, object);
  HMODULE module = nullptr;
  DWORD platform = 0;
  LONG loads = 0, unloads = 0;
  ASSERT_EQ(S_OK, object->GetModuleInfo(&module, &platform, &loads, &unloads));
  EXPECT_EQ(1, loads);
  EXPECT_EQ(0, unloads);
  object->Release();

  // A constructor failure leaves nothing alive that would keep the module.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_ACCESSDENIED, CoCreateInstance(CLSID_QorTestFailing, nullptr, CLSCTX_ALL, IID_IUnknown, &out));
  EXPECT_EQ(nullptr, out);
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(Mapped());
}

TEST_F(ModuleLoaderTest, ConcurrentCreationAndUnloading) {
  Load();
  ASSERT_EQ(S_OK, m_register());
  FreeLibrary(m_module);
  m_module = nullptr;

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 40; ++i) {
        IQorTestObject* object = nullptr;
        HRESULT hr = CoCreateInstance(t % 2 ? CLSID_QorTestObject : CLSID_QorTestHelper, nullptr,
                                      CLSCTX_INPROC_SERVER, IID_IQorTestObject, reinterpret_cast<void**>(&object));
        CLSID clsid = GUID_NULL;
        if (FAILED(hr) || FAILED(object->GetClassID(&clsid))) ++failures;
        if (object) object->Release();
        // With the default delay the module is never unmapped under a thread
        // that is still returning from the release of its last object.
        CoFreeUnusedLibraries();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, failures.load());
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(Mapped());
}

// A module is unloaded only once it has said it can be for the whole delay,
// with no object created in between; the default delay keeps it a while.
TEST_F(ModuleLoaderTest, UnloadWaitsForTheDelayAndStartsOverWhenUsed) {
  Load();
  ASSERT_EQ(S_OK, m_register());
  FreeLibrary(m_module);
  m_module = nullptr;

  Create(CLSID_QorTestObject)->Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(Mapped()) << "the default delay is minutes";
  CoFreeUnusedLibrariesEx(100, 0);
  EXPECT_TRUE(Mapped()) << "first seen unloadable now";

  // Used again: the delay starts over from the next look.
  Create(CLSID_QorTestObject)->Release();
  Sleep(150);
  CoFreeUnusedLibrariesEx(100, 0);
  EXPECT_TRUE(Mapped());
  Sleep(150);
  CoFreeUnusedLibrariesEx(100, 0);
  EXPECT_FALSE(Mapped());
}

}  // namespace
