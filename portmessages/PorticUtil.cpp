/*
 * Common ground of the Portic messages: code lists, conversions between texts and dates or
 * amounts, and reading and writing of XML nodes. Failed node lookups go through ErrorNodo, which
 * raises or stays silent according to one switch shared by the whole process; when it is silent
 * the lookups return empty values that can be passed on to the next lookup. Unreadable dates do
 * not raise: they become the zero date of FechaCero. The writing functions leave out elements
 * without a value.
 */
#include "portmessages/PorticUtil.h"

#include "portmessages/PorticError.h"
#include "portmessages/xmlbind/Node.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <array>
#include <atomic>

namespace PorticUtil {

namespace {

// One switch for all threads, strict at start. Being atomic it can be read and set concurrently,
// but a change made for one message also affects lookups running for another.
std::atomic<bool> gNodosObligatorios{true};

// The code lists of the unit, one row per value in ordinal order.
constexpr std::array<const char*, 5> kEstadosRecibido{"Recibido", "Pendiente", "Asignado", "Caducado", "Archivado"};
constexpr std::array<const char*, 6> kTiposMensaje{"COPARNE01", "IFTMINE03", "IFTMIN2I05", "APERAK", "Acknowledgment", "IFTMINT03"};
// The code is plain ASCII and is compared as Latin-1; the text has accents and must be decoded as
// UTF-8.
struct Funcion {
    const char* codigo;
    const char* texto;
};
// The row number is the ordinal of TPtFuncionMensaje, so row 0 pairs code "9" with "Original".
// Moving a row changes the meaning of the enumerators.
const std::array<Funcion, 3> kFunciones{{{"9", "Original"}, {"5", "Sustitución"}, {"1", "Cancelación"}}};

QByteArray utf8(const QString& s) { return s.toUtf8(); }

// Drops a namespace prefix: "p:Remark" gives "Remark".
QString localName(pugi::xml_node n)
{
    const QString name = QString::fromUtf8(n.name());
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// Trim as the system's routines do: blanks and control characters at both ends.
QString trimControl(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// All text below a node, for elements that hold more than one text.
QString allText(pugi::xml_node n)
{
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
        return QString::fromUtf8(n.value());
    // Joins the texts depth first in document order, with nothing between them; a comment node has
    // no children and adds nothing.
    QString out;
    for (pugi::xml_node d = n.first_child(); d; d = d.next_sibling())
        out += allText(d);
    return out;
}

bool hasChildElement(pugi::xml_node n)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return true;
    return false;
}

// Digits only; -1 when the text holds anything else.
int number(QStringView s)
{
    if (s.isEmpty())
        return -1;
    // There is no overflow check; the callers here pass four digits at most.
    int v = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// A local wall-clock value. A time that the clock skips when summer time
// starts does not exist: it is read with the offset in force before the gap,
// so 02:30 on such a day becomes 03:30.
QDateTime localDateTime(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime dt(date, time, Qt::LocalTime);
    if (!dt.isValid()) {
        // The day before at the same hour gives the offset in force before the change. With
        // +01:00, 02:30 is 01:30 UTC, which reads as 03:30 once the clock is at +02:00.
        const int before = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
        dt = QDateTime(date, time, QTimeZone(before)).toLocalTime();
    }
    return dt;
}

// Reads year, month and day from the start of the text and ignores what follows: "20240315" and,
// with a two-digit year, "240315" are both 15 March 2024.
QDate ymd(QStringView t, bool twoDigitYear)
{
    const int len = twoDigitYear ? 2 : 4;
    int y = number(t.left(len));
    const int m = number(t.mid(len, 2));
    const int d = number(t.mid(len + 2, 2));
    if (y < 0 || m < 0 || d < 0)
        return {};
    // Two-digit years always fall in 2000 to 2099, so "99" is 2099.
    if (twoDigitYear)
        y += 2000;
    if (y < 1)
        return {};
    return QDate(y, m, d); // invalid for month 13, 31 February...
}

QTime hm(QStringView t, QStringView seconds = {})
{
    const int h = number(t.left(2));
    const int m = number(t.mid(2, 2));
    // A null view means the format has no seconds; a view holding something other than digits
    // gives -1 and makes the time invalid.
    const int s = seconds.isNull() ? 0 : number(seconds);
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59)
        return {};
    return QTime(h, m, s);
}

} // namespace

bool NodosObligatorios() { return gNodosObligatorios.load(); }
void setNodosObligatorios(bool value) { gNodosObligatorios.store(value); }

QString EstadoRecibidoToString(TPtEstadoRecibido estado) { return EstadoRecibidoToString(static_cast<qint32>(estado)); }

QString EstadoRecibidoToString(qint32 estado)
{
    // An ordinal outside the list gives an empty text instead of reading past the array.
    if (estado < 0 || estado >= static_cast<qint32>(kEstadosRecibido.size()))
        return {};
    return QString::fromUtf8(kEstadosRecibido[static_cast<size_t>(estado)]);
}

qint32 EstadoRecibidoToInteger(TPtEstadoRecibido estado) { return static_cast<qint32>(estado); }
// The cast does not check the range. A number without an enumerator passes through, and
// EstadoRecibidoToString later shows it as empty.
TPtEstadoRecibido IntegerToEstadoRecibido(qint32 valor) { return static_cast<TPtEstadoRecibido>(valor); }
qint32 EstadoEnviadoToInteger(TPtEstadoEnviado estado) { return static_cast<qint32>(estado); }

QString TipoMensajeToString(TPtTipoMensaje tipo)
{
    // As an unsigned index a negative value becomes very large, so the single comparison below
    // covers both ends.
    const auto i = static_cast<size_t>(tipo);
    return i < kTiposMensaje.size() ? QString::fromLatin1(kTiposMensaje[i]) : QString();
}

// The match is exact, case included. An unknown text raises, whereas the opposite direction
// returns an empty text for an unknown value.
TPtTipoMensaje StringToTipoMensaje(const QString& texto)
{
    for (size_t i = 0; i < kTiposMensaje.size(); ++i)
        if (texto == QLatin1String(kTiposMensaje[i]))
            return static_cast<TPtTipoMensaje>(i);
    throw PorticError(QStringLiteral("Tipo de mensaje desconocido."));
}

QString FuncionMensajeToCodigo(TPtFuncionMensaje funcion)
{
    const auto i = static_cast<size_t>(funcion);
    return i < kFunciones.size() ? QString::fromLatin1(kFunciones[i].codigo) : QString();
}

TPtFuncionMensaje CodigoToFuncionMensaje(const QString& codigo)
{
    for (size_t i = 0; i < kFunciones.size(); ++i)
        if (codigo == QLatin1String(kFunciones[i].codigo))
            return static_cast<TPtFuncionMensaje>(i);
    throw PorticError(QStringLiteral("Estado del transporte desconocido."));
}

QString FuncionMensajeToTexto(TPtFuncionMensaje funcion)
{
    const auto i = static_cast<size_t>(funcion);
    return i < kFunciones.size() ? QString::fromUtf8(kFunciones[i].texto) : QString();
}

QString TextoFuncionMensaje(const QString& codigo)
{
    if (codigo.isEmpty())
        return {};
    for (const Funcion& f : kFunciones)
        if (codigo == QLatin1String(f.codigo))
            return QString::fromUtf8(f.texto);
    // An unknown code stays visible in brackets, "7" as "(7)", instead of raising as
    // CodigoToFuncionMensaje does.
    return QLatin1Char('(') + codigo + QLatin1Char(')');
}

// Returns normally when lookups are lenient, so every caller must go on to return an empty result
// of its own.
void ErrorNodo(const QString& mensaje)
{
    if (NodosObligatorios())
        throw PorticError(mensaje);
}

// Local midnight of 30 December 1899, the zero day of OLE Automation dates. It marks a date that
// is absent or could not be read.
QDateTime FechaCero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime); }

