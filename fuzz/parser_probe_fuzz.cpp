// The probe over arbitrary bytes, and every detector over a payload held in
// a buffer of exactly its size, so a read past the payload is caught.
#include <cstring>

#include "fuzz/parser_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor_fuzz::ProbedParser probed(data, size);
  CMpegPsParser& parser = probed.parser;
  qor_fuzz::Check(parser.GetDuration() > 0);
  parser.UpdateDeliveryModes();
  BYTE ac3 = 0, lpcm = 0, sub = 0;
  parser.GetSelectedSubstreams(&ac3, &lpcm, &sub);

  // Each detector on its own parser, so one's record does not hide another.
  const std::vector<BYTE> payload(data, data + size);
  const LONG cb = LONG(size);
  {
    qor_test::CRecordingPinFactory factory;
    qor_fuzz::CFuzzParser p(&factory);
    p.CreateVideoStream(0xE0, payload.data(), cb);
    p.CreateMpegAudioStream(0xC0, payload.data(), cb);
    p.CreateAc3Stream(0xBD, payload.data(), cb);
  }
  {
    qor_test::CRecordingPinFactory factory;
    qor_fuzz::CFuzzParser p(&factory);
    p.CreateLpcmStream(0xBD, payload.data(), cb);
    p.CreateSubpictureStream(0xBD, payload.data(), cb);
  }
  return 0;
}
