// A small in-process server module for the loader and registration tests:
// a class table of three classes, one with filter setup data, built and
// linked like a product module.
#include <new>

#include "media_guids.h"
#include "modules/test_module_interface.h"
#include "platform/base/dll_entry.h"
#include "platform/base/dll_setup.h"
#include "platform/base/factory_template.h"
#include "platform/base/unknown.h"

namespace {

LONG g_initLoads = 0;    // init routine calls with TRUE
LONG g_initUnloads = 0;  // init routine calls with FALSE

const AMOVIESETUP_MEDIATYPE kInputType = {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM};
const AMOVIESETUP_MEDIATYPE kAudioType = {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload};
const AMOVIESETUP_MEDIATYPE kVideoType = {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO};

const AMOVIESETUP_PIN kPins[QOR_TEST_FILTER_PINS] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kInputType},
    {const_cast<LPWSTR>(L"Audio Output"), FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, nullptr, 1, &kAudioType},
    {const_cast<LPWSTR>(L"Video Output"), FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, nullptr, 1, &kVideoType},
};

// A pin that claims a media type but lists none: the mapper refuses it.
const AMOVIESETUP_PIN kBrokenPins[1] = {
    {const_cast<LPWSTR>(L"Broken"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, nullptr}};

// Not const: a test changes what the next registration writes.
AMOVIESETUP_FILTER g_filterSetup = {&CLSID_QorTestObject, QOR_TEST_FILTER_NAME, QOR_TEST_FILTER_MERIT,
                                    QOR_TEST_FILTER_PINS, kPins};

class CTestObject : public CUnknown, public IQorTestObject {
 public:
  CTestObject(LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid) : CUnknown(NAME("Test object"), pUnk, phr), m_clsid(clsid) {}

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IQorTestObject) return GetInterface(static_cast<IQorTestObject*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP GetClassID(CLSID* pClsid) override {
    if (pClsid == nullptr) return E_POINTER;
    *pClsid = m_clsid;
    return S_OK;
  }

  STDMETHODIMP GetModuleInfo(HMODULE* phModule, DWORD* pPlatform, LONG* pInitLoads, LONG* pInitUnloads) override {
    if (!phModule || !pPlatform || !pInitLoads || !pInitUnloads) return E_POINTER;
    *phModule = g_hInst;
    *pPlatform = g_amPlatform;
    *pInitLoads = g_initLoads;
    *pInitUnloads = g_initUnloads;
    return S_OK;
  }

  STDMETHODIMP SetRegisteredPinCount(UINT nPins) override {
    if (nPins > QOR_TEST_FILTER_PINS) return E_INVALIDARG;
    g_filterSetup.nPins = nPins;
    return S_OK;
  }

  STDMETHODIMP SetSetupBroken(BOOL bBroken) override {
    g_filterSetup.lpPin = bBroken ? kBrokenPins : kPins;
    g_filterSetup.nPins = bBroken ? 1 : QOR_TEST_FILTER_PINS;
    return S_OK;
  }

 private:
  const CLSID m_clsid;  // the class this object was created as
};

CUnknown* CALLBACK CreateTestObject(LPUNKNOWN pUnk, HRESULT* phr) {
  CUnknown* object = new (std::nothrow) CTestObject(pUnk, phr, CLSID_QorTestObject);
  if (object == nullptr) *phr = E_OUTOFMEMORY;
  return object;
}

CUnknown* CALLBACK CreateHelperObject(LPUNKNOWN pUnk, HRESULT* phr) {
  CUnknown* object = new (std::nothrow) CTestObject(pUnk, phr, CLSID_QorTestHelper);
  if (object == nullptr) *phr = E_OUTOFMEMORY;
  return object;
}

// Constructs an object and reports a constructor failure, which the class
// factory must turn into destroying the object.
CUnknown* CALLBACK CreateFailingObject(LPUNKNOWN pUnk, HRESULT* phr) {
  CUnknown* object = new (std::nothrow) CTestObject(pUnk, phr, CLSID_QorTestFailing);
  if (object == nullptr) {
    *phr = E_OUTOFMEMORY;
  } else {
    *phr = E_ACCESSDENIED;
  }
  return object;
}

void CALLBACK InitTestObject(BOOL bLoading, const CLSID*) {
  if (bLoading) {
    ++g_initLoads;
  } else {
    ++g_initUnloads;
  }
}

}  // namespace

CFactoryTemplate g_Templates[] = {
    {QOR_TEST_FILTER_NAME, &CLSID_QorTestObject, CreateTestObject, InitTestObject, &g_filterSetup},
    {L"Qor Test Failing", &CLSID_QorTestFailing, CreateFailingObject, nullptr, nullptr},
    {L"Qor Test Helper", &CLSID_QorTestHelper, CreateHelperObject, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
