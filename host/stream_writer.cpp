/*
 * Puts one stream's samples into a file with a tab-separated index beside it, onto standard
 * output, or into a shared mux. Open or OpenMuxed picks the target without taking a lock, so it
 * must finish before the first Write. Write runs under m_fileLock: the entry-point finder may drop
 * or trim a sample, then come the bytes, the index line and the counters. The error text has its
 * own lock, taken inside m_fileLock and not the other way round, so Error and Totals need not wait
 * for a blocked write.
 */
#include "host/stream_writer.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "host/fd_write.h"
#include "host/muxed_output.h"
#include "hresult.h"

namespace {

// A full disk has a code of its own upstream; anything else is a plain failure.
HRESULT WriteFailure(int err) { return err == ENOSPC ? HRESULT_FROM_WIN32(112) : E_FAIL; }

}  // namespace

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
    // A reader that goes away must end this pin's stream, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }
  // Counting mode opens nothing: WriteBytes reports success for a negative descriptor, and Write
  // still adds up bytes, samples and times.
  if (mode == STREAM_WRITER_COUNT) return true;
  m_streamPath = dir + "/" + basename + "." + ext;
  m_indexPath = dir + "/" + basename + ".tsv";
  m_fdStream = open(m_streamPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (m_fdStream < 0) {
    *pError = "cannot create " + m_streamPath + ": " + std::strerror(errno);
    return false;
  }
  m_pIndex = std::fopen(m_indexPath.c_str(), "we");
  if (m_pIndex == nullptr) {
    *pError = "cannot create " + m_indexPath + ": " + std::strerror(errno);
    close(m_fdStream);
    // Back to -1, so that the Close in the destructor does not close the same number again, which
    // could by then belong to another file.
    m_fdStream = -1;
    return false;
  }
  std::fputs("start\tstop\tlength\tsync\n", m_pIndex);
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
}

int CStreamWriter::WriteBytes(const BYTE* pData, size_t cbData, bool bHasStart, REFERENCE_TIME rtStart) {
  // Must come before the descriptor test: OpenMuxed sets no descriptor, so the test could swallow
  // the data as a success. The result is 0 or an errno value, which Write compares with EPIPE.
  if (m_mode == STREAM_WRITER_MUX) return m_pMux->Write(m_iMuxStream, pData, cbData, bHasStart, rtStart);
  if (m_fdStream < 0 || cbData == 0) return 0;
  return WriteAllToFd(m_fdStream, pData, cbData);
}

void CStreamWriter::SetError(const std::string& what, int err) {
  std::lock_guard<std::mutex> hold(m_errorLock);
  // The first error stays, since later ones tend to follow from it; once set, it makes each
  // further Write fail.
  if (m_error.empty()) m_error = "cannot write " + what + ": " + std::strerror(err);
}

bool CStreamWriter::HasError() const {
  std::lock_guard<std::mutex> hold(m_errorLock);
  return !m_error.empty();
}

HRESULT CStreamWriter::Write(const BYTE* pData, LONG cbData, bool bHasStart, REFERENCE_TIME rtStart, bool bHasStop,
                             REFERENCE_TIME rtStop, bool bSync) {
  std::lock_guard<std::mutex> hold(m_fileLock);
  if (HasError()) return E_FAIL;
  if (m_bOutputClosed.load()) return S_FALSE;
  // The finder sees the sample before anything is written; one it does not accept returns S_OK but
  // is neither counted nor indexed.
  const EntryCut cut = m_entry.Next(pData, static_cast<size_t>(cbData), bHasStart);
  if (!cut.found) return S_OK;
  const BYTE* p = pData + cut.offset;
  size_t cb = static_cast<size_t>(cbData) - cut.offset;
  // Bytes the finder hands back go in front of the rest in one write. With cbData 2048, offset 12
  // and a 4-byte prefix, cb goes from 2036 to 2040.
  if (!cut.prefix.empty()) {
    m_joined.assign(cut.prefix.begin(), cut.prefix.end());
    m_joined.insert(m_joined.end(), p, p + cb);
    p = m_joined.data();
    cb = m_joined.size();
  }
  bHasStart = bHasStart && cut.keepTime;
  bHasStop = bHasStop && cut.keepTime;
  const int err = WriteBytes(p, cb, bHasStart, rtStart);
  // A reader that left is a normal end here: S_FALSE now and on later calls, with no error text.
  // EPIPE arrives as a result only because SIGPIPE is ignored.
  if (err == EPIPE && (m_mode == STREAM_WRITER_STDOUT || m_mode == STREAM_WRITER_MUX)) {
    m_bOutputClosed.store(true);
    return S_FALSE;
  }
  if (err != 0) {
    SetError(m_streamPath, err);
    return WriteFailure(err);
  }
  if (m_pIndex) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator, so 24
    // bytes are enough; "-" marks a missing time.
    char start[24] = "-", stop[24] = "-";
    if (bHasStart) std::snprintf(start, sizeof(start), "%" PRId64, static_cast<int64_t>(rtStart));
    if (bHasStop) std::snprintf(stop, sizeof(stop), "%" PRId64, static_cast<int64_t>(rtStop));
    if (std::fprintf(m_pIndex, "%s\t%s\t%zu\t%d\n", start, stop, cb, bSync ? 1 : 0) < 0) {
      const int errIndex = errno;
      SetError(m_indexPath, errIndex);
      return WriteFailure(errIndex);
    }
  }
  if (bHasStart) {
    // m_bHasTime is set last, so that Totals, which reads it before the times, cannot see true
    // without a first start.
    if (!m_bHasTime.load()) m_rtFirst.store(rtStart);
    m_rtLast.store(rtStart);
    m_bHasTime.store(true);
  }
  m_cbBytes.fetch_add(static_cast<LONGLONG>(cb));
  m_cSamples.fetch_add(1);
  return S_OK;
}

bool CStreamWriter::Close(std::string* pError) {
  std::lock_guard<std::mutex> hold(m_fileLock);
  if (m_pIndex) {
    // Index lines are buffered, so a full disk may show up only in this fclose.
    if (std::fclose(m_pIndex) != 0) SetError(m_indexPath, errno);
    m_pIndex = nullptr;
  }
  if (m_fdStream >= 0 && m_fdStream != STDOUT_FILENO) {
    if (close(m_fdStream) != 0) SetError(m_streamPath, errno);
  }
  m_fdStream = -1;
  *pError = Error();
  return pError->empty();
}

// Takes no lock: each value is sound by itself, but a Write in progress may have updated some and
// not others.
StreamTotals CStreamWriter::Totals() const {
  StreamTotals totals;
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
