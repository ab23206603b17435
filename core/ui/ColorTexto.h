#pragma once
// Colours as stored in the database: a named identifier ("clRed") when the colour has one,
// otherwise "$" and eight hexadecimal digits of the 0x00BBGGRR value.
#include <QColor>
#include <QString>
#include <QStringList>

// The stored text of a colour.
QString ColorATexto(const QColor& color);
// Reads an identifier or an integer text ("$" for hexadecimal, 0x00BBGGRR); an invalid QColor
// for anything else (empty, unknown names, system colours).
QColor TextoAColor(const QString& texto);
// The named colours, in the order they are offered.
QStringList ColoresConNombre();
