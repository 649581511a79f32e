/*
 * Executes parsed script steps against a SimBench on the loop. add appends to queue_, and runNext
 * applies steps synchronously until it meets a wait, which becomes a delayed call, or an until
 * said, which it hands to the current device; either sets waiting_ and resumes runNext when it
 * fires. current_ is the device that steps act on, starting at 1.
 */
#include "ScriptRunner.h"

namespace devsim {

using Op = ScriptStep::Op;

ScriptRunner::ScriptRunner(platform::Loop& loop, SimBench& bench, std::function<void()> onQuit)
    : loop_(loop), bench_(bench), onQuit_(std::move(onQuit)) {}

ScriptRunner::~ScriptRunner() {
  // Cancels a pending wait so its callback never runs on a destroyed runner.
  wait_.cancel();
}

void ScriptRunner::add(const std::vector<ScriptStep>& steps) {
  queue_.insert(queue_.end(), steps.begin(), steps.end());
  // While a wait is pending, new steps only queue; the wait's callback continues with them.
  if (!waiting_) runNext();
}

void ScriptRunner::runNext() {
  while (!queue_.empty()) {
    const ScriptStep step = queue_.front();
    queue_.pop_front();
    if (step.op == Op::wait) {
      waiting_ = true;
      wait_ = loop_.postDelayed(step.value, [this] {
        waiting_ = false;
        runNext();
      });
      return;
    }
    if (step.op == Op::untilSaid) {
      waiting_ = true;
      platform::LifetimeToken::Watch alive = alive_.watch();
      // The device posts this callback once its queued speech has been recorded or its stream
      // stops.
      bench_.device(current_).whenSaid([this, alive] {
        if (alive.expired()) return;
        waiting_ = false;
        runNext();
      });
      return;
    }
    apply(step);
  }
}

void ScriptRunner::apply(const ScriptStep& step) {
  // Fetching the device first creates device current_ if needed, even for steps that only change
  // the selection or plug state.
  SimDevice& device = bench_.device(current_);
  switch (step.op) {
    case Op::selectDevice:
      current_ = static_cast<int>(step.value);
      break;
    case Op::plug:
      bench_.plug(current_);
      break;
    case Op::unplug:
      bench_.unplug(current_);
      break;
    case Op::replug:
      bench_.unplug(current_);
      bench_.plug(current_);
      break;
    case Op::vendorKey:
      device.vendorKey(static_cast<uint8_t>(step.value));
      break;
    case Op::standardKey:
      device.standardKey(static_cast<uint8_t>(step.value));
      break;
    case Op::battery:
      device.setBattery(static_cast<uint8_t>(step.value));
      break;
    case Op::dpi:
      device.setDpi(static_cast<uint16_t>(step.value));
      break;
    case Op::version:
      device.setVersion(step.versionHigh, step.versionLow);
      break;
    case Op::model:
      // A model of -1 from the script clears the model report.
      device.setModel(step.value < 0 ? std::nullopt
                                     : std::optional<uint8_t>(static_cast<uint8_t>(step.value)));
      break;
    case Op::silent:
      device.setSilent(true);
      break;
    case Op::wake:
      device.setSilent(false);
      break;
    case Op::sleep:
      device.sleep();
      break;
    case Op::connect:
      device.connectNotice();
      break;
    case Op::info:
      device.sendInfo();
      break;
    case Op::say:
      device.say(step.text);
      break;
    case Op::speak:
      device.speakFile(step.text);
      break;
    case Op::pcm:
      device.setPcm(step.value != 0);
      break;
    case Op::firmwareStall:
      device.firmwareStallAfter(step.value);
      break;
    case Op::firmwareFail:
      device.firmwareFailWith(static_cast<uint8_t>(step.value));
      break;
    case Op::firmwareOk:
      // Clears both the stall and the failure status.
      device.firmwareStallAfter(std::nullopt);
      device.firmwareFailWith(0);
      break;
    case Op::quit:
      if (onQuit_) onQuit_();
      break;
    case Op::wait:
    case Op::untilSaid:
      break;
  }
}

}  // namespace devsim
