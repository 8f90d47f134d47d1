// CPinFactory: the filter's one-operation factory of output pins, handed to
// the parser at construction.
#pragma once

#include "parser/stream_sink.h"
#include "platform.h"

class CPinFactory {
 public:
  // Creates an output pin named pName, adds it to the filter's pins and
  // returns its sink (borrowed: the pin belongs to the filter).
  virtual HRESULT CreateOutputPin(LPCWSTR pName, CStreamSink** ppSink) = 0;

 protected:
  ~CPinFactory() = default;
};
