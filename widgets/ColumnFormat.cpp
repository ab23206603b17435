/*
 * Decides how a database field appears in a grid and turns its values into Spanish display text. A
 * field's kind comes either from a shared table of declared names or from its database type and
 * name; that kind then steers the cell text and the conversion of ticks in both directions. Masked
 * values take a separate route, through a plain number text with a dot. The remaining helpers
 * supply the company's decimals for amounts and the captions for common field names.
 */
#include "widgets/ColumnFormat.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "base/Currency.h"
#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/RecordSet.h"
#include "widgets/Permission.h"

namespace widgets {

namespace {

// The tick columns of the program's tables, the same in every grid: 'T'/'F' and 1/0.
QHash<QString, ColumnKind>& declared()
{
    // Built on the first call and handed out by reference, so a later declaration changes what
    // every lookup sees. Keys are upper case, and callers must convert the field name before
    // searching.
    static QHash<QString, ColumnKind> kinds = [] {
        QHash<QString, ColumnKind> k{{QStringLiteral("PAGADO"), ColumnKind::TickTF}};
        for (const char* f : {"SUPLIDO", "IMPRIMIBLE", "COMPROBADO", "MODIFICADO", "TERMINADO", "AVISAR", "NONEGOCIADO",
                              "INFORMARVENCIMIENTOCLIENTE", "MOSTRARENLISTADOS", "CANCELADO", "GASTOVEHICULOS",
                              "DOCUMENTACIONDEVUELTA"})
            k.insert(QString::fromLatin1(f), ColumnKind::Tick01);
        return k;
    }();
    return kinds;
}

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Fewest decimals (up to `most`) that show the value exactly.
int neededDecimals(Currency c, int most)
{
    // Drops one decimal at a time while rounding loses nothing: 12.5000 starts at 4 and passes 3,
    // 2 and 1, then stops at 1 because rounding to 0 would change the value.
    int d = std::clamp(most, 0, 4);
    while (d > 0 && c.rounded(d - 1) == c) --d;
    return d;
}

QString numberText(const QVariant& v, int scale)
{
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        const Currency c = v.value<Currency>();
        return QString::fromStdString(c.toDisplayString(neededDecimals(c, 4)));
    }
    bool ok = false;
    const double x = v.toDouble(&ok);
    if (!ok) return v.toString();
    static const QLocale es(QLocale::Spanish, QLocale::Spain);
    // A scale of zero or less counts as unknown and gets 8 decimals; the zeros this adds are cut
    // below.
    QString t = es.toString(x, 'f', std::clamp(scale > 0 ? scale : 8, 0, 12));
    const QChar comma = es.decimalPoint().at(0);
    // Zeros are cut only when there is a decimal comma, so those of the whole part survive: 120 at
    // scale 2 goes from "120,00" to "120," and then to "120".
    if (t.contains(comma)) {
        while (t.endsWith(u'0')) t.chop(1);
        if (t.endsWith(comma)) t.chop(1);
    }
    return t;
}

QString amountText(const QVariant& v, int decimals)
{
    Currency c;
    if (v.metaType() == QMetaType::fromType<Currency>()) c = v.value<Currency>();
    else {
        bool ok = false;
        const double x = v.toDouble(&ok);
        // A value that is not a number is shown as it came, not as a zero amount.
        if (!ok) return v.toString();
        c = Currency::fromDouble(x);
    }
    // The same count rounds and prints, so an amount keeps its trailing zeros, unlike numberText:
    // 12.5 with 2 decimals shows both.
    return QString::fromStdString(c.rounded(decimals).toDisplayString(decimals));
}

} // namespace

void declareColumnKind(const QString& field, ColumnKind kind)
{
    // Auto is never stored: declaring it removes the entry, built-in ones included, and the lookup
    // then answers Auto for that field.
    if (kind == ColumnKind::Auto) declared().remove(field.toUpper());
    else declared().insert(field.toUpper(), kind);
}

ColumnKind declaredColumnKind(const QString& field)
{
    return declared().value(field.toUpper(), ColumnKind::Auto);
}

ColumnKind kindByType(const db::FieldDef& def)
{
    switch (def.type) {
    case db::FieldType::Currency:
    case db::FieldType::Numeric:
    case db::FieldType::Double: {
        // Money by name; anything measured (weights, distances, counts, rates) is a number.
        static const QRegularExpression money(QStringLiteral(
            "IMPORTE|TOTAL|BASE|PRECIO|COSTE|COSTO|SALDO|PENDIENTE|COBRADO|PAGADO|RIESGO|CUOTA|NETO|BRUTO|EUROS|DEBE|HABER"
            "|TARIFA|GASTO|ANTICIPO|PORTES|LIQUIDO|VALOR|DIETA|COMISION|FRANQUICIA|PVP|CARGO|ABONO|CREDITO"));
        static const QRegularExpression measured(
            QStringLiteral("KM|KILOMETR|PESO|BULTO|LITRO|UNIDAD|CANTIDAD|HORA|PORC|DIAS|METRO|VOLUMEN|KILO|PALET|TASA|RATIO"));
        const QString n = def.name.toUpper();
        // Both patterns match anywhere in the upper-cased name, and a measure beats money:
        // PRECIOKM contains PRECIO and KM, so it is a Number, while PRECIO alone is an Amount.
        return n.contains(money) && !n.contains(measured) ? ColumnKind::Amount : ColumnKind::Number;
    }
    case db::FieldType::Date: return ColumnKind::Date;
    case db::FieldType::Timestamp: return ColumnKind::DateTime;
    case db::FieldType::Time: return ColumnKind::Time;
    case db::FieldType::Boolean: return ColumnKind::Tick01;
    default: return ColumnKind::Text;
    }
}

