# Corrective invoices and deletion of issued invoices.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FacturaRectificativa.cpp)
