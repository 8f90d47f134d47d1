// What the module tests share: where the built module and the fixtures
// are, and the fixture that loads the module as a host does and leaves the
// system's registry as it found it.
#pragma once

#include <string>

#include "com.h"
#include "mapper_interfaces.h"
#include "media_guids.h"
#include "platform/system/system_registry.h"
#include "source/source_guids.h"
#include "tests/support/module_fixture.h"
#include "timeshift/timeshift_guids.h"

namespace module_test {

// The module's absolute path, as registration stores it.
inline std::string ModulePath() { return qor_test::CModuleFixture::AbsolutePath(QOR_TIMESHIFT_MODULE_PATH); }

inline std::string DataPath(const std::string& relative) { return std::string(QOR_DATA_DIR) + "/" + relative; }

// Whether the dynamic loader has the module mapped at all, whoever loaded it.
inline bool ModuleMapped() { return qor_test::CModuleFixture::Mapped(QOR_TIMESHIFT_MODULE_PATH); }

// A host's view of the module: loaded by file name, reached through its
// four exports only.
class LoadedModuleTest : public qor_test::CModuleFixture {
 protected:
  LoadedModuleTest()
      : CModuleFixture({QOR_TIMESHIFT_MODULE_PATH,
                        {CLSID_QorMpegTimeshift, CLSID_TimeshiftPropertyPage, CLSID_QorGrowingFileSource},
                        {CLSID_QorMpegTimeshift, CLSID_QorGrowingFileSource},
                        true,
                        true}) {}
};

}  // namespace module_test
