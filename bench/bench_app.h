#pragma once
// The one QApplication of the benchmark program, made on first use (offscreen unless the platform
// is set), for every benchmark that shows a window.
#include <QApplication>

#include <cstdlib>
#include <memory>

namespace kp::bench {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "kp_bench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

}  // namespace kp::bench
