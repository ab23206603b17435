/*
 * Turns a grid's layout and filter into compact JSON bytes and back, and tests rows against a
 * filter. Both documents pass through readDocument, which checks the "kind" mark before any field
 * is read, so bytes of one kind never load as the other. Filter values travel through encodeValue
 * and decodeValue, which must know the same type tags. Reading is lenient: a missing key falls
 * back to a default, and an entry without a field name is dropped.
 */
#include "widgets/GridLayout.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "db/SameValue.h"
#include "db/Value.h"

namespace widgets {

namespace {

// Written into both documents as "format". The readers go by "kind" and by the keys they find, so
// a new number here does not by itself turn older documents away.
constexpr int kFormat = 1;

// Stores the value with a tag naming its type, because JSON alone cannot tell a date or a currency
// amount from text. A type without a branch of its own is stored as its toString() under "text". A
// new tag here needs its counterpart in decodeValue, which reads an unknown tag as no value.
QJsonValue encodeValue(const QVariant& v)
{
    QJsonObject o;
    // Tested before the types: a null QString or QDate still carries its type and would otherwise
    // be stored as an empty text or date instead of as null.
    if (!v.isValid() || v.isNull()) {
        o[QStringLiteral("t")] = QStringLiteral("null");
    } else if (v.metaType() == QMetaType::fromType<Currency>()) {
        o[QStringLiteral("t")] = QStringLiteral("currency");
        o[QStringLiteral("v")] = QString::fromStdString(v.value<Currency>().toString());
    } else if (v.typeId() == QMetaType::QDate) {
        o[QStringLiteral("t")] = QStringLiteral("date");
        o[QStringLiteral("v")] = v.toDate().toString(Qt::ISODate);
    } else if (v.typeId() == QMetaType::QDateTime) {
        o[QStringLiteral("t")] = QStringLiteral("datetime");
        o[QStringLiteral("v")] = v.toDateTime().toString(Qt::ISODateWithMs);
    } else if (v.typeId() == QMetaType::Bool) {
        o[QStringLiteral("t")] = QStringLiteral("bool");
        o[QStringLiteral("v")] = v.toBool();
    } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Short) {
        o[QStringLiteral("t")] = QStringLiteral("int");
        // Kept as decimal text, since a JSON number may pass through a double, which is exact only
        // up to 2^53; 9007199254740993 would come back as 9007199254740992.
        o[QStringLiteral("v")] = QString::number(v.toLongLong());
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        o[QStringLiteral("t")] = QStringLiteral("double");
        o[QStringLiteral("v")] = v.toDouble();
    } else {
        o[QStringLiteral("t")] = QStringLiteral("text");
        o[QStringLiteral("v")] = v.toString();
    }
    return o;
}

// The reverse of encodeValue, though not always to the same C++ type: Int and Short return as
// LongLong, Float as Double. The tag "null", an unknown tag and a currency text that does not
// parse all give an invalid QVariant.
QVariant decodeValue(const QJsonValue& j)
{
    const QJsonObject o = j.toObject();
    const QString t = o.value(QStringLiteral("t")).toString();
    const QJsonValue v = o.value(QStringLiteral("v"));
    if (t == QLatin1String("currency")) {
        const auto c = Currency::parse(v.toString().toStdString());
        return c ? QVariant::fromValue(*c) : QVariant();
    }
    if (t == QLatin1String("date")) return QDate::fromString(v.toString(), Qt::ISODate);
    if (t == QLatin1String("datetime")) return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (t == QLatin1String("bool")) return v.toBool();
    if (t == QLatin1String("int")) return v.toString().toLongLong();
    if (t == QLatin1String("double")) return v.toDouble();
    if (t == QLatin1String("text")) return v.toString();
    return {};
}

// The common gate of both fromBytes functions: empty bytes, broken JSON, a document that is not an
// object and one of another kind all give nothing, so callers see one kind of failure.
std::optional<QJsonObject> readDocument(const QByteArray& bytes, const char* kind)
{
    if (bytes.isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("kind")).toString() != QLatin1String(kind)) return std::nullopt;
    return o;
}

} // namespace

