// The yardstick for start-up: the smallest Qt window of the same size, shown at once.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Yardstick"));
  w.setCentralWidget(new QLabel(QStringLiteral("Yardstick"), &w));
  w.resize(780, 580);
  w.show();
  return QApplication::exec();
}
