/*
 * Checks whether the sound server's default input source exists and is unmuted, and turns the
 * outcome into a message for the user, empty when the microphone is usable. A Session owns a main
 * loop and a context and drives the loop by hand until a condition holds, a single deadline
 * passes, or the context leaves a good state. probe connects, asks for server info to learn the
 * default source name, then asks for that source's info. The callbacks fill an Answer, and await
 * watches one of its done flags by reference. Each stage that fails returns its own message.
 */
#include "platform/linux/PulseSourceProbe.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <optional>

namespace platform {

namespace {

// What the callbacks fill in; the main loop of one probe runs on one thread only.
struct Answer {
  bool serverInfoDone = false;
  std::optional<std::string> defaultSource;
  bool sourceDone = false;
  bool found = false;
  bool muted = false;
  std::string description;
};

// Keeps the default source name only when it is non-empty, so an empty name reads as no input
// device. The done flag is set even when info is null, so await stops waiting.
void onServerInfo(pa_context* /*context*/, const pa_server_info* info, void* data) {
  auto* answer = static_cast<Answer*>(data);
  if (info && info->default_source_name && *info->default_source_name) {
    answer->defaultSource = info->default_source_name;
  }
  answer->serverInfoDone = true;
}

void onSourceInfo(pa_context* /*context*/, const pa_source_info* info, int eol, void* data) {
  auto* answer = static_cast<Answer*>(data);
  // The lookup by name calls back once per match and then once more with eol set. Only that last
  // call ends the wait, so the fields are complete by then.
  if (eol) {
    answer->sourceDone = true;
    return;
  }
  // A call without eol and without info leaves found false, which probe reports as a missing
  // device.
  if (!info) return;
  answer->found = true;
  answer->muted = info->mute != 0;
  // Falls back to the source name when the source has no description.
  answer->description = info->description ? info->description : info->name;
}

class Session {
 public:
  // The deadline is fixed here, so connect and both queries share one kTimeoutMs budget (3000 ms
  // in total), not one each.
  Session()
      : loop_(pa_mainloop_new()),
        deadline_(std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(PulseSourceProbe::kTimeoutMs)) {
    // With no loop the context stays null, and connect then returns false at once.
    if (loop_) context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tessaly microphone check");
  }
  ~Session() {
    if (context_) {
      // Disconnects and releases the context before the loop is freed, because the context was
      // made on the loop's API.
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the loop until the condition holds; false on time-out or a failed context.
  template <typename Condition>
  bool runUntil(Condition condition) {
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline_) return false;
      if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
      // The prepare timeout is in microseconds, so 100000 caps each poll at 100 ms. The deadline
      // and the context state are therefore rechecked at least that often.
      if (pa_mainloop_prepare(loop_, 100000) < 0 || pa_mainloop_poll(loop_) < 0 ||
          pa_mainloop_dispatch(loop_) < 0) {
        return false;
      }
    }
    return true;
  }
  bool connect() {
    // NOAUTOSPAWN means no server is started when none is running. The null server name selects
    // the default server.
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return false;
    }
    // A refused or dropped connection moves the context out of a good state, and runUntil then
    // returns false without waiting for the deadline.
    return runUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
  }
  // Starts an operation and runs until done is set.
  bool await(pa_operation* operation, const bool& done) {
    // A null operation means the request could not be issued, so there is nothing to wait for.
    if (!operation) return false;
    const bool finished = runUntil([&done] { return done; });
    pa_operation_unref(operation);
    return finished;
  }
  pa_context* context() { return context_; }

 private:
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

PulseSourceProbe::PulseSourceProbe(QueueFactory& queues)
    : queue_(queues.makeSerialQueue("com.tessaly.microphone-check")) {}

PulseSourceProbe::~PulseSourceProbe() = default;

void PulseSourceProbe::check(Done done) {
  // probe blocks for up to the timeout, so it runs on the serial queue. done is called from inside
  // that posted task.
  queue_->post([done = std::move(done)] { done(probe()); });
}

std::string PulseSourceProbe::probe() {
  Session session;
  if (!session.connect()) return "No microphone: the sound server cannot be reached.";
  Answer answer;
  if (!session.await(pa_context_get_server_info(session.context(), onServerInfo, &answer),
                     answer.serverInfoDone)) {
    return "No microphone: the sound server does not answer.";
  }
  if (!answer.defaultSource) return "No microphone: the sound server has no input device.";
  // found is checked only after the wait succeeds, because a listing that ended without a match
  // leaves it false.
  if (!session.await(pa_context_get_source_info_by_name(
                         session.context(), answer.defaultSource->c_str(), onSourceInfo, &answer),
                     answer.sourceDone) ||
      !answer.found) {
    return "No microphone: the default input device is missing.";
  }
  if (answer.muted)
    return "The microphone (" + answer.description + ") is muted: unmute it to dictate.";
  // An empty string means the default source exists and is not muted.
  return {};
}

}  // namespace platform
