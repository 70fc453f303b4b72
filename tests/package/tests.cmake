# The package tests read broken and odd workbooks through the workbook engine,
# the package layer's first user, to see what a damaged package leads to.
target_link_libraries(test_package PRIVATE orvane_xlsx)
