#pragma once
// Check digits: shipping-container numbers (ISO 6346) and IBAN (ISO 13616, MOD 97-10).
#include <QChar>
#include <QString>
#include <QStringList>

// ISO 6346 value of "0".."9" and "A".."Z" (multiples of 11 skipped); any other character
// throws EVelmora("Caracter no reconocido.").
int ValorISO6346(QChar c);

// True for an 11-character container number whose check digit is right. Never throws.
bool ValidaMatriculaContenedor(const QString& matricula);

// Each capital letter A..Z replaced by its two-digit value 10..35; the rest kept.
QString LetrasADigitos(const QString& texto);

// Remainder modulo 97 of a decimal number of any length. Throws EVelmora when
// the text is empty or holds anything but the digits 0-9.
int Modulo97(const QString& digitos);

// True when the IBAN passes the MOD 97-10 check and its check digits are not "00" or
// "01". Blanks and lower-case letters make it not valid. Never throws.
bool ValidaIBAN(const QString& iban);

// "ES" + check digits + the 20-digit Spanish account code. Throws EVelmora
// when the code is not 20 digits.
QString CalculaIBAN(const QString& cuentaCCC);

// The stored groups (IBAN1..IBAN9) joined by single blanks and trimmed.
QString FormateaIBANGrupos(const QStringList& grupos);

// The IBAN in groups of four characters joined by single blanks.
QString FormateaIBAN(const QString& iban);

// True when a Spanish tax identifier has the right control character: a DNI (8 digits and
// its letter), a NIE (X, Y or Z, 7 digits and the letter), a NIF of K, L or M (letter, 7
// digits, control letter) or a CIF (letter, 7 digits, control digit or letter as its letter
// requires). Blanks, hyphens and dots are ignored; lower case counts as upper. Never throws.
bool ValidaNifEspanol(const QString& nif);

// The control letter of a DNI number (0..99999999); null for a negative one.
QChar LetraNIF(qint64 numero);

// The control character of a CIF or a K, L or M NIF from its letter and seven digits
// ("B4612345"): a digit for A..H, J, U and V, a letter ("JABCDEFGHI") for K, L, M, N, P, Q, R,
// S and W (C, D, F, G, J, U and V also pass with the letter of the same value). Null when the
// text is not a known letter and seven digits.
QChar ControlCIF(const QString& letraYDigitos);
