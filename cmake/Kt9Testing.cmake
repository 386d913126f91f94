# kt9_add_test(<name> SOURCES <files...> LIBS <targets...> [LINUX_ONLY])
# Builds one Qt Test program and registers it with CTest. Every test runs
# offscreen, so no display is needed, and can find the simulator through
# KT9SIM_PATH; under Wine the tests share a virtual X server instead.
#
# A test that uses the pseudo-terminal fixtures (kt9testsupport) or the
# simulator's units, or that says LINUX_ONLY because it checks a Linux
# facility, is built only where the build has pseudo-terminals; a Windows
# build names it at configure time and leaves it out. Under a cross build the
# test runs through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(kt9_add_test name)
  cmake_parse_arguments(ARG "LINUX_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KT9_PTYS)
    if(ARG_LINUX_ONLY OR kt9testsupport IN_LIST ARG_LIBS OR kt9simcore IN_LIST ARG_LIBS)
      message(STATUS "Left out here (needs Linux and its pseudo-terminals): ${name}")
      return()
    endif()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(KT9_WINE_DISPLAY_DIR)
    # Qt's offscreen platform has no fonts on Windows: under Wine the tests
    # use the real Windows platform on a shared virtual X server.
    set(environment KT9_WINE_DISPLAY_DIR=${KT9_WINE_DISPLAY_DIR})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_display)
  else()
    set(environment QT_QPA_PLATFORM=offscreen)
  endif()
  if(KT9_PTYS)
    list(APPEND environment KT9SIM_PATH=$<TARGET_FILE:kt9sim>)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "${environment}")
endfunction()
