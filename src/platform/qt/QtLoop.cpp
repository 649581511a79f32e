/*
 * Runs tasks on the Qt event loop of the thread that built the loop, by queuing each one as a call
 * on a private QObject living in that thread; delayed tasks first hop there and start a
 * single-shot timer.
 */
#include "platform/qt/QtLoop.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace platform {

QtLoop::QtLoop() : context_(new QObject) {}

QtLoop::~QtLoop() {
  delete context_;
}

void QtLoop::post(Task task) {
  QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void QtLoop::schedule(int64_t delayMs, Task task) {
  if (delayMs <= 0) {
    post(std::move(task));
    return;
  }
  // QTimer must be started from the context's own thread.
  QObject* context = context_;
  // The delay counts from when this queued call runs, not from schedule(): 100 ms asked while the
  // loop is busy for 30 ms fires about 130 ms later.
  QMetaObject::invokeMethod(
      context,
      [context, delayMs, task = std::move(task)]() mutable {
        QTimer::singleShot(std::chrono::milliseconds(delayMs), Qt::PreciseTimer, context,
                           std::move(task));
      },
      Qt::QueuedConnection);
}

bool QtLoop::runsOnCurrentThread() const {
  return context_->thread() == QThread::currentThread();
}

}  // namespace platform
