// CMediaSample: the properties a sample carries and its reference count.
#include "platform/base/media_sample.h"

#include <gtest/gtest.h>

#include "media_guids.h"
#include "platform/base/base_allocator.h"
#include "platform/base/media_type.h"

namespace {

// An allocator that only records the samples given back to it.
class RecordingAllocator : public CBaseAllocator {
 public:
  RecordingAllocator() : CBaseAllocator(NAME("recording"), nullptr, &m_hr) {}
  // Keeps only the pointer and recycles nothing, so a test can count how often a sample came back.
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override {
    returned.push_back(pBuffer);
    return S_OK;
  }
  void Free() override {}
  std::vector<IMediaSample*> returned;
  HRESULT m_hr = S_OK;
};

class MediaSampleTest : public ::testing::Test {
 protected:
  // The sample is declared last because its constructor takes the addresses of the members above
  // it; they are built before it and destroyed after it.
  RecordingAllocator alloc;
  BYTE buffer[64] = {};
  HRESULT hr = S_OK;
  CMediaSample sample{NAME("s"), &alloc, &hr, buffer, 64};
};

TEST_F(MediaSampleTest, BufferSizeAndActualLength) {
  EXPECT_EQ(S_OK, hr);
  BYTE* p = nullptr;
  ASSERT_EQ(S_OK, sample.GetPointer(&p));
  EXPECT_EQ(buffer, p);
  EXPECT_EQ(64, sample.GetSize());
  // A new sample counts its whole buffer as data until a length is set.
  EXPECT_EQ(64, sample.GetActualDataLength());
  EXPECT_EQ(S_OK, sample.SetActualDataLength(10));
  EXPECT_EQ(10, sample.GetActualDataLength());
  // One byte over the 64 of the buffer. A refused length must leave the earlier 10 in place.
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample.SetActualDataLength(65));
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample.SetActualDataLength(-1));
  EXPECT_EQ(10, sample.GetActualDataLength());

  BYTE other[8];
  ASSERT_EQ(S_OK, sample.SetPointer(other, 8));
  sample.GetPointer(&p);
  EXPECT_EQ(other, p);
  EXPECT_EQ(8, sample.GetSize());
  // The new buffer replaces the data length as well: the 10 set before is dropped for the full 8.
  EXPECT_EQ(8, sample.GetActualDataLength());
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample.SetPointer(other, -1));

  HRESULT bad = S_OK;
  // A constructor has no return value, so the bad length is reported through the last HRESULT
  // pointer.
  CMediaSample negative(NAME("n"), &alloc, &bad, buffer, -5);
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, bad);
}

TEST_F(MediaSampleTest, Times) {
  REFERENCE_TIME start = 0, stop = 0;
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample.GetTime(&start, &stop));
  REFERENCE_TIME t1 = 100, t2 = 200;
  ASSERT_EQ(S_OK, sample.SetTime(&t1, &t2));
  ASSERT_EQ(S_OK, sample.GetTime(&start, &stop));
  EXPECT_EQ(100, start);
  EXPECT_EQ(200, stop);
  ASSERT_EQ(S_OK, sample.SetTime(&t1, nullptr));
  // Still a success code: without a stop time the sample reports start plus one, here 100 + 1 =
  // 101.
  EXPECT_EQ(VFW_S_NO_STOP_TIME, sample.GetTime(&start, &stop));
  EXPECT_EQ(100, start);
  EXPECT_EQ(101, stop);
  // A null start clears both times, unlike a null stop, which keeps the start.
  ASSERT_EQ(S_OK, sample.SetTime(nullptr, nullptr));
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample.GetTime(&start, &stop));

  LONGLONG m1 = 0, m2 = 0;
  EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, sample.GetMediaTime(&m1, &m2));
  LONGLONG s1 = 7, s2 = 9;
  ASSERT_EQ(S_OK, sample.SetMediaTime(&s1, &s2));
  ASSERT_EQ(S_OK, sample.GetMediaTime(&m1, &m2));
  EXPECT_EQ(7, m1);
  EXPECT_EQ(9, m2);
  ASSERT_EQ(S_OK, sample.SetMediaTime(nullptr, nullptr));
  EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, sample.GetMediaTime(&m1, &m2));
}

