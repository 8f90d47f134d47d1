// Test doubles over the pin base classes: a filter that holds a list of
// pins, and input/output pins that offer chosen types, fail at a chosen step
// of the connection protocol, and log the calls they receive.
#pragma once

#include <string>
#include <vector>

#include "media_guids.h"
#include "platform/base/base_filter.h"
#include "platform/base/base_input_pin.h"
#include "platform/base/base_output_pin.h"

namespace pintest {

QOR_DEFINE_GUID(CLSID_TestFilter, 0x5b0c1f7e, 0x2d41, 0x4c1a, 0x9e, 0x57, 0x1f, 0x3a, 0x6b, 0x20, 0x44, 0x91);
QOR_DEFINE_GUID(MEDIATYPE_TestA, 0x0a1e7c52, 0x8f5b, 0x4c61, 0xa0, 0x3d, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01);
QOR_DEFINE_GUID(MEDIATYPE_TestB, 0x0a1e7c52, 0x8f5b, 0x4c61, 0xa0, 0x3d, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02);
QOR_DEFINE_GUID(SUBTYPE_TestX, 0x0a1e7c52, 0x8f5b, 0x4c61, 0xa0, 0x3d, 0x11, 0x22, 0x33, 0x44, 0x55, 0x11);
QOR_DEFINE_GUID(FORMAT_Test, 0x0a1e7c52, 0x8f5b, 0x4c61, 0xa0, 0x3d, 0x11, 0x22, 0x33, 0x44, 0x55, 0x21);

// A complete type: major, subtype, format type and a small format block.
inline CMediaType MakeType(const GUID& major, BYTE formatByte = 0) {
  CMediaType mt(&major);
  mt.SetSubtype(&SUBTYPE_TestX);
  mt.SetFormatType(&FORMAT_Test);
  BYTE block[4] = {formatByte, 1, 2, 3};
  mt.SetFormat(block, sizeof(block));
  return mt;
}

// The step at which a test pin fails (or refuses) during a connection.
enum class FailAt { kNone, kCheckConnect, kCheckMediaType, kSetMediaType, kCompleteConnect };

// Call log shared by a filter and its pins, in call order.
using CallLog = std::vector<std::string>;

class TestFilter : public CBaseFilter {
 public:
  TestFilter() : CBaseFilter(NAME("test filter"), nullptr, &m_lock, CLSID_TestFilter) {}
  ~TestFilter() override {
    for (CBasePin* p : m_pins) delete p;
    if (destroyed) *destroyed = true;
  }
  int GetPinCount() override { return static_cast<int>(m_pins.size()); }
  CBasePin* GetPin(int n) override {
    return n >= 0 && n < GetPinCount() ? m_pins[static_cast<size_t>(n)] : nullptr;
  }
  // The filter owns pins added here and deletes them.
  void AddPin(CBasePin* pin) {
    m_pins.push_back(pin);
    IncrementPinVersion();
  }
  LONG RefCount() const { return m_cRef.load(); }
  CCritSec* Lock() { return &m_lock; }

  CallLog log;
  bool* destroyed = nullptr;  // set when the filter is destroyed, if given

