#include "ISingleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each test has a type of its own: the holder's state lives for the process.
template <int Tag>
class Counted : public hx::ISingleton<Counted<Tag>> {
public:
  explicit Counted(int v = 0) : value(v) { ++made; }
  ~Counted() override { ++destroyed; }
  int value;
  static inline std::atomic<int> made{0};
  static inline int destroyed = 0;
};

TEST(ISingleton, MakesOnFirstUseAndReleases)
{
  using T = Counted<1>;
  EXPECT_EQ(T::GetSingletonPtr(), nullptr);
  T* first = T::GetDynamicSingletonPtr(7);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 7);
  EXPECT_TRUE(T::IsDynamicSingleton());
  EXPECT_EQ(T::GetDynamicSingletonPtr(9), first);
  EXPECT_EQ(first->value, 7);
  EXPECT_EQ(T::made, 1);

  T::ReleaseSingleton();
  EXPECT_EQ(T::destroyed, 1);
  EXPECT_EQ(T::GetSingletonPtr(), nullptr);
  EXPECT_FALSE(T::IsDynamicSingleton());
  T::ReleaseSingleton();  // nothing left to release
  EXPECT_EQ(T::destroyed, 1);

  T* second = T::GetDynamicSingletonPtr(3);
  EXPECT_EQ(second->value, 3);
  EXPECT_EQ(T::made, 2);
  T::ReleaseSingleton();
}

TEST(ISingleton, AnExistingInstanceIsReturnedAndNotOwned)
{
  using T = Counted<2>;
  {
    T registered(1);
    EXPECT_EQ(T::GetSingletonPtr(), &registered);
    EXPECT_EQ(T::GetDynamicSingletonPtr(5), &registered);
    EXPECT_FALSE(T::IsDynamicSingleton());
    EXPECT_EQ(T::made, 1);

    T other(2);  // an ordinary object, not reachable through the holder
    EXPECT_EQ(T::GetSingletonPtr(), &registered);
    EXPECT_EQ(other.value, 2);
  }
  // The instance ended without a release: the holder must not keep it.
  EXPECT_EQ(T::GetSingletonPtr(), nullptr);
  T* made = T::GetDynamicSingletonPtr(4);
  EXPECT_EQ(made->value, 4);
  T::ReleaseSingleton();
}

struct Base : hx::ISingleton<Base> {
  ~Base() override = default;
};
struct Derived : Base {
  explicit Derived(bool* gone) : gone_(gone) {}
  ~Derived() override { *gone_ = true; }
  bool* gone_;
};

TEST(ISingleton, ReleaseDestroysTheWholeObject)
{
  bool gone = false;
  new Derived(&gone);
  ASSERT_NE(Base::GetSingletonPtr(), nullptr);
  Base::ReleaseSingleton();
  EXPECT_TRUE(gone);
  EXPECT_EQ(Base::GetSingletonPtr(), nullptr);
}

TEST(ISingleton, ConcurrentFirstUseMakesOneInstance)
{
  using T = Counted<3>;
  std::vector<T*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = T::GetDynamicSingletonPtr(1); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(T::made, 1);
  for (T* p : seen) EXPECT_EQ(p, seen[0]);
  T::ReleaseSingleton();
}

}  // namespace
