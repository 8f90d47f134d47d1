// COwnerHold: the owner's reference keeps the object but not the owner; any
// other reference holds the owner too, until the last one goes; the object
// goes when neither is left, before it lets go of its owner.
#include "platform/base/owner_hold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/unknown.h"

namespace {

// Who was destroyed, in order.
using Deaths = std::vector<std::string>;

class CTestPart;

// The owner: a plain COM object that holds its part with the owner's
// reference until it is destroyed (or lets go of it earlier).
class CTestOwner : public CUnknown {
 public:
  explicit CTestOwner(Deaths* pDeaths) : CUnknown(NAME("owner"), nullptr), m_pDeaths(pDeaths) {}
  ~CTestOwner() override;
  void Adopt(CTestPart* pPart);
  void LetGo();
  LONG References() const { return m_cRef.load(); }

 private:
  Deaths* m_pDeaths;              // where the destructor notes itself
  CTestPart* m_pPart = nullptr;   // the owner's reference, or NULL
};

class CTestPart : public COwnerHold<CUnknown> {
 public:
  CTestPart(CTestOwner* pOwner, Deaths* pDeaths)
      : COwnerHold<CUnknown>(pOwner->GetOwner(), NAME("part"), nullptr), m_pDeaths(pDeaths) {}
  ~CTestPart() override { m_pDeaths->push_back("part"); }

 private:
  Deaths* m_pDeaths;  // where the destructor notes itself
};

CTestOwner::~CTestOwner() {
  m_pDeaths->push_back("owner");
  LetGo();
}

void CTestOwner::Adopt(CTestPart* pPart) {
  m_pPart = pPart;
  pPart->AddOwnerReference();
}

void CTestOwner::LetGo() {
  if (m_pPart) m_pPart->ReleaseOwnerReference();
  m_pPart = nullptr;
}

// One step of a client and what holds afterwards.
enum class Step { kHoldPart, kDropPart, kOwnerLetsGo, kDropOwner };

struct Expect {
  Step step;
  LONG ownerRefs;  // the owner's count after the step (-1: destroyed)
  bool bPartAlive;
};

struct HoldCase {
  const char* label;
  std::vector<Expect> steps;  // from an owner holding its part, with one client reference on the owner
  Deaths deaths;              // destruction order at the end
};

const HoldCase kCases[] = {
    {"OwnerAloneHoldsNotItself", {{Step::kDropOwner, -1, false}}, {"owner", "part"}},
    {"ClientsHoldTheOwnerOnce",
     {{Step::kHoldPart, 2, true}, {Step::kHoldPart, 2, true}, {Step::kDropPart, 2, true},
      {Step::kDropPart, 1, true}, {Step::kDropOwner, -1, false}},
     {"owner", "part"}},
    {"APartHeldPastItsOwner",
     {{Step::kHoldPart, 2, true}, {Step::kDropOwner, 1, true}, {Step::kDropPart, -1, false}},
     {"owner", "part"}},
    {"APartTheOwnerLetGoIsDestroyedBeforeItReleasesTheOwner",
     {{Step::kHoldPart, 2, true}, {Step::kOwnerLetsGo, 2, true}, {Step::kDropOwner, 1, true},
      {Step::kDropPart, -1, false}},
     {"part", "owner"}},
    {"APartLetGoOfWithoutClientsGoesAtOnce", {{Step::kOwnerLetsGo, 1, false}, {Step::kDropOwner, -1, false}},
     {"part", "owner"}},
};

class OwnerHold : public ::testing::TestWithParam<HoldCase> {};

// An owner with one client reference, holding its part.
CTestPart* MakeOwnedPart(Deaths* pDeaths, CTestOwner** ppOwner) {
  auto* pOwner = new CTestOwner(pDeaths);
  pOwner->NonDelegatingAddRef();
  auto* pPart = new CTestPart(pOwner, pDeaths);
  pOwner->Adopt(pPart);
  *ppOwner = pOwner;
  return pPart;
}

TEST_P(OwnerHold, HoldsTheOwnerOnlyWhileHeldOutside) {
  Deaths deaths;
  CTestOwner* pOwner = nullptr;
  CTestPart* pPart = MakeOwnedPart(&deaths, &pOwner);
  EXPECT_FALSE(pPart->IsHeldOutside());
  int held = 0;
  bool bOwnerHeld = true;
  for (const Expect& e : GetParam().steps) {
    switch (e.step) {
      case Step::kHoldPart:
        pPart->NonDelegatingAddRef();
        ++held;
        break;
      case Step::kDropPart:
        pPart->NonDelegatingRelease();
        --held;
        break;
      case Step::kOwnerLetsGo:
        pOwner->LetGo();
        break;
      case Step::kDropOwner:
        pOwner->NonDelegatingRelease();
        bOwnerHeld = false;
        break;
    }
    const bool bOwnerAlive = std::find(deaths.begin(), deaths.end(), "owner") == deaths.end();
    const bool bPartAlive = std::find(deaths.begin(), deaths.end(), "part") == deaths.end();
    EXPECT_EQ(e.ownerRefs, bOwnerAlive ? pOwner->References() : -1);
    EXPECT_EQ(e.bPartAlive, bPartAlive);
    if (bPartAlive) {
      EXPECT_EQ(held > 0, pPart->IsHeldOutside());
    }
  }
  EXPECT_EQ(0, held);
  EXPECT_FALSE(bOwnerHeld);
  EXPECT_EQ(GetParam().deaths, deaths);
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnerHold, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Clients on several threads take and drop references at once, so that
// the first and the last outside reference come and go on different
// threads: the owner ends with the count it started with.
TEST(OwnerHoldThreads, ConcurrentClientsBalanceTheOwnersCount) {
  Deaths deaths;
  CTestOwner* pOwner = nullptr;
  CTestPart* pPart = MakeOwnedPart(&deaths, &pOwner);
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([pPart] {
      for (int i = 0; i < 10000; ++i) {
        pPart->NonDelegatingAddRef();
        pPart->NonDelegatingRelease();
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_FALSE(pPart->IsHeldOutside());
  EXPECT_EQ(1, pOwner->References());
  pOwner->NonDelegatingRelease();
  EXPECT_EQ((Deaths{"owner", "part"}), deaths);
}

}  // namespace
