// What a host may call on an interface it still holds after the object that
// handed it out was released: every method of IPin, as an output pin that
// is not connected answers it, and every method of IMediaSeeking, as an
// output pin's seeking object answers it. The lifetime tests of the
// splitter, the filter and the module run each call on objects held past
// their owners; under ASan a touch of freed memory fails them.
#pragma once

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform.h"
#include "platform/base/com_ref.h"
#include "platform/base/media_type.h"
#include "tests/support/sink_control.h"

namespace qor_test {

template <class T>
struct HeldCall {
  const char* name;                 // the method (and what it is given)
  HRESULT expected;                 // what it must answer
  std::function<HRESULT(T*)> call;  // calls it once and frees what it handed out
};

// The position SetPositions asks for, 3 s.
constexpr REFERENCE_TIME kHeldCallPosition = 30000000;

// The pin's first offered type, in task memory; NULL when it offers none.
inline AM_MEDIA_TYPE* FirstOfferedType(IPin* pPin) {
  CComRef<IEnumMediaTypes> types;
  if (FAILED(pPin->EnumMediaTypes(types.Receive()))) return nullptr;
  AM_MEDIA_TYPE* pmt = nullptr;
  if (types->Next(1, &pmt, nullptr) != S_OK) return nullptr;
  return pmt;
}

// Connects the pin to a new sink of the system's and disconnects both again.
inline HRESULT ConnectToASinkAndBack(IPin* pPin) {
  CComRef<IBaseFilter> sink;
  HRESULT hr = QorCreateSinkFilter(IID_IBaseFilter, sink.ReceiveVoid());
  if (FAILED(hr)) return hr;
  CComRef<IPin> input;
  hr = sink->FindPin(L"Input", input.Receive());
  if (FAILED(hr)) return hr;
  hr = pPin->Connect(input.Get(), nullptr);
  if (SUCCEEDED(hr)) {
    input->Disconnect();
    pPin->Disconnect();
  }
  return hr;
}

// Asks for another interface and lets it go again.
template <class T>
inline HRESULT QueryFor(IUnknown* pUnknown, REFIID riid) {
  CComRef<T> other;
  return pUnknown->QueryInterface(riid, other.ReceiveVoid());
}

// Every IPin method (and the IQualityControl the pin also is) on an output
// pin that is not connected; Connect is tried with a sink of the system's,
// and undone.
inline const std::vector<HeldCall<IPin>>& UnconnectedOutputPinCalls() {
  static const std::vector<HeldCall<IPin>> calls = {
      {"QueryPinInfo", S_OK,
       [](IPin* p) {
         PIN_INFO info{};
         HRESULT hr = p->QueryPinInfo(&info);
         if (info.pFilter) info.pFilter->Release();
         return SUCCEEDED(hr) && info.dir != PINDIR_OUTPUT ? E_UNEXPECTED : hr;
       }},
      {"QueryDirection", S_OK,
       [](IPin* p) {
         PIN_DIRECTION dir = PINDIR_INPUT;
         HRESULT hr = p->QueryDirection(&dir);
         return SUCCEEDED(hr) && dir != PINDIR_OUTPUT ? E_UNEXPECTED : hr;
       }},
      {"QueryId", S_OK,
       [](IPin* p) {
         LPWSTR id = nullptr;
         HRESULT hr = p->QueryId(&id);
         CoTaskMemFree(id);
         return hr;
       }},
      {"ConnectionMediaType", VFW_E_NOT_CONNECTED,
       [](IPin* p) {
         AM_MEDIA_TYPE mt{};
         HRESULT hr = p->ConnectionMediaType(&mt);
         FreeMediaType(mt);
         return hr;
       }},
      {"ConnectedTo", VFW_E_NOT_CONNECTED,
       [](IPin* p) {
         CComRef<IPin> peer;
         return p->ConnectedTo(peer.Receive());
       }},
      {"Disconnect", S_FALSE, [](IPin* p) { return p->Disconnect(); }},
      {"Connect to a sink", S_OK, ConnectToASinkAndBack},
      // An output pin offered to itself: the lock and the filter's state are
      // consulted before the direction refuses it.
      {"ReceiveConnection from itself", VFW_E_INVALID_DIRECTION,
       [](IPin* p) {
         AM_MEDIA_TYPE* pmt = FirstOfferedType(p);
         if (pmt == nullptr) return E_UNEXPECTED;
         HRESULT hr = p->ReceiveConnection(p, pmt);
         DeleteMediaType(pmt);
         return hr;
       }},
      {"QueryAccept of its own type", S_OK,
       [](IPin* p) {
         AM_MEDIA_TYPE* pmt = FirstOfferedType(p);
         if (pmt == nullptr) return E_UNEXPECTED;
         HRESULT hr = p->QueryAccept(pmt);
         DeleteMediaType(pmt);
         return hr;
       }},
      {"EnumMediaTypes", S_OK,
       [](IPin* p) {
         CComRef<IEnumMediaTypes> types;
         HRESULT hr = p->EnumMediaTypes(types.Receive());
         if (FAILED(hr)) return hr;
         AM_MEDIA_TYPE* pmt = nullptr;
         hr = types->Next(1, &pmt, nullptr);
         if (pmt) DeleteMediaType(pmt);
         return hr;
       }},
      {"QueryInternalConnections", E_NOTIMPL,
       [](IPin* p) {
         ULONG n = 0;
         return p->QueryInternalConnections(nullptr, &n);
       }},
      {"EndOfStream", E_UNEXPECTED, [](IPin* p) { return p->EndOfStream(); }},
      {"BeginFlush", E_UNEXPECTED, [](IPin* p) { return p->BeginFlush(); }},
      {"EndFlush", E_UNEXPECTED, [](IPin* p) { return p->EndFlush(); }},
      {"NewSegment", S_OK, [](IPin* p) { return p->NewSegment(0, kHeldCallPosition, 1.0); }},
      {"QueryInterface IUnknown", S_OK, [](IPin* p) { return QueryFor<IUnknown>(p, IID_IUnknown); }},
      {"QueryInterface IPin", S_OK, [](IPin* p) { return QueryFor<IPin>(p, IID_IPin); }},
      {"QueryInterface IMediaSeeking", S_OK,
       [](IPin* p) { return QueryFor<IMediaSeeking>(p, IID_IMediaSeeking); }},
      {"IQualityControl::SetSink and Notify", E_NOTIMPL,
       [](IPin* p) {
         CComRef<IQualityControl> quality;
         HRESULT hr = p->QueryInterface(IID_IQualityControl, quality.ReceiveVoid());
         if (FAILED(hr)) return hr;
         hr = quality->SetSink(nullptr);
         if (FAILED(hr)) return hr;
         return quality->Notify(nullptr, Quality{});
       }},
  };
  return calls;
}

// Every IMediaSeeking method on a pin's seeking object.
inline const std::vector<HeldCall<IMediaSeeking>>& PinSeekingCalls() {
  static const std::vector<HeldCall<IMediaSeeking>> calls = {
      {"GetCapabilities", S_OK,
       [](IMediaSeeking* p) {
         DWORD caps = 0;
         return p->GetCapabilities(&caps);
       }},
      {"CheckCapabilities", S_OK,
       [](IMediaSeeking* p) {
         DWORD caps = AM_SEEKING_CanSeekAbsolute;
         return p->CheckCapabilities(&caps);
       }},
      {"IsFormatSupported", S_OK, [](IMediaSeeking* p) { return p->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME); }},
      {"QueryPreferredFormat", S_OK,
       [](IMediaSeeking* p) {
         GUID format = GUID_NULL;
         return p->QueryPreferredFormat(&format);
       }},
      {"GetTimeFormat", S_OK,
       [](IMediaSeeking* p) {
         GUID format = GUID_NULL;
         return p->GetTimeFormat(&format);
       }},
      {"IsUsingTimeFormat", S_OK, [](IMediaSeeking* p) { return p->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME); }},
      {"SetTimeFormat", S_OK, [](IMediaSeeking* p) { return p->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME); }},
      {"GetDuration", S_OK,
       [](IMediaSeeking* p) {
         LONGLONG duration = 0;
         return p->GetDuration(&duration);
       }},
      {"GetStopPosition", S_OK,
       [](IMediaSeeking* p) {
         LONGLONG stop = 0;
         return p->GetStopPosition(&stop);
       }},
      {"GetCurrentPosition", E_NOTIMPL,
       [](IMediaSeeking* p) {
         LONGLONG current = 0;
         return p->GetCurrentPosition(&current);
       }},
      {"ConvertTimeFormat", S_OK,
       [](IMediaSeeking* p) {
         LONGLONG target = 0;
         return p->ConvertTimeFormat(&target, nullptr, kHeldCallPosition, nullptr);
       }},
      {"SetPositions", S_OK,
       [](IMediaSeeking* p) {
         LONGLONG start = kHeldCallPosition;
         return p->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
       }},
      {"GetPositions", S_OK,
       [](IMediaSeeking* p) {
         LONGLONG current = 0;
         LONGLONG stop = 0;
         return p->GetPositions(&current, &stop);
       }},
      {"GetAvailable", S_OK,
       [](IMediaSeeking* p) {
         LONGLONG earliest = 0;
         LONGLONG latest = 0;
         return p->GetAvailable(&earliest, &latest);
       }},
      {"SetRate", S_OK, [](IMediaSeeking* p) { return p->SetRate(1.0); }},
      {"GetRate", S_OK,
       [](IMediaSeeking* p) {
         double rate = 0;
         return p->GetRate(&rate);
       }},
      {"GetPreroll", S_OK,
       [](IMediaSeeking* p) {
         LONGLONG preroll = 0;
         return p->GetPreroll(&preroll);
       }},
      {"QueryInterface IMediaSeeking", S_OK,
       [](IMediaSeeking* p) { return QueryFor<IMediaSeeking>(p, IID_IMediaSeeking); }},
      // A COM object of its own: it does not lead back to the pin.
      {"QueryInterface IPin", E_NOINTERFACE, [](IMediaSeeking* p) { return QueryFor<IPin>(p, IID_IPin); }},
  };
  return calls;
}

// Runs every call on p; each answer other than the expected one fails the
// current test.
template <class T>
void CallEach(T* p, const std::vector<HeldCall<T>>& calls) {
  for (const HeldCall<T>& c : calls) EXPECT_EQ(c.expected, c.call(p)) << c.name;
}

}  // namespace qor_test
