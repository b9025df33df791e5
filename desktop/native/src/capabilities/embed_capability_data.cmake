# Writes the capability lists into a C++ source as raw string literals.
file(READ ${MANIFESTS} manifests)
file(READ ${CAPABILITY} capability)
file(WRITE ${OUT} "// Generated from desktop/native/capabilities/; edit those files instead.\n"
  "#include \"capabilities/capability_data.h\"\n"
  "namespace tarnwick_desktop_lib::capabilities {\n"
  "std::string_view manifest_lists() { return R\"lists(${manifests})lists\"; }\n"
  "std::string_view capability_list() { return R\"lists(${capability})lists\"; }\n"
  "}  // namespace tarnwick_desktop_lib::capabilities\n")
