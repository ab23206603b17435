# The installed layout and the Debian package (docs/instalacion.md).
#
#   <prefix>/bin/                      the seven programs
#   <prefix>/lib/velmora/libledgrid.so the accounting library the main program loads
#   <prefix>/lib/velmora/velmora-lee-xls the helper that reads .xls workbooks in a process of its own
#   <prefix>/share/velmora/schema/     TRANSPORTES.FDB.SQL, CONTABILIDAD.FDB.SQL
#   <prefix>/share/velmora/templates/  the report templates
#   <prefix>/lib/systemd/system/       the units of the two connection services
#
# The programs find these relative to their own folder (platform/Recursos.h). The build tree is
# laid out the same way at its root (build/share/velmora, build/lib/velmora), so the programs
# built there find the build's files and nothing is compiled in with a path of the build.
set(VELMORA_PROGRAMAS velmora velmora-ptclink velmora-vlclink velmora-setup velmora-ptclink-setup
  velmora-vlclink-setup velmora-demo)
set(VELMORA_SERVICIOS velmora-ptclink velmora-vlclink)

# ---- the build tree's share/velmora (the schema scripts are copied by schema/)
file(GLOB VELMORA_PLANTILLAS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/templates/*.vlr)
set(_copias)
foreach(plantilla IN LISTS VELMORA_PLANTILLAS)
  get_filename_component(nombre ${plantilla} NAME)
  set(copia ${CMAKE_BINARY_DIR}/share/velmora/templates/${nombre})
  add_custom_command(OUTPUT ${copia}
    COMMAND ${CMAKE_COMMAND} -E copy ${plantilla} ${copia}
    DEPENDS ${plantilla} VERBATIM)
  list(APPEND _copias ${copia})
endforeach()
add_custom_target(velmora_datos ALL DEPENDS ${_copias})
add_dependencies(velmora_datos velmora_schema)
# Whatever prints (tests included) finds the templates; every program finds its files and the
# main program and the demo tool their library.
add_dependencies(velmora_output velmora_datos)
foreach(programa IN LISTS VELMORA_PROGRAMAS)
  add_dependencies(${programa} velmora_datos)
endforeach()
add_dependencies(velmora ledgrid)
add_dependencies(velmora-demo ledgrid)

# ---- install rules
# `cmake --install` installs what the run command builds; it never builds the rest first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
install(TARGETS ${VELMORA_PROGRAMAS} RUNTIME DESTINATION bin)
install(TARGETS ledgrid LIBRARY DESTINATION lib/velmora)
install(FILES ${VELMORA_TRANSPORTES_SQL} ${VELMORA_CONTABILIDAD_SQL} DESTINATION share/velmora/schema)
install(FILES ${VELMORA_PLANTILLAS} DESTINATION share/velmora/templates)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/velmora)
# The units name the installed programs: written at install time with the prefix of that install
# (the package's is /usr).
foreach(servicio IN ITEMS "velmora-ptclink|VelmoraPtcLinkService|Velmora Portic Service"
                          "velmora-vlclink|VelmoraVlcLinkService|Velmora Valenciaport Service")
  string(REPLACE "|" ";" partes "${servicio}")
  list(GET partes 0 programa)
  list(GET partes 1 nombre)
  list(GET partes 2 titulo)
  install(CODE "
    set(PLANTILLA \"${CMAKE_SOURCE_DIR}/packaging/velmora-service.service.in\")
    set(PROGRAMA \"${programa}\")
    set(SERVICIO \"${nombre}\")
    set(TITULO \"${titulo}\")
    set(BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
    set(DESTINO \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${programa}.service\")
    message(STATUS \"Installing: \${DESTINO}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/UnidadServicio.cmake\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${DESTINO}\")")
endforeach()

# ---- the Debian package (scripts/package.sh): cpack -G DEB in the build folder
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora <soporte@velmora.es>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gestión de empresas de transporte por carretera y de contenedores")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Gestión de empresas de transporte por carretera y de contenedores
The main program (velmora), its settings editor, the Portic and Valencia port connection
services with their settings editors, the accounting link library and the demo company tool.")
# The shared libraries the programs link (Qt, Firebird client, curl, ...) come from
# dpkg-shlibdeps; the embedded database engine is a plugin nothing links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, firebird3.0-common, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The programs go without their debug information (the build keeps it).
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/paquete)
include(CPack)
