// The remote host's installation from the in-session view over the real
// update and execute services against the local service, which serves a
// signed setup archive (its entry a script that records its arguments) at
// a trickle: "Ja", then the setup receives the account and the in-session
// mark as two arguments while the progress dialog's bar rises and closes;
// a tampered archive never runs; "Abbrechen" answers sl_ConnectionRefused
// and nothing runs later. End to end: the supporter's program claims the
// customer's request, opens the session in which the customer presents and
// the supporter controls, and sends "installRemoteHost" to the customer's
// user; the customer's in-session view asks, "Ja" runs the setup with the
// supporter's company and the supporter hears the outcome.
#include "update/UpdatePackageFixture.h"
#include "process/ExecuteServiceImpl.h"
#include "update/UpdateServiceImpl.h"
#pragma push_macro("emit")
#undef emit
#include "domainmodel/computer/Computer.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "os_abstraction/SystemAccount.h"
#include "support/SupporterPrograms.h"
#pragma pop_macro("emit")
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/InstallingWorld.h"
#include "computer/support/UpdateDoubles.h"

#include "applet/DownloadAndInstallRH.h"
#include "presentation/UI/InRemoteAccessView.h"

#include <QProgressBar>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace application::testing;

class InstallationOverService : public ::service::testing::UpdatePackageFixture {
protected:
  void SetUp() override
  {
    UpdatePackageFixture::SetUp();
    registry->registerType<::service::UpdateServiceImpl>();
    registry->registerType<::service::ExecuteServiceImpl>();
    words = norvale::testing::testFolder() + "/setup-words";
    std::string entry = recordingScriptText(words);
    // The packages' scripts carry their version on this line.
    entry.insert(entry.find('\n') + 1, "#version=15.0.0.7\n");
    ::service::testing::makeZip(files + "/rh.zip", {{"run.sh", entry, false, true}}, "15.0.0.7");
    archiveBytes = fs::file_size(files + "/rh.zip");
    description =
        describe("<package name=\"rh\" os=\"osLinux\" role=\"remoteHostSetup\" startParams=\"\" version=\"15\">"
                 "<item local=\"$(localrepository)rh/$(version)/run.sh\" remote=\"" +
                     https("/rh.zip") + "\"/></package>",
                 "update/description.xml");
  }
  // Serves the archive at a rate that makes its download last about
  // `seconds`.
  bool trickle(double seconds)
  {
    const auto rate = static_cast<long long>(static_cast<double>(archiveBytes) / seconds) + 1;
    return script(R"("path":"/rh.zip","bytesPerSecond":)" + std::to_string(rate));
  }

  std::string words, description;
  std::uintmax_t archiveBytes = 0;
};

// The in-session view of Anna's program with the real services behind it.
struct OverService : InstallingWorld {
  explicit OverService(::service::ServiceRepository& registry, const std::string& description)
  {
    for (const char* name : {::service::UpdateService::cServiceName, ::service::ExecuteService::cServiceName})
      services.registerType(name, registry.instance(name));
    useConfiguration();
    config->setGlobalUpdateAdress(application::dm::Url(sl::Url(description)));
    showViewWithSupporter();
  }
  // The supporter's question answered with "Ja", then his installation
  // call, as they arrive one after the other; the progress dialog shows.
  void agreeAndInstall()
  {
    std::vector<std::int32_t> answers;
    view->askForAllowInstallRemoteHostEvent([&answers](std::int32_t answer) { answers.push_back(answer); });
    ASSERT_TRUE(click(theDialog(), "Ja"));
    letRun();
    ASSERT_EQ(answers, std::vector<std::int32_t>{0});
    view->startDownloadAndInstallRH(application::dm::CompanyAccountNameIdentity("CompanyAccountName~123456789"),
                                    boost::function<void(const std::string&)>(),
                                    [this](hx::ErrorID error) { errors.push_back(error); });
    letRun(10);
    ASSERT_TRUE(view->installationProgress());
    dialog = view->installationProgress()->dialog();
    ASSERT_FALSE(dialog.isNull());
  }

