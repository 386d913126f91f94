# Test programs of a Windows cross build run under Wine: CTest starts each
# through <build>/wine-run (made from tests/wine/wine-run.in), which uses a
# Wine prefix of the build's own, finds the Qt and mingw runtime DLLs where
# they were built, and keeps Wine's debug output quiet. Included before any
# target is made, so every program gets it as its CROSSCOMPILING_EMULATOR.
include(${CMAKE_CURRENT_LIST_DIR}/MingwRuntime.cmake)
find_program(WINE wine REQUIRED)

# Wine sees the host's root as drive Z:.
function(kt9_windows_path out unix_path)
  cmake_path(NORMAL_PATH unix_path)
  string(REPLACE "/" "\\" path "Z:${unix_path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

kt9_find_mingw_runtime(kt9_runtime_dlls)
set(kt9_dll_dirs ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
foreach(dll ${kt9_runtime_dlls})
  get_filename_component(dir ${dll} DIRECTORY)
  list(APPEND kt9_dll_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES kt9_dll_dirs)
set(KT9_WINEPATH)
foreach(dir ${kt9_dll_dirs})
  kt9_windows_path(windows_dir ${dir})
  list(APPEND KT9_WINEPATH ${windows_dir})
endforeach()
string(REPLACE "\\" "\\\\" KT9_WINEPATH "${KT9_WINEPATH}")
set(KT9_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)

# The test programs share one virtual X server, started and ended as a
# fixture; wine-run points DISPLAY at it when KT9_WINE_DISPLAY_DIR is set.
set(KT9_WINE_DISPLAY_DIR ${CMAKE_BINARY_DIR}/wine-display)
set(display_script ${PROJECT_SOURCE_DIR}/tests/wine/display.sh)
add_test(NAME wine_display_start COMMAND ${display_script} start ${KT9_WINE_DISPLAY_DIR})
add_test(NAME wine_display_stop COMMAND ${display_script} stop ${KT9_WINE_DISPLAY_DIR})
set_tests_properties(wine_display_start PROPERTIES FIXTURES_SETUP wine_display)
set_tests_properties(wine_display_stop PROPERTIES FIXTURES_CLEANUP wine_display)

configure_file(${PROJECT_SOURCE_DIR}/tests/wine/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
