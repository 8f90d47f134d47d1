// CStreamWriter: what the host does with the samples of one output pin. It
// appends each sample's bytes to the pin's stream file and one line per
// sample to its index file, writes the bytes to standard output instead,
// hands them to the program stream that several pins share there, or only
// counts them. Keeps the pin's totals for the progress line and the
// summary; those are safe to read from any thread while samples arrive.
//
// After a seek it first passes over the bytes before the stream's first
// entry point (CEntryPointFinder), so that what it writes decodes from its
// first byte; the totals and the index count only what it wrote. The index
// file (.tsv) has the rows host/index_row.h describes.
//
// The stream file and the index go out through buffers of their own
// (COutputBuffer), written when full, when the host flushes them (Flush:
// the reader waits at the live edge, so everything delivered is on disk or
// in the pipe) and at Close; standard output also once its oldest byte has
// waited COutputBuffer::kPipeMaxAgeMs. A write that fails is reported as
// one that failed in Write: the error is kept, and Write answers the
// failure from then on, so the filter hears of it with the next sample.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/common/output_buffer.h"
#include "host/formats/entry_point_finder.h"
#include "host/formats/vobsub_writer.h"
#include "hresult.h"
#include "wintypes.h"

class CMuxedOutput;

// Where the bytes go.
enum StreamWriterMode {
  STREAM_WRITER_FILES = 0,   // DIR/NN-Name.EXT and DIR/NN-Name.tsv
  STREAM_WRITER_STDOUT = 1,  // the bytes to standard output, no index
  STREAM_WRITER_COUNT = 2,   // nothing written (--discard)
  STREAM_WRITER_MUX = 3,     // one stream of a program stream on standard output
};

// The totals of one pin, as a snapshot.
struct StreamTotals {
  LONGLONG samples = 0;                   // samples received
  LONGLONG bytes = 0;                     // their bytes
  bool hasTime = false;                   // a sample had a start time
  REFERENCE_TIME firstStart = 0;          // start time of the first sample that had one
  REFERENCE_TIME lastStart = 0;           // start time of the latest sample that had one
};

class CStreamWriter {
 public:
  CStreamWriter() = default;
  ~CStreamWriter();
  CStreamWriter(const CStreamWriter&) = delete;
  CStreamWriter& operator=(const CStreamWriter&) = delete;

  // Opens the stream and index files under `dir` (STREAM_WRITER_FILES;
  // basename "NN-Name", extension without the dot) or prepares the other
  // modes. False with a one-line reason when a file cannot be created.
  bool Open(StreamWriterMode mode, const std::string& dir, const std::string& basename, const std::string& ext,
            std::string* pError);
  // STREAM_WRITER_FILES for a subpicture pin: writes VobSub, DIR/NN-Name.idx
  // and .sub (CVobSubWriter), and the index file as for any pin.
  bool OpenVobSub(const std::string& dir, const std::string& basename, const VobSubSettings& settings,
                  std::string* pError);
  // STREAM_WRITER_MUX: the samples become stream `stream` of pMux, which
  // is borrowed and outlives the writer's writing.
  void OpenMuxed(CMuxedOutput* pMux, int stream);
  // What an entry point of this pin's stream is; before the first sample.
  void SetEntryKind(EntryKind kind);
  // From the next sample on, writes nothing before the next entry point.
  void ArmEntryPoint();
  // The bytes passed over since ArmEntryPoint while no entry point has
  // come (a recording whose next sequence header lies beyond its end);
  // 0 once one came or when none was looked for.
  LONGLONG BytesWithoutEntry() const;
  EntryKind EntryPointKind() const;

  // Writes one sample. S_OK, or after a write error (kept, see Error) a
  // failure the caller passes upstream; S_FALSE once standard output was
  // closed by its reader.
  HRESULT Write(const BYTE* pData, LONG cbData, bool bHasStart, REFERENCE_TIME rtStart, bool bHasStop,
                REFERENCE_TIME rtStop, bool bSync);
  // Writes what the buffers hold: all of it with bAll (the reader waits at
  // the live edge), else standard output's bytes that have waited long
  // enough at nowMs (MonotonicMs). Never waits for a delivery thread: while
  // one is writing, the call does nothing and the next one catches up.
  void Flush(LONGLONG nowMs, bool bAll);
  // Flushes and closes the files; false with a reason if that failed.
  bool Close(std::string* pError);

  StreamTotals Totals() const;
  // The first write error ("cannot write FILE: reason"), or empty.
  std::string Error() const;
  // Standard output's reader went away.
  bool OutputClosed() const { return m_bOutputClosed.load(); }
  // The stream file; for VobSub the .idx.
  const std::string& StreamPath() const { return m_streamPath; }
  // Subpicture units written as VobSub; -1 when the pin is not written so.
  LONGLONG VobSubUnits() const { return m_cVobSubUnits.load(); }
  const std::string& IndexPath() const { return m_indexPath; }

 private:
  // Writes the bytes of one sample where they go; 0 or an errno value.
  int WriteBytes(const BYTE* pData, size_t cbData, bool bHasStart, REFERENCE_TIME rtStart);
  // A failed write of `what` (a path) or, when err is EPIPE on standard
  // output, its reader gone: what Write answers from now on.
  HRESULT FailLocked(const std::string& what, int err);
  // Writes both buffers out (with the lock held); what Write would answer.
  HRESULT FlushLocked();

  StreamWriterMode m_mode = STREAM_WRITER_COUNT;  // where the bytes go
  std::string m_streamPath;                       // the stream file, or "standard output"
  std::string m_indexPath;                        // the index file; empty without one
  int m_fdStream = -1;                            // owned, or 1 (not owned) for standard output
  int m_fdIndex = -1;                             // owned index file
  std::unique_ptr<CVobSubWriter> m_pVobSub;       // the VobSub pair, when the pin is written so
  std::atomic<LONGLONG> m_cVobSubUnits{-1};       // its units so far
  CMuxedOutput* m_pMux = nullptr;                 // STREAM_WRITER_MUX: the program stream; borrowed
  int m_iMuxStream = -1;                          // ... and this pin's stream in it
  mutable std::mutex m_fileLock;                  // guards the files, buffers and m_entry; held across a write
  COutputBuffer m_stream{COutputBuffer::kStreamBytes};  // the stream file's (or standard output's) bytes
  COutputBuffer m_index{COutputBuffer::kIndexBytes};    // the index file's rows
  HRESULT m_hrFailed = S_OK;                      // what Write answers after a failed write
  CEntryPointFinder m_entry;                      // where the stream may start after a seek
  LONGLONG m_cbWithoutEntry = 0;                  // see BytesWithoutEntry; guarded by m_fileLock
  std::vector<BYTE> m_joined;                     // a sample with the start of a header kept before it
  mutable std::mutex m_errorLock;                 // guards m_error; never held across a write
  std::string m_error;                            // first write error
  // The totals, readable while a write blocks (a reader of standard output
  // may stall it for any time).
  std::atomic<LONGLONG> m_cSamples{0};            // samples written
  std::atomic<LONGLONG> m_cbBytes{0};             // their bytes
  std::atomic<bool> m_bHasTime{false};            // a sample had a start time
  std::atomic<REFERENCE_TIME> m_rtFirst{0};       // the first such start time
  std::atomic<REFERENCE_TIME> m_rtLast{0};        // the latest such start time
  std::atomic<bool> m_bOutputClosed{false};       // EPIPE on standard output
};
