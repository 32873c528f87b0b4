# Read by ctest after a test binary's discovered tests (see davud_tests_lock
# in davud.cmake): every discovered test whose name matches
# DAVUD_LOCK_PATTERN takes DAVUD_LOCK_RESOURCE as its RESOURCE_LOCK, and a
# timed one (DAVUD_LOCK_TIMED) keeps the priority its runner gave it where
# every other test lowers its own (DAVUD_TEST_BESIDE_NICE, scratch.cpp), and
# takes the slots the environment's DAVUD_TEST_TIMED_SLOTS names, when more
# than one. Such slots are free at
# once only at the start of a run: while shorter tests keep finishing, each
# freed slot goes to the next of them, so timed tests would wait for the end
# and then run one after another with the processors idle beside them. A cost
# above any measured one starts their chain first, each taking the slots the
# last one gives back, with other tests beside them all along.
if(NOT EXISTS "${DAVUD_LOCK_TESTS_FILE}")
  return()
endif()
set(davud_lock_slots 1)
if(DAVUD_LOCK_TIMED AND "$ENV{DAVUD_TEST_TIMED_SLOTS}" MATCHES "^[0-9]+$")
  set(davud_lock_slots "$ENV{DAVUD_TEST_TIMED_SLOTS}")
endif()
file(STRINGS "${DAVUD_LOCK_TESTS_FILE}" davud_lock_lines REGEX "^add_test\\(\\[=\\[")
foreach(davud_lock_line IN LISTS davud_lock_lines)
  if(davud_lock_line MATCHES "^add_test\\(\\[=\\[([^]]+)\\]=\\]")
    set(davud_lock_test "${CMAKE_MATCH_1}")
    if(davud_lock_test MATCHES "${DAVUD_LOCK_PATTERN}")
      set_tests_properties("${davud_lock_test}" PROPERTIES RESOURCE_LOCK "${DAVUD_LOCK_RESOURCE}")
      if(DAVUD_LOCK_TIMED)
        set_tests_properties("${davud_lock_test}" PROPERTIES COST 100000
                             ENVIRONMENT_MODIFICATION "DAVUD_TEST_BESIDE_NICE=unset:")
      endif()
      if(davud_lock_slots GREATER 1)
        set_tests_properties("${davud_lock_test}" PROPERTIES PROCESSORS "${davud_lock_slots}")
      endif()
    endif()
  endif()
endforeach()
