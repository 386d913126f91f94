# kt9_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one Qt Test program and registers it with CTest. Every test runs
# offscreen, so no display is needed, and can find the simulator through
# KT9SIM_PATH.
function(kt9_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KT9SIM_PATH=$<TARGET_FILE:kt9sim>")
endfunction()
