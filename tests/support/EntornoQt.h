#pragma once

#include <gtest/gtest.h>

#include <QApplication>

// One QApplication for the whole test program, on the platform CTest sets (offscreen).
class EntornoQt : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char nombre[] = "pruebas";
        static char* argv[] = {nombre, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

  private:
    QApplication* app_ = nullptr;
};

inline const auto* const kEntornoQt = ::testing::AddGlobalTestEnvironment(new EntornoQt);
