// A filter registering itself through IAMovieSetup, from its setup data,
// with the system's filter mapper.
#include <gtest/gtest.h>

#include "filter_interfaces.h"
#include "media_guids.h"
#include "platform/base/base_filter.h"
#include "platform/base/crit_sec.h"
#include "platform/system/system_registry.h"

namespace {

// Takes a filter's IAMovieSetup through the system's mapper, then checks what was stored and which
// mapper calls were made. Setup data starts in the linked constants below and reaches Register and
// Unregister through GetSetupData. One test runs a whole registration cycle; the other supplies
// null data. Both empty the shared call log before acting, because they judge its entire content.
QOR_DEFINE_GUID(CLSID_SelfRegisteringFilter, 0x6a41d2c7, 0x0b5e, 0x4f38, 0x9d, 0x27, 0xc1, 0x8e, 0x3f, 0x50, 0x7a, 0x91);

const AMOVIESETUP_MEDIATYPE kType = {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM};
// The records are linked by address, kSetup to kPin to kType. Each count of 1 must match what its
// pointer refers to, as a pointer carries no length.
const AMOVIESETUP_PIN kPin = {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1,
                              &kType};
const AMOVIESETUP_FILTER kSetup = {&CLSID_SelfRegisteringFilter, L"Self Registering", MERIT_UNLIKELY, 1, &kPin};

// A filter without pins; only its setup data matters here.
class CSetupFilter : public CBaseFilter {
 public:
  explicit CSetupFilter(const AMOVIESETUP_FILTER* setup)
      : CBaseFilter(NAME("Setup filter"), nullptr, &m_lock, CLSID_SelfRegisteringFilter), m_setup(setup) {}
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  const AMOVIESETUP_FILTER* GetSetupData() override { return m_setup; }

 private:
  CCritSec m_lock;
  // Only the pointer is kept, so the data must outlive the filter. Null is allowed and means there
  // is nothing to register.
  const AMOVIESETUP_FILTER* const m_setup;
};

// The query adds a reference that the caller must release. A failure is reported here, but callers
// still have to test for null before using the result.
IAMovieSetup* SetupOf(CSetupFilter* filter) {
  IAMovieSetup* setup = nullptr;
  EXPECT_EQ(S_OK, filter->NonDelegatingQueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&setup)));
  return setup;
}

TEST(FilterSelfRegistration, RegisterAndUnregisterThroughIAMovieSetup) {
  CSetupFilter* filter = new CSetupFilter(&kSetup);
  filter->NonDelegatingAddRef();
  IAMovieSetup* setup = SetupOf(filter);
  ASSERT_NE(nullptr, setup);
  QorClearMapperCalls();

  EXPECT_EQ(S_OK, setup->Register());
  QorRegisteredFilter registration;
  ASSERT_TRUE(QorFindRegisteredFilter(CLSID_SelfRegisteringFilter, &CLSID_LegacyAmFilterCategory, &registration));
  EXPECT_EQ(L"Self Registering", registration.name);
  EXPECT_EQ(static_cast<DWORD>(MERIT_UNLIKELY), registration.merit);
  ASSERT_EQ(1u, registration.pins.size());
  EXPECT_EQ(L"Input", registration.pins[0].name);
  EXPECT_EQ(MEDIASUBTYPE_MPEG2_PROGRAM, registration.pins[0].mediaTypes.at(0).subType);

  EXPECT_EQ(S_OK, setup->Unregister());
  EXPECT_FALSE(QorFindRegisteredFilter(CLSID_SelfRegisteringFilter, nullptr, nullptr));
  EXPECT_EQ(S_OK, setup->Unregister());  // not registered: still a success

  // Register unregisters first; each call went to the system's mapper.
  std::vector<QorMapperCall> calls = QorMapperCalls();
  // Register adds two entries and the two Unregister calls add one each: 2 + 1 + 1 = 4.
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(QorMapperCall::kUnregister, calls[0].kind);
  EXPECT_EQ(QorMapperCall::kRegister, calls[1].kind);
  EXPECT_EQ(S_OK, calls[1].result);
  EXPECT_EQ(QorMapperCall::kUnregister, calls[2].kind);
  EXPECT_EQ(S_OK, calls[2].result);
  // The mapper reports the missing registration as an error, while the second Unregister above
  // returned S_OK. The setup interface therefore turns this one error into success.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), calls[3].result);

  setup->Release();
  filter->NonDelegatingRelease();
}

TEST(FilterSelfRegistration, AFilterWithoutSetupDataHasNothingToRegister) {
  CSetupFilter* filter = new CSetupFilter(nullptr);
  filter->NonDelegatingAddRef();
  IAMovieSetup* setup = SetupOf(filter);
  ASSERT_NE(nullptr, setup);
  QorClearMapperCalls();
  // S_FALSE is still a success code, so only an exact comparison tells it from a real
  // registration.
  EXPECT_EQ(S_FALSE, setup->Register());
  EXPECT_EQ(S_FALSE, setup->Unregister());
  EXPECT_TRUE(QorMapperCalls().empty());
  setup->Release();
  filter->NonDelegatingRelease();
}

}  // namespace
