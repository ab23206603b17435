# The workshop's catalogues: warehouses, article families, articles with their special prices
# and the article look-up of document lines; refuelling of the company's vehicles.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Articulos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Repostajes.cpp)
