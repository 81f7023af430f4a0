# The links of the README and of the pages under docs/ lead to files and headings
# that exist.
add_test(NAME docs_links_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/docs_links_test.sh ${PROJECT_SOURCE_DIR})
