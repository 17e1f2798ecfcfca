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

# One GoogleTest executable per test_*.cpp file of a test folder, registered
# with CTest; the folder's support_*.cpp files are linked into each of them.
function(zelvrml_add_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_base ${_t} NAME_WE)
    set(_name ${prefix}_${_base})
    add_executable(${_name} ${_t} ${_support})
    target_include_directories(${_name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main zelvrml_warnings)
    target_compile_definitions(${_name} PRIVATE
      ZELVRML_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ZELVRML_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
      ZELVRML_SHARED_CORPUS="${ZELVRML_SHARED_CORPUS}"
      ZELVRML_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${_name} DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endfunction()
