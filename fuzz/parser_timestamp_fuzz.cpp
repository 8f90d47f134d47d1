// FindTimeStamp over the fuzzer's bytes, resumed from each consumed count
// the way the seek search walks a window; then the timeline's view of the
// same bytes as the seek's windows at offsets beyond the probe: the pace
// check, the search for a jump, a segment's start and the timed search.
#include "fuzz/parser_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor_fuzz::ProbedParser probed(data, size);
  const std::vector<BYTE> window(data, data + size);
  const BYTE* p = window.data();
  LONG n = LONG(window.size());
  while (n > 0) {
    LONG consumed = -1;
    REFERENCE_TIME t = 0;
    const BOOL found = probed.parser.FindTimeStamp(p, n, &consumed, &t);
    qor_fuzz::Check(consumed >= 0 && consumed <= n);
    // A found stamp ends a packet, which is at least 9 bytes long.
    qor_fuzz::Check(!found || consumed >= 9);
    if (consumed == 0) break;
    p += consumed;
    n -= consumed;
  }
  // Windows of the unread part, as the seek reads them: whatever they hold,
  // the timeline keeps its first segment at byte 0, the segments in file
  // order, and every time the search reads lies on it.
  const LONGLONG kFar = LONGLONG(1) << 30;
  for (LONGLONG at : {LONGLONG(size), kFar, kFar * 3}) {
    (void)probed.parser.WindowOnPace(at, window.data(), LONG(window.size()));
    LONGLONG jumpAt = -1;
    if (probed.parser.FindJumpInWindow(at, window.data(), LONG(window.size()), &jumpAt)) {
      qor_fuzz::Check(jumpAt >= at && jumpAt < at + LONGLONG(size));
      probed.parser.NoteSegmentStart(jumpAt, window.data() + (jumpAt - at), LONG(at + LONGLONG(size) - jumpAt));
    }
    LONG consumed = -1;
    REFERENCE_TIME t = 0;
    (void)probed.parser.FindTimeStampAt(at, window.data(), LONG(window.size()), &consumed, &t);
    qor_fuzz::Check(consumed >= 0 && consumed <= LONG(window.size()));
  }
  const std::vector<TimelineSegment> segments = probed.parser.Timeline().Segments();
  qor_fuzz::Check(!segments.empty() && segments[0].llStart == 0 && segments[0].rtStart == 0);
  for (size_t k = 1; k < segments.size(); ++k) qor_fuzz::Check(segments[k].llStart > segments[k - 1].llStart);
  // Nothing is delivered by the search.
  for (size_t i = 0; i < probed.factory.PinCount(); ++i) {
    qor_fuzz::Check(probed.factory.Pin(i)->SampleCount() == 0);
  }
  return 0;
}
