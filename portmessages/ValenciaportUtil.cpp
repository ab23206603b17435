/*
 * Converts between the texts of the messages and program values, and reads and writes single
 * elements of their documents. The conversions cover states, message types, functions, dates,
 * booleans, amounts and integers; some reject a bad text with XmlError while others fall back to a
 * default. The reading helpers throw on a null parent in either mode, and the mode decides whether
 * a missing element is an error or gives an empty result. The writing helpers add nothing when the
 * value is empty. No state is kept between calls beyond constants.
 */
#include "portmessages/ValenciaportUtil.h"

#include <QRegularExpression>
#include <array>
#include <set>

#include "xml/XmlError.h"

namespace ValenciaportUtil {

namespace {

// The functions below index these arrays with the number of the enum value, so the order here must
// stay equal to the order of the enums.
const std::array<const char*, 5> kEstadosRecibido = {"Recibido", "Pendiente", "Asignado", "Caducado", "Archivado"};
const std::array<const char*, 2> kEstadosEnviado = {"Generado", "Enviado"};
const std::array<const char*, 5> kTiposMensaje = {"UnifiedInlandTransportDocument", "ReleaseOrder",
                                                  "AcceptanceOrder", "InlandTransportDetails", "Acknowledgment"};
struct Funcion {
    const char* codigo;
    const char* texto;
};
// The position is the number of the TVpFuncionMensaje value: CANCELLATION is entry 2. Inserting a
// row in the middle would shift the ones after it.
const std::array<Funcion, 12> kFunciones = {{
    {"ORIGINAL", "Original"},
    {"REPLACE", "Reemplazo"},
    {"CANCELLATION", "Cancelación"},
    {"CHANGE_ITD", "Transporte asignado"},
    {"CHANGE_REL_CONF", "Entrega confirmada"},
    {"CHANGE_ACC_CONF", "Admisión confirmada"},
    {"CHANGE_RO_IN", "Entrega nueva"},
    {"CHANGE_AO_IN", "Admisión nueva"},
    {"CHANGE_ROAO_IN", "Entrega y admisión nuevas"},
    {"CHANGE_RO_OUT", "Entrega cancelada"},
    {"CHANGE_AO_OUT", "Admisión cancelada"},
    {"CHANGE_ROAO_OUT", "Entrega y admisión canceladas"},
}};

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

QString q(std::string_view s)
{
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

const QDateTime& fechaCero()
{
    // This date stands for "no date": DateTimeToXML writes it for an invalid value and
    // XMLToDateTime turns it back into an invalid one.
    static const QDateTime cero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return cero;
}

QString offsetText(int seconds)
{
    if (seconds == 0)
        return QStringLiteral("Z");
    // The sign is written apart, so hours and minutes are computed from the absolute value: -12600
    // seconds give 210 minutes and "-03:30".
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Offset of `zona` for a wall-clock time: the gap takes the offset before it, a
// repeated time its first occurrence.
int offsetForWallClock(const QDate& d, const QTime& t, const QTimeZone& zona)
{
    const QDateTime wall(d, t, Qt::UTC);
    std::set<int> candidates;
    // The wall clock is read as if it were UTC, so the true instant may lie hours to either side.
    // Probing up to a day around it collects the offsets in force before and after a nearby
    // change.
    for (qint64 delta : {-86400LL, -43200LL, 0LL, 43200LL, 86400LL})
        candidates.insert(zona.offsetFromUtc(wall.addSecs(delta)));
    bool found = false;
    QDateTime best;
    int bestOffset = 0;
    for (int o : candidates) {
        const QDateTime instant = wall.addSecs(-o);
        // An offset is valid only if the instant it yields really has that offset. In
        // Europe/Madrid, 2024-10-27 02:30 fits both +2 h (00:30 UTC) and +1 h (01:30 UTC); the
        // earlier instant wins, so the result is 7200.
        if (zona.offsetFromUtc(instant) == o && (!found || instant < best)) {
            found = true;
            best = instant;
            bestOffset = o;
        }
    }
    if (found)
        return bestOffset;
    // No offset fits inside a gap. The largest one gives the earliest instant, which falls before
    // the change: 2024-03-31 02:30 in Europe/Madrid less 2 h is 00:30 UTC, where the offset is
    // still 3600.
    return zona.offsetFromUtc(wall.addSecs(-*candidates.rbegin()));
}

QString missingParent(std::string_view nombre)
{
    return QStringLiteral("No se puede leer el nodo %1: falta el nodo que lo contiene.").arg(q(nombre));
}

} // namespace

QString EstadoRecibidoToString(int estado)
{
    // A number outside the table gives an empty text here, whereas the message type and function
    // conversions throw.
    return estado >= 0 && estado < int(kEstadosRecibido.size()) ? u(kEstadosRecibido[size_t(estado)]) : QString();
}

QString EstadoEnviadoToString(int estado)
{
    return estado >= 0 && estado < int(kEstadosEnviado.size()) ? u(kEstadosEnviado[size_t(estado)]) : QString();
}

int EstadoRecibidoToInteger(TVpEstadoRecibido estado) { return int(estado); }
int EstadoEnviadoToInteger(TVpEstadoEnviado estado) { return int(estado); }
TVpEstadoRecibido IntegerToEstadoRecibido(int valor) { return static_cast<TVpEstadoRecibido>(valor); }

QString TipoMensajeToString(TVpTipoMensaje tipo)
{
    if (int(tipo) < 0 || int(tipo) >= int(kTiposMensaje.size()))
        throw XmlError(QStringLiteral("Tipo de mensaje desconocido."));
    return u(kTiposMensaje[size_t(tipo)]);
}

TVpTipoMensaje StringToTipoMensaje(const QString& raiz)
{
    // The comparison is exact, letter case included, and the position found becomes the enum
    // value: "AcceptanceOrder" gives 2.
    for (size_t i = 0; i < kTiposMensaje.size(); ++i)
        if (raiz == QLatin1String(kTiposMensaje[i]))
            return static_cast<TVpTipoMensaje>(i);
    throw XmlError(QStringLiteral("Tipo de mensaje desconocido."));
}

QString FuncionMensajeToString(TVpFuncionMensaje funcion)
{
    if (int(funcion) < 0 || int(funcion) >= int(kFunciones.size()))
        throw XmlError(QStringLiteral("Estado del transporte desconocido."));
    return u(kFunciones[size_t(funcion)].codigo);
}

TVpFuncionMensaje StringToFuncionMensaje(const QString& codigo)
{
    for (size_t i = 0; i < kFunciones.size(); ++i)
        if (codigo == QLatin1String(kFunciones[i].codigo))
            return static_cast<TVpFuncionMensaje>(i);
    throw XmlError(QStringLiteral("Estado del transporte desconocido."));
}

QString FuncionMensajeToTexto(TVpFuncionMensaje funcion)
{
    if (int(funcion) < 0 || int(funcion) >= int(kFunciones.size()))
        throw XmlError(QStringLiteral("Estado del transporte desconocido."));
    return u(kFunciones[size_t(funcion)].texto);
}

QString TextoFuncionMensaje(const QString& codigo)
{
    if (codigo.isEmpty())
        return {};
    for (const Funcion& f : kFunciones)
        if (codigo == QLatin1String(f.codigo))
            return u(f.texto);
    // An unknown code is shown in parentheses instead of failing, so "OTHER" becomes "(OTHER)";
    // StringToFuncionMensaje throws for the same code.
    return QLatin1Char('(') + codigo + QLatin1Char(')');
}

QString OperationTypeToMovimientoCodigo(const QString& operationType)
{
    static const std::array<std::pair<const char*, const char*>, 5> tabla = {{
        {"EXPORT", "Export"},
        {"IMPORT", "Import"},
        {"TRANSHIPMENT", "Transb"},
        {"TRANSFER", "Trasla"},
        {"EXPORT_CANCELLATION", "CanExp"},
    }};
    for (const auto& [codigo, movimiento] : tabla)
        if (operationType == QLatin1String(codigo))
            return u(movimiento);
    // There is no default movement: an empty or unlisted type is an error for the caller to
    // handle.
    throw XmlError(QStringLiteral("OperationType %1 desconocido.").arg(operationType));
}

bool EsMerchantHaulage(const QString& transportType)
{
    return transportType == QLatin1String("MERCHANT_HAULAGE");
}

bool FechaPositiva(const QDateTime& valor)
{
    if (!valor.isValid())
        return false;
    // Date and time are relabelled as UTC so that the comparison uses the clock reading, whatever
    // the value's time zone. The zero date itself does not count as positive.
    return QDateTime(valor.date(), valor.time(), Qt::UTC) > fechaCero();
}

QDateTime HoraLocalToUTC(const QDateTime& local, const QTimeZone& zona)
{
    if (!local.isValid())
        return {};
    // Only the clock reading of `local` is used; its own time specification is ignored in favour
    // of `zona`. Noon in July in Europe/Madrid has offset 7200 and becomes 10:00 UTC.
    const int o = offsetForWallClock(local.date(), local.time(), zona);
    return QDateTime(local.date(), local.time(), Qt::UTC).addSecs(-o);
}

QString DateTimeToXML(const QDateTime& valor, const QTimeZone& zona)
{
    QDateTime wall;
    int offset = 0;
    if (!valor.isValid()) {
        wall = fechaCero();
    } else if (valor.timeSpec() == Qt::LocalTime) {
        // A local value keeps its clock reading and only gains the offset of `zona`; the other
        // branch keeps the instant and moves the clock reading.
        offset = offsetForWallClock(valor.date(), valor.time(), zona);
        wall = QDateTime(valor.date(), valor.time(), Qt::UTC);
    } else {
        const QDateTime utc = valor.toUTC();
        offset = zona.offsetFromUtc(utc);
        // The shift below must use the same rounded offset as the text, or the two would name
        // different instants. An offset of -884 seconds becomes -840, written as "-00:14".
        offset -= offset % 60; // the text carries whole minutes only
        wall = utc.addSecs(offset);
    }
    return wall.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + offsetText(offset);
}

QDateTime XMLToDateTime(const QString& texto)
{
    if (texto.isEmpty())
        return {};
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(Z|[+-]\\d{2}:\\d{2})?\\s*$"));
    const auto m = re.match(texto);
    // Declared as returning a date, though it always throws, so that the checks can write "return
    // fail()".
    auto fail = [&]() -> QDateTime {
        throw XmlError(QStringLiteral("«%1» no es una fecha y hora XML válida.").arg(texto));
    };
    if (!m.hasMatch())
        return fail();
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    const QString frac = m.captured(7);
    // Digits beyond milliseconds are cut, not rounded, and short fractions are padded on the
    // right: ".5" gives 500 and ".1239" gives 123.
    const int ms = frac.isEmpty() ? 0 : frac.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    bool endOfDay = false;
    if (hour == 24) {
        // 24:00:00 is the end of the day, that is 00:00:00 of the next one.
        static const QRegularExpression zeros(QStringLiteral("^0*$"));
        if (minute != 0 || second != 0 || !zeros.match(frac).hasMatch())
            return fail();
        // QTime has no hour 24, so the time becomes midnight and the extra day is added once the
        // date has been validated.
        hour = 0;
        endOfDay = true;
    }
    const QDate d(year, month, day);
    const QTime t(hour, minute, second, ms);
    if (year < 1 || !d.isValid() || !t.isValid())
        return fail();
    // A text without an offset is taken as UTC, since the correction below is then skipped.
    QDateTime result(d, t, Qt::UTC);
    if (endOfDay)
        result = result.addDays(1);
    const QString off = m.captured(8);
    if (!off.isEmpty() && off != QLatin1String("Z")) {
        const int oh = off.mid(1, 2).toInt(), om = off.mid(4, 2).toInt();
        // Offsets up to 14:00 either way are accepted: "+14:00" passes and "+14:30" fails.
        if (oh > 14 || om > 59 || (oh == 14 && om != 0))
            return fail();
        const int seconds = (oh * 60 + om) * 60;
        // The offset is undone with the opposite sign: 10:00+02:00 becomes 08:00 UTC.
        result = result.addSecs(off.front() == QLatin1Char('-') ? seconds : -seconds);
    }
    if (result == fechaCero())
        return {};
    return result;
}

bool XMLToBoolean(const QString& texto)
{
    // Exact match only: "TRUE" or " true" give false. XMLToBooleanAmplio accepts both.
    return texto == QLatin1String("true") || texto == QLatin1String("1");
}

bool XMLToBooleanAmplio(const QString& texto)
{
    const QString t = texto.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(t).hasMatch())
        return false;
    // Once the text is known to be a plain decimal number, a single non-zero digit makes it true:
    // "0.5" and "-2" do, "0.00" does not.
    for (QChar c : t)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

Currency XMLToCurrency(const QString& texto)
{
    const auto v = Currency::parse(texto.trimmed().toStdString());
    if (!v)
        throw XmlError(QStringLiteral("«%1» no es un número decimal válido.").arg(texto));
    return *v;
}

Currency XMLToCurrencyDef(const QString& texto, Currency porDefecto)
{
    // The default replaces only an empty text; a malformed one goes to XMLToCurrency and throws.
    return texto.isEmpty() ? porDefecto : XMLToCurrency(texto);
}

QString CurrencyToXML(Currency valor)
{
    return QString::fromStdString(valor.toString(4));
}

int XMLToIntegerDef(const QString& texto, int porDefecto)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d{1,10}$"));
    const QString t = texto.trimmed();
    if (!re.match(t).hasMatch())
        return porDefecto;
    const qint64 v = t.toLongLong();
    // Ten digits can exceed an int, so the value is read in 64 bits and then checked: "2147483648"
    // gives the default. This function never throws for bad text.
    return v < INT_MIN || v > INT_MAX ? porDefecto : int(v);
}

QString Recorta(const QString& texto)
{
    // Removes the space and the control characters below it at both ends. Unlike QString::trimmed,
    // it leaves a no-break space in place.
    qsizetype a = 0, b = texto.size();
    while (a < b && texto.at(a).unicode() <= 0x20)
        ++a;
    while (b > a && texto.at(b - 1).unicode() <= 0x20)
        --b;
    return texto.mid(a, b - a);
}

XmlElement NodoHijo(XmlElement nodo, std::string_view nombre, Lectura modo)
{
    if (nodo.isNull())
        throw XmlError(missingParent(nombre));
    XmlElement hijo = nodo.child(nombre);
    if (hijo.isNull() && modo == Lectura::Estricta)
        throw XmlError(QStringLiteral("No se ha encontrado el nodo hijo %1.").arg(q(nombre)));
    return hijo;
}

QString TextoNodo(XmlElement nodo, std::string_view nombre, Lectura modo)
{
    if (nodo.isNull())
        throw XmlError(missingParent(nombre));
    XmlElement hijo = nodo.child(nombre);
    if (hijo.isNull()) {
        if (modo == Lectura::Estricta)
            throw XmlError(QStringLiteral("No se ha encontrado el nodo %1.").arg(q(nombre)));
        return {};
    }
    return hijo.text();
}

XmlElement BuscaNodoGrupo(XmlElement nodo, std::string_view grupo, std::string_view clave, const QString& valor,
                          Lectura modo)
{
    if (nodo.isNull())
        throw XmlError(missingParent(grupo));
    XmlElement miembro = nodo.child(grupo);
    if (miembro.isNull()) {
        if (modo == Lectura::Estricta)
            throw XmlError(QStringLiteral("No se ha encontrado el grupo de nodos %1.").arg(q(grupo)));
        return {};
    }
    // Only the unbroken run of members is visited: the loop stops at the first sibling with
    // another name. Members after the match are not looked at, so a missing key there goes
    // unnoticed.
    for (; miembro.hasLocalName(grupo); miembro = miembro.nextSiblingElement()) {
        // A member without its key cannot be told apart: that is an error in either mode.
        const XmlElement k = NodoHijo(miembro, clave, Lectura::Estricta);
        if (k.text() == valor)
            return miembro;
    }
    if (modo == Lectura::Estricta)
        throw XmlError(QStringLiteral("No se ha encontrado el nodo con %1=%2 en el grupo %3.")
                           .arg(q(clave), valor, q(grupo)));
    return {};
}

QString TextoNodoGrupo(XmlElement nodo, std::string_view grupo, std::string_view clave, const QString& valor,
                       std::string_view campo, Lectura modo)
{
    const XmlElement miembro = BuscaNodoGrupo(nodo, grupo, clave, valor, modo);
    // Reached only when reading tolerantly, since BuscaNodoGrupo throws for a missing member in
    // strict mode.
    if (miembro.isNull())
        return {};
    const XmlElement f = miembro.child(campo);
    if (f.isNull()) {
        if (modo == Lectura::Estricta)
            throw XmlError(QStringLiteral("No se ha encontrado el nodo %1 en el nodo con %2=%3 en el grupo %4.")
                               .arg(q(campo), q(clave), valor, q(grupo)));
        return {};
    }
    return f.text();
}

QString TextoGrupoNodos(XmlElement nodo, std::string_view nombre, Lectura modo, const QString& separador)
{
    if (nodo.isNull())
        throw XmlError(missingParent(nombre));
    XmlElement miembro = nodo.child(nombre);
    if (miembro.isNull()) {
        if (modo == Lectura::Estricta)
            throw XmlError(QStringLiteral("No se ha encontrado el grupo de nodos %1.").arg(q(nombre)));
        return {};
    }
    QString result;
    auto append = [&](const QString& piece) {
        if (!result.isEmpty())
            result += separador;
        // The whole joined text is trimmed at each step, so with a CR LF separator an empty piece
        // leaves no blank line at the end.
        result = Recorta(result + piece);
    };
    for (; miembro.hasLocalName(nombre); miembro = miembro.nextSiblingElement()) {
        if (!miembro.hasChildElements()) {
            append(miembro.text());
            continue;
        }
        // A member with children contributes one piece per child. Children A=1 and B=2 with
        // separator ", " give "A:1/, B:2/".
        for (const XmlElement& hijo : miembro.childElements())
            append(hijo.localName() + QLatin1Char(':') + hijo.text() + QLatin1Char('/'));
    }
    return result;
}

XmlElement NodoNuevoTexto(XmlElement nodo, const QString& nombre, const QString& texto, int maximo)
{
    if (texto.isEmpty())
        return {};
    QString t = texto;
    // A limit of zero or less means no limit.
    if (maximo > 0) {
        // Cut by characters, never inside a surrogate pair.
        qsizetype i = 0;
        int count = 0;
        // `i` advances in UTF-16 units while `count` advances in characters: a letter, a surrogate
        // pair and a letter cut at 2 keep three units.
        while (i < t.size() && count < maximo) {
            i += (t.at(i).isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) ? 2 : 1;
            ++count;
        }
        t.truncate(i);
    }
    return nodo.appendTextChild(nombre, t);
}

XmlElement NodoNuevoFecha(XmlElement nodo, const QString& nombre, const QDateTime& fecha, const QTimeZone& zona)
{
    // Invalid dates and the zero date write no element, so DateTimeToXML's zero date text is never
    // produced from here.
    if (!FechaPositiva(fecha))
        return {};
    return nodo.appendTextChild(nombre, DateTimeToXML(fecha, zona));
}

XmlElement NodoNuevoHijo(XmlElement nodo, const QString& nombre, const QStringList& paresNombreTexto)
{
    if (paresNombreTexto.size() % 2 != 0)
        throw XmlError(QStringLiteral("El parámetro ParesNombreTexto de NodoNuevoHijo no es par."));
    // The last text decides whether the group is written at all: {"Code", "X", "Value", ""} adds
    // nothing, while an empty text in an earlier pair does not prevent it.
    if (paresNombreTexto.isEmpty() || paresNombreTexto.last().isEmpty())
        return {};
    XmlElement grupo = nodo.appendChild(nombre);
    for (qsizetype i = 0; i < paresNombreTexto.size(); i += 2)
        grupo.appendTextChild(paresNombreTexto.at(i), paresNombreTexto.at(i + 1));
    return grupo;
}

} // namespace ValenciaportUtil
