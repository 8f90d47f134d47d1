// What the module tests share: where the built module and the fixtures
// are, and a fixture that loads the module as a host does and leaves the
// system's registry as it found it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <string>

#include "com.h"
#include "mapper_interfaces.h"
#include "media_guids.h"
#include "module_services.h"
#include "platform/system/system_registry.h"
#include "source/source_guids.h"
#include "timeshift/timeshift_guids.h"

namespace module_test {

// The module's absolute path, as registration stores it.
inline std::string ModulePath() {
  char resolved[PATH_MAX];
  return realpath(QOR_TIMESHIFT_MODULE_PATH, resolved) ? resolved : QOR_TIMESHIFT_MODULE_PATH;
}

inline std::string DataPath(const std::string& relative) { return std::string(QOR_DATA_DIR) + "/" + relative; }

// Whether the dynamic loader has the module mapped at all, whoever loaded it.
inline bool ModuleMapped() {
  void* handle = dlopen(QOR_TIMESHIFT_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

typedef HRESULT(STDAPICALLTYPE* LPFNREGISTERSERVER)();

template <class Function>
Function Export(HMODULE module, LPCSTR name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Removes every trace of the module's registration.
inline void ForgetRegistration() {
  QorUnregisterInprocServer(CLSID_QorMpegTimeshift);
  QorUnregisterInprocServer(CLSID_TimeshiftPropertyPage);
  QorUnregisterInprocServer(CLSID_QorGrowingFileSource);
  IFilterMapper2* mapper = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                 reinterpret_cast<void**>(&mapper)))) {
    mapper->UnregisterFilter(nullptr, nullptr, CLSID_QorMpegTimeshift);
    mapper->UnregisterFilter(nullptr, nullptr, CLSID_QorGrowingFileSource);
    mapper->Release();
  }
}

// A host's view of the module: loaded by file name, reached through its
// four exports only.
class LoadedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetRegistration();
    CoFreeUnusedLibrariesEx(0, 0);
    ASSERT_FALSE(ModuleMapped()) << "the module is still loaded from an earlier test";
    QorClearMapperCalls();
    m_module = LoadLibraryA(QOR_TIMESHIFT_MODULE_PATH);
    ASSERT_NE(m_module, nullptr);
    m_getClassObject = Export<LPFNGETCLASSOBJECT>(m_module, "DllGetClassObject");
    m_canUnloadNow = Export<LPFNCANUNLOADNOW>(m_module, "DllCanUnloadNow");
    m_register = Export<LPFNREGISTERSERVER>(m_module, "DllRegisterServer");
    m_unregister = Export<LPFNREGISTERSERVER>(m_module, "DllUnregisterServer");
    ASSERT_TRUE(m_getClassObject && m_canUnloadNow && m_register && m_unregister);
  }
  void TearDown() override {
    ForgetRegistration();
    if (m_module != nullptr) FreeLibrary(m_module);
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(ModuleMapped()) << "something of the module is still alive";
  }

  // The class factory of a class, with one reference.
  IClassFactory* Factory(REFCLSID clsid) {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(m_getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }

  HMODULE m_module = nullptr;
  LPFNGETCLASSOBJECT m_getClassObject = nullptr;
  LPFNCANUNLOADNOW m_canUnloadNow = nullptr;
  LPFNREGISTERSERVER m_register = nullptr;
  LPFNREGISTERSERVER m_unregister = nullptr;
};

}  // namespace module_test
