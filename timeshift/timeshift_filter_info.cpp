// ITimeshiftInfo's account of what the filter has met in its input: the
// streams the parser has seen, the time the input spans, and where the
// latest seek stands.
#include <memory>
#include <new>

#include "parser/mpeg_ps_parser.h"
#include "parser/pts.h"
#include "platform/base/auto_lock.h"
#include "splitter/last_time_stamp_search.h"
#include "splitter/reader_stream.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"
#include "timeshift/timeshift_filter.h"

// Works on a copy of the parser's list: at most cMax entries are written, while *pcStreams gets
// the full number met. A host can therefore call with cMax 0 to learn the size and then call
// again.
STDMETHODIMP CTimeshiftFilter::GetStreams(LONG cMax, TIMESHIFT_STREAM* pStreams, LONG* pcStreams) {
  if (pcStreams == nullptr || (cMax > 0 && pStreams == nullptr)) return E_POINTER;
  // The casts to size_t below rely on this: a negative cMax would turn into a huge bound.
  if (cMax < 0) return E_INVALIDARG;
  *pcStreams = 0;
  // The parser is made by CreateParser, and only ever as this one.
  const std::shared_ptr<CBaseParser> spParser = ParserForControl();
  // spParser shares ownership until the method returns, so this raw pointer stays valid
  // throughout. Without a parser the cast yields null, and the count of 0 set above stands.
  const CMpegPsParser* pParser = dynamic_cast<const CMpegPsParser*>(spParser.get());
  if (pParser == nullptr) return S_OK;
  const std::vector<CMpegPsParser::MetStream> met = pParser->MetStreams();
  // Held while m_outputs is walked, so that the indexes reported all refer to one pin list. It is
  // taken only after MetStreams has returned.
  CAutoLock lock(&m_csPinList);
  for (size_t i = 0; i < met.size() && i < static_cast<size_t>(cMax); ++i) {
    const CMpegPsParser::MetStream& m = met[i];
    TIMESHIFT_STREAM& out = pStreams[i];
    out = TIMESHIFT_STREAM{};
    out.bStreamId = m.seen.streamId;
    out.bSubstreamId = m.seen.substreamId;
    out.bHasSubstream = m.seen.bHasSubstream ? 1 : 0;
    out.bHasPts = m.seen.bHasPts ? 1 : 0;
    out.kind = m.kind;
    out.iPin = -1;
    // A pin is matched by its sink, the link between parser stream and output pin. A stream
    // without a carrier skips the loop and keeps -1.
    for (size_t pin = 0; m.pCarrier != nullptr && pin < m_outputs.size(); ++pin) {
      if (m_outputs[pin]->GetSink() == m.pCarrier->m_pSink) out.iPin = static_cast<LONG>(pin);
    }
    out.cProbePackets = m.seen.cProbePackets;
    out.cPackets = m.seen.cPackets;
    out.llFirstPts = static_cast<LONGLONG>(m.seen.firstPts);
    out.llLastPts = static_cast<LONGLONG>(m.seen.lastPts);
  }
  *pcStreams = static_cast<LONG>(met.size());
  // With 5 streams met and cMax 3, three entries are filled, the count is 5 and the result is
  // S_FALSE.
  return met.size() > static_cast<size_t>(cMax) ? S_FALSE : S_OK;
}

