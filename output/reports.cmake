# Report engine: templates, expressions, layout, painting to PDF/printer/preview; report models
# and the report printer. Windows live in ui/.
find_package(pugixml REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Gui)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Barcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModInformes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImpresionModelo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailDestination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PdfDestination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewDestination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterDestination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportExpression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportTemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpreadsheetExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesInformes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelMultiprint.cpp)
list(APPEND FOLDER_DEPS Qt6::Gui velmora_xml pugixml PkgConfig::QRENCODE PkgConfig::XLSXWRITER velmora_core)
if(NOT TARGET velmora_output_ui)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/ui ${CMAKE_CURRENT_BINARY_DIR}/ui)
endif()
