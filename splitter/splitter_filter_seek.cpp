// The seek of CSplitterFilter: the search on the seeking thread and the
// restart of the pull reader, and the pending restart the streaming thread
// picks up once the video sequence header has gone out.
#include <cwchar>
#include <memory>
#include <new>

#include "platform/base/auto_lock.h"
#include "splitter/reader_stream.h"
#include "splitter/seek_search.h"
#include "splitter/splitter_filter.h"
#include "splitter/splitter_input_pin.h"
#include "splitter/splitter_output_pin.h"

namespace {

constexpr LONGLONG kUnitsPerByte = 10000000;
constexpr wchar_t kVideoPinName[] = L"Video";

bool IsVideoPin(const CSplitterOutputPin* pPin) { return std::wcscmp(pPin->Name(), kVideoPinName) == 0; }

}  // namespace

void CSplitterFilter::Reposition(CSplitterOutputPin* pPin, REFERENCE_TIME rtStart, REFERENCE_TIME) {
  bool bHasVideo = false;
  {
    // The graph tells every renderer's upstream pin the same new position,
    // so with two streams connected one pin must lead: the video pin, or
    // without video among them the first pin (otherwise no pin at all could
    // seek an input with, say, audio and subpictures).
    CAutoLock lock(&m_csPinList);
    for (const CSplitterOutputPin* pOutput : m_outputs) bHasVideo = bHasVideo || IsVideoPin(pOutput);
    if (m_outputs.size() >= 2 && m_outputs[0]->IsConnected() && m_outputs[1]->IsConnected()) {
      const bool bVideoLeads = IsVideoPin(m_outputs[0]) || IsVideoPin(m_outputs[1]);
      if (bVideoLeads ? !IsVideoPin(pPin) : pPin != m_outputs[0]) return;
    }
  }
  std::shared_ptr<CBaseParser> spParser = ParserForControl();
  IAsyncReader* pReader = m_pInput ? m_pInput->GetReader() : nullptr;
  if (!spParser || pReader == nullptr) return;
  CReaderStream source(pReader);

  LONG idle = SEEK_IDLE;
  if (!m_seekState.compare_exchange_strong(idle, SEEK_SEARCHING, std::memory_order_acq_rel)) return;
  m_rtSeekBase.store(rtStart, std::memory_order_release);
  LONGLONG llLength = 0;
  if (FAILED(source.Length(&llLength)) || llLength < 0) llLength = 0;
  const LONGLONG llEnd = llLength * kUnitsPerByte;

  if (rtStart < CSeekSearch::kNoSearchBelow) {
    m_seekState.store(SEEK_IDLE, std::memory_order_release);
    m_pInput->Seek(0, llEnd);
    return;
  }
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[CSeekSearch::kWindow]);
  if (!buffer) {
    // Without a window there is no search; the filter must not stay in the
    // searching state, where it refuses every sample.
    m_seekState.store(SEEK_IDLE, std::memory_order_release);
    m_pInput->Seek(0, llEnd);
    return;
  }
  // Without video the parser reads audio time stamps (FindTimeStamp), far
  // sparser in bytes than video: the search narrows further.
  CSeekSearch search(&source, spParser.get(), buffer.get(),
                     bHasVideo ? CSeekSearch::kNarrowEnough : CSeekSearch::kNarrowEnoughForAudio);
  const LONGLONG llPosition = search.Find(rtStart, GetDuration(), llLength) * kUnitsPerByte;
  buffer.reset();

  // Without a video stream no sequence header will ever go out: waiting for
  // one would leave the restart pending for good and drop every later seek.
  if (spParser->IsVideoHeaderDelivered() || !bHasVideo) {
    m_seekState.store(SEEK_IDLE, std::memory_order_release);
    m_pInput->Seek(llPosition, llEnd);
  } else {
    m_llPendingRestart.store(llPosition, std::memory_order_release);
    m_seekState.store(SEEK_RESTART_PENDING, std::memory_order_release);
    m_pInput->Seek(0, llEnd);
  }
}

HRESULT CSplitterFilter::GetRestartPosition(LONGLONG* pllPosition) {
  if (pllPosition == nullptr) return E_POINTER;
  if (m_seekState.load(std::memory_order_acquire) != SEEK_RESTART_PENDING) return S_FALSE;
  CBaseParser* pParser = Parser();
  if (pParser == nullptr || !pParser->IsVideoHeaderDelivered()) return S_FALSE;
  LONG pending = SEEK_RESTART_PENDING;
  if (!m_seekState.compare_exchange_strong(pending, SEEK_IDLE, std::memory_order_acq_rel)) return S_FALSE;
  *pllPosition = m_llPendingRestart.load(std::memory_order_acquire);
  return S_OK;
}
