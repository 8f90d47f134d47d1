// CParserStream: one elementary stream the parser has found, the pin it
// feeds and how its packets are recognised and cut.
#pragma once

#include <atomic>

#include "ifo/stream_kind.h"
#include "parser/stream_sink.h"
#include "platform.h"

class CParserStream {
 public:
  CParserStream(LONG kind, BYTE streamId, BOOL bHasSubstream, BYTE substreamId, LONG cbPayloadSkip);
  CParserStream(const CParserStream&) = delete;
  CParserStream& operator=(const CParserStream&) = delete;
  virtual ~CParserStream();

  // Whether a packet whose payload starts with pPayload (cbPayload bytes)
  // belongs to this record. An empty payload has no sub-stream byte, so
  // only a record without sub-stream can claim it. A record switched to
  // SUBSTREAM_NONE is off and claims nothing, whatever the packet's first byte.
  bool Matches(const BYTE* pPayload, LONG cbPayload) const {
    if (!m_bHasSubstream) return true;
    const BYTE id = m_substreamId.load(std::memory_order_relaxed);
    return id != SUBSTREAM_NONE && cbPayload > 0 && pPayload[0] == id;
  }

  BYTE SubstreamId() const { return m_substreamId.load(std::memory_order_relaxed); }
  // The control thread switches sub-streams while the streaming thread
  // reads them: one byte, one store.
  void SetSubstreamId(BYTE id) { m_substreamId.store(id, std::memory_order_relaxed); }
  BOOL WholePacket() const { return m_bWholePacket.load(std::memory_order_relaxed); }
  void SetWholePacket(BOOL bWhole) { m_bWholePacket.store(bWhole, std::memory_order_relaxed); }

  const LONG m_kind;             // StreamKind of the stream
  const BYTE m_streamId;         // PES stream_id (0xBD for private streams)
  const BOOL m_bHasSubstream;    // whether the first payload byte selects the record
  const LONG m_cbPayloadSkip;    // private-header bytes not delivered
  CStreamSink* m_pSink = nullptr;      // the pin's sink; borrowed from the filter
  CParserStream* m_pNext = nullptr;    // next record of the chain; fixed before linking
  LONGLONG m_llLastSegmentStart = 0;   // where the segment of its last delivery begins (streaming thread only)

 private:
  std::atomic<BYTE> m_substreamId;     // selected sub-stream, 255 for none
  std::atomic<BOOL> m_bWholePacket;    // pin connected for whole PES packets
};
