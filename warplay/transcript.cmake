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

# The outputs as a pipeline reads them (pandas, jq, xmllint), the README's
# and the manual's piped examples as written, and files that are whole,
# absent or refused before anything is made.
if(SUITE_TESTS)
  add_test(NAME warplay.pipelines
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/pipelines_test.sh $<TARGET_FILE:warplay>
      ${PROJECT_SOURCE_DIR})
endif()

# The manual's OPTIONS held to the option table.
if(SUITE_TESTS)
  add_test(NAME warplay.manual
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/manpage_test.sh $<TARGET_FILE:warplay>
      ${PROJECT_SOURCE_DIR}/man/warplay.1)
endif()
