# One library a folder of src/, in the order of src/Layers.txt, each linking
# the layers its line names. Two checks keep the order: one before anything
# compiles stops the build when a file includes a header of a folder its
# line does not name, in any spelling (cmake/CheckLayers.cmake); one after
# the folders compiled and before any program links stops it when a folder
# calls or uses what a folder its line does not name defines, however it
# was declared (cmake/LinkLayers.cmake).
set(CORVANE_LAYERS_FILE ${CMAKE_SOURCE_DIR}/src/Layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANE_LAYERS_FILE})

file(GLOB_RECURSE CORVANE_LAYERED_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
set(CORVANE_LAYER_STAMP ${CMAKE_BINARY_DIR}/layers.stamp)
add_custom_command(OUTPUT ${CORVANE_LAYER_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -DRULES=${CORVANE_LAYERS_FILE}
          -DSTAMP=${CORVANE_LAYER_STAMP} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  DEPENDS ${CORVANE_LAYERED_FILES} ${CORVANE_LAYERS_FILE} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
          ${CMAKE_SOURCE_DIR}/cmake/LayerRules.cmake
  COMMENT "Checking that every folder of src/ includes only the layers its line names")
add_custom_target(corvane_layers DEPENDS ${CORVANE_LAYER_STAMP})

# corvane_platform_host for platform/host, and so on.
function(corvane_layer_target folder out)
  string(REPLACE "/" "_" name "corvane_${folder}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)
corvane_read_layer_rules(${CORVANE_LAYERS_FILE})
set(CORVANE_DOOR_OBJECTS "")
set(CORVANE_MACHINE_OBJECTS "")
set(DOOR_SOURCES "")
set(MACHINE_SOURCES "")
set(layer_objects "")
set(layer_targets "")
foreach(folder IN LISTS LAYER_FOLDERS)
  set(uses ${LAYER_USES_${folder}})
  corvane_layer_target(${folder} target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(folder STREQUAL "platform/sim")
    # The sim runs a door's programs for real, as the host does.
    list(APPEND sources ${CMAKE_SOURCE_DIR}/src/platform/host/ProgramRun.cpp)
  endif()
  if(sources)
    add_library(${target} OBJECT ${sources})
    add_dependencies(${target} corvane_layers)
    set(scope PUBLIC)
    list(APPEND layer_targets ${target})
    string(APPEND layer_objects "${folder}|$<TARGET_OBJECTS:${target}>\n")
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  foreach(used IN LISTS uses)
    corvane_layer_target(${used} used_target)
    target_link_libraries(${target} ${scope} ${used_target})
  endforeach()
  # The door is every folder but the platform's; the machine is the
  # platform's but host/ and sim/, one of which a program links with it.
  if(NOT sources)
  elseif(NOT folder MATCHES "^platform")
    list(APPEND CORVANE_DOOR_OBJECTS $<TARGET_OBJECTS:${target}>)
    list(APPEND DOOR_SOURCES ${sources})
  elseif(folder STREQUAL "platform/host")
    set(CORVANE_HOST_OBJECTS $<TARGET_OBJECTS:${target}>)
  elseif(folder STREQUAL "platform/sim")
    set(CORVANE_SIM_OBJECTS $<TARGET_OBJECTS:${target}>)
    set(SIM_SOURCES ${sources})
  else()
    list(APPEND CORVANE_MACHINE_OBJECTS $<TARGET_OBJECTS:${target}>)
    list(APPEND MACHINE_SOURCES ${sources})
  endif()
endforeach()

set(CORVANE_LAYER_OBJECTS ${CMAKE_BINARY_DIR}/layer-objects.txt)
file(GENERATE OUTPUT ${CORVANE_LAYER_OBJECTS} CONTENT "${layer_objects}")
set(CORVANE_LINK_STAMP ${CMAKE_BINARY_DIR}/link-layers.stamp)
find_program(CORVANE_CXXFILT NAMES c++filt)
set(link_objects "")
foreach(target IN LISTS layer_targets)
  list(APPEND link_objects $<TARGET_OBJECTS:${target}>)
endforeach()
add_custom_command(OUTPUT ${CORVANE_LINK_STAMP}
  COMMAND ${CMAKE_COMMAND} -DOBJECTS=${CORVANE_LAYER_OBJECTS} -DRULES=${CORVANE_LAYERS_FILE}
          -DNM=${CMAKE_NM} -DCXXFILT=${CORVANE_CXXFILT} -DSTAMP=${CORVANE_LINK_STAMP}
          -P ${CMAKE_SOURCE_DIR}/cmake/LinkLayers.cmake
  DEPENDS ${link_objects} ${CORVANE_LAYER_OBJECTS} ${CORVANE_LAYERS_FILE}
          ${CMAKE_SOURCE_DIR}/cmake/LinkLayers.cmake ${CMAKE_SOURCE_DIR}/cmake/LayerRules.cmake
  COMMENT "Checking that every folder of src/ uses only what the layers its line names define")
add_custom_target(corvane_link_layers DEPENDS ${CORVANE_LINK_STAMP})
add_dependencies(corvane_link_layers ${layer_targets})

# corvane_layered_program(TARGET): TARGET links the layers' objects, so it
# links only once they passed the check.
function(corvane_layered_program target)
  add_dependencies(${target} corvane_link_layers)
endfunction()
