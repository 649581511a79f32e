/*
 * Reads start, end and date from the slots into a Trip, then builds the ticket search address
 * through the subclass's searchUrl(). When the start is "CURRENT_CITY" or missing, the local city
 * is asked for and the page opens later on the control queue. Otherwise the page opens at once.
 */
#include "control/QvTravelScene.h"

#include <nlohmann/json.hpp>

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

namespace {

// Removes every "市" anywhere in the name, not only a trailing one.
std::string withoutShi(std::string name) {
  static const std::string shi = "市";
  for (std::size_t at; (at = name.find(shi)) != std::string::npos;) name.erase(at, shi.size());
  return name;
}

// The date is taken from the "suggestDatetime" string of the slot's normValue. Invalid JSON or a
// missing string gives "".
std::string suggestedDate(const std::string& normValue) {
  const auto json = nlohmann::json::parse(normValue, nullptr, false);
  if (!json.is_object()) return {};
  const auto it = json.find("suggestDatetime");
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

QvTravelScene::Trip QvTravelScene::readTrip(const SceneSlots& sceneSlots) {
  Trip trip;
  for (const auto& slot : sceneSlots) {
    if (slot.name == "startLoc.cityAddr") {
      trip.startCity = slot.value;
    } else if (slot.name == "startLoc.areaAddr") {
      trip.startArea = slot.value;
    } else if (slot.name == "startLoc.provinceAddr") {
      trip.startProvince = slot.value;
    } else if (slot.name == "startDate") {
      trip.date = suggestedDate(slot.normValue);
    } else if (trip.endCity.empty()) {
      // The first end place named stays.
      if (slot.name == "endLoc.cityAddr" || slot.name == "endLoc.areaAddr") {
        trip.endCity = slot.value;
      } else if (slot.name == "endLoc.provinceAddr") {
        trip.endProvince = slot.value;
      }
    }
  }
  // When no date was understood, today's date is used in yyyy-MM-dd form.
  if (trip.date.empty()) trip.date = QvUtils::getTime("yyyy-MM-dd");
  return trip;
}

bool QvTravelScene::needsLocalCity(const Trip& trip) {
  // The local city is needed for "CURRENT_CITY" or when no start place was spoken at all.
  if (trip.startCity == "CURRENT_CITY") return true;
  return trip.startCity.empty() && trip.startProvince.empty() && trip.startArea.empty();
}

std::pair<std::string, std::string> QvTravelScene::places(const Trip& trip,
                                                          const std::string& localCity) {
  // For example, startCity "" with startProvince "P" gives "P". startCity "X" with startArea "Y"
  // gives "Y". "CURRENT_CITY" with the local city "Z市" gives "Z".
  std::string start = trip.startCity;
  if (start == "CURRENT_CITY") {
    start = localCity;
  } else if (start.empty() && !trip.startProvince.empty()) {
    start = trip.startProvince;
  } else if (!trip.startArea.empty()) {
    start = trip.startArea;  // an area overrides a named city
  }
  // This also covers a failed local look-up, when localCity is "" and the start stays empty.
  if (start.empty()) start = localCity;
  std::string end = trip.endCity.empty() ? trip.endProvince : trip.endCity;
  return {withoutShi(start), withoutShi(end)};
}

void QvTravelScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG(entryLine());
  const Trip trip = readTrip(sceneSlots);
  QvUtils::M_LOG("+++" + trip.startCity + "+++" + trip.startArea + "+++" + trip.startProvince +
                 "+++" + trip.endCity + "+++" + trip.endProvince + "+++" + trip.date);
  logResult(trip.startProvince + " / " + trip.startCity + " / " + trip.startArea + " / " +
            trip.endProvince + " / " + trip.endCity + " / " + trip.date);
  // The scene may be gone when the local city arrives: the answer holds copies only.
  auto open = [trip, url = searchUrl(),
               &workspace = services().workspace](const std::string& localCity) {
    const auto [from, to] = places(trip, localCity);
    openUrl(workspace, url(from, to, trip.date));
  };
  if (needsLocalCity(trip)) {
    services().nativeInfo.getCity(open);
  } else {
    // needsLocalCity() is false here, so a start place is already set and the empty local city is
    // never used.
    open("");
  }
}

QvTravelScene::SearchUrl QvTrainScene::searchUrl() const {
  return &SceneUrls::trainSearch;
}

QvTravelScene::SearchUrl QvFlightScene::searchUrl() const {
  return &SceneUrls::flightSearch;
}
