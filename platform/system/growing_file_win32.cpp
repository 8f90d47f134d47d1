// CGrowingFile on Windows, for the Windows build's test host: a descriptor
// of the C run time opened without denying the writer anything, its size
// asked of the system at every call, and positional reads through the
// descriptor's handle, so that several threads may read at once.
#include "platform/system/growing_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include "sync_objects.h"

namespace {

HRESULT LastError() {
  const DWORD dwError = GetLastError();
  return dwError == 0 ? E_FAIL : HRESULT_FROM_WIN32(dwError);
}

}  // namespace

std::string WideToUtf8(LPCOLESTR psz) {
  std::string out;
  if (psz == nullptr || *psz == 0) return out;
  const int cb = WideCharToMultiByte(CP_UTF8, 0, psz, -1, nullptr, 0, nullptr, nullptr);
  if (cb <= 1) return out;
  out.resize(static_cast<size_t>(cb));
  WideCharToMultiByte(CP_UTF8, 0, psz, -1, &out[0], cb, nullptr, nullptr);
  out.resize(static_cast<size_t>(cb - 1));
  return out;
}

CGrowingFile::~CGrowingFile() { Close(); }

HRESULT CGrowingFile::Open(LPCOLESTR pszFileName) {
  if (pszFileName == nullptr) return E_POINTER;
  Close();
  const int fd = _wsopen(pszFileName, _O_RDONLY | _O_BINARY, _SH_DENYNO);
  if (fd < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  struct _stati64 st;
  if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFDIR) != 0) {
    _close(fd);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  m_fd = fd;
  return S_OK;
}

HRESULT CGrowingFile::Open(const char* pszPath) {
  if (pszPath == nullptr) return E_POINTER;
  // The path is UTF-8, as on the other systems.
  const int cch = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pszPath, -1, nullptr, 0);
  if (cch <= 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::wstring wide(static_cast<size_t>(cch), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pszPath, -1, &wide[0], cch);
  return Open(wide.c_str());
}

void CGrowingFile::Close() {
  if (m_fd >= 0) _close(m_fd);
  m_fd = -1;
}

HRESULT CGrowingFile::Size(LONGLONG* pcbSize) const {
  if (pcbSize == nullptr) return E_POINTER;
  if (m_fd < 0) return E_UNEXPECTED;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(m_fd)), &size)) return LastError();
  *pcbSize = size.QuadPart;
  return S_OK;
}

HRESULT CGrowingFile::Read(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead) const {
  if (pcbRead) *pcbRead = 0;
  if (pBuffer == nullptr && cb > 0) return E_POINTER;
  if (m_fd < 0) return E_UNEXPECTED;
  if (llPosition < 0 || cb < 0) return E_INVALIDARG;
  const HANDLE hFile = reinterpret_cast<HANDLE>(_get_osfhandle(m_fd));
  LONG done = 0;
  while (done < cb) {
    // The offset travels with each read: no shared file position to race on.
    OVERLAPPED at = {};
    const ULONGLONG offset = static_cast<ULONGLONG>(llPosition) + static_cast<ULONGLONG>(done);
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!ReadFile(hFile, pBuffer + done, static_cast<DWORD>(cb - done), &n, &at)) {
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
