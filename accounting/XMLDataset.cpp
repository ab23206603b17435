/*
 * Converts between a db::RecordSet and an XML data packet, in both directions. The load entry
 * points put the text in file_ and call Load, which runs a Reader over the declaration, packet
 * attributes, settings, field definitions and rows, in that order. Saving opens the set if it is
 * closed and runs a Writer that emits the same structure as Windows-1252 bytes, into memory or
 * straight to the device. Both workers read and change the owner's state directly. SetDataSet must
 * come before a load or a save, and a busy flag refuses one started inside another, which can
 * happen because Yield may run the event loop between rows.
 */
#include "accounting/XMLDataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QVarLengthArray>
#include <array>

#include "accounting/DataPacketError.h"
#include "accounting/DataPacketFormat.h"
#include "base/Windows1252.h"
#include "accounting/XMLFile.h"
#include "accounting/XMLStringStream.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "base/Reloj.h"

using db::FieldType;

namespace {

constexpr int kMaxAttributes = 256;
// Checked on reading definitions and on writing them. A save without field definitions does not
// apply this limit.
constexpr int kMaxFields = 256;

QString msg(const char* text) { return QString::fromLatin1(text); }

// Names written in the XML declaration; an empty name writes no attribute.
struct EncodingName {
    TXMLEncodingKind kind;
    const char* name;
};
// One table serves both directions. Entries with an empty name are passed over when reading, so
// ekWindows_1250 is written as no attribute and comes back as ekNone.
constexpr std::array<EncodingName, 25> kEncodings{{
    {ekNone, ""},
    {ekUTF_8, "UTF-8"},
    {ekUTF_16, "UTF-16"},
    {ekISO_10646_UCS_2, "ISO-10646-UCS-2"},
    {ekISO_10646_UCS_4, "ISO-10646-UCS-4"},
    {ekISO_8859_1, "ISO-8859-1"},
    {ekISO_8859_2, "ISO-8859-2"},
    {ekISO_8859_3, "ISO-8859-3"},
    {ekISO_8859_4, "ISO-8859-4"},
    {ekISO_8859_5, "ISO-8859-5"},
    {ekISO_8859_6, "ISO-8859-6"},
    {ekISO_8859_7, "ISO-8859-7"},
    {ekISO_8859_8, "ISO-8859-8"},
    {ekISO_8859_9, "ISO-8859-9"},
    {ekISO_8859_10, "ISO-8859-10"},
    {ekISO_8859_11, "ISO-8859-11"},
    {ekISO_8859_12, "ISO-8859-12"},
    {ekISO_8859_13, "ISO-8859-13"},
    {ekISO_8859_14, "ISO-8859-14"},
    {ekISO_8859_15, "ISO-8859-15"},
    {ekWindows_1250, ""},
    {ekISO_2022_JP, "ISO-2022_JP"},
    {ekShift_JIS, "Shift-JIS"},
    {ekEUC_JP, "EUC-JP"},
    {ekBig5, "Big5"},
}};

const char* encodingName(TXMLEncodingKind k)
{
    for (const auto& e : kEncodings)
        if (e.kind == k) return e.name;
    // An unlisted kind gives an empty string and not a null pointer, because the Writer
    // dereferences the result to see whether there is a name.
    return "";
}

// Case and surrounding blanks do not matter. An unknown name is no error: it gives ekNone, and the
// text is decoded as Windows-1252 whatever the declaration says.
TXMLEncodingKind encodingFromName(const QByteArray& name)
{
    const QByteArray n = name.trimmed().toUpper();
    if (n.isEmpty()) return ekNone;
    for (const auto& e : kEncodings)
        if (*e.name && QByteArray(e.name).toUpper() == n) return e.kind;
    return ekNone;
}

// The cast matters where char is signed: an accented letter such as 0xE1 would be negative there
// and would pass for a blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

QByteArray rightTrimmed(QByteArray s)
{
    qsizetype e = s.size();
    while (e > 0 && isBlank(s[e - 1])) --e;
    s.truncate(e);
    return s;
}

// Applies the rule of isBlank to UTF-16 text. QString::trimmed would also remove a no-break space
// (U+00A0), which stays here.
QString trimmedText(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32) ++b;
    while (e > b && s.at(e - 1).unicode() <= 32) --e;
    return s.mid(b, e - b);
}

// Prepares packet bytes for an error message, cut to 60 so that a huge value does not fill the
// dialog.
QString shown(QByteArrayView bytes)
{
    return windows1252::decode(bytes.data(), std::min<qsizetype>(bytes.size(), 60));
}

// Turns text into packet bytes or throws, naming in the message the first character that does not
// fit. A capital omega, for example, is reported as U+03a9. The caller passes in `what` the piece
// of the packet concerned.
QByteArray encodeOrFail(const QString& text, const QString& what)
{
    auto bytes = windows1252::encode(text);
    if (!bytes) {
        const char32_t c = windows1252::firstUnencodable(text);
        throw DataPacketError(
            QStringLiteral("%1 contiene el carácter «%2» (U+%3), que no cabe en un paquete de datos (Windows-1252).")
                .arg(what, QString::fromUcs4(&c, 1))
                .arg(uint(c), 4, 16, QLatin1Char('0')));
    }
    return *bytes;
}

// These tests take the packet's own type names and not a FieldType, because fieldDef may keep the
// name a field was read with, and that name decides which optional attributes are written.
bool isNumericType(const QByteArray& t)
{
    for (const char* n : {"smallint", "integer", "word", "autoinc", "largeint", "float", "currency", "bcd", "fmtbcd"})
        if (t == n) return true;
    return false;
}
bool isFloatType(const QByteArray& t) { return t == "float" || t == "currency"; }
bool isBcdType(const QByteArray& t) { return t == "bcd" || t == "fmtbcd"; }
bool isDateTimeType(const QByteArray& t)
{
    return t == "date" || t == "time" || t == "datetime" || t == "timestamp";
}

// Used when the packet gave no usable display width. A string of unknown length gets 20.
int defaultDisplayWidth(const db::FieldDef& d)
{
    switch (d.type) {
    case FieldType::String: return d.size > 0 ? d.size : 20;
    case FieldType::Date: return 10;
    case FieldType::Time: return 10;
    case FieldType::Timestamp: return 18;
    case FieldType::Boolean: return 5;
    case FieldType::Integer: return 10;
    case FieldType::Currency:
    case FieldType::Numeric:
    case FieldType::Double: return 15;
    default: return 10;
    }
}

bool rightAligned(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::Currency || t == FieldType::Numeric || t == FieldType::Double;
}

// Both views point into the text being parsed, so they are good only while that buffer stands. The
// value is still escaped.
struct Attr {
    QByteArrayView name;
    QByteArrayView value;
};
using Attrs = QVarLengthArray<Attr, 24>;

// Attributes of a tag's inside: blank, name up to "=", a quoted value.
void parseAttributes(QByteArrayView tag, Attrs& out)
{
    out.clear();
    qsizetype i = 0;
    const qsizetype n = tag.size();
    auto bad = [&]() {
        return DataPacketError(QStringLiteral("Atributo mal formado en el paquete de datos: «%1».").arg(shown(tag)));
    };
    for (;;) {
        while (i < n && isBlank(tag[i])) ++i;
        // A slash or question mark ends the list only as the last byte. The settings tag, for one,
        // is passed with its closing slash when it is self-closed.
        if (i >= n || (tag[i] == '/' && i == n - 1) || (tag[i] == '?' && i == n - 1)) return;
        const qsizetype nameStart = i;
        while (i < n && tag[i] != '=' && !isBlank(tag[i])) ++i;
        const qsizetype nameEnd = i;
        while (i < n && isBlank(tag[i])) ++i;
        if (i >= n || tag[i] != '=' || nameEnd == nameStart) throw bad();
        ++i;
        while (i < n && isBlank(tag[i])) ++i;
        if (i >= n || (tag[i] != '"' && tag[i] != '\'')) throw bad();
        // The value runs to the same quote that opened it, so the other kind may appear inside:
        // '5"' gives 5".
        const char quote = tag[i++];
        const qsizetype valueStart = i;
        while (i < n && tag[i] != quote) ++i;
        if (i >= n) throw bad();
        if (out.size() >= kMaxAttributes)
            throw DataPacketError(QStringLiteral("Un elemento del paquete de datos tiene más de %1 atributos.").arg(kMaxAttributes));
        // Repeated names are not refused. Both entries are kept, and findAttr returns the first.
        out.append({tag.sliced(nameStart, nameEnd - nameStart), tag.sliced(valueStart, i - valueStart)});
        ++i;
    }
}

