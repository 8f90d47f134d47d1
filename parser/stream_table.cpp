#include "parser/stream_table.h"

CStreamTable::CStreamTable() {
  for (auto& head : m_heads) head.store(nullptr, std::memory_order_relaxed);
}

CStreamTable::~CStreamTable() {
  for (auto& head : m_heads) {
    CParserStream* p = head.load(std::memory_order_acquire);
    while (p != nullptr) {
      CParserStream* next = p->m_pNext;
      delete p;
      p = next;
    }
    head.store(nullptr, std::memory_order_relaxed);
  }
}

void CStreamTable::Publish(CParserStream* pStream) {
  std::atomic<CParserStream*>& head = m_heads[pStream->m_streamId - kFirstStreamId];
  pStream->m_pNext = head.load(std::memory_order_relaxed);
  head.store(pStream, std::memory_order_release);
}
