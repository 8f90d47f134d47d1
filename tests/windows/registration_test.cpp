// Registration with the system, as an installer does it: the system's
// regsvr32 loads the module and calls its DllRegisterServer or
// DllUnregisterServer; the classes then appear in (or leave) the registry
// under HKEY_CLASSES_ROOT\CLSID, and the two filters in (or leave) the
// system's filter mapper, where a player finds them by their pins' types.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "com.h"
#include "media_guids.h"
#include "source/source_guids.h"
#include "tests/windows/test_environment.h"
#include "timeshift/timeshift_guids.h"

namespace {

std::wstring GuidString(REFGUID guid) {
  WCHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// A string value of a key under HKEY_CLASSES_ROOT ("" for the default
// value); false when the key or the value is missing.
bool ReadClassesValue(const std::wstring& key, const wchar_t* pszValue, std::wstring* pText) {
  WCHAR buffer[1024] = {};
  DWORD cb = sizeof(buffer) - sizeof(WCHAR);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), pszValue, RRF_RT_REG_SZ, nullptr, buffer, &cb) !=
      ERROR_SUCCESS) {
    return false;
  }
  *pText = buffer;
  return true;
}

bool KeyExists(const std::wstring& key) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  RegCloseKey(hKey);
  return true;
}

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

// A filter of the module as the system's mapper should list it: found by
// its program-stream input (the splitter) or output (the source).
struct FilterCase {
  const CLSID* clsid;
  const wchar_t* name;
  bool byOutput;  // matched by an output pin rather than an input pin
};

const FilterCase kFilters[] = {
    {&CLSID_QorMpegTimeshift, L"Qor MPEG TimeShift", false},
    {&CLSID_QorGrowingFileSource, L"Qor Growing File Source", true},
};

// What the system's mapper lists for an MPEG-2 program stream pin of the
// case's direction with at least dwMerit: how often the case's filter
// appears, and under which name.
struct MapperMatch {
  int count = 0;         // registrations of the class found
  std::wstring name;     // the friendly name of the last one
};

MapperMatch FindInMapper(const FilterCase& filter, DWORD dwMerit) {
  MapperMatch match;
  IFilterMapper2* pMapper = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&pMapper)));
  if (pMapper == nullptr) return match;
  const GUID stream[2] = {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM};
  const GUID* pInput = filter.byOutput ? nullptr : stream;
  const GUID* pOutput = filter.byOutput ? stream : nullptr;
  IEnumMoniker* pEnum = nullptr;
  EXPECT_EQ(S_OK, pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, dwMerit, !filter.byOutput, pInput ? 1 : 0, pInput,
                                               nullptr, nullptr, FALSE, filter.byOutput, pOutput ? 1 : 0, pOutput,
                                               nullptr, nullptr));
  IMoniker* pMoniker = nullptr;
  while (pEnum != nullptr && pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    IPropertyBag* pBag = nullptr;
    if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
      VARIANT clsid;
      VariantInit(&clsid);
      if (SUCCEEDED(pBag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR &&
          Lower(clsid.bstrVal) == Lower(GuidString(*filter.clsid))) {
        match.count++;
        VARIANT name;
        VariantInit(&name);
        if (SUCCEEDED(pBag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) match.name = name.bstrVal;
        VariantClear(&name);
      }
      VariantClear(&clsid);
      pBag->Release();
    }
    pMoniker->Release();
  }
  if (pEnum) pEnum->Release();
  pMapper->Release();
  return match;
}

struct ClassCase {
  const CLSID* clsid;
  const wchar_t* name;
};

const ClassCase kClasses[] = {
    {&CLSID_QorMpegTimeshift, L"Qor MPEG TimeShift"},
    {&CLSID_TimeshiftPropertyPage, L"Timeshift Property"},
    {&CLSID_QorGrowingFileSource, L"Qor Growing File Source"},
};

// The merit both filters register with; the SDK calls it MERIT_DO_NOT_USE.
constexpr DWORD kFilterMerit = 0x200000;

class Registration : public ::testing::Test {
 protected:
  void TearDown() override { RunRegsvr32(ModuleFile(), true); }
};

TEST_F(Registration, Regsvr32MakesTheThreeClassesServersOfTheModule) {
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    const std::wstring key = L"CLSID\\" + GuidString(*c.clsid);
    std::wstring text;
    ASSERT_TRUE(ReadClassesValue(key, nullptr, &text));
    EXPECT_EQ(c.name, text);
    ASSERT_TRUE(ReadClassesValue(key + L"\\InprocServer32", nullptr, &text));
    EXPECT_EQ(Lower(ModuleFile()), Lower(text));
    ASSERT_TRUE(ReadClassesValue(key + L"\\InprocServer32", L"ThreadingModel", &text));
    EXPECT_EQ(L"Both", text);
  }
}

TEST_F(Registration, ThePlayerFindsBothFiltersByTheirPinTypesWithNameAndMerit) {
  for (const FilterCase& f : kFilters) EXPECT_EQ(0, FindInMapper(f, kFilterMerit).count) << f.name;
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  for (const FilterCase& f : kFilters) {
    SCOPED_TRACE(f.name);
    const MapperMatch match = FindInMapper(f, kFilterMerit);
    EXPECT_EQ(1, match.count);
    EXPECT_EQ(f.name, match.name);
    // Exactly that merit: a player asking for more does not get it.
    EXPECT_EQ(0, FindInMapper(f, kFilterMerit + 1).count);
  }
}

TEST_F(Registration, RegisteringTwiceLeavesOneRegistration) {
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  for (const FilterCase& f : kFilters) EXPECT_EQ(1, FindInMapper(f, kFilterMerit).count) << f.name;
}

TEST_F(Registration, UnregisteringRemovesTheClassesAndTheFilter) {
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), true));
  for (const ClassCase& c : kClasses) {
    EXPECT_FALSE(KeyExists(L"CLSID\\" + GuidString(*c.clsid))) << c.name;
    IUnknown* pUnknown = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&pUnknown)))
        << c.name;
  }
  for (const FilterCase& f : kFilters) EXPECT_EQ(0, FindInMapper(f, kFilterMerit).count) << f.name;
  // Unregistering what is not registered is not a failure.
  EXPECT_EQ(0u, RunRegsvr32(ModuleFile(), true));
}

TEST_F(Registration, ARegisteredFilterIsCreatedFromTheModule) {
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  for (const FilterCase& f : kFilters) {
    SCOPED_TRACE(f.name);
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(*f.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&pFilter)));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(*f.clsid, clsid));
    pFilter->Release();
  }
}

}  // namespace
