# Document store: DOCUMENTOS rows and their files, the image and PDF merger (qpdf), scanning
# (SANE), QR filing of scanned batches (ZBar) and the recent-value lists of the e-mail window.
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(SANE REQUIRED IMPORTED_TARGET sane-backends)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Documentos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Escaner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EscaneoMultiple.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MensajeEml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilMRU.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelJPGToPDF.cpp)
list(APPEND FOLDER_DEPS PkgConfig::QPDF PkgConfig::SANE PkgConfig::ZBAR)
