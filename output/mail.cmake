# Mail: MIME with GMime, SMTP and IMAP with libcurl, the desktop mail client.
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
find_package(CURL REQUIRED)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CorreoEnvio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorreoOutlook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurlSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopMailClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImapSentFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailComposer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailDispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailPasswords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProtocolLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmtpSender.cpp)
list(APPEND FOLDER_DEPS PkgConfig::GMIME CURL::libcurl)

