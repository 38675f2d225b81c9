# kp_static_library(<name> DIR <dir> [EXCLUDE <subdir>...] LINK <libs...>)
# One static library per subsystem folder; sources are picked up by glob so that
# adding a file needs no edit here.
function(kp_static_library name)
  cmake_parse_arguments(A "" "DIR" "EXCLUDE;LINK;PUBLIC_INCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)

  if(NOT srcs)
    # Folder without code yet: an interface target keeps dependants linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LINK})
    return()
  endif()
  file(GLOB hdrs CONFIGURE_DEPENDS ${A_DIR}/*.h)
  add_library(${name} STATIC ${srcs} ${hdrs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINK})
endfunction()

# kp_test(<name> [QT] DIRS <dirs...> LINK <libs...>)
# One test executable per subsystem; every case runs as its own CTest test.
# QT: the test process runs a QApplication on the offscreen platform.
function(kp_test name)
  cmake_parse_arguments(A "QT" "" "DIRS;LINK" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE KP_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  if(A_QT)
    target_compile_definitions(${name} PRIVATE KP_TEST_WITH_QT=1)
    target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
endfunction()
