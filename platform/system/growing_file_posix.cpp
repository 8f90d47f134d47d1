/*
 * Opens, measures and reads a file through a POSIX descriptor, reporting errno failures as
 * HRESULTs. A wide name passes through WideToUtf8 to the narrow Open, which sets m_fd only once
 * the file has passed its checks. Size and Read then use that descriptor until Close or the
 * destructor gives it up.
 */
#include "platform/system/growing_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

HRESULT HresultFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
      return E_ACCESSDENIED;
    case EBADF:
      return E_HANDLE;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

// Encodes one code point in one to four bytes. Surrogates and values above 0x10FFFF are replaced
// first, so the branches see only encodable values. For example, 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string WideToUtf8(LPCOLESTR psz) {
  std::string out;
  if (psz == nullptr) return out;
  for (; *psz; ++psz) AppendUtf8(out, static_cast<uint32_t>(*psz));
  return out;
}

CGrowingFile::~CGrowingFile() { Close(); }

HRESULT CGrowingFile::Open(LPCOLESTR pszFileName) {
  if (pszFileName == nullptr) return E_POINTER;
  HRESULT hr = Open(WideToUtf8(pszFileName).c_str());
  // Only a missing file leads to the second attempt; success and other failures are final.
  if (hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return hr;
  // A host may have widened a UTF-8 path byte by byte; then every character
  // is below 256 and the bytes themselves are the name.
  std::string bytes;
  for (LPCOLESTR p = pszFileName; *p; ++p) {
    // A character above 0xFF cannot be a widened byte, so the first answer stands.
    if (static_cast<uint32_t>(*p) > 0xFF) return hr;
    bytes += static_cast<char>(*p);
  }
  return Open(bytes.c_str());
}

HRESULT CGrowingFile::Open(const char* pszPath) {
  if (pszPath == nullptr) return E_POINTER;
  // The old file is given up first, so a failed Open leaves the object closed.
  Close();
  int fd = ::open(pszPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return HresultFromErrno(errno);
  struct stat st;
  // POSIX lets a directory be opened read-only, so it has to be turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  m_fd = fd;
  return S_OK;
}

void CGrowingFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

HRESULT CGrowingFile::Size(LONGLONG* pcbSize) const {
  if (pcbSize == nullptr) return E_POINTER;
  if (m_fd < 0) return E_UNEXPECTED;
  struct stat st;
  if (::fstat(m_fd, &st) != 0) return HresultFromErrno(errno);
  *pcbSize = static_cast<LONGLONG>(st.st_size);
  return S_OK;
}

HRESULT CGrowingFile::Read(LONGLONG llPosition, LONG cb, BYTE* pBuffer, LONG* pcbRead) const {
  if (pcbRead) *pcbRead = 0;
  if (pBuffer == nullptr && cb > 0) return E_POINTER;
  if (m_fd < 0) return E_UNEXPECTED;
  if (llPosition < 0 || cb < 0) return E_INVALIDARG;
  LONG done = 0;
  while (done < cb) {
    // pread takes its own offset and leaves the descriptor's position alone, so concurrent reads
    // do not disturb each other. It may return less than asked, hence the loop: with cb 100 and 60
    // bytes left, it gets 60, then 0, and the result is S_FALSE with 60.
    ssize_t n = ::pread(m_fd, pBuffer + done, static_cast<size_t>(cb - done), static_cast<off_t>(llPosition + done));
    if (n < 0) {
      // An interrupted call transferred nothing; done is unchanged, so the same range is asked for
      // again.
      if (errno == EINTR) continue;
      if (pcbRead) *pcbRead = done;
      return HresultFromErrno(errno);
    }
    if (n == 0) break;  // the end of what has been written so far
    done += static_cast<LONG>(n);
  }
  if (pcbRead) *pcbRead = done;
  return done == cb ? S_OK : S_FALSE;
}
