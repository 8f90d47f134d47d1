// CModuleFixture: a test fixture around an in-process server module as a
// host meets it: loaded by file name and reached through its four exports.
// Each test starts and ends with the system as it was: every class and
// filter the module registers is forgotten, unused modules are unloaded,
// and a test finds the module unmapped (and, where asked, leaves it so).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com.h"
#include "module_services.h"
#include "platform/base/com_ref.h"

namespace qor_test {

typedef HRESULT(STDAPICALLTYPE* LPFNREGISTERSERVER)();

class CModuleFixture : public ::testing::Test {
 public:
  // The module and what its registration leaves in the system.
  struct Module {
    std::string path;            // the module file as built
    std::vector<CLSID> classes;  // in-process servers it registers (or a test registers for it)
    std::vector<CLSID> filters;  // filters it registers with the mapper
    bool bLoadInSetUp = true;    // SetUp loads it; otherwise COM loads it on demand
    bool bUnmappedAfter = true;  // TearDown checks that nothing of it is still mapped
  };

  // The absolute path of a file, as registration stores it.
  static std::string AbsolutePath(const std::string& path);
  // Whether the dynamic loader has the file mapped at all, whoever loaded it.
  static bool Mapped(const std::string& path);

 protected:
  explicit CModuleFixture(Module module) : m_info(std::move(module)) {}

  void SetUp() override;
  void TearDown() override;

  // Loads the module by file name and finds its four exports.
  void Load();
  std::string ModulePath() const { return AbsolutePath(m_info.path); }
  bool Mapped() const { return Mapped(m_info.path); }
  // Removes every trace of the module's registration.
  void ForgetRegistration() const;
  // The class factory of a class, straight from DllGetClassObject.
  CComRef<IClassFactory> Factory(REFCLSID clsid);

  const Module m_info;                             // the module
  HMODULE m_module = nullptr;                      // loaded by Load; freed by TearDown
  LPFNGETCLASSOBJECT m_getClassObject = nullptr;   // its exports, once loaded
  LPFNCANUNLOADNOW m_canUnloadNow = nullptr;
  LPFNREGISTERSERVER m_register = nullptr;
  LPFNREGISTERSERVER m_unregister = nullptr;
};

}  // namespace qor_test
