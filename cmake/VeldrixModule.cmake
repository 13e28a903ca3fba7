# A module is a folder: every .cpp in it (not below it) builds one static library.
# A folder that has no sources yet gives an interface library, so the tree configures
# while modules are being filled in.
function(veldrix_module name dir)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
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
function(veldrix_tests name dir)
  cmake_parse_arguments(T "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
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
