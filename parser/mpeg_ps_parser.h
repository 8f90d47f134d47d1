// CMpegPsParser: the MPEG-2 program-stream parser. It finds the elementary
// streams in the first 256 KiB of the input, creates one output pin per
// stream, demultiplexes PES packets into those pins without copying, and
// lets the host choose which private-stream-1 sub-streams reach them.
//
// Threads: the probe and the framework's AddPrivateStream calls run on the
// connecting thread, ParseBuffer on the streaming thread, FindTimeStamp on
// the seeking thread, and the control interface (SelectSubstream,
// AddPrivateStream, GetSelectedSubstreams, SetAudioFlag) at any time. There
// is no lock: records are published whole by the stream table, sub-stream
// ids and delivery modes are single atomic stores.
#pragma once

#include <atomic>
#include <vector>

#include "parser/base_parser.h"
#include "parser/pes_header.h"
#include "parser/seen_streams.h"
#include "parser/stream_table.h"
#include "platform/base/media_type.h"

class CMpegPsParser : public CBaseParser {
 public:
  // Bytes of the input the probe looks at.
  static constexpr LONG kProbeWindow = 0x40000;
  // The probe stops with fewer bytes than this left in its window.
  static constexpr LONG kProbeTail = 140;
  static constexpr LONG kInputBufferSize = 65536;
  static constexpr LONG kInputBufferCount = 16;

  explicit CMpegPsParser(CPinFactory* pPinFactory);
  ~CMpegPsParser() override;

  HRESULT Probe(CByteSource* pSource) override;
  void GetAllocatorRequirements(LONG* pcbBuffer, LONG* pcBuffers) override;
  void UpdateDeliveryModes() override;
  HRESULT ParseBuffer(const BYTE* pData, LONG cbData, LONG* pcbConsumed) override;
  void SelectSubstream(LONG kind, BYTE substreamId) override;
  void AddPrivateStream(LONG kind, BYTE channels, BYTE rateKHz) override;
  void GetSelectedSubstreams(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) override;
  void SetAudioFlag(BYTE flag) override;
  BOOL FindTimeStamp(const BYTE* pData, LONG cbData, LONG* pcbConsumed,
                     REFERENCE_TIME* prtTime) override;
  REFERENCE_TIME GetDuration() override;
  BOOL IsVideoHeaderDelivered() override;

  // Offers one PES packet of the probe to the detector of its stream id.
  virtual HRESULT DiscoverStream(DWORD startCode, const BYTE* pPayload, LONG cbPayload);

  // 90 kHz stamp to 100-ns time relative to the first stamp of the probe.
  REFERENCE_TIME PtsToReferenceTime(ULONGLONG pts) const;

  // What the probe found; for the framework's and the tests' inspection.
  BYTE FirstAudioStreamId() const { return m_firstAudioId; }
  BYTE FirstVideoStreamId() const { return m_firstVideoId; }
  BOOL IsBaseSet() const { return m_bBaseSet; }
  ULONGLONG BasePts() const { return m_basePts; }
  BYTE AudioFlag() const { return m_audioFlag.load(std::memory_order_relaxed); }
  const CStreamTable& Streams() const { return m_streams; }

  // A stream the parser has met, with the record that carries it now.
  struct MetStream {
    SeenStream seen;                  // ids, counts and time stamps
    LONG kind;                        // the carrier's kind, else what the ids make it; 0 for none
    const CParserStream* pCarrier;    // the record its packets go to now; NULL for none
  };
  // Every stream met so far, in the order met (see CSeenStreams).
  std::vector<MetStream> MetStreams() const;
  // The kind a stream's ids make it, whatever its packets hold; 0 for none.
  static LONG KindOfIds(BYTE streamId, BOOL bHasSubstream, BYTE substreamId);

 protected:
  // Creates a record and its pin unless the chain already covers it
  // (S_FALSE). The record is published only once its pin has its types.
  HRESULT CreateStream(BYTE streamId, LPCWSTR pName, const CMediaType& mt, LONG kind,
                       BOOL bOfferPes, BOOL bHasSubstream, BYTE substreamId, LONG cbPayloadSkip);

  // Detectors: VFW_E_UNKNOWN_FILE_TYPE when the payload does not start a
  // stream of their kind, else the result of CreateStream.
  HRESULT CreateVideoStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT CreateMpegAudioStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT DiscoverPrivateStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT CreateAc3Stream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT CreateLpcmStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT CreateSubpictureStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);

 private:
  void ScanProbeWindow(const BYTE* pWindow, LONG cbWindow);
  void ProbePesPacket(const BYTE* p, const PesHeaderInfo& info);
  void NoteStreamId(BYTE streamId);
  // Hands one complete packet, whose payload is pPayload (cbPayload >= 0
  // bytes inside it), to its record's sink.
  void DeliverPacket(CParserStream* pStream, const BYTE* p, const PesHeaderInfo& info,
                     const BYTE* pPayload, LONG cbPayload);

  std::atomic<bool> m_bVideoHeaderDelivered{false};  // first sequence header went out
  std::atomic<bool> m_bAc3SyncDelivered{false};      // first AC-3 sync word went out
  ULONGLONG m_basePts = 0;        // first PTS of the probe window: stream time 0
  BOOL m_bBaseSet = FALSE;        // whether m_basePts was found
  BYTE m_firstAudioId = 0;        // first MPEG audio stream id seen, 0 for none
  BYTE m_firstVideoId = 0;        // first video stream id seen, 0 for none
  std::atomic<BYTE> m_audioFlag{0};  // stored for the host, not used here
  CStreamTable m_streams;         // every record, owned
  CSeenStreams m_seen;            // every stream met, with or without a record
  REFERENCE_TIME m_rtDuration = 0;  // 0 until probed, then "unknown, growing"
};
