# Read by CTest after the capture tests' discovered list (tests/capture/CMakeLists.txt). A
# parameterised test's discovered name ends with its parameter.
set_tests_properties(
    "IdleAndBusy/CaptureCrash.KilledRecordingsLoseAtMostFiveSecondsAndListAtTheNextStart/BesideBusyLoops  # GetParam() = true"
    PROPERTIES RUN_SERIAL TRUE)
