# The few tests that must run in real time carry the label slow (ctest -LE
# slow leaves them out). Read by ctest after the tests are discovered, so a
# name here must be a discovered test's; the labels replace the ones the
# discovery gave, so each list keeps its own (e2e for the tests that run
# the real binary).
#
# The real binary over a pseudo-terminal has no clock a test can move, and
# a switch to shorten its limits would be one a user could trip.
set(PLOTKEEP_SLOW_E2E_TESTS
  # Sits out the link's 10-second silence limit; the same ending with the
  # count runs on a moved clock in UploadOverPty.AnUploadCutShortTellsWhatWasTaken.
  CommandLine.UploadIntoSilenceEndsWithTheCount)
set(PLOTKEEP_SLOW_UNIT_TESTS)
foreach(name IN LISTS PLOTKEEP_SLOW_E2E_TESTS)
  set_tests_properties(${name} PROPERTIES LABELS "e2e;slow")
endforeach()
foreach(name IN LISTS PLOTKEEP_SLOW_UNIT_TESTS)
  set_tests_properties(${name} PROPERTIES LABELS "slow")
endforeach()
