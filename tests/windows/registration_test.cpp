// Registration with the system, as an installer does it: the system's
// regsvr32 loads the module and calls its DllRegisterServer or
// DllUnregisterServer; the classes then appear in (or leave) the registry
// under HKEY_CLASSES_ROOT\CLSID, and the filter in (or leaves) the system's
// filter mapper, where a player finds it by its input type.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "com.h"
#include "media_guids.h"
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

// What the system's mapper lists for an MPEG-2 program stream input with at
// least dwMerit: how often our filter appears, and under which name.
struct MapperMatch {
  int count = 0;         // registrations of our class found
  std::wstring name;     // the friendly name of the last one
};

MapperMatch FindInMapper(DWORD dwMerit) {
  MapperMatch match;
  IFilterMapper2* pMapper = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&pMapper)));
  if (pMapper == nullptr) return match;
  const GUID input[2] = {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM};
  IEnumMoniker* pEnum = nullptr;
  EXPECT_EQ(S_OK, pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, dwMerit, TRUE, 1, input, nullptr, nullptr, FALSE,
                                               FALSE, 0, nullptr, nullptr, nullptr));
  IMoniker* pMoniker = nullptr;
  while (pEnum != nullptr && pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    IPropertyBag* pBag = nullptr;
    if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
      VARIANT clsid;
      VariantInit(&clsid);
      if (SUCCEEDED(pBag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR &&
          Lower(clsid.bstrVal) == Lower(GuidString(CLSID_QorMpegTimeshift))) {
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
};

// The merit the filter registers with; the SDK calls it MERIT_DO_NOT_USE.
constexpr DWORD kFilterMerit = 0x200000;

class Registration : public ::testing::Test {
 protected:
  void TearDown() override { RunRegsvr32(ModuleFile(), true); }
};

TEST_F(Registration, Regsvr32MakesBothClassesServersOfTheModule) {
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

TEST_F(Registration, ThePlayerFindsTheFilterByItsInputTypeWithItsNameAndMerit) {
  EXPECT_EQ(0, FindInMapper(kFilterMerit).count);
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  const MapperMatch match = FindInMapper(kFilterMerit);
  EXPECT_EQ(1, match.count);
  EXPECT_EQ(L"Qor MPEG TimeShift", match.name);
  // Exactly that merit: a player asking for more does not get it.
  EXPECT_EQ(0, FindInMapper(kFilterMerit + 1).count);
}

TEST_F(Registration, RegisteringTwiceLeavesOneRegistration) {
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  EXPECT_EQ(1, FindInMapper(kFilterMerit).count);
}

TEST_F(Registration, UnregisteringRemovesTheClassesAndTheFilter) {
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), true));
  for (const ClassCase& c : kClasses) EXPECT_FALSE(KeyExists(L"CLSID\\" + GuidString(*c.clsid))) << c.name;
  EXPECT_EQ(0, FindInMapper(kFilterMerit).count);
  IUnknown* pUnknown = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_QorMpegTimeshift, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IUnknown, reinterpret_cast<void**>(&pUnknown)));
  // Unregistering what is not registered is not a failure.
  EXPECT_EQ(0u, RunRegsvr32(ModuleFile(), true));
}

TEST_F(Registration, ARegisteredClassIsCreatedFromTheModule) {
  ASSERT_EQ(0u, RunRegsvr32(ModuleFile(), false));
  IBaseFilter* pFilter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QorMpegTimeshift, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&pFilter)));
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_QorMpegTimeshift, clsid));
  pFilter->Release();
}

}  // namespace
