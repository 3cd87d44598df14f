# The build's two layer checks on a tree of two folders, "low" and "high"
# (high uses low): a call from high down to low passes both, each of the
# four ways low can reach up to high is refused by one of them, and so is a
# host header outside platform/. Run as
#   cmake -DSOURCE=<project dir> -DCXX=<compiler> -DNM=<nm> [-DCXXFILT=<c++filt>] -DWORK=<dir> -P LayerChecks.cmake
set(src "${WORK}/src")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${src}/low" "${src}/high")
file(WRITE "${src}/Layers.txt" "low:\nhigh: low\n")
file(WRITE "${src}/high/High.h" "#pragma once\nvoid RunHigh();\n")
file(WRITE "${src}/high/High.cpp" "#include \"high/High.h\"\n#include \"low/Low.h\"\nvoid RunHigh() { RunLow(); }\n")
file(WRITE "${src}/low/Low.h" "#pragma once\nvoid RunLow();\n")
set(failures "")

# check_includes(EXPECT): runs the include check, which must pass (EXPECT
# "") or fail with EXPECT in its report.
function(check_includes expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DRULES=${src}/Layers.txt
    -P ${SOURCE}/cmake/CheckLayers.cmake RESULT_VARIABLE failed ERROR_VARIABLE report)
  judge("include check" "${failed}" "${report}" "${expect}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# check_link(EXPECT): compiles both folders and runs the link check on them.
function(check_link expect)
  set(objects "")
  foreach(folder low high)
    file(GLOB sources ${src}/${folder}/*.cpp)
    set(built "")
    foreach(source IN LISTS sources)
      get_filename_component(name "${source}" NAME)
      set(object "${WORK}/CMakeFiles/${folder}.dir/src/${folder}/${name}.o")
      get_filename_component(dir "${object}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      execute_process(COMMAND ${CXX} -std=c++20 -I${src} -c ${source} -o ${object} RESULT_VARIABLE bad)
      if(bad)
        message(FATAL_ERROR "${source} does not compile")
      endif()
      list(APPEND built "${object}")
    endforeach()
    string(APPEND objects "${folder}|${built}\n")
  endforeach()
  file(WRITE "${WORK}/objects.txt" "${objects}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DOBJECTS=${WORK}/objects.txt -DRULES=${src}/Layers.txt
    -DNM=${NM} -DCXXFILT=${CXXFILT} -P ${SOURCE}/cmake/LinkLayers.cmake RESULT_VARIABLE failed ERROR_VARIABLE report)
  judge("link check" "${failed}" "${report}" "${expect}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

function(judge what failed report expect)
  if(expect STREQUAL "" AND failed)
    set(failures "${failures}${what} refused a downward use:\n${report}\n" PARENT_SCOPE)
  elseif(NOT expect STREQUAL "" AND NOT failed)
    set(failures "${failures}${what} let through: ${expect}\n" PARENT_SCOPE)
  elseif(NOT expect STREQUAL "")
    string(FIND "${report}" "${expect}" at)
    if(at EQUAL -1)
      set(failures "${failures}${what} did not say \"${expect}\":\n${report}\n" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Downward: high calls low.
file(WRITE "${src}/low/Low.cpp" "#include \"low/Low.h\"\nvoid RunLow() {}\n")
check_includes("")
check_link("")
set(up "\nvoid Up() { RunHigh(); }\n")
foreach(form "\"high/High.h\"" "\"../high/High.h\"" "<high/High.h>")
  file(WRITE "${src}/low/Low.cpp" "#include \"low/Low.h\"\n#include ${form}\nvoid RunLow() {}${up}")
  check_includes("src/low/Low.cpp includes ")
endforeach()
# The host's own headers are the platform's.
file(WRITE "${src}/low/Low.cpp" "#include \"low/Low.h\"\n#include <unistd.h>\nvoid RunLow() {}\n")
check_includes("src/low/Low.cpp includes <unistd.h>: only platform/")
# A bare declaration includes nothing: the objects show the call.
file(WRITE "${src}/low/Low.cpp" "#include \"low/Low.h\"\nvoid RunHigh();\nvoid RunLow() {}${up}")
check_includes("")
check_link("src/low/Low.cpp uses ")

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