// Names are compared with case. The pointer goes into the list and is lost when the list is parsed
// again.
const Attr* findAttr(const Attrs& attrs, const char* name)
{
    for (const Attr& a : attrs)
        if (a.name == name) return &a;
    return nullptr;
}

// A missing attribute and an empty one look the same here. Code that must tell them apart calls
// findAttr.
QByteArray attrValue(const Attrs& attrs, const char* name)
{
    const Attr* a = findAttr(attrs, name);
    return a ? a->value.toByteArray() : QByteArray();
}

// The fallback applies only when the attribute is missing. A present value other than lowercase
// "true" counts as false, so visible="TRUE" hides the field although the fallback there is true.
bool attrTrue(const Attrs& attrs, const char* name, bool fallback)
{
    const Attr* a = findAttr(attrs, name);
    return a ? a->value.trimmed() == "true" : fallback;
}

// Gives nothing for empty text, stray characters or a number beyond 64 bits, so callers choose
// between an error and a default.
std::optional<qint64> attrInt(QByteArrayView v)
{
    bool ok = false;
    const qint64 n = v.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Reading

class TXMLDataset::Reader {
public:
    // Keeps the address and size of the file's text, so the file must not be changed or cleared
    // while the Reader is in use.
    Reader(TXMLDataset& owner, db::RecordSet& set, const TXMLFile& file)
        : o_(owner), rs_(set), f_(file), t_(file.Data()), n_(file.Size()), ignoreSemicolons_(owner.ignoreSemicolons_)
    {
    }

    void run();

private:
    qint64 findTag(const char* start, qint64 from, qint64 to) const;
    qint64 tagEnd(qint64 from, qint64 to) const;
    QByteArrayView span(qint64 b, qint64 e) const { return QByteArrayView(t_ + b, e - b); }
    // Unescapes the bytes first and decodes afterwards, since the escapes belong to the packet's
    // byte form.
    QString text(QByteArrayView escaped) const
    {
        const QByteArray raw = datapacket::unescape(escaped, ignoreSemicolons_);
        return windows1252::decode(raw);
    }
    void readHeader(qint64 from, qint64 to);
    void readPacketAttributes(const Attrs& a);
    void readSettings(qint64 from, qint64 to);
    void readFieldDefs(qint64 from, qint64 to);
    void readRows(qint64 from, qint64 to);
    int fieldOf(QByteArrayView nameAttr) const;
    QVariant fieldValue(int field, const Attr& second, qint64 contentFrom, qint64 contentTo) const;
    void flush();
    void flushAfterFailure();
    void storeRow(QVariantList& row, const QVector<bool>& set);

    TXMLDataset& o_;
    db::RecordSet& rs_;
    const TXMLFile& f_;
    // Start of the packet text. Positions throughout the Reader are byte offsets from here, and
    // the end of a range is not included.
    const char* t_;
    qint64 n_;
    bool ignoreSemicolons_;
    // Stays at its defaults for packets before 2.2, whose settings are not looked for.
    datapacket::ValueFormat format_;
    // Complete rows waiting to be added in a batch. Stays empty when there are key fields.
    QList<QVariantList> pending_;
    // Keyed by the name as it stands in the packet, still escaped. It is mutable because fieldOf
    // is const, and it lives no longer than the Reader, so it cannot carry indexes over to another
    // load.
    mutable QHash<QByteArray, int> fieldByName_;
};

// Finds an opening tag by its whole name. Searching "<fielddef" passes over "<fielddefs" because
// an "s" follows the match instead of a blank, ">", "/" or the end of the range. Returns -1 when
// there is none.
qint64 TXMLDataset::Reader::findTag(const char* start, qint64 from, qint64 to) const
{
    const QByteArrayView pattern(start);
    for (qint64 at = from;;) {
        const qint64 p = f_.Find(pattern, at, to);
        if (p < 0) return -1;
        const qint64 after = p + pattern.size();
        if (pattern.endsWith('>') || after >= to || isBlank(t_[after]) || t_[after] == '>' || t_[after] == '/')
            return p;
        at = p + 1;
    }
}

// Takes the first ">" it meets, so attribute values must carry that character escaped.
qint64 TXMLDataset::Reader::tagEnd(qint64 from, qint64 to) const
{
    return f_.Find(">", from, to);
}

// Walks the packet from the outside in. Offsets such as dp + 11 or metaClose + 11 skip the length
// of the tag just found.
void TXMLDataset::Reader::run()
{
    // The text must start, after control characters, with "<?xml ".
    qint64 pos = 0;
    while (pos < n_ && static_cast<unsigned char>(t_[pos]) < 14) ++pos;
    // Six bytes are the five of "<?xml" and the space, so t_[pos + 5] is inside the text once the
    // length test has passed. A space before the declaration is not skipped and makes the packet
    // invalid.
    if (n_ - pos < 6 || f_.Find("<?xml", pos, pos + 5) != pos || t_[pos + 5] != ' ')
        throw DataPacketError(msg("Invalid Stream"));

    const qint64 declEnd = f_.Find("?>", pos, n_);
    if (declEnd < 0) throw DataPacketError(msg("XML Headers not found"));
    readHeader(pos + 5, declEnd);

    const qint64 dp = findTag("<datapacket", declEnd + 2, n_);
    const qint64 dpTagEnd = dp < 0 ? -1 : tagEnd(dp, n_);
    const qint64 dpClose = dpTagEnd < 0 ? -1 : f_.FindAtEnd("</datapacket>", dpTagEnd + 1, n_);
    if (dp < 0 || dpTagEnd < 0 || dpClose < 0) throw DataPacketError(msg("Datapacket not found"));
    Attrs a;
    parseAttributes(span(dp + 11, dpTagEnd), a);
    readPacketAttributes(a);

    // Known only after readPacketAttributes has stored the version. From here on it decides
    // whether settings are read and how metadata is understood.
    const bool v22 = o_.version_ == 2200;
    const qint64 meta = findTag("<metadata", dpTagEnd + 1, dpClose);
    qint64 metaTagEnd = -1, metaClose = -1;
    if (meta >= 0) {
        metaTagEnd = tagEnd(meta, dpClose);
        metaClose = metaTagEnd < 0 ? -1 : f_.Find("</metadata>", metaTagEnd, dpClose);
        if (metaClose < 0)
            throw DataPacketError(QStringLiteral("Falta la etiqueta de cierre </metadata> en el paquete de datos."));
    }
    // Settings are searched for only before the metadata, and must be read before the rows because
    // the values are parsed with format_.
    if (v22) readSettings(dpTagEnd + 1, meta >= 0 ? meta : dpClose);

    // In a 2.2 packet the presence of the attribute on the metadata tag asks for that part,
    // whatever its value. Older packets have both parts looked for without asking, and a 2.2
    // packet with no metadata loads neither.
    bool wantFieldDefs = !v22, wantRecordData = !v22;
    if (meta >= 0 && v22) {
        Attrs m;
        parseAttributes(span(meta + 9, metaTagEnd), m);
        wantFieldDefs = findAttr(m, "fielddefs") != nullptr;
        wantRecordData = findAttr(m, "recorddata") != nullptr;
    }
    if (meta >= 0 && wantFieldDefs) readFieldDefs(metaTagEnd + 1, metaClose);

    // Starting after the metadata keeps the search clear of the field definitions. Without
    // metadata the rows go into the fields the set already has.
    if (wantRecordData) readRows(meta >= 0 ? metaClose + 11 : dpTagEnd + 1, dpClose);
    if (rs_.isOpen() && rs_.rowCount() > 0) rs_.first();
}

void TXMLDataset::Reader::readHeader(qint64 from, qint64 to)
{
    Attrs a;
    parseAttributes(span(from, to), a);
    // Kept only when it looks like a version, since the writer puts it back as it is.
    if (const Attr* v = findAttr(a, "version")) {
        const QByteArray version = v->value.trimmed().toByteArray();
        bool plain = !version.isEmpty() && version.size() <= 10;
        for (char c : version) plain = plain && ((c >= '0' && c <= '9') || c == '.');
        if (plain) o_.xmlVersion_ = QString::fromLatin1(version);
    }
    // Unlike the version, this is overwritten even when the declaration names no encoding, which
    // gives ekNone.
    o_.encoding_ = encodingFromName(attrValue(a, "encoding"));
}

void TXMLDataset::Reader::readPacketAttributes(const Attrs& a)
{
    // Version: "2.100", also with a decimal comma as older writers put it.
    QByteArray v = attrValue(a, "version").trimmed();
    // The version becomes one integer, thousands for the whole part and three digits for the
    // fraction: "2.1" gives 2 and "100", so 2100. A missing version attribute is refused, since
    // the empty text is no number.
    v.replace(',', '.');
    const qsizetype dot = v.indexOf('.');
    const auto whole = attrInt(dot < 0 ? v : v.left(dot));
    QByteArray frac = dot < 0 ? QByteArray() : v.mid(dot + 1);
    bool fracOk = true;
    for (char c : frac) fracOk = fracOk && c >= '0' && c <= '9';
    if (!whole || !fracOk || *whole < 0 || *whole > 99) throw DataPacketError(msg("Incompatible datapacket version"));
    const QByteArray rest = frac.mid(3); // digits past the third still make a later version
    // "2.2" and "2.2000" both give 2200 and pass, while "2.2001" leaves "1" in rest and is refused
    // as later than 2.200.
    frac = frac.leftJustified(3, '0').left(3);
    const int version = int(*whole) * 1000 + frac.toInt();
    if (version > 2200 || (version == 2200 && rest.count('0') != rest.size()))
        throw DataPacketError(msg("Incompatible datapacket version"));
    // Guides this load only as far as the next UpdateVersion, which SaveToStream calls, so the
    // version read does not decide the one written.
    o_.version_ = version;

    // A name that breaks the naming rules is not taken: it goes back unescaped into packets.
    const Attr* name = findAttr(a, "datapacket");
    if (name && !name->value.trimmed().isEmpty()) {
        try {
            // SetPacketName throws before it assigns, so a refused name leaves the previous one in
            // place.
            o_.SetPacketName(QString::fromLatin1(name->value.toByteArray()));
        } catch (const DataPacketError&) {
        }
    }
    o_.databaseName_ = text(QByteArrayView(attrValue(a, "databasename")));
    o_.tableName_ = text(QByteArrayView(attrValue(a, "destination")));

    // All seven parts are required. The limit of 9999 only keeps the cast to int in range, and
    // QDate and QTime judge the real ranges below, so month 13 passes here and fails there.
    int parts[7];
    const char* names[7] = {"year", "month", "day", "hour", "min", "sec", "msec"};
    for (int i = 0; i < 7; ++i) {
        const auto p = attrInt(attrValue(a, names[i]));
        if (!p || *p < 0 || *p > 9999)
            throw DataPacketError(QStringLiteral("La fecha y hora del paquete de datos no es válida (%1).")
                                      .arg(QLatin1String(names[i])));
        parts[i] = int(*p);
    }
    const QDate d(parts[0], parts[1], parts[2]);
    const QTime t(parts[3], parts[4], parts[5], parts[6]);
    if (!d.isValid() || !t.isValid())
        throw DataPacketError(QStringLiteral("La fecha y hora del paquete de datos no es válida."));
    o_.moment_ = QDateTime(d, t);
}

void TXMLDataset::Reader::readSettings(qint64 from, qint64 to)
{
    format_ = datapacket::ValueFormat{}; // the defaults of a 2.2 packet without settings
    const qint64 s = findTag("<settings", from, to);
    if (s < 0) return;
    const qint64 end = tagEnd(s, to);
    if (end < 0) throw DataPacketError(QStringLiteral("El elemento settings del paquete de datos no está cerrado."));
    Attrs a;
    parseAttributes(span(s + 9, end), a);
    // Once a settings element exists, these must all be there with a value. longtimeformat is
    // demanded too, although it is not kept.
    static const char* const kRequired[] = {"currencydecimals", "currencyformat", "currencystring", "dateseparator",
                                            "decimalseparator", "listseparator", "longtimeformat", "negcurrformat",
                                            "shortdateformat", "shorttimeformat", "thousandseparator", "timeamstring",
                                            "timepmstring", "timeseparator", "twodigityearcenturywindow"};
    QHash<QByteArray, QByteArray> v;
    for (const char* r : kRequired) {
        const Attr* x = findAttr(a, r);
        if (!x || x->value.isEmpty()) throw DataPacketError(msg("Blank global value not accepted"));
        const QByteArray raw = datapacket::unescape(x->value, ignoreSemicolons_);
        // Tested again after unescaping, because the separators below are taken with at(0), which
        // needs at least one byte. A single space is accepted, as a thousands separator may be.
        if (raw.isEmpty()) throw DataPacketError(msg("Blank global value not accepted"));
        v.insert(r, raw);
    }
    auto integer = [&](const char* name) {
        const auto n = attrInt(v.value(name));
        if (!n || *n < -1000 || *n > 1000)
            throw DataPacketError(QStringLiteral("El valor de %1 en settings del paquete de datos no es un número.")
                                      .arg(QLatin1String(name)));
        return int(*n);
    };
    datapacket::ValueFormat f;
    f.currencyDecimals = integer("currencydecimals");
    f.currencyFormat = integer("currencyformat");
    f.currencyString = v.value("currencystring").trimmed();
    f.dateSeparator = v.value("dateseparator").at(0);
    f.decimalSeparator = v.value("decimalseparator").at(0);
    f.listSeparator = v.value("listseparator").at(0);
    f.negCurrFormat = integer("negcurrformat");
    f.shortDateFormat = v.value("shortdateformat");
    f.shortTimeFormat = v.value("shorttimeformat");
    f.thousandSeparator = v.value("thousandseparator").at(0);
    f.timeAM = v.value("timeamstring").trimmed();
    f.timePM = v.value("timepmstring").trimmed();
    f.timeSeparator = v.value("timeseparator").at(0);
    f.twoDigitYearWindow = integer("twodigityearcenturywindow");
    format_ = f;
    // These names become keyFields_, and with them storeRow updates matching rows instead of only
    // appending.
    if (const Attr* k = findAttr(a, "updatebyfieldnames"))
        o_.SetUpdateByFieldNames(windows1252::decode(datapacket::unescape(k->value, false)));
    // Settings without this attribute put the flag back to false. A packet with no settings
    // element leaves the owner's value alone.
    o_.fieldsByNumber_ = attrTrue(a, "fieldsbynumber", false);
}

// Works in two passes: it parses all the definitions first and only then replaces the fields of
// the set, so a malformed definition leaves the old fields as they were.
void TXMLDataset::Reader::readFieldDefs(qint64 from, qint64 to)
{
    const qint64 defs = findTag("<fielddefs", from, to);
    if (defs < 0) return;
    const qint64 defsTagEnd = tagEnd(defs, to);
    const qint64 defsClose = defsTagEnd < 0 ? -1 : f_.Find("</fielddefs>", defsTagEnd, to);
    if (defsClose < 0) throw DataPacketError(QStringLiteral("Falta la etiqueta de cierre </fielddefs> en el paquete de datos."));

    std::vector<db::FieldDef> fields;
    std::vector<XMLFieldAttributes> extra;
    Attrs a;
    for (qint64 at = defsTagEnd + 1;;) {
        const qint64 fd = findTag("<fielddef", at, defsClose);
        if (fd < 0) break;
        // Looks for "/>" and not ">", so a definition has to be self-closing.
        const qint64 end = f_.Find("/>", fd, defsClose);
        if (end < 0) throw DataPacketError(QStringLiteral("Una definición de campo del paquete de datos no está cerrada."));
        at = end + 2;
        if (int(fields.size()) >= kMaxFields)
            throw DataPacketError(QStringLiteral("El paquete de datos define más de %1 campos.").arg(kMaxFields));
        parseAttributes(span(fd + 9, end), a);
        XMLFieldAttributes x;
        x.name = trimmedText(text(attrValue(a, "name")));
        if (x.name.isEmpty()) throw DataPacketError(QStringLiteral("Una definición de campo del paquete de datos no tiene nombre."));
        x.datatype = attrValue(a, "datatype").trimmed();
        // An unknown type is read as string instead of failing the load.
        if (!datapacket::isTypeName(x.datatype)) x.datatype = "string";
        x.fieldkind = datapacket::normalizedKind(attrValue(a, "fieldkind").trimmed());
        const auto size = attrInt(attrValue(a, "fieldsize"));
        // Sizes that are missing, negative or absurd become 0, and display widths become -1, which
        // tells the Writer to use its default.
        x.fieldsize = size && *size > 0 && *size < 1000000 ? int(*size) : 0;
        x.editmask = text(attrValue(a, "editmask"));
        const auto width = attrInt(attrValue(a, "displaywidth"));
        x.displaywidth = width && *width >= 0 && *width < 100000 ? int(*width) : -1;
        x.visible = attrTrue(a, "visible", true);
        x.alignment = attrValue(a, "alignment").trimmed();
        x.importedconstraint = text(attrValue(a, "importedconstraint"));
        x.defaultexpression = text(attrValue(a, "defaultexpression"));
        x.customconstraint = text(attrValue(a, "customconstraint"));
        x.constrainterrormessage = text(attrValue(a, "constrainterrormessage"));
        x.displayformat = text(attrValue(a, "displayformat"));
        x.editformat = text(attrValue(a, "editformat"));
        x.minvalue = attrValue(a, "minvalue").trimmed();
        x.maxvalue = attrValue(a, "maxvalue").trimmed();
        x.precision = attrValue(a, "precision").trimmed();
        x.currency = attrTrue(a, "currency", false);

        db::FieldDef d;
        d.name = x.name;
        d.type = datapacket::typeFromName(x.datatype);
        // This must match the test in the Writer's fieldDef, which decides there whether the type
        // name read here can be written back.
        if (x.datatype == "fmtbcd" && x.fieldsize > Currency::kDecimals) d.type = FieldType::Numeric;
        if (d.type == FieldType::String) d.size = x.fieldsize;
        // In the BCD types fieldsize carries the number of decimals and not a length.
        if (isBcdType(x.datatype)) d.scale = x.fieldsize;
        d.required = attrTrue(a, "required", false);
        d.readOnly = attrTrue(a, "readonly", false);
        const Attr* label = findAttr(a, "displaylabel");
        d.label = label && !label->value.isEmpty() ? text(label->value) : QString();
        fields.push_back(d);
        extra.push_back(x);
    }

    // The packet's field definitions replace the set's.
    rs_.clearFields();
    o_.attributes_.clear();
    for (const auto& d : fields) rs_.addField(d);
    rs_.close();
    rs_.openEmpty();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (rs_.fieldIndex(fields[i].name) < 0)
            throw DataPacketError(QStringLiteral("Field name: ") + fields[i].name + QStringLiteral(" does not exist in the dataset"));
        // The upper-case key is the one FieldAttributes looks up, so the case used in the packet
        // does not matter.
        o_.attributes_.insert(fields[i].name.toUpper(), extra[i]);
    }
}

