// CSeenStreams: every stream the parser has met, whether or not a pin
// carries it: per PES stream id, and in private stream 1 also per
// sub-stream (the payload's first byte), the packets the probe and the
// streaming path met, and the first and the latest time stamp of each. A
// host asks for it to tell what a recording holds (a second audio language
// the pins do not carry, MPEG-1 video, subtitles beyond the probe window).
//
// One writer at a time: the probe on the connecting thread, then the
// streaming thread. Readers on any thread. Every field is a relaxed atomic
// written with a plain store (no read-modify-write), so that noting a
// packet costs the streaming path a few ordinary stores; an entry is
// published to readers by its order number, stored last with release.
#pragma once

#include <atomic>
#include <vector>

#include "parser/pes_header.h"
#include "platform.h"

// One stream as a reader sees it.
struct SeenStream {
  BYTE streamId = 0;         // PES stream id
  BYTE substreamId = 0;      // private stream 1: the sub-stream; else 0
  BOOL bHasSubstream = FALSE;  // whether substreamId counts
  LONG order = 0;            // 1 for the first stream met, 2 for the next...
  LONGLONG cProbePackets = 0;  // packets the probe met in its window
  LONGLONG cPackets = 0;     // packets the streaming path met (again after a seek)
  BOOL bHasPts = FALSE;      // a packet carried a time stamp
  ULONGLONG firstPts = 0;    // the first one met, 90 kHz
  ULONGLONG lastPts = 0;     // the latest one met
};

class CSeenStreams {
 public:
  // Where a packet is counted.
  enum Pass { PASS_PROBE = 0, PASS_STREAMING = 1 };

  CSeenStreams() = default;
  CSeenStreams(const CSeenStreams&) = delete;
  CSeenStreams& operator=(const CSeenStreams&) = delete;

  // Notes one complete PES packet whose payload (cbPayload >= 0 bytes)
  // starts at pPayload. A private-stream-1 packet counts for its stream id
  // and for its sub-stream.
  void Note(Pass pass, BYTE streamId, const BYTE* pPayload, LONG cbPayload, const PesHeaderInfo& info) {
    NoteIn(m_byId[streamId], pass, info);
    if (streamId == kPrivateStream1 && cbPayload > 0) NoteIn(m_bySubstream[pPayload[0]], pass, info);
  }

  // The streams met, in the order they were first met. Private stream 1
  // comes as one entry per sub-stream, unless bWholePrivateStream (a record
  // claims all of it, so its first bytes are no sub-stream ids): then as
  // one entry without sub-stream.
  std::vector<SeenStream> List(bool bWholePrivateStream) const;

  static constexpr BYTE kPrivateStream1 = 0xBD;

 private:
  struct Counter {
    std::atomic<LONG> order{0};          // 0 until met; see SeenStream
    std::atomic<LONGLONG> counts[2]{};   // per Pass
    std::atomic<bool> bHasPts{false};
    std::atomic<ULONGLONG> firstPts{0};
    std::atomic<ULONGLONG> lastPts{0};
  };

  void NoteIn(Counter& c, Pass pass, const PesHeaderInfo& info) {
    std::atomic<LONGLONG>& count = c.counts[pass];
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (info.bPtsPresent) {
      c.lastPts.store(info.pts, std::memory_order_relaxed);
      if (!c.bHasPts.load(std::memory_order_relaxed)) {
        c.firstPts.store(info.pts, std::memory_order_relaxed);
        c.bHasPts.store(true, std::memory_order_release);
      }
    }
    if (c.order.load(std::memory_order_relaxed) == 0) {
      const LONG next = m_cMet.load(std::memory_order_relaxed) + 1;
      m_cMet.store(next, std::memory_order_relaxed);
      c.order.store(next, std::memory_order_release);
    }
  }
  static SeenStream Read(const Counter& c);

  Counter m_byId[256];         // by PES stream id
  Counter m_bySubstream[256];  // private stream 1, by sub-stream id
  std::atomic<LONG> m_cMet{0};  // entries met so far
};
