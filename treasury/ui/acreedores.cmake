# Creditor and supplier windows: list, edit window with its detail dialogs, search and copy.
list(APPEND TREASURY_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasAcreedores.cpp)
# The creditors listing dialog.
list(APPEND TREASURY_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasAcreedoresListados.cpp)
