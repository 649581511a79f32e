#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Watches the keys and mouse buttons of the whole desktop, whichever window has the focus,
// without consuming them. Reports raw keycodes: translating them is the caller's business.
class GlobalKeys {
 public:
  struct Event {
    enum class Type {
      keyPress,
      keyRelease,
      buttonPress,  // left or right mouse button
      // The watcher lost its connection: keys held until now will report no release.
      connectionLost,
    };
    Type type = Type::keyPress;
    uint32_t code = 0;  // keycode, or button number
  };
  // Called on the main loop, in the order the events happened.
  using Handler = std::function<void(const Event&)>;
  // Why watching does not work or works again (main loop); shown in the log.
  using Problem = std::function<void(const std::string&)>;

  virtual ~GlobalKeys() = default;
  virtual void start(Handler handler, Problem problem) = 0;
  // No handler runs after stop returns.
  virtual void stop() = 0;
};

}  // namespace platform
