/*
 * Narrows the mpeg reader's result to platform types; on false the caller's struct is left as it
 * was.
 */
#include "parser/pack_header.h"

#include "mpeg/pack_header.h"

bool ReadPackHeader(const BYTE* p, LONG cb, PackHeaderInfo* pInfo) {
  if (cb < 0) return false;
  mpeg::PackHeader header;
  if (!mpeg::ReadPackHeader(p, size_t(cb), &header)) return false;
  pInfo->scr = header.scr;
  pInfo->muxRate = header.muxRate;
  pInfo->cbHeader = LONG(header.cbHeader);
  return true;
}
