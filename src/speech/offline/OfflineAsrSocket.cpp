/*
 * Presents a session of the offline dictation engine as a socket. connect opens a session whose
 * messages and end are relayed to the events object; writes are submitted to the engine, and
 * disconnect closes the session. Each event is posted to the queue and delivered only if both the
 * socket and its events object still exist. The engine is touched only while its lifetime token is
 * alive, and atomic flags let connect run once and the disconnect event fire once.
 */
#include "speech/offline/OfflineAsrSocket.h"

#include "platform/Loop.h"

OfflineAsrSocket::OfflineAsrSocket(OfflineDictationEngine& engine, platform::Loop& queue,
                                   std::weak_ptr<Events> events)
    : engine_(engine), engineAlive_(engine.lifetime()), queue_(queue), events_(std::move(events)) {}

OfflineAsrSocket::~OfflineAsrSocket() {
  // A socket that never opened a session, or whose engine is gone, has nothing to close.
  if (session_ && engine()) engine_.closeSession(session_);
}

OfflineDictationEngine* OfflineAsrSocket::engine() {
  // The engine is held by reference; the weak lifetime token tells whether that reference is still
  // valid.
  return engineAlive_.expired() ? nullptr : &engine_;
}

void OfflineAsrSocket::connect() {
  // The first connect() wins; any later call does nothing, even after a failure.
  if (opened_.exchange(true)) return;
  // The failure is reported through ended(), so it too arrives later on the queue and never as a
  // callback inside connect().
  if (!engine() || engine_.state() == OfflineDictationEngine::State::failed) {
    // As a service that cannot be reached: the connection fails, the client's retry rules apply.
    // The engine has told the user why once.
    ended(QvWebSocketError{QvWebSocketError::kDomain,
                           OfflineDictationEngine::kUnavailable,
                           "offline dictation model unusable",
                           {{QvWebSocketError::kUserToldKey, 1}}});
    return;
  }
  // The engine holds the session weakly through these replies: a socket that is gone hears
  // nothing.
  std::weak_ptr<OfflineAsrSocket> self = weak_from_this();
  session_ = engine_.openSession({[self](const std::string& message) {
                                    if (auto socket = self.lock()) {
                                      socket->later([message](OfflineAsrSocket& s, Events& events) {
                                        events.socketDidReceiveMessage(s, message);
                                      });
                                    }
                                  },
                                  [self](const std::optional<QvWebSocketError>& error) {
                                    if (auto socket = self.lock()) socket->ended(error);
                                  }});
  // Set only after session_ is assigned, so a write that sees the socket connected also sees the
  // session.
  connected_ = true;
  later([](OfflineAsrSocket& s, Events& events) { events.socketDidConnect(s); });
}

void OfflineAsrSocket::writeString(std::string_view text) {
  // Writes before connect, after disconnect or after the engine is gone are dropped without
  // notice.
  if (!connected_.load() || !engine()) return;
  engine_.submit(session_, std::string(text));
}

void OfflineAsrSocket::disconnect() {
  // Only a connected socket closes its session, so a second disconnect, or one after the engine
  // has ended the session, does nothing.
  if (!opened_.load() || !connected_.exchange(false)) return;
  if (engine()) engine_.closeSession(session_);
  ended(std::nullopt);
}

void OfflineAsrSocket::ended(const std::optional<QvWebSocketError>& error) {
  connected_ = false;
  // Whichever comes first, disconnect() or the engine's end handler, reports the end; the other
  // only clears connected_.
  if (ended_.exchange(true)) return;
  later([error](OfflineAsrSocket& s, Events& events) { events.socketDidDisconnect(s, error); });
}

void OfflineAsrSocket::later(std::function<void(OfflineAsrSocket&, Events&)> event) {
  std::weak_ptr<OfflineAsrSocket> self = weak_from_this();
  // The task holds the socket weakly, so an event queued for a socket that has since been
  // destroyed is discarded.
  queue_.post([self, event = std::move(event)] {
    auto socket = self.lock();
    if (!socket) return;
    if (auto events = socket->events_.lock()) event(*socket, *events);
  });
}

std::shared_ptr<AsrSocket> OfflineAsrSocketFactory::makeSocket(
    const std::string& /*url*/, std::weak_ptr<AsrSocket::Events> events) {
  // The URL is unused, and every socket talks to the same engine.
  return std::make_shared<OfflineAsrSocket>(engine_, queue_, std::move(events));
}
