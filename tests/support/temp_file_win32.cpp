// CTempFile under Windows: a name from GetTempFileNameW in the system's
// temporary folder, a handle that shares reading, writing and deletion (so
// that readers may open the file and the test may move or delete its name
// meanwhile), positional writes, and a sparse file where the file system
// keeps them.
#include <windows.h>
#include <winioctl.h>

#include "tests/support/temp_file.h"

namespace qor_test {

namespace {

std::wstring Widen(const std::string& utf8) {
  const int cch = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(cch > 0 ? cch : 0), L'\0');
  if (cch > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], cch);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  const int cb = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                     nullptr);
  std::string utf8(static_cast<size_t>(cb > 0 ? cb : 0), '\0');
  if (cb > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], cb, nullptr, nullptr);
  }
  return utf8;
}

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool CTempFile::Create(const std::string& suffix) {
  WCHAR folder[MAX_PATH] = {};
  WCHAR unique[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"qor", 0, unique) == 0) return false;
  // GetTempFileNameW made the unique name; a name with a suffix is made
  // beside it, and the unique one goes.
  std::wstring path = std::wstring(unique) + Widen(suffix);
  const HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, suffix.empty() ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!suffix.empty()) DeleteFileW(unique);
  if (hFile == INVALID_HANDLE_VALUE) return false;
  m_handle = reinterpret_cast<intptr_t>(hFile);
  m_widePath = path;
  m_path = Narrow(path);
  return true;
}

void CTempFile::CloseFile() { CloseHandle(Handle(m_handle)); }

void CTempFile::RemoveFile() { DeleteFileW(m_widePath.c_str()); }

size_t CTempFile::WriteAt(uint64_t offset, const uint8_t* p, size_t cb) {
  size_t done = 0;
  while (done < cb) {
    // The offset travels with each write: no shared file position.
    OVERLAPPED at = {};
    const uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    if (!WriteFile(Handle(m_handle), p + done, static_cast<DWORD>(cb - done), &n, &at) || n == 0) break;
    done += n;
  }
  return done;
}

bool CTempFile::Resize(uint64_t cb) {
  DWORD dwReturned = 0;
  DeviceIoControl(Handle(m_handle), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &dwReturned, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = static_cast<LONGLONG>(cb);
  return SetFilePointerEx(Handle(m_handle), size, nullptr, FILE_BEGIN) && SetEndOfFile(Handle(m_handle));
}

}  // namespace qor_test
