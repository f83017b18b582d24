// Typed application events: what create and clone copy, and what a copy
// shares.
#include "presentation/applet/AppEvent.h"

#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace application;

struct Gadget : hx::smart_ptr::Obj {
  int number = 0;
};

using ConnectTo = AppEvent<CONNECT_TO_EVENT, std::string>;
using Height = AppEvent<CHANGE_MAIN_WINDOW_HEIGHT, int>;
using Gadgets = AppEvent<ENTER_INQUIRY_EVENT, SmartPtr<Gadget>, std::string>;
using Done = AppEvent<DONE_EVENT>;

TEST(AppEvent, CreateCopiesThePayloadAndSetsTheQtType)
{
  std::string id = "123456789";
  const boost::shared_ptr<AbstractAppEvent> event = ConnectTo::create(id);
  id = "changed";
  ASSERT_TRUE(event);
  EXPECT_EQ(event->type(), static_cast<QEvent::Type>(1006));
  EXPECT_EQ(event->name(), CONNECT_TO_EVENT);
  const auto* typed = dynamic_cast<const ConnectTo*>(event.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->value1, "123456789");
  EXPECT_EQ(Done::create()->type(), static_cast<QEvent::Type>(1012));
}

TEST(AppEvent, CloneCopiesNameAndPayloadAndSharesDomainObjects)
{
  SmartPtr<Gadget> gadget(new Gadget);
  gadget->number = 7;
  const boost::shared_ptr<AbstractAppEvent> event = Gadgets::create(gadget, "user");
  std::unique_ptr<AbstractAppEvent> copy(event->clone());
  ASSERT_NE(copy.get(), event.get());
  EXPECT_EQ(copy->type(), event->type());
  const auto* typed = dynamic_cast<const Gadgets*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->value2, "user");
  EXPECT_EQ(typed->value1.get(), gadget.get());
  gadget->number = 8;
  EXPECT_EQ(typed->value1->number, 8);

  // Through the base Qt knows, as the state machine clones.
  const QEvent& asQt = *event;
  std::unique_ptr<QEvent> viaQt(asQt.clone());
  const auto* again = dynamic_cast<const Gadgets*>(viaQt.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->value1.get(), gadget.get());
}

TEST(AppEvent, SameNameWithOtherPayloadIsAnotherClass)
{
  const boost::shared_ptr<AbstractAppEvent> number = Height::create(300);
  const boost::shared_ptr<AbstractAppEvent> text = AppEvent<CHANGE_MAIN_WINDOW_HEIGHT, std::string>::create("300");
  EXPECT_EQ(number->type(), text->type());
  EXPECT_NE(dynamic_cast<const Height*>(number.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const Height*>(text.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const Height*>(number.get())->value1, 300);
}

}  // namespace
