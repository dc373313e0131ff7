# Compile time of the tools and test suites, which is most of a build's.

# wlc_line_tables_only(): in RelWithDebInfo, the current directory's code
# (and that of the directories added after) gets line tables (-g1) instead
# of full debug information. Sanitizer, valgrind and crash reports still name
# file and line; the full information of the templates in the suites and
# tools (GoogleTest, nlohmann/json, CLI11) took two fifths of their compile
# time. Debug builds keep everything, and so does the library.
macro(wlc_line_tables_only)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endmacro()