STDMETHODIMP CTimeshiftFilter::GetTimeSpan(TIMESHIFT_TIME_SPAN* pSpan) {
  if (pSpan == nullptr) return E_POINTER;
  *pSpan = TIMESHIFT_TIME_SPAN{};
  const std::shared_ptr<CBaseParser> spParser = ParserForControl();
  const CMpegPsParser* pParser = dynamic_cast<const CMpegPsParser*>(spParser.get());
  if (pParser == nullptr) return S_OK;
  // llFirstPts is filled in whatever this flag says, so a caller has to test bHasFirst before
  // using it.
  pSpan->bHasFirst = pParser->IsBaseSet();
  pSpan->llFirstPts = static_cast<LONGLONG>(pParser->BasePts());
  pSpan->bHasLast = FindTimelineEnd(&pSpan->rtLast, &pSpan->llLastAt, &pSpan->llLength);
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::GetSegments(LONG cMax, TIMESHIFT_SEGMENT* pSegments, LONG* pcSegments) {
  if (pcSegments == nullptr || (cMax > 0 && pSegments == nullptr)) return E_POINTER;
  if (cMax < 0) return E_INVALIDARG;
  *pcSegments = 0;
  const std::shared_ptr<CBaseParser> spParser = ParserForControl();
  const CMpegPsParser* pParser = dynamic_cast<const CMpegPsParser*>(spParser.get());
  if (pParser == nullptr) return S_OK;
  const std::vector<TimelineSegment> segments = pParser->Timeline().Segments();
  for (size_t i = 0; i < segments.size() && i < static_cast<size_t>(cMax); ++i) {
    const TimelineSegment& s = segments[i];
    TIMESHIFT_SEGMENT& out = pSegments[i];
    out = TIMESHIFT_SEGMENT{};
    out.llStart = s.llStart;
    // Segments store no end of their own: starts of 0 and 5000 give the ranges 0 to 5000 and 5000
    // to -1.
    out.llEnd = i + 1 < segments.size() ? segments[i + 1].llStart : -1;
    out.llFirstPts = s.bHasFirstPts ? static_cast<LONGLONG>(s.firstPts) : -1;
    // llLastTicks counts from firstPts, so the sum can pass the 33-bit range and is wrapped:
    // 8589934000 plus 1000 ticks gives 408. A negative count means no stamp yet.
    out.llLastPts = s.bHasFirstPts && s.llLastTicks >= 0
                        ? static_cast<LONGLONG>((s.firstPts + static_cast<ULONGLONG>(s.llLastTicks)) & PTS_MASK)
                        : -1;
    out.rtStart = s.rtStart;
    out.rtEnd = CTimeline::EndOf(s);
  }
  *pcSegments = static_cast<LONG>(segments.size());
  return segments.size() > static_cast<size_t>(cMax) ? S_FALSE : S_OK;
}

STDMETHODIMP CTimeshiftFilter::IsDeliveryIdle(BOOL* pbIdle) {
  if (pbIdle == nullptr) return E_POINTER;
  *pbIdle = OutputsIdle() ? TRUE : FALSE;
  return S_OK;
}

STDMETHODIMP CTimeshiftFilter::GetSeekStatus(TIMESHIFT_SEEK_STATUS* pStatus) {
  if (pStatus == nullptr) return E_POINTER;
  *pStatus = TIMESHIFT_SEEK_STATUS{};
  pStatus->llPosition = -1;
  pStatus->bNextWaits = SeekWaitsForHeader() ? TRUE : FALSE;
  const SeekReport r = GetSeekReport();
  // The state stays TIMESHIFT_SEEK_NONE from the zeroed structure, with llPosition -1, but
  // bNextWaits is already filled in.
  if (r.cSeeks == 0) return S_OK;
  pStatus->cSeeks = r.cSeeks;
  pStatus->rtTarget = r.rtTarget;
  // Until bEnded is set the place is not reported, whatever the state says, so llPosition stays
  // -1.
  if (r.state == SEEK_SEARCHING || !r.bEnded) {
    pStatus->state = TIMESHIFT_SEEK_SEARCHING;
    return S_OK;
  }
  // Tested before bPlaced, so a pending jump is reported as waiting even if the search placed
  // nothing.
  if (r.state == SEEK_RESTART_PENDING) {
    pStatus->state = TIMESHIFT_SEEK_WAITING_FOR_HEADER;
  } else {
    pStatus->state = r.place.bPlaced ? TIMESHIFT_SEEK_LANDED : TIMESHIFT_SEEK_NO_PLACE;
  }
  pStatus->llPosition = r.place.llPosition;
  pStatus->bHasTime = r.place.bHasTime ? TRUE : FALSE;
  pStatus->rtPosition = r.place.rtPosition;
  return S_OK;
}
