# tessaly_fuzz_target(NAME <name> SOURCES <files...> [LIBS <libs...>] [CORPUS <dirs...>])
#   The harness and the parsers it drives are compiled into the target itself, so they carry the
#   fuzzer's coverage instrumentation whatever the libraries were built with.
#   With TESSALY_BUILD_FUZZ (clang): a libFuzzer program <name>.
#   With TESSALY_BUILD_TESTS: <name>_replay, the same harness behind a plain main that runs every
#   file of the seed corpora once, registered as a test, so a known input that regresses fails CI.
set(_tessaly_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(TESSALY_BUILD_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)  # `make fuzz` builds these and what they link, not the whole tree
endif()

function(tessaly_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(TESSALY_BUILD_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${F_NAME} PRIVATE ${_tessaly_fuzz_flags})
    target_link_options(${F_NAME} PRIVATE ${_tessaly_fuzz_flags})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} tessaly_warnings)
    add_dependencies(fuzzers ${F_NAME})
  endif()
  if(TESSALY_BUILD_TESTS AND F_CORPUS AND NOT TESSALY_TEST_ONLY)
    set(_replay ${F_NAME}_replay)
    add_executable(${_replay} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/CorpusReplay.cpp)
    target_include_directories(${_replay} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${_replay} PRIVATE ${F_LIBS} tessaly_warnings)
    set(_dirs "")
    foreach(dir ${F_CORPUS})
      list(APPEND _dirs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endforeach()
    add_test(NAME ${F_NAME}.corpus COMMAND ${_replay} ${_dirs})
    set_tests_properties(${F_NAME}.corpus PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endfunction()
