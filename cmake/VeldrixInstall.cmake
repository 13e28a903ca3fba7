# Installation as a desktop application and the Debian package.
#   bin/veldrix, bin/veldrix-sim
#   share/veldrix/             the files a new working directory is seeded from
#   share/applications/, share/metainfo/, share/icons/hicolor/  desktop integration
#   share/man/man1/veldrix.1.gz, veldrix-sim.1.gz
#   share/doc/veldrix/copyright, changelog.gz   the licence and the release notes (Debian's places)
include(GNUInstallDirs)

set(VELDRIX_APP_ID org.veldrix.Veldrix)
set(VELDRIX_DATA_DIR "${CMAKE_INSTALL_FULL_DATADIR}/veldrix")
# The installed program finds its data directory from its own location, so that an installation
# moved as a whole (DESTDIR, an unpacked package) still finds it.
file(RELATIVE_PATH VELDRIX_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${VELDRIX_DATA_DIR}")
if(WIN32)
  # The Windows package (tools/package-windows) has the shared files in "data" beside veldrix.exe.
  set(VELDRIX_DATA_FROM_BIN data)
endif()

if(TARGET veldrix-sim)
  install(TARGETS veldrix-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The man pages and the changelog are installed compressed, as Debian keeps them; gzip -n leaves
# out the time stamp, so that a rebuild makes the same bytes.
set(desktop_dir ${PROJECT_BINARY_DIR}/desktop)
find_program(GZIP gzip REQUIRED)
set(gzipped)
function(veldrix_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "'${GZIP}' -9 -n -c '${source}' > '${output}.tmp' && mv '${output}.tmp' '${output}'"
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(gzipped ${gzipped} ${output} PARENT_SCOPE)
endfunction()
configure_file(data/desktop/veldrix-sim.1.in ${desktop_dir}/veldrix-sim.1 @ONLY)
veldrix_gzip(${desktop_dir}/veldrix-sim.1 ${desktop_dir}/veldrix-sim.1.gz)
veldrix_gzip(${PROJECT_SOURCE_DIR}/data/debian/changelog ${desktop_dir}/changelog.gz)
if(TARGET veldrix-sim)
  install(FILES ${desktop_dir}/veldrix-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/veldrix)
install(FILES data/debian/copyright ${desktop_dir}/changelog.gz DESTINATION ${doc_dir})
foreach(program veldrix veldrix-cli)
  target_compile_definitions(${program} PRIVATE VELDRIX_DATA_FROM_BIN="${VELDRIX_DATA_FROM_BIN}")
endforeach()

if(VELDRIX_GUI)
  install(TARGETS veldrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/inilang.INI data/VeldrixHlp.html data/demo/Monit.bin
          DESTINATION ${CMAKE_INSTALL_DATADIR}/veldrix)

  configure_file(data/desktop/${VELDRIX_APP_ID}.metainfo.xml.in
                 ${desktop_dir}/${VELDRIX_APP_ID}.metainfo.xml @ONLY)
  configure_file(data/desktop/veldrix.1.in ${desktop_dir}/veldrix.1 @ONLY)
  veldrix_gzip(${desktop_dir}/veldrix.1 ${desktop_dir}/veldrix.1.gz)
  install(FILES data/desktop/veldrix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${desktop_dir}/${VELDRIX_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${desktop_dir}/veldrix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The icon: the drawing, and the bitmaps made from it for menus that want pixels.
  set(icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES data/desktop/veldrix.svg DESTINATION ${icon_dir}/scalable/apps
          RENAME ${VELDRIX_APP_ID}.svg)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(icon_pngs)
  foreach(size 48 256)
    set(png ${desktop_dir}/icon-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
              ${PROJECT_SOURCE_DIR}/data/desktop/veldrix.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/data/desktop/veldrix.svg
      COMMENT "Icon ${size}x${size}")
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${icon_dir}/${size}x${size}/apps RENAME ${VELDRIX_APP_ID}.png)
  endforeach()
  add_custom_target(veldrix_icons ALL DEPENDS ${icon_pngs})
endif()
add_custom_target(veldrix_gzipped ALL DEPENDS ${gzipped})

# The Debian package: cpack -G DEB in a build tree (tools/package does it in build/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Veldrix developers <veldrix@veldrix.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "device programmer for PIC and AVR chips, 24Cxx EEPROMs and smart cards")
# Lines of at most 80 columns, as Debian's description field wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Veldrix drives a device-programmer unit on a serial port (19200 baud, 8N1).
Through the unit it reads, writes and verifies PIC16F and AT90S
microcontrollers, 24C00 to 24C256 serial EEPROMs, and smart cards whose EEPROM
sits behind the card's processor. The contents are shown in three hex grids;
images are loaded and saved as Intel HEX, raw binary or one MPLAB-style
combined HEX file. A simulated programmer unit (veldrix-sim and --simulate) and
a script mode that needs no display are included.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
