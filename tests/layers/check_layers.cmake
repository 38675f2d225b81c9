cmake_minimum_required(VERSION 3.25)
# Runs the configure-time checks on small trees and projects that break each rule once, and on the
# same without the fault: the checks must fail the first and pass the second.
include(${KP_SOURCE_DIR}/cmake/KpLayers.cmake)
set(tree ${KP_SOURCE_DIR}/tests/layers/tree)

# A lower layer including a higher one.
kp_check_layers(${tree} "low_lib|low|;high_lib|high|low" errors)
list(LENGTH errors n)
if(NOT n EQUAL 1 OR NOT errors MATCHES "^low/a.h includes \"high/b.h\" of high")
  message(FATAL_ERROR "expected one error for low/a.h including high/b.h, got: ${errors}")
endif()
# The same include is fine once the lower target links the higher one.
kp_check_layers(${tree} "low_lib|low|high;high_lib|high|low" errors)
if(errors)
  message(FATAL_ERROR "expected no error when the include is linked, got: ${errors}")
endif()

# A model target linking Qt Widgets.
foreach(widgets ON OFF)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/layer-check-widgets-${widgets})
  file(REMOVE_RECURSE ${bin})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${KP_SOURCE_DIR}/tests/layers/widgets -B ${bin} -G Ninja
            -DKP_SOURCE_DIR=${KP_SOURCE_DIR} -DLINK_WIDGETS=${widgets}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${bin})
  # CMake wraps long messages at blanks, wherever the path's length puts them.
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
  if(widgets)
    if(rc EQUAL 0 OR NOT err MATCHES "Model target model_lib .* links Qt Widgets")
      message(FATAL_ERROR "a model target linking Qt Widgets was not refused:\n${err}")
    endif()
  elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "a model target without Qt Widgets was refused:\n${err}")
  endif()
endforeach()
message(STATUS "layer checks refuse each fault and pass the sound trees")
