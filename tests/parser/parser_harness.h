// A parser wired to a recording pin factory, with helpers to probe bytes
// and to read back what the pins were offered.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "parser/mpeg_ps_parser.h"
#include "tests/support/ps_builder.h"
#include "tests/support/recording_pin_factory.h"
#include "tests/support/test_byte_source.h"

namespace qor_test {

// Exposes the parser's detectors and stream creation to the tests.
class CTestableParser : public CMpegPsParser {
 public:
  using CMpegPsParser::CMpegPsParser;
  using CMpegPsParser::CreateAc3Stream;
  using CMpegPsParser::CreateLpcmStream;
  using CMpegPsParser::CreateMpegAudioStream;
  using CMpegPsParser::CreateStream;
  using CMpegPsParser::CreateSubpictureStream;
  using CMpegPsParser::CreateVideoStream;
  using CMpegPsParser::DiscoverPrivateStream;
};

struct ParserHarness {
  CRecordingPinFactory factory;
  std::unique_ptr<CTestableParser> parser = std::make_unique<CTestableParser>(&factory);

  HRESULT Probe(const Bytes& bytes) {
    CTestByteSource source(bytes);
    return parser->Probe(&source);
  }
  // Parses everything in one call; returns the consumed count.
  LONG ParseAll(const Bytes& bytes) {
    LONG consumed = -1;
    EXPECT_EQ(S_OK, parser->ParseBuffer(bytes.data(), LONG(bytes.size()), &consumed));
    return consumed;
  }
  CRecordingStreamSink* Pin(const wchar_t* name) const { return factory.Find(name); }
  // The records of one stream id's chain, head first.
  std::vector<const CParserStream*> Chain(BYTE streamId) const {
    std::vector<const CParserStream*> out;
    for (const CParserStream* p = parser->Streams().Head(streamId); p != nullptr; p = p->m_pNext) {
      out.push_back(p);
    }
    return out;
  }
};

// The offered type's format block reinterpreted as T (after a size check).
template <typename T>
T FormatAs(const CMediaType& mt) {
  T out;
  std::memset(&out, 0, sizeof(out));
  EXPECT_GE(mt.cbFormat, sizeof(T));
  if (mt.cbFormat >= sizeof(T)) std::memcpy(&out, mt.pbFormat, sizeof(T));
  return out;
}

// A stream the probe accepts on its own: pack, a video stream id in a
// system header and one stamped packet, padded past the 140-byte tail.
inline Bytes AcceptedPrefix(uint64_t pts = 1000) {
  return Concat({PackHeader(), SystemHeader({0xE0}), PesPacket(0xE0, VideoPictureData(64), pts)});
}

// Padding that carries the last interesting packet out of the probe's tail.
inline Bytes Tail() { return Concat({PaddingPacket(200), ProgramEnd()}); }

}  // namespace qor_test
