// Open, closed and erased: what close, reOpen and erase write for each
// stored state, which supporter keys they drop and when they stamp.
#include "domainmodel/inquiry/Inquiry.h"
#include "support/InquiryWorld.h"

#include <gtest/gtest.h>

#include <functional>

namespace application::testing {
namespace {

using dm::Inquiry;

class InquiryState : public InquiryWorld {
protected:
  InquiryState() { s = user<SupporterKind>(supporterSide); }

  // A supporter's inquiry, taken over by the supporter, with "ExplicitState"
  // holding `state` (nullptr: absent), as another program wrote it.
  SmartPtr<Inquiry> inquiryIn(const std::string& name, const char* state)
  {
    const SmartPtr<Inquiry> i = supporterSide.createInquiry(main, name);
    if (!i) return i;
    made.push_back(SmartPtr<dm::DomainObject>(i.get()));
    i->overtakeInquiryBySupporter(s);
    if (state) i->setPersistantKey("ExplicitState", state);
    main.drain();
    return i;
  }
  // The supporter's calls on the inquiry from `from` on: fields written
  // and fields removed, in call order.
  std::vector<StoreCall> callsSince(std::size_t from, const std::string& name)
  {
    std::vector<StoreCall> since;
    const auto all = shared.callsOf("home-s");
    for (std::size_t n = from; n < all.size(); ++n)
      if (all[n].key == "Inquiry~" + name) since.push_back(all[n]);
    return since;
  }
  static bool writes(const std::vector<StoreCall>& calls, const std::string& field)
  {
    for (const StoreCall& call : calls)
      if (call.fields.count(field)) return true;
    return false;
  }
  static bool removes(const std::vector<StoreCall>& calls, const std::string& field)
  {
    for (const StoreCall& call : calls)
      for (const std::string& name : call.names)
        if (name == field) return true;
    return false;
  }

  SmartPtr<SupporterKind> s;
};

TEST_F(InquiryState, WhatEachOperationWritesFromEachState)
{
  struct Row {
    const char* name;
    const char* before;  // nullptr: absent
    std::function<void(Inquiry&)> event;
    const char* after;  // the stored text, "<absent>" when none
    bool stamps;
    bool dropsSupporters;
    bool open, erased;
  };
  const auto close = [](Inquiry& i) { i.close(); };
  const auto reOpen = [](Inquiry& i) { i.reOpen(); };
  const auto erase = [](Inquiry& i) { i.erase(); };
  const Row rows[] = {
      {"close a new one", nullptr, close, "[1]", true, true, false, false},
      {"close an open one", "[0]", close, "[1]", true, true, false, false},
      {"close a closed one", "[1]", close, "[1]", false, false, false, false},
      {"close an erased one", "[2]", close, "[2]", false, false, false, true},
      {"close one of state 3", "[3]", close, "[3]", false, false, false, false},
      {"reOpen a new one", nullptr, reOpen, "[0]", true, false, true, false},
      {"reOpen an open one", "[0]", reOpen, "[0]", true, false, true, false},
      {"reOpen a closed one", "[1]", reOpen, "[0]", true, false, true, false},
      {"reOpen an erased one", "[2]", reOpen, "[0]", true, false, true, false},
      {"erase a new one", nullptr, erase, "[2]", true, false, false, true},
      {"erase a closed one", "[1]", erase, "[2]", true, false, false, true},
      {"erase an erased one", "[2]", erase, "[2]", false, false, false, true},
      {"erase one of state 3", "[3]", erase, "[2]", true, false, false, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = "s" + std::to_string(++n);
    const SmartPtr<Inquiry> i = inquiryIn(name, row.before);
    ASSERT_TRUE(i);
    // A later second, so that a stamp is a new text.
    clockAt(10.0 * n);
    const std::size_t from = shared.callsOf("home-s").size();
    row.event(*i);
    main.drain();
    const auto calls = callsSince(from, name);
    const auto fields = stored(name);
    const auto state = fields.find("ExplicitState");
    EXPECT_EQ(state == fields.end() ? std::string("<absent>") : state->second, row.after);
    // The state is written only when its text changes.
    EXPECT_EQ(writes(calls, "ExplicitState"), (row.before ? std::string(row.before) : "") != row.after);
    EXPECT_EQ(writes(calls, "lastmodified"), row.stamps);
    if (!row.stamps) {
      EXPECT_TRUE(calls.empty());
    }
    for (const char* key : {"cAssignedTo", "cLastAssignedTo", "cReservedBy"}) {
      EXPECT_EQ(fields.count(key), row.dropsSupporters ? 0u : 1u) << key;
      EXPECT_EQ(removes(calls, key), row.dropsSupporters) << key;
    }
    // The very first supporter is history and stays.
    EXPECT_EQ(fields.count("cFormerSupporter"), 1u);
    EXPECT_EQ(i->isOpen(), row.open);
    EXPECT_EQ(i->isErased(), row.erased);
    EXPECT_EQ(i->isAssigned(), !row.dropsSupporters);
  }
}

TEST_F(InquiryState, TheOtherProgramFollowsTheStateItReceives)
{
  const SmartPtr<Inquiry> mine = inquiryIn("shared", nullptr);
  ASSERT_TRUE(mine);
  const SmartPtr<Inquiry> theirs = customer.findInquiry(main, "shared");
  ASSERT_TRUE(theirs);
  made.push_back(SmartPtr<dm::DomainObject>(theirs.get()));
  EXPECT_TRUE(theirs->isOpen());
  mine->close();
  main.drain();
  EXPECT_FALSE(theirs->isOpen());
  EXPECT_FALSE(theirs->isErased());
  EXPECT_FALSE(theirs->isAssigned());
  EXPECT_FALSE(theirs->isReserved());
  // A close by the second program of an inquiry the first closed changes
  // nothing; its erase makes it erased for both.
  const std::size_t before = shared.callsOf("home-c").size();
  theirs->close();
  main.drain();
  EXPECT_EQ(shared.callsOf("home-c").size(), before);
  theirs->erase();
  main.drain();
  EXPECT_TRUE(mine->isErased());
  EXPECT_EQ(mine->explicitState(), dm::InquiryErased);
}

}  // namespace
}  // namespace application::testing
