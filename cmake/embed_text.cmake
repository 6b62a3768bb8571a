# Turns the text file IN into a C++ source OUT defining grix::kDialogScript.
file(READ ${IN} content HEX)
string(LENGTH "${content}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
file(WRITE ${OUT}
  "// Generated from src/ui/dialog_script.py by cmake/embed_text.cmake.\n"
  "#include <cstddef>\n"
  "namespace grix {\n"
  "extern const char kDialogScript[];\n"
  "extern const std::size_t kDialogScriptSize;\n"
  "const char kDialogScript[] = {${bytes} 0x00};\n"
  "const std::size_t kDialogScriptSize = ${size};\n"
  "}  // namespace grix\n")
