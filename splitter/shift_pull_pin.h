// CShiftPullPin: the pull reader behind the splitter's input pin. It holds the
// upstream IAsyncReader, owns the filter's streaming thread, and on that
// thread reads the input one full buffer at a time and hands each filled
// sample to its owner (the pure virtual operations below).
//
// The input may be a recording that is still being written, so the end of
// the data is never the end of the stream: before every read the worker asks
// for the current length, and while less than one full buffer lies ahead it
// sleeps 100 ms and asks again. A run ends only on a new command, a failed
// buffer or read, or a sample the owner refuses; end of stream is signalled
// only when a run starts where the input holds no data.
//
// Positions are byte offsets multiplied by 10,000,000, the unit of aligned
// reads.
//
// Locks, in the order they may be taken:
//   m_csSeekLock   taken only by Seek, first, and never under a lock of the
//                  owner (the seeking thread holds none of the filter's);
//   owner's locks  the owner's BeginFlush/EndFlush take them, and the owner
//                  holds them around Connect, Active and Inactive;
//   m_AccessLock   CAMThread's; Connect, Disconnect, Active, Inactive and the
//                  thread-control steps of Seek take it. Seek never holds it
//                  while it calls the owner's BeginFlush or EndFlush.
//   reader's and allocator's own locks, inside their calls.
// The worker thread takes none of these; it calls the owner, which may take
// the owner's streaming lock.
//
// A subclass whose owner operations use its own members must stop the worker
// (Inactive or Disconnect) in its own destructor: by the time this class's
// destructor runs, those members are gone.
#pragma once

#include <atomic>

#include "platform.h"
#include "platform/base/am_thread.h"
#include "platform/base/crit_sec.h"

class CShiftPullPin : public CAMThread {
 public:
  // Commands to the worker.
  enum Command : DWORD { TM_Pause = 0, TM_Start = 1, TM_Exit = 2 };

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
  // The run stopped because of this failure.
  virtual void OnError(HRESULT hr) = 0;
  // A seek begins to flush the owner and everything downstream.
  virtual HRESULT BeginFlush() = 0;
  // The seek's flush ends.
  virtual HRESULT EndFlush() = 0;
  // S_OK with a position: the run continues there (with a discontinuity).
  virtual HRESULT GetRestartPosition(LONGLONG* pllPosition) = 0;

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
  // The reader, without a reference; valid while connected.
  IAsyncReader* GetReader() const { return m_pReader; }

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

  // x rounded down / up to a multiple of the power of two lAlign (>= 1); the
  // mask is a 32-bit value sign-extended, as aligned readers compute it.
  static LONGLONG AlignDown(LONGLONG x, LONG lAlign);
  static LONGLONG AlignUp(LONGLONG x, LONG lAlign);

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
  // Clips the sample's end to llEnd, makes its times relative to
  // llRunStart and hands it to the owner; releases it.
  HRESULT DeliverSample(IMediaSample* pSample, LONGLONG llRunStart, LONGLONG llEnd);
  // Releases the reader's cancelled requests, between runs.
  void FlushReader();
  // The reader's total length as a position, within the range positions
  // can take; FALSE when the reader cannot tell. Noted in the status.
  BOOL LengthPosition(LONGLONG* pllPosition);
  // Status updates of the worker.
  void NoteRun(BOOL bRunning, LONGLONG llPosition);
  void NoteWaiting(BOOL bWaiting);
  void NoteHanded(LONGLONG llPosition, LONGLONG cbHanded);

  CCritSec m_csSeekLock;                    // serialises seeks; taken before any other lock
  IAsyncReader* m_pReader = nullptr;        // upstream reader, one reference; NULL unconnected
  std::atomic<DWORD> m_dwCommand{TM_Exit};  // last command posted; read by Seek without a lock
  IMemAllocator* m_pAlloc = nullptr;        // allocator the reader agreed to, one reference
  std::atomic<LONGLONG> m_llStart{0};       // start of the next run, read by the worker
  DWORD m_dwGeneration = 0;                 // worker threads created so far, under m_AccessLock
  mutable CCritSec m_csStatus;              // guards m_status only; taken inside no other lock of ours
  Status m_status;                          // written by the worker (and Connect), read by anyone
};
