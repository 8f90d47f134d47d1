// The class registry of in-process servers and what CoCreateInstance makes
// of entries that cannot serve.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "com.h"
#include "platform/system/system_registry.h"
#include "tests/support/temp_file.h"

namespace {

// Puts entries for two made-up class ids into the registry, looks them up, replaces and removes
// them, then asks CoCreateInstance for a class that is absent or whose module cannot be used. The
// tests share these two ids, so the fixture's TearDown unregisters both after each test, whatever
// the test left behind. A lookup with a null result pointer just answers whether an entry exists.
QOR_DEFINE_GUID(CLSID_RegistryTestA, 0x1f0c7a52, 0x8d3e, 0x4b19, 0xa6, 0x0f, 0x2b, 0x91, 0x5c, 0x77, 0xe4, 0x01);
QOR_DEFINE_GUID(CLSID_RegistryTestB, 0x1f0c7a52, 0x8d3e, 0x4b19, 0xa6, 0x0f, 0x2b, 0x91, 0x5c, 0x77, 0xe4, 0x02);

// Resolves symbolic links, because a registered path is expected back resolved and a directory
// such as /tmp can be a link. When realpath fails, the path stays as given.
std::string Canonical(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? resolved : path;
}

class ClassRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    QorUnregisterInprocServer(CLSID_RegistryTestA);
    QorUnregisterInprocServer(CLSID_RegistryTestB);
  }
};

TEST_F(ClassRegistryTest, RoundTrip) {
  EXPECT_FALSE(QorFindInprocServer(CLSID_RegistryTestA, nullptr));
  ASSERT_EQ(S_OK, QorRegisterInprocServer(CLSID_RegistryTestA, L"Class A", "/tmp", "Both"));
  ASSERT_EQ(S_OK, QorRegisterInprocServer(CLSID_RegistryTestB, L"Class B", "/tmp", "Apartment"));

  QorInprocServer server;
  ASSERT_TRUE(QorFindInprocServer(CLSID_RegistryTestA, &server));
  EXPECT_EQ(CLSID_RegistryTestA, server.clsid);
  EXPECT_EQ(L"Class A", server.name);
  EXPECT_EQ(Canonical("/tmp"), server.modulePath);
  EXPECT_EQ("Both", server.threadingModel);

  // A later registration of the same class replaces the entry.
  ASSERT_EQ(S_OK, QorRegisterInprocServer(CLSID_RegistryTestA, L"Class A2", "/", "Free"));
  ASSERT_TRUE(QorFindInprocServer(CLSID_RegistryTestA, &server));
  EXPECT_EQ(L"Class A2", server.name);
  EXPECT_EQ("/", server.modulePath);
  int entries = 0;
  // Counts just the two test ids, as the registry may list other classes. Three registrations give
  // 2, since the second one of A replaced the first.
  for (const QorInprocServer& s : QorListInprocServers()) {
    entries += s.clsid == CLSID_RegistryTestA || s.clsid == CLSID_RegistryTestB;
  }
  EXPECT_EQ(2, entries);

  EXPECT_EQ(S_OK, QorUnregisterInprocServer(CLSID_RegistryTestA));
  // Removing an absent class gives S_FALSE, a success code, so TearDown can unregister both ids
  // without knowing which are left.
  EXPECT_EQ(S_FALSE, QorUnregisterInprocServer(CLSID_RegistryTestA));
  EXPECT_FALSE(QorFindInprocServer(CLSID_RegistryTestA, nullptr));
  EXPECT_TRUE(QorFindInprocServer(CLSID_RegistryTestB, nullptr));

  EXPECT_EQ(E_INVALIDARG, QorRegisterInprocServer(CLSID_RegistryTestA, L"No file", "", "Both"));
  EXPECT_EQ(E_INVALIDARG, QorRegisterInprocServer(CLSID_RegistryTestA, L"No file", nullptr, "Both"));
  EXPECT_FALSE(QorFindInprocServer(CLSID_RegistryTestA, nullptr));
}

TEST_F(ClassRegistryTest, RelativeModulePathsAreStoredAbsolute) {
  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(0, chdir("/usr"));
  HRESULT hr = QorRegisterInprocServer(CLSID_RegistryTestA, L"Relative", "lib", "Both");
  // Go back before looking at hr: a failed ASSERT leaves the test at once, and later tests would
  // then run in /usr.
  ASSERT_EQ(0, chdir(cwd));
  ASSERT_EQ(S_OK, hr);
  QorInprocServer server;
  ASSERT_TRUE(QorFindInprocServer(CLSID_RegistryTestA, &server));
  EXPECT_EQ(Canonical("/usr/lib"), server.modulePath);
}

TEST_F(ClassRegistryTest, CreatingFromEntriesThatCannotServe) {
  // Starts non-null so that the null check after the call shows CoCreateInstance cleared it on
  // failure.
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoCreateInstance(CLSID_RegistryTestA, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
  EXPECT_EQ(nullptr, object);

  const std::string text = "text\n";
  qor_test::CTempFile notAModule(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(notAModule.Ok());

  // Each row gets one step further before it fails: no file, a file that is no module, a shared
  // object without a server's entry points.
  struct Case {
    std::string file;
    HRESULT expected;
  } cases[] = {
      {"/nonexistent/qor/none.ax", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {notAModule.Path(), HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)},
      // A shared object without the entry points of a server.
      {QOR_SYSTEM_LIBRARY_PATH, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(S_OK, QorRegisterInprocServer(CLSID_RegistryTestB, L"Broken", c.file.c_str(), "Both"));
    object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(c.expected, CoCreateInstance(CLSID_RegistryTestB, nullptr, CLSCTX_ALL, IID_IUnknown, &object))
        << c.file;
    EXPECT_EQ(nullptr, object);
    EXPECT_FALSE(QorIsServerModuleLoaded(c.file.c_str())) << c.file;
  }
}

}  // namespace
