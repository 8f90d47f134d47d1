// The host's own walk over the PES packets of a program stream in memory,
// for reading streams' first headers (the host links none of the filter's
// code). Pack headers, system headers and stray bytes are passed over; a
// packet is visited once all its bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct PesPacketView {
  uint8_t streamId = 0;            // PES stream id
  const uint8_t* payload = nullptr;  // the bytes after the PES header
  size_t cbPayload = 0;
  bool hasPts = false;
  uint64_t pts = 0;                // 90 kHz, 33 bits
  size_t offset = 0;               // of the packet's start code in the walked bytes
  size_t cbPacket = 0;             // the whole packet
};

// Visits each complete PES packet of [p, p + cb) until visit returns false.
// Returns the offset of the first packet that is not complete (cb when
// every byte was walked, or where the walk was stopped), so that a caller
// reading in pieces can start the next piece there.
size_t WalkPesPackets(const uint8_t* p, size_t cb, const std::function<bool(const PesPacketView&)>& visit);
