#pragma once
// The first worksheet of an .xls workbook through FreeXL, written as lines to `salida` (see
// main.cpp for the format). 0 read, 2 not readable, 3 beyond the bounds.
#include <cstdio>

int LeeXls(const char* ruta, unsigned long maxFilas, unsigned long maxColumnas, std::FILE* salida);
