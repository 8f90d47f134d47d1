// The SDK-style definitions carry the SDK's values: other components (a
// downstream decoder, the graph) recognise media types, interfaces and codes
// only by these exact numbers.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace {

// The result is copied into the std::string before the local buffer goes out of scope. A GUID in
// registry form takes 38 characters with its braces and hyphens plus a terminator, so 40 bytes
// hold it.
std::string Text(REFGUID g) {
  char buffer[40];
  return GuidToString(g, buffer, sizeof(buffer));
}

// The row keeps a pointer to the constant, not a copy, so a test can tell by address which
// constant a row stands for. The text must be in the exact form Text() yields, braces and upper
// case included, because the two are compared as strings.
struct GuidRow {
  const char* name;
  const GUID* guid;
  const char* text;
};

// Both GUID tests walk this table, so a new row gets its value checked and is also compared with
// each other row. The name serves only the failure messages.
const GuidRow kGuids[] = {
    {"GUID_NULL", &GUID_NULL, "{00000000-0000-0000-0000-000000000000}"},
    {"MEDIATYPE_Stream", &MEDIATYPE_Stream, "{E436EB83-524F-11CE-9F53-0020AF0BA770}"},
    {"MEDIATYPE_Video", &MEDIATYPE_Video, "{73646976-0000-0010-8000-00AA00389B71}"},
    {"MEDIATYPE_Audio", &MEDIATYPE_Audio, "{73647561-0000-0010-8000-00AA00389B71}"},
    {"MEDIATYPE_MPEG2_PES", &MEDIATYPE_MPEG2_PES, "{E06D8020-DB46-11CF-B4D1-00805F6CBBEA}"},
    {"MEDIASUBTYPE_MPEG2_PROGRAM", &MEDIASUBTYPE_MPEG2_PROGRAM, "{E06D8022-DB46-11CF-B4D1-00805F6CBBEA}"},
    {"MEDIASUBTYPE_MPEG2_VIDEO", &MEDIASUBTYPE_MPEG2_VIDEO, "{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}"},
    {"MEDIASUBTYPE_DOLBY_AC3", &MEDIASUBTYPE_DOLBY_AC3, "{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}"},
    {"MEDIASUBTYPE_DVD_SUBPICTURE", &MEDIASUBTYPE_DVD_SUBPICTURE, "{E06D802D-DB46-11CF-B4D1-00805F6CBBEA}"},
    {"MEDIASUBTYPE_DVD_LPCM_AUDIO", &MEDIASUBTYPE_DVD_LPCM_AUDIO, "{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}"},
    {"MEDIASUBTYPE_MPEG1AudioPayload", &MEDIASUBTYPE_MPEG1AudioPayload, "{00000050-0000-0010-8000-00AA00389B71}"},
    {"FORMAT_MPEG2Video", &FORMAT_MPEG2Video, "{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}"},
    {"FORMAT_WaveFormatEx", &FORMAT_WaveFormatEx, "{05589F81-C356-11CE-BF01-00AA0055595A}"},
    {"FORMAT_VideoInfo", &FORMAT_VideoInfo, "{05589F80-C356-11CE-BF01-00AA0055595A}"},
    {"FORMAT_VideoInfo2", &FORMAT_VideoInfo2, "{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}"},
    {"TIME_FORMAT_MEDIA_TIME", &TIME_FORMAT_MEDIA_TIME, "{7B785574-8C82-11CF-BC0C-00AA00AC74F6}"},
    {"TIME_FORMAT_BYTE", &TIME_FORMAT_BYTE, "{7B785571-8C82-11CF-BC0C-00AA00AC74F6}"},
    {"CLSID_LegacyAmFilterCategory", &CLSID_LegacyAmFilterCategory, "{083863F1-70DE-11D0-BD40-00A0C911CE86}"},
    {"CLSID_FilterMapper2", &CLSID_FilterMapper2, "{CDA42200-BD88-11D0-BD4E-00A0C911CE86}"},
    {"CLSID_FilterGraph", &CLSID_FilterGraph, "{E436EBB3-524F-11CE-9F53-0020AF0BA770}"},
    {"CLSID_AsyncReader", &CLSID_AsyncReader, "{E436EBB5-524F-11CE-9F53-0020AF0BA770}"},
    {"CLSID_MemoryAllocator", &CLSID_MemoryAllocator, "{1E651CC0-B199-11D0-8212-00C04FC32C45}"},
    {"IID_IUnknown", &IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
    {"IID_IClassFactory", &IID_IClassFactory, "{00000001-0000-0000-C000-000000000046}"},
    {"IID_IPersist", &IID_IPersist, "{0000010C-0000-0000-C000-000000000046}"},
    {"IID_IMediaFilter", &IID_IMediaFilter, "{56A86899-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IBaseFilter", &IID_IBaseFilter, "{56A86895-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IEnumPins", &IID_IEnumPins, "{56A86892-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IPin", &IID_IPin, "{56A86891-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IEnumMediaTypes", &IID_IEnumMediaTypes, "{89C31040-846B-11CE-97D3-00AA0055595A}"},
    {"IID_IMemInputPin", &IID_IMemInputPin, "{56A8689D-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IMemAllocator", &IID_IMemAllocator, "{56A8689C-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IMediaSample", &IID_IMediaSample, "{56A8689A-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IAsyncReader", &IID_IAsyncReader, "{56A868AA-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IMediaSeeking", &IID_IMediaSeeking, "{36B73880-C2C8-11CF-8B46-00805F6CEF60}"},
    {"IID_IQualityControl", &IID_IQualityControl, "{56A868A5-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IReferenceClock", &IID_IReferenceClock, "{56A86897-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IFilterGraph", &IID_IFilterGraph, "{56A8689F-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IMediaEventSink", &IID_IMediaEventSink, "{56A868A2-0AD4-11CE-B03A-0020AF0BA770}"},
    {"IID_IFilterMapper2", &IID_IFilterMapper2, "{B79BB0B0-33C1-11D1-ABE1-00A0C905F375}"},
    {"IID_IAMovieSetup", &IID_IAMovieSetup, "{A3D8CEC0-7E5A-11CF-BBC5-00805F6CEF20}"},
    {"IID_ISpecifyPropertyPages", &IID_ISpecifyPropertyPages, "{B196B28B-BAB4-101A-B69C-00AA00341D07}"},
    {"IID_IPropertyPageSite", &IID_IPropertyPageSite, "{B196B28C-BAB4-101A-B69C-00AA00341D07}"},
    {"IID_IPropertyPage", &IID_IPropertyPage, "{B196B28D-BAB4-101A-B69C-00AA00341D07}"},
};

// The expectation does not abort, so a single run reports each wrong row by its name.
TEST(SdkValues, GuidsHaveTheirPublishedValues) {
  for (const GuidRow& row : kGuids) EXPECT_EQ(Text(*row.guid), row.text) << row.name;
}

// Catches a GUID pasted under two names, even when the expected text was pasted along with it and
// the value test therefore passes.
TEST(SdkValues, GuidsAreDistinct) {
  for (const GuidRow& a : kGuids) {
    for (const GuidRow& b : kGuids) {
      // A row is not compared with itself, and the GUID_NULL row is left out by its address. Each
      // remaining pair is compared twice, once in each order, which costs nothing that matters at
      // this table size.
      if (&a != &b && a.guid != &GUID_NULL && b.guid != &GUID_NULL) {
        EXPECT_NE(*a.guid, *b.guid) << a.name << " " << b.name;
      }
    }
  }
  // CLSID_NULL is meant to share its value with GUID_NULL, so it is checked here for equality and
  // has no row in the table, where it would count as a duplicate.
  EXPECT_EQ(CLSID_NULL, GUID_NULL);
}

// The expected value is unsigned because codes such as 0x80004005 do not fit a signed 32-bit
// integer; as an HRESULT member the literal would be a narrowing error in the braced rows.
struct CodeRow {
  const char* name;
  HRESULT value;
  uint32_t expected;
};

// Failure codes have the top bit set and success codes do not, so VFW_S_NO_MORE_ITEMS starts with
// 0x0004 where the VFW_E_ codes start with 0x8004. The last row checks the macro's arithmetic:
// Win32 error 2 becomes 0x80070002, which is the failure bit, facility 7 and the code in the low
// word.
const CodeRow kCodes[] = {
    {"S_OK", S_OK, 0x00000000},
    {"S_FALSE", S_FALSE, 0x00000001},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000E},
    {"E_POINTER", E_POINTER, 0x80004003},
    {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002},
    {"E_UNEXPECTED", E_UNEXPECTED, 0x8000FFFF},
    {"E_FAIL", E_FAIL, 0x80004005},
    {"E_NOTIMPL", E_NOTIMPL, 0x80004001},
    {"E_INVALIDARG", E_INVALIDARG, 0x80070057},
    {"CLASS_E_NOAGGREGATION", CLASS_E_NOAGGREGATION, 0x80040110},
    {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE, 0x80040111},
    {"VFW_E_ALREADY_CONNECTED", VFW_E_ALREADY_CONNECTED, 0x80040204},
    {"VFW_E_INVALID_DIRECTION", VFW_E_INVALID_DIRECTION, 0x80040208},
    {"VFW_E_NOT_CONNECTED", VFW_E_NOT_CONNECTED, 0x80040209},
    {"VFW_E_NO_ALLOCATOR", VFW_E_NO_ALLOCATOR, 0x8004020A},
    {"VFW_E_RUNTIME_ERROR", VFW_E_RUNTIME_ERROR, 0x8004020B},
    {"VFW_E_ALREADY_COMMITTED", VFW_E_ALREADY_COMMITTED, 0x8004020F},
    {"VFW_E_BUFFERS_OUTSTANDING", VFW_E_BUFFERS_OUTSTANDING, 0x80040210},
    {"VFW_E_NOT_COMMITTED", VFW_E_NOT_COMMITTED, 0x80040211},
    {"VFW_E_SIZENOTSET", VFW_E_SIZENOTSET, 0x80040212},
    {"VFW_E_WRONG_STATE", VFW_E_WRONG_STATE, 0x80040227},
    {"VFW_E_TYPE_NOT_ACCEPTED", VFW_E_TYPE_NOT_ACCEPTED, 0x8004022A},
    {"VFW_E_TIMEOUT", VFW_E_TIMEOUT, 0x8004022E},
    {"VFW_E_UNKNOWN_FILE_TYPE", VFW_E_UNKNOWN_FILE_TYPE, 0x80040240},
    {"VFW_S_NO_MORE_ITEMS", VFW_S_NO_MORE_ITEMS, 0x00040103},
    {"HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x80070002},
};

// The cast keeps the bits and drops the sign: E_OUTOFMEMORY is -2147024882 as an HRESULT and
// 0x8007000E as uint32_t.
TEST(SdkValues, ResultCodesHaveTheirPublishedValues) {
  for (const CodeRow& row : kCodes) EXPECT_EQ(static_cast<uint32_t>(row.value), row.expected) << row.name;
}

// S_FALSE and VFW_S_NO_MORE_ITEMS are not S_OK but still count as success, so code that must tell
// them apart has to compare with S_OK and not rely on SUCCEEDED.
TEST(SdkValues, SuccessAndFailureFollowTheSignBit) {
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(SUCCEEDED(VFW_S_NO_MORE_ITEMS));
  EXPECT_FALSE(FAILED(S_OK));
  EXPECT_TRUE(FAILED(E_OUTOFMEMORY));
  EXPECT_TRUE(FAILED(VFW_E_TYPE_NOT_ACCEPTED));
  // Zero must map to S_OK. Merely adding the failure bit and facility would give 0x80070000 and
  // turn success into an error.
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

// Besides the exact numbers, the order of the merits matters: filter selection ranks by merit, and
// MERIT_DO_NOT_USE has to stay below MERIT_NORMAL.
TEST(SdkValues, EventCodesAndMerits) {
  EXPECT_EQ(EC_COMPLETE, 0x01);
  EXPECT_EQ(EC_USERABORT, 0x02);
  EXPECT_EQ(EC_ERRORABORT, 0x03);
  EXPECT_EQ(EC_STREAM_ERROR_STOPPED, 0x06);
  EXPECT_EQ(EC_PAUSED, 0x0E);
  EXPECT_EQ(MERIT_NORMAL, 0x600000);
  EXPECT_EQ(MERIT_DO_NOT_USE, 0x200000);
}

// These are compile-time checks, so a wrong width stops the build instead of failing a test. LONG
// and ULONG need care because the native long is 8 bytes on common 64-bit Unix systems but 4 on
// Windows.
TEST(SdkValues, IntegerTypesKeepWindowsWidths) {
  static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2, "widths");
  static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4, "widths");
  static_assert(sizeof(BOOL) == 4 && sizeof(HRESULT) == 4 && sizeof(UINT) == 4, "widths");
  static_assert(sizeof(LONGLONG) == 8 && sizeof(REFERENCE_TIME) == 8, "widths");
  // Width alone would not notice a DWORD defined as signed, so -1 is converted to each type and
  // its sign examined.
  static_assert(static_cast<LONG>(-1) < 0 && static_cast<DWORD>(-1) > 0, "signedness");
  // Window messages pass pointers through LPARAM, and a narrower type would cut off the upper half
  // of an address in a 64-bit build.
  static_assert(sizeof(LPARAM) == sizeof(void*) && sizeof(DWORD_PTR) == sizeof(void*), "pointer-sized");
  SUCCEED();
}

