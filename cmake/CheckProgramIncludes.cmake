# The window (src/app) and kt9ctl (src/ctl) reach the port only through the
# link: no source of theirs may include a header of src/serial. Run with
#   cmake -DSOURCE_DIR=<top of the source tree> -P CheckProgramIncludes.cmake
# It fails, naming each file and header, when one does. The build runs it
# (target check_program_includes) and so does ctest (program_includes).
cmake_minimum_required(VERSION 3.16)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckProgramIncludes: set SOURCE_DIR")
endif()
# A relative folder (-DSOURCE_DIR=.) is taken from where cmake runs.
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

file(GLOB serial_headers RELATIVE "${SOURCE_DIR}/src/serial" "${SOURCE_DIR}/src/serial/*.h")
file(GLOB_RECURSE program_sources
  "${SOURCE_DIR}/src/app/*.h" "${SOURCE_DIR}/src/app/*.cpp"
  "${SOURCE_DIR}/src/ctl/*.h" "${SOURCE_DIR}/src/ctl/*.cpp")

set(found "")
foreach(source IN LISTS program_sources)
  # Tests may look at the port below the link; the programs may not.
  if(source MATCHES "/autotests/")
    continue()
  endif()
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
    get_filename_component(name "${header}" NAME)
    if(name IN_LIST serial_headers OR header MATCHES "(^|/)serial/")
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(APPEND found "${shown}: ${header}")
    endif()
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "The programs reach the port past the link (include RouterLink.h and the "
                      "core's headers instead):\n  ${lines}")
endif()
