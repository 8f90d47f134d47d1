// The allocators a payload's sample stands on, as the streaming path holds
// them: an input allocator (CSequentialAllocator) with its first buffer out,
// as the parser holds it, and a CSplitterOutputAllocator over it. A fixture
// for the tests of what makes samples over the input's bytes.
#pragma once

#include <gtest/gtest.h>

#include "splitter/sequential_allocator.h"
#include "splitter/splitter_output_allocator.h"

// References on a COM object, read through AddRef and Release.
inline ULONG References(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

class AllocatorPairTest : public ::testing::Test {
 protected:
  // cBuffers input buffers of cbBuffer bytes.
  void SetUpAllocators(LONG cBuffers, LONG cbBuffer) {
    HRESULT hr = S_OK;
    m_pInput = new CSequentialAllocator(nullptr, &hr);
    m_pInput->AddRef();
    ASSERT_EQ(S_OK, hr);
    ALLOCATOR_PROPERTIES request{cBuffers, cbBuffer, 1, 0}, actual{};
    ASSERT_EQ(S_OK, m_pInput->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, m_pInput->Commit());
    ASSERT_EQ(S_OK, m_pInput->GetBuffer(&m_pInputSample, nullptr, nullptr, 0));
    m_pInputSample->GetPointer(&m_pBytes);
    m_pOutput = new CSplitterOutputAllocator(m_pInput, &hr);
    m_pOutput->AddRef();
    ASSERT_EQ(S_OK, hr);
  }
  void TearDown() override {
    if (m_pOutput) m_pOutput->Release();
    if (m_pInputSample) m_pInputSample->Release();
    if (m_pInput) {
      m_pInput->Decommit();
      m_pInput->Release();
    }
  }

  CSequentialAllocator* m_pInput = nullptr;
  IMediaSample* m_pInputSample = nullptr;  // the buffer the payloads lie in; one reference
  BYTE* m_pBytes = nullptr;                // its data
  CSplitterOutputAllocator* m_pOutput = nullptr;
};
