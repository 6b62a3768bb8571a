# The KiCad plugin folder as install() rules: `cmake --install <build>
# --prefix <plugin folder> --component plugin --strip` lays it out, and so
# both scripts/install.sh and scripts/package.py take their files from here
# and from nowhere else.  The folder holds the program with grix.json and
# i18n/ beside it (where it looks for them), KiCad's plugin.json and the
# toolbar icons that plugin.json names.
file(GLOB GRIX_STRING_TABLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/i18n/*.txt)
install(TARGETS grix RUNTIME DESTINATION . COMPONENT plugin)
install(FILES
    ${CMAKE_SOURCE_DIR}/grix.json
    ${CMAKE_SOURCE_DIR}/plugin/plugin.json
    ${CMAKE_SOURCE_DIR}/plugin/icons/grix_light_24.png
    ${CMAKE_SOURCE_DIR}/plugin/icons/grix_light_48.png
    ${CMAKE_SOURCE_DIR}/plugin/icons/grix_dark_24.png
    ${CMAKE_SOURCE_DIR}/plugin/icons/grix_dark_48.png
  DESTINATION . COMPONENT plugin)
install(FILES ${GRIX_STRING_TABLES} DESTINATION i18n COMPONENT plugin)

# The Plugin and Content Manager archive, grix-<version>-kicad-pcm.zip in
# the build folder.
add_custom_target(pcm
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/scripts/package.py ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}
  DEPENDS grix
  COMMENT "Packing the Plugin and Content Manager archive"
  VERBATIM)
