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
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
