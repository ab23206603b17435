# Backup and restore of the database: services, password-protected zip, volumes on media.
pkg_check_modules(CORE_BACKUP_LIBZIP REQUIRED IMPORTED_TARGET libzip)
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaSeguridad.cpp)
list(APPEND FOLDER_DEPS PkgConfig::CORE_BACKUP_LIBZIP)
