/*
 * Turns numbers, dates and sizes into Spanish display text, and Spanish number text back into a
 * double. FormateaBcd and FormateaMascara work on digit strings, not on floating point: the first
 * rounds the text itself, the second calls it with the mask's maximum decimals and then trims or
 * pads, and both finish in textoEspanol. Currency amounts take another path, RedondeaImporte
 * followed by Currency's own display text. Bad numbers throw in the Bcd and mask functions, while
 * LeeNumeroEspanol returns nullopt.
 */
#include "base/UtilidadesFormato.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"

namespace {

const QString kFormatoFecha = QStringLiteral("dd/MM/yyyy");
const QString kFormatoHora = QStringLiteral("H:mm");

// Groups the whole digits by three with "." and joins the decimals with ",".
QString textoEspanol(bool negativo, QString entero, const QString& decimales, bool agrupar)
{
    QString out;
    if (negativo) out += QLatin1Char('-');
    for (qsizetype i = 0; i < entero.size(); ++i) {
        // A dot goes in wherever a multiple of three digits remains: 1234567 gets one with 6 left
        // and one with 3 left, giving 1.234.567.
        if (agrupar && i > 0 && (entero.size() - i) % 3 == 0) out += QLatin1Char('.');
        out += entero[i];
    }
    if (!decimales.isEmpty()) out += QLatin1Char(',') + decimales;
    return out;
}

} // namespace

QString FormateaImporte(Currency valor, FormatoFlotante formato, int decimales)
{
    if (decimales < 0) decimales = 8;
    const Currency redondeado = RedondeaImporte(decimales, valor);
    return QString::fromStdString(redondeado.toDisplayString(decimales, formato == FormatoFlotante::Numero));
}

QString FormateaImporte(Currency valor, int decimales)
{
    return FormateaImporte(valor, FormatoFlotante::Numero, decimales);
}

QString FormateaBcd(QStringView numero, FormatoFlotante formato, int decimales)
{
    if (decimales < 0) decimales = 8;
    QStringView s = numero.trimmed();
    bool negativo = false;
    if (!s.isEmpty() && (s.front() == QLatin1Char('-') || s.front() == QLatin1Char('+'))) {
        negativo = s.front() == QLatin1Char('-');
        s = s.mid(1);
    }
    const qsizetype punto = s.indexOf(QLatin1Char('.'));
    QString entero = (punto < 0 ? s : s.left(punto)).toString();
    QString fraccion = punto < 0 ? QString() : s.mid(punto + 1).toString();
    auto soloDigitos = [](const QString& t) {
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        return true;
    };
    // One side of the point may be missing, as in .5, but not both. The sign is already cut off,
    // so a second sign, an inner blank or an exponent fails here.
    if ((entero.isEmpty() && fraccion.isEmpty()) || !soloDigitos(entero) || !soloDigitos(fraccion))
        throw EVelmora(QStringLiteral("'%1' no es un número válido.").arg(numero));
    if (entero.isEmpty()) entero = QStringLiteral("0");

    // Digits of the result with `decimales` places, rounded on the first digit dropped.
    QString digitos = entero + fraccion.left(decimales).leftJustified(decimales, QLatin1Char('0'));
    // The first dropped digit alone decides. With two places 9.995 gives the digits 999 and a
    // dropped 5; the carry turns them into 000 and a 1 is put in front, so the text reads 10,00.
    if (fraccion.size() > decimales && fraccion[decimales] >= QLatin1Char('5')) {
        qsizetype i = digitos.size() - 1;
        while (i >= 0 && digitos[i] == QLatin1Char('9')) digitos[i--] = QLatin1Char('0');
        if (i >= 0) digitos[i] = QChar(digitos[i].unicode() + 1);
        else digitos.prepend(QLatin1Char('1'));
    }
    QString parteEntera = digitos.left(digitos.size() - decimales);
    const QString parteDecimal = digitos.right(decimales);
    while (parteEntera.size() > 1 && parteEntera.front() == QLatin1Char('0')) parteEntera.remove(0, 1);
    // Tested after rounding, so -0.004 with two places is written 0,00 without a sign.
    const bool esCero = parteEntera == QLatin1String("0")
        && std::all_of(parteDecimal.begin(), parteDecimal.end(), [](QChar c) { return c == QLatin1Char('0'); });
    return textoEspanol(negativo && !esCero, parteEntera, parteDecimal, formato == FormatoFlotante::Numero);
}

