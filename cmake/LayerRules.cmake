# Reads the layer rules file (src/Layers.txt): one line a folder, from the
# bottom up, "folder: used-folder used-folder ...". Sets LAYER_FOLDERS to
# the folders in the file's order and LAYER_USES_<folder> to the folders
# that folder's line names. Shared by the build and its two layer checks,
# so that all three read the file alike.
function(corvane_read_layer_rules rules)
  file(STRINGS "${rules}" lines REGEX "^[a-z/]+:")
  set(folders "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([a-z/]+):(.*)$" _ "${line}")
    set(folder "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" uses)
    separate_arguments(uses)
    list(APPEND folders "${folder}")
    set("LAYER_USES_${folder}" ${uses} PARENT_SCOPE)
  endforeach()
  set(LAYER_FOLDERS ${folders} PARENT_SCOPE)
endfunction()