// The length of the text alone selects the format. The argument d is input as well as output: a
// text with only a time keeps its date, and one with only a date keeps its time.
void FechaEDIToDateTime(const QString& texto, QDateTime& d)
{
    const QStringView t(texto);
    // Both parts are taken before d is overwritten; an invalid d counts as the zero date at
    // midnight.
    const QDate dDate = d.isValid() ? d.date() : FechaCero().date();
    const QTime dTime = d.isValid() ? d.time() : QTime(0, 0);
    QDate date;
    QTime time;
    switch (t.size()) {
    // HHmm: "0930" with d on 15 March 2024 gives that day at 09:30.
    case 4:
        date = dDate;
        time = hm(t);
        break;
    case 8:
    // Of sixteen characters only the first eight, the date, are read; the time still comes from d.
    case 16:
        date = ymd(t, false);
        time = dTime;
        break;
    // yyMMddHHmm: "2403150930" is 15 March 2024 at 09:30.
    case 10:
        date = ymd(t, true);
        time = hm(t.mid(6, 4));
        break;
    case 12:
        date = ymd(t, false);
        time = hm(t.mid(8, 4));
        break;
    case 14:
        date = ymd(t, false);
        time = hm(t.mid(8, 4), t.mid(12, 2));
        break;
    // For any other length date and time stay invalid, which leads to the zero date below.
    default:
        break;
    }
    const QDateTime result = localDateTime(date, time);
    // A failed reading does not keep the old value of d.
    d = result.isValid() ? result : FechaCero();
}

