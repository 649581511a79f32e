/*
 * Builds one music-site search from the artist and song slots and opens it, using a fixed default
 * artist when neither slot is filled.
 */
#include "control/QvMusicScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

namespace {
// Whom to search when neither an artist nor a song was understood.
constexpr const char* kDefaultArtist = "周杰伦";
}  // namespace

void QvMusicScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入音乐场景");
  const std::string artist = lastValue(sceneSlots, {"artist"});
  const std::string song = lastValue(sceneSlots, {"song"});
  logResult(artist + " / " + song);
  QvUtils::M_LOG("+++" + artist + "+++" + song);
  // Both slots filled: artist "A" and song "S" give the query "A的S". With only one filled, that
  // one is the query; with neither, the default stays.
  std::string query = kDefaultArtist;
  if (!artist.empty() && !song.empty()) {
    query = artist + "的" + song;
  } else if (!artist.empty()) {
    query = artist;
  } else if (!song.empty()) {
    query = song;
  }
  openUrl(SceneUrls::musicSearch(query));
}
