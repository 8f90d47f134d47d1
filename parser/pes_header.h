// Reading the header of one PES packet of a program stream.
#pragma once

#include "mpeg/pes_packet.h"
#include "platform.h"

// What one PES packet header says.
struct PesHeaderInfo {
  DWORD cbHeader;    // bytes from the start code to the first payload byte
  DWORD cbPacket;    // the whole packet: 6-byte start code and length, then the rest
  BOOL bPtsPresent;  // the packet carries a valid PTS
  ULONGLONG pts;     // 33-bit presentation time stamp, 90 kHz ticks; 0 when absent
};

// Results of ParsePesHeader besides a packet length.
constexpr DWORD PES_NEED_MORE = 0;
constexpr DWORD PES_INVALID = 4;

// Whether the four bytes at p are a PES start code 00 00 01 BC..FF; which
// stream ids have no optional header.
using mpeg::IsPesStartCode;
using mpeg::PesHasNoOptionalHeader;

// What must be there before a packet counts as complete.
enum PesCompleteness {
  PES_WITH_SUCCESSOR,  // the packet and the 4 bytes after it: the next start code is known
  PES_PACKET_ONLY,     // the packet's own bytes: the newest packet of a recording being written
  PES_CUT_AT_END,      // the bytes there are: the input ends, a packet it cuts ends with it
};

// Reads the header at p (from its start code) with cb bytes available, in
// either form: an MPEG-2 PES header, or an MPEG-1 system stream's packet
// header (stuffing, STD buffer, PTS or PTS and DTS); only the PTS is kept.
// Returns PES_NEED_MORE until the packet (and, by `complete`, the 4 bytes
// after it) is present, PES_INVALID for a packet too short for its optional
// header, and otherwise the packet length (with PES_CUT_AT_END, the length
// of what there is of a packet cut by the end of the bytes, its header read
// as far as those bytes hold it). The header length may exceed the
// packet length in a damaged stream; callers must check before cutting a
// payload.
DWORD ParsePesHeader(const BYTE* p, LONG cb, PesHeaderInfo* pInfo, PesCompleteness complete = PES_WITH_SUCCESSOR);
