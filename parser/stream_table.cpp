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
  // One release store makes the finished record visible to the readers. A
  // compare-exchange rather than a plain store, so that two writers racing
  // each other can never drop a record (and leak it with its pin).
  CParserStream* pHead = head.load(std::memory_order_relaxed);
  do {
    pStream->m_pNext = pHead;
  } while (!head.compare_exchange_weak(pHead, pStream, std::memory_order_release,
                                       std::memory_order_relaxed));
}
