// The module installed where users install it: in a folder whose name lies
// outside the ANSI code page ("Zürich 録画"). Registration must name that
// folder as it is, so that COM can load the module from it; a recording and
// an IFO file there must open too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "com.h"
#include "ifo/stream_info_table.h"
#include "source/source_guids.h"
#include "tests/windows/reference_data.h"
#include "tests/windows/stream_summary.h"
#include "tests/windows/test_environment.h"
#include "tests/windows/wine_graph.h"
#include "timeshift/timeshift_control.h"
#include "timeshift/timeshift_guids.h"
#include "timeshift/timeshift_info.h"

namespace {

constexpr DWORD kWaitMs = 60000;
const wchar_t kFolderName[] = L"Z\u00FCrich \u9332\u753B";

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

std::string Narrow(const std::wstring& text, UINT codePage) {
  const int cb = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(cb > 0 ? cb : 1), '\0');
  WideCharToMultiByte(codePage, 0, text.c_str(), -1, &out[0], cb, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The text in the ANSI code page, or false when the page cannot write it.
bool ToAnsi(const std::wstring& text, std::string* pOut) {
  BOOL bDefaultUsed = FALSE;
  const int cb = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr,
                                     &bDefaultUsed);
  if (cb <= 0 || bDefaultUsed) return false;
  *pOut = Narrow(text, CP_ACP);
  return true;
}

std::wstring TempFolder() {
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

// A folder under the prefix's temporary folder, with the module, the
// sample recording and its IFO copied into it.
struct InstalledCopy {
  std::wstring folder;
  std::wstring module;
  std::wstring recording;
  std::wstring ifo;
};

bool Install(const std::wstring& folderName, InstalledCopy* pCopy) {
  pCopy->folder = TempFolder() + folderName;
  if (!CreateDirectoryW(pCopy->folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  pCopy->module = pCopy->folder + L"\\QorMpegTimeshift.ax";
  pCopy->recording = pCopy->folder + L"\\recording.vob";
  pCopy->ifo = pCopy->folder + L"\\VTS_01_0.IFO";
  // A module an earlier test loaded stays loaded and cannot be written
  // over: what is there already is the same file.
  auto copyOnce = [](const std::wstring& from, const std::wstring& to) {
    return CopyFileW(from.c_str(), to.c_str(), TRUE) || GetLastError() == ERROR_FILE_EXISTS;
  };
  return copyOnce(ModuleFile(), pCopy->module) &&
         copyOnce(SourceFile("tests/data/recording/recording.vob"), pCopy->recording) &&
         copyOnce(SourceFile("host/sample/sample.ifo"), pCopy->ifo);
}

class UnicodeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Install(kFolderName, &copy));
    ASSERT_EQ(0u, RunRegsvr32(copy.module, false));
  }
  void TearDown() override { RunRegsvr32(copy.module, true); }

  // The table and the load's status after LoadStreamInfo(path).
  void LoadIfo(const std::string& path, HRESULT* phrCall, TIMESHIFT_STREAM_INFO_STATUS* pStatus,
               StreamInfoTable* pTable) {
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QorMpegTimeshift, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&pFilter)));
    ITimeshiftControl* pControl = nullptr;
    ITimeshiftInfo* pInfo = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&pControl)));
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_ITimeshiftInfo, reinterpret_cast<void**>(&pInfo)));
    *phrCall = pControl->LoadStreamInfo(path.c_str());
    EXPECT_EQ(S_OK, pInfo->GetStreamInfoStatus(pStatus));
    EXPECT_EQ(S_OK, pControl->GetStreamInfo(pTable));
    pInfo->Release();
    pControl->Release();
    pFilter->Release();
  }

  InstalledCopy copy;
};

