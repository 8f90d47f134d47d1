/*
 * Builds synthetic recordings in memory with the end offsets of each packet, and appends them to a
 * file piece by piece while noting when each piece was written. A benchmark later looks up a
 * packet's end offset among those pieces to get its write time, and sums up the resulting
 * latencies as percentiles.
 */
#include "bench/live_recording.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

namespace qor_bench {

namespace {

void AddPacket(LiveRecording* r, uint8_t streamId, const qor_test::Bytes& payload, size_t k) {
  qor_test::Append(&r->bytes, qor_test::PackHeader(uint64_t(k) * r->ticksPerPacket));
  qor_test::Append(&r->bytes, qor_test::PesPacket(streamId, payload, kLiveFirstPts + uint64_t(k) * r->ticksPerPacket));
  // Taken after both appends, so the offset covers the pack header and the PES packet, while
  // payloadEnds sums payload bytes alone.
  r->packetEnds.push_back(r->bytes.size());
  r->payloadEnds.push_back((r->payloadEnds.empty() ? 0 : r->payloadEnds.back()) + payload.size());
}

}  // namespace

LiveRecording AudioLiveRecording(double seconds) {
  LiveRecording r;
  r.ticksPerPacket = 5 * 2160;
  const int cPackets = int(seconds * 90000 / double(r.ticksPerPacket));
  for (int k = 0; k < cPackets; ++k) {
    qor_test::Bytes payload;
    for (int f = 0; f < 5; ++f) qor_test::Append(&payload, qor_test::MpegAudioFrame(0xFF, 0xFD, 0x84, 0x04, 384));
    AddPacket(&r, 0xC0, payload, size_t(k));
  }
  return r;
}

LiveRecording VideoLiveRecording(double seconds, int packsPerPicture) {
  LiveRecording r;
  // The division is whole, so a packsPerPicture that does not divide 3600 shortens the picture; 5
  // gives 720 ticks, hence 1000 packets in 8 s.
  r.ticksPerPacket = 3600 / uint64_t(packsPerPicture);
  const int cPackets = int(seconds * 90000 / double(r.ticksPerPacket));
  const size_t cbPayload = 2048 - 14 - 14;
  for (int k = 0; k < cPackets; ++k) {
    const bool bGop = k % (12 * packsPerPicture) == 0;
    AddPacket(&r, 0xE0, bGop ? qor_test::VideoPayload(cbPayload) : qor_test::VideoPictureData(cbPayload), size_t(k));
  }
  return r;
}

LiveScenario AudioScenario(double seconds) {
  // The pace is scaled by packet size over payload size, 1948 to 1920 bytes, so that the headers
  // do not slow the audio below real time.
  return {"MPEG audio alone, 128 kb/s, 2 KiB pieces", AudioLiveRecording(seconds), 128000 / 8.0 * 1948 / 1920, 2048};
}

LiveScenario VideoScenario(double seconds, int packsPerPicture) {
  return {packsPerPicture >= 20 ? "video 8 Mb/s, 16 KiB pieces" : "video 2 Mb/s, 16 KiB pieces",
          VideoLiveRecording(seconds, packsPerPicture), packsPerPicture * 25 * 2048.0, 16384};
}

WrittenPieces WriteAtPace(const std::function<bool(const uint8_t*, size_t)>& append, const qor_test::Bytes& bytes,
                          size_t cbFrom, double bytesPerSecond, size_t cbPiece) {
  WrittenPieces pieces;
  const LiveClock::time_point start = LiveClock::now();
  const double secondsPerPiece = double(cbPiece) / bytesPerSecond;
  size_t cbWritten = cbFrom;
  for (size_t i = 1; cbWritten < bytes.size(); ++i) {
    // Each deadline counts from the start, not from the previous piece, so a late write does not
    // push back the later ones. At 256000 bytes/s, 16384-byte pieces fall due every 64 ms.
    std::this_thread::sleep_until(start + std::chrono::duration_cast<LiveClock::duration>(
                                              std::chrono::duration<double>(secondsPerPiece * double(i))));
    const size_t cb = std::min(cbPiece, bytes.size() - cbWritten);
    if (!append(bytes.data() + cbWritten, cb)) break;
    cbWritten += cb;
    pieces.emplace_back(cbWritten, LiveClock::now());
  }
  return pieces;
}

bool WrittenAt(const WrittenPieces& pieces, size_t end, LiveClock::time_point* pAt) {
  // Needs the ends in ascending order, as WriteAtPace leaves them. With ends 300 and 400, offset
  // 300 finds the first piece and 301 the second.
  const auto piece = std::lower_bound(pieces.begin(), pieces.end(), end,
                                      [](const auto& a, size_t offset) { return a.first < offset; });
  if (piece == pieces.end()) return false;
  *pAt = piece->second;
  return true;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Adding 0.5 rounds to the nearest index: five values at 0.95 give 4.3, so index 4, the largest.
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace qor_bench
