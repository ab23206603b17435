/*
 * Checks and computes the control character of Spanish tax numbers. ValidaNIFCIF normalises the
 * text and then takes one of two paths: eight leading digits, which a NIE reaches once its first
 * letter has become a digit, go to LetraNIF, and anything else goes to ControlCIF. Malformed input
 * gives a null QChar or false, not an exception.
 */
#include "base/IdentificacionFiscal.h"

namespace {
const char kLetrasNIF[] = "TRWAGMYFPDXBNJZSQVHLCKE";
const char kLetrasCIF[] = "JABCDEFGHI";

bool digitos(const QString& t, int desde, int n)
{
    if (t.size() < desde + n) return false;
    for (int i = desde; i < desde + n; ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return true;
}

// The control value 0..9 of a CIF's seven digits.
int valorCIF(const QString& siete)
{
    int suma = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = siete[i].digitValue();
        if (i % 2 == 0) {
            const int doble = d * 2;
            suma += doble / 10 + doble % 10;
        } else {
            suma += d;
        }
    }
    // For 4612345 the sum is 29 and the value 1; the outer remainder turns a 10 into 0.
    return (10 - suma % 10) % 10;
}
} // namespace

QChar LetraNIF(qint64 numero)
{
    if (numero < 0) return {};
    return QChar::fromLatin1(kLetrasNIF[numero % 23]);
}

QChar ControlCIF(const QString& letraYDigitos)
{
    const QString t = letraYDigitos.toUpper();
    if (t.size() != 8 || !digitos(t, 1, 7)) return {};
    const QChar letra = t[0];
    const int v = valorCIF(t.mid(1));
    if (QStringLiteral("ABCDEFGHJUV").contains(letra)) return QChar(u'0' + v);
    if (QStringLiteral("KLMNPQRSW").contains(letra)) return QChar::fromLatin1(kLetrasCIF[v]);
    return {};
}

bool ValidaNIFCIF(const QString& texto)
{
    QString t = texto.simplified().remove(u' ').toUpper();
    if (t.size() != 9) return false;
    const QChar primera = t[0];
    // Y1234567 becomes 11234567, whose remainder by 23 is 10, the letter X.
    if (primera == u'X' || primera == u'Y' || primera == u'Z') t[0] = QChar(u'0' + (primera == u'X' ? 0 : primera == u'Y' ? 1 : 2));
    if (digitos(t, 0, 8)) return LetraNIF(t.left(8).toLongLong()) == t[8];
    const QChar control = ControlCIF(t.left(8));
    if (control.isNull()) return false;
    if (control == t[8]) return true;
    // Kinds that take either form also pass with the letter of the same value.
    return QStringLiteral("CDFGJUV").contains(primera) && t[8] == QChar::fromLatin1(kLetrasCIF[control.digitValue()]);
}
