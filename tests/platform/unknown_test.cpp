// CUnknown: reference counts, self-deletion, aggregation through an outer
// unknown and the module's live-object count.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/unknown.h"

namespace {

// {6C2F1D52-2A55-4C9B-9E0B-3E4D6A7F8101}
QOR_DEFINE_GUID(IID_ITestValue, 0x6c2f1d52, 0x2a55, 0x4c9b, 0x9e, 0x0b, 0x3e, 0x4d, 0x6a, 0x7f, 0x81, 0x01);

// A test-only interface with its own IID, so CUnknown cannot answer for it and the override in
// CTestObject has to.
struct ITestValue : public IUnknown {
  STDMETHOD_(int, Value)() PURE;
};

class CTestObject : public CUnknown, public ITestValue {
 public:
  CTestObject(LPUNKNOWN outer, bool* destroyed) : CUnknown(NAME("test object"), outer), m_destroyed(destroyed) {}
  ~CTestObject() override {
    if (m_destroyed) *m_destroyed = true;
  }
  // ITestValue brings its own pure IUnknown methods; the macro implements them by forwarding to
  // the owner, which is the outer object when there is one.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_ITestValue) return GetInterface(static_cast<ITestValue*>(this), ppv);
    // Everything else goes to the base, which answers IUnknown and refuses IIDs it does not know.
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(int) Value() override { return 42; }
  LONG References() const { return m_cRef.load(); }

 private:
  // May be null when a test does not care about destruction.
  bool* m_destroyed;
};

// An outer object that aggregates a CTestObject and exposes its interface.
class COuter : public CUnknown {
 public:
  COuter() : CUnknown(NAME("outer"), nullptr), m_inner(new CTestObject(GetOwner(), &m_innerDestroyed)) {
    // This is the outer's own reference on the inner. A plain AddRef would be forwarded to the
    // outer, which would then hold a reference to itself and never reach zero.
    m_inner->NonDelegatingAddRef();
  }
  // Deletes the inner while m_innerDestroyed still exists, as the inner's destructor writes to it.
  ~COuter() override { m_inner->NonDelegatingRelease(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The inner's plain QueryInterface would forward to the outer and come straight back here
    // without end.
    if (riid == IID_ITestValue) return m_inner->NonDelegatingQueryInterface(riid, ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  LONG References() const { return m_cRef.load(); }
  CTestObject* Inner() const { return m_inner; }
  bool m_innerDestroyed = false;

 private:
  CTestObject* m_inner;
};

TEST(CUnknownTest, StandaloneObjectIsItsOwnAndDeletesItselfAtZero) {
  bool destroyed = false;
  auto* object = new CTestObject(nullptr, &destroyed);
  IUnknown* owner = object->GetOwner();
  // Objects are created with a count of zero, so the first AddRef returns 1.
  EXPECT_EQ(owner->AddRef(), 1u);
  ITestValue* value = nullptr;
  ASSERT_EQ(owner->QueryInterface(IID_ITestValue, reinterpret_cast<void**>(&value)), S_OK);
  EXPECT_EQ(value->Value(), 42);
  EXPECT_EQ(object->References(), 2);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(value->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, owner) << "IUnknown identity";
  unknown->Release();
  value->Release();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(owner->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(CUnknownTest, UnknownInterfaceIsRefusedWithNullOut) {
  auto* object = new CTestObject(nullptr, nullptr);
  object->NonDelegatingAddRef();
  // A non-null start value shows that a refusal really clears the pointer.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);
  object->NonDelegatingRelease();
}

TEST(CUnknownTest, AggregatedObjectCountsOnItsOuter) {
  auto* outer = new COuter();
  outer->NonDelegatingAddRef();
  ITestValue* value = nullptr;
  ASSERT_EQ(outer->NonDelegatingQueryInterface(IID_ITestValue, reinterpret_cast<void**>(&value)), S_OK);
  // The inner's interface counts on the outer object, not on itself.
  EXPECT_EQ(outer->References(), 2);
  // The one reference is the outer's own, taken in its constructor.
  EXPECT_EQ(outer->Inner()->References(), 1);
  // Its IUnknown is the outer's.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(value->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, outer->GetOwner());
  unknown->Release();
  value->Release();
  EXPECT_EQ(outer->References(), 1);
  outer->NonDelegatingRelease();
}

TEST(CUnknownTest, LiveObjectCountFollowsConstructionAndDestruction) {
  LONG before = CBaseObject::ObjectsActive();
  auto* a = new CTestObject(nullptr, nullptr);
  auto* outer = new COuter();
  EXPECT_EQ(CBaseObject::ObjectsActive(), before + 3);  // a, outer and its inner
  a->NonDelegatingAddRef();
  // The count goes from 0 to 1 and back to 0, which deletes the object; without the AddRef there
  // would be nothing to release.
  a->NonDelegatingRelease();
  outer->NonDelegatingAddRef();
  outer->NonDelegatingRelease();
  EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}

TEST(CUnknownTest, ReferenceCountsAreAtomicAcrossThreads) {
  bool destroyed = false;
  auto* object = new CTestObject(nullptr, &destroyed);
  // Held while the threads run, so none of their releases can bring the count to zero and delete
  // the object under the others.
  object->NonDelegatingAddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([object] {
      for (int i = 0; i < 10000; ++i) {
        object->AddRef();
        object->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  // The 40,000 pairs of AddRef and Release must cancel out exactly; a lost update would leave
  // another count or delete the object early.
  EXPECT_EQ(object->References(), 1);
  EXPECT_FALSE(destroyed);
  object->Release();
  EXPECT_TRUE(destroyed);
}

}  // namespace
