/*
 * Takes each sample from a delivery thread to its destination: Write trims it to the entry point,
 * sends the bytes out, adds a row if there is an index file, and only then counts it. One lock
 * serialises writing, flushing and closing, while the totals are atomics and the error text has
 * its own lock, so both stay readable during a blocked write. The Open functions set the mode and
 * descriptors without a lock, so one must finish before samples arrive.
 */
#include "host/sinks/stream_writer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "host/common/monotonic_clock.h"
#include "host/formats/index_row.h"
#include "host/formats/muxed_output.h"
#include "hresult.h"

namespace {

// A full disk has a code of its own upstream; anything else is a plain failure.
HRESULT WriteFailure(int err) { return err == ENOSPC ? HRESULT_FROM_WIN32(112) : E_FAIL; }

// An existing file is emptied, so a new run replaces what an earlier one left under the same name.
int CreateFile(const std::string& path, std::string* pError) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) *pError = "cannot create " + path + ": " + std::strerror(errno);
  return fd;
}

}  // namespace

// The reason for a failure is dropped here, so an owner that needs it calls Close itself first.
CStreamWriter::~CStreamWriter() {
  std::string ignored;
  Close(&ignored);
}

bool CStreamWriter::Open(StreamWriterMode mode, const std::string& dir, const std::string& basename,
                         const std::string& ext, std::string* pError) {
  m_mode = mode;
  if (mode == STREAM_WRITER_STDOUT) {
    m_streamPath = "standard output";
    m_fdStream = STDOUT_FILENO;
    m_stream.SetFd(m_fdStream);
    // A reader that goes away must end this pin's stream, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }
  // Both descriptors stay -1, so WriteBytes reports success without writing and Write still counts
  // the sample.
  if (mode == STREAM_WRITER_COUNT) return true;
  m_streamPath = dir + "/" + basename + "." + ext;
  m_indexPath = dir + "/" + basename + ".tsv";
  m_fdStream = CreateFile(m_streamPath, pError);
  if (m_fdStream < 0) return false;
  m_fdIndex = CreateFile(m_indexPath, pError);
  if (m_fdIndex < 0) {
    // The two files are opened together or not at all; the -1 keeps Close from closing this
    // descriptor again.
    close(m_fdStream);
    m_fdStream = -1;
    return false;
  }
  m_stream.SetFd(m_fdStream);
  m_index.SetFd(m_fdIndex);
  // Nothing can have failed yet; the header goes out with the first rows.
  (void)m_index.Append(kIndexHeader, sizeof(kIndexHeader) - 1, 0);
  return true;
}

bool CStreamWriter::OpenVobSub(const std::string& dir, const std::string& basename, const VobSubSettings& settings,
                               std::string* pError) {
  m_mode = STREAM_WRITER_FILES;
  m_pVobSub.reset(new CVobSubWriter);
  if (!m_pVobSub->Open(dir + "/" + basename, settings, pError)) return false;
  m_streamPath = m_pVobSub->IdxPath();
  m_indexPath = dir + "/" + basename + ".tsv";
  m_fdIndex = CreateFile(m_indexPath, pError);
  if (m_fdIndex < 0) return false;
  m_index.SetFd(m_fdIndex);
  (void)m_index.Append(kIndexHeader, sizeof(kIndexHeader) - 1, 0);
  // Moving from -1 to 0 marks the pin as written as VobSub even before its first unit, and happens
  // only once every file is open.
  m_cVobSubUnits.store(0);
  return true;
}

void CStreamWriter::OpenMuxed(CMuxedOutput* pMux, int stream) {
  m_mode = STREAM_WRITER_MUX;
  m_streamPath = "standard output";
  m_pMux = pMux;
  m_iMuxStream = stream;
  // A reader that goes away must end the stream, not the program.
  std::signal(SIGPIPE, SIG_IGN);
}

void CStreamWriter::SetEntryKind(EntryKind kind) {
  std::lock_guard<std::mutex> hold(m_fileLock);
  m_entry = CEntryPointFinder(kind);
}

void CStreamWriter::ArmEntryPoint() {
  std::lock_guard<std::mutex> hold(m_fileLock);
  m_entry.Arm();
  m_cbWithoutEntry = 0;
}

LONGLONG CStreamWriter::BytesWithoutEntry() const {
  std::lock_guard<std::mutex> hold(m_fileLock);
  return m_entry.Armed() ? m_cbWithoutEntry : 0;
}

EntryKind CStreamWriter::EntryPointKind() const {
  std::lock_guard<std::mutex> hold(m_fileLock);
  return m_entry.Kind();
}

int CStreamWriter::WriteBytes(const BYTE* pData, size_t cbData, bool bHasStart, REFERENCE_TIME rtStart) {
  if (m_mode == STREAM_WRITER_MUX) return m_pMux->Write(m_iMuxStream, pData, cbData, bHasStart, rtStart);
  if (m_fdStream < 0) return 0;
  // Files pass 0 as the time because only standard output is flushed by age.
  if (m_mode != STREAM_WRITER_STDOUT) return m_stream.Append(pData, cbData, 0);
  const LONGLONG nowMs = MonotonicMs();
  const int err = m_stream.Append(pData, cbData, nowMs);
  return err != 0 ? err : m_stream.FlushIfOlder(nowMs, COutputBuffer::kPipeMaxAgeMs);
}

HRESULT CStreamWriter::FailLocked(const std::string& what, int err) {
  // A reader that left is an end, not an error: m_hrFailed and the error text stay as they were,
  // and later Writes answer S_FALSE.
  if (err == EPIPE && (m_mode == STREAM_WRITER_STDOUT || m_mode == STREAM_WRITER_MUX)) {
    m_bOutputClosed.store(true);
    return S_FALSE;
  }
  {
    std::lock_guard<std::mutex> hold(m_errorLock);
    if (m_error.empty()) m_error = "cannot write " + what + ": " + std::strerror(err);
  }
  // The first failure wins, so a later one, say from closing the file, replaces neither the code
  // nor the text.
  if (m_hrFailed == S_OK) m_hrFailed = WriteFailure(err);
  return m_hrFailed;
}

HRESULT CStreamWriter::Write(const BYTE* pData, LONG cbData, bool bHasStart, REFERENCE_TIME rtStart, bool bHasStop,
                             REFERENCE_TIME rtStop, bool bSync) {
  std::lock_guard<std::mutex> hold(m_fileLock);
  if (m_hrFailed != S_OK) return m_hrFailed;
  if (m_bOutputClosed.load()) return S_FALSE;
  const EntryCut cut = m_entry.Next(pData, static_cast<size_t>(cbData), bHasStart);
  // Bytes before the entry point are accepted with S_OK so that delivery goes on, but they reach
  // neither the index nor the totals.
  if (!cut.found) {
    m_cbWithoutEntry += cbData;
    return S_OK;
  }
  const BYTE* p = pData + cut.offset;
  size_t cb = static_cast<size_t>(cbData) - cut.offset;
  // With 1000 bytes, an offset of 200 and a 3-byte prefix, 803 bytes go out. The copy is made only
  // when there is a prefix; p then points into m_joined, which stays unchanged while the lock is
  // held.
  if (!cut.prefix.empty()) {
    m_joined.assign(cut.prefix.begin(), cut.prefix.end());
    m_joined.insert(m_joined.end(), p, p + cb);
    p = m_joined.data();
    cb = m_joined.size();
  }
  // When the cut does not keep the time, the output, the index row and the totals all treat the
  // sample as untimed.
  bHasStart = bHasStart && cut.keepTime;
  bHasStop = bHasStop && cut.keepTime;
  if (m_pVobSub) {
    if (!m_pVobSub->Write(p, cb, bHasStart, rtStart)) {
      std::lock_guard<std::mutex> holdError(m_errorLock);
      if (m_error.empty()) m_error = m_pVobSub->Error();
      if (m_hrFailed == S_OK) m_hrFailed = E_FAIL;
      return m_hrFailed;
    }
    m_cVobSubUnits.store(m_pVobSub->Units());
  }
  const int err = m_pVobSub ? 0 : WriteBytes(p, cb, bHasStart, rtStart);
  if (err != 0) return FailLocked(m_streamPath, err);
  if (m_fdIndex >= 0) {
    char row[kIndexRowMax];
    const size_t cbRow = FormatIndexRow(row, bHasStart, rtStart, bHasStop, rtStop, cb, bSync);
    // The row follows the bytes, so a sample whose bytes were refused gets none; its size is the
    // trimmed one.
    const int errIndex = m_index.Append(row, cbRow, 0);
    if (errIndex != 0) return FailLocked(m_indexPath, errIndex);
  }
  if (bHasStart) {
    // m_rtFirst is stored before the flag, so a reader that sees the flag set finds a real time.
    // Starts of 500 then 300 give first 500 and last 300: arrival order counts, not size.
    if (!m_bHasTime.load()) m_rtFirst.store(rtStart);
    m_rtLast.store(rtStart);
    m_bHasTime.store(true);
  }
  m_cbBytes.fetch_add(static_cast<LONGLONG>(cb));
  m_cSamples.fetch_add(1);
  return S_OK;
}

HRESULT CStreamWriter::FlushLocked() {
  if (m_hrFailed != S_OK || m_bOutputClosed.load()) return m_hrFailed;
  if (m_stream.Flush() != 0) return FailLocked(m_streamPath, m_stream.Error());
  if (m_index.Flush() != 0) return FailLocked(m_indexPath, m_index.Error());
  return S_OK;
}

void CStreamWriter::Flush(LONGLONG nowMs, bool bAll) {
  if (m_mode != STREAM_WRITER_FILES && m_mode != STREAM_WRITER_STDOUT) return;
  // A delivery thread may hold this lock for as long as its write blocks, so the host's thread
  // gives up at once.
  std::unique_lock<std::mutex> hold(m_fileLock, std::try_to_lock);
  if (!hold.owns_lock()) return;
  if (bAll) {
    (void)FlushLocked();
  } else if (m_mode == STREAM_WRITER_STDOUT && m_hrFailed == S_OK && !m_bOutputClosed.load()) {
    if (m_stream.FlushIfOlder(nowMs, COutputBuffer::kPipeMaxAgeMs) != 0) (void)FailLocked(m_streamPath, m_stream.Error());
  }
}

bool CStreamWriter::Close(std::string* pError) {
  // Buffers go out before their descriptors are closed, and standard output is left open because
  // the writer does not own it.
  std::lock_guard<std::mutex> hold(m_fileLock);
  (void)FlushLocked();
  if (m_fdIndex >= 0 && close(m_fdIndex) != 0) (void)FailLocked(m_indexPath, errno);
  m_fdIndex = -1;
  if (m_fdStream >= 0 && m_fdStream != STDOUT_FILENO && close(m_fdStream) != 0) (void)FailLocked(m_streamPath, errno);
  if (m_pVobSub) {
    std::string error;
    if (!m_pVobSub->Close(&error)) {
      std::lock_guard<std::mutex> holdError(m_errorLock);
      if (m_error.empty()) m_error = error;
    }
    m_cVobSubUnits.store(m_pVobSub->Units());
  }
  m_fdStream = -1;
  m_stream.SetFd(-1);
  m_index.SetFd(-1);
  *pError = Error();
  // The answer covers the whole run: an error kept from an earlier Write also gives false.
  return pError->empty();
}

StreamTotals CStreamWriter::Totals() const {
  StreamTotals totals;
  // Write adds the bytes before the sample count and this reads them in the opposite order, so the
  // bytes may be a sample ahead but never behind.
  totals.samples = m_cSamples.load();
  totals.bytes = m_cbBytes.load();
  totals.hasTime = m_bHasTime.load();
  totals.firstStart = m_rtFirst.load();
  totals.lastStart = m_rtLast.load();
  return totals;
}

std::string CStreamWriter::Error() const {
  std::lock_guard<std::mutex> hold(m_errorLock);
  return m_error;
}
