// CEnumPins and CEnumMediaTypes: Next, Skip, Reset, Clone and staying in
// step with the filter's pins and the pin's types.
#include "platform/base/enum_media_types.h"
#include "platform/base/enum_pins.h"

#include <gtest/gtest.h>

#include "pin_test_doubles.h"

using namespace pintest;

namespace {

// Gives each test a filter with the pins A, B and C in that order, where only A offers media
// types. The tests rely on both the order and the empty lists.
class EnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    filter = new TestFilter();
    // The fixture's own reference, dropped in TearDown; it keeps the filter alive however a test
    // releases its enumerators.
    filter->AddRef();
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
      auto* pin = new TestOutputPin(filter, name);
      filter->AddPin(pin);
      pins.push_back(pin);
    }
    pins[0]->offered = {MakeType(MEDIATYPE_TestA, 1), MakeType(MEDIATYPE_TestB, 2)};
  }
  void TearDown() override { filter->Release(); }

  TestFilter* filter = nullptr;
  std::vector<TestOutputPin*> pins;
};

TEST_F(EnumeratorTest, PinsInOrderWithReferences) {
  IEnumPins* e = nullptr;
  ASSERT_EQ(S_OK, filter->EnumPins(&e));
  // Read after EnumPins, so it already includes the reference the enumerator holds; the later
  // checks of +3 and -1 build on that.
  LONG refs = filter->RefCount();
  IPin* got[4] = {};
  ULONG fetched = 0;
  // Asking for more than is left still delivers the three pins; S_FALSE only says that the request
  // was not met in full.
  ASSERT_EQ(S_FALSE, e->Next(4, got, &fetched));
  ASSERT_EQ(3u, fetched);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<IPin*>(pins[static_cast<size_t>(i)]), got[i]);
  // A reference on a pin is counted on its filter, so three pins add three.
  EXPECT_EQ(refs + 3, filter->RefCount());
  for (int i = 0; i < 3; ++i) got[i]->Release();
  EXPECT_EQ(S_FALSE, e->Next(1, got, &fetched));
  EXPECT_EQ(0u, fetched);

  ASSERT_EQ(S_OK, e->Reset());
  ASSERT_EQ(S_OK, e->Skip(2));
  // The fetched count may be null only when a single item is asked for, since the return code then
  // tells everything.
  ASSERT_EQ(S_OK, e->Next(1, got, nullptr));
  EXPECT_EQ(static_cast<IPin*>(pins[2]), got[0]);
  got[0]->Release();
  EXPECT_EQ(S_FALSE, e->Skip(1));
  // With two requested, a short result could not be told from a full one without the count, so the
  // call is refused before the position matters.
  EXPECT_EQ(E_INVALIDARG, e->Next(2, got, nullptr));

  e->Reset();
  e->Skip(1);
  IEnumPins* clone = nullptr;
  // The clone takes over the current position, 1, and so delivers B first instead of A.
  ASSERT_EQ(S_OK, e->Clone(&clone));
  ASSERT_EQ(S_OK, clone->Next(1, got, nullptr));
  EXPECT_EQ(static_cast<IPin*>(pins[1]), got[0]);
  got[0]->Release();
  clone->Release();
  e->Release();
  EXPECT_EQ(refs - 1, filter->RefCount());  // the enumerator's own reference is gone
}

TEST_F(EnumeratorTest, PinEnumeratorNoticesChangedPins) {
  IEnumPins* e = nullptr;
  ASSERT_EQ(S_OK, filter->EnumPins(&e));
  // The enumerator was made for three pins; the fourth puts it out of step until Reset.
  filter->AddPin(new TestOutputPin(filter, L"D"));
  IPin* got = nullptr;
  ULONG fetched = 0;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Next(1, &got, &fetched));
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Skip(1));
  IEnumPins* clone = nullptr;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Clone(&clone));
  // Reset takes in the present state of the filter, which is why the next call can deliver all
  // four pins.
  ASSERT_EQ(S_OK, e->Reset());
  IPin* all[4] = {};
  ASSERT_EQ(S_OK, e->Next(4, all, &fetched));
  EXPECT_EQ(4u, fetched);
  for (IPin* p : all) p->Release();
  e->Release();
}

