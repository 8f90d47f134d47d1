// The system's filter mapper and filter registration from setup data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mapper_interfaces.h"
#include "media_guids.h"
#include "platform/base/filter_setup.h"
#include "platform/system/system_registry.h"

namespace {

// Checks filter registration at two levels: directly on the mapper that CoCreateInstance returns,
// and through AMovieSetupRegisterFilter2, which turns setup data into an unregister call followed
// by a register call. Results are read back through the registry's find and list functions and its
// log of mapper calls, not through the mapper itself. Mapper objects share one database, so the
// fixture first removes its own class ids and then clears the log. A stub mapper with settable
// results supplies the failures for the last test.
QOR_DEFINE_GUID(CLSID_MapperTestFilter, 0x5d3b8e0a, 0x1c2f, 0x4a7e, 0x9b, 0x61, 0x0e, 0x4d, 0x72, 0xa8, 0x33, 0x10);
// The three ids differ only in their last byte, so a comparison that stopped short of the whole
// GUID would mix them up.
QOR_DEFINE_GUID(CLSID_MapperTestOther, 0x5d3b8e0a, 0x1c2f, 0x4a7e, 0x9b, 0x61, 0x0e, 0x4d, 0x72, 0xa8, 0x33, 0x11);
QOR_DEFINE_GUID(CLSID_MapperTestCategory, 0x5d3b8e0a, 0x1c2f, 0x4a7e, 0x9b, 0x61, 0x0e, 0x4d, 0x72, 0xa8, 0x33, 0x12);

// Returns a reference the caller must release. A failure is only recorded here, as ASSERT needs a
// void function, so callers check for null themselves.
IFilterMapper2* CreateMapper() {
  IFilterMapper2* mapper = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&mapper)));
  return mapper;
}

// The test framework builds a new fixture for every test, so a test may change m_pins and m_types
// without affecting the next one. The registrations are shared, however, and need the cleanup in
// SetUp.
class FilterMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_mapper = CreateMapper();
    ASSERT_NE(nullptr, m_mapper);
    // Clears both ids from the default category, which a null pointer selects, and from the test
    // category. The results are ignored, since usually there is nothing to remove.
    for (const CLSID* clsid : {&CLSID_MapperTestFilter, &CLSID_MapperTestOther}) {
      m_mapper->UnregisterFilter(nullptr, nullptr, *clsid);
      m_mapper->UnregisterFilter(&CLSID_MapperTestCategory, nullptr, *clsid);
    }
    // Has to come after the cleanup, whose own calls would otherwise show up in the log that the
    // setup test compares entry by entry.
    QorClearMapperCalls();
  }
  // Releases only the mapper. Registrations made by the test stay behind until the next SetUp
  // removes them.
  void TearDown() override { SafeRelease(m_mapper); }

  // Registers CLSID_MapperTestFilter with the first nPins of three pins.
  HRESULT RegisterPins(ULONG nPins, DWORD merit = MERIT_NORMAL, const CLSID* category = nullptr) {
    // Version 1 means the record is read through cPins and rgPins. nPins may be at most 3, the
    // size of m_pins. The record is a local, so the mapper has to copy what it needs before
    // RegisterFilter returns.
    REGFILTER2 rf2;
    rf2.dwVersion = 1;
    rf2.dwMerit = merit;
    rf2.cPins = nPins;
    rf2.rgPins = m_pins;
    return m_mapper->RegisterFilter(CLSID_MapperTestFilter, L"Mapper Test", nullptr, category, nullptr, &rf2);
  }

  IFilterMapper2* m_mapper = nullptr;
  // The second entry has no subtype pointer, which is stored as GUID_NULL and stands for any
  // subtype.
  REGPINTYPES m_types[2] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}, {&MEDIATYPE_Video, nullptr}};
  // The three pins differ on purpose: one type and no flags, then all flags with both types and a
  // named peer, then no types and null pointers. The casts are there because the name field is not
  // const; the literals must not be written to.
  REGFILTERPINS m_pins[3] = {
      {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &m_types[0]},
      {const_cast<LPWSTR>(L"Out"), TRUE, TRUE, TRUE, TRUE, &CLSID_MapperTestOther, L"Sink", 2, m_types},
      {const_cast<LPWSTR>(L"Spare"), FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 0, nullptr},
  };
};

