/*
 * Opens a file by descriptor and answers each size, identity and read request with a fresh system
 * call on it. Open tries the name as UTF-8 and, only if that finds no file, as raw bytes; both
 * attempts go through OpenPath, which sets the descriptor only on success. The other calls fail
 * with E_UNEXPECTED until an Open has succeeded. System errors come back as HRESULTs through
 * HresultFromErrno.
 */
#include "platform/base/growing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

// Offsets beyond 4 GiB: recordings of a few hours are that large.
static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

namespace {

constexpr LONGLONG kMaxPosition = INT64_MAX;  // no byte lies beyond it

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

void AppendUtf8(std::string& out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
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

// UTF-8 form of a wide (UTF-32) string; invalid code points become U+FFFD.
std::string WideToUtf8(LPCOLESTR psz) {
  std::string out;
  for (; *psz; ++psz) AppendUtf8(out, static_cast<uint32_t>(*psz));
  return out;
}

HRESULT OpenPath(const char* pszPath, int* pfd) {
  const int fd = ::open(pszPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return HresultFromErrno(errno);
  struct stat st;
  // open() with O_RDONLY succeeds on a directory, so the kind is checked here. The not-found
  // answer also lets Open go on to its second spelling of the name.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *pfd = fd;
  return S_OK;
}

}  // namespace

CGrowingFile::~CGrowingFile() { Close(); }

HRESULT CGrowingFile::Open(LPCOLESTR pszFileName) {
  if (pszFileName == nullptr) return E_POINTER;
  // The old file is given up before the new name is tried, so a failed Open leaves the object
  // closed.
  Close();
  HRESULT hr = OpenPath(WideToUtf8(pszFileName).c_str(), &m_fd);
  if (hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return hr;
  // A host may have widened a UTF-8 path byte by byte; then every character
  // is below 256 and the bytes themselves are the name.
  std::string bytes;
  // For example, a file name byte pair C3 A9 widened to U+00C3 U+00A9 was first looked up as C3 83
  // C2 A9; narrowing restores C3 A9.
  for (LPCOLESTR p = pszFileName; *p; ++p) {
    if (static_cast<uint32_t>(*p) > 0xFF) return hr;
    bytes += static_cast<char>(*p);
  }
  return OpenPath(bytes.c_str(), &m_fd);
}

bool CGrowingFile::IsOpen() const { return m_fd >= 0; }

void CGrowingFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  // Makes a second Close, or the destructor after Close, harmless.
  m_fd = -1;
}

HRESULT CGrowingFile::Identity(ULONGLONG* pullVolume, ULONGLONG* pullFile) const {
  if (pullVolume == nullptr || pullFile == nullptr) return E_POINTER;
  if (!IsOpen()) return E_UNEXPECTED;
  struct stat st;
  if (::fstat(m_fd, &st) != 0) return HresultFromErrno(errno);
  *pullVolume = static_cast<ULONGLONG>(st.st_dev);
  *pullFile = static_cast<ULONGLONG>(st.st_ino);
  return S_OK;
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
  // Subtracting keeps the check itself from overflowing, and cb is known to be non-negative by
  // then. With cb = 10, INT64_MAX - 10 is the last position accepted, so llPosition + done below
  // cannot overflow.
  if (llPosition < 0 || cb < 0 || llPosition > kMaxPosition - cb) return E_INVALIDARG;
  LONG done = 0;
  while (done < cb) {
    // pread takes its own offset and leaves the descriptor's file position alone, so concurrent
    // reads don't disturb each other. It may return less than asked, hence the loop.
    ssize_t n = ::pread(m_fd, pBuffer + done, static_cast<size_t>(cb - done), static_cast<off_t>(llPosition + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error are still counted, although the call fails.
      if (pcbRead) *pcbRead = done;
      return HresultFromErrno(errno);
    }
    if (n == 0) break;  // the end of what has been written so far
    done += static_cast<LONG>(n);
  }
  if (pcbRead) *pcbRead = done;
  // A request for zero bytes skips the loop and gives S_OK, even at the end of the file.
  return done == cb ? S_OK : S_FALSE;
}
