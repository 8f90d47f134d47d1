// CMpegPsParser: the MPEG-2 program-stream parser. It finds the elementary
// streams in the first 256 KiB of the input (reading on, up to 4 MiB, for
// the first sequence header of a video stream met there without one),
// creates one output pin per stream, demultiplexes PES packets into those pins without copying, and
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
#include "parser/timeline.h"
#include "platform/base/media_type.h"

class CMpegPsParser : public CBaseParser {
 public:
  // Bytes of the input the probe looks at.
  static constexpr LONG kProbeWindow = 0x40000;
  // The probe stops with fewer bytes than this left in its window.
  static constexpr LONG kProbeTail = 140;
  // How far into the input the probe reads on for the first sequence
  // header of a video stream it met in its window without one (a recording
  // cut or begun mid-stream, or whose video starts late): a GOP of a
  // high-bitrate recording with long GOPs, several times over.
  static constexpr LONG kVideoHeaderSearch = 4 << 20;
  static constexpr LONG kInputBufferSize = 65536;
  static constexpr LONG kInputBufferCount = 16;

  explicit CMpegPsParser(CPinFactory* pPinFactory);
  ~CMpegPsParser() override;

  HRESULT Probe(CByteSource* pSource) override;
  void GetAllocatorRequirements(LONG* pcbBuffer, LONG* pcBuffers) override;
  void UpdateDeliveryModes() override;
  HRESULT ParseBuffer(const BYTE* pData, LONG cbData, LONG* pcbConsumed) override;
  HRESULT ParseLast(const BYTE* pData, LONG cbData, LONG* pcbConsumed) override;
  void SelectSubstream(LONG kind, BYTE substreamId) override;
  void AddPrivateStream(LONG kind, BYTE channels, BYTE rateKHz) override;
  void GetSelectedSubstreams(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) override;
  void SetAudioFlag(BYTE flag) override;
  BOOL FindTimeStamp(const BYTE* pData, LONG cbData, LONG* pcbConsumed,
                     REFERENCE_TIME* prtTime) override;
  REFERENCE_TIME GetDuration() override;
  BOOL IsVideoHeaderDelivered() override;
  LONGLONG ProbeExtension() const override;
  HRESULT ProbeFurther(CByteSource* pSource, LONGLONG llUpTo, BOOL* pbDone) override;
  void SetInputOffset(LONGLONG llOffset, BOOL bDiscontinuity) override;
  BOOL FindTimeStampAt(LONGLONG llOffset, const BYTE* pData, LONG cbData, LONG* pcbConsumed,
                       REFERENCE_TIME* prtTime) override;
  BOOL WindowOnPace(LONGLONG llOffset, const BYTE* pData, LONG cbData) override;
  BOOL FindJumpInWindow(LONGLONG llOffset, const BYTE* pData, LONG cbData, LONGLONG* pllJumpAt) override;
  void NoteSegmentStart(LONGLONG llOffset, const BYTE* pData, LONG cbData) override;
  void SegmentForTime(REFERENCE_TIME rt, LONGLONG* pllFrom, LONGLONG* pllTo) override;

  // The recording's segments and their places on the timeline.
  const CTimeline& Timeline() const { return m_timeline; }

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

  // The time of the first stamped packet of a stream that times seeks, by
  // toTime(packet, pts); *pcbConsumed is just past it, or all that was
  // scanned when none was found.
  template <class ToTime>
  BOOL FindFirstStamp(const BYTE* pData, LONG cbData, LONG* pcbConsumed, REFERENCE_TIME* prtTime, ToTime toTime);

