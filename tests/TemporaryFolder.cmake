# The temporary folder of a test run: MODE=empty makes DIR afresh before the
# first test; MODE=check, after the last, fails naming whatever the tests
# left in it (a test's directory, a file of a program it ran).
if(MODE STREQUAL "empty")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
else()
  file(GLOB left RELATIVE "${DIR}" "${DIR}/*" "${DIR}/.*")
  list(REMOVE_ITEM left "." "..")
  if(left)
    message(FATAL_ERROR "the tests left this in ${DIR}: ${left}")
  endif()
endif()