  std::vector<hx::ErrorID> errors;
  QPointer<NRVbasicDialog> dialog;
};

bool within(int ms, const std::function<bool()>& done)
{
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    letRun(20);
  }
  return done();
}

// The customer's and the supporter's programs of one support case, each a
// client of the local service, made in the child on its main thread (the
// customer's in-session view lives there); the customer's program has the
// real update and execute services and the remote-host installation.
struct SupportedCase {
  static constexpr const char* cCompanyId = "0123456789";

  SupportedCase(::service::ServiceRepository& registry, const std::string& description, const sl::Url& rpcUrl)
  {
    ConfigurationWorld::useApplicationNames();
    RecorderDouble::stops = true;
    RecorderDouble::possible = true;
    logs = scratchFolder("installation-e2e");
    network = SmartPtr<::service::testing::FakeNetwork>(new ::service::testing::FakeNetwork);
    for (ServiceProgram* program : {&customer, &supporter}) {
      makeSupporterProgram(*program, network, rpcUrl);
      application::service::DistributedDO_Repository& distributed = *program->facade->distributedDO_Repo();
      distributed.creator().registerType<application::dm::LoggedOnUser>();
      distributed.creator().registerType<application::dm::ConsoleUser>();
    }
    customer.facade->serverDO_Repo()->creator().registerType<application::dm::Computer>();
    application::service::LocalDO_Repository& local = *customer.facade->localRepo();
    local.creator().registerType<CaseRemoteAccess>();
    local.creator().registerType<application::dm::InstallRemoteHostService>();
    for (const char* name : {::service::UpdateService::cServiceName, ::service::ExecuteService::cServiceName})
      customer.stack.registry->registerType(name, registry.instance(name));
    customer.config->setGlobalUpdateAdress(application::dm::Url(sl::Url(description)));
    network->setConnected(true);
  }
  ~SupportedCase()
  {
    view.reset();
    letRun();
    if (model) model->onShutdownBegin();
    model.reset();
    for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->onShutdownBegin();
    held.clear();
    for (ServiceProgram* program : {&customer, &supporter}) program->reset();
    letRun();
  }

  static bool waitFor(const std::function<bool()>& done, int ms = 10000)
  {
    for (int waited = 0; waited < ms; waited += 20) {
      if (done()) return true;
      letRun(20);
    }
    return done();
  }
  template <class T>
  SmartPtr<T> keep(const SmartPtr<T>& object)
  {
    if (object) held.push_back(SmartPtr<application::dm::DomainObject>(object.get()));
    return object;
  }
  // The stored object, made or found by the program (not held).
  template <class T>
  SmartPtr<T> obtain(ServiceProgram& program, const std::string& identity, bool create)
  {
    application::testing::Answer answer;
    if (create)
      program.facade->createOnServer(application::dm::Identity(identity), answer.onObject(), answer.onError());
    else
      program.facade->findOnServer(application::dm::Identity(identity), answer.onObject(), answer.onError());
    EXPECT_TRUE(waitFor([&] { return answer.calls > 0; })) << identity;
    EXPECT_FALSE(answer.failed) << identity << ": " << answer.error;
    return answer.as<T>();
  }

