#pragma once

#include "core/ServiceEndpoints.h"

// The maker's OCR service reads images when the services file configures it (role "ocr");
// otherwise Tesseract does, in this process.
class OcrEngineChoice {
 public:
  static constexpr const char* kRole = "ocr";
  static bool useService(const ServiceEndpoints& endpoints) { return endpoints.get(kRole).isSet(); }
};
