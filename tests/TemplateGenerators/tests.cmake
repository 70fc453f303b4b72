# openpyxl reads what the spreadsheet template generator writes (orvane-bench
# fill-xlsx, the function the page runs), from a template the check builds itself.
if(ORVANE_BUILD_BENCH)
  add_test(NAME check_fill_xlsx
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_fill_xlsx.py --driver $<TARGET_FILE:orvane-bench>)
  set_tests_properties(check_fill_xlsx PROPERTIES ENVIRONMENT "${ORVANE_TEST_ENV}" TIMEOUT 120 LABELS xlsx-check)
endif()
