# orvane-bench keywords (no Qt) against orvane-bench-engines keywords (the
# program's BuildKeyword read and written through Qt) over a name list made by
# the check itself; files that are not plain UTF-8 are handed on and must come
# out the same too.
if(ORVANE_BUILD_BENCH)
  add_test(NAME check_keywords_driver
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_keywords_driver.py
                   $<TARGET_FILE:orvane-bench> $<TARGET_FILE:orvane-bench-engines>)
  set_tests_properties(check_keywords_driver PROPERTIES ENVIRONMENT "${ORVANE_TEST_ENV}" TIMEOUT 120)
endif()

# The command line orvane-bench hands on under Windows (bench/keywords/).
target_include_directories(test_windows_command_line PRIVATE ${PROJECT_SOURCE_DIR}/bench)
if(WIN32)
  target_link_libraries(test_windows_command_line PRIVATE shell32)
endif()
