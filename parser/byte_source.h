// CByteSource: the plain byte source the parser reads the start of the input
// through. The framework implements it over its asynchronous reader; tests
// implement it over memory. The parser never touches files itself.
#pragma once

#include "platform.h"

class CByteSource {
 public:
  // The input's total length in bytes. S_OK when the length is exact; any
  // other success code means it is only an estimate.
  virtual HRESULT Length(LONGLONG* pTotal) = 0;
  // Moves the position of the next read.
  virtual HRESULT Seek(LONGLONG llPosition) = 0;
  // Reads cb bytes at the position and advances it by cb. Only S_OK means
  // that all of them were read.
  virtual HRESULT Read(BYTE* pBuffer, LONG cb) = 0;

 protected:
  // Byte sources are plain locals of their users, never deleted through
  // this interface.
  ~CByteSource() = default;
};
