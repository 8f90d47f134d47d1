// The splitter's data path over the fuzzer's bytes: the first bytes choose
// how downstream keeps and returns output samples, how the pins connect,
// which buffers are short, and where flushes restart the reader and jumps
// move it; the rest is a program stream, repeated to a chosen number of full
// input buffers. Every buffer goes through the filter's own step
// (CSplitterDataPath: the input allocator's pending run, its wrap and the
// closing of a short buffer's gap, the parser, zero-copy output samples) on
// one thread (CFuzzDataPath), and the run must deliver exactly what the same
// parser delivers over a flat copy of the stream fed in the same steps: the
// same pins, the same payloads at the same offsets with the same times, and
// the same consumed counts. Every input buffer must come back at the end and
// no allocator may outlive the run.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/splitter_fuzz_common.h"
#include "fuzz/splitter_fuzz_data_path.h"
#include "parser/mpeg_ps_parser.h"
#include "fuzz/splitter_fuzz_reference_pins.h"
#include "platform/base/unknown.h"

namespace {

using qor_fuzz::Require;
using qor_fuzz::SplitterKnobs;

// The plain run: the parser over the flat stream, the unconsumed bytes
// presented again with the next bytes, in the data path's steps (each of
// the length that buffer carried; after a flush or a jump, only what was
// read since), each placed at its file offset as the reader's media times
// place the data path's.
struct ReferenceSplit {
  explicit ReferenceSplit(const std::vector<BYTE>& stream) : pins(stream.data()) {}
  bool bProbed = false;                  // the probe accepted the stream
  qor_fuzz::CFuzzReferencePins pins;     // what each pin received
  std::vector<LONG> consumed;            // per ParseBuffer call
};

void SplitFlat(const SplitterKnobs& knobs, const std::vector<BYTE>& stream,
               const std::vector<qor_fuzz::FeedStep>& steps, ReferenceSplit* pOut) {
  CMpegPsParser parser(&pOut->pins);
  qor_test::CTestByteSource source = qor_fuzz::StreamSource(stream);
  pOut->bProbed = SUCCEEDED(parser.Probe(&source));
  if (!pOut->bProbed) return;
  qor_fuzz::AddForcedStreams(knobs, &parser);
  for (size_t i = 0; i < pOut->pins.PinCount(); ++i) qor_fuzz::ConnectPin(knobs, i, pOut->pins.Pin(i));
  parser.UpdateDeliveryModes();
  size_t offset = 0;
  size_t available = 0;
  for (const qor_fuzz::FeedStep& step : steps) {
    const size_t at = size_t(step.llOffset);
    Require(step.cb > 0 && at + size_t(step.cb) <= stream.size(), "a step outside the stream");
    if (step.bResetModes) parser.UpdateDeliveryModes();
    if (step.bDropPending) {
      // The pending bytes were dropped; the run starts again at `at`.
      offset = at;
    } else {
      Require(at == available, "the steps skip bytes without a flush or a jump");
    }
    available = at + size_t(step.cb);
    parser.SetInputOffset(LONGLONG(offset), step.bDropPending ? TRUE : FALSE);
    LONG consumed = -1;
    parser.ParseBuffer(stream.data() + offset, LONG(available - offset), &consumed);
    Require(consumed >= 0 && size_t(consumed) <= available - offset, "the reference consumed too much");
    pOut->consumed.push_back(consumed);
    offset += size_t(consumed);
  }
}

void Compare(const qor_fuzz::CFuzzDataPath& path, const ReferenceSplit& ref) {
  Require(path.Consumed() == ref.consumed, "ParseBuffer consumed other counts than over the flat stream");
  const qor_fuzz::CFuzzPinFactory& pins = path.Pins();
  Require(pins.PinCount() == ref.pins.PinCount(), "another number of pins than over the flat stream");
  for (size_t i = 0; i < pins.PinCount(); ++i) {
    const qor_fuzz::CFuzzOutputSink* pPin = pins.Pin(i);
    const qor_fuzz::CFuzzReferencePins::CPin* pRef = ref.pins.Pin(i);
    Require(pPin->Name() == pRef->Name(), "a pin has another name than over the flat stream");
    const std::vector<qor_fuzz::Delivery>& got = pPin->Deliveries();
    const std::vector<qor_fuzz::Delivery>& want = pRef->Deliveries();
    Require(got.size() == want.size(), "a pin got another number of samples than over the flat stream");
    for (size_t j = 0; j < want.size(); ++j) {
      // Both lie in the same stream, so the same offset and length are the
      // same bytes (the data path's were checked against the stream).
      Require(got[j].llOffset == want[j].llOffset && got[j].cb == want[j].cb,
              "a payload comes from another offset than over the flat stream");
      Require(got[j].bTimeValid == want[j].bTimeValid && (!want[j].bTimeValid || got[j].rtTime == want[j].rtTime),
              "a payload's time differs from the one over the flat stream");
      Require(got[j].bDiscontinuity == want[j].bDiscontinuity,
              "a payload's discontinuity differs from the one over the flat stream");
    }
  }
}

// One line per run: what it went through.
void Trace(const qor_fuzz::CFuzzDataPath& path, bool bConnected) {
  const qor_fuzz::DataPathStats& s = path.Stats();
  size_t cSamples = 0;
  size_t cJumps = 0;
  for (size_t i = 0; i < path.Pins().PinCount(); ++i) {
    for (const qor_fuzz::Delivery& d : path.Pins().Pin(i)->Deliveries()) cJumps += d.bDiscontinuity ? 1 : 0;
    cSamples += path.Pins().Pin(i)->SampleCount();
  }
  std::fprintf(stderr,
               "splitter data path: %s, %zu pins, %zu samples (%zu after a clock jump), %u buffers (%u short, %u continued a short one's buffer), "
               "%u wraps (%u of a short buffer, longest tail %ld), %u forced releases, at most %zu kept, "
               "%u flushes (most dropped %ld), %u jumps (most dropped %ld)%s\n",
               bConnected ? "probed" : "refused", path.Pins().PinCount(), cSamples, cJumps, s.cBuffers, s.cShort,
               s.cContinued, s.cWraps, s.cShortWraps, long(s.cbLongestTail), s.cForced, s.cMostKept, s.cFlushes,
               long(s.cbLongestDropped), s.cJumps, long(s.cbLongestJumped),
               path.StoppedAtTail() ? ", stopped at a tail" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SplitterKnobs knobs = SplitterKnobs::Read(data, size);
  // Kept from one input to the next: a fresh stream of megabytes would cost
  // each input its pages again.
  static std::vector<BYTE> stream;
  qor_fuzz::MakeSplitterStream(data, size, knobs.cBuffers, &stream);
  const LONG cObjectsBefore = CBaseObject::ObjectsActive();
  {
    qor_fuzz::CFuzzDataPath path(knobs, stream);
    const bool bConnected = path.Connect();
    if (bConnected) path.Stream();
    path.Finish();

    ReferenceSplit ref(stream);
    SplitFlat(knobs, stream, path.Steps(), &ref);
    Require(ref.bProbed == bConnected, "the probe decided otherwise over the flat stream");
    // A tail that cannot move ends streaming; the reference ran the same
    // calls, so everything up to that point still has to agree.
    Compare(path, ref);
    if (std::getenv("QOR_SPLITTER_FUZZ_TRACE") != nullptr) Trace(path, bConnected);
  }
  Require(CBaseObject::ObjectsActive() == cObjectsBefore, "an allocator outlived the run");
  return 0;
}
