/*
 * Builds addresses, invoice codes, mail bodies and file names from their parts, without shared
 * mutable state. The address functions join pieces freely and leave stray blanks at the ends to a
 * common trim; the full postal address reuses the street and town lines.
 */
#include "base/UtilidadesTextos.h"

namespace {

// Trims control characters and blanks (anything up to U+0020) at both ends.
QString recorta(const QString& s)
{
    // The second loop stops at inicio, so a text of nothing but blanks yields an empty result, not
    // a negative length.
    qsizetype inicio = 0, fin = s.size();
    while (inicio < fin && s[inicio].unicode() <= 0x20) ++inicio;
    while (fin > inicio && s[fin - 1].unicode() <= 0x20) --fin;
    return s.mid(inicio, fin - inicio);
}

const QString kCRLF = QStringLiteral("\r\n");

} // namespace

QString UneTextos(const QString& a, const QString& b, const QString& separador)
{
    if (!a.isEmpty() && !b.isEmpty()) return a + separador + b;
    return a.isEmpty() ? b : a;
}

QString ComponeDireccion(const QString& tipoVia, const QString& via, const QString& numero,
                         const QString& escalera, const QString& puerta)
{
    QString linea = tipoVia;
    // The blank goes in even when tipoVia is empty; the final trim then removes it from the front.
    linea += QLatin1Char(' ') + via;
    if (!numero.isEmpty()) linea += QStringLiteral(", ") + numero;
    if (!escalera.isEmpty()) linea += QStringLiteral(" esc. ") + escalera;
    if (!puerta.isEmpty()) linea += QStringLiteral(" pta. ") + puerta;
    return recorta(linea);
}

QString ComponePoblacion(const QString& codigoPostal, const QString& poblacion, const QString& provincia)
{
    QString linea = codigoPostal + QLatin1Char(' ') + poblacion;
    // The comparison is exact, so a province that differs from the town in case alone is still
    // printed.
    if (!provincia.isEmpty() && provincia != poblacion) linea += QStringLiteral(" (") + provincia + QLatin1Char(')');
    return recorta(linea);
}

QString ComponeDireccionPostal(const QString& tipoVia, const QString& via, const QString& numero,
                               const QString& escalera, const QString& puerta, const QString& codigoPostal,
                               const QString& poblacion, const QString& provincia, const QString& pais)
{
    // CR and LF lie below U+0020, so the trim also drops the line break left hanging by an empty
    // country or an empty street line. An empty town line in between stays as a blank line.
    return recorta(ComponeDireccion(tipoVia, via, numero, escalera, puerta) + kCRLF
                   + ComponePoblacion(codigoPostal, poblacion, provincia) + kCRLF + pais.toUpper());
}

QString FormatoCodigoFactura(int ano, const QString& serie, int64_t numero, int pos1, int pos2, int pos3,
                             const QString& separador1, const QString& separador2, int digitosEjercicio,
                             int digitosNumero)
{
    // Positions 2, 1, 3 with separators "-" and "", two year digits and six number digits turn
    // 2024, A and 123 into "A" + "-" + "24" + "" + "000123". A position used twice repeats its
    // part.
    auto parte = [&](int posicion) -> QString {
        switch (posicion) {
        case PosicionEjercicio:
            return digitosEjercicio < 1 ? QString() : QString::number(ano).right(digitosEjercicio);
        case PosicionSerie:
            return serie;
        case PosicionNumero:
            return digitosNumero < 1 ? QString()
                                     : QString::number(numero).rightJustified(digitosNumero, QLatin1Char('0'));
        // PosicionVacia and unknown positions give an empty part, but the separators around it are
        // still written.
        default:
            return QString();
        }
    };
    return parte(pos1) + separador1 + parte(pos2) + separador2 + parte(pos3);
}

QStringList ComponeCuerpoCorreo(const QStringList& cuerpo, const QStringList& firma, bool html)
{
    QStringList lineas = cuerpo;
    lineas += firma;
    if (html) {
        lineas.prepend(QStringLiteral("<HTML><BODY>"));
        lineas.append(QStringLiteral("</BODY></HTML>"));
    }
    return lineas;
}

QStringList ComponeCuerpoCorreoTexto(const QString& cuerpo, const QString& firma, bool html)
{
    // The body is one list element even when empty or holding line breaks, whereas an empty
    // signature adds no element.
    QStringList lineas{cuerpo};
    if (!firma.isEmpty()) lineas.append(firma);
    if (html) {
        lineas.prepend(QStringLiteral("<HTML><BODY>"));
        lineas.append(QStringLiteral("</BODY></HTML>"));
    }
    return lineas;
}

QString NombreFicheroValido(const QString& texto)
{
    static const QString kProhibidos = QStringLiteral("\"*/:<>?\\|");
    QString out = texto;
    // Replacement is one character for one, so the length is kept; two different names can end up
    // the same.
    for (QChar& c : out)
        if (kProhibidos.contains(c)) c = QLatin1Char('_');
    return out;
}

bool EnteroEnLista(int valor, const QList<int>& lista)
{
    return lista.contains(valor);
}
