# Installs the build tree BUILD into a fresh DESTDIR, for the checks of the installed program.
#   cmake -DBUILD=<build tree> -DDESTDIR=<directory> -P install_tree.cmake
file(REMOVE_RECURSE "${DESTDIR}")
set(ENV{DESTDIR} "${DESTDIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed: ${rc}")
endif()
