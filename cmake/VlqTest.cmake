# Test helpers shared by every folder.
#
#   vlq_add_gtest(NAME exe SOURCES ... LIBS ...)
#     A GoogleTest executable registered with ctest. Natively it links the system
#     GoogleTest; for Windows targets GoogleTest is built once from the Debian
#     source package, and ctest runs the executable through Wine.
#
#   vlq_add_fuzzer(NAME name SOURCES ... LIBS ... CORPUS dir [SMOKE_SECONDS n])
#     A libFuzzer target, only when VLQ_FUZZ is on. A ctest entry runs it over
#     its seed corpus and explores for n seconds (20 by default: the smoke run);
#     scripts/fuzz runs it for longer.

if(WIN32 OR CMAKE_CROSSCOMPILING)
  if(NOT TARGET gtest)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  endif()
  set(VLQ_GTEST_LIBS gtest gtest_main)
  string(REPLACE "/" "\\\\" _fixtures_win "${VLQ_FIXTURES_POSIX}")
  set(VLQ_FIXTURES_DIR "Z:${_fixtures_win}")
else()
  find_package(GTest REQUIRED)
  set(VLQ_GTEST_LIBS GTest::gtest GTest::gtest_main)
  set(VLQ_FIXTURES_DIR "${VLQ_FIXTURES_POSIX}")
endif()

function(vlq_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} ${VLQ_GTEST_LIBS})
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${ARG_NAME} PRIVATE
    "VLQ_FIXTURES_DIR=\"${VLQ_FIXTURES_DIR}\""
    "VLQ_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_brief=1)
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 900)
endfunction()

function(vlq_add_fuzzer)
  cmake_parse_arguments(ARG "" "NAME;CORPUS;SMOKE_SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SMOKE_SECONDS)
    set(ARG_SMOKE_SECONDS 20)
  endif()
  if(NOT VLQ_FUZZ)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  # The smoke run: every seed once, then a short bounded exploration.
  add_test(NAME fuzz_${ARG_NAME}
    COMMAND ${ARG_NAME} -max_total_time=${ARG_SMOKE_SECONDS} -rss_limit_mb=2048 -timeout=10
            -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${ARG_NAME}-
            ${CMAKE_BINARY_DIR}/fuzz-corpus/${ARG_NAME} ${ARG_CORPUS})
  set_tests_properties(fuzz_${ARG_NAME} PROPERTIES TIMEOUT 300 LABELS fuzz)
  # New inputs go to the build tree's corpus, never into the checked-in seeds.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-artifacts ${CMAKE_BINARY_DIR}/fuzz-corpus/${ARG_NAME})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name
# order: each area keeps its tests in a folder of its own.
function(vlq_add_subfolders)
  file(GLOB _areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _areas)
  foreach(area IN LISTS _areas)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()