// Turns the name attribute into a field index. With fieldsByNumber_ the attribute is itself the
// index, counted from 0, and must be below fieldCount. Otherwise it is a name to look up, and an
// unknown one throws, so only good names reach the cache.
int TXMLDataset::Reader::fieldOf(QByteArrayView nameAttr) const
{
    if (o_.fieldsByNumber_) {
        const auto n = attrInt(nameAttr);
        if (!n || *n < 0 || *n >= rs_.fieldCount())
            throw DataPacketError(QStringLiteral("Field name: ") + shown(nameAttr) + QStringLiteral(" does not exist in the dataset"));
        return int(*n);
    }
    // The same few names come in every row.
    const auto hit = fieldByName_.constFind(nameAttr.toByteArray());
    if (hit != fieldByName_.constEnd()) return *hit;
    const QString name = text(nameAttr);
    const int i = rs_.fieldIndex(name);
    if (i < 0) throw DataPacketError(QStringLiteral("Field name: ") + name + QStringLiteral(" does not exist in the dataset"));
    fieldByName_.insert(nameAttr.toByteArray(), i);
    return i;
}

// Reads one field, whose second attribute is either "value", with the text inline, or "size", with
// the content as base64. Size -1 means null and 0 means empty. For example, size="4" with the
// content SG9sYQ== gives "Hola". readRows has already made sure that no other attribute name gets
// here.
QVariant TXMLDataset::Reader::fieldValue(int field, const Attr& second, qint64 contentFrom, qint64 contentTo) const
{
    const db::FieldDef& d = rs_.fieldDef(field);
    const bool isText = d.type == FieldType::String || d.type == FieldType::TextBlob || d.type == FieldType::Unknown;
    // The limit counts characters after decoding and applies only to String fields with a known
    // size.
    auto checkedText = [&](const QString& s) {
        if (d.type == FieldType::String && d.size > 0 && s.size() > d.size)
            throw DataPacketError(QStringLiteral("El texto de %1 no puede tener más de %2 caracteres.")
                                      .arg(d.displayLabel())
                                      .arg(d.size));
        return s;
    };
    if (second.name == "value") {
        if (isText) return checkedText(text(second.value));
        if (d.type == FieldType::BinaryBlob) return datapacket::unescape(second.value, ignoreSemicolons_);
        const auto v = datapacket::parseValue(second.value, d.type, format_);
        if (!v)
            throw DataPacketError(QStringLiteral("El valor «%1» del campo %2 del paquete de datos no es válido.")
                                      .arg(shown(second.value), d.displayLabel()));
        return *v;
    }
    // size
    const auto size = attrInt(second.value);
    if (!size || *size < -1)
        throw DataPacketError(QStringLiteral("El tamaño «%1» del campo %2 del paquete de datos no es válido.")
                                  .arg(shown(second.value), d.displayLabel()));
    if (*size == -1) return QVariant();
    QByteArray bytes;
    if (*size > 0) {
        qint64 b = contentFrom, e = contentTo;
        // A self-closed field has no content and comes with -1. A positive size then finds no
        // bytes and fails the check below.
        if (b >= 0) {
            const qint64 cdata = f_.Find("<![CDATA[", b, e);
            // The CDATA wrapper is optional; without it the whole content is decoded as base64.
            if (cdata >= 0) {
                b = cdata + 9;
                const qint64 close = f_.Find("]]>", b, e);
                if (close >= 0) e = close;
            }
            bytes = datapacket::fromBase64Lenient(span(b, e));
        }
        // The size counts the decoded bytes, as the Writer puts it, so a truncated block is
        // noticed here.
        if (bytes.size() != *size) throw DataPacketError(msg("Unexpected CDATA Size"));
    }
    if (d.type == FieldType::BinaryBlob) return bytes;
    if (isText) return checkedText(windows1252::decode(bytes));
    const auto v = datapacket::parseValue(bytes, d.type, format_);
    if (!v)
        throw DataPacketError(QStringLiteral("El valor «%1» del campo %2 del paquete de datos no es válido.")
                                  .arg(shown(bytes), d.displayLabel()));
    return *v;
}

