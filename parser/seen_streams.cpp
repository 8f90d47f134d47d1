/*
 * Turns the live counters into a list: Read copies one counter, and List gathers the used ones,
 * sorts and renumbers them. No lock is taken, so a packet noted meanwhile may show in some fields
 * of an entry and not in others.
 */
#include "parser/seen_streams.h"

#include <algorithm>

SeenStream CSeenStreams::Read(const Counter& c) {
  SeenStream s;
  // Loaded first: a nonzero order, read with acquire, guarantees that the count and stamps stored
  // before it are visible too.
  s.order = c.order.load(std::memory_order_acquire);
  s.cProbePackets = c.counts[PASS_PROBE].load(std::memory_order_relaxed);
  s.cPackets = c.counts[PASS_STREAMING].load(std::memory_order_relaxed);
  s.bHasPts = c.bHasPts.load(std::memory_order_acquire) ? TRUE : FALSE;
  if (s.bHasPts) {
    s.firstPts = c.firstPts.load(std::memory_order_relaxed);
    s.lastPts = c.lastPts.load(std::memory_order_relaxed);
  }
  return s;
}

std::vector<SeenStream> CSeenStreams::List(bool bWholePrivateStream) const {
  std::vector<SeenStream> out;
  for (int id = 0; id < 256; ++id) {
    // Its packets are also counted per sub-stream, so listing this entry as well would show them
    // twice.
    if (id == kPrivateStream1 && !bWholePrivateStream) continue;
    SeenStream s = Read(m_byId[id]);
    if (s.order == 0) continue;
    s.streamId = static_cast<BYTE>(id);
    out.push_back(s);
  }
  if (!bWholePrivateStream) {
    for (int sub = 0; sub < 256; ++sub) {
      SeenStream s = Read(m_bySubstream[sub]);
      if (s.order == 0) continue;
      s.streamId = kPrivateStream1;
      s.substreamId = static_cast<BYTE>(sub);
      s.bHasSubstream = TRUE;
      out.push_back(s);
    }
  }
  std::sort(out.begin(), out.end(), [](const SeenStream& a, const SeenStream& b) { return a.order < b.order; });
  // Private stream 1 as a whole and its sub-streams number apart: count
  // again among the entries listed.
  for (size_t i = 0; i < out.size(); ++i) out[i].order = static_cast<LONG>(i + 1);
  return out;
}
