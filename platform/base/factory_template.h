// CFactoryTemplate: one entry of a module's class table. The module defines
// the table and its length:
//
//   CFactoryTemplate g_Templates[] = {
//     {L"Name", &CLSID_Class, CClass::CreateInstance, NULL, &sudClass},
//   };
//   int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
//
// and the base classes serve its class factories (DllGetClassObject), its
// unload check (DllCanUnloadNow), its load-time init routines
// (DllEntryPoint) and its registration (AMovieDllRegisterServer2) from it.
#pragma once

#include "com.h"
#include "platform/base/unknown.h"
#include "setup_records.h"

// Creates an object of the class for an outer unknown (NULL when not
// aggregated); reports failures through phr.
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
// Called with TRUE when the module is loaded and FALSE when it is unloaded.
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate {
 public:
  const WCHAR* m_Name;                             // the class's name, as registered
  const CLSID* m_ClsID;                            // the class id served
  LPFNNewCOMObject m_lpfnNew;                      // creation function
  LPFNInitRoutine m_lpfnInit;                      // load/unload routine, or NULL
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;  // filter registration data, or NULL

  BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid) ? TRUE : FALSE; }

  CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// The module's class table, defined by the module.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;
