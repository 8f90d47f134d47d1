// CBaseParser: the abstract parser the splitter framework drives. The
// framework knows nothing about the stream format; everything it needs goes
// through these operations, declared in the order of their slots.
#pragma once

#include "parser/byte_source.h"
#include "parser/pin_factory.h"
#include "platform.h"

class CBaseParser {
 public:
  explicit CBaseParser(CPinFactory* pPinFactory) : m_pPinFactory(pPinFactory) {}
  CBaseParser(const CBaseParser&) = delete;
  CBaseParser& operator=(const CBaseParser&) = delete;

  // Scans the start of the input once and creates the streams found there.
  // A negative result refuses the connection.
  virtual HRESULT Probe(CByteSource* pSource) = 0;
  // Size and count of the input buffers the parser wants.
  virtual void GetAllocatorRequirements(LONG* pcbBuffer, LONG* pcBuffers) = 0;
  // Rereads every pin's connection type: whole packets or bare payloads.
  virtual void UpdateDeliveryModes() = 0;
  // Demultiplexes the pending input bytes into the sinks; *pcbConsumed is
  // what the caller may release, the rest is presented again later.
  virtual HRESULT ParseBuffer(const BYTE* pData, LONG cbData, LONG* pcbConsumed) = 0;
  // Points every switchable record of a kind at another sub-stream.
  virtual void SelectSubstream(LONG kind, BYTE substreamId) = 0;
  // Creates a private-stream record and pin of one kind without data.
  virtual void AddPrivateStream(LONG kind, BYTE channels, BYTE rateKHz) = 0;
  // The selected AC-3, LPCM and subpicture sub-streams (0 when none).
  virtual void GetSelectedSubstreams(BYTE* pAc3, BYTE* pLpcm, BYTE* pSubpicture) = 0;
  // Stores a flag for the host; nothing in the parser depends on it.
  virtual void SetAudioFlag(BYTE flag) = 0;
  // Reads the first time stamp in a window of bytes that a seek can go by:
  // a video or subpicture one, or without video the first audio stream's.
  virtual BOOL FindTimeStamp(const BYTE* pData, LONG cbData, LONG* pcbConsumed,
                             REFERENCE_TIME* prtTime) = 0;
  // The input's duration as far as the parser knows it.
  virtual REFERENCE_TIME GetDuration() = 0;
  // Whether the first video sequence header has gone out since the probe.
  virtual BOOL IsVideoHeaderDelivered() = 0;

  // The recording's timeline, for a parser that keeps one (clocks that jump
  // make segments). Without one, byte offsets mean nothing to the parser and
  // every time stamp counts from the first, as FindTimeStamp reads it.

  // The file offset of the first byte of the next ParseBuffer call;
  // bDiscontinuity when it does not continue the bytes of the last call.
  virtual void SetInputOffset(LONGLONG llOffset, BOOL bDiscontinuity) {
    (void)llOffset;
    (void)bDiscontinuity;
  }
  // FindTimeStamp on a window whose first byte lies at file offset llOffset,
  // with the time on the timeline.
  virtual BOOL FindTimeStampAt(LONGLONG llOffset, const BYTE* pData, LONG cbData, LONG* pcbConsumed,
                               REFERENCE_TIME* prtTime) {
    (void)llOffset;
    return FindTimeStamp(pData, cbData, pcbConsumed, prtTime);
  }
  // Whether the clock in a window at llOffset of a part not yet read is
  // where the timeline's pace puts it (TRUE also when nothing can be said).
  virtual BOOL WindowOnPace(LONGLONG llOffset, const BYTE* pData, LONG cbData) {
    (void)llOffset;
    (void)pData;
    (void)cbData;
    return TRUE;
  }
  // Looks for the pack whose clock jumped in a window at llOffset and adds
  // the segment it begins at *pllJumpAt; TRUE when that segment is new.
  virtual BOOL FindJumpInWindow(LONGLONG llOffset, const BYTE* pData, LONG cbData, LONGLONG* pllJumpAt) {
    (void)llOffset;
    (void)pData;
    (void)cbData;
    (void)pllJumpAt;
    return FALSE;
  }
  // The window that begins at the start of a segment FindJumpInWindow
  // added: its first stamps are the segment's.
  virtual void NoteSegmentStart(LONGLONG llOffset, const BYTE* pData, LONG cbData) {
    (void)llOffset;
    (void)pData;
    (void)cbData;
  }
  // The byte range [*pllFrom, *pllTo) of the segment that holds time rt on
  // the timeline; *pllTo is -1 for the last segment known (it runs to the
  // end of the data so far).
  virtual void SegmentForTime(REFERENCE_TIME rt, LONGLONG* pllFrom, LONGLONG* pllTo) {
    (void)rt;
    *pllFrom = 0;
    *pllTo = -1;
  }

  // After the probe: how many bytes from the start of the input the parser
  // wants to look at before the streams it met there are complete (a
  // stream whose type comes from a header the window did not hold); 0 when
  // it wants none. The framework then calls ProbeFurther as the input
  // holds more, until it says it is done.
  virtual LONGLONG ProbeExtension() const { return 0; }
  // Reads on, through the probe's byte source, up to byte llUpTo (at most
  // what ProbeExtension said) of an input that holds that much now; TRUE in
  // *pbDone once it wants no more (found, or the bound reached). The
  // probe's verdict as it stands now (as Probe's: S_OK, or
  // VFW_E_TYPE_NOT_ACCEPTED), or a failed read's result, unchanged.
  virtual HRESULT ProbeFurther(CByteSource* pSource, LONGLONG llUpTo, BOOL* pbDone) {
    (void)pSource;
    (void)llUpTo;
    *pbDone = TRUE;
    return S_OK;
  }
  // ParseBuffer on the last bytes of a finished input: nothing follows
  // them, so a packet they cut short goes out with what there is of it.
  virtual HRESULT ParseLast(const BYTE* pData, LONG cbData, LONG* pcbConsumed) {
    return ParseBuffer(pData, cbData, pcbConsumed);
  }
  // The framework owns the parser and destroys it through this interface.
  virtual ~CBaseParser() = default;

 protected:
  CPinFactory* m_pPinFactory;  // the filter's pin factory; not owned
};
