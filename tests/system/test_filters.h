// Small filters for driving the graph and the sink in tests: a push source
// with one output and a pass-through with an input and an output. Each logs
// its state changes into a shared journal so tests can check their order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform.h"
#include "platform/base/auto_lock.h"
#include "platform/base/base_filter.h"
#include "platform/base/base_input_pin.h"
#include "platform/base/base_output_pin.h"
#include "platform/base/media_type.h"

// State changes of the test filters, in call order: "name:Pause" and so on.
class StateJournal {
 public:
  static StateJournal& Get() {
    static StateJournal journal;
    return journal;
  }
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> entries;
    entries.swap(m_entries);
    return entries;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_entries;
};

inline CMediaType MakeType(const GUID& major, const GUID& sub) {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&major);
  mt.SetSubtype(&sub);
  return mt;
}

// A filter that journals its state changes and can be told to fail Pause.
class JournalFilter : public CBaseFilter {
 public:
  JournalFilter(const char* name, const CLSID& clsid)
      : CBaseFilter(NAME("Journal filter"), nullptr, &m_lock, clsid), m_name(name) {}

  STDMETHODIMP Stop() override {
    StateJournal::Get().Add(m_name + ":Stop");
    return CBaseFilter::Stop();
  }
  STDMETHODIMP Pause() override {
    StateJournal::Get().Add(m_name + ":Pause");
    if (FAILED(m_hrPause)) return m_hrPause;
    return CBaseFilter::Pause();
  }
  STDMETHODIMP Run(REFERENCE_TIME tStart) override {
    StateJournal::Get().Add(m_name + ":Run");
    return CBaseFilter::Run(tStart);
  }
  void FailPause(HRESULT hr) { m_hrPause = hr; }
  ULONG Refs() { return static_cast<ULONG>(m_cRef.load()); }
  CCritSec* Lock() { return &m_lock; }

 protected:
  CCritSec m_lock;
  std::string m_name;
  HRESULT m_hrPause = S_OK;
};

// An output that pushes samples from its own allocator (2 buffers of 4096
// bytes unless told otherwise) into the peer's IMemInputPin.
class PushOutputPin : public CBaseOutputPin {
 public:
  PushOutputPin(CBaseFilter* pFilter, CCritSec* pLock, const CMediaType& mt, LPCWSTR name = L"Out")
      : CBaseOutputPin(NAME("Push output"), pFilter, pLock, &m_hr, name), m_mtOffered(mt) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return *pmt->Type() == *m_mtOffered.Type() && *pmt->Subtype() == *m_mtOffered.Subtype() ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_mtOffered);
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES request = {m_cBuffers, 4096, 1, 0}, actual = {};
    return pAlloc->SetProperties(&request, &actual);
  }
  // Delivers a copy of the bytes, stamped with the times.
  HRESULT PushBytes(const BYTE* pData, LONG cb, REFERENCE_TIME tStart, REFERENCE_TIME tStop) {
    IMediaSample* pSample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    for (LONG i = 0; i < cb; ++i) p[i] = pData[i];
    pSample->SetActualDataLength(cb);
    pSample->SetTime(&tStart, &tStop);
    hr = Deliver(pSample);
    pSample->Release();
    return hr;
  }
  // Fills a buffer with `fill`, stamps it, and delivers it.
  HRESULT Push(LONG cb, BYTE fill, REFERENCE_TIME* pStart = nullptr, REFERENCE_TIME* pStop = nullptr,
               BOOL bSync = FALSE, BOOL bDiscontinuity = FALSE, BOOL bPreroll = FALSE) {
    IMediaSample* pSample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    for (LONG i = 0; i < cb; ++i) p[i] = static_cast<BYTE>(fill + i);
    pSample->SetActualDataLength(cb);
    if (pStart) pSample->SetTime(pStart, pStop);
    pSample->SetSyncPoint(bSync);
    pSample->SetDiscontinuity(bDiscontinuity);
    pSample->SetPreroll(bPreroll);
    hr = Deliver(pSample);
    pSample->Release();
    return hr;
  }
  IMemInputPin* PeerInput() { return m_pInputPin; }
  LONG m_cBuffers = 2;

 private:
  HRESULT m_hr = S_OK;
  CMediaType m_mtOffered;
};

class PushSource : public JournalFilter {
 public:
  PushSource(const char* name, const CMediaType& mt) : JournalFilter(name, GUID_NULL), m_pin(this, &m_lock, mt) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  PushOutputPin& Out() { return m_pin; }

 private:
  PushOutputPin m_pin;
};

// An input that accepts everything and does nothing with samples.
class NullInputPin : public CBaseInputPin {
 public:
  NullInputPin(CBaseFilter* pFilter, CCritSec* pLock) : CBaseInputPin(NAME("Null input"), pFilter, pLock, &m_hr, L"In") {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }

 private:
  HRESULT m_hr = S_OK;
};

// Input and output, for chains of three or more filters.
class PassThrough : public JournalFilter {
 public:
  PassThrough(const char* name, const CMediaType& mt)
      : JournalFilter(name, GUID_NULL), m_in(this, &m_lock), m_out(this, &m_lock, mt) {}
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(&m_in) : n == 1 ? &m_out : nullptr; }
  NullInputPin& In() { return m_in; }
  PushOutputPin& Out() { return m_out; }

 private:
  NullInputPin m_in;
  PushOutputPin m_out;
};

// Creates a test filter with one reference held by the caller.
template <class T, class... Args>
T* NewFilter(Args&&... args) {
  T* pFilter = new T(std::forward<Args>(args)...);
  pFilter->AddRef();
  return pFilter;
}