// Starting from the zero date, a text with only a date falls at midnight, and "0930" alone gives
// 30 December 1899 at 09:30.
QDateTime FechaEDI(const QString& texto)
{
    QDateTime d = FechaCero();
    FechaEDIToDateTime(texto, d);
    return d;
}

// Twelve digits that FechaEDIToDateTime reads back; seconds are dropped. The clock time of d is
// used as it stands, without conversion to local time.
QString DateTimeToFechaEDI(const QDateTime& d)
{
    return d.date().toString(QStringLiteral("yyyyMMdd")) + d.time().toString(QStringLiteral("HHmm"));
}

QString DateTimeToXSDateTime(const QDateTime& d)
{
    // A value in another zone is first moved to local time, so 10:00 UTC is written as
    // 11:00:00.000+01:00 where the local offset is one hour.
    const QDateTime local = d.timeSpec() == Qt::LocalTime ? d : d.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written apart from the digits: an offset of -19800 seconds gives 19800 / 3600 =
    // 5 and 1800 / 60 = 30, so "-05:30".
    const int abs = offset < 0 ? -offset : offset;
    return local.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
        + local.time().toString(QStringLiteral("HH:mm:ss.zzz"))
        + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(abs / 3600, 2, 10, QLatin1Char('0')).arg(abs % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// Takes the date and clock time of d as local whatever zone d carries. An invalid input gives an
// invalid result, not the zero date.
QDateTime HoraLocalToUTC(const QDateTime& d)
{
    const QDateTime local = localDateTime(d.date(), d.time());
    return local.isValid() ? local.toUTC() : QDateTime();
}

QDateTime XSDateTimeToDateTime(const QString& texto)
{
    // Groups 1 to 3 are the date, 4 to 7 the optional time with its fraction, and 8 the optional
    // zone. A date without a time is accepted and means midnight.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}:\d{2})?$)"));
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return FechaCero();
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch())
        return FechaCero();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int h = 0, mi = 0, s = 0, ms = 0;
    if (m.capturedLength(4) > 0) {
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.captured(6).toInt();
        // The fraction is filled up with zeros and cut to three digits: ".5" is 500 ms and
        // ".123456" is 123 ms, without rounding.
        ms = m.capturedLength(7) > 0 ? (m.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
    }
    bool endOfDay = false;
    if (h == 24 && mi == 0 && s == 0 && ms == 0) { // 24:00:00 is the end of that day
        // QTime has no hour 24, so the value is read as 00:00 and the day is added once the
        // instant is complete.
        h = 0;
        endOfDay = true;
    }
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || date.year() < 1 || !time.isValid())
        return FechaCero();
    int offset = 0;
    const QString zone = m.captured(8);
    if (zone.size() == 6) {
        const int oh = zone.mid(1, 2).toInt(), om = zone.mid(4, 2).toInt();
        if (oh > 14 || om > 59)
            return FechaCero();
        // "-05:30" gives (5 * 3600 + 30 * 60) * -1 = -19800 seconds.
        offset = (oh * 3600 + om * 60) * (zone.at(0) == QLatin1Char('-') ? -1 : 1);
    }
    // Without a zone, as with "Z", the offset stays 0 and the time counts as UTC.
    // "2024-03-15T10:00:00+01:00" becomes 09:00 UTC.
    QDateTime instant(date, time, QTimeZone(offset));
    if (endOfDay)
        instant = instant.addDays(1);
    // A value that was read comes back in UTC, while the zero date of the failure paths is in
    // local time; convert before taking its date or time for display.
    return instant.toUTC();
}

Currency TextoToImporte(const QString& texto)
{
    const QByteArray t = texto.toLatin1();
    // Currency::parse accepts "." decimals only; exponents and separators are refused.
    if (texto.size() == t.size()) {
        if (std::optional<Currency> v = Currency::parse(std::string_view(t.constData(), static_cast<size_t>(t.size()))))
            return *v;
    }
    throw PorticError(QStringLiteral("'%1' no es un importe válido.").arg(texto));
}

QString NodoTexto(pugi::xml_node nodo, const QString& nombre)
{
    // Takes the first child whose full name matches, prefix included. An empty parent counts as a
    // missing child, which is what lets lookups be chained.
    pugi::xml_node hijo = nodo ? nodo.child(utf8(nombre).constData()) : pugi::xml_node();
    if (!hijo) {
        ErrorNodo(QStringLiteral("No se ha encontrado el nodo %1.").arg(nombre));
        return {};
    }
    return xmlbind::Node::textOf(hijo);
}

pugi::xml_node NodoHijo(pugi::xml_node nodo, const QString& nombre)
{
    pugi::xml_node hijo = nodo ? nodo.child(utf8(nombre).constData()) : pugi::xml_node();
    if (!hijo)
        ErrorNodo(QStringLiteral("No se ha encontrado el nodo hijo %1.").arg(nombre));
    return hijo;
}

// Looks among adjacent siblings named grupo for the first whose child hijo holds exactly valor,
// and returns that group element, not the child.
pugi::xml_node NodoGrupoConValor(pugi::xml_node nodo, const QString& grupo, const QString& hijo, const QString& valor)
{
    const QByteArray nombreGrupo = utf8(grupo);
    pugi::xml_node actual = nodo ? nodo.child(nombreGrupo.constData()) : pugi::xml_node();
    if (!actual) {
        ErrorNodo(QStringLiteral("No se ha encontrado el grupo de nodos %1.").arg(grupo));
        return {};
    }
    for (;;) {
        // With strict lookups a group without the key child raises here, even if a later group
        // would match; with lenient ones it is passed over.
        const pugi::xml_node clave = NodoHijo(actual, hijo);
        if (clave && xmlbind::Node::textOf(clave) == valor)
            return actual;
        actual = actual.next_sibling();
        // The first sibling that is not an element of the group ends the search, so groups after a
        // different element or a comment are not reached.
        if (!actual || actual.type() != pugi::node_element || localName(actual) != grupo) {
            ErrorNodo(QStringLiteral("No se ha encontrado el nodo con %1=%2 en el grupo %3.").arg(hijo, valor, grupo));
            return {};
        }
    }
}

QString Recorta(const QString& texto)
{
    return trimControl(texto);
}

// Joins a run of adjacent elements of the same name. An element with plain text adds that text;
// one with child elements adds a "name:text/" piece for each child, so children a=7 and b=X give
// "a:7/" and "b:X/" with the separator between them.
QString TextoGrupoNodos(pugi::xml_node nodo, const QString& nombre, const QString& separador)
{
    QString resultado;
    pugi::xml_node actual = nodo ? nodo.child(utf8(nombre).constData()) : pugi::xml_node();
    if (!actual) {
        ErrorNodo(QStringLiteral("No se ha encontrado el grupo de nodos %1.").arg(nombre));
        return resultado;
    }
    while (actual && actual.type() == pugi::node_element && localName(actual) == nombre) {
        if (!hasChildElement(actual)) {
            // Trimming the whole result on each pass removes the separator before the first text
            // and the one left by an empty text: "A", "" and "B" give A and B with a single
            // separator.
            resultado = trimControl(resultado + separador + xmlbind::Node::textOf(actual));
        } else {
            for (pugi::xml_node c = actual.first_child(); c; c = c.next_sibling()) {
                const QString cName = c.type() == pugi::node_element ? localName(c) : QStringLiteral("#text");
                resultado = trimControl(resultado + separador + cName + QLatin1Char(':') + allText(c) + QLatin1Char('/'));
            }
        }
        actual = actual.next_sibling();
    }
    return resultado;
}

void NodoNuevoHijoTexto(pugi::xml_node nodo, const QString& nombre, const QString& texto)
{
    if (!texto.isEmpty())
        xmlbind::Node::setTextOf(nodo.append_child(utf8(nombre).constData()), texto);
}

void NodoNuevoHijoTextoMax(pugi::xml_node nodo, const QString& nombre, const QString& texto, int longitudMaxima)
{
    // A negative maximum counts as 0 and writes nothing.
    QString corto = texto.left(longitudMaxima < 0 ? 0 : longitudMaxima);
    // The length counts UTF-16 units. If the cut falls inside a surrogate pair, its first half is
    // dropped too and the text ends one unit short of the maximum.
    if (!corto.isEmpty() && corto.back().isHighSurrogate()) // never split a character in two
        corto.chop(1);
    NodoNuevoHijoTexto(nodo, nombre, corto);
}

void NodoNuevoHijoFecha(pugi::xml_node nodo, const QString& nombre, const QDateTime& fecha)
{
    // The zero date and anything earlier count as not set and produce no element.
    if (fecha.isValid() && fecha > FechaCero())
        NodoNuevoHijoTexto(nodo, nombre, DateTimeToXSDateTime(fecha));
}

void NodoNuevoHijo(pugi::xml_node nodo, const QString& nombre, const QStringList& paresNombreTexto)
{
    // Checked before anything is appended, so a bad list leaves the tree unchanged.
    if (paresNombreTexto.size() % 2 != 0)
        throw PorticError(QStringLiteral("El parámetro ParesNombreTexto de NodoNuevoHijo no es par."));
    // The last text decides for the whole group: {"a", "1", "b", ""} writes nothing, while {"a",
    // "", "b", "2"} writes both children, the first one empty. The test for an empty list must
    // come first, as back() needs an element.
    if (paresNombreTexto.isEmpty() || paresNombreTexto.back().isEmpty())
        return;
    pugi::xml_node grupo = nodo.append_child(utf8(nombre).constData());
    for (qsizetype i = 0; i < paresNombreTexto.size(); i += 2) {
        pugi::xml_node hijo = grupo.append_child(utf8(paresNombreTexto.at(i)).constData());
        xmlbind::Node::setTextOf(hijo, paresNombreTexto.at(i + 1));
    }
}

} // namespace PorticUtil
