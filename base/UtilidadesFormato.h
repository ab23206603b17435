#pragma once
// Display texts of amounts, dates and sizes, always in the es_ES form whatever the
// machine's locale ("1.234,50", "31/01/2024 9:05", "1,50 KB").
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

#include "base/Currency.h"

enum class FormatoFlotante {
    Numero, // thousands separators and fixed decimals: "1.234,50"
    Fijo,   // fixed decimals only: "1234,50"
};

// The value rounded with RedondeaImporte to `decimales` places and written with that many
// decimals; a negative count means 8.
QString FormateaImporte(Currency valor, FormatoFlotante formato, int decimales);
QString FormateaImporte(Currency valor, int decimales);

// A decimal number in the "." form of any length written with `decimales` places
// (negative means 8), rounded half away from zero only as far as the text needs.
// Throws EVelmora when it is not a number.
QString FormateaBcd(QStringView numero, FormatoFlotante formato, int decimales);

// A number in the "." form written after a display mask of "#", "0", "," and "." as the
// program's grids and editors give them ("#,##0.00", "#,##0.##", "#,###.##", "#,##0.00##"):
// thousands grouped when the mask has a ",", rounded half away from zero to the places after its
// ".", the places of a "#" left out while they are zeros, at least as many whole digits as the
// "0" before its "." (with none, a zero whole part is left out: "#,###.##" writes 0,5 as ",5"
// and 0 as ""). Always in the es_ES form. Throws EVelmora when it is not a number.
QString FormateaMascara(QStringView numero, QStringView mascara);

// The es_ES form of a number read as a double ("1.234,56789", "2,5", "-0,5"): thousands dots
// optional but, when present, grouping the whole part by three; nullopt for anything else.
std::optional<double> LeeNumeroEspanol(QString texto);

// Display text of a date-time field: empty when not for display or null; the date alone
// when there is no time of day, the time alone when there is no date part (the null date
// of the day count, 30/12/1899, or no date at all), else both.
QString FechaHoraTexto(bool mostrar, bool esNulo, const QDateTime& valor);

// "enero" .. "diciembre"; an empty text for any other number.
QString NombreMes(int mes);

QDate PrimerDiaAno(QDate fecha);
QDate UltimoDiaAno(QDate fecha);

// "1023 bytes", "1,50 KB", "1,00 MB", "2,00 GB", "1,00 TB".
QString TamanoTexto(int64_t bytes);
