// What the loader and registration tests know of the test module
// (test_module.ax): its classes and the interface its object answers.
#pragma once

#include "com.h"
#include "module_services.h"

// Served, with filter setup data.
QOR_DEFINE_GUID(CLSID_QorTestObject, 0xb893915b, 0x46f3, 0x4ff3, 0x83, 0x2a, 0x41, 0xab, 0x15, 0x84, 0x91, 0x04);
// Served; its constructor reports E_ACCESSDENIED.
QOR_DEFINE_GUID(CLSID_QorTestFailing, 0x2de2f372, 0xa1e9, 0x40c6, 0x8a, 0x05, 0x3b, 0xa0, 0x4b, 0x8f, 0xf7, 0xe5);
// Served, no setup data (as a property page is).
QOR_DEFINE_GUID(CLSID_QorTestHelper, 0x2e9af804, 0xfb5f, 0x4fe6, 0xb0, 0xb2, 0x9f, 0x5f, 0x23, 0x65, 0x6d, 0x73);
// Not in the module's class table.
QOR_DEFINE_GUID(CLSID_QorTestUnregistered, 0xa8fca6a8, 0xdef9, 0x46ed, 0xba, 0x70, 0x6b, 0x22, 0x83, 0x54, 0x0b,
                0x82);
QOR_DEFINE_GUID(IID_IQorTestObject, 0x2083aac4, 0xee3c, 0x4c93, 0xa2, 0x42, 0x14, 0xa9, 0x33, 0x21, 0xff, 0xe4);

// The merit and pins the module registers for CLSID_QorTestObject.
#define QOR_TEST_FILTER_NAME L"Qor Test Filter"
#define QOR_TEST_FILTER_MERIT 0x200000u
#define QOR_TEST_FILTER_PINS 3u

struct IQorTestObject : public IUnknown {
  // The class the object was created as.
  STDMETHOD(GetClassID)(CLSID* pClsid) PURE;
  // What the module's entry function recorded: its handle, the platform,
  // and how often the init routine ran with TRUE and with FALSE.
  STDMETHOD(GetModuleInfo)(HMODULE* phModule, DWORD* pPlatform, LONG* pInitLoads, LONG* pInitUnloads) PURE;
  // How many of the module's pins the next DllRegisterServer registers.
  STDMETHOD(SetRegisteredPinCount)(UINT nPins) PURE;
  // Makes the next registrations hand the mapper a pin whose media types
  // are missing (TRUE), or the good records again (FALSE).
  STDMETHOD(SetSetupBroken)(BOOL bBroken) PURE;
};
