// What the recording's timeline spans: for the seeking objects' available
// range and the filter's information interface.
#include <memory>
#include <new>

#include "platform/base/auto_lock.h"
#include "splitter/last_time_stamp_search.h"
#include "splitter/reader_stream.h"
#include "splitter/seek_search.h"
#include "splitter/splitter_filter.h"
#include "splitter/splitter_input_pin.h"

BOOL CSplitterFilter::FindTimelineEnd(REFERENCE_TIME* prtLast, LONGLONG* pllAt, LONGLONG* pllLength) {
  *prtLast = 0;
  *pllAt = 0;
  *pllLength = 0;
  // The filter lock keeps the input connected, and so its reader valid,
  // while the end of the data is read; the streaming path never takes it.
  CAutoLock lock(&m_csFilter);
  const std::shared_ptr<CBaseParser> spParser = ParserForControl();
  CSplitterInputPin* pInput = GetInputPin();
  IAsyncReader* pReader = pInput != nullptr && pInput->IsConnected() ? pInput->GetReader() : nullptr;
  if (!spParser || pReader == nullptr) return FALSE;
  CReaderStream source(pReader);
  LONGLONG llLength = 0;
  if (FAILED(source.Length(&llLength)) || llLength < 0) llLength = 0;
  *pllLength = llLength;
  if (m_timelineEnd.llLength == llLength) {
    *prtLast = m_timelineEnd.rtLast;
    *pllAt = m_timelineEnd.llAt;
    return m_timelineEnd.bFound;
  }
  static_assert(CLastTimeStampSearch::kWindow == CSeekSearch::kWindow, "one buffer serves both");
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[CSeekSearch::kWindow]);
  if (!buffer) return FALSE;
  // A jump the reader has not read yet would put the end hours off.
  CSeekSearch(&source, spParser.get(), buffer.get()).MapToEnd(llLength);
  CLastTimeStampSearch search(&source, spParser.get(), buffer.get());
  const BOOL bFound = search.Find(llLength, prtLast, pllAt);
  m_timelineEnd = TimelineEnd{llLength, bFound, *prtLast, *pllAt};
  return bFound;
}