void TXMLDataset::Reader::flush()
{
    if (pending_.isEmpty()) return;
    QList<QVariantList> rows;
    // The batch leaves pending_ before it is added. If appendRows throws, flushAfterFailure finds
    // the list empty and does not add the same rows a second time.
    rows.swap(pending_);
    rs_.appendRows(rows, db::RecordSet::RowStatus::Unchanged);
}

// Keeps the complete rows read before a failure; the first error is the one reported.
void TXMLDataset::Reader::flushAfterFailure()
{
    try {
        flush();
    } catch (...) {
    }
}

// Without key fields rows are gathered and added in batches of 1024. With keys each row is stored
// at once, because a later row of the same packet may match an earlier one and locate has to find
// it.
void TXMLDataset::Reader::storeRow(QVariantList& row, const QVector<bool>& set)
{
    if (o_.keyFields_.isEmpty()) {
        pending_.append(row);
        if (pending_.size() >= 1024) flush();
        return;
    }
    QVariantMap keys;
    for (const QString& k : o_.keyFields_) {
        const int i = rs_.fieldIndex(k);
        if (i < 0) throw DataPacketError(QStringLiteral("Field name: ") + k + QStringLiteral(" does not exist in the dataset"));
        // A key field that the row does not carry is searched for with an invalid, that is null,
        // value.
        keys.insert(k, row[i]);
    }
    if (!rs_.locate(keys)) {
        rs_.appendRows({row}, db::RecordSet::RowStatus::Unchanged);
        return;
    }
    db::RecordSet::HooksOff off(rs_);
    try {
        for (int i = 0; i < row.size(); ++i) {
            // Fields absent from the packet's row keep their current value. One sent with size -1
            // is marked in set, so it does clear the field.
            if (!set[i] || rs_.fieldDef(i).calculated) continue;
            const QVariant cur = rs_.value(i);
            // Two nulls count as equal, whether the variant is invalid or null. Equal values are
            // not assigned again.
            const bool same = (cur.isNull() || !cur.isValid()) ? (row[i].isNull() || !row[i].isValid()) : cur == row[i];
            if (!same) rs_.setValue(i, row[i]);
        }
        rs_.post();
    } catch (...) {
        // Drops the half-made edit so that the set is not left in the middle of a change, then
        // lets the error go on.
        rs_.cancel();
        throw;
    }
}

