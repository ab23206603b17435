#pragma once
// Spanish tax numbers: NIF of a person (8 digits and a letter), NIE (X, Y or Z, 7 digits and a
// letter) and CIF of an entity (a letter, 7 digits and a control digit or letter).
#include <QChar>
#include <QString>

// The control letter of a NIF number (0..99999999).
QChar LetraNIF(qint64 numero);

// The control character of a CIF from its letter and seven digits ("B4612345"): a digit for
// entities of kinds A..H, J, U and V; a letter ("JABCDEFGHI") for K, L, M, N, P, Q, R, S and W.
// Null when the text is not a known letter and seven digits.
QChar ControlCIF(const QString& letraYDigitos);

// True when the text (blanks and case ignored) is a NIF, NIE or CIF whose control character is
// right. CIFs of kinds C, D, F, G, J, U and V pass with the digit or the letter of its value.
bool ValidaNIFCIF(const QString& texto);
