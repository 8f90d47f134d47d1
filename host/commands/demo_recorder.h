// CDemoRecorder: plays the part of a recorder for the demo. On a thread of
// its own it copies a finished recording into a new file at a chosen
// multiple of real time, pack by pack, paced by each pack's system clock
// reference (SCR), so that the file grows as it would while a broadcast
// is being recorded.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "wintypes.h"

class CDemoRecorder {
 public:
  CDemoRecorder() = default;
  ~CDemoRecorder();
  CDemoRecorder(const CDemoRecorder&) = delete;
  CDemoRecorder& operator=(const CDemoRecorder&) = delete;

  // Reads the source recording and finds its packs; false with a reason.
  bool Load(const std::string& sourcePath, std::string* pError);
  // Creates `targetPath` and starts writing it at `speed` times real time.
  bool Start(const std::string& targetPath, double speed, std::string* pError);
  // Asks the thread to stop and waits for it.
  void Stop();

  LONGLONG SourceBytes() const { return static_cast<LONGLONG>(m_source.size()); }
  // Seconds of the recording from its first pack to its last.
  double SourceSeconds() const;
  LONGLONG BytesWritten() const { return m_cbWritten.load(); }
  // Seconds of the recording written so far (by the SCR of the last pack written).
  double SecondsWritten() const;
  bool Finished() const { return m_bFinished.load(); }
  // The first write error, or empty (read once Finished).
  const std::string& Error() const { return m_error; }

  // One pack of the source: where it starts and its SCR in 90 kHz units.
  struct Pack {
    size_t offset;
    LONGLONG scr;
  };
  // The MPEG-2 packs of a program stream whose SCRs never go back, in file order.
  static std::vector<Pack> FindPacks(const std::vector<BYTE>& data);

 private:
  void Write();

  std::vector<BYTE> m_source;               // the whole source recording
  std::vector<Pack> m_packs;                // its packs
  std::string m_targetPath;                 // the file written
  double m_speed = 1;                       // multiple of real time
  std::thread m_thread;                     // the writing thread
  std::atomic<bool> m_bStop{false};         // the thread is to stop
  std::atomic<bool> m_bFinished{false};     // everything written (or the thread gave up)
  std::atomic<LONGLONG> m_cbWritten{0};     // bytes in the target so far
  std::atomic<LONGLONG> m_scrWritten{0};    // SCR of the last pack written
  std::string m_error;                      // written by the thread before m_bFinished
};
