#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "DevsimScript.h"
#include "SimBench.h"

namespace devsim {

// Runs script steps in order on the bench's loop; waits are delayed calls, so a script runs on
// virtual time in tests, and "until said" waits for the device's microphone. Steps added while a
// script runs are queued after it.
class ScriptRunner {
 public:
  ScriptRunner(platform::Loop& loop, SimBench& bench, std::function<void()> onQuit = {});
  ~ScriptRunner();

  void add(const std::vector<ScriptStep>& steps);
  bool idle() const { return queue_.empty() && !waiting_; }

 private:
  void runNext();
  void apply(const ScriptStep& step);

  platform::Loop& loop_;
  SimBench& bench_;
  std::function<void()> onQuit_;
  std::deque<ScriptStep> queue_;
  int current_ = 1;
  bool waiting_ = false;
  platform::TimerHandle wait_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace devsim