TEST(SdkValues, StructureLayouts) {
  EXPECT_EQ(sizeof(GUID), 16u);
  EXPECT_EQ(sizeof(ALLOCATOR_PROPERTIES), 16u);
  EXPECT_EQ(sizeof(RECT), 16u);
  EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
  // 112 is two rectangles (32), two DWORDs (8), a REFERENCE_TIME (8), four DWORDs (16), two more
  // DWORDs (8) and the 40-byte bitmap header.
  EXPECT_EQ(sizeof(VIDEOINFOHEADER2), 112u);
  // The sequence header follows the 112-byte video header and five DWORDs: 112 + 5 * 4 = 132.
  EXPECT_EQ(offsetof(MPEG2VIDEOINFO, dwSequenceHeader), 132u);
  // The members add up to 18 bytes; without packing, the DWORD members would make the compiler
  // round the size up to 20.
  EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
  // This continues straight after the 18 bytes of WAVEFORMATEX with 22 more, so it too depends on
  // the packing.
  EXPECT_EQ(sizeof(MPEG1WAVEFORMAT), 40u);
  // Members in the SDK's order.
  EXPECT_LT(offsetof(AM_MEDIA_TYPE, majortype), offsetof(AM_MEDIA_TYPE, subtype));
  EXPECT_LT(offsetof(AM_MEDIA_TYPE, subtype), offsetof(AM_MEDIA_TYPE, bFixedSizeSamples));
  EXPECT_LT(offsetof(AM_MEDIA_TYPE, lSampleSize), offsetof(AM_MEDIA_TYPE, formattype));
  EXPECT_LT(offsetof(AM_MEDIA_TYPE, pUnk), offsetof(AM_MEDIA_TYPE, cbFormat));
  EXPECT_LT(offsetof(AM_MEDIA_TYPE, cbFormat), offsetof(AM_MEDIA_TYPE, pbFormat));
  // The prefix is the last of four LONGs. Initialisers such as {3, 16384, 0, 0} fill this
  // structure by position, so a changed order would silently swap their meaning.
  EXPECT_EQ(offsetof(ALLOCATOR_PROPERTIES, cbPrefix), 12u);
}

