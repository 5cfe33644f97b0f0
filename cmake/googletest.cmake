# GoogleTest for the tests. A native build uses the installed package; a
# cross build compiles Debian's googletest sources with its own toolchain,
# from the local folder: nothing is downloaded.
if(CMAKE_CROSSCOMPILING)
  set(TABFUNC_GTEST_SOURCE_DIR /usr/src/googletest
      CACHE PATH "GoogleTest sources for a cross build (Debian package googletest)")
  if(NOT EXISTS ${TABFUNC_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${TABFUNC_GTEST_SOURCE_DIR}: "
                        "install the googletest package or set TABFUNC_GTEST_SOURCE_DIR")
  endif()
  include(FetchContent)
  FetchContent_Declare(googletest SOURCE_DIR ${TABFUNC_GTEST_SOURCE_DIR})
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  FetchContent_MakeAvailable(googletest)
  # The test lists are taken when CTest runs, under the emulator, so that the
  # build itself never starts wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(WARNING "no emulator for the test programs (wine64 for a Windows build): "
                    "they are built, but CTest cannot run them here")
  endif()
else()
  find_package(GTest REQUIRED)
endif()

include(GoogleTest)

# Lists the tests of `target` for CTest by name, each with the LABELS given
# and the other PROPERTIES, of those that TEST_FILTER (a --gtest_filter)
# passes, if given. A program whose tests start threads (through the
# library's computations or the thread pool) takes the label `threads`: the
# tsan preset runs exactly the tests of that label. Under wine, the first
# start of a program in a fresh prefix can take longer than the default 5 s.
function(tabfunc_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_FILTER" "LABELS;PROPERTIES")
  set(properties ${arg_PROPERTIES})
  if(arg_LABELS)
    list(APPEND properties LABELS "${arg_LABELS}")
  endif()
  set(filter)
  if(arg_TEST_FILTER)
    set(filter TEST_FILTER "${arg_TEST_FILTER}")
  endif()
  if(properties)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${filter})
  endif()
endfunction()
