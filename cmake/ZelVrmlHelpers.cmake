# Collects the sources of a folder; an empty folder still yields a valid target
# so that subsystems can be built independently while they grow.
function(zelvrml_folder_sources out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/empty_${out}.cpp)
    if(NOT EXISTS ${_empty})
      file(WRITE ${_empty} "// no sources yet\n")
    endif()
    set(_srcs ${_empty})
  endif()
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per test folder, registered with CTest.
function(zelvrml_add_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main zelvrml_warnings)
  target_compile_definitions(${name} PRIVATE
    ZELVRML_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELVRML_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    ZELVRML_SHARED_CORPUS="${ZELVRML_SHARED_CORPUS}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
