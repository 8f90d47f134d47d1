/*
 * Loads an in-process server for a test and checks that nothing of it stays mapped. SetUp and
 * TearDown both clear the registration and have COM drop idle modules, so that Mapped then shows
 * leftovers. Load must succeed before Factory is used, either through SetUp or called by the test.
 */
#include "tests/support/module_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <climits>

#include "mapper_interfaces.h"
#include "media_guids.h"
#include "platform/system/system_registry.h"

namespace qor_test {

namespace {

template <class Function>
Function Export(HMODULE module, LPCSTR name) {
  // A missing export gives null here, which the last assertion in Load catches.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

std::string CModuleFixture::AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

bool CModuleFixture::Mapped(const std::string& path) {
  // RTLD_NOLOAD never maps the file, but a handle found this way holds a reference that dlclose
  // must give back.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

void CModuleFixture::SetUp() {
  ForgetRegistration();
  CoFreeUnusedLibrariesEx(0, 0);
  // A failure here returns from SetUp, so Load is not reached.
  ASSERT_FALSE(Mapped()) << m_info.path << " is still loaded from an earlier test";
  QorClearMapperCalls();
  if (m_info.bLoadInSetUp) Load();
}

void CModuleFixture::TearDown() {
  ForgetRegistration();
  if (m_module != nullptr) FreeLibrary(m_module);
  m_module = nullptr;
  // The fixture's own reference goes first; the zero delay then lets COM unload at once, before
  // the check below.
  CoFreeUnusedLibrariesEx(0, 0);
  if (m_info.bUnmappedAfter) {
    EXPECT_FALSE(Mapped()) << "something of " << m_info.path << " is still alive";
  }
}

void CModuleFixture::Load() {
  m_module = LoadLibraryA(m_info.path.c_str());
  ASSERT_NE(m_module, nullptr) << m_info.path;
  m_getClassObject = Export<LPFNGETCLASSOBJECT>(m_module, "DllGetClassObject");
  m_canUnloadNow = Export<LPFNCANUNLOADNOW>(m_module, "DllCanUnloadNow");
  m_register = Export<LPFNREGISTERSERVER>(m_module, "DllRegisterServer");
  m_unregister = Export<LPFNREGISTERSERVER>(m_module, "DllUnregisterServer");
  ASSERT_TRUE(m_getClassObject && m_canUnloadNow && m_register && m_unregister);
}

void CModuleFixture::ForgetRegistration() const {
  for (const CLSID& clsid : m_info.classes) QorUnregisterInprocServer(clsid);
  // A module without filters needs no mapper object.
  if (m_info.filters.empty()) return;
  CComRef<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              mapper.ReceiveVoid()))) {
    return;
  }
  for (const CLSID& clsid : m_info.filters) mapper->UnregisterFilter(nullptr, nullptr, clsid);
}

CComRef<IClassFactory> CModuleFixture::Factory(REFCLSID clsid) {
  CComRef<IClassFactory> factory;
  EXPECT_EQ(m_getClassObject(clsid, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
  return factory;
}

}  // namespace qor_test