TEST_F(FilterMapperTest, CreationThroughCoCreateInstance) {
  IUnknown* unknown = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown)));
  ASSERT_NE(nullptr, unknown);
  IFilterMapper2* mapper = nullptr;
  EXPECT_EQ(S_OK, unknown->QueryInterface(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper)));
  EXPECT_NE(nullptr, mapper);
  // QueryInterface added a reference of its own, so both pointers need a release.
  SafeRelease(mapper);
  SafeRelease(unknown);

  // One reason for refusal per row: an outer object is given, the context leaves out in-process
  // servers, or the interface is not supported.
  struct Case {
    IUnknown* outer;
    DWORD context;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {m_mapper, CLSCTX_INPROC_SERVER, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {nullptr, CLSCTX_LOCAL_SERVER, &IID_IFilterMapper2, REGDB_E_CLASSNOTREG},
      {nullptr, CLSCTX_INPROC_SERVER, &IID_IClassFactory, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // Starts as a non-null marker, so the check after the call shows that a failure sets the
    // output to null.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(c.expected, CoCreateInstance(CLSID_FilterMapper2, c.outer, c.context, *c.iid, &object));
    EXPECT_EQ(nullptr, object);
  }
  EXPECT_EQ(E_POINTER, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_ALL, IID_IFilterMapper2, nullptr));
}

TEST_F(FilterMapperTest, RegisterKeepsACopyOfEverything) {
  ASSERT_EQ(S_OK, RegisterPins(3, 0x123456));
  // The mapper must not keep pointers into the caller's records.
  m_pins[1].strName = const_cast<LPWSTR>(L"Changed");
  // This entry is shared by the first two pins. The stored type must still be MEDIATYPE_Stream
  // below, as it was at registration.
  m_types[0].clsMajorType = &MEDIATYPE_Audio;

  QorRegisteredFilter filter;
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, &filter));
  EXPECT_EQ(CLSID_MapperTestFilter, filter.clsid);
  EXPECT_EQ(CLSID_LegacyAmFilterCategory, filter.category);
  EXPECT_EQ(L"Mapper Test", filter.name);
  EXPECT_EQ(1u, filter.version);
  EXPECT_EQ(0x123456u, filter.merit);
  ASSERT_EQ(3u, filter.pins.size());

  const QorRegisteredPin& in = filter.pins[0];
  EXPECT_EQ(L"In", in.name);
  EXPECT_FALSE(in.bOutput);
  ASSERT_EQ(1u, in.mediaTypes.size());
  EXPECT_EQ(MEDIATYPE_Stream, in.mediaTypes[0].majorType);
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_PROGRAM, in.mediaTypes[0].subType);

  const QorRegisteredPin& out = filter.pins[1];
  EXPECT_EQ(L"Out", out.name);
  EXPECT_TRUE(out.bRendered && out.bOutput && out.bZero && out.bMany);
  EXPECT_EQ(CLSID_MapperTestOther, out.connectsToFilter);
  EXPECT_EQ(L"Sink", out.connectsToPin);
  ASSERT_EQ(2u, out.mediaTypes.size());
  EXPECT_EQ(MEDIATYPE_Video, out.mediaTypes[1].majorType);
  EXPECT_EQ(GUID_NULL, out.mediaTypes[1].subType);  // no pointer: any subtype

  // A null filter pointer is stored as GUID_NULL, and a pin without types gets an empty list.
  EXPECT_EQ(GUID_NULL, filter.pins[2].connectsToFilter);
  EXPECT_TRUE(filter.pins[2].mediaTypes.empty());

  // Another mapper object sees the same database.
  IFilterMapper2* other = CreateMapper();
  ASSERT_NE(nullptr, other);
  EXPECT_EQ(S_OK, other->UnregisterFilter(nullptr, nullptr, CLSID_MapperTestFilter));
  other->Release();
  // With a null output the function serves as a plain test for presence.
  EXPECT_FALSE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, nullptr));
}

