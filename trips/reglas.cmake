# Trip rules: tariff valuation, line and header rules, line composition and port distances,
# printout fields.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ValoracionTarifa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReglasViaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReglasLineas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LugaresLinea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReglasCabecera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComposicionLineas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConceptoLinea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DistanciasPuerto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CamposImpresion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CabeceraViaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CamposViaje.cpp)
list(APPEND FOLDER_DEPS velmora_portmessages)
