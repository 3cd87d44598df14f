# One library a folder of src/, in the order of src/Layers.txt: each links
# the layers its line names, and a check before any of them compiles stops
# the build when a file includes a header of a folder it may not use.
set(CORVANE_LAYERS_FILE ${CMAKE_SOURCE_DIR}/src/Layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANE_LAYERS_FILE})

file(GLOB_RECURSE CORVANE_LAYERED_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
set(CORVANE_LAYER_STAMP ${CMAKE_BINARY_DIR}/layers.stamp)
add_custom_command(OUTPUT ${CORVANE_LAYER_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -DRULES=${CORVANE_LAYERS_FILE}
          -DSTAMP=${CORVANE_LAYER_STAMP} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  DEPENDS ${CORVANE_LAYERED_FILES} ${CORVANE_LAYERS_FILE} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking that every folder of src/ includes only the layers below it")
add_custom_target(corvane_layers DEPENDS ${CORVANE_LAYER_STAMP})

# The platform's folders keep the names the rest of the build knows them by.
function(corvane_layer_target folder out)
  if(folder STREQUAL "platform")
    set(name corvane_machine)
  elseif(folder STREQUAL "platform/host")
    set(name corvane_host)
  elseif(folder STREQUAL "platform/sim")
    set(name corvane_sim)
  else()
    set(name corvane_${folder})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

file(STRINGS ${CORVANE_LAYERS_FILE} layer_lines REGEX "^[a-z/]+:")
set(CORVANE_DOOR_OBJECTS "")
set(DOOR_SOURCES "")
foreach(line IN LISTS layer_lines)
  string(REGEX MATCH "^([a-z/]+):(.*)$" _ "${line}")
  set(folder ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" uses)
  separate_arguments(uses)
  corvane_layer_target(${folder} target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(sources)
    add_library(${target} OBJECT ${sources})
    add_dependencies(${target} corvane_layers)
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  foreach(used IN LISTS uses)
    corvane_layer_target(${used} used_target)
    target_link_libraries(${target} ${scope} ${used_target})
  endforeach()
  # The door is every folder but the platform's: it is linked with one
  # platform, host or sim, at link time.
  if(sources AND NOT folder MATCHES "^platform")
    list(APPEND CORVANE_DOOR_OBJECTS $<TARGET_OBJECTS:${target}>)
    list(APPEND DOOR_SOURCES ${sources})
  endif()
endforeach()