TEST_F(EnumeratorTest, MediaTypesAreCopiesInOrder) {
  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(S_OK, pins[0]->EnumMediaTypes(&e));
  AM_MEDIA_TYPE* types[3] = {};
  ULONG fetched = 0;
  ASSERT_EQ(S_FALSE, e->Next(3, types, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(MEDIATYPE_TestA, types[0]->majortype);
  EXPECT_EQ(MEDIATYPE_TestB, types[1]->majortype);
  ASSERT_EQ(4u, types[1]->cbFormat);
  // The second argument of MakeType shows up as the first format byte, which tells the two types
  // apart.
  EXPECT_EQ(2, types[1]->pbFormat[0]);
  // The format block must be a separate copy, because DeleteMediaType frees it while the pin goes
  // on using its own.
  EXPECT_NE(pins[0]->offered[1].pbFormat, types[1]->pbFormat);
  DeleteMediaType(types[0]);
  DeleteMediaType(types[1]);

  e->Reset();
  // Skipping exactly to the end, 2 of 2, still succeeds; only a step beyond it, as with 3 of 2
  // below, gives S_FALSE.
  EXPECT_EQ(S_OK, e->Skip(2));
  EXPECT_EQ(S_FALSE, e->Next(1, types, &fetched));
  e->Reset();
  EXPECT_EQ(S_FALSE, e->Skip(3));
  e->Reset();
  // Skipping nothing succeeds and does not move, so the next Skip leaves the position at 1 and the
  // clone starts with the second type.
  EXPECT_EQ(S_OK, e->Skip(0));
  e->Skip(1);
  IEnumMediaTypes* clone = nullptr;
  ASSERT_EQ(S_OK, e->Clone(&clone));
  ASSERT_EQ(S_OK, clone->Next(1, types, nullptr));
  EXPECT_EQ(MEDIATYPE_TestB, types[0]->majortype);
  DeleteMediaType(types[0]);
  clone->Release();
  e->Release();
}

TEST_F(EnumeratorTest, TypeEnumeratorNoticesChangedTypes) {
  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(S_OK, pins[0]->EnumMediaTypes(&e));
  // The offered list itself is unchanged; the version number alone puts the enumerator out of
  // step.
  pins[0]->IncrementTypeVersion();
  AM_MEDIA_TYPE* t = nullptr;
  ULONG fetched = 0;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Next(1, &t, &fetched));
  ASSERT_EQ(S_OK, e->Reset());
  ASSERT_EQ(S_OK, e->Next(1, &t, &fetched));
  DeleteMediaType(t);
  e->Release();
}

TEST_F(EnumeratorTest, APinWithoutTypesEnumeratesNothing) {
  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(S_OK, pins[1]->EnumMediaTypes(&e));
  AM_MEDIA_TYPE* t = nullptr;
  // A value other than zero, so the check below proves that Next wrote the count even though it
  // delivered nothing.
  ULONG fetched = 7;
  EXPECT_EQ(S_FALSE, e->Next(1, &t, &fetched));
  EXPECT_EQ(0u, fetched);
  e->Release();
}

// Enumerators held past everything else: each keeps what it enumerates (the
// type enumerator its pin, which counts on the filter) and answers as before
// whatever was released first; the filter goes with the last of them.
struct OutlivingCase {
  const char* label;
  bool bTypesLast;  // the type enumerator is released after the pin enumerator
};

class EnumeratorsOutlive : public ::testing::TestWithParam<OutlivingCase> {};

TEST_P(EnumeratorsOutlive, TheirFilterAndPin) {
  bool destroyed = false;
  auto* owner = new TestFilter();
  owner->destroyed = &destroyed;
  owner->AddRef();
  for (const wchar_t* name : {L"A", L"B"}) owner->AddPin(new TestOutputPin(owner, name));
  static_cast<TestOutputPin*>(owner->GetPin(0))->offered = {MakeType(MEDIATYPE_TestA, 1), MakeType(MEDIATYPE_TestB, 2)};
  IEnumPins* pinEnum = nullptr;
  ASSERT_EQ(S_OK, owner->EnumPins(&pinEnum));
  IEnumMediaTypes* typeEnum = nullptr;
  ASSERT_EQ(S_OK, owner->GetPin(0)->EnumMediaTypes(&typeEnum));
  // From here on only the two enumerators keep the filter alive.
  owner->Release();
  EXPECT_FALSE(destroyed);

  // Starts with Reset, so it can run again after the other enumerator has gone. A failed ASSERT
  // inside leaves only the lambda, not the whole test.
  auto usePins = [&] {
    IPin* got[3] = {};
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, pinEnum->Reset());
    EXPECT_EQ(S_FALSE, pinEnum->Next(3, got, &fetched));
    ASSERT_EQ(2u, fetched);
    PIN_INFO info{};
    EXPECT_EQ(S_OK, got[1]->QueryPinInfo(&info));
    EXPECT_STREQ(L"B", info.achName);
    // QueryPinInfo hands out the filter with a reference; kept, it would stop the filter from
    // being destroyed at the end.
    info.pFilter->Release();
    for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
    IEnumPins* clone = nullptr;
    ASSERT_EQ(S_OK, pinEnum->Clone(&clone));
    EXPECT_EQ(S_OK, clone->Reset());
    EXPECT_EQ(S_OK, clone->Skip(2));
    clone->Release();
  };
  auto useTypes = [&] {
    AM_MEDIA_TYPE* types[3] = {};
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, typeEnum->Reset());
    EXPECT_EQ(S_FALSE, typeEnum->Next(3, types, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(MEDIATYPE_TestB, types[1]->majortype);
    for (ULONG i = 0; i < fetched; ++i) DeleteMediaType(types[i]);
    IEnumMediaTypes* clone = nullptr;
    ASSERT_EQ(S_OK, typeEnum->Clone(&clone));
    EXPECT_EQ(S_OK, clone->Reset());
    EXPECT_EQ(S_OK, clone->Skip(1));
    clone->Release();
  };
  usePins();
  useTypes();
  if (GetParam().bTypesLast) {
    pinEnum->Release();
    EXPECT_FALSE(destroyed);
    // The pin enumerator is gone, so the types can now be reached only through the pin reference
    // this enumerator holds.
    useTypes();
    typeEnum->Release();
  } else {
    typeEnum->Release();
    EXPECT_FALSE(destroyed);
    usePins();
    pinEnum->Release();
  }
  EXPECT_TRUE(destroyed);
}

INSTANTIATE_TEST_SUITE_P(Orders, EnumeratorsOutlive,
                         ::testing::Values(OutlivingCase{"TypesLast", true}, OutlivingCase{"PinsLast", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