  // Both connected, both users published, the company with its account,
  // name object and list, the customer's computer with its record.
  bool connected()
  {
    for (ServiceProgram* program : {&customer, &supporter})
      if (!waitFor([&] { return program->stack.rpc->isConnected(); })) return false;
    customer.user = SmartPtr<application::dm::User>(
        customer.facade->createDistributed<application::dm::LoggedOnUser>(application::dm::ComputerIdentity("pc-c"))
            .get());
    const SmartPtr<SupporterKind> kind =
        supporter.facade->createDistributed<SupporterKind>(application::dm::ComputerIdentity("pc-s"));
    if (kind) kind->companyAccountNameIdentity(application::dm::CompanyAccountNameIdentity(cCompanyId));
    supporter.user = SmartPtr<application::dm::User>(kind.get());
    const auto account = keep(obtain<application::dm::CompanyAccount>(supporter, "CompanyAccount~acme", true));
    const auto name = keep(
        obtain<application::dm::CompanyAccountName>(supporter, std::string("CompanyAccountName~") + cCompanyId, true));
    const auto list = keep(obtain<application::dm::Inquiries>(supporter, "Inquiries~acme", true));
    const auto pc = keep(obtain<application::dm::Computer>(customer, "Computer~pc-c", true));
    if (!customer.user || !kind || !account || !name || !list || !pc) return false;
    account->set(application::dm::CompanyAccountNameIdentity(cCompanyId));
    name->set(application::dm::CompanyAccountIdentity("acme"));
    // The request looks the company up by its ID: the customer's program
    // must find the name object stored with its account.
    return waitFor([&] {
      const auto found = keep(obtain<application::dm::CompanyAccountName>(
          customer, std::string("CompanyAccountName~") + cCompanyId, false));
      return found && found->companyAccountIdentity() == application::dm::CompanyAccountIdentity("acme");
    });
  }
  SmartPtr<application::dm::LoggedOnUser> customersUser() const
  {
    return SmartPtr<application::dm::LoggedOnUser>(dynamic_cast<application::dm::LoggedOnUser*>(customer.user.get()));
  }
  SmartPtr<application::dm::Supporter> supportersUser() const
  {
    return SmartPtr<application::dm::Supporter>(dynamic_cast<application::dm::Supporter*>(supporter.user.get()));
  }
  // The customer's request by company ID, attended by his user.
  bool request()
  {
    application::testing::Answer answer;
    customer.facade->createInquiryByClient(application::dm::CompanyAccountNameIdentity(cCompanyId), customersUser(),
                                           "Firma", "Erika", "+49 30 2", "Bitte helfen", "", answer.onObject(),
                                           answer.onError());
    if (!waitFor([&] { return answer.calls > 0; })) return false;
    EXPECT_FALSE(answer.failed) << "the request failed: " << hx::toString(answer.error);
    if (answer.failed) return false;
    customer.inquiry = answer.as<application::dm::Inquiry>();
    return customer.inquiry && waitFor([&] {
             for (const auto& client : customer.inquiry->getClients())
               if (client->isSameUser(customer.user->userIdentity())) return client->isAvailable();
             return false;
           });
  }
  // The supporter's program claims the request and opens its session.
  bool claimAndOpen()
  {
    supporter.inquiry = obtain<application::dm::Inquiry>(supporter, customer.inquiry->getIdentity(), false);
    if (!supporter.inquiry) return false;
    int started = 0;
    hx::ErrorID failed = hx::NoError;
    supporter.inquiry->overtakeInquiryBySupporter(supportersUser());
    supporter.inquiry->startSession(configuration(logs), supportersUser(), [&started] { ++started; },
                                    [&failed](hx::ErrorID error) { failed = error; });
    return waitFor([&] { return started > 0 || failed != hx::NoError; }) && failed == hx::NoError;
  }
  // The session of the program's inquiry once it names one.
  SmartPtr<application::dm::Session> sessionOf(ServiceProgram& program)
  {
    if (!waitFor([&] { return !program.inquiry->assignedSession().empty(); })) return {};
    SmartPtr<application::dm::Session> found;
    bool answered = false;
    program.facade->findSessionByInquiry(
        program.inquiry,
        [&](const SmartPtr<application::dm::Session>& session) {
          found = session;
          answered = true;
        },
        [&](hx::ErrorID) { answered = true; });
    waitFor([&] { return answered; });
    return keep(found);
  }
  // The customer's read model of his case and his in-session view on it.
  bool showCustomersView()
  {
    hx::ErrorID failed = hx::NoError;
    customer.facade->createInquiryRdModelProjection(
        customer.inquiry, [&](const SmartPtr<application::dm::InquiryRdModelProjection>& made) { model = made; },
        [&failed](hx::ErrorID error) { failed = error; });
    if (!waitFor([&] { return bool(model) || failed != hx::NoError; }) || !model) return false;
    view = std::make_unique<InRemoteAccessView>(*customer.facade, bus, customersUser(), model);
    view->show();
    letRun();
    return true;
  }
  // The supporter's copy of the customer's user.
  SmartPtr<application::dm::LoggedOnUser> customerAtTheSupporter()
  {
    SmartPtr<application::dm::LoggedOnUser> found;
    bool answered = false;
    supporter.facade->distributedDO_Repo()->findAs<application::dm::LoggedOnUser>(
        customer.user->getAddr(),
        [&](const SmartPtr<application::dm::LoggedOnUser>& copy) {
          found = copy;
          answered = true;
        },
        [&](hx::ErrorID error) {
          ADD_FAILURE() << "the supporter finds no copy of the customer: " << hx::toString(error);
          answered = true;
        });
    waitFor([&] { return answered; });
    return keep(found);
  }

