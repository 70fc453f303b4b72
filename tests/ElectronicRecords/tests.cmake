# orvane-bench list-records over a small library made by the check itself: the
# cached listing must be compact JSON with owners and images in natural order
# and "children" keys in the order of config.json's types.
if(ORVANE_BUILD_BENCH)
  add_test(NAME check_list_records
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_list_records.py
                   $<TARGET_FILE:orvane-bench>)
  set_tests_properties(check_list_records PROPERTIES ENVIRONMENT "${ORVANE_TEST_ENV}" TIMEOUT 60)
endif()
