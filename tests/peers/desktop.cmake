# The desktop hand-off probe: runs openUrl, copyToClipboard or
# revealInExplorer once, for the end-to-end tests (peers/desktop_probe).
add_executable(desktop_probe ${CMAKE_CURRENT_LIST_DIR}/desktop_probe.cc)
target_link_libraries(desktop_probe PRIVATE grix_ui)
target_compile_options(desktop_probe PRIVATE -Wall -Wextra)
set_target_properties(desktop_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/peers)
