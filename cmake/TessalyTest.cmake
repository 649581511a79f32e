# tessaly_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [LABELS <labels...>] [QT] [X11]
#                  [SERIAL] [TIMEOUT <seconds, 120 by default>])
#   One GoogleTest program; each test case becomes its own CTest entry so `ctest -j` spreads them.
#   QT   links the Qt test support (testsupport::qtApp(), offscreen unless QT_QPA_PLATFORM is set).
#   SERIAL runs each case alone: real-time audio through a sound server loses samples when the
#          two cores are busy with other tests.
# TESSALY_TEST_ONLY (a list of test program names) keeps just those programs: the ThreadSanitizer
# build registers only the threaded libraries' tests. Its target `tessaly_selected_tests` builds them.
if(TESSALY_TEST_ONLY)
  add_custom_target(tessaly_selected_tests)
endif()
find_package(GTest REQUIRED)
include(GoogleTest)

function(tessaly_add_test)
  cmake_parse_arguments(T "QT;SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(_selected TRUE)
  if(TESSALY_TEST_ONLY AND NOT T_NAME IN_LIST TESSALY_TEST_ONLY)
    set(_selected FALSE)
  endif()
  if(_selected)
    add_executable(${T_NAME} ${T_SOURCES})
  else()
    # Still a target, so the folder's own settings for it apply, but neither built nor registered.
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tessaly_testsupport GTest::gmock GTest::gtest_main tessaly_warnings)
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE tessaly_testsupport_qt)
  endif()
  # One variable only: test discovery loses the separators of a longer environment list.
  # Qt tests get the offscreen platform from testsupport::qtApp().
  target_compile_definitions(${T_NAME} PRIVATE TESSALY_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set(_props ENVIRONMENT "TESSALY_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND _props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  if(NOT _selected)
    return()
  endif()
  if(TESSALY_TEST_ONLY)
    add_dependencies(tessaly_selected_tests ${T_NAME})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES ${_props})
endfunction()