// Cuts the record data into rows and fields, checks the shape of each field tag, and passes values
// through fieldOf and fieldValue to storeRow. A bad row stops the load, but the complete rows
// before it stay in the set.
void TXMLDataset::Reader::readRows(qint64 from, qint64 to)
{
    const qint64 rec = findTag("<recorddata", from, to);
    if (rec < 0) return;
    const qint64 recTagEnd = tagEnd(rec, to);
    if (recTagEnd < 0) throw DataPacketError(QStringLiteral("El elemento recorddata del paquete de datos no está cerrado."));
    const qint64 recClose = f_.FindAtEnd("</recorddata>", recTagEnd + 1, to);
    if (recClose < 0)
        throw DataPacketError(QStringLiteral("Falta la etiqueta de cierre </recorddata> al final del paquete de datos."));
    Attrs a;
    parseAttributes(span(rec + 11, recTagEnd), a);
    const auto count = attrInt(attrValue(a, "count"));

    // Needed when the packet brought no definitions and the set was still closed.
    if (!rs_.isOpen()) rs_.openEmpty();
    const int nFields = rs_.fieldCount();
    int rows = 0;
    // Advances with each row read. Without key fields it can run ahead of the rows in the set,
    // which arrive in batches.
    o_.recordCount_ = 0;
    try {
        for (qint64 at = recTagEnd + 1;;) {
            const qint64 r = f_.Find("<row>", at, recClose);
            if (r < 0) break;
            const qint64 rowEnd = f_.Find("</row>", r + 5, recClose);
            if (rowEnd < 0) throw DataPacketError(QStringLiteral("Una fila del paquete de datos no está cerrada con </row>."));
            at = rowEnd + 6;
            QVariantList row;
            row.resize(nFields);
            // Remembers which fields the row really had, since a null in row alone could mean
            // either sent as null or not sent.
            QVector<bool> set(nFields, false);
            for (qint64 p = r + 5;;) {
                const qint64 fe = findTag("<field", p, rowEnd);
                if (fe < 0) break;
                const qint64 end = tagEnd(fe, rowEnd);
                if (end < 0) throw DataPacketError(QStringLiteral("Un campo del paquete de datos no está cerrado."));
                // The slash is left out of the span, and a self-closed field keeps -1 as its
                // content range.
                const bool selfClosed = t_[end - 1] == '/';
                parseAttributes(span(fe + 6, selfClosed ? end - 1 : end), a);
                qint64 contentFrom = -1, contentTo = -1;
                p = end + 1;
                if (!selfClosed) {
                    const qint64 close = f_.Find("</field>", end + 1, rowEnd);
                    if (close < 0) throw DataPacketError(QStringLiteral("Falta </field> en una fila del paquete de datos."));
                    contentFrom = end + 1;
                    contentTo = close;
                    p = close + 8;
                }
                // Exactly two attributes are accepted, and their order counts: "name" first, then
                // "value" or "size".
                if (a.size() != 2) throw DataPacketError(msg("Invalid parameter count"));
                if (a[0].name != "name") throw DataPacketError(msg("Unexpected parameter(s)"));
                if (a[1].name == "datapos") throw DataPacketError(msg("Invalid Datapos"));
                if (a[1].name != "value" && a[1].name != "size") throw DataPacketError(msg("Unexpected parameter(s)"));
                const int field = fieldOf(a[0].value);
                row[field] = fieldValue(field, a[1], contentFrom, contentTo);
                set[field] = true;
            }
            storeRow(row, set);
            ++rows;
            o_.recordCount_ = rows;
            o_.Yield();
            // Yield may have run event handlers, and one of them can take the data set away
            // through SetDataSet, so this is tested before going on.
            if (!o_.dataSet_) throw DataPacketError(msg("Dataset not assigned"));
        }
        flush();
    } catch (const db::Refused& e) {
        flushAfterFailure();
        // Database errors met while storing rows go out as DataPacketError with the same message,
        // after the pending rows have been saved.
        throw DataPacketError(e.message());
    } catch (const db::Error& e) {
        flushAfterFailure();
        throw DataPacketError(e.message());
    } catch (...) {
        flushAfterFailure();
        throw;
    }
    // A count that is missing, unreadable or below 1 is not compared. When it does not match, the
    // rows are already in the set and stay there.
    if (count && *count >= 1 && *count != rows) throw DataPacketError(msg("Incorrect Record Count Received"));
}

// ---------------------------------------------------------------------------------------
// Writing