bool isTick(ColumnKind kind)
{
    return kind == ColumnKind::TickTF || kind == ColumnKind::Tick01;
}

bool tickChecked(ColumnKind kind, const QVariant& value)
{
    if (isNull(value)) return false;
    // Blanks and case are ignored, so " t " is ticked; any other text is unticked.
    if (kind == ColumnKind::TickTF) return value.toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
    // A real bool is answered here because its text would be "true", not "1".
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // Any nonzero integer counts as ticked; text that does not convert gives 0 and stays unticked.
    return value.toString().trimmed() == QLatin1String("1") || value.toInt() != 0;
}

QVariant tickValue(ColumnKind kind, bool checked)
{
    // The result's type matters as well as its value: text for TickTF, an integer for any other
    // kind. Both read back through tickChecked as the same state.
    if (kind == ColumnKind::TickTF) return checked ? QStringLiteral("T") : QStringLiteral("F");
    return checked ? 1 : 0;
}

QString columnText(ColumnKind kind, const db::FieldDef& def, const QVariant& value, int amountDecimals)
{
    // Null gives an empty cell for every kind, so it stays distinct from a zero amount.
    if (isNull(value)) return QString();
    switch (kind) {
    case ColumnKind::Amount: return amountText(value, amountDecimals);
    case ColumnKind::Number: return numberText(value, def.scale);
    case ColumnKind::Date:
    case ColumnKind::DateTime: {
        if (value.typeId() == QMetaType::QDate) return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        // A date column holding some other type leaves the switch and is formatted by the value's
        // own type below.
        if (value.typeId() != QMetaType::QDateTime) break;
        const QDateTime dt = value.toDateTime();
        // Midnight is taken as "no time given", so a DateTime at 00:00 shows the date alone and
        // one at 14:30 shows both.
        if (kind == ColumnKind::Date || dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    case ColumnKind::Time:
        if (value.typeId() == QMetaType::QTime) return value.toTime().toString(QStringLiteral("HH:mm"));
        if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().time().toString(QStringLiteral("HH:mm"));
        break;
    case ColumnKind::TickTF:
    // Ticks have no text; their state comes from tickChecked.
    case ColumnKind::Tick01: return QString();
    default: break;
    }
    // Reached by Text, Auto and kinds whose value had an unexpected type. Currency must be tested
    // before the final toString, since QVariant knows no text for a custom type unless a converter
    // is registered.
    if (value.metaType() == QMetaType::fromType<Currency>()) return numberText(value, def.scale);
    if (value.typeId() == QMetaType::QDate) return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    return value.toString();
}

QString maskText(const QVariant& value, const QString& mask)
{
    if (isNull(value)) return QString();
    QString dot;
    if (value.metaType() == QMetaType::fromType<Currency>()) {
        // The mask formatter is fed a number with a dot and the full decimals of Currency, leaving
        // any shortening to the mask.
        dot = QString::fromStdString(value.value<Currency>().toString(Currency::kDecimals));
    } else {
        switch (value.typeId()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt: case QMetaType::ULongLong:
            dot = QString::number(value.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float: {
            const double x = value.toDouble();
            // Infinity and NaN have no digits for a mask to place, so their plain text is
            // returned.
            if (!std::isfinite(x)) return value.toString();
            // The shortest text that reads back as the same double ("0.1", not 0.1000000000000000055).
            dot = QString::number(x, 'f', QLocale::FloatingPointShortest);
            break;
        }
        default: {
            bool ok = false;
            value.toString().toDouble(&ok);
            // Text passes to the mask only if it reads as a number; a code such as "A12" comes
            // back untouched.
            if (!ok) return value.toString();
            dot = value.toString().trimmed();
        }
        }
    }
    try {
        return FormateaMascara(dot, mask);
    } catch (const EVelmora&) {
        // When the formatter throws EVelmora, the cell falls back to the unmasked value instead of
        // failing; other exceptions go on to the caller.
        return value.toString();
    }
}

int companyAmountDecimals()
{
    const TContextoSesion* s = windowSession();
    // With no session there is no company to ask, so amounts take two decimals.
    if (!s) return 2;
    // EmpresaDecimalesMostrar as the company reads it; unset (0) or "as many as there are" (8)
    // show two.
    const int d = s->Empresa().DecMostrar;
    // Only 1 to 4 are accepted as they stand: 3 stays 3, while 0, 5 and 8 all give 2.
    return d <= 0 || d > 4 ? 2 : d;
}

QString commonCaption(const QString& field)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("ANO"), QStringLiteral("Año")},
        {QStringLiteral("ASUNTO"), QStringLiteral("Asunto")},
        {QStringLiteral("BASEIMPONIBLE"), QStringLiteral("Base imponible")},
        {QStringLiteral("BICSWIFT"), QStringLiteral("BIC/SWIFT")},
        {QStringLiteral("CODIGO"), QStringLiteral("Código")},
        {QStringLiteral("CODPOSTAL"), QStringLiteral("C.P.")},
        {QStringLiteral("CONCEPTO"), QStringLiteral("Concepto")},
        {QStringLiteral("CONTACTO"), QStringLiteral("Contacto")},
        {QStringLiteral("CUENTA"), QStringLiteral("Cuenta")},
        {QStringLiteral("DEPARTAMENTO"), QStringLiteral("Departamento")},
        {QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción")},
        {QStringLiteral("DIRECCION"), QStringLiteral("Dirección")},
        {QStringLiteral("EMAIL"), QStringLiteral("E-mail")},
        {QStringLiteral("ENTIDAD"), QStringLiteral("Entidad")},
        {QStringLiteral("FAX"), QStringLiteral("Fax")},
        {QStringLiteral("FECHA"), QStringLiteral("Fecha")},
        {QStringLiteral("HORA"), QStringLiteral("Hora")},
        {QStringLiteral("IMPORTE"), QStringLiteral("Importe")},
        {QStringLiteral("KILOMETROS"), QStringLiteral("Kilómetros")},
        {QStringLiteral("LITROS"), QStringLiteral("Litros")},
        {QStringLiteral("LOCALIDAD"), QStringLiteral("Localidad")},
        {QStringLiteral("MARCA"), QStringLiteral("Marca")},
        {QStringLiteral("MATRICULA"), QStringLiteral("Matrícula")},
        {QStringLiteral("MODELO"), QStringLiteral("Modelo")},
        {QStringLiteral("MOVIL"), QStringLiteral("Móvil")},
        {QStringLiteral("NOMBRE"), QStringLiteral("Nombre")},
        {QStringLiteral("NOMBRECOMPLETO"), QStringLiteral("Nombre")},
        {QStringLiteral("NOMCOMPLETO"), QStringLiteral("Nombre")},
        {QStringLiteral("NUMERO"), QStringLiteral("Número")},
        {QStringLiteral("OBSERVACIONES"), QStringLiteral("Observaciones")},
        {QStringLiteral("PAIS"), QStringLiteral("País")},
        {QStringLiteral("POBLACION"), QStringLiteral("Población")},
        {QStringLiteral("PRECIO"), QStringLiteral("Precio")},
        {QStringLiteral("PROVINCIA"), QStringLiteral("Provincia")},
        {QStringLiteral("RAZONSOCIAL"), QStringLiteral("Razón social")},
        {QStringLiteral("SERIE"), QStringLiteral("Serie")},
        {QStringLiteral("SUBTOTAL"), QStringLiteral("Subtotal")},
        {QStringLiteral("TELEFONO"), QStringLiteral("Teléfono")},
        {QStringLiteral("TIPOIVA"), QStringLiteral("% IVA")},
        {QStringLiteral("TOTAL"), QStringLiteral("Total")},
    };
    // The search ignores the case of the field name; a name outside the table gives an empty
    // string, which tells the caller that there is no common caption.
    return captions.value(field.toUpper());
}

bool isUncaptioned(const db::FieldDef& def, const QString& title)
{
    static const QStringList acronyms{QStringLiteral("IVA"), QStringLiteral("NIF"), QStringLiteral("CIF"), QStringLiteral("IRPF"),
                                      QStringLiteral("RE"),  QStringLiteral("CP"),  QStringLiteral("SII"), QStringLiteral("IBAN"),
                                      QStringLiteral("BIC"), QStringLiteral("CMR"), QStringLiteral("DNI"), QStringLiteral("DUA"),
                                      QStringLiteral("ID"),  QStringLiteral("KM"),  QStringLiteral("EDI"), QStringLiteral("CRM")};
    if (title.trimmed().isEmpty()) return true;
    // A title that differs from the field name, even only in case, counts as a real caption:
    // "Fecha" over FECHA does, "FECHA" does not.
    if (title != def.name) return false;
    // An acronym is a proper caption although it equals the field name, so IVA titled "IVA" is not
    // reported. The comparison is case-sensitive: a field "iva" titled "iva" is.
    return !acronyms.contains(title);
}

} // namespace widgets
