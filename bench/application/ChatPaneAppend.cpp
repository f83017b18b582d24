// The chat pane follows a live chat by appending: one more posting in a
// pane that already shows 100, 1,000 or 5,000 postings should cost about
// what Qt's own QTextBrowser::append of the same HTML costs, whatever the
// pane holds. Beside it the unread counter's scan (updateModel) of a chat of
// 1,000 and 10,000 postings after one more arrived. The counters report the
// memory per posting group (heap grown while the pane was filled, divided
// by its groups) and the pages first touched per appended posting (each a
// page fault: new heap for the new group's widgets).
//
// What a new group costs at the least stands beside the pane's append: one
// posting widget made in the pane's record area with its first size hint,
// the part of an append that the widget's build fixes (its text browser,
// labels and style sheets, polished under the record area's sheets); the
// pane's append adds the group line, the layouts, the read timer and the
// events it lets through. Beside both the floor: the same widgets made with
// plain Qt calls, what a new group costs in Qt alone.
#include "support/ChatWorld.h"

#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/ChatTimer.h"
#include "presentation/UI/SingleChatView.h"
#include "private/TiremApplication.h"
#include "UiTools/StyleSheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <malloc.h>
#include <sys/resource.h>

namespace {

using application::dm::DateTime;
using application::testing::ChatWorld;

hx::TiremApplication& app()
{
  static hx::TiremApplication* instance = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new hx::TiremApplication("bench_ChatPaneAppend");
  }();
  return *instance;
}

// The heap's bytes in use: the resident size moves by whole pages and
// falls when the allocator hands memory back, so it cannot be divided by a
// few thousand groups.
long heapBytes()
{
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
}

