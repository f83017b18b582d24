// The sixteen leave and close questions as one table of title, picture and
// text: each is a yes/no dialog modal over its parent whose "Ja" alone runs
// the caller's callback, once; two questions stay independent.
#include "support/DialogTesting.h"

#include "presentation/UI/RequestSingleSessionClose.h"

#include <QLabel>

namespace {

using namespace application::testing;
using Op = void (*)(QWidget*, const RequestSingleSessionClose::Callback&);
using R = RequestSingleSessionClose;

struct QuestionRow {
  const char* name;
  Op op;
  const char* title;
  NRVbasicDialog::PixmapLabel picture;
  const char* text;
};

constexpr NRVbasicDialog::PixmapLabel Q = NRVbasicDialog::LabelQuestion;
constexpr NRVbasicDialog::PixmapLabel W = NRVbasicDialog::LabelWarning;

const QuestionRow cQuestions[] = {
    {"SessionLeaveToSummaryOfSupportCase", &R::createAndShowForSessionLeaveToSummaryOfSupportCase,
     "Fernwartung verlassen", Q,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
     "anzeigen?"},
    {"SessionLeaveToCloseModuleOfSupportCase", &R::createAndShowForSessionLeaveToCloseModuleOfSupportCase,
     "Fernwartung verlassen", Q,
     "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage schließen und das Kunden-Modul "
     "schließen?"},
    {"SessionLeaveToSummary", &R::createAndShowForSessionLeaveToSummary, "Fernwartung verlassen", Q,
     "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?"},
    {"SessionLeaveToCloseModule", &R::createAndShowForSessionLeaveToCloseModule, "Fernwartung verlassen", Q,
     "Wollen Sie die Fernwartung verlassen und das Kunden-Modul schließen?"},
    {"SessionLeaveToSummaryOfSupportCaseWActiveFileTransfers",
     &R::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers, "Fernwartung verlassen", Q,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
     "anzeigen?<br/>Es sind noch Dateiübertragungen aktiv!"},
    {"SessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers",
     &R::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers, "Fernwartung verlassen", Q,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und das Kunden-Modul "
     "schließen?<br/>Es sind noch Dateiübertragungen aktiv!"},
    {"SessionLeaveToSummary_wActiveFileTransfers", &R::createAndShowForSessionLeaveToSummary_wActiveFileTransfers,
     "Fernwartung verlassen", Q,
     "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?<br/>Es sind noch Dateiübertragungen "
     "aktiv!"},
    {"SessionLeaveToCloseModule_wActiveFileTransfers",
     &R::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers, "Fernwartung verlassen", Q,
     "Wollen Sie die Fernwartung verlassen und das Kunden-Modul schließen?<br/>Es sind noch Dateiübertragungen "
     "aktiv!"},
    {"SessionClose", &R::createAndShowForSessionClose, "Fernwartung beenden", Q,
     "Wollen Sie die Fernwartung wirklich beenden?"},
    {"OnlyRemoteAccess", &R::createAndShowForOnlyRemoteAccess, "Fernwartung beenden", Q,
     "Wollen Sie die Fernwartung wirklich beenden?"},
    {"OnlyPresentation", &R::createAndShowForOnlyPresentation, "Präsentation beenden", Q,
     "Wollen Sie die Präsentation wirklich beenden?"},
    {"CloseInquiryBySupporter", &R::createAndShowForCloseInquiryBySupporter, "Supportfall abschließen", Q,
     "Wollen Sie den Supportfall wirklich abschließen?"},
    {"CloseInquiryByClient", &R::createAndShowForCloseInquiryByClient, "Supportfall abschließen", Q,
     "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?"},
    {"RemoveInquiry", &R::createAndShowForRemoveInquiry, "Supportfall löschen", Q,
     "Wollen Sie den Supportfall wirklich endgültig löschen?"},
    {"AskForRemoteAccessCloseWithActiveProcesses", &R::createAndShowAskForRemoteAccessCloseWithActiveProcesses,
     "Fernwartung beenden", W, "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die Fernwartung schließen?"},
    {"AskForPresentationCloseWithActiveProcesses", &R::createAndShowAskForPresentationCloseWithActiveProcesses,
     "Präsentation beenden", W, "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die Präsentation schließen?"},
};
static_assert(sizeof(cQuestions) / sizeof(cQuestions[0]) == 16);

// The picture a label shows, comparable with a resource picture of the
// label's size.
QImage labelPicture(const QLabel* label) { return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }
QImage resourcePicture(NRVbasicDialog::PixmapLabel label, QSize size)
{
  return QPixmap(NRVbasicDialog::pixmapLabel(label))
      .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
      .toImage()
      .convertToFormat(QImage::Format_ARGB32);
}

TEST(RequestSingleSessionClose, EachQuestionsTitlePictureAndTextAndOnlyJaRunsOnYes)
{
  inDialogApplication([] {
    QWidget parent;
    parent.show();
    for (const QuestionRow& row : cQuestions) {
      SCOPED_TRACE(row.name);
      for (const char* answer : {"Ja", "Nein", "Escape"}) {
        SCOPED_TRACE(answer);
        Calls calls;
        row.op(&parent, calls.fn("yes"));
        QPointer<NRVbasicDialog> dialog = theDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(row.title));
        EXPECT_EQ(dialog->textLine()->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        ASSERT_NE(dialog->pictureLabel(), nullptr);
        EXPECT_EQ(labelPicture(dialog->pictureLabel()), resourcePicture(row.picture, QSize(64, 64)));
        if (std::string(answer) == "Escape") {
          press(dialog, Qt::Key_Escape);
        } else {
          ASSERT_TRUE(click(dialog, QString::fromUtf8(answer)));
        }
        EXPECT_TRUE(gone(dialog));
        letRun();
        EXPECT_EQ(calls.got, std::string(answer) == "Ja" ? std::vector<std::string>{"yes"}
                                                          : std::vector<std::string>{});
      }
    }
  });
}

TEST(RequestSingleSessionClose, TwoQuestionsStayIndependentAndAnEmptyCallbackOnlyCloses)
{
  inDialogApplication([] {
    Calls calls;
    R::createAndShowForSessionLeaveToSummary(nullptr, calls.fn("summary"));
    R::createAndShowForCloseInquiryByClient(nullptr, calls.fn("close"));
    std::vector<NRVbasicDialog*> open = openDialogs();
    ASSERT_EQ(open.size(), 2u);
    QPointer<NRVbasicDialog> summary =
        open[0]->windowTitle() == QStringLiteral("Fernwartung verlassen") ? open[0] : open[1];
    QPointer<NRVbasicDialog> close = summary == open[0] ? open[1] : open[0];
    ASSERT_TRUE(click(close, QStringLiteral("Ja")));
    EXPECT_TRUE(gone(close));
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_EQ(calls.got, (std::vector<std::string>{"close"}));
    ASSERT_TRUE(click(summary, QStringLiteral("Nein")));
    EXPECT_TRUE(gone(summary));
    EXPECT_EQ(calls.got, (std::vector<std::string>{"close"}));

    R::createAndShowForRemoveInquiry(nullptr, RequestSingleSessionClose::Callback());
    QPointer<NRVbasicDialog> empty = theDialog();
    ASSERT_TRUE(click(empty, QStringLiteral("Ja")));
    EXPECT_TRUE(gone(empty));
  });
}

}  // namespace