TEST_F(FilterMapperTest, RegisteringAgainReplacesTheWholeRecord) {
  ASSERT_EQ(S_OK, RegisterPins(3));
  ASSERT_EQ(S_OK, RegisterPins(1, MERIT_UNLIKELY));
  QorRegisteredFilter filter;
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, &filter));
  // The second call brings one pin, and one is what remains: the new record replaces the old three
  // instead of merging with them.
  EXPECT_EQ(1u, filter.pins.size());
  EXPECT_EQ(static_cast<DWORD>(MERIT_UNLIKELY), filter.merit);
  size_t copies = 0;
  // The comparison yields 0 or 1, so the sum counts the records with this id and would expose a
  // duplicate.
  for (const QorRegisteredFilter& f : QorListRegisteredFilters(nullptr)) copies += f.clsid == CLSID_MapperTestFilter;
  EXPECT_EQ(1u, copies);
}

TEST_F(FilterMapperTest, UnregisterReportsAMissingFilterAsFileNotFound) {
  const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // Pins down the numeric value: Win32 error 2 in the Win32 facility gives 0x80070000 + 2.
  EXPECT_EQ(HR(0x80070002), kNotFound);
  EXPECT_EQ(kNotFound, m_mapper->UnregisterFilter(nullptr, nullptr, CLSID_MapperTestFilter));
  ASSERT_EQ(S_OK, RegisterPins(2));
  // Another filter's class id, another category: nothing to remove.
  EXPECT_EQ(kNotFound, m_mapper->UnregisterFilter(nullptr, nullptr, CLSID_MapperTestOther));
  EXPECT_EQ(kNotFound, m_mapper->UnregisterFilter(&CLSID_MapperTestCategory, nullptr, CLSID_MapperTestFilter));
  EXPECT_TRUE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, nullptr));
  // The filter was registered with a null category, yet naming the legacy category removes it, so
  // the two mean the same place.
  EXPECT_EQ(S_OK, m_mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_MapperTestFilter));
  EXPECT_FALSE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, nullptr));
  EXPECT_EQ(kNotFound, m_mapper->UnregisterFilter(nullptr, nullptr, CLSID_MapperTestFilter));
}

TEST_F(FilterMapperTest, CategoriesKeepSeparateRegistrations) {
  EXPECT_EQ(S_OK, m_mapper->CreateCategory(CLSID_MapperTestCategory, MERIT_UNLIKELY, L"Mapper tests"));
  QorFilterCategory category;
  ASSERT_TRUE(QorFindFilterCategory(CLSID_MapperTestCategory, &category));
  EXPECT_EQ(L"Mapper tests", category.description);
  EXPECT_EQ(static_cast<DWORD>(MERIT_UNLIKELY), category.merit);
  EXPECT_TRUE(QorFindFilterCategory(CLSID_LegacyAmFilterCategory, nullptr));

  ASSERT_EQ(S_OK, RegisterPins(1, MERIT_NORMAL, &CLSID_MapperTestCategory));
  // A null category looks in the default category only and does not search the others, so the
  // filter just registered is not found.
  EXPECT_FALSE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, nullptr));
  QorRegisteredFilter filter;
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_MapperTestFilter, &CLSID_MapperTestCategory, &filter));
  EXPECT_EQ(CLSID_MapperTestCategory, filter.category);
  EXPECT_EQ(1u, QorListRegisteredFilters(&CLSID_MapperTestCategory).size());

  // The same class id now exists in both categories. Removing it from one below must leave the
  // other registration alone.
  ASSERT_EQ(S_OK, RegisterPins(2));
  EXPECT_EQ(S_OK, m_mapper->UnregisterFilter(&CLSID_MapperTestCategory, nullptr, CLSID_MapperTestFilter));
  EXPECT_TRUE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, nullptr));
}

TEST_F(FilterMapperTest, VersionTwoRecords) {
  REGPINTYPES type = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
  // In order: flags, two instances, one media type and its array, no mediums, and the pin
  // category. This layout has no pin name, and its flags are bits instead of separate BOOL fields.
  REGFILTERPINS2 pin = {REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_ZERO, 2, 1, &type, 0, nullptr, &CLSID_MapperTestOther};
  REGFILTER2 rf2;
  // The version tells the mapper which half of the record's union to read; 2 selects cPins2 and
  // rgPins2.
  rf2.dwVersion = 2;
  rf2.dwMerit = MERIT_PREFERRED;
  rf2.cPins2 = 1;
  rf2.rgPins2 = &pin;
  ASSERT_EQ(S_OK, m_mapper->RegisterFilter(CLSID_MapperTestFilter, L"V2", nullptr, nullptr, nullptr, &rf2));
  QorRegisteredFilter filter;
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, &filter));
  EXPECT_EQ(2u, filter.version);
  ASSERT_EQ(1u, filter.pins.size());
  EXPECT_EQ(static_cast<DWORD>(REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_ZERO), filter.pins[0].dwFlags);
  EXPECT_EQ(2u, filter.pins[0].cInstances);
  EXPECT_EQ(CLSID_MapperTestOther, filter.pins[0].pinCategory);
  // at() throws on an empty list, which fails the test cleanly where an index would read out of
  // bounds.
  EXPECT_EQ(MEDIASUBTYPE_PCM, filter.pins[0].mediaTypes.at(0).subType);
}

