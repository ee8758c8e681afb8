#pragma once
// One QApplication for the widget tests of a test program (off screen).

#include <QApplication>

#include <gtest/gtest.h>

namespace grendalux::testing {

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "test";
      static char* argv[] = {name, nullptr};
      FApp = new QApplication(argc, argv);
    }
  }
  void TearDown() override {
    delete FApp;
    FApp = nullptr;
  }

 private:
  QApplication* FApp = nullptr;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace grendalux::testing
