#pragma once

// What the voice windows ask of their owner, the device controller. Both close buttons stop the
// voice function; an owner that does not care keeps the empty defaults.
class QvVoiceWindowDelegate {
 public:
  virtual ~QvVoiceWindowDelegate() = default;
  // The volume-bar window's close button.
  virtual void useCloseWave() {}
  // The correction window's close button.
  virtual void useCloseCorrectIcon() {}
};