  std::string logs;
  SmartPtr<::service::testing::FakeNetwork> network;
  ServiceProgram customer, supporter;
  std::vector<SmartPtr<application::dm::DomainObject>> held;
  SmartPtr<application::dm::InquiryRdModelProjection> model;
  application::EventBus bus{50};
  std::unique_ptr<InRemoteAccessView> view;
};

TEST_F(InstallationOverService, TheSupportersProgramClaimsControlsAndHasTheRemoteHostInstalledEndToEnd)
{
  ASSERT_TRUE(trickle(1.0));
  const sl::Url rpc("127.0.0.1", service->port("rpc"));
  inDialogApplication([&] {
    SupportedCase c(*registry, description, rpc);
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.request());
    ASSERT_TRUE(c.claimAndOpen());
    const SmartPtr<application::dm::Session> owned = c.sessionOf(c.supporter);
    const SmartPtr<application::dm::Session> copy = c.sessionOf(c.customer);
    ASSERT_TRUE(owned && copy);
    ASSERT_TRUE(c.showCustomersView());
    // The customer presents, the supporter controls, as both programs see it.
    const application::dm::UserIdentity customer = c.customer.user->userIdentity();
    const application::dm::UserIdentity supporter = c.supporter.user->userIdentity();
    EXPECT_TRUE(c.waitFor([&] {
      return copy->currentPresentingParticipantIdentity() == customer &&
             copy->currentControlingParticipantIdentity() == supporter;
    })) << "presenter " << std::string(copy->currentPresentingParticipantIdentity()) << ", controller "
        << std::string(copy->currentControlingParticipantIdentity());
    EXPECT_EQ(owned->currentPresentingParticipantIdentity(), customer);

    // The supporter asks the customer's user to install the remote host.
    const SmartPtr<application::dm::LoggedOnUser> asked = c.customerAtTheSupporter();
    ASSERT_TRUE(asked);
    std::vector<std::string> heard;
    asked->invoke("installRemoteHost", &application::dm::LoggedOnUser::installRemoteHost, ::service::SystemAccount(),
                  application::dm::CompanyAccountNameIdentity(std::string("CompanyAccountName~") +
                                                              SupportedCase::cCompanyId),
                  boost::function<void()>([&heard] { heard.push_back("done"); }),
                  boost::function<void(hx::ErrorID)>(
                      [&heard](hx::ErrorID error) { heard.push_back(std::to_string(static_cast<int>(error))); }));
    ASSERT_TRUE(c.waitFor([] { return !openDialogs().empty(); })) << "the customer is asked";
    NRVbasicDialog* question = theDialog();
    EXPECT_EQ(question->windowTitle(), "Installation des Daroza-Vevo");
    ASSERT_TRUE(click(question, "Ja"));
    ASSERT_TRUE(c.waitFor([&] { return c.view->installationProgress() != nullptr; })) << "the download starts";
    ASSERT_TRUE(c.waitFor([&] { return fs::exists(words); }, 15000)) << "the setup ran";
    std::vector<std::string> got;
    std::ifstream in(words);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{std::string("/CompanyAccountId=F") + SupportedCase::cCompanyId,
                                             "/InSessionInstall"}));
    ASSERT_TRUE(c.waitFor([&] { return !heard.empty(); })) << "the supporter hears the outcome";
    letRun(200);
    // The setup's start answers the call; nothing follows it.
    EXPECT_EQ(heard, std::vector<std::string>{"done"});
  });
  EXPECT_TRUE(requested("/rh.zip"));
}

