# An independent reader (openpyxl) compares what split and merge write with
# their sources. orvane-bench writes the outputs, the same job functions the
# pages run, into a temporary folder that the check removes afterwards.
# orvane-bench is defined after the tests folder; the generator expression finds it.
if(ORVANE_BUILD_BENCH)
  set(_check ${CMAKE_CURRENT_LIST_DIR}/check_xlsx.py)
  set(_books ${CMAKE_CURRENT_LIST_DIR}/../data/xlsx)
  set(_driver $<TARGET_FILE:orvane-bench>)

  foreach(book chart comment conditional dates formulas frozen hidden_sheet hyperlink
               merge_a merge_b merge_c merged_borders picture print_filter rich_text
               single_sheet sizes split_mix styles table themed validation
               dates_1904 ns_prefixed table_sum_b split_private)
    add_test(NAME check_xlsx_split_${book}
             COMMAND /usr/bin/python3 ${_check} --driver ${_driver} split ${_books}/${book}.xlsx)
    set_tests_properties(check_xlsx_split_${book} PROPERTIES ENVIRONMENT "${ORVANE_TEST_ENV}"
                         TIMEOUT 120 LABELS xlsx-check)
  endforeach()

  # name | books, the first being the base of the merge
  set(_merges
      "abc|merge_a merge_b merge_c"
      "single|single_sheet"
      "features|hidden_sheet dates formulas merged_borders styles validation conditional comment hyperlink table sizes frozen rich_text"
      "pictures|split_mix picture chart merge_b"
      # theme colours into another theme, into a book without one, and back
      "themes|merge_a themed"
      "themes_untheming|merge_b themed"
      "themes_reverse|themed merge_a"
      # strings and styles whose prefix only their part's root declares
      "ns_prefixed|merge_a ns_prefixed"
      # the 1904 date system into the 1900 one and back
      "date_systems|dates dates_1904"
      "date_systems_reverse|dates_1904 dates")
  foreach(m ${_merges})
    string(REPLACE "|" ";" _parts "${m}")
    list(GET _parts 0 _name)
    list(GET _parts 1 _list)
    string(REPLACE " " ";" _list "${_list}")
    set(_files)
    foreach(book ${_list})
      list(APPEND _files ${_books}/${book}.xlsx)
    endforeach()
    add_test(NAME check_xlsx_merge_${_name}
             COMMAND /usr/bin/python3 ${_check} --driver ${_driver} merge ${_files})
    set_tests_properties(check_xlsx_merge_${_name} PROPERTIES ENVIRONMENT "${ORVANE_TEST_ENV}"
                         TIMEOUT 120 LABELS xlsx-check)
  endforeach()
endif()
