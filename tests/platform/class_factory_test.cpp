// Class factories, the module entry points and the module's object and
// lock counts. This binary is the "module" here: it defines the class table
// the base classes serve.
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <string>
#include <unistd.h>

#include "platform/base/class_factory.h"
#include "platform/base/dll_entry.h"
#include "platform/base/factory_template.h"
#include "platform/base/unknown.h"
#include "platform/system/system_registry.h"

namespace {

QOR_DEFINE_GUID(CLSID_QorUnitObject, 0xb8b6c61a, 0x32ba, 0x435f, 0xa3, 0xdd, 0x27, 0xcd, 0x98, 0x35, 0x6c, 0xd7);
QOR_DEFINE_GUID(CLSID_QorUnitFailing, 0x39589774, 0x7229, 0x48dc, 0xbc, 0x65, 0x18, 0x52, 0xa7, 0xc1, 0xf8, 0x7f);
QOR_DEFINE_GUID(CLSID_QorUnitNull, 0xc2c7b574, 0x439e, 0x42d0, 0xad, 0xf0, 0xe0, 0xba, 0x51, 0x68, 0x5e, 0x12);
// Has no entry in g_Templates, so asking for a class object by it must fail; giving it an entry
// would break ClassObjectsOnlyForTheTable.
QOR_DEFINE_GUID(CLSID_QorUnitAbsent, 0x7dec5ac9, 0xa36d, 0x45fe, 0x81, 0x62, 0x44, 0x2d, 0x04, 0x0f, 0x2a, 0x2f);

// This and g_destroyed start again from zero in the fixture's SetUp and for each row of
// CreateInstanceCases. The init counters are not reset, so tests compare them with values taken
// beforehand.
int g_created = 0;    // creation function calls
int g_destroyed = 0;  // objects destroyed
int g_loadInits = 0;  // init routine calls with TRUE
int g_unloadInits = 0;
// The same, counted only before the first test began: what the load of the
// program did, whatever the tests (repeated, shuffled) did since.
int g_loadInitsAtLoad = 0;
int g_unloadInitsAtLoad = 0;
bool g_bTestsBegan = false;  // set by CTestsBegin, before the first test
// S_OK here means CreateNothing leaves *phr as its caller set it.
HRESULT g_nullResult = S_OK;  // what the NULL-returning creation function reports

// Serves IPersist besides IUnknown, and counts its own destruction, so a test can tell whether a
// failed creation left the object alive.
class CUnitObject : public CUnknown, public IPersist {
 public:
  CUnitObject(LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid) : CUnknown(NAME("Unit object"), pUnk, phr), m_clsid(clsid) {}
  ~CUnitObject() override { ++g_destroyed; }

  // Supplies the delegating IUnknown methods, which go to the outer object when there is one;
  // NonDelegatingQueryInterface below answers for the object itself.
  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP GetClassID(CLSID* pClsid) override {
    *pClsid = m_clsid;
    return S_OK;
  }

 private:
  const CLSID m_clsid;
};

// The object comes back with a reference count of zero, as a CUnknown starts, so the first
// reference is left to the caller.
CUnknown* CALLBACK CreateUnitObject(LPUNKNOWN pUnk, HRESULT* phr) {
  ++g_created;
  return new CUnitObject(pUnk, phr, CLSID_QorUnitObject);
}

// Returns a live object together with a failure code. The caller then has to destroy the object,
// which the "constructor failure" row checks as one created and one destroyed.
CUnknown* CALLBACK CreateFailingObject(LPUNKNOWN pUnk, HRESULT* phr) {
  ++g_created;
  CUnknown* object = new CUnitObject(pUnk, phr, CLSID_QorUnitFailing);
  *phr = VFW_E_NO_ALLOCATOR;  // as a constructor reports a failed member
  return object;
}

CUnknown* CALLBACK CreateNothing(LPUNKNOWN, HRESULT* phr) {
  ++g_created;
  // Writing only a failure keeps two cases apart: with *phr untouched the factory must report
  // E_OUTOFMEMORY, and with E_ACCESSDENIED set it must pass that code on.
  if (g_nullResult != S_OK) *phr = g_nullResult;
  return nullptr;
}

// Shared by two of the three table entries, so one pass over the table adds 2 to a counter. The
// class id is ignored, so the counts don't tell which entry was called.
void CALLBACK CountInit(BOOL bLoading, const CLSID*) {
  ++(bLoading ? g_loadInits : g_unloadInits);
  if (!g_bTestsBegan) ++(bLoading ? g_loadInitsAtLoad : g_unloadInitsAtLoad);
}

// Marks the moment the tests begin: everything counted before came of the
// program's load.
class CTestsBegin : public ::testing::Environment {
 public:
  void SetUp() override { g_bTestsBegan = true; }
};
::testing::Environment* const g_pTestsBegin = ::testing::AddGlobalTestEnvironment(new CTestsBegin);

}  // namespace