// Pages first touched by this process so far.
long minorFaults()
{
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

constexpr std::int64_t cStart = 1797498000;

// Postings alternate between the two authors, so each one is a group.
SmartPtr<application::dm::Posting> nth(ChatWorld& w, long i)
{
  const application::dm::User& who = i % 2 ? static_cast<const application::dm::User&>(*w.supporter)
                                            : static_cast<const application::dm::User&>(*w.customer);
  return ChatWorld::posting(who, DateTime(cStart + i * 61, 0), "Posting Nummer " + std::to_string(i) + " :-)");
}

// The chat of w with `shown` postings, alternating authors.
void fill(ChatWorld& w, long shown)
{
  for (long i = 0; i < shown; ++i) w.model->chat->add(nth(w, i));
}

// The customer's pane bound to w's chat, which it shows at once.
std::unique_ptr<SingleChatView> paneOf(ChatWorld& w)
{
  auto view = std::make_unique<SingleChatView>();
  view->bindDataForClientWithInput(*w.repository,
                                   SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
                                   SmartPtr<application::dm::User>(w.customer.get()));
  return view;
}

// The HTML of one posting with an emoticon, as the widget and the browser
// yardsticks insert it.
QString postingHtml(long n)
{
  return QStringLiteral("<font color=#4f4e52>Posting Nummer %1 <img src=\":/emoticon/emoticon_grin.png\"/></font>").arg(n);
}

// A pane showing `shown` postings and the record area its groups go into;
// the read timer far off, so that no posting is read while measured.
struct PaneShowing {
  static bool prepared()
  {
    app();
    ChatTimer::setReadTimeMs(60 * 60 * 1000);
    return true;
  }
  explicit PaneShowing(long shown)
  {
    fill(w, shown);
    view = paneOf(w);
    area = view->postingWidgets().back()->parentWidget();
  }
  bool ready = prepared();
  ChatWorld w;
  std::unique_ptr<SingleChatView> view;
  QWidget* area = nullptr;
};

void BM_PaneAppendsOneMore(benchmark::State& state)
{
  app();
  ChatTimer::setReadTimeMs(60 * 60 * 1000);
  ChatWorld w;
  const long shown = state.range(0);
  fill(w, shown);
  const long before = heapBytes();
  auto view = paneOf(w);
  state.counters["bytes_per_group"] = static_cast<double>(heapBytes() - before) / static_cast<double>(shown);
  long next = shown;
  const long faultsBefore = minorFaults();
  for (auto _ : state) {
    w.model->chat->add(nth(w, next++));
    w.model->chatChanged();
  }
  state.counters["faults_per_append"] =
      static_cast<double>(minorFaults() - faultsBefore) / static_cast<double>(state.iterations());
  view.reset();
}
BENCHMARK(BM_PaneAppendsOneMore)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A new group's posting widget alone, as the pane makes it for a posting
// of either author (another author's marked new), in the record area of a
// pane that shows as many postings; it stays there outside the layouts, so
// the pane itself does not change.
void BM_PostingWidgetAlone(benchmark::State& state)
{
  PaneShowing pane(state.range(0));
  ChatWorld& w = pane.w;
  const long shown = state.range(0);
  QWidget* const block = pane.area;
  const unsigned int areaColors[] = {ChatBase::cOwnAreaColor, ChatBase::cOtherAreaColor};
  const unsigned int backgrounds[] = {ChatBase::cOwnBackground, ChatBase::cOtherBackground};
  long next = shown;
  for (auto _ : state) {
    const bool other = next % 2 != 0;
    DateTime time(cStart + next * 61, 0);
    auto* made = new ChatRecordWidget(w.repository.get(), QStringLiteral("Bauer"), postingHtml(next), time,
                                      ChatBase::cNameColor,
                                      areaColors[other], backgrounds[other], other, nullptr, block);
    benchmark::DoNotOptimize(made->sizeHint());
    ++next;
  }
  pane.view.reset();
}
BENCHMARK(BM_PostingWidgetAlone)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The least a new group costs in Qt: the posting widget's tree built with
// plain Qt calls (the same object name and style sheet texts, the two
// rich-text labels, the text browser with the same settings and HTML, the
// 20x20 mark, the same nested layouts and margins), made in the same record
// area with its first size hint. The texts are made before the loop and the
// mark's pixmap once, so what is timed is Qt's own work for the widgets
// alone; whatever the posting widget costs beyond this is ours.
void BM_SameWidgetsInPlainQt(benchmark::State& state)
{
  PaneShowing pane(state.range(0));
  const long shown = state.range(0);
  QWidget* const block = pane.area;
  const QString menuSheet = QString::fromStdString(tools::getContextMenuStyle());
  const QString widgetSheets[] = {QStringLiteral("#ChatRecordWidget { background-color: #ffffff;}") + menuSheet,
                                  QStringLiteral("#ChatRecordWidget { background-color: #f7f7f7;}") + menuSheet};
  const QString textSheets[] = {QStringLiteral("QTextBrowser { background-color: transparent; color: #4f4e52;}"),
                                QStringLiteral("QTextBrowser { background-color: transparent; color: #ff9900;}")};
  const QString nameSheet = QStringLiteral("QLabel { background-color: transparent; color: #4f4e52;}");
  const QString markSheet = QStringLiteral("QLabel { background-color: transparent;}");
  const QString name = QStringLiteral("<b>Bauer</b>");
  // The day the posting widgets of these postings show.
  const QString when = QStringLiteral("<b>17.12.2026</b>");
  const QPixmap mark(QStringLiteral(":/shared/circle_down.png"));
  QFont font;
  font.setFamily(QStringLiteral("Interstate-Light"));
  font.setPixelSize(14);
  long next = shown;
  for (auto _ : state) {
    const bool other = next % 2 != 0;
    const QString html = postingHtml(next);
    auto* made = new QWidget(block);
    made->setObjectName(QStringLiteral("ChatRecordWidget"));
    made->setStyleSheet(widgetSheets[other]);
    auto* nameLabel = new QLabel(made);
    nameLabel->setTextFormat(Qt::RichText);
    nameLabel->setText(name);
    nameLabel->setStyleSheet(nameSheet);
    nameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nameLabel->setFont(font);
    auto* dateLabel = new QLabel(made);
    dateLabel->setTextFormat(Qt::RichText);
    dateLabel->setText(when);
    dateLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dateLabel->setFont(font);
    auto* text = new QTextBrowser(made);
    text->setAcceptRichText(true);
    text->setOpenLinks(false);
    text->setOpenExternalLinks(false);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->insertHtml(html);
    text->setStyleSheet(textSheets[other]);
    text->setFont(font);
    text->setLineWidth(1);
    auto* markLabel = new QLabel(made);
    markLabel->setFixedSize(20, 20);
    if (other) {
      markLabel->setPixmap(mark);
      markLabel->setStyleSheet(markSheet);
    }
    auto* row = new QHBoxLayout(made);
    row->setContentsMargins(10, 10, 10, 10);
    row->addSpacing(2);
    auto* markColumn = new QVBoxLayout();
    markColumn->setContentsMargins(0, 0, 0, 0);
    markColumn->addWidget(markLabel);
    row->addLayout(markColumn);
    auto* content = new QVBoxLayout();
    content->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(nameLabel, 0, Qt::AlignLeft);
    header->addItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Preferred));
    header->addWidget(dateLabel, 0, Qt::AlignRight);
    content->addLayout(header);
    content->addWidget(text, 0, Qt::AlignTop);
    row->addLayout(content);
    made->setMinimumWidth(240);
    made->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    text->setFixedHeight(static_cast<int>(std::lround(text->document()->size().height())));
    benchmark::DoNotOptimize(made->sizeHint());
    ++next;
  }
  pane.view.reset();
}
BENCHMARK(BM_SameWidgetsInPlainQt)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The yardstick: Qt's own append of one posting's HTML.
void BM_TextBrowserAppend(benchmark::State& state)
{
  app();
  ChatWorld w;
  QTextBrowser browser;
  const long shown = state.range(0);
  for (long i = 0; i < shown; ++i) browser.append(QString::fromStdString(nth(w, i)->text));
  long next = shown;
  for (auto _ : state) browser.append(postingHtml(next++));
}
BENCHMARK(BM_TextBrowserAppend)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_CounterScan(benchmark::State& state)
{
  app();
  ChatWorld w;
  w.rpc->serverTime = DateTime(cStart - 1, 0);
  SmartPtr<application::testing::MemoryChat> chat(new application::testing::MemoryChat);
  const long size = state.range(0);
  for (long i = 0; i < size; ++i) chat->add(nth(w, i));
  const auto counter = ChatCounter::create(*w.repository, SmartPtr<application::dm::Chat>(chat.get()),
                                           SmartPtr<application::dm::User>(w.customer.get()));
  counter->updateModel();
  long next = size;
  for (auto _ : state) {
    chat->add(nth(w, next++));
    counter->updateModel();
  }
  benchmark::DoNotOptimize(counter->size());
}
BENCHMARK(BM_CounterScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
