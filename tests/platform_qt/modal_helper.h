#pragma once
// Acts on the modal window that the code under test is about to run: the action runs inside
// that window's own event loop, once the window is up.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

using namespace veldrix;

inline void WhenModalShows(std::function<void(QWidget*)> act, int triesLeft = 200) {
  QTimer::singleShot(10, [act = std::move(act), triesLeft]() mutable {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible()) {
      act(w);
    } else if (triesLeft > 0) {
      WhenModalShows(std::move(act), triesLeft - 1);
    }
  });
}
