// The control interface, the delivery-mode refresh and the seek search
// touch the parser while the streaming thread parses. There is no lock, so
// this is run under ThreadSanitizer as well.
#include "tests/parser/parser_harness.h"

#include <atomic>
#include <thread>

namespace qor_test {
namespace {

TEST(ParserThreads, ControlCallsWhileParsing) {
  ParserHarness h;
  // The probe sees video and AC-3 only; LPCM and subpicture records are
  // added by the control thread while the stream is being parsed.
  const Bytes probe = Concat({PackHeader(), PesPacket(0xE0, VideoPayload(300), 90000),
                              PesPacket(0xBD, Concat({DvdAc3Header(0x80), Ac3Frame(0, 30)}), 90000), Tail()});
  ASSERT_EQ(S_OK, h.Probe(probe));
  ASSERT_EQ(2u, h.factory.PinCount());
  h.factory.Pin(0)->SetCountOnly(true);
  h.factory.Pin(1)->SetCountOnly(true);
  const Bytes stream = DvdLikeStream(2 * 1024 * 1024);

  std::atomic<bool> done{false};
  std::atomic<bool> controlDone{false};
  std::thread streaming([&] {
    // At least four passes, and on until the control thread has made its changes.
    for (int pass = 0; pass < 4 || !controlDone; ++pass) {
      size_t offset = 0;
      while (offset + 4 < stream.size()) {
        size_t available = std::min(stream.size() - offset, size_t(65536));
        LONG consumed = 0;
        h.parser->ParseBuffer(stream.data() + offset, LONG(available), &consumed);
        if (consumed == 0) break;
        offset += size_t(consumed);
      }
    }
    done = true;
  });
  std::thread control([&] {
    for (int i = 0; i < 300; ++i) {
      h.parser->SelectSubstream(KIND_AC3, i % 2 ? 0x81 : 0x80);
      h.parser->SelectSubstream(KIND_SUBPICTURE, i % 3 ? 0x20 : 255);
      BYTE a, l, s;
      h.parser->GetSelectedSubstreams(&a, &l, &s);
      h.parser->SetAudioFlag(BYTE(i));
      if (i == 50) h.parser->AddPrivateStream(KIND_LPCM, 2, 48);
      if (i == 100) h.parser->AddPrivateStream(KIND_SUBPICTURE, 0, 0);
      if (i == 150) h.parser->AddPrivateStream(KIND_AC3, 6, 48);  // exists already: nothing
      std::this_thread::yield();
    }
    // The stream carries AC-3 0x80 only: leave it selected, so that the
    // last passes deliver AC-3 even when this thread finished before the
    // streaming thread met its first AC-3 packet.
    h.parser->SelectSubstream(KIND_AC3, 0x80);
    controlDone = true;
  });
  std::thread modes([&] {
    int i = 0;
    while (!done) {
      for (size_t p = 0; p < h.factory.PinCount(); ++p) {
        h.factory.Pin(p)->SetCountOnly(true);
        h.factory.Pin(p)->SetConnectionMajorType(i % 2 ? MEDIATYPE_MPEG2_PES : MEDIATYPE_Audio);
      }
      h.parser->UpdateDeliveryModes();
      ++i;
      std::this_thread::yield();
    }
  });
  std::thread seeking([&] {
    size_t found = 0;
    // At least one pass, even when the streaming thread is done before this
    // thread first runs.
    do {
      for (size_t offset = 0; offset + 65536 < stream.size(); offset += 300000) {
        LONG consumed = 0;
        REFERENCE_TIME t = 0;
        if (h.parser->FindTimeStamp(stream.data() + offset, 65536, &consumed, &t)) ++found;
      }
      h.parser->IsVideoHeaderDelivered();
    } while (!done);
    EXPECT_GT(found, 0u);
  });
  streaming.join();
  control.join();
  modes.join();
  seeking.join();

  EXPECT_EQ(4u, h.factory.PinCount());
  // The modes thread may have kept video in whole-packet mode through every
  // pass, and whole packets do not count as a delivered header: one more
  // pass with payload delivery settles it.
  for (size_t p = 0; p < h.factory.PinCount(); ++p) h.factory.Pin(p)->SetConnectionMajorType(MEDIATYPE_Video);
  h.parser->UpdateDeliveryModes();
  for (size_t offset = 0; offset + 4 < stream.size();) {
    LONG consumed = 0;
    h.parser->ParseBuffer(stream.data() + offset, LONG(std::min(stream.size() - offset, size_t(65536))), &consumed);
    if (consumed == 0) break;
    offset += size_t(consumed);
  }
  EXPECT_TRUE(h.parser->IsVideoHeaderDelivered());
  for (size_t p = 0; p < 2; ++p) EXPECT_GT(h.factory.Pin(p)->SampleCount(), 0u) << p;
}

}  // namespace
}  // namespace qor_test

namespace qor_test {
namespace {

TEST(ParserThreads, RacingWritersLoseNoRecord) {
  // Several control threads adding records at once: every record made is
  // linked, so every pin the factory made has its record.
  constexpr int kWriters = 8;
  CMediaType mt;
  mt.InitMediaType();
  for (int round = 0; round < 200; ++round) {
    ParserHarness h;
    std::atomic<int> ready{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        ready++;
        while (ready < kWriters) std::this_thread::yield();
        h.parser->CreateStream(0xBD, L"x", mt, 1000 + w, FALSE, TRUE, BYTE(0x40 + w), 1);
      });
    }
    for (auto& t : writers) t.join();
    ASSERT_EQ(size_t(kWriters), h.factory.PinCount());
    ASSERT_EQ(size_t(kWriters), h.Chain(0xBD).size()) << "round " << round;
  }
}

}  // namespace
}  // namespace qor_test
