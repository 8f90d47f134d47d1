/*
 * Writes the recording through one handle, with m_written marking where the next piece starts.
 */
#include "tests/windows/recording_writer.h"

#include <algorithm>

CRecordingWriter::~CRecordingWriter() {
  Close();
  if (!m_path.empty()) DeleteFileW(m_path.c_str());
}

bool CRecordingWriter::Create() {
  WCHAR tempDir[MAX_PATH] = {};
  WCHAR path[MAX_PATH] = {};
  // GetTempFileNameW with a unique number of 0 already creates the file, so the path is stored
  // before opening and the destructor removes it even if that fails.
  if (GetTempPathW(MAX_PATH, tempDir) == 0 || GetTempFileNameW(tempDir, L"rec", 0, path) == 0) return false;
  m_path = path;
  m_hFile = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return m_hFile != INVALID_HANDLE_VALUE;
}

bool CRecordingWriter::WriteTo(size_t end) {
  end = std::min(end, m_bytes.size());
  while (m_written < end) {
    DWORD written = 0;
    // A write of zero bytes counts as failure, otherwise the loop could spin forever.
    if (!WriteFile(m_hFile, m_bytes.data() + m_written, static_cast<DWORD>(end - m_written), &written, nullptr) ||
        written == 0) {
      return false;
    }
    m_written += written;
  }
  return true;
}

void CRecordingWriter::Close() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}
