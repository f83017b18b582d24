#pragma once
// application::AppEvent<N, A1, A2, A3, A4>: the concrete application event
// named N with up to four payload values, the public members value1 to
// value4. application::EmptyClass fills every unused position (from the
// back). A receiver reads the payload by casting the event to the exact
// AppEvent type it expects; two events with the same N and other payload
// types are different classes, and transitions and endpoints look only at N.
//
// create takes exactly the used payload values, copies them into a new
// event and hands it out shared; clone copies the event, so a SmartPtr
// payload in the copy refers to the same domain object.
//
// Thread rule: as AbstractAppEvent.
#include "presentation/applet/AbstractAppEvent.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <type_traits>

namespace application {

struct EmptyClass {};

template <AppEventName N, class A1 = EmptyClass, class A2 = EmptyClass, class A3 = EmptyClass,
          class A4 = EmptyClass>
class AppEvent final : public AbstractAppEvent {
public:
  using Ptr = boost::shared_ptr<AbstractAppEvent>;
  static constexpr AppEventName cName = N;
  // How many leading positions carry a value.
  static constexpr std::size_t cUsed = !std::is_same_v<A1, EmptyClass> + !std::is_same_v<A2, EmptyClass> +
                                       !std::is_same_v<A3, EmptyClass> + !std::is_same_v<A4, EmptyClass>;
  static_assert(!std::is_same_v<A1, EmptyClass> || cUsed == 0, "payload positions are filled from the front");
  static_assert(!std::is_same_v<A2, EmptyClass> || cUsed <= 1, "payload positions are filled from the front");
  static_assert(!std::is_same_v<A3, EmptyClass> || cUsed <= 2, "payload positions are filled from the front");
  static_assert(isAppEventType(N), "an application event has a type from 1001 to 1054");

  static Ptr create()
    requires(cUsed == 0)
  {
    return Ptr(new AppEvent());
  }
  static Ptr create(const A1& v1)
    requires(cUsed == 1)
  {
    return Ptr(new AppEvent(v1));
  }
  static Ptr create(const A1& v1, const A2& v2)
    requires(cUsed == 2)
  {
    return Ptr(new AppEvent(v1, v2));
  }
  static Ptr create(const A1& v1, const A2& v2, const A3& v3)
    requires(cUsed == 3)
  {
    return Ptr(new AppEvent(v1, v2, v3));
  }
  static Ptr create(const A1& v1, const A2& v2, const A3& v3, const A4& v4)
    requires(cUsed == 4)
  {
    return Ptr(new AppEvent(v1, v2, v3, v4));
  }

  explicit AppEvent(const A1& v1 = A1(), const A2& v2 = A2(), const A3& v3 = A3(), const A4& v4 = A4())
      : AbstractAppEvent(N), value1(v1), value2(v2), value3(v3), value4(v4)
  {
  }
  ~AppEvent() override = default;

  AppEvent* clone() const override { return new AppEvent(*this); }

  const A1 value1;
  const A2 value2;
  const A3 value3;
  const A4 value4;

private:
  AppEvent(const AppEvent&) = default;
};

}  // namespace application
