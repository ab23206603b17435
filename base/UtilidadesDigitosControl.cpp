/*
 * Computes and checks the control characters of container numbers, IBANs and Spanish tax numbers.
 * The IBAN functions share one path: LetrasADigitos turns letters into numbers and Modulo97
 * reduces the resulting digit string, with CalculaIBAN choosing the check digits that ValidaIBAN
 * then looks for. ValidaNifEspanol normalises its text and compares the last character with
 * LetraNIF or ControlCIF. The container and IBAN validators turn the helpers' exceptions into
 * false.
 */
#include "base/UtilidadesDigitosControl.h"

#include <stdexcept>

#include "base/Excepciones.h"

namespace {

bool esDigito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool esMayuscula(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

} // namespace

int ValorISO6346(QChar c)
{
    // A=10, then every value that is a multiple of 11 (11, 22, 33) is skipped.
    static constexpr int kLetras[26] = {10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24,
                                        25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 38};
    if (esDigito(c)) return c.unicode() - '0';
    if (esMayuscula(c)) return kLetras[c.unicode() - 'A'];
    throw EVelmora(QStringLiteral("Caracter no reconocido."));
}

bool ValidaMatriculaContenedor(const QString& matricula)
{
    if (matricula.size() != 11) return false;
    try {
        int suma = 0;
        // Position i weighs 2^i, from 1 to 512. CSQU305438 adds up to 6185, which leaves 3 modulo
        // 11.
        for (int i = 0; i < 10; ++i) suma += ValorISO6346(matricula[i]) << i;
        // The second remainder brings 10 down to 0, since the check digit has a single place.
        const int digito = (suma % 11) % 10;
        return matricula[10] == QChar('0' + digito);
    } catch (const std::exception&) {
        return false;
    }
}

QString LetrasADigitos(const QString& texto)
{
    QString out;
    out.reserve(texto.size() * 2);
    for (QChar c : texto) {
        // Lower-case letters pass through unchanged, so Modulo97 later rejects them.
        if (esMayuscula(c)) out += QString::number(c.unicode() - 'A' + 10);
        else out += c;
    }
    return out;
}

int Modulo97(const QString& digitos)
{
    if (digitos.isEmpty())
        throw EVelmora(QStringLiteral("'' no es un número válido."));
    int resto = 0;
    for (QChar c : digitos) {
        if (!esDigito(c))
            throw EVelmora(QStringLiteral("'%1' no es un número válido.").arg(digitos));
        // Reducing at each digit keeps the value at 96 * 10 + 9 = 969 at most, so a long text
        // cannot overflow the int.
        resto = (resto * 10 + (c.unicode() - '0')) % 97;
    }
    return resto;
}

bool ValidaIBAN(const QString& iban)
{
    try {
        // The country code and check digits move to the end before the reduction; an empty text
        // stays empty and makes Modulo97 throw.
        const QString girado = iban.mid(4) + iban.left(4);
        const QString control = iban.mid(2, 2);
        // 00 and 01 leave the same remainder as 97 and 98, so the modulo test alone would let them
        // through.
        return Modulo97(LetrasADigitos(girado)) == 1 && control != QLatin1String("01")
            && control != QLatin1String("00");
    } catch (const std::exception&) {
        return false;
    }
}

QString CalculaIBAN(const QString& cuentaCCC)
{
    if (cuentaCCC.size() != 20)
        throw EVelmora(QStringLiteral("La cuenta '%1' no tiene 20 dígitos.").arg(cuentaCCC));
    // E = 14, S = 28 and check digits 00 at the end.
    const int resto = Modulo97(cuentaCCC + QStringLiteral("142800"));
    // resto is 0 to 96, so the check digits run from 98 down to 2, and 2 is padded to 02. Putting
    // them in place of the final 00 brings the sum of remainders to 98, which is 1 modulo 97.
    return QStringLiteral("ES") + QString::number(98 - resto).rightJustified(2, QLatin1Char('0')) + cuentaCCC;
}

QString FormateaIBANGrupos(const QStringList& grupos)
{
    return grupos.join(QLatin1Char(' ')).trimmed();
}

QString FormateaIBAN(const QString& iban)
{
    QStringList grupos;
    for (qsizetype i = 0; i < iban.size(); i += 4) grupos << iban.mid(i, 4);
    QString out = grupos.join(QLatin1Char(' '));
    while (!out.isEmpty() && out.back().unicode() <= 0x20) out.chop(1);
    return out;
}

namespace {
const char kLetrasDni[] = "TRWAGMYFPDXBNJZSQVHLCKE";
const char kLetrasCif[] = "JABCDEFGHI";

bool soloDigitos(const QString& t, int desde, int cuantos)
{
    if (t.size() < desde + cuantos) return false;
    for (int i = desde; i < desde + cuantos; ++i)
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return false;
    return true;
}

// The control value 0..9 of a CIF's seven digits.
int valorCif(const QString& siete)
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
    return (10 - suma % 10) % 10;
}
} // namespace

QChar LetraNIF(qint64 numero)
{
    if (numero < 0) return {};
    return QChar::fromLatin1(kLetrasDni[numero % 23]);
}

QChar ControlCIF(const QString& letraYDigitos)
{
    const QString t = letraYDigitos.toUpper();
    if (t.size() != 8 || !soloDigitos(t, 1, 7)) return {};
    const int v = valorCif(t.mid(1));
    if (QStringLiteral("ABCDEFGHJUV").contains(t[0])) return QChar(char16_t(u'0' + v));
    if (QStringLiteral("KLMNPQRSW").contains(t[0])) return QChar::fromLatin1(kLetrasCif[v]);
    return {};
}

bool ValidaNifEspanol(const QString& texto)
{
    QString nif;
    for (const QChar c : texto)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('.')) nif += c.toUpper();
    if (nif.size() != 9) return false;
    const QChar primera = nif[0];
    const QChar control = nif[8];
    // DNI and NIE: the number modulo 23 gives the letter.
    if (QStringLiteral("XYZ").contains(primera)) nif[0] = QChar(char16_t(u'0' + QStringLiteral("XYZ").indexOf(primera)));
    // A NIE arrives here with X, Y or Z already turned into 0, 1 or 2, so Z1234567 is looked up as
    // 21234567.
    if (soloDigitos(nif, 0, 8)) return control == LetraNIF(nif.left(8).toLongLong());
    // CIF and the NIF of K, L and M: the sum of the seven digits gives the control.
    const QChar propio = ControlCIF(nif.left(8));
    if (propio.isNull()) return false;
    if (control == propio) return true;
    // For these kinds propio is a digit, so it can index the letter table: F4612345 passes with 1
    // or with A.
    return QStringLiteral("CDFGJUV").contains(primera) && control == QChar::fromLatin1(kLetrasCif[propio.digitValue()]);
}
