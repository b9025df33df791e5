# Writes the page script into a C++ source as a raw string literal.
file(READ ${SCRIPT} script)
file(WRITE ${OUT} "// Generated from platform/bridge/bridge_script.js; edit that file instead.\n"
  "#include \"bridge/page_script.h\"\n"
  "namespace webshell::bridge {\n"
  "std::string_view page_script_template() { return R\"script(${script})script\"; }\n"
  "}  // namespace webshell::bridge\n")
