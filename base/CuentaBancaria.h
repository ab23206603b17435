#pragma once
// A bank account kept two ways: the Spanish domestic code (entity, office, check digits,
// account number) and the IBAN stored whole and in nine groups (eight of four characters and
// one of two). Pure routines; the record-set side lives with the master data.
#include <QString>
#include <QStringList>

// The text trimmed, without blanks and upper-cased, cut into the nine groups: characters 1-4,
// 5-8, ... 29-32 and 33-34; a shorter text leaves the later groups empty.
QStringList GruposIBAN(const QString& texto);

// The account number left-padded with "0" to ten characters (an empty one gives ten zeros).
QString RellenaNumeroCuenta(const QString& numero);

// The Spanish IBAN of the domestic code, or an empty text while the four parts are not twenty
// digits together.
QString IBANDesdeCCC(const QString& entidad, const QString& oficina, const QString& dc, const QString& numero);

// The two check digits of a domestic code (entity and office 4 digits each, number 10 digits), or
// an empty text when the parts are not digits of those lengths.
QString DigitosControlCCC(const QString& entidad, const QString& oficina, const QString& numero);
