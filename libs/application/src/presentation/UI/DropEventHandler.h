#pragma once
// DropEventHandler: files dragged onto a session window (the in-session view
// or the remote viewer) are offered to the supporter assigned to the
// inquiry: their local paths become the paths under which this program's
// SFTP server offers them, and the supporter's remote function
// "downloadFrom" is asked to fetch them from the local user within the
// session. Drags are accepted only with "text/uri-list" data and only while
// the inquiry's session is open and in sync; nothing is shown or reported.
//
// Main thread, in the window's event handlers; the remote call returns at
// once.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#pragma pop_macro("emit")

#include <QList>
#include <QUrl>

#include <string>
#include <vector>

class QDragEnterEvent;
class QDropEvent;

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
}  // namespace application::dm

class DropEventHandler : public application::DM_AccessTools {
public:
  DropEventHandler(application::service::DO_Repository* repository,
                   const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                   const SmartPtr<application::dm::LoggedOnUser>& user);
  ~DropEventHandler() override;

  void dragEnterEvent(QDragEnterEvent* event);
  void dropEvent(QDropEvent* event);
  bool filetransferMakesSense() const;
  // One entry per URL, in order: its local path without one trailing "/";
  // empty for a URL that names no local file.
  void processDropEvent(std::vector<std::string>* paths, const QList<QUrl>& urls) const;
  // One entry per path, in order: the SFTP server's path; empty where the
  // server offers none.
  void convertLocalInFtpPaths(std::vector<std::string>* ftpPaths, const std::vector<std::string>& paths) const;
  void uploadFilesToSupporter(const std::vector<std::string>& ftpPaths) const;

private:
  SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
  SmartPtr<application::dm::LoggedOnUser> mUser;
};
