// The start screen over the local service program: "Starten" on a session
// number that leads to a supporter's case lets the customer's user attend
// it, as the supporter's program and the service's store then show; a
// support request sent by company ID lands in the company's list with the
// sender's data, the title "Support-Anfrage" and the customer's user as
// its client.
#include "support/StartOverService.h"

#include "support/DialogTesting.h"

#include "domainmodel/inquiry/InquiryDescription.h"
#include "presentation/UI/StartView.h"
#include "presentation/UI/StartViewModel.h"
#include "presentation/applet/EventBus.h"
#include "ui_StartView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace client::testing;

// A number of the programs' product generation (9: the parities of the
// last five digits).
constexpr const char* cNumber = "12341001";

void type(QWidget* widget, const QString& text)
{
  widget->setFocus();
  StartOverService::typeKeys(widget, text);
}

class StartOverServiceTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    service = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(service->started()) << "norvale-service did not start";
  }
  // Runs body(world, view) in a child whose main thread owns the programs
  // and the start screen on the customer's facade.
  template <class Body>
  void run(Body&& body)
  {
    const sl::Url rpcUrl("127.0.0.1", service->port("rpc"));
    inDialogApplication([&] {
      application::EventBus bus(20);
      StartOverService world(rpcUrl);
      if (!world.make()) return;
      {
        StartView view(*world.customer.facade, bus, &world.customer.commandLine);
        view.show();
        body(world, view);
      }
      letRun();
    });
  }
  // The fields of the stored object, as the service holds them.
  std::map<std::string, std::string> stored(const std::string& key) const
  {
    std::map<std::string, std::string> fields;
    const boost::json::value dump = boost::json::parse(service->command(R"({"cmd":"kvs.dump"})"));
    for (const auto& item : dump.at("entries").as_array()) {
      if (item.at("key").as_string() != key) continue;
      for (const auto& field : item.at("fields").as_array())
        fields[std::string(field.as_array()[0].as_string())] = std::string(field.as_array()[1].as_string());
    }
    return fields;
  }

  std::unique_ptr<nsvc::test::ServiceProcess> service;
};

TEST_F(StartOverServiceTest, StartenOnASupportersSessionNumberLetsTheCustomerAttendItsInquiry)
{
  run([this](StartOverService& w, StartView& view) {
    const SmartPtr<application::dm::Inquiry> annas = w.annasCaseBehind(cNumber);
    ASSERT_TRUE(annas);
    const std::string identity = annas->getIdentity();
    // The supporter gives the number once his program has stored it.
    ASSERT_TRUE(StartOverService::waitFor([&] {
      for (const auto& [key, value] : stored(std::string("SessionName~") + cNumber))
        if (value.find(identity) != std::string::npos) return true;
      return false;
    })) << "the session name does not lead to the case";
    Ui_StartView* ui = view.form();
    type(ui->lineEditRemoteSupportId, QString::fromLatin1(cNumber));
    ASSERT_TRUE(StartOverService::waitFor([&] { return ui->pushButtonStartRemoteSupport->isEnabled(); }))
        << "the case was not found open";
    ASSERT_TRUE(StartOverService::waitFor([&] { return bool(view.model().getContactedCompany()); }))
        << "the case's company was not found";
    EXPECT_EQ(view.model().getContactedCompany()->getIdentity(), "CompanyAccount~acme");
    QTest::mouseClick(ui->pushButtonStartRemoteSupport, Qt::LeftButton);

    // Anna's program sees the customer's user attending, and so does the
    // service's store.
    const std::string address = w.customersUser->getAddr();
    EXPECT_TRUE(StartOverService::waitFor([&] {
      for (const auto& client : annas->getClients())
        if (client->isSameUser(w.customersUser->userIdentity()) && client->isAvailable()) return true;
      return false;
    })) << "no attendance in Anna's copy";
    bool storedAddress = false;
    for (const auto& [key, value] : stored(identity)) storedAddress = storedAddress || value.find(address) != std::string::npos;
    EXPECT_TRUE(storedAddress) << "the store does not name " << address;
    EXPECT_EQ(w.events.events, std::vector<std::string>{"6 Jürgen €"}) << "the company's terms are not active";
  });
}

TEST_F(StartOverServiceTest, ASentSupportRequestLandsInTheCompanysListWithTheSendersData)
{
  run([](StartOverService& w, StartView& view) {
    Ui_StartView* ui = view.form();
    QTest::mouseClick(ui->pushButtonSupportRequest_2, Qt::LeftButton);
    type(ui->lineEditCompanyId, QString::fromLatin1(StartOverService::cCompanyId));
    ASSERT_TRUE(StartOverService::waitFor([&] { return ui->pushButtonRequestSupport->isEnabled(); }))
        << "the company was not found";
    QTest::mouseClick(ui->pushButtonRequestSupport, Qt::LeftButton);
    ASSERT_EQ(ui->stackedWidget_2->currentIndex(), 1);
    type(ui->lineEditClientCompany, QStringLiteral("Müller GmbH"));
    type(ui->lineEditClientName, QStringLiteral("Jürgen €"));
    type(ui->lineEditClientPhone, QStringLiteral("+49 30 1234"));
    ui->textEditSupportRequest->setPlainText(QStringLiteral("Der Drucker druckt nicht."));
    const auto before = w.list->inquiryTreatments();
    QTest::mouseClick(ui->pushButtonCreateSupportRequest, Qt::LeftButton);
    EXPECT_FALSE(ui->pushButtonCreateSupportRequest->isEnabled()) << "sending";

    std::string identity;
    ASSERT_TRUE(StartOverService::waitFor([&] {
      for (const auto& entry : w.list->inquiryTreatments())
        if (std::find(before.begin(), before.end(), entry) == before.end()) identity = std::string(entry);
      return !identity.empty();
    })) << "nothing new in the company's list";
    const auto inquiry = w.annaFinds<application::dm::Inquiry>(identity);
    ASSERT_TRUE(inquiry);
    EXPECT_EQ(inquiry->descriptionTitle(), "Support-Anfrage");
    EXPECT_EQ(inquiry->descriptionClientCompanyName(), "Müller GmbH");
    EXPECT_EQ(inquiry->descriptionClientName(), "Jürgen €");
    EXPECT_EQ(inquiry->descriptionClientPhone(), "+49 30 1234");
    // The factory's attendance follows the creation.
    EXPECT_TRUE(StartOverService::waitFor(
        [&] { return inquiry->assignedClient() == w.customersUser->userIdentity(); }))
        << std::string(inquiry->assignedClient());
    const auto description = w.annaFinds<application::dm::InquiryDescription>(inquiry->descriptionIdentity());
    ASSERT_TRUE(description);
    EXPECT_EQ(description->description(), "Der Drucker druckt nicht.");
  });
}

}  // namespace
