# A module is a folder: every .cpp in it (not below it) builds one static library.
# A folder that has no sources yet gives an interface library, so the tree configures
# while modules are being filled in.
#
# The system's own parts: a file NAME_win32.cpp is the Windows form of NAME.cpp and takes its
# place in a Windows build (NAME.cpp may also be missing: a part only Windows has); a file
# posix_*.cpp is built only where there is POSIX.
function(veldrix_platform_sources out)
  set(kept)
  foreach(src IN LISTS ARGN)
    get_filename_component(base "${src}" NAME_WE)
    get_filename_component(src_dir "${src}" DIRECTORY)
    if(WIN32)
      if(base MATCHES "^posix_" OR EXISTS "${src_dir}/${base}_win32.cpp")
        continue()
      endif()
    elseif(base MATCHES "_win32$")
      continue()
    endif()
    list(APPEND kept "${src}")
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(veldrix_module name dir)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  veldrix_platform_sources(srcs ${srcs})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# One test executable per folder of tests/. Qt tests get the Qt test main (offscreen platform).
#
# In a Windows build a test file is left out when it uses the POSIX system itself, a
# pseudo-terminal or a child process (the markers of VeldrixTestLabels.cmake, followed through
# the test headers it includes): those run on Linux only. The rest is one ctest test per
# executable, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR).
function(veldrix_windows_test_sources out)
  include(${PROJECT_SOURCE_DIR}/cmake/VeldrixTestLabels.cmake)
  set(posix "#[ \t]*include[ \t]*<(unistd|fcntl|poll|termios|dirent|pwd|grp|signal|spawn|pty|iconv)\\.h>")
  string(APPEND posix "|#[ \t]*include[ \t]*<sys/")
  set(kept)
  foreach(src IN LISTS ARGN)
    _veldrix_test_text("${src}" "${PROJECT_SOURCE_DIR}/tests" text)
    if(NOT text MATCHES "${_veldrix_pty_markers}|${_veldrix_process_markers}|${posix}")
      list(APPEND kept "${src}")
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(veldrix_tests name dir)
  cmake_parse_arguments(T "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  veldrix_platform_sources(srcs ${srcs})
  if(WIN32)
    veldrix_windows_test_sources(srcs ${srcs})
  endif()
  if(NOT srcs)
    return()
  endif()
  if(WIN32)
    add_executable(${name} ${srcs})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${T_DEPS} veldrix_test_support GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
      VELDRIX_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
      VELDRIX_DATA="${PROJECT_SOURCE_DIR}/data"
      VELDRIX_BIN_DIR="${PROJECT_BINARY_DIR}")
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/windows_shim.h)
    # Tests of what only Linux has (sysfs, /proc, XDG folders, file names with line breaks),
    # listed with their reasons in tests/windows-linux-only.txt, are left out under Wine.
    file(STRINGS ${PROJECT_SOURCE_DIR}/tests/windows-linux-only.txt linux_only REGEX "^[A-Za-z]")
    list(TRANSFORM linux_only REPLACE "[ \t].*$" "")
    list(JOIN linux_only ":" linux_only)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 "--gtest_filter=-${linux_only}")
    set_tests_properties(${name} PROPERTIES LABELS windows)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_QT)
    target_link_libraries(${name} PRIVATE ${T_DEPS} veldrix_test_support_qt GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_DEPS} veldrix_test_support GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    VELDRIX_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    VELDRIX_DATA="${PROJECT_SOURCE_DIR}/data"
    VELDRIX_SIM_EXE="$<TARGET_FILE:veldrix-sim>"
    VELDRIX_BIN_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(${name} veldrix-sim)
  if(T_QT)
    set(kind qt)
  else()
    set(kind unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  veldrix_test_labels(${name} ${kind} ${srcs})
endfunction()

# CTest labels of a test executable's tests; call it after gtest_discover_tests(name ...
# TEST_LIST name_TESTS):
#   unit     Qt-free, in the test process only: the fast set (ctest -L unit)
#   qt       links Qt (window, grid view, dialogs; offscreen platform)
#   install  checks the tree installed from the build (and needs the programs built)
#   pty      opens a pseudo-terminal, or talks to the simulator program through one
#   process  starts a child process (veldrix-sim, veldrix, a forked helper)
#   fuzz     a libFuzzer target run for a fixed number of inputs (tests/fuzz)
# The kind comes from the executable; pty and process are found in its source files when ctest
# starts (cmake/VeldrixTestLabels.cmake says how), so a new test folder or file needs no entry here.
function(veldrix_test_labels name kind)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${script}"
    "include(\"${PROJECT_SOURCE_DIR}/cmake/VeldrixTestLabels.cmake\")\n"
    "veldrix_label_tests(${name}_TESTS ${kind} \"${ARGN}\" \"${PROJECT_SOURCE_DIR}/tests\")\n")
  # After the include file gtest_discover_tests added, which defines ${name}_TESTS.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# AUTOMOC for the targets that have classes for moc, and for no other: call it once, at the end of
# the top-level CMakeLists.txt, when every target exists. A target needs moc when one of its
# sources, or the header beside a source with the same name (where AUTOMOC itself looks), holds
# Q_OBJECT, Q_GADGET or Q_NAMESPACE. The files are read at configure time: a module that gains its
# first such class needs a new configure (its link fails on the missing meta-object until then).
function(_veldrix_needs_moc target out)
  set(${out} OFF PARENT_SCOPE)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(src_dir ${target} SOURCE_DIR)
  foreach(src IN LISTS srcs)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${src_dir}")
    string(REGEX REPLACE "\\.[^./]*$" ".h" header "${src}")
    foreach(file IN ITEMS "${src}" "${header}")
      if(EXISTS "${file}")
        file(STRINGS "${file}" moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(moc_lines)
          set(${out} ON PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

function(veldrix_automoc_where_needed)
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$")
        continue()
      endif()
      _veldrix_needs_moc(${target} needs)
      if(needs)
        set_property(TARGET ${target} PROPERTY AUTOMOC ON)
      endif()
    endforeach()
  endwhile()
endfunction()