TEST_F(FilterMapperTest, BadRecordsAreRefusedAndLeaveTheEarlierRegistration) {
  ASSERT_EQ(S_OK, RegisterPins(3));
  REGFILTER2 wrongVersion{};
  wrongVersion.dwVersion = 3;
  REGFILTER2 noPins{};
  noPins.dwVersion = 1;
  // Two pins are announced while the array pointer stays null. The typeless pin below makes the
  // same mismatch one level down, with one media type and no array.
  noPins.cPins = 2;
  REGFILTERPINS typeless = {const_cast<LPWSTR>(L"P"), FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, nullptr};
  REGFILTER2 noTypes{};
  noTypes.dwVersion = 1;
  noTypes.cPins = 1;
  noTypes.rgPins = &typeless;
  struct Case {
    LPCWSTR name;
    const REGFILTER2* record;
    HRESULT expected;
  } cases[] = {
      {L"x", nullptr, E_POINTER},
      {L"x", &wrongVersion, E_INVALIDARG},
      {L"x", &noPins, E_POINTER},
      {L"x", &noTypes, E_POINTER},
      {nullptr, &noTypes, E_POINTER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected,
              m_mapper->RegisterFilter(CLSID_MapperTestFilter, c.name, nullptr, nullptr, nullptr, c.record));
  }
  QorRegisteredFilter filter;
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, &filter));
  // Three pins are still there, so a record is checked in full before the old registration is
  // touched.
  EXPECT_EQ(3u, filter.pins.size());
}

TEST_F(FilterMapperTest, MonikersAndEnumerationAreNotProvided) {
  IMoniker* moniker = reinterpret_cast<IMoniker*>(0x1);
  REGFILTER2 rf2{};
  // No pins and a null array are a valid record; a null array is refused only when the count is
  // above zero.
  rf2.dwVersion = 1;
  EXPECT_EQ(S_OK, m_mapper->RegisterFilter(CLSID_MapperTestOther, L"M", &moniker, nullptr, nullptr, &rf2));
  // Registration succeeds although no moniker is made. The output is set to null, so a caller has
  // to test the pointer and not only the result.
  EXPECT_EQ(nullptr, moniker);
  IEnumMoniker* monikers = reinterpret_cast<IEnumMoniker*>(0x1);
  EXPECT_EQ(E_NOTIMPL, m_mapper->EnumMatchingFilters(&monikers, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr,
                                                     FALSE, FALSE, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, monikers);
}

// Registration from setup data, against the system's mapper.
TEST_F(FilterMapperTest, SetupRegistrationUnregistersFirstAndTreatsNotFoundAsSuccess) {
  // A pin count of 2 takes only the first two entries of m_pins, so the spare pin must not turn up
  // in the record.
  AMOVIESETUP_FILTER setup = {&CLSID_MapperTestFilter, L"Setup Test", MERIT_DO_NOT_USE, 2, m_pins};
  ASSERT_EQ(S_OK, AMovieSetupRegisterFilter2(&setup, m_mapper, TRUE));
  // Registering again must succeed as well: its unregister step now finds the first record and
  // removes it before the new one is written.
  ASSERT_EQ(S_OK, AMovieSetupRegisterFilter2(&setup, m_mapper, TRUE));
  QorRegisteredFilter filter;
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_MapperTestFilter, &CLSID_LegacyAmFilterCategory, &filter));
  EXPECT_EQ(L"Setup Test", filter.name);
  EXPECT_EQ(static_cast<DWORD>(MERIT_DO_NOT_USE), filter.merit);
  EXPECT_EQ(1u, filter.version);
  ASSERT_EQ(2u, filter.pins.size());
  EXPECT_EQ(L"Out", filter.pins[1].name);

  ASSERT_EQ(S_OK, AMovieSetupRegisterFilter2(&setup, m_mapper, FALSE));
  EXPECT_FALSE(QorFindRegisteredFilter(CLSID_MapperTestFilter, nullptr, nullptr));
  // Nothing is left to remove here. The mapper reports file not found, and the setup function
  // turns that into S_OK.
  EXPECT_EQ(S_OK, AMovieSetupRegisterFilter2(&setup, m_mapper, FALSE));
  // Null setup data counts as nothing to do. It must not reach the mapper, or the log below would
  // hold more than six calls.
  EXPECT_EQ(S_OK, AMovieSetupRegisterFilter2(nullptr, m_mapper, TRUE));

  const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::vector<QorMapperCall> calls = QorMapperCalls();
  // The two registrations log an unregister and a register each, the first finding nothing to
  // remove. The two removals log one unregister each, and the second of them finds nothing.
  struct Expected {
    QorMapperCall::Kind kind;
    HRESULT result;
  } expected[] = {
      {QorMapperCall::kUnregister, kNotFound}, {QorMapperCall::kRegister, S_OK},
      {QorMapperCall::kUnregister, S_OK},      {QorMapperCall::kRegister, S_OK},
      {QorMapperCall::kUnregister, S_OK},      {QorMapperCall::kUnregister, kNotFound},
  };
  ASSERT_EQ(std::size(expected), calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(expected[i].kind, calls[i].kind) << i;
    EXPECT_EQ(expected[i].result, calls[i].result) << i;
    EXPECT_EQ(CLSID_MapperTestFilter, calls[i].filter) << i;
    // The log names the legacy category explicitly, which is where setup registrations go.
    EXPECT_EQ(CLSID_LegacyAmFilterCategory, calls[i].category) << i;
  }
}

