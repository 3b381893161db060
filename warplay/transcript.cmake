# warplay.transcript: every mode, option and refusal of warplay, run in one
# scratch folder and compared byte for byte (standard output, standard error,
# exit status and every file written) with warplay/transcript/expected.txt.
# After a deliberate change of output, record it again with
#   bash warplay/transcript/run.sh build/dev/bin/warplay . --record
if(SUITE_TESTS)
  add_test(NAME warplay.transcript
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/transcript/run.sh $<TARGET_FILE:warplay>
            ${PROJECT_SOURCE_DIR})
endif()
