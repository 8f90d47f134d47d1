// CShiftPullPin: the pull reader behind the splitter's input pin. It holds the
// upstream IAsyncReader, owns the filter's streaming thread, and on that
// thread reads the input one buffer at a time and hands each filled sample
// to its owner (the pure virtual operations below).
//
// The input may be a recording that is still being written, so the end of
// the data is never the end of the stream: before every read the worker asks
// for the current length. Whole buffers are read while the input grows by a
// buffer or more; at the live edge the bytes that are there are read after a
// short wait, and with nothing ahead the worker polls the length every
// 100 ms. Reading always continues exactly after the last byte handed over,
// so the owner sees one contiguous run of the file (a read off the
// alignment is an unaligned SyncRead; the next one comes back to the
// alignment). CPullRun holds that arithmetic. A run ends only on a new
// command, a failed buffer or read, a sample the owner refuses, or an input
// cut below what was handed over (kTruncatedInPlace); end of stream is
// signalled only when a run starts where the input holds no data, or when
// it has read an input its owner called finished (SetInputFinished) to its
// end (EndOfInput).
//
// Positions passed in and out are byte offsets multiplied by kUnitsPerByte,
// the unit of aligned reads.
//
// Locks, in the order they may be taken:
//   m_csSeekLock   taken only by Seek, first, and never under a lock of the
//                  owner (the seeking thread holds none of the filter's);
//   owner's locks  the owner's BeginFlush/EndFlush take them, and the owner
//                  holds them around Connect, Active and Inactive;
//   m_AccessLock   CAMThread's; Connect, Disconnect, Active, Inactive and the
//                  thread-control steps of Seek take it. Seek never holds it
//                  while it calls the owner's BeginFlush or EndFlush.
//   m_csStatus     the status only, taken for a copy or an update and
//                  nothing inside it; m_csReader likewise, for the reader
//                  reference alone;
//   reader's and allocator's own locks, inside their calls.
// The worker thread takes only m_csStatus of these; it calls the owner,
// which may take the owner's streaming lock.
//
// A subclass whose owner operations use its own members must stop the worker
// (Inactive or Disconnect) in its own destructor: by the time this class's
// destructor runs, those members are gone.
#pragma once

#include <atomic>

#include "platform.h"
#include "platform/base/aligned_read_units.h"
#include "platform/base/am_thread.h"
#include "platform/base/com_ref.h"
#include "platform/base/crit_sec.h"
#include "splitter/pull_run.h"

class CShiftPullPin : public CAMThread {
 public:
  // Commands to the worker.
  enum Command : DWORD { TM_Pause = 0, TM_Start = 1, TM_Exit = 2 };
  // The failure a run ends with when the input's length falls below what it
  // has handed over (a recording truncated and written anew in place).
  static constexpr HRESULT kTruncatedInPlace = VFW_E_FILE_TOO_SHORT;
  // Units of one byte in a position: the byte offset times 10,000,000.
  static constexpr LONGLONG kUnitsPerByte = kAlignedReadUnitsPerByte;
  // The largest byte offset a position may name, with room left for
  // rounding up to an alignment and adding a buffer (each below 2^31 bytes),
  // so that no product or sum of a run overflows 64 bits whatever a reader
  // reports (a sparse file of a TiB, a live source's "unknown" total).
  static constexpr LONGLONG kMaxBytes = INT64_MAX / kUnitsPerByte - 2 * 0x80000000LL;
  // A byte count or offset brought into [0, kMaxBytes].
  static LONGLONG ClampBytes(LONGLONG llBytes);

  CShiftPullPin();

