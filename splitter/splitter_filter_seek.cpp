// The seek of CSplitterFilter: which pin may move the filter, the search on
// the seeking thread, and the restart of the pull reader. The state of the
// seek is m_seek's; the restart that waits for the video header is taken on
// the streaming thread (Receive).
#include <algorithm>
#include <cassert>
#include <memory>
#include <new>

#include "platform/base/auto_lock.h"
#include "splitter/reader_stream.h"
#include "splitter/seek_search.h"
#include "splitter/splitter_filter.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"

namespace {

constexpr LONGLONG kUnitsPerByte = CShiftPullPin::kUnitsPerByte;

}  // namespace

void CSplitterFilter::Reposition(CSplitterOutputPin* pPin, REFERENCE_TIME rtStart, REFERENCE_TIME) {
  // The search runs without the filter's locks: it reads the input while the
  // streaming thread may hold them, and the reader's seek takes them itself.
  assert(CritCheckOut(&m_csFilter) && CritCheckOut(&m_csReceive) && CritCheckOut(&m_csPinList));
  bool bHasLeader = false;
  {
    // The graph tells every renderer's upstream pin the same new position,
    // so with two streams connected one pin must lead: the leading (video)
    // pin, or without one among them the first pin (otherwise no pin at all
    // could seek an input with, say, audio and subpictures).
    CAutoLock lock(&m_csPinList);
    // A pin held past the disconnection of its input does not seek the next
    // connection's input.
    if (std::find(m_outputs.begin(), m_outputs.end(), pPin) == m_outputs.end()) return;
    for (const CSplitterOutputPin* pOutput : m_outputs) bHasLeader = bHasLeader || IsLeadingPin(pOutput);
    if (m_outputs.size() >= 2 && m_outputs[0]->IsConnected() && m_outputs[1]->IsConnected()) {
      const bool bLeaderConnected = IsLeadingPin(m_outputs[0]) || IsLeadingPin(m_outputs[1]);
      if (bLeaderConnected ? !IsLeadingPin(pPin) : pPin != m_outputs[0]) return;
    }
  }
  std::shared_ptr<CBaseParser> spParser = ParserForControl();
  // A reference of the search's own: the input may be disconnected, and its
  // source let go, while the search reads.
  const CComRef<IAsyncReader> reader = m_pInput ? m_pInput->ReaderReference() : CComRef<IAsyncReader>();
  if (!spParser || !reader) return;
  CReaderStream source(reader.Get());

  if (!m_seek.BeginSearch(rtStart)) return;
  LONGLONG llLength = 0;
  if (FAILED(source.Length(&llLength))) llLength = 0;
  // Positions are bytes times kUnitsPerByte: a length beyond what they can
  // name (a sparse file of a TiB, a live source's "unknown" total) is cut
  // as the pull reader cuts it, and so is every position found below it.
  llLength = CShiftPullPin::ClampBytes(llLength);
  const LONGLONG llEnd = llLength * kUnitsPerByte;

  // Early times start at the beginning without a search, the start being
  // their place; and without a window there is no search either, but the
  // filter must not stay in the searching state, where it refuses every
  // sample.
  SeekPlace place;
  place.bPlaced = true;
  place.bHasTime = true;
  std::unique_ptr<BYTE[]> buffer;
  if (rtStart >= CSeekSearch::kNoSearchBelow) buffer.reset(new (std::nothrow) BYTE[CSeekSearch::kWindow]);
  if (buffer) {
    // Without video the parser reads audio time stamps (FindTimeStamp), far
    // sparser in bytes than video: the search narrows further.
    CSeekSearch search(&source, spParser.get(), buffer.get(),
                       bHasLeader ? CSeekSearch::kNarrowEnough : CSeekSearch::kNarrowEnoughForAudio);
    (void)search.Find(rtStart, GetDuration(), llLength);
    place = search.Place();
    buffer.reset();
  }
  // Without a leading stream no header will ever go out: waiting for one
  // would leave the restart pending for good and drop every later seek.
  const bool bWaitForHeader = place.llPosition > 0 && bHasLeader && !spParser->IsVideoHeaderDelivered();
  LONGLONG llRestart = 0;
  // A new recording connected while this one was searched: its reader is
  // not this seek's to move.
  if (!m_seek.EndSearch(place, bWaitForHeader, &llRestart)) return;
  m_pInput->Seek(llRestart * kUnitsPerByte, llEnd);
}

bool CSplitterFilter::SeekWaitsForHeader() {
  std::shared_ptr<CBaseParser> spParser = ParserForControl();
  if (!spParser || spParser->IsVideoHeaderDelivered()) return false;
  CAutoLock lock(&m_csPinList);
  for (const CSplitterOutputPin* pOutput : m_outputs) {
    if (IsLeadingPin(pOutput)) return true;
  }
  return false;
}