// Member function pointers let one loop run the same checks on each flag.
struct FlagCase {
  const char* name;
  HRESULT (CMediaSample::*set)(BOOL);
  HRESULT (CMediaSample::*is)();
};

TEST_F(MediaSampleTest, FlagsAreIndependent) {
  const FlagCase cases[] = {
      {"sync", &CMediaSample::SetSyncPoint, &CMediaSample::IsSyncPoint},
      {"discontinuity", &CMediaSample::SetDiscontinuity, &CMediaSample::IsDiscontinuity},
      {"preroll", &CMediaSample::SetPreroll, &CMediaSample::IsPreroll},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds in each round because the round before cleared its own flag again.
    EXPECT_EQ(S_FALSE, (sample.*c.is)());
    ASSERT_EQ(S_OK, (sample.*c.set)(TRUE));
    EXPECT_EQ(S_OK, (sample.*c.is)());
    // Finds flags that share storage: setting one must not make another read as set.
    for (const FlagCase& other : cases) {
      if (&other != &c) {
        EXPECT_EQ(S_FALSE, (sample.*other.is)()) << other.name;
      }
    }
    ASSERT_EQ(S_OK, (sample.*c.set)(FALSE));
    EXPECT_EQ(S_FALSE, (sample.*c.is)());
  }
}

TEST_F(MediaSampleTest, MediaTypeIsACopyBothWays) {
  AM_MEDIA_TYPE* got = reinterpret_cast<AM_MEDIA_TYPE*>(0x1);
  EXPECT_EQ(S_FALSE, sample.GetMediaType(&got));
  EXPECT_EQ(nullptr, got);
  CMediaType type(&MEDIATYPE_Stream);
  BYTE format[3] = {1, 2, 3};
  type.SetFormat(format, 3);
  ASSERT_EQ(S_OK, sample.SetMediaType(&type));
  // Changed after the call, so the type read back is right only if the sample stored its own copy.
  type.majortype = GUID_NULL;
  ASSERT_EQ(S_OK, sample.GetMediaType(&got));
  EXPECT_EQ(MEDIATYPE_Stream, got->majortype);
  EXPECT_EQ(3u, got->cbFormat);
  // The type handed out belongs to the caller, format block included.
  DeleteMediaType(got);
  ASSERT_EQ(S_OK, sample.SetMediaType(nullptr));
  EXPECT_EQ(S_FALSE, sample.GetMediaType(&got));
}

TEST_F(MediaSampleTest, TheLastReleaseReturnsTheSampleToItsAllocator) {
  // A sample starts with no references, so the first AddRef gives 1.
  EXPECT_EQ(1u, sample.AddRef());
  EXPECT_EQ(2u, sample.AddRef());
  EXPECT_EQ(1u, sample.Release());
  EXPECT_TRUE(alloc.returned.empty());
  CMediaType type(&MEDIATYPE_Stream);
  sample.SetMediaType(&type);
  sample.SetSyncPoint(TRUE);
  // The last release hands the sample to the allocator instead of deleting it, so it can still be
  // queried below.
  EXPECT_EQ(0u, sample.Release());
  ASSERT_EQ(1u, alloc.returned.size());
  EXPECT_EQ(static_cast<IMediaSample*>(&sample), alloc.returned[0]);
  // Returned clean: no flags, no type.
  EXPECT_EQ(S_FALSE, sample.IsSyncPoint());
  AM_MEDIA_TYPE* got = nullptr;
  EXPECT_EQ(S_FALSE, sample.GetMediaType(&got));
}

TEST_F(MediaSampleTest, AnswersIMediaSampleAndIUnknown) {
  IUnknown* unk = nullptr;
  // Each successful query adds a reference to the sample, including this one, whose pointer is
  // overwritten by the next call.
  ASSERT_EQ(S_OK, sample.QueryInterface(IID_IMediaSample, reinterpret_cast<void**>(&unk)));
  ASSERT_EQ(S_OK, sample.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)));
  EXPECT_EQ(E_NOINTERFACE, sample.QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&unk)));
  EXPECT_EQ(nullptr, unk);
  // The failed query set unk to null, so the two references are given back through the sample
  // itself.
  sample.Release();
  sample.Release();
  EXPECT_EQ(1u, alloc.returned.size());
}

}  // namespace
