#pragma once
// What the picture tools share: letting the window settle, saving a picture of the screen, and
// choosing a device list's item as the user does.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <iostream>
#include <stdexcept>
#include <string>

namespace veldrix {

// Runs the event loop for ms milliseconds, so that the window has drawn what it shows.
inline void Settle(int ms = 300) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// The whole screen as a PNG file.
inline void Screen(const std::string& path) {
  Settle();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(QString::fromStdString(path))) {
    throw std::runtime_error("cannot save " + path);
  }
  std::cout << "saved " << path << "\n";
}

// The item with this text chosen in a list, as a click on it.
inline void Choose(QComboBox* box, const QString& text) {
  const int index = box->findText(text);
  if (index < 0) throw std::runtime_error("no item " + text.toStdString());
  box->setCurrentIndex(index);
  emit box->activated(index);
  Settle(100);
}

}  // namespace veldrix
