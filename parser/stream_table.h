// CStreamTable: the parser's records, one chain per PES stream id from 0xBC
// to 0xFF, newest first. The streaming thread walks the chains while the
// control thread may add records, so a record is linked only when complete,
// with one release store of the chain's head; records are never unlinked
// until the table is destroyed.
#pragma once

#include <atomic>

#include "parser/parser_stream.h"
#include "platform.h"

class CStreamTable {
 public:
  static constexpr int kFirstStreamId = 0xBC;
  static constexpr int kChainCount = 0x100 - kFirstStreamId;  // 68

  CStreamTable();
  CStreamTable(const CStreamTable&) = delete;
  CStreamTable& operator=(const CStreamTable&) = delete;
  // Destroys every record; their sinks belong to the filter and are left alone.
  ~CStreamTable();

  // Head of the chain of a stream id; NULL for ids below 0xBC or an empty chain.
  CParserStream* Head(BYTE streamId) const {
    if (streamId < kFirstStreamId) return nullptr;
    return m_heads[streamId - kFirstStreamId].load(std::memory_order_acquire);
  }

  // The record a packet belongs to: the first of its chain that has no
  // sub-stream or whose sub-stream id is the payload's first byte.
  CParserStream* Match(BYTE streamId, const BYTE* pPayload, LONG cbPayload) const {
    for (CParserStream* p = Head(streamId); p != nullptr; p = p->m_pNext) {
      if (p->Matches(pPayload, cbPayload)) return p;
    }
    return nullptr;
  }

  // Links a complete record at the head of its stream id's chain and takes
  // ownership of it.
  void Publish(CParserStream* pStream);

  // Calls f(CParserStream*) for every record of every chain.
  template <typename F>
  void ForEach(F f) const {
    for (const auto& head : m_heads) {
      for (CParserStream* p = head.load(std::memory_order_acquire); p != nullptr; p = p->m_pNext) f(p);
    }
  }

 private:
  std::atomic<CParserStream*> m_heads[kChainCount];  // chain heads, owned records
};
