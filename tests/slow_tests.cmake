# The few tests that must run in real time carry the label slow (ctest -LE
# slow leaves them out). Read by ctest after the tests are discovered, so a
# name here must be a discovered test's; the labels replace the ones the
# discovery gave, so each list keeps its own (e2e for the tests that run
# the real binary).
#
# The real binary over a pseudo-terminal has no clock a test can move, and
# a switch to shorten its limits would be one a user could trip.
#
# Each gets a COST as well, so that ctest -j starts them first and their
# waiting passes beside the quick tests (tests/CMakeLists.txt gives the
# e2e-slow ones theirs).
set(PLOTKEEP_SLOW_E2E_TESTS
  # Sits out the link's 10-second silence limit; the same ending with the
  # count runs on a moved clock in UploadOverPty.AnUploadCutShortTellsWhatWasTaken.
  CommandLine.UploadIntoSilenceEndsWithTheCount
  # Three transfers, each waiting out the 2 s in which a receiver without
  # the rate change does not answer; the download's side on a moved clock
  # is DownloadOverPty.ReceiverWithoutTheRateChangeIsDownloadedAtTheUsualRate.
  CommandLine.ReceiverWithoutTheRateChangeIsServedAtTheUsualRate)
set(PLOTKEEP_SLOW_UNIT_TESTS)
foreach(name IN LISTS PLOTKEEP_SLOW_E2E_TESTS)
  set_tests_properties(${name} PROPERTIES LABELS "e2e;slow" COST 10)
endforeach()
foreach(name IN LISTS PLOTKEEP_SLOW_UNIT_TESTS)
  set_tests_properties(${name} PROPERTIES LABELS "slow" COST 10)
endforeach()