class TXMLDataset::Writer {
public:
    // The output goes to the memory stream when there is one, and the device is used only when
    // memory is null.
    Writer(TXMLDataset& owner, db::RecordSet& set, TXMLStringStream* memory, QIODevice* device)
        : o_(owner), rs_(set), memory_(memory), device_(device)
    {
    }
    void run();
    void finish();

private:
    void put(QByteArrayView bytes);
    void fieldDef(int i);
    void field(int row, int i);
    QByteArray nameOf(int i) const;

    TXMLDataset& o_;
    db::RecordSet& rs_;
    TXMLStringStream* memory_;
    QIODevice* device_;
    // Bytes waiting for the device, sent once they reach 64 KiB. Not used when writing to memory.
    QByteArray chunk_;
    QList<QByteArray> names_; // escaped names, computed once per save
};

void TXMLDataset::Writer::put(QByteArrayView bytes)
{
    if (memory_) {
        memory_->Write(bytes);
        return;
    }
    chunk_.append(bytes);
    if (chunk_.size() >= 64 * 1024) finish();
}

// Sends what is buffered. put calls it when the buffer fills, and run must call it at the end or
// the last bytes would be lost. A short write counts as a failure.
void TXMLDataset::Writer::finish()
{
    if (memory_ || chunk_.isEmpty()) return;
    if (device_->write(chunk_) != chunk_.size())
        throw DataPacketError(QStringLiteral("No se ha podido escribir el paquete de datos: %1").arg(device_->errorString()));
    chunk_.clear();
}

// Gives the escaped name or, with fieldsByNumber_, the index that fieldOf will expect. While run
// fills names_, the index asked for equals its size, so the name is worked out; later calls take
// it from the list.
QByteArray TXMLDataset::Writer::nameOf(int i) const
{
    if (i < names_.size()) return names_[i];
    if (o_.fieldsByNumber_) return QByteArray::number(i);
    const db::FieldDef& d = rs_.fieldDef(i);
    QString name = d.name;
    // Gives back the spelling of the packet: a field CODIGO that was read as "Codigo" is written
    // as "Codigo".
    if (const XMLFieldAttributes* x = o_.FieldAttributes(d.name); x && x->name.toUpper() == d.name) name = x->name;
    return datapacket::escape(encodeOrFail(name, QStringLiteral("El nombre del campo %1").arg(name)), !o_.ignoreSemicolons_);
}

// Writes one definition by joining the set's field with the attributes kept from the packet, if it
// came from one. Where nothing was kept, defaults take their place.
void TXMLDataset::Writer::fieldDef(int i)
{
    const db::FieldDef& d = rs_.fieldDef(i);
    const XMLFieldAttributes* x = o_.FieldAttributes(d.name);
    const bool semi = !o_.ignoreSemicolons_;
    auto esc = [&](const QString& s) {
        return datapacket::escape(encodeOrFail(s, QStringLiteral("La definición del campo %1").arg(d.name)), semi);
    };
    QByteArray type = datapacket::nameOfType(d.type);
    if (x && !x->datatype.isEmpty()) {
        // The type name that was read is kept only if it still stands for the field's present
        // type. Otherwise the name derived from the FieldType is written.
        FieldType kept = datapacket::typeFromName(x->datatype);
        if (x->datatype == "fmtbcd" && x->fieldsize > Currency::kDecimals) kept = FieldType::Numeric;
        if (kept == d.type) type = x->datatype;
    }
    int size = 0;
    // The same attribute holds the length of a string, the decimals of a BCD type or, for other
    // types, the number that was read.
    if (d.type == FieldType::String) size = d.size;
    else if (isBcdType(type)) size = d.scale;
    else if (x) size = x->fieldsize;
    // A calculated field is written as such even if the packet gave it another kind.
    const QByteArray kind = d.calculated ? QByteArray("calculated") : (x ? x->fieldkind : QByteArray("data"));
    const QByteArray alignment = x && !x->alignment.isEmpty() ? x->alignment
                                                               : QByteArray(rightAligned(d.type) ? "rightjustify" : "leftjustify");
    auto b = [](bool v) { return v ? QByteArray("true") : QByteArray("false"); };
    QByteArray line = "<fielddef name=\"" + nameOf(i) + "\" fieldkind=\"" + kind + "\" datatype=\"" + type
        + "\" fieldsize=\"" + QByteArray::number(size) + "\" displaylabel=\"" + esc(d.displayLabel())
        + "\" editmask=\"" + esc(x ? x->editmask : QString()) + "\" displaywidth=\""
        + QByteArray::number(x && x->displaywidth >= 0 ? x->displaywidth : defaultDisplayWidth(d)) + "\" fieldindex=\""
        + QByteArray::number(i) + "\" visible=\"" + b(x ? x->visible : true) + "\" required=\"" + b(d.required)
        + "\" readonly=\"" + b(d.readOnly) + "\" alignment=\"" + alignment + "\" importedconstraint=\""
        + esc(x ? x->importedconstraint : QString()) + "\" defaultexpression=\"" + esc(x ? x->defaultexpression : QString())
        + "\"";
    if (x && !x->customconstraint.isEmpty()) line += " customconstraint=\"" + esc(x->customconstraint) + "\"";
    if (x && !x->constrainterrormessage.isEmpty())
        line += " constrainterrormessage=\"" + esc(x->constrainterrormessage) + "\"";
    const bool aggregate = kind == "aggregate";
    // Display formats are written for numbers, dates and aggregates, but edit formats only for
    // numbers that are not aggregates.
    if (isNumericType(type) || isDateTimeType(type) || aggregate) {
        if (x && !x->displayformat.isEmpty()) line += " displayformat=\"" + esc(x->displayformat) + "\"";
        if (isNumericType(type) && !aggregate && x && !x->editformat.isEmpty())
            line += " editformat=\"" + esc(x->editformat) + "\"";
    }
    const bool isCurrency = x ? x->currency : type == "currency";
    if (isFloatType(type) && !aggregate) {
        line += " minvalue=\"" + (x && !x->minvalue.isEmpty() ? x->minvalue : QByteArray("0")) + "\" maxvalue=\""
            + (x && !x->maxvalue.isEmpty() ? x->maxvalue : QByteArray("0")) + "\"";
    }
    if (isFloatType(type) || isBcdType(type) || aggregate) {
        // Without a kept precision, BCD types get 18 and the others 15.
        line += " precision=\"" + (x && !x->precision.isEmpty() ? x->precision : QByteArray(isBcdType(type) ? "18" : "15"))
            + "\" currency=\"" + b(isCurrency) + "\"";
    }
    line += "/>\r\n";
    put(line);
}

// Writes one value in the forms fieldValue reads. Null becomes size="-1", whereas an empty string
// becomes value="" or size="0", so the two stay distinct.
void TXMLDataset::Writer::field(int row, int i)
{
    const db::FieldDef& d = rs_.fieldDef(i);
    const QVariant v = rs_.valueAt(row, i);
    QByteArray out = "<field name=\"" + nameOf(i) + "\" ";
    if (!v.isValid() || v.isNull()) {
        put(out + "size=\"-1\"/>\r\n");
        return;
    }
    const bool isText = d.type == FieldType::String || d.type == FieldType::Unknown;
    QByteArray bytes;
    bool block = false;
    if (isText || d.type == FieldType::TextBlob) {
        bytes = encodeOrFail(v.toString(), QStringLiteral("El valor del campo %1").arg(d.displayLabel()));
        // Trimmed before the size is written, so that the count matches the bytes that follow.
        if (o_.trimStrings_) bytes = rightTrimmed(bytes);
        block = d.type == FieldType::TextBlob || o_.stringFieldOption_ == sfAsCDATA;
        if (!block) {
            put(out + "value=\"" + datapacket::escape(bytes, !o_.ignoreSemicolons_) + "\"/>\r\n");
            return;
        }
    } else if (d.type == FieldType::BinaryBlob) {
        bytes = v.toByteArray();
        block = true;
    }
    if (!block) {
        put(out + "value=\"" + datapacket::formatValue(v, d.type) + "\"/>\r\n");
        return;
    }
    // Counts the raw bytes, not the longer base64 text.
    put(out + "size=\"" + QByteArray::number(bytes.size()) + "\">\r\n");
    if (!bytes.isEmpty()) put("<![CDATA[\r\n" + datapacket::toBase64Lines(bytes) + "\r\n]]>\r\n");
    put("</field>\r\n");
}

