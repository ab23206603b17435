# Automatic update (signed descriptor over HTTPS) and the schema upgrade that follows it.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ActualizacionWeb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ActualizaBD.cpp)
list(APPEND FOLDER_DEPS CURL::libcurl OpenSSL::Crypto)
