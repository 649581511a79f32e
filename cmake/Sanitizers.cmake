# TESSALY_SANITIZE=address;undefined (CI) or thread (threaded parts).
if(TESSALY_SANITIZE)
  string(REPLACE ";" "," _tessaly_san "${TESSALY_SANITIZE}")
  message(STATUS "Sanitizers: ${_tessaly_san}")
  add_compile_options(-fsanitize=${_tessaly_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_tessaly_san})
endif()
