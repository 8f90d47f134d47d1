// MulDiv rounds to the nearest integer with a 64-bit product; llMulDiv keeps
// 128 bits and truncates.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "platform/base/mul_div.h"
#include "platform/base/wide_mul_div.h"
#include "system_services.h"

namespace {

struct MulDivRow {
  INT a, b, c, expected;
};

const MulDivRow kMulDiv[] = {
    {96, 3937, 100, 3780},                  // pels per metre at 96 dpi (3779.52)
    {96, 265156, 10000, 2545},              // 2545.4976
    {1536, 56000, 48000, 1792},             // AC-3 block at 448 kbit/s
    {1536, 56000, 44100, 1950},             // 1950.47...
    {7, 1, 2, 4},                           // 3.5 rounds away from zero
    {-7, 1, 2, -4},                         // -3.5 as well
    {7, 1, -2, -4},                         // negative divisor
    {5, 1, 3, 2},                           // 1.67
    {4, 1, 3, 1},                           // 1.33
    {0x40000000, 4, 2, -1},                // 2^31 does not fit in 32 bits
    {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    {1536, 56000, 0, -1},                   // divisor 0
    {0, 0, 0, -1},
};

TEST(MulDivTest, RoundsToNearestAndRefusesZeroDivisor) {
  for (const MulDivRow& row : kMulDiv)
    EXPECT_EQ(MulDiv(row.a, row.b, row.c), row.expected) << row.a << "*" << row.b << "/" << row.c;
}

TEST(MulDivTest, DivisorZeroStoredInSixteenBitsIsFFFF) {
  EXPECT_EQ(static_cast<WORD>(MulDiv(1536, 56000, 0)), 0xFFFF);
}

TEST(LlMulDivTest, KeepsTheFullProductAndTruncates) {
  EXPECT_EQ(llMulDiv(1000000000000LL, 10000000, 90000, 0), 111111111111111LL);
  EXPECT_EQ(llMulDiv(-1, 10000000, 90000, 0), -111);
  EXPECT_EQ(llMulDiv(512, 10000000, 90000, 0), 56888);
  EXPECT_EQ(llMulDiv(LLONG_MAX, 2, 2, 0), LLONG_MAX);
  EXPECT_EQ(llMulDiv(3, 7, 2, 1), 11);
  EXPECT_EQ(llMulDiv(5, 5, 0, 0), LLONG_MAX);
  EXPECT_EQ(llMulDiv(-5, 5, 0, 0), LLONG_MIN);
  EXPECT_EQ(llMulDiv(LLONG_MAX, 4, 1, 0), LLONG_MAX);
}

// The halves-based division serves targets without a 128-bit type; here it
// must agree with the native one, at the edges and on random operands.
TEST(LlMulDivTest, TheWideHalvesAgreeWithTheNativeResult) {
  const LONGLONG edges[] = {0, 1, -1, 2, -2, 90000, 10000000, INT32_MAX, INT32_MIN, LLONG_MAX, LLONG_MIN,
                            LLONG_MAX - 1, LLONG_MIN + 1, 1LL << 32, -(1LL << 32), 1LL << 62};
  for (LONGLONG a : edges)
    for (LONGLONG b : edges)
      for (LONGLONG c : edges)
        for (LONGLONG d : {0LL, 1LL, -1LL, LLONG_MAX, LLONG_MIN}) {
          ASSERT_EQ(llMulDiv(a, b, c, d), qor_wide::MulDivWide(a, b, c, d)) << a << " " << b << " " << c << " " << d;
        }
  std::mt19937_64 random(11);
  for (int i = 0; i < 100000; ++i) {
    // Operands of every width, so that products both fit and overflow.
    auto operand = [&] { return static_cast<LONGLONG>(random() >> (random() % 64)) * (random() % 2 ? 1 : -1); };
    const LONGLONG a = operand(), b = operand(), c = operand(), d = operand();
    ASSERT_EQ(llMulDiv(a, b, c, d), qor_wide::MulDivWide(a, b, c, d)) << a << " " << b << " " << c << " " << d;
  }
}

TEST(DisplayTest, DotsPerInchIs96UnlessConfigured) {
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  QorSetDisplayDpi(120);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 120);
  QorSetDisplayDpi(0);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(ReleaseDC(desktop, dc), 1);
}

TEST(SleepTest, SleepsAtLeastTheGivenTime) {
  DWORD start = GetTickCount();
  Sleep(30);
  EXPECT_GE(GetTickCount() - start, 25u);
}

}  // namespace