// The init tests depend on exactly two entries naming CountInit; adding or removing one changes
// the expected 2 in both DllEntryPoint tests.
CFactoryTemplate g_Templates[] = {
    {L"Unit Object", &CLSID_QorUnitObject, CreateUnitObject, CountInit, nullptr},
    {L"Unit Failing", &CLSID_QorUnitFailing, CreateFailingObject, nullptr, nullptr},
    {L"Unit Null", &CLSID_QorUnitNull, CreateNothing, CountInit, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {

class ClassFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_created = g_destroyed = 0;
    g_nullResult = S_OK;
    // Taken afresh for each test, so that the later comparisons show only what the test itself
    // left behind.
    m_baseline = CBaseObject::ObjectsActive();
  }
  // The caller owns the returned reference and must release it. A failed lookup is recorded but
  // does not stop the test, so the result can then be NULL.
  IClassFactory* Factory(REFCLSID clsid) {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(S_OK, DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    return factory;
  }
  LONG m_baseline = 0;
};

// An outer object that only counts references.
class COuter : public IUnknown {
 public:
  // Lives on the stack, so Release only counts down and never deletes. The count starts at 1 for
  // the test itself, and a change from 1 shows a reference passed on by an aggregated object.
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_cRef); }
  LONG m_cRef = 1;
};

// What the load of the program did, before any test called the entry
// function (so it holds in any order and on every repeat).
TEST(DllEntryPoint, RanWhenTheProgramWasLoaded) {
  ASSERT_NE(nullptr, g_hInst);
  EXPECT_EQ(2, g_loadInitsAtLoad) << "once for each of the two entries with an init routine";
  EXPECT_EQ(0, g_unloadInitsAtLoad);
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), g_amPlatform);
  EXPECT_EQ(sizeof(OSVERSIONINFO), g_osInfo.dwOSVersionInfoSize);
  EXPECT_TRUE(QorThreadLibraryCallsDisabled(g_hInst));

  char file[PATH_MAX];
  ASSERT_GT(GetModuleFileNameA(g_hInst, file, sizeof(file)), 0u);
  char self[PATH_MAX];
  // readlink does not terminate its result, so one byte is held back for the terminator written
  // below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  EXPECT_EQ(std::string(self), file);
}