// A mapper that fails on request, to see which failures registration passes on.
class CFailingMapper : public IFilterMapper2 {
 public:
  HRESULT m_unregisterResult = S_OK;
  HRESULT m_registerResult = S_OK;
  // Counts calls to RegisterFilter, including those told to fail, so a test can tell whether
  // registration was attempted at all.
  int m_registers = 0;

  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are fixed and nothing is ever deleted, because the object lives on the test's
  // stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP UnregisterFilter(const CLSID*, LPCOLESTR, REFCLSID) override { return m_unregisterResult; }
  STDMETHODIMP RegisterFilter(REFCLSID, LPCWSTR, IMoniker**, const CLSID*, LPCOLESTR, const REGFILTER2*) override {
    ++m_registers;
    return m_registerResult;
  }
  STDMETHODIMP EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                   const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                   const REGPINMEDIUM*, const CLSID*) override {
    return E_NOTIMPL;
  }
};

TEST(SetupRegistration, PassesOnMapperFailures) {
  AMOVIESETUP_FILTER setup = {&CLSID_MapperTestFilter, L"Setup Test", MERIT_NORMAL, 0, nullptr};
  // The result of unregistering matters only when that is the whole job. When registering, the
  // outcome of the register call decides, and file not found counts as success there too.
  struct Case {
    HRESULT unregisterResult;
    HRESULT registerResult;
    BOOL bRegister;
    HRESULT expected;
  } cases[] = {
      {E_ACCESSDENIED, S_OK, FALSE, E_ACCESSDENIED},
      {S_OK, E_FAIL, TRUE, E_FAIL},
      {S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), TRUE, S_OK},
      // Registering writes the record whatever removing the old one said.
      {E_ACCESSDENIED, S_OK, TRUE, S_OK},
  };
  for (const Case& c : cases) {
    CFailingMapper mapper;
    mapper.m_unregisterResult = c.unregisterResult;
    mapper.m_registerResult = c.registerResult;
    EXPECT_EQ(c.expected, AMovieSetupRegisterFilter2(&setup, &mapper, c.bRegister));
    // Exactly one attempt when registering, even after the unregister step was denied, and none
    // when only removing.
    EXPECT_EQ(c.bRegister ? 1 : 0, mapper.m_registers);
  }
  // A missing mapper is an error, whereas missing setup data is not, as the test above shows.
  EXPECT_EQ(E_POINTER, AMovieSetupRegisterFilter2(&setup, nullptr, TRUE));
}

}  // namespace
