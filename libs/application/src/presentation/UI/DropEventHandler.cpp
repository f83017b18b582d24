#include "presentation/UI/DropEventHandler.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "ftp/SFTP_ServerService.h"
#include "service/ServiceRepository.h"
#pragma pop_macro("emit")

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <boost/function.hpp>

DropEventHandler::DropEventHandler(application::service::DO_Repository* repository,
                                   const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                                   const SmartPtr<application::dm::LoggedOnUser>& user)
    : application::DM_AccessTools(repository), mInquiry(inquiry), mUser(user)
{
}

DropEventHandler::~DropEventHandler() = default;

bool DropEventHandler::filetransferMakesSense() const
{
  if (!mInquiry || !mInquiry->isWithActiveRemoteAccess()) return false;
  const SmartPtr<application::dm::Session> session = mInquiry->assignedSession();
  return session && session->isOpenAndInSync();
}

void DropEventHandler::dragEnterEvent(QDragEnterEvent* event)
{
  if (filetransferMakesSense() && event->mimeData() != nullptr &&
      event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
    event->acceptProposedAction();
}

void DropEventHandler::dropEvent(QDropEvent* event)
{
  if (!filetransferMakesSense() || event->mimeData() == nullptr) return;
  std::vector<std::string> paths;
  processDropEvent(&paths, event->mimeData()->urls());
  std::vector<std::string> ftpPaths;
  convertLocalInFtpPaths(&ftpPaths, paths);
  uploadFilesToSupporter(ftpPaths);
}

void DropEventHandler::processDropEvent(std::vector<std::string>* paths, const QList<QUrl>& urls) const
{
  for (const QUrl& url : urls) {
    std::string path = url.toLocalFile().toStdString();
    if (!path.empty() && path.back() == '/') path.pop_back();
    paths->push_back(path);
  }
}

void DropEventHandler::convertLocalInFtpPaths(std::vector<std::string>* ftpPaths,
                                              const std::vector<std::string>& paths) const
{
  SmartPtr<::service::SFTP_ServerService> sftp;
  if (::service::ServiceRepository* registry = services()) sftp = registry->instance<::service::SFTP_ServerService>();
  for (const std::string& path : paths) ftpPaths->push_back(sftp ? sftp->convertLocalInFTPPath(path) : std::string());
}

void DropEventHandler::uploadFilesToSupporter(const std::vector<std::string>& ftpPaths) const
{
  if (!mInquiry || !mUser) return;
  const SmartPtr<application::dm::Supporter> supporter = mInquiry->assignedSupporter();
  if (!supporter) return;
  supporter->invoke("downloadFrom", &application::dm::User::downloadFrom, mUser->userIdentity(),
                    mInquiry->assignedSessionIdentity(), ftpPaths, boost::function<void()>(),
                    application::dm::DistributedDO::Failure());
}