void TXMLDataset::Writer::run()
{
    // A copy, so that a handler run by Yield cannot change the options between the metadata and
    // the parts it announces.
    const TXMLDatasetOptions opts = o_.options_;
    QByteArray decl = "<?xml version=\"" + o_.xmlVersion_.toLatin1() + "\"";
    if (*encodingName(o_.encoding_)) decl += QByteArray(" encoding=\"") + encodingName(o_.encoding_) + "\"";
    decl += " standalone=\"yes\"?>\r\n";
    put(decl);

    // The packet carries the time of this save, which replaces the one a previous load had left.
    o_.moment_ = reloj::ahora();
    const QDate day = o_.moment_.date();
    const QTime time = o_.moment_.time();
    const QByteArray table = o_.isTable_ ? datapacket::escape(encodeOrFail(o_.tableName_, QStringLiteral("El nombre de la tabla")),
                                                              !o_.ignoreSemicolons_)
                                         : QByteArray();
    put("<datapacket version=\"" + o_.PacketVersion().toLatin1() + "\" datapacket=\"" + o_.packetName_.toLatin1()
        + "\" destination=\"" + table + "\" databasename=\"\" tabletype=\"\" day=\"" + QByteArray::number(day.day())
        + "\" month=\"" + QByteArray::number(day.month()) + "\" year=\"" + QByteArray::number(day.year()) + "\" hour=\""
        + QByteArray::number(time.hour()) + "\" min=\"" + QByteArray::number(time.minute()) + "\" sec=\""
        + QByteArray::number(time.second()) + "\" msec=\"" + QByteArray::number(time.msec()) + "\">\r\n");

    auto yn = [&](unsigned flag) { return (opts & flag) ? QByteArray("yes") : QByteArray("no"); };
    put("<metadata fielddefs=\"" + yn(doHasFieldDefs) + "\" indexdefs=\"" + yn(doHasIndexDefs) + "\" recorddata=\""
        + yn(doHasRecordData) + "\" changes=\"" + yn(doHasChanges) + "\">\r\n");
    const int fields = rs_.fieldCount();
    // Must be emptied before the loop, because nameOf answers from the list for the indexes it
    // already holds.
    names_.clear();
    for (int i = 0; i < fields; ++i) names_.append(nameOf(i));
    if (opts & doHasFieldDefs) {
        if (fields > kMaxFields)
            throw DataPacketError(QStringLiteral("El conjunto de datos tiene más de %1 campos.").arg(kMaxFields));
        put("<fielddefs count=\"" + QByteArray::number(fields) + "\">\r\n");
        for (int i = 0; i < fields; ++i) fieldDef(i);
        put("</fielddefs>\r\n");
    }
    put("</metadata>\r\n");
    if (opts & doHasRecordData) {
        // The count goes out before the rows, which is why SaveToStream fetches them all first.
        const int rows = rs_.rowCount();
        put("<recorddata count=\"" + QByteArray::number(rows) + "\">\r\n");
        for (int r = 0; r < rows; ++r) {
            put("<row>\r\n");
            for (int i = 0; i < fields; ++i) field(r, i);
            put("</row>\r\n");
            o_.Yield();
            if (!o_.dataSet_) throw DataPacketError(msg("Dataset not assigned"));
        }
        put("</recorddata>\r\n");
    }
    put("</datapacket>");
    finish();
}

// ---------------------------------------------------------------------------------------

TXMLDataset::TXMLDataset(QObject* owner)
    : QObject(owner), file_(std::make_unique<TXMLFile>())
{
}

// Defaulted here, where TXMLFile is a complete type, as its unique_ptr needs in order to delete
// it.
TXMLDataset::~TXMLDataset() = default;

void TXMLDataset::SetDataSet(db::RecordSet* dataSet)
{
    // The kept attributes describe the fields of the previous set, so they are dropped only when
    // the set changes. The two table flags below are reset on every call and have to be set after
    // this one.
    if (dataSet != dataSet_) attributes_.clear();
    dataSet_ = dataSet;
    isTable_ = false;
    indexSupport_ = false;
}

// Lower-cases the name and accepts it only if it begins with a-z, ends in a letter or digit and
// has otherwise only letters, digits, "-" and "_". "Ventas-2" becomes "ventas-2", while "2ventas"
// and "ventas_" are refused. A blank name restores the default.
void TXMLDataset::SetPacketName(const QString& name)
{
    const QString n = trimmedText(name).toLower();
    if (n.isEmpty()) {
        packetName_ = QStringLiteral("datapacket");
        return;
    }
    auto letter = [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); };
    auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (!letter(n.front())) throw DataPacketError(msg("Invalid DataPacket name --First char must be alphabetical"));
    if (!letter(n.back()) && !digit(n.back()))
        throw DataPacketError(msg("Invalid DataPacket name --Last char must be alphanumeric"));
    for (QChar c : n)
        if (!letter(c) && !digit(c) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            throw DataPacketError(msg("Invalid DataPacket name"));
    packetName_ = n;
}

void TXMLDataset::SetStorageFormat(TStorageFormat f)
{
    storageFormat_ = f;
    UpdateVersion();
}

void TXMLDataset::SetStringFieldOption(TStringFieldOption o)
{
    stringFieldOption_ = o;
    UpdateVersion();
}

// Derives the version from the two options: 2200 for zip, 2000 for strings as CDATA and 2100
// otherwise. Zip also forces strings back to plain values, so a CDATA choice made under it does
// not last.
void TXMLDataset::UpdateVersion()
{
    if (storageFormat_ == sfAsZip) {
        version_ = 2200;
        stringFieldOption_ = sfAsString;
        if (ramSaveDeltaKB_ == 0) ramSaveDeltaKB_ = 1024;
    } else {
        version_ = stringFieldOption_ == sfAsCDATA ? 2000 : 2100;
    }
}

QString TXMLDataset::PacketVersion() const
{
    // Padding to three digits keeps the value the same when read back: 2100 gives "2.100", and
    // 2005 would give "2.005", not "2.5".
    return QStringLiteral("%1.%2").arg(version_ / 1000).arg(version_ % 1000, 3, 10, QLatin1Char('0'));
}

// Splits a list separated by semicolons into keyFields_, leaving out blanks: " CODIGO ; SERIE ; "
// gives CODIGO and SERIE. An empty list leaves no keys, and rows are then simply appended.
void TXMLDataset::SetUpdateByFieldNames(const QString& names)
{
    QString n = trimmedText(names);
    if (n.endsWith(QLatin1Char(';'))) n.chop(1);
    n = trimmedText(n);
    if (n == updateByFieldNames_) return;
    updateByFieldNames_ = n;
    keyFields_.clear();
    for (const QString& part : n.split(QLatin1Char(';'))) {
        const QString k = trimmedText(part);
        if (!k.isEmpty()) keyFields_.append(k);
    }
}

// Returns null for a field with no kept attributes. The pointer is into attributes_, so a load
// with field definitions or a change of set ends its life.
const XMLFieldAttributes* TXMLDataset::FieldAttributes(const QString& field) const
{
    const auto it = attributes_.constFind(field.toUpper());
    return it == attributes_.constEnd() ? nullptr : &*it;
}

