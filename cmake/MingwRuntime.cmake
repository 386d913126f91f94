# kt9_find_mingw_runtime(<out-var>)
# The mingw runtime DLLs every program of a mingw-w64 build loads (the C++
# library, the GCC support library and winpthreads), as full paths found
# through the compiler itself. Sets <out-var> in the caller's scope.
function(kt9_find_mingw_runtime out)
  set(paths)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    file(REAL_PATH "${dll_path}" dll_path)
    list(APPEND paths ${dll_path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()
