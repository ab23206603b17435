# SII client: the SOAP exchange over libcurl with a PKCS#12 client certificate, the registers of
# issued and received invoices and the reports of stored invoices.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
velmora_library(accounting_sii
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sii/AEATSII.cpp ${CMAKE_CURRENT_LIST_DIR}/sii/AEATSIIInforme.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sii/AEATSIIEmitidas.cpp ${CMAKE_CURRENT_LIST_DIR}/sii/AEATSIIRecibidas.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sii/InformeSII.cpp
  DEPS velmora_core velmora_db velmora_xml CURL::libcurl OpenSSL::Crypto Qt6::Core velmora_base velmora_platform)
