// CGrowingFile on Windows: a file handle that denies the writer nothing (it
// may go on writing, rename the file, write another over its name or delete
// it), its size asked of the system at every call, and positional reads, so
// that several threads may read at once.
#include "platform/base/growing_file.h"

#include <cstdint>

namespace {

constexpr LONGLONG kMaxPosition = INT64_MAX;  // no byte lies beyond it

HRESULT LastError() {
  const DWORD dwError = GetLastError();
  return dwError == 0 ? E_FAIL : HRESULT_FROM_WIN32(dwError);
}

}  // namespace

CGrowingFile::~CGrowingFile() { Close(); }

HRESULT CGrowingFile::Open(LPCOLESTR pszFileName) {
  if (pszFileName == nullptr) return E_POINTER;
  Close();
  const HANDLE hFile = CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return LastError();
  if (GetFileType(hFile) != FILE_TYPE_DISK) {
    CloseHandle(hFile);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  m_hFile = hFile;
  return S_OK;
}

bool CGrowingFile::IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

void CGrowingFile::Close() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

HRESULT CGrowingFile::Identity(ULONGLONG* pullVolume, ULONGLONG* pullFile) const {
  if (pullVolume == nullptr || pullFile == nullptr) return E_POINTER;
  if (!IsOpen()) return E_UNEXPECTED;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(m_hFile, &info)) return LastError();
  *pullVolume = info.dwVolumeSerialNumber;
  *pullFile = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return S_OK;
}

HRESULT CGrowingFile::Size(LONGLONG* pcbSize) const {
  if (pcbSize == nullptr) return E_POINTER;
  if (!IsOpen()) return E_UNEXPECTED;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_hFile, &size)) return LastError();
  *pcbSize = size.QuadPart;
  return S_OK;
}

HRESULT CGrowingFile::Read(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead) const {
  if (pcbRead) *pcbRead = 0;
  if (pBuffer == nullptr && cb > 0) return E_POINTER;
  if (!IsOpen()) return E_UNEXPECTED;
  if (llPosition < 0 || cb < 0 || llPosition > kMaxPosition - cb) return E_INVALIDARG;
  LONG done = 0;
  while (done < cb) {
    // The offset travels with each read: no shared file position to race on.
    OVERLAPPED at = {};
    const ULONGLONG offset = static_cast<ULONGLONG>(llPosition) + static_cast<ULONGLONG>(done);
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!ReadFile(m_hFile, pBuffer + done, static_cast<DWORD>(cb - done), &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;  // at or beyond the end written so far
      if (pcbRead) *pcbRead = done;
      return LastError();
    }
    if (n == 0) break;
    done += static_cast<LONG>(n);
  }
  if (pcbRead) *pcbRead = done;
  return done == cb ? S_OK : S_FALSE;
}
