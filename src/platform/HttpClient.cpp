/*
 * Gives each HttpError a short name for logs.
 */
#include "platform/HttpClient.h"

namespace platform {

const char* httpErrorName(HttpError error) {
  switch (error) {
    case HttpError::None:
      return "none";
    case HttpError::Connect:
      return "connect";
    case HttpError::Timeout:
      return "timeout";
    case HttpError::TooLarge:
      return "too large";
    case HttpError::Tls:
      return "tls";
    case HttpError::Transport:
      return "transport";
    case HttpError::File:
      return "file";
    case HttpError::Cancelled:
      return "cancelled";
  }
  // Reached only for a value outside the enumerators, since the switch returns for each of them.
  return "unknown";
}

}  // namespace platform
