// The start-up benchmark's reference: a Qt program that opens one QLabel
// window and runs until it is closed or ended.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
  QApplication application(argc, argv);
  QLabel label(QStringLiteral("norvale"));
  label.resize(320, 120);
  label.show();
  return application.exec();
}