QByteArray GridLayout::toBytes() const
{
    QJsonArray cols;
    for (const GridColumnState& c : columns)
        cols.append(QJsonObject{{QStringLiteral("field"), c.field},
                                {QStringLiteral("position"), c.position},
                                {QStringLiteral("width"), c.width},
                                {QStringLiteral("visible"), c.visible}});
    QJsonObject o{{QStringLiteral("kind"), QStringLiteral("layout")},
                  {QStringLiteral("format"), kFormat},
                  {QStringLiteral("columns"), cols}};
    // The sort and search keys are left out when empty; fromBytes then reads them as empty
    // strings, which mean the same. The direction is stored only along with a sort field.
    if (!sortField.isEmpty())
        o[QStringLiteral("sort")] = QJsonObject{{QStringLiteral("field"), sortField},
                                                {QStringLiteral("descending"), sortDescending}};
    if (!incSearchItem.isEmpty()) o[QStringLiteral("IncSearchItem")] = incSearchItem;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<GridLayout> GridLayout::fromBytes(const QByteArray& bytes)
{
    const auto o = readDocument(bytes, "layout");
    if (!o) return std::nullopt;
    GridLayout l;
    for (const QJsonValue& v : o->value(QStringLiteral("columns")).toArray()) {
        const QJsonObject c = v.toObject();
        GridColumnState s;
        s.field = c.value(QStringLiteral("field")).toString();
        s.position = c.value(QStringLiteral("position")).toInt();
        s.width = c.value(QStringLiteral("width")).toInt();
        // A stored column without this key counts as visible, while a missing position or width
        // becomes 0.
        s.visible = c.value(QStringLiteral("visible")).toBool(true);
        if (!s.field.isEmpty()) l.columns.append(s);
    }
    const QJsonObject sort = o->value(QStringLiteral("sort")).toObject();
    l.sortField = sort.value(QStringLiteral("field")).toString();
    l.sortDescending = sort.value(QStringLiteral("descending")).toBool();
    l.incSearchItem = o->value(QStringLiteral("IncSearchItem")).toString();
    return l;
}

// Conditions are joined by AND, so the first one that fails settles the row; within a condition
// one match of any field with any value is enough. valueOf is asked only for fields reached before
// that outcome is known.
bool GridFilter::accepts(const std::function<QVariant(const QString&)>& valueOf) const
{
    if (!active) return true;
    for (const GridCondition& c : conditions) {
        // A condition without values restricts nothing. Without this skip, an including one would
        // never match and so would reject every row.
        if (c.values.isEmpty()) continue;
        bool any = false;
        for (const QString& campo : QStringList{c.field} + c.alsoFields) {
            const QVariant v = valueOf(campo);
            for (const QVariant& x : c.values)
                if (db::sameValue(v, x)) {
                    any = true;
                    break;
                }
            if (any) break;
        }
        // A row stays when "matched" equals "include". With values 1 and 2, a row holding 3 has
        // any = false: an including condition rejects it and an excluding one keeps it; a row
        // holding 2 fares the other way round.
        if (any != c.include) return false;
    }
    return true;
}

// Conditions are written whether or not the filter is active, so one that is switched off can be
// switched on again after loading.
QByteArray GridFilter::toBytes() const
{
    QJsonArray conds;
    for (const GridCondition& c : conditions) {
        QJsonArray values;
        for (const QVariant& v : c.values) values.append(encodeValue(v));
        conds.append(QJsonObject{{QStringLiteral("field"), c.field},
                                 {QStringLiteral("include"), c.include},
                                 {QStringLiteral("values"), values},
                                 {QStringLiteral("texts"), QJsonArray::fromStringList(c.texts)},
                                 {QStringLiteral("also"), QJsonArray::fromStringList(c.alsoFields)}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("kind"), QStringLiteral("filter")},
                                     {QStringLiteral("format"), kFormat},
                                     {QStringLiteral("active"), active},
                                     {QStringLiteral("conditions"), conds}})
        .toJson(QJsonDocument::Compact);
}

// A missing "active" leaves the filter off, and a missing "include" makes a condition an including
// one. Values are decoded in their stored order, as are the texts that go with them.
std::optional<GridFilter> GridFilter::fromBytes(const QByteArray& bytes)
{
    const auto o = readDocument(bytes, "filter");
    if (!o) return std::nullopt;
    GridFilter f;
    f.active = o->value(QStringLiteral("active")).toBool();
    for (const QJsonValue& v : o->value(QStringLiteral("conditions")).toArray()) {
        const QJsonObject c = v.toObject();
        GridCondition g;
        g.field = c.value(QStringLiteral("field")).toString();
        g.include = c.value(QStringLiteral("include")).toBool(true);
        for (const QJsonValue& x : c.value(QStringLiteral("values")).toArray()) g.values.append(decodeValue(x));
        for (const QJsonValue& x : c.value(QStringLiteral("texts")).toArray()) g.texts.append(x.toString());
        for (const QJsonValue& x : c.value(QStringLiteral("also")).toArray()) g.alsoFields.append(x.toString());
        if (!g.field.isEmpty()) f.conditions.append(g);
    }
    return f;
}

} // namespace widgets
