// The About boxes of both editions: title, edition line and version ("*"
// for 0.0.0.0), one box per call.
#include "support/ClientWorld.h"

#include "presentation/UI/About.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;

TEST(About, EachEditionNamesItselfAndItsVersionInABoxOfItsOwn)
{
  const struct {
    void (*show)(QWidget*, application::service::DO_Repository&);
    const char* version;
    const char* text;
  } rows[] = {
      {&About::show, "15.0.3.7", "norvale Daroza-Vevo<br>Version 15.0.3.7"},
      {&About::showAdhoc, "15.0.3.7", "norvale Kunden-Modul<br>Version 15.0.3.7"},
      {&About::show, "0.0.0.0", "norvale Daroza-Vevo<br>Version *"},
      {&About::showAdhoc, "0.0.0.0", "norvale Kunden-Modul<br>Version *"},
  };
  for (const auto& row : rows) {
    inProgram([&] {
      ClientWorld world(SettingsWorld::Options(), row.version);
      QWidget parent;
      parent.show();
      row.show(&parent, *world.facade);
      settle();
      NRVbasicDialog* box = theDialog();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Über norvale"));
      EXPECT_EQ(box->textLine()->text(), QString::fromUtf8(row.text));
      EXPECT_EQ(box->parentWidget(), &parent);
      EXPECT_NE(button(box, QStringLiteral("OK")), nullptr);
      row.show(&parent, *world.facade);
      settle();
      EXPECT_EQ(openDialogs().size(), 2u) << "nothing limits them to one";
    });
  }
}

}  // namespace
