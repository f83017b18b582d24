#include "presentation/UI/RequestSingleSessionClose.h"

#include "presentation/UI/NRVbasicDialog.h"

#include <QObject>
#include <QString>

namespace {

struct QuestionRow {
  const char* title;
  NRVbasicDialog::PixmapLabel picture;
  const char* text;
};

constexpr const char* cLeave = QT_TRANSLATE_NOOP("QObject", "Fernwartung verlassen");
constexpr const char* cEnd = QT_TRANSLATE_NOOP("QObject", "Fernwartung beenden");
constexpr const char* cEndPresentation = QT_TRANSLATE_NOOP("QObject", "Präsentation beenden");
constexpr const char* cCloseCase = QT_TRANSLATE_NOOP("QObject", "Supportfall abschließen");

// In the order of RequestSingleSessionClose::Question.
const QuestionRow cQuestions[16] = {
    {cLeave, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich "
                                  "schließen und die Zusammenfassung anzeigen?")},
    {cLeave, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage "
                                  "schließen und das Kunden-Modul schließen?")},
    {cLeave, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?")},
    {cLeave, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen und das Kunden-Modul schließen?")},
    {cLeave, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich "
                                  "schließen und die Zusammenfassung anzeigen?<br/>Es sind noch "
                                  "Dateiübertragungen aktiv!")},
    {cLeave, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich "
                                  "schließen und das Kunden-Modul schließen?<br/>Es sind noch Dateiübertragungen "
                                  "aktiv!")},
    {cLeave, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?<br/>Es "
                                  "sind noch Dateiübertragungen aktiv!")},
    {cLeave, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen und das Kunden-Modul schließen?<br/>Es "
                                  "sind noch Dateiübertragungen aktiv!")},
    {cEnd, NRVbasicDialog::LabelQuestion, QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung wirklich beenden?")},
    {cEnd, NRVbasicDialog::LabelQuestion, QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung wirklich beenden?")},
    {cEndPresentation, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Präsentation wirklich beenden?")},
    {cCloseCase, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie den Supportfall wirklich abschließen?")},
    {cCloseCase, NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?")},
    {QT_TRANSLATE_NOOP("QObject", "Supportfall löschen"), NRVbasicDialog::LabelQuestion,
     QT_TRANSLATE_NOOP("QObject", "Wollen Sie den Supportfall wirklich endgültig löschen?")},
    {cEnd, NRVbasicDialog::LabelWarning,
     QT_TRANSLATE_NOOP("QObject", "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die Fernwartung schließen?")},
    {cEndPresentation, NRVbasicDialog::LabelWarning,
     QT_TRANSLATE_NOOP("QObject", "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die Präsentation schließen?")},
};

}  // namespace

void RequestSingleSessionClose::createAndShow(Question question, QWidget* parent, const Callback& onYes)
{
  static_assert(sizeof(cQuestions) / sizeof(cQuestions[0]) == cQuestionCount, "one row per question");
  if (question < 0 || question >= cQuestionCount) return;
  const QuestionRow& row = cQuestions[question];
  NRVbasicDialog::showYesNoDialog(parent, QObject::tr(row.title), NRVbasicDialog::pixmapLabel(row.picture),
                                  QObject::tr(row.text), onYes, Callback(), nullptr, QString());
}

#define NRV_CLOSE_QUESTION(op, question) \
  void RequestSingleSessionClose::op(QWidget* parent, const Callback& onYes) \
  { \
    createAndShow(question, parent, onYes); \
  }

NRV_CLOSE_QUESTION(createAndShowForSessionLeaveToSummaryOfSupportCase, SessionLeaveToSummaryOfSupportCase)
NRV_CLOSE_QUESTION(createAndShowForSessionLeaveToCloseModuleOfSupportCase, SessionLeaveToCloseModuleOfSupportCase)
NRV_CLOSE_QUESTION(createAndShowForSessionLeaveToSummary, SessionLeaveToSummary)
NRV_CLOSE_QUESTION(createAndShowForSessionLeaveToCloseModule, SessionLeaveToCloseModule)
NRV_CLOSE_QUESTION(createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers,
                   SessionLeaveToSummaryOfSupportCaseWActiveFileTransfers)
NRV_CLOSE_QUESTION(createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers,
                   SessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers)
NRV_CLOSE_QUESTION(createAndShowForSessionLeaveToSummary_wActiveFileTransfers,
                   SessionLeaveToSummary_wActiveFileTransfers)
NRV_CLOSE_QUESTION(createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers,
                   SessionLeaveToCloseModule_wActiveFileTransfers)
NRV_CLOSE_QUESTION(createAndShowForSessionClose, SessionClose)
NRV_CLOSE_QUESTION(createAndShowForOnlyRemoteAccess, OnlyRemoteAccess)
NRV_CLOSE_QUESTION(createAndShowForOnlyPresentation, OnlyPresentation)
NRV_CLOSE_QUESTION(createAndShowForCloseInquiryBySupporter, CloseInquiryBySupporter)
NRV_CLOSE_QUESTION(createAndShowForCloseInquiryByClient, CloseInquiryByClient)
NRV_CLOSE_QUESTION(createAndShowForRemoveInquiry, RemoveInquiry)
NRV_CLOSE_QUESTION(createAndShowAskForRemoteAccessCloseWithActiveProcesses, AskForRemoteAccessCloseWithActiveProcesses)
NRV_CLOSE_QUESTION(createAndShowAskForPresentationCloseWithActiveProcesses, AskForPresentationCloseWithActiveProcesses)

#undef NRV_CLOSE_QUESTION