TEST_F(UnicodeFolder, RegistrationNamesTheFolderAsItIsAndCOMLoadsTheModuleFromIt) {
  const struct {
    const CLSID* clsid;
  } classes[] = {{&CLSID_QorMpegTimeshift}, {&CLSID_TimeshiftPropertyPage}, {&CLSID_QorGrowingFileSource}};
  for (const auto& c : classes) {
    WCHAR guid[40] = {};
    StringFromGUID2(*c.clsid, guid, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + guid + L"\\InprocServer32";
    WCHAR value[1024] = {};
    DWORD cb = sizeof(value) - sizeof(WCHAR);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &cb));
    EXPECT_EQ(Lower(copy.module), Lower(value));
  }
  IBaseFilter* pFilter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QorMpegTimeshift, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&pFilter)));
  // The class came from the copy in that folder, not from the build's file.
  EXPECT_NE(nullptr, GetModuleHandleW(copy.module.c_str()));
  pFilter->Release();
}

// The recording in that folder played through the module's own source, as
// a player plays it: the same samples as the Linux build gives.
TEST_F(UnicodeFolder, ARecordingThereIsPlayedThroughTheModulesSource) {
  CWineGraph graph;
  ASSERT_EQ(S_OK, graph.Create());
  ASSERT_EQ(S_OK, graph.AddFileSource(CLSID_QorGrowingFileSource, copy.recording));
  ASSERT_EQ(S_OK, graph.ConnectInput());
  ASSERT_EQ(S_OK, graph.ConnectOutputs());
  ASSERT_EQ(S_OK, graph.Run());
  StopAndExpectReference(graph, LinuxReference("play-recording"), kWaitMs);
}

// LoadStreamInfo takes a path of 8-bit characters: UTF-8 names any folder;
// a path in the ANSI code page (what older hosts pass) opens as before. The
// table read must equal the one read from the tree's own copy.
TEST_F(UnicodeFolder, AnIfoThereLoadsByItsUtf8PathAndByItsAnsiPath) {
  HRESULT hrCall = E_FAIL;
  TIMESHIFT_STREAM_INFO_STATUS status = {};
  std::vector<BYTE> reference(sizeof(StreamInfoTable));
  LoadIfo(Narrow(SourceFile("host/sample/sample.ifo"), CP_UTF8), &hrCall, &status,
          reinterpret_cast<StreamInfoTable*>(reference.data()));
  ASSERT_EQ(S_OK, hrCall);
  ASSERT_EQ(S_OK, status.hrLoad);
  ASSERT_GT(status.cChains, 0);

  std::vector<BYTE> table(sizeof(StreamInfoTable));
  LoadIfo(Narrow(copy.ifo, CP_UTF8), &hrCall, &status, reinterpret_cast<StreamInfoTable*>(table.data()));
  EXPECT_EQ(S_OK, hrCall);
  EXPECT_EQ(S_OK, status.hrLoad);
  EXPECT_TRUE(reference == table);

  // "Zürich" alone can be written in a Western code page: its path there is
  // no UTF-8 and must still open.
  InstalledCopy western;
  ASSERT_TRUE(Install(L"Z\u00FCrich", &western));
  std::string ansiPath;
  if (!ToAnsi(western.ifo, &ansiPath)) GTEST_SKIP() << "the ANSI code page cannot write the folder's name";
  std::fill(table.begin(), table.end(), 0);
  LoadIfo(ansiPath, &hrCall, &status, reinterpret_cast<StreamInfoTable*>(table.data()));
  EXPECT_EQ(S_OK, hrCall);
  EXPECT_EQ(S_OK, status.hrLoad);
  EXPECT_TRUE(reference == table);

  // A file that is not there: the call still answers S_OK, the status says why.
  LoadIfo(Narrow(copy.folder + L"\\missing.ifo", CP_UTF8), &hrCall, &status,
          reinterpret_cast<StreamInfoTable*>(table.data()));
  EXPECT_EQ(S_OK, hrCall);
  EXPECT_TRUE(FAILED(status.hrLoad));
}

}  // namespace