  // The worker's body: takes commands and performs a run for each start.
  DWORD ThreadProc() override;
  // Disconnects (ending the worker), then the thread object goes.
  ~CShiftPullPin() override;
  // Asks the reader for an allocator; with a NULL request, 3 buffers of
  // 65,536 bytes and no alignment of our own. The allocator the reader
  // returns becomes ours. The reader's result, unchanged.
  virtual HRESULT DecideAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pRequest);

  // The owner's side.
  // Takes one filled sample: S_OK goes on, S_FALSE ends the run quietly, a
  // failure ends it after OnError. The run releases its reference afterwards.
  virtual HRESULT Receive(IMediaSample* pSample) = 0;
  // A run started where the input holds no data.
  virtual HRESULT EndOfStream() = 0;
  // A run read an input its owner called finished to its end: nothing
  // more will come. The end of the stream by default.
  virtual HRESULT EndOfInput() { return EndOfStream(); }
  // The run stopped because of this failure.
  virtual void OnError(HRESULT hr) = 0;
  // A seek begins to flush the owner and everything downstream.
  virtual HRESULT BeginFlush() = 0;
  // The seek's flush ends.
  virtual HRESULT EndFlush() = 0;

  // Attaches the reader behind pUnk and agrees on an allocator with it. A
  // reader that will not use pPreferred (when one is given) is refused with
  // VFW_E_NO_ALLOCATOR: the owner's data path depends on its own allocator.
  // On every failure nothing is held afterwards.
  HRESULT Connect(IUnknown* pUnk, IMemAllocator* pPreferred);
  // Ends the worker (even if the reader cannot flush) and releases the
  // reader and the allocator. Always S_OK.
  HRESULT Disconnect();
  // Commits the allocator, starts the worker if needed, and starts a run.
  HRESULT Active();
  // Ends the worker and decommits the allocator. Always S_OK.
  HRESULT Inactive();
  // Moves the start position; a started worker is paused, flushed and run
  // again from there. llStop is not used: a run ends where the data ends.
  HRESULT Seek(LONGLONG llStart, LONGLONG llStop);
  // The input is finished (a host knows; the reader cannot): a run that
  // has read it to its end ends with EndOfInput instead of waiting for it
  // to grow. From any thread; holds until the next Connect.
  void SetInputFinished() { m_bInputFinished.store(true, std::memory_order_release); }
  bool IsInputFinished() const { return m_bInputFinished.load(std::memory_order_acquire); }
  // The reader, without a reference; valid while connected.
  IAsyncReader* GetReader() const { return m_reader.Get(); }
  // The reader with a reference of the caller's (empty while not
  // connected), for a thread that reads through it while the input may be
  // disconnected meanwhile (a seek's search).
  CComRef<IAsyncReader> ReaderReference() const;

  // What the worker is doing, for hosts that must know when a recording has
  // been read to its end. Offsets are bytes.
  struct Status {
    BOOL bRunning = FALSE;     // a run is under way (reading or waiting)
    BOOL bWaiting = FALSE;     // the run waits for the input to grow
    LONGLONG llPosition = 0;   // just past the last byte handed to the owner in this run
    LONGLONG llLength = 0;     // the input's length at the last query
    LONGLONG llHanded = 0;     // bytes handed to the owner since Connect
    LONG cWaits = 0;           // waits at the live edge begun since Connect
  };
  // A consistent copy of the status, from any thread.
  Status GetStatus() const;

  // For the owner, inside Receive on the worker thread: once this sample
  // is taken (Receive answers S_OK), the run continues at llPosition, moved
  // down to the alignment, with a discontinuity. The run start stays.
  void JumpAfterThisSample(LONGLONG llPosition);

 private:
  // Thread control; each is called with m_AccessLock held.
  HRESULT StartThread();
  HRESULT PauseThread();
  HRESULT StopThread();
  // Posts the exit, waits for the worker to end and decommits; bFlushing:
  // the reader's flush begun by the caller is ended once the worker replied.
  void EndWorker(BOOL bFlushing);

  // One run from the start position, on the worker thread, noted in the
  // status.
  void Process();
  void Run();
  // The read's bytes into the sample, aligned (when the read and the
  // sample's memory are, for the alignment lAlign) or not; *pcbRead what came.
  HRESULT ReadInto(IMediaSample* pSample, const CPullRun::Read& read, LONG lAlign, LONG* pcbRead);
  // Releases the reader's cancelled requests, between runs.
  void FlushReader();
  // The reader's total length in bytes, within the range positions can
  // take; FALSE when the reader cannot tell. Noted in the status.
  BOOL LengthBytes(LONGLONG* pllLength);
  // Status updates of the worker.
  void NoteRun(BOOL bRunning, LONGLONG llPosition);
  void NoteWaiting(BOOL bWaiting);
  void NoteHanded(LONGLONG llPosition, LONGLONG cbHanded);

  CCritSec m_csSeekLock;                    // serialises seeks; taken before any other lock
  mutable CCritSec m_csReader;              // guards m_reader's changes against ReaderReference; a leaf lock
  CComRef<IAsyncReader> m_reader;           // upstream reader; empty while not connected
  std::atomic<DWORD> m_dwCommand{TM_Exit};  // last command posted; read by Seek without a lock
  CComRef<IMemAllocator> m_alloc;           // allocator the reader agreed to
  std::atomic<LONGLONG> m_llStart{0};       // start of the next run, read by the worker
  std::atomic<LONGLONG> m_llJump{-1};       // JumpAfterThisSample's position, -1 for none
  std::atomic<bool> m_bInputFinished{false};  // SetInputFinished since Connect: the end of the data is the end
  DWORD m_dwGeneration = 0;                 // worker threads created so far, under m_AccessLock
  mutable CCritSec m_csStatus;              // guards m_status only; taken inside no other lock of ours
  Status m_status;                          // written by the worker (and Connect), read by anyone
};