TEST(DllEntryPoint, CallsInitRoutinesOnAttachAndDetach) {
  const int loads = g_loadInits;
  const int unloads = g_unloadInits;
  HINSTANCE module = g_hInst;
  // Thread notifications must leave both counters alone; only the process notifications further
  // down run the init routines.
  EXPECT_TRUE(DllEntryPoint(module, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(DllEntryPoint(module, DLL_THREAD_DETACH, nullptr));
  EXPECT_EQ(loads, g_loadInits);
  EXPECT_EQ(unloads, g_unloadInits);
  // Detach comes before attach because the module is already attached from the program's load; the
  // pair leaves it attached again for the tests that follow.
  EXPECT_TRUE(DllEntryPoint(module, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(unloads + 2, g_unloadInits);  // the two entries with a routine
  EXPECT_TRUE(DllEntryPoint(module, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(loads + 2, g_loadInits);
  EXPECT_EQ(module, g_hInst);
}

TEST_F(ClassFactoryTest, ClassObjectsOnlyForTheTable) {
  // A non-null start value proves that the failing call itself cleared the pointer.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(CLSID_QorUnitAbsent, IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(CLSID_QorUnitObject, IID_IPersist, &out));
  EXPECT_EQ(nullptr, out);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_QorUnitObject, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  IClassFactory* factory = nullptr;
  EXPECT_EQ(S_OK, unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_EQ(E_NOINTERFACE, unknown->QueryInterface(IID_IPersist, &out));
  factory->Release();
  unknown->Release();
  EXPECT_EQ(m_baseline, CBaseObject::ObjectsActive());
}

// The created and destroyed columns show how far each call got. Aggregation with an interface
// other than IUnknown is refused before the creation function runs (0, 0), while an interface the
// object lacks is noticed only after creation, so the object must be destroyed again (1, 1).
TEST_F(ClassFactoryTest, CreateInstanceCases) {
  COuter outer;
  struct Case {
    const char* what;
    const CLSID* clsid;
    IUnknown* outer;
    const IID* iid;
    HRESULT nullResult;
    HRESULT expected;
    int created;    // creation function calls
    int destroyed;  // objects destroyed by the factory
  } cases[] = {
      {"plain", &CLSID_QorUnitObject, nullptr, &IID_IPersist, S_OK, S_OK, 1, 0},
      {"aggregated, inner unknown", &CLSID_QorUnitObject, &outer, &IID_IUnknown, S_OK, S_OK, 1, 0},
      {"aggregated, other interface", &CLSID_QorUnitObject, &outer, &IID_IPersist, S_OK, E_NOINTERFACE, 0, 0},
      {"interface not served", &CLSID_QorUnitObject, nullptr, &IID_IClassFactory, S_OK, E_NOINTERFACE, 1, 1},
      {"constructor failure", &CLSID_QorUnitFailing, nullptr, &IID_IUnknown, S_OK, VFW_E_NO_ALLOCATOR, 1, 1},
      {"no object, no reason", &CLSID_QorUnitNull, nullptr, &IID_IUnknown, S_OK, E_OUTOFMEMORY, 1, 0},
      {"no object, a reason", &CLSID_QorUnitNull, nullptr, &IID_IUnknown, E_ACCESSDENIED, E_ACCESSDENIED, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_created = g_destroyed = 0;
    g_nullResult = c.nullResult;
    IClassFactory* factory = Factory(*c.clsid);
    ASSERT_NE(nullptr, factory);
    IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(c.expected, factory->CreateInstance(c.outer, *c.iid, reinterpret_cast<void**>(&object)));
    EXPECT_EQ(c.created, g_created);
    EXPECT_EQ(c.destroyed, g_destroyed);
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(nullptr, object);
      // For the aggregated row this is the inner unknown, which counts for itself, so its Release
      // reaches 0 without touching the outer object.
      EXPECT_EQ(1, object->Release() == 0 ? 1 : 0) << "the caller holds the only reference";
      EXPECT_EQ(1, g_destroyed);
    } else {
      EXPECT_EQ(nullptr, object);
    }
    factory->Release();
    EXPECT_EQ(m_baseline, CBaseObject::ObjectsActive());
  }
  // Neither aggregated row may leave a reference on the outer object, since that would keep a real
  // outer alive for good.
  EXPECT_EQ(1, outer.m_cRef);
  IClassFactory* factory = Factory(CLSID_QorUnitObject);
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
  factory->Release();
}

TEST_F(ClassFactoryTest, AnAggregatedObjectDelegatesToItsOuter) {
  COuter outer;
  IClassFactory* factory = Factory(CLSID_QorUnitObject);
  IUnknown* inner = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
  factory->Release();
  IPersist* persist = nullptr;
  // The IPersist reference is charged to the outer object, taking it from 1 to 2, and its release
  // brings it back to 1. The inner unknown's own count stays at 1, so its Release below destroys
  // the object.
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(2, outer.m_cRef);
  persist->Release();
  EXPECT_EQ(1, outer.m_cRef);
  EXPECT_EQ(0u, inner->Release());
  EXPECT_EQ(1, g_destroyed);
}

TEST_F(ClassFactoryTest, CanUnloadOnlyWithoutObjectsAndLocks) {
  // DllCanUnloadNow looks at the whole module, so unlike the other tests this one needs a baseline
  // of exactly zero.
  ASSERT_EQ(0, m_baseline) << "another test left objects of this module alive";
  EXPECT_EQ(S_OK, DllCanUnloadNow());

  IClassFactory* factory = Factory(CLSID_QorUnitObject);
  EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "a factory is an object of the module";
  IPersist* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&object)));
  // The factory and the object it made; releasing the factory leaves 1, which still blocks
  // unloading.
  EXPECT_EQ(2, CBaseObject::ObjectsActive());
  factory->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  object->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());

  factory = Factory(CLSID_QorUnitObject);
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  // The two locks outlive the factory that took them, so the module stays locked with no object
  // alive.
  factory->Release();
  EXPECT_TRUE(CClassFactory::IsLocked());
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  // Locks belong to the module and not to a factory: one for another class takes the count from 2
  // to 1, still locked, and then to 0.
  factory = Factory(CLSID_QorUnitNull);
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());

  // An unlock too many does not cancel the next lock.
  factory = Factory(CLSID_QorUnitObject);
  // The count is already 0 here. If it fell to -1, the lock on the next line would bring it only
  // to 0 and the module would wrongly report that it can unload.
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  factory->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  factory = Factory(CLSID_QorUnitObject);
  // Balances the one lock that counted, leaving the module unlocked for later tests and repeats.
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

}  // namespace
