// CQueueRing: a first-in first-out list of small records in one array used
// as a ring. Unlike a std::deque, which allocates and frees a block every few
// records as they pass through, it allocates only when it holds more than
// ever before, and keeps that room: a queue that streams through it
// allocates nothing once it has reached its usual depth.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

template <typename T>
class CQueueRing {
 public:
  // Room for cInitial records before the first growth (at least one).
  explicit CQueueRing(size_t cInitial) : m_cCapacity(cInitial > 0 ? cInitial : 1) {}
  CQueueRing(const CQueueRing&) = delete;
  CQueueRing& operator=(const CQueueRing&) = delete;

  bool Empty() const { return m_cCount == 0; }
  size_t Size() const { return m_cCount; }
  // The i-th record from the oldest; i < Size().
  T& operator[](size_t i) { return m_records[(m_iHead + i) % m_cCapacity]; }

  // Appends a record; false (and nothing appended) when the ring is full and
  // cannot grow.
  bool Push(const T& record) {
    if (!m_records || m_cCount == m_cCapacity) {
      if (!Grow()) return false;
    }
    m_records[(m_iHead + m_cCount) % m_cCapacity] = record;
    ++m_cCount;
    return true;
  }
  // Removes and returns the oldest record; only when not empty.
  T Pop() {
    T record = m_records[m_iHead];
    m_iHead = (m_iHead + 1) % m_cCapacity;
    --m_cCount;
    return record;
  }
  void Clear() {
    m_iHead = 0;
    m_cCount = 0;
  }

 private:
  // Makes the array (at its initial size) or doubles it, the records kept in
  // order from its start.
  bool Grow() {
    const size_t cCapacity = m_records ? m_cCapacity * 2 : m_cCapacity;
    std::unique_ptr<T[]> records(new (std::nothrow) T[cCapacity]);
    if (!records) return false;
    for (size_t i = 0; i < m_cCount; ++i) records[i] = (*this)[i];
    m_records = std::move(records);
    m_cCapacity = cCapacity;
    m_iHead = 0;
    return true;
  }

  std::unique_ptr<T[]> m_records;  // the ring; made at the first Push
  size_t m_cCapacity;              // records m_records holds (or will at first)
  size_t m_iHead = 0;              // index of the oldest record
  size_t m_cCount = 0;             // records held
};