// The media type holds two pointers, so its layout is the one record whose
// offsets differ between 32-bit and 64-bit modules; each build must have the
// layout of its own bitness, as a player of that bitness fills it.
TEST(SdkValues, MediaTypeLayoutFollowsThePointerWidth) {
  // Two 16-byte GUIDs come first, then two BOOLs, which puts lSampleSize at 40 and the format GUID
  // at 44 in both builds. It ends at 60, and the layouts part from there.
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, bFixedSizeSamples), 32u);
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, lSampleSize), 40u);
  EXPECT_EQ(offsetof(AM_MEDIA_TYPE, formattype), 44u);
  if (sizeof(void*) == 4) {
    // 60 is a multiple of 4, so the 32-bit pointer follows without padding.
    EXPECT_EQ(offsetof(AM_MEDIA_TYPE, pUnk), 60u);
    EXPECT_EQ(offsetof(AM_MEDIA_TYPE, cbFormat), 64u);
    EXPECT_EQ(offsetof(AM_MEDIA_TYPE, pbFormat), 68u);
    EXPECT_EQ(sizeof(AM_MEDIA_TYPE), 72u);
  } else {
    ASSERT_EQ(sizeof(void*), 8u);
    // An 8-byte pointer needs alignment to 8, so 4 bytes of padding move pUnk from 60 to 64. The
    // 4-byte cbFormat at 72 is padded in the same way, which puts pbFormat at 80.
    EXPECT_EQ(offsetof(AM_MEDIA_TYPE, pUnk), 64u);
    EXPECT_EQ(offsetof(AM_MEDIA_TYPE, cbFormat), 72u);
    EXPECT_EQ(offsetof(AM_MEDIA_TYPE, pbFormat), 80u);
    EXPECT_EQ(sizeof(AM_MEDIA_TYPE), 88u);
  }
}

// Reads the structure as raw bytes, since format blocks are handed on as bytes and not member by
// member. The values are chosen so that swapped bytes would show: 0x2000 must appear as 00 20.
TEST(SdkValues, WaveFormatBytesAreLittleEndianAndPacked) {
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = 0x2000;
  wfx.nChannels = 6;
  wfx.nSamplesPerSec = 48000;
  wfx.cbSize = 5;
  const BYTE* b = reinterpret_cast<const BYTE*>(&wfx);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x20);
  EXPECT_EQ(b[2], 6);
  EXPECT_EQ(b[4], 0x80);  // 48000 = 0x0000BB80
  EXPECT_EQ(b[5], 0xBB);
  // cbSize sits at 16, after 2 + 2 + 4 + 4 + 2 + 2 bytes.
  EXPECT_EQ(b[16], 5);
}

}  // namespace
