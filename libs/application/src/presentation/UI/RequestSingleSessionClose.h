#pragma once
// RequestSingleSessionClose: the yes/no questions that make sure the user
// really wants to leave a remote-support session, end a presentation, or
// close or delete a support case. Each operation shows its question in a
// common dialog (modal over the parent) and returns at once; onYes runs only
// when the user answers "Ja", once; "Nein" and Escape run nothing. Every
// call makes a dialog of its own. No state. Main thread only.
#include <boost/function.hpp>

class QWidget;

class RequestSingleSessionClose {
public:
  using Callback = boost::function<void()>;

  static void createAndShowForSessionLeaveToSummaryOfSupportCase(QWidget* parent, const Callback& onYes);
  static void createAndShowForSessionLeaveToCloseModuleOfSupportCase(QWidget* parent, const Callback& onYes);
  static void createAndShowForSessionLeaveToSummary(QWidget* parent, const Callback& onYes);
  static void createAndShowForSessionLeaveToCloseModule(QWidget* parent, const Callback& onYes);
  static void createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers(QWidget* parent,
                                                                                     const Callback& onYes);
  static void createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers(QWidget* parent,
                                                                                         const Callback& onYes);
  static void createAndShowForSessionLeaveToSummary_wActiveFileTransfers(QWidget* parent, const Callback& onYes);
  static void createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers(QWidget* parent, const Callback& onYes);
  static void createAndShowForSessionClose(QWidget* parent, const Callback& onYes);
  static void createAndShowForOnlyRemoteAccess(QWidget* parent, const Callback& onYes);
  static void createAndShowForOnlyPresentation(QWidget* parent, const Callback& onYes);
  static void createAndShowForCloseInquiryBySupporter(QWidget* parent, const Callback& onYes);
  static void createAndShowForCloseInquiryByClient(QWidget* parent, const Callback& onYes);
  static void createAndShowForRemoveInquiry(QWidget* parent, const Callback& onYes);
  static void createAndShowAskForRemoteAccessCloseWithActiveProcesses(QWidget* parent, const Callback& onYes);
  static void createAndShowAskForPresentationCloseWithActiveProcesses(QWidget* parent, const Callback& onYes);

private:
  // The questions, in the order of their table.
  enum Question : int {
    SessionLeaveToSummaryOfSupportCase,
    SessionLeaveToCloseModuleOfSupportCase,
    SessionLeaveToSummary,
    SessionLeaveToCloseModule,
    SessionLeaveToSummaryOfSupportCaseWActiveFileTransfers,
    SessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers,
    SessionLeaveToSummary_wActiveFileTransfers,
    SessionLeaveToCloseModule_wActiveFileTransfers,
    SessionClose,
    OnlyRemoteAccess,
    OnlyPresentation,
    CloseInquiryBySupporter,
    CloseInquiryByClient,
    RemoveInquiry,
    AskForRemoteAccessCloseWithActiveProcesses,
    AskForPresentationCloseWithActiveProcesses,
  };
  static constexpr int cQuestionCount = 16;
  static void createAndShow(Question question, QWidget* parent, const Callback& onYes);
};
