// CEntryPointFinder: where a stream may start after a seek, so that the
// file written decodes from its first byte. A seek lands at a packet, and
// a packet's payload may begin in the middle of a picture or an audio
// frame; the finder passes over the bytes of one pin until the first
// place a decoder can start from:
//  - MPEG-2 video: a sequence header (00 00 01 B3);
//  - AC-3, DTS and MPEG audio: a valid frame header followed, one frame on,
//    by another (payloads are full of chance look-alikes); a candidate whose
//    next header lies beyond the sample waits for the next sample;
//  - LPCM and subpictures: the first sample with a time stamp (an LPCM
//    packet, or a subpicture unit, that begins there).
// A header may straddle two samples: the finder keeps the bytes from the
// last place that may still turn out to be the entry (at most a few
// frames) and hands them back with the sample that decides it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum EntryKind {
  ENTRY_ANY = 0,       // no search: every byte is an entry point (whole PES packets, unknown types)
  ENTRY_VIDEO_SEQUENCE,
  ENTRY_AC3_FRAME,
  ENTRY_MPEG_AUDIO_FRAME,
  ENTRY_TIMED_SAMPLE,
  ENTRY_DTS_FRAME,
};

// Where the stream starts within one sample.
struct EntryCut {
  bool found = false;            // the stream starts within this sample (or the bytes kept before it)
  std::vector<uint8_t> prefix;   // bytes of earlier samples to write first (a header's beginning)
  size_t offset = 0;             // then the sample's bytes from here on
  bool keepTime = true;          // the sample's time stamp still belongs to what is written
};

class CEntryPointFinder {
 public:
  explicit CEntryPointFinder(EntryKind kind = ENTRY_ANY) : m_kind(kind) {}

  EntryKind Kind() const { return m_kind; }
  // Starts a new search (after a seek).
  void Arm() {
    m_bArmed = m_kind != ENTRY_ANY;
    m_kept.clear();
  }
  bool Armed() const { return m_bArmed; }
  // Looks at the next sample while armed; once it finds the entry point it
  // disarms itself and every later sample is written whole.
  EntryCut Next(const uint8_t* p, size_t cb, bool bHasTime);

 private:
  // Where in `bytes` the entry point is: *pAt with true; or false, with
  // *pAt where an undecided candidate (or the bytes that may start one)
  // begins, so that the search goes on there.
  bool Find(const std::vector<uint8_t>& bytes, size_t* pAt) const;
  // An audio frame header at b[i] whose next header confirms it: 1; one
  // that is no header or not confirmed: 0; one whose next header lies
  // beyond the bytes: -1.
  int CheckFrame(const std::vector<uint8_t>& b, size_t i) const;

  // A candidate that stays undecided this long is taken (a stream of one
  // frame, or frames of changing size).
  static constexpr size_t kMaxKeptBytes = 16384;

  EntryKind m_kind;             // what to look for
  bool m_bArmed = false;        // looking
  std::vector<uint8_t> m_kept;  // the bytes passed over that the search goes on from
};