TEST_F(InstallationOverService, JaRunsTheSignedSetupWithTwoArgumentsWhileTheBarRises)
{
  ASSERT_TRUE(trickle(2.0));
  inDialogApplication([this] {
    OverService w(*registry, description);
    ASSERT_NO_FATAL_FAILURE(w.agreeAndInstall());
    QPointer<NRVbasicDialog> dialog = w.dialog;
    ASSERT_NE(dialog->progressBar(), nullptr);
    std::vector<int> values;
    QObject::connect(dialog->progressBar(), &QProgressBar::valueChanged,
                     [&values](int value) { values.push_back(value); });
    ASSERT_TRUE(within(15000, [&] { return dialog.isNull() || !dialog->isVisible(); })) << "the dialog closes";
    std::vector<int> below;
    for (int value : values)
      if (value > 0 && value < 100) below.push_back(value);
    EXPECT_GE(below.size(), 3u) << "rising values during the trickle";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(std::adjacent_find(below.begin(), below.end()) == below.end()) << "each report a new value";
    // The archive is checked and unpacked on this thread after the last
    // byte: wait with the loop running.
    ASSERT_TRUE(within(10000, [&] { return fs::exists(words); })) << "the setup ran";
    std::vector<std::string> got;
    std::ifstream in(words);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"/CompanyAccountId=F123456789", "/InSessionInstall"}));
    ASSERT_TRUE(within(5000, [&] { return !w.errors.empty(); }));
    EXPECT_EQ(w.errors, std::vector<hx::ErrorID>{hx::NoError});
  });
  EXPECT_TRUE(requested("/rh.zip"));
}

TEST_F(InstallationOverService, ATamperedArchiveNeverRuns)
{
  ASSERT_TRUE(script(R"("path":"/rh.zip","signature":"wrong")"));
  inDialogApplication([this] {
    OverService w(*registry, description);
    ASSERT_NO_FATAL_FAILURE(w.agreeAndInstall());
    ASSERT_TRUE(within(15000, [&] { return !w.errors.empty(); }));
    EXPECT_EQ(w.errors, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
    letRun(300);
    EXPECT_FALSE(fs::exists(words));
    EXPECT_FALSE(fs::exists(repository + "rh/15.0.0.7/run.sh"));
  });
  EXPECT_TRUE(requested("/rh.zip"));
}

TEST_F(InstallationOverService, AbbrechenAnswersConnectionRefusedAndNothingRunsLater)
{
  ASSERT_TRUE(trickle(2.0));
  inDialogApplication([this] {
    OverService w(*registry, description);
    ASSERT_NO_FATAL_FAILURE(w.agreeAndInstall());
    ASSERT_TRUE(within(15000, [&] { return requested("/rh.zip"); }));
    ASSERT_TRUE(click(w.dialog, "Abbrechen"));
    letRun();
    EXPECT_EQ(w.errors, std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
    // Longer than the rest of the download would have taken.
    letRun(2500);
    EXPECT_EQ(w.errors.size(), 1u);
    EXPECT_FALSE(fs::exists(words));
  });
}

}  // namespace
