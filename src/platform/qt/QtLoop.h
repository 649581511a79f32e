#pragma once

#include <QObject>

#include "platform/Loop.h"

namespace platform {

// The main loop of the application: tasks run on the Qt event loop of the thread that created it.
class QtLoop final : public Loop {
 public:
  QtLoop();
  ~QtLoop() override;

  void post(Task task) override;
  bool runsOnCurrentThread() const override;

 protected:
  void schedule(int64_t delayMs, Task task) override;

 private:
  QObject* context_;  // lives in the loop's thread; tasks are delivered through it
};

}  // namespace platform