  // Detectors: VFW_E_UNKNOWN_FILE_TYPE when the payload does not start a
  // stream of their kind, else the result of CreateStream.
  HRESULT CreateVideoStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  // The video detector for a stream none of whose packets in the probe
  // window begins with a sequence header: the first sequence header inside
  // the payload (with its extension) gives the type.
  HRESULT CreateVideoStreamFromInside(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT CreateMpegAudioStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT DiscoverPrivateStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT CreateAc3Stream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT CreateLpcmStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  // DTS sub-streams 0x88-0x8F: the DVD private header, then core frames.
  HRESULT CreateDtsStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  HRESULT CreateSubpictureStream(BYTE streamId, const BYTE* pPayload, LONG cbPayload);

 private:
  // The probe reads its window twice at most: first for every stream as its
  // packets begin, then, only for video streams still without a record, for
  // sequence headers inside payloads (plain muxers align only their first
  // one, and a recording cut or joined mid-stream may have none aligned).
  // Beyond the window, ProbeFurther reads on for the video streams met
  // without a sequence header alone (PROBE_VIDEO_LATE).
  enum ProbePass { PROBE_STREAMS, PROBE_VIDEO_INSIDE, PROBE_VIDEO_LATE };
  // Returns the offset where the scan stopped: the first unit it did not
  // take (one cut by the end, or within kProbeTail of it).
  LONG ScanProbeWindow(const BYTE* pWindow, LONG cbWindow, ProbePass pass);
  // ParseBuffer's walk, with packets complete as `complete` says.
  HRESULT ParseUnits(const BYTE* pData, LONG cbData, PesCompleteness complete, LONG* pcbConsumed);
  void ProbePesPacket(const BYTE* p, const PesHeaderInfo& info);
  void ProbeVideoInside(const BYTE* p, const PesHeaderInfo& info);
  void ProbeVideoLate(const BYTE* p, const PesHeaderInfo& info);
  // A video packet of the probe: whether its payload holds a sequence header.
  void NoteVideoHeader(BYTE streamId, const BYTE* pPayload, LONG cbPayload);
  // A video stream met without a sequence header yet: one of the ids met,
  // or any where only 0xB9 listed video.
  bool VideoHeaderPending() const;
  // What the probe makes of the input so far: S_OK to take it, else
  // VFW_E_TYPE_NOT_ACCEPTED (no time stamp, or no MPEG video or audio).
  HRESULT ProbeVerdict() const;
  // The video detector's checks from a 00 00 01 B3 at p (cb bytes from it).
  HRESULT CreateVideoStreamAt(BYTE streamId, const BYTE* p, LONG cb);
  void NoteStreamId(BYTE streamId);
  // Whether FindTimeStamp takes its time from a packet of this record.
  bool TimesSeeks(const CParserStream* pStream) const;
  // Whether a segment's length is measured by this record's stamps: video,
  // or without video the first audio stream.
  bool MeasuresSegments(const CParserStream* pStream) const;
  // What a stamp of this record (NULL: of no record) measures of its segment.
  StampRole RoleOf(const CParserStream* pStream) const;
  // The streaming path met the pack header at llAt (cb bytes from it).
  void NotePack(LONGLONG llAt, const BYTE* p, LONG cb);
  // Hands one complete packet, whose payload is pPayload (cbPayload >= 0
  // bytes inside it), to its record's sink.
  void DeliverPacket(CParserStream* pStream, const BYTE* p, const PesHeaderInfo& info,
                     const BYTE* pPayload, LONG cbPayload, REFERENCE_TIME rt, BOOL bTimeValid);
  // The first video sample of a stream found inside a payload: from the
  // payload's first sequence header to its end. Nothing without one.
  void DeliverFromSequenceHeader(CStreamSink* pSink, const BYTE* pPayload, LONG cbPayload, REFERENCE_TIME rt,
                                 BOOL bTimeValid);

  std::atomic<bool> m_bVideoHeaderDelivered{false};  // first sequence header went out
  std::atomic<bool> m_bAc3SyncDelivered{false};      // first AC-3 sync word went out
  std::atomic<bool> m_bDtsSyncDelivered{false};      // first DTS core sync word went out
  // The last choice made on the AC-3 kind was a DTS sub-stream (which went
  // to the DTS pin): GetSelectedSubstreams reports it as the AC-3 choice.
  std::atomic<bool> m_bAc3ChoiceIsDts{false};
  // A video stream was found from a sequence header that does not begin
  // its payload, so the first video sample is cut from the first sequence
  // header of a payload rather than waiting for a payload that begins with one.
  std::atomic<bool> m_bVideoHeaderInside{false};
  WORD m_videoIdsSeen = 0;        // bit n: a PES packet of stream id 0xE0 + n was probed
  WORD m_videoIdsMet = 0;         // bit n: the probe met 0xE0 + n, in a packet or a system header
  WORD m_videoHeadersMet = 0;     // bit n: a probed packet of 0xE0 + n held a sequence header
  bool m_bVideoListed = false;    // a system header of the window listed video of any id (0xB9)
  bool m_bProbed = false;         // Probe has scanned its window
  // The read on beyond the window (ProbeFurther): the bytes up to
  // m_llLateRead that its scan has not taken yet (a unit they cut).
  std::vector<BYTE> m_lateBytes;
  LONGLONG m_llLateRead = 0;      // bytes of the input read so far; kVideoHeaderSearch once done
  ULONGLONG m_basePts = 0;        // first PTS of the probe window: stream time 0
  BOOL m_bBaseSet = FALSE;        // whether m_basePts was found
  BYTE m_firstAudioId = 0;        // first MPEG audio stream id seen, 0 for none
  BYTE m_firstVideoId = 0;        // first video stream id seen, 0 for none
  std::atomic<BYTE> m_audioFlag{0};  // stored for the host, not used here
  CStreamTable m_streams;         // every record, owned
  // What the seek search reads time stamps from: video and subpictures
  // while there is a video record; without one, the first audio record
  // (the first audio pin): subpictures alone have stamps only where there
  // are subtitles.
  std::atomic<bool> m_bHasVideo{false};                      // a video record exists
  std::atomic<const CParserStream*> m_pFirstAudio{nullptr};  // first audio record made; in m_streams
  CSeenStreams m_seen;            // every stream met, with or without a record
  REFERENCE_TIME m_rtDuration = 0;  // 0 until probed, then "unknown, growing"
  std::vector<std::pair<LONGLONG, PackHeaderInfo>>* m_pProbePacks = nullptr;  // the probe's packs while it scans
  CTimeline m_timeline;           // the segments; shared with the seek and the host's questions
  // The streaming path's place in the file (its thread only).
  LONGLONG m_llParseOffset = 0;   // offset of the first byte of the next ParseBuffer
  bool m_bPackContinues = false;  // the last pack noted lies in the bytes just parsed, no seek since
  TimelineCursor m_cursor;        // the segment the bytes being parsed lie in
  static constexpr LONG kPackHeaderMax = 14 + 7;  // a pack header with all its stuffing
  BYTE m_cutPack[kPackHeaderMax] = {};  // the start of a pack header cut by the end of the last call
  LONG m_cbCutPack = 0;           // its bytes; 0 for none
  LONGLONG m_llCutPackAt = 0;     // its offset
};