QString FormateaMascara(QStringView numero, QStringView mascara)
{
    const qsizetype punto = mascara.indexOf(QLatin1Char('.'));
    const QStringView entera = punto < 0 ? mascara : mascara.left(punto);
    const QStringView decimal = punto < 0 ? QStringView() : mascara.mid(punto + 1);
    // For #,##0.00## there are 2 fixed and 4 possible decimals, so 1234.5 is first written
    // 1234,5000 and then cut back to 1.234,50.
    const int fijos = int(std::count(decimal.begin(), decimal.end(), QLatin1Char('0')));
    const int lugares = fijos + int(std::count(decimal.begin(), decimal.end(), QLatin1Char('#')));
    const int cifras = int(std::count(entera.begin(), entera.end(), QLatin1Char('0')));
    const bool agrupa = entera.contains(QLatin1Char(','));

    // Fijo leaves the dots out, so the whole part can be trimmed and padded digit by digit;
    // grouping comes last.
    QString t = FormateaBcd(numero, FormatoFlotante::Fijo, lugares);
    QString signo;
    if (t.startsWith(QLatin1Char('-'))) {
        signo = QStringLiteral("-");
        t.remove(0, 1);
    }
    const qsizetype coma = t.indexOf(QLatin1Char(','));
    QString ent = coma < 0 ? t : t.left(coma);
    QString dec = coma < 0 ? QString() : t.mid(coma + 1);
    while (dec.size() > fijos && dec.endsWith(QLatin1Char('0'))) dec.chop(1);
    while (ent.size() > cifras && ent.startsWith(QLatin1Char('0'))) ent.remove(0, 1);
    while (ent.size() < cifras) ent.prepend(QLatin1Char('0'));
    // Zero under a mask with no 0 in it has lost its digits on both sides by now.
    if (ent.isEmpty() && dec.isEmpty()) return QString();
    return textoEspanol(!signo.isEmpty(), ent, dec, agrupa);
}

std::optional<double> LeeNumeroEspanol(QString t)
{
    // A dot must be followed by exactly three digits: 1.234 is read as 1234, while 1.23 does not
    // match.
    static const QRegularExpression forma(QStringLiteral("^[+-]?(\\d{1,3}(\\.\\d{3})+|\\d*)(,\\d*)?$"));
    t = t.trimmed();
    if (t.isEmpty() || t == QStringLiteral(",") || !forma.match(t).hasMatch()) return std::nullopt;
    // The dots go first; once the comma has become a dot, the decimal mark would be removed with
    // them.
    t.remove(u'.');
    t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    // A sign on its own fits the pattern and is turned away here.
    if (!ok) return std::nullopt;
    return d;
}

QString FechaHoraTexto(bool mostrar, bool esNulo, const QDateTime& valor)
{
    if (!mostrar || esNulo) return QString();
    const QDate fecha = valor.date();
    const QTime hora = valor.time();
    const bool sinFecha = !fecha.isValid() || fecha == QDate(1899, 12, 30);
    // Midnight counts as no time of day, so 31/01/2024 0:00 shows the date alone; with the date
    // missing too, 30/12/1899 is written.
    const bool sinHora = !hora.isValid() || hora == QTime(0, 0);
    if (sinHora) return sinFecha ? QDate(1899, 12, 30).toString(kFormatoFecha) : fecha.toString(kFormatoFecha);
    if (sinFecha) return hora.toString(kFormatoHora);
    return fecha.toString(kFormatoFecha) + QLatin1Char(' ') + hora.toString(kFormatoHora);
}

QString NombreMes(int mes)
{
    static const char* const kMeses[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                         "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    if (mes < 1 || mes > 12) return QString();
    return QString::fromLatin1(kMeses[mes - 1]);
}

QDate PrimerDiaAno(QDate fecha)
{
    return QDate(fecha.year(), 1, 1);
}

QDate UltimoDiaAno(QDate fecha)
{
    return QDate(fecha.year(), 12, 31);
}

QString TamanoTexto(int64_t bytes)
{
    constexpr double kKB = 1024.0;
    if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
    const double b = static_cast<double>(bytes);
    double valor;
    const char* unidad;
    if (b < kKB * kKB) { valor = b / kKB; unidad = "KB"; }
    else if (b < kKB * kKB * kKB) { valor = b / (kKB * kKB); unidad = "MB"; }
    else if (b < kKB * kKB * kKB * kKB) { valor = b / (kKB * kKB * kKB); unidad = "GB"; }
    else { valor = b / (kKB * kKB * kKB * kKB); unidad = "TB"; }
    // Two decimals with the es_ES decimal comma and no thousands separator.
    QString numero = QString::number(valor, 'f', 2);
    // QString::number writes a point whatever the locale; 1536 bytes give 1.50 and then 1,50 KB.
    numero.replace(QLatin1Char('.'), QLatin1Char(','));
    return numero + QLatin1Char(' ') + QLatin1String(unidad);
}