// Lets the application handle events during a long load or save. Handlers may call back into this
// object, so callers must check dataSet_ again afterwards. Does nothing when switched off or when
// there is no application object.
void TXMLDataset::Yield()
{
    if (!callProcessMessages_ || !QCoreApplication::instance()) return;
    if (!clock_.isValid()) clock_.start();
    const qint64 now = clock_.elapsed();
    // Often enough to keep the window responsive, rarely enough to cost nothing.
    if (now - lastYield_ < 40) return;
    lastYield_ = now;
    QCoreApplication::processEvents();
}

namespace {
struct BusyGuard {
    explicit BusyGuard(bool& b) : b_(b)
    {
        // Throwing from the constructor means the destructor does not run, so the flag of the
        // operation already under way stays set.
        if (b_) throw DataPacketError(QStringLiteral("El paquete de datos ya se está leyendo o escribiendo."));
        b_ = true;
    }
    ~BusyGuard() { b_ = false; }
    bool& b_;
};
} // namespace

// Opens a closed set for saving. One with a query needs an open connection; one without is opened
// empty and must have fields, which gives a packet of definitions with no rows. When the query
// fails or there are no fields, the set is closed again before the error goes out.
void TXMLDataset::OpenForSave(db::RecordSet& rs)
{
    const QString cannot = QStringLiteral("No se puede abrir el conjunto de datos para escribir el paquete de datos");
    if (!rs.selectSql().isEmpty()) {
        if (!connection_ || !connection_->isOpen())
            throw DataPacketError(cannot + QStringLiteral(": no tiene conexión con la base de datos."));
        try {
            rs.open(*connection_);
        } catch (const db::Error& e) {
            rs.close();
            throw DataPacketError(cannot + QStringLiteral(":\r\n") + e.message());
        }
        return;
    }
    rs.openEmpty();
    if (rs.fieldCount() == 0) {
        rs.close();
        throw DataPacketError(cannot + QStringLiteral(": no tiene ni campos ni consulta."));
    }
}

void TXMLDataset::SaveToStream(QIODevice* stream)
{
    if (!dataSet_) throw DataPacketError(msg("Dataset not assigned"));
    if (!stream) throw DataPacketError(msg("Stream not assigned"));
    if (storageFormat_ == sfAsZip) throw DataPacketError(msg("Zip Compression Not Available. Will be saved AsText"));
    BusyGuard busy(busy_);
    UpdateVersion();
    db::RecordSet& rs = *dataSet_;
    const bool wasOpen = rs.isOpen();
    const int current = rs.currentRow();
    // Changes the owner's options for good, not just for this save: index definitions are dropped
    // unless the set is a table with index support.
    if (!indexSupport_ || !isTable_) options_ &= ~unsigned(doHasIndexDefs);
    options_ |= doStandAlone;
    if (!wasOpen) OpenForSave(rs);
    // Event handlers may destroy the set during the save. The QPointer then turns null and restore
    // has nothing to put back.
    QPointer<db::RecordSet> guard(&rs);
    auto restore = [&]() {
        if (!guard) return;
        // A set opened for the save is closed again. One that was open gets its cursor back if the
        // save moved it and the row still exists.
        if (!wasOpen) rs.close();
        else if (current >= 0 && current < rs.rowCount() && rs.currentRow() != current) rs.moveTo(current);
    };
    try {
        rs.fetchAll();
        // With a memory buffer the stream receives the packet only once it is complete, so an
        // error midway writes nothing to it. Otherwise pieces go out as they are made, and a
        // failure can leave part of a packet there.
        if (ramSaveDeltaKB_ > 0) {
            TXMLStringStream memory(ramSaveDeltaKB_);
            Writer w(*this, rs, &memory, nullptr);
            w.run();
            if (stream->write(memory.Memory(), memory.Size()) != memory.Size())
                throw DataPacketError(QStringLiteral("No se ha podido escribir el paquete de datos: %1").arg(stream->errorString()));
        } else {
            Writer w(*this, rs, nullptr, stream);
            w.run();
        }
    } catch (const db::Error& e) {
        restore();
        throw DataPacketError(e.message());
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TXMLDataset::SaveToFile(const QString& fileName)
{
    if (!dataSet_) throw DataPacketError(msg("Dataset not assigned"));
    // QSaveFile writes to a temporary file and replaces the target only on commit. If SaveToStream
    // throws, commit is not reached and an existing file keeps its contents.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        if (QFileInfo::exists(fileName)) throw DataPacketError(msg("Unable to Delete the file"));
        throw DataPacketError(QStringLiteral("No se puede crear el archivo %1: %2").arg(fileName, out.errorString()));
    }
    SaveToStream(&out);
    if (!out.commit()) {
        if (QFileInfo::exists(fileName)) throw DataPacketError(msg("Unable to Delete the file"));
        throw DataPacketError(QStringLiteral("No se puede guardar el archivo %1: %2").arg(fileName, out.errorString()));
    }
}

// Runs the Reader on the text in file_. The caller must already have checked dataSet_, taken the
// BusyGuard and filled file_. The text is released on success and on failure alike.
void TXMLDataset::Load()
{
    db::RecordSet& rs = *dataSet_;
    try {
        Reader r(*this, rs, *file_);
        r.run();
    } catch (...) {
        // An error while clearing is swallowed so that the one from the Reader is what the caller
        // sees.
        try {
            file_->Clear();
        } catch (...) {
        }
        throw;
    }
    file_->Clear();
}

void TXMLDataset::LoadFromStream(QIODevice* stream)
{
    if (!dataSet_) throw DataPacketError(msg("Dataset not assigned"));
    if (!stream) throw DataPacketError(msg("Stream not assigned"));
    BusyGuard busy(busy_);
    QByteArray text;
    while (!stream->atEnd() || stream->bytesAvailable() > 0) {
        const QByteArray chunk = stream->read(1024 * 1024);
        // An empty read ends the loop, so a device that has nothing ready is not waited for.
        if (chunk.isEmpty()) break;
        // Tested before appending, so the buffer does not grow past the limit.
        if (text.size() + chunk.size() > maxPacketBytes_)
            throw DataPacketError(QStringLiteral("El paquete de datos supera el tamaño máximo admitido (%1 bytes).").arg(maxPacketBytes_));
        text += chunk;
    }
    file_->SetText(text);
    Load();
}

void TXMLDataset::LoadFromFile(const QString& fileName)
{
    if (!dataSet_) throw DataPacketError(msg("Dataset not assigned"));
    if (!QFileInfo::exists(fileName)) throw DataPacketError(msg("File does not exist"));
    BusyGuard busy(busy_);
    file_->MapFile(fileName, maxPacketBytes_);
    Load();
}

QString TXMLDataset::Text() const
{
    return windows1252::decode(file_->Data(), file_->Size());
}

void TXMLDataset::SetText(const QString& text)
{
    const QString t = trimmedText(text);
    if (t.isEmpty()) throw DataPacketError(msg("Blank strings not accepted"));
    if (!dataSet_) throw DataPacketError(msg("Dataset not assigned"));
    // Characters can be compared with a limit in bytes because Windows-1252 uses one byte for
    // each.
    if (t.size() > maxPacketBytes_)
        throw DataPacketError(QStringLiteral("El paquete de datos supera el tamaño máximo admitido (%1 bytes).").arg(maxPacketBytes_));
    BusyGuard busy(busy_);
    file_->SetText(encodeOrFail(t, QStringLiteral("El texto del paquete de datos")));
    Load();
}

void TXMLDataset::Clear()
{
    // Releases only the packet text. The set, its rows and the kept field attributes are
    // untouched.
    file_->Clear();
}