 private:
  CCritSec m_lock;
  std::vector<CBasePin*> m_pins;
};

// Shared behaviour of the two test pins.
template <class Base>
class LoggingPin : public Base {
 public:
  LoggingPin(TestFilter* filter, LPCWSTR name, std::string tag)
      : Base(NAME("test pin"), filter, filter->Lock(), &m_hrCtor, name), m_filter(filter), m_tag(std::move(tag)) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    Log("CheckMediaType");
    if (failAt == FailAt::kCheckMediaType) return refusal;
    for (const CMediaType& t : accepted)
      if (t == *pmt) return S_OK;
    return acceptAny ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition < 0 || iPosition >= static_cast<int>(offered.size())) return VFW_S_NO_MORE_ITEMS;
    *pMediaType = offered[static_cast<size_t>(iPosition)];
    return S_OK;
  }
  HRESULT CheckConnect(IPin* pPin) override {
    Log("CheckConnect");
    if (failAt == FailAt::kCheckConnect) return E_FAIL;
    return Base::CheckConnect(pPin);
  }
  HRESULT SetMediaType(const CMediaType* pmt) override {
    Log("SetMediaType");
    if (failAt == FailAt::kSetMediaType) return E_OUTOFMEMORY;
    return Base::SetMediaType(pmt);
  }
  HRESULT CompleteConnect(IPin* pPin) override {
    Log("CompleteConnect");
    if (failAt == FailAt::kCompleteConnect) return E_ABORT;
    return Base::CompleteConnect(pPin);
  }
  HRESULT BreakConnect() override {
    Log("BreakConnect");
    return Base::BreakConnect();
  }
  HRESULT Active() override {
    Log("Active");
    return activeResult != S_OK ? activeResult : Base::Active();
  }
  HRESULT Inactive() override {
    Log("Inactive");
    return Base::Inactive();
  }
  HRESULT Run(REFERENCE_TIME t) override {
    Log("Run");
    return Base::Run(t);
  }

  void Log(const char* what) { m_filter->log.push_back(m_tag + "." + what); }

  std::vector<CMediaType> offered;   // what GetMediaType lists
  std::vector<CMediaType> accepted;  // what CheckMediaType accepts
  bool acceptAny = false;            // CheckMediaType accepts everything
  FailAt failAt = FailAt::kNone;     // where a connection fails
  HRESULT refusal = S_FALSE;         // CheckMediaType's answer when failing there
  HRESULT activeResult = S_OK;       // what Active answers
  HRESULT m_hrCtor = S_OK;

 protected:
  TestFilter* m_filter;
  std::string m_tag;
};

class TestOutputPin : public LoggingPin<CBaseOutputPin> {
 public:
  TestOutputPin(TestFilter* filter, LPCWSTR name = L"Out") : LoggingPin(filter, name, "out") {}
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* request) override {
    Log("DecideBufferSize");
    ALLOCATOR_PROPERTIES want = props;
    if (request->cbAlign > want.cbAlign) want.cbAlign = request->cbAlign;
    ALLOCATOR_PROPERTIES actual;
    return pAlloc->SetProperties(&want, &actual);
  }
  IMemAllocator* Allocator() const { return m_pAllocator; }
  IMemInputPin* PeerInput() const { return m_pInputPin; }

  ALLOCATOR_PROPERTIES props{2, 64, 1, 0};  // what DecideBufferSize asks for
};

class TestInputPin : public LoggingPin<CBaseInputPin> {
 public:
  TestInputPin(TestFilter* filter, LPCWSTR name = L"In") : LoggingPin(filter, name, "in") {}
  IMemAllocator* Allocator() const { return m_pAllocator; }
  const AM_SAMPLE2_PROPERTIES& SampleProps() const { return m_SampleProps; }
  void SetRunTimeError() { m_bRunTimeError = TRUE; }
};

// Two test filters joined by an output pin and an input pin of the given
// classes, as the pin fixtures need them: Build() in SetUp, Tear() in
// TearDown (stops both filters, disconnects, releases).
template <class OutPin, class InPin>
struct PinPair {
  void Build() {
    up = new TestFilter();
    down = new TestFilter();
    up->AddRef();
    down->AddRef();
    out = new OutPin(up);
    in = new InPin(down);
    up->AddPin(out);
    down->AddPin(in);
    out->acceptAny = true;
    in->acceptAny = true;
  }
  void Tear() {
    up->Stop();
    down->Stop();
    out->Disconnect();
    in->Disconnect();
    up->Release();
    down->Release();
  }

  TestFilter* up = nullptr;
  TestFilter* down = nullptr;
  OutPin* out = nullptr;
  InPin* in = nullptr;
};

}  // namespace pintest
