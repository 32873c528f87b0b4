# Read by ctest after a test binary's discovered tests (see davud_tests_lock
# in davud.cmake): every discovered test whose name matches
# DAVUD_LOCK_PATTERN takes DAVUD_LOCK_RESOURCE as its RESOURCE_LOCK.
if(NOT EXISTS "${DAVUD_LOCK_TESTS_FILE}")
  return()
endif()
file(STRINGS "${DAVUD_LOCK_TESTS_FILE}" davud_lock_lines REGEX "^add_test\\(\\[=\\[")
foreach(davud_lock_line IN LISTS davud_lock_lines)
  if(davud_lock_line MATCHES "^add_test\\(\\[=\\[([^]]+)\\]=\\]")
    set(davud_lock_test "${CMAKE_MATCH_1}")
    if(davud_lock_test MATCHES "${DAVUD_LOCK_PATTERN}")
      set_tests_properties("${davud_lock_test}" PROPERTIES RESOURCE_LOCK "${DAVUD_LOCK_RESOURCE}")
    endif()
  endif()
endforeach()
