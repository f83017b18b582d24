#pragma once
// application::dm::Ps ("Ps"): the local handle of a process that a peer's
// log-on session started "attached": supervised by that computer's process
// service and reached over JSON-RPC. It reads the process's state and
// output and drives it (input, terminate, kill, text codec) through a
// process endpoint, and tells its observers of every change the endpoint
// reports.
//
// It holds the resource view of the computer that runs the process and
// follows it: each change of the view looks the process's UID up in the
// view's process addresses again and points the endpoint there, so the
// connection goes through the server or directly as the view says, and
// drops (keeping the last state and output) when the process is offered
// no more. Handles of one UID share one endpoint, so one connection, state
// and output.
//
// Creation (attach, runAsAttached) reports exactly one of its callbacks,
// never inside the call; `ok` must not be empty. A delivered handle
// reports no errors of its own: they show in isConnected, error and the
// state accessors. Its name is "Ps~<uid>"; the local repository does not
// keep it.
//
// Thread rule: the main thread (bound to its creator); no locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "remote_process/Output.h"

#include <QProcess>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace service {
class PsEndpoint;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class AttachOptions;
class ComputerIdentity;
class CurrentResource;
class ExecutableOptionsEx;
class Supporter;

class Ps : public hx::delegate::CallBack, public DomainObjectTraits<LocalViewOfRemote> {
public:
  static constexpr const char* cTypeName = "Ps";
  static constexpr const char* cVersion = "1.0";

  using Delivered = boost::function<void(const SmartPtr<Ps>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;

  // A handle of a process that already runs there, whatever the UID: while
  // no resource lists it the handle stays unconnected.
  static void attach(service::DO_Repository* repository, const ComputerIdentity& computer, const std::string& uid,
                     const Delivered& ok, const Failure& err);
  // Starts a process in the log-on session the options name (rights
  // SYSTEM_RIGHTS_PREFERRED), then hands over its handle.
  static void runAsAttached(service::DO_Repository* repository, const ComputerIdentity& computer,
                            const ExecutableOptionsEx& options, const AttachOptions& attach, const Delivered& ok,
                            const Failure& err);
  // The same on the computer of a logged-in supporter, through his view.
  static void runAsAttached(service::DO_Repository* repository, const SmartPtr<Supporter>& supporter,
                            const ExecutableOptionsEx& options, const AttachOptions& attach, const Delivered& ok,
                            const Failure& err);

  // The steps of creation.
  static void createAndDeliverPs(const SmartPtr<CurrentResource>& view, service::DO_Repository* repository,
                                 const std::string& uid, const Delivered& ok);
  static void executeAndDeliverPs(const SmartPtr<CurrentResource>& view, service::DO_Repository* repository,
                                  const ExecutableOptionsEx& options, const AttachOptions& attach,
                                  const Delivered& ok, const Failure& err);
  static void deliverPs(const std::string& uid, service::DO_Repository* repository,
                        const SmartPtr<CurrentResource>& view, const Delivered& ok);

  ~Ps() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Follows the view and the endpoint; each notifies once from the queue.
  void onCreationDone() override;
  void onShutdownBegin() override;

  // Set by the repository while it creates the handle.
  void set(const SmartPtr<CurrentResource>& view);
  void set(const boost::shared_ptr<::service::PsEndpoint>& endpoint);

  // The endpoint's operations and answers, unchanged.
  void writeChannel(const std::string& text);
  void terminate();
  void kill();
  void setTextCodec(std::string name, const boost::function<void()>& onSuccess,
                    const boost::function<void(hx::ErrorID)>& onFailure);
  hx::ErrorID error() const;
  QProcess::ProcessState state() const;
  QProcess::ExitStatus exitStatus() const;
  int exitCode() const;
  std::uint32_t first() const;
  std::uint32_t last() const;
  ::service::Output get(std::uint32_t from, std::uint32_t to) const;
  bool isConnected() const;
  bool remoteStateIsInitialized() const;

  const SmartPtr<CurrentResource>& view() const { return resource; }
  const boost::shared_ptr<::service::PsEndpoint>& processEndpoint() const { return endpoint; }

  // Points the endpoint at the view's address of the UID (empty when not
  // listed: the connection drops).
  void updateEndpointUrl();

private:
  SmartPtr<CurrentResource> resource;
  boost::shared_ptr<::service::PsEndpoint> endpoint;
};

}  // namespace application::dm
