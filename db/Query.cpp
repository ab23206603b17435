/*
 * Runs one SQL statement with named parameters on Firebird and converts values between Qt types
 * and the engine's message buffers. The constructor turns each :NAME into a '?', prepares the
 * statement and lays out the output buffer; bind() stores values by name, execute() writes them
 * into an input buffer, and next() brings a row into the output buffer. A Field holds no value of
 * its own: it decodes the query's output buffer at the moment it is asked, so it needs a current
 * row and follows the query to the next one. The transaction keeps track of its queries and tells
 * them when it ends or is destroyed, since a cursor belongs to it.
 */
#include "db/Query.h"

#include <QRegularExpression>
#include <cstring>

#include "db/Connection.h"
#include "db/Fb.h"
#include "db/Transaction.h"

namespace db {

using namespace Firebird;

namespace {

constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;

// Indexed by the number of decimals: kPow10[2] is 100. The last entry, 10 to the 18th, is the
// largest power of ten a qint64 holds.
const qint64 kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL,
                         100000000LL, 1000000000LL, 10000000000LL, 100000000000LL,
                         1000000000000LL, 10000000000000LL, 100000000000000LL,
                         1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                         1000000000000000000LL};

// One output column as the engine describes it. The lowest bit of type only tells whether the
// column is nullable, so it is masked off before comparing; scale is zero or negative (-2 for two
// decimals); offset and nullOffset are positions in the output buffer.
struct Column {
    QString name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    bool nullable = true;
};

QDate isoBaseDate() { return QDate(1858, 11, 17); } // ISC_DATE day zero

ISC_DATE encodeDate(const QDate& d) { return static_cast<ISC_DATE>(isoBaseDate().daysTo(d)); }
QDate decodeDate(ISC_DATE v) { return isoBaseDate().addDays(v); }
// ISC_TIME counts ten-thousandths of a second, hence the factor of ten over milliseconds:
// 00:00:01.500 is 1500 ms and is stored as 15000. Decoding divides by ten and drops the last
// digit.
ISC_TIME encodeTime(const QTime& t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }
QTime decodeTime(ISC_TIME v) { return QTime::fromMSecsSinceStartOfDay(static_cast<int>(v / 10)); }

} // namespace

// Copies the SQL, putting '?' where a :name stands and appending the name in upper case to names,
// which may be null. A name used twice is appended twice, because the engine numbers the marks by
// position. Quoted text and comments are copied untouched: A = :id AND B = ':x' becomes A = ? AND
// B = ':x', with the single name ID.
QString rewriteNamedParameters(const QString& sql, QStringList* names)
{
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int start = i++;
            while (i < n) {
                if (sql[i] == c) {
                    // A doubled quote is a quote character inside the literal and does not end it,
                    // as in 'it''s :x'. A literal that is never closed runs to the end of the
                    // text.
                    if (i + 1 < n && sql[i + 1] == c) { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            out += QStringView(sql).mid(start, i - start);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int start = i;
            while (i < n && sql[i] != QLatin1Char('\n')) ++i;
            out += QStringView(sql).mid(start, i - start);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int start = i;
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(start, i - start);
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            // Only a letter or an underscore after the colon starts a name, so a lone colon or
            // ":1" is left as it is. Digits and '$' are accepted from the second character on.
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$'))) ++j;
            if (names) names->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The engine's side of a query: the statement, its cursor, and the descriptions and buffers of its
// input and output. It owns these interfaces and releases them, but only points to the
// transaction, which becomes null when the transaction is destroyed first.
struct Query::Impl {
    Transaction* tra = nullptr;
    IStatement* stmt = nullptr;
    IResultSet* cursor = nullptr;
    unsigned stmtType = 0;
    QStringList paramOrder;          // one entry per '?'
    QHash<QString, Value> values;    // by upper-case name
    IMessageMetadata* inMetaPrepared = nullptr;
    IMessageMetadata* inMeta = nullptr;     // built for the bound value kinds
    QList<int> inKinds;                     // variant indexes the current inMeta was built for
    std::vector<unsigned char> inBuf;
    IMessageMetadata* outMeta = nullptr;
    std::vector<unsigned char> outBuf;
    std::vector<Column> cols;
    QHash<QString, int> colIndex;
    bool singletonPending = false;   // RETURNING / procedure row waiting for next()
    bool rowValid = false;
    qint64 affected = -1;

    ~Impl() { release(); }

    void release()
    {
        // The cursor goes first because it was opened from the statement freed below.
        closeCursor();
        if (inMeta) { inMeta->release(); inMeta = nullptr; }
        if (inMetaPrepared) { inMetaPrepared->release(); inMetaPrepared = nullptr; }
        if (outMeta) { outMeta->release(); outMeta = nullptr; }
        if (stmt) {
            fb::Status st;
            stmt->free(&st);
            // A successful free() also gives up the reference; release() is for the failed case
            // alone, otherwise the object would be released twice. closeCursor() follows the same
            // rule.
            if (st.failed()) stmt->release();
            stmt = nullptr;
        }
    }

    void closeCursor()
    {
        if (cursor) {
            fb::Status st;
            cursor->close(&st);
            if (st.failed()) cursor->release();
            cursor = nullptr;
        }
        // The row state is reset even when there was no cursor, so a RETURNING row left unread
        // cannot be taken for the result of a later execution.
        singletonPending = false;
        rowValid = false;
    }

    // Creates a new blob in the query's transaction and returns its id, which is what the message
    // carries in place of the bytes. The data goes in pieces of at most 32768 bytes, because a
    // segment's length is a 16-bit number: 70000 bytes are sent as 32768, 32768 and 4464. Empty
    // data gives a blob with no segments.
    ISC_QUAD writeBlob(const QByteArray& bytes)
    {
        fb::Status st;
        ISC_QUAD id{};
        IBlob* blob = tra->connection().handle()->createBlob(&st, tra->handle(), &id, 0, nullptr);
        st.check();
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const unsigned chunk = static_cast<unsigned>(std::min<qsizetype>(left, 32768));
            blob->putSegment(&st, chunk, p);
            if (st.failed()) { blob->cancel(&st); st.clear(); blob->release(); throw fb::errorFrom(st.get(), nullptr); }
            p += chunk;
            left -= chunk;
        }
        blob->close(&st);
        st.check();
        return id;
    }

    QByteArray readBlob(const ISC_QUAD& id) const
    {
        fb::Status st;
        ISC_QUAD bid = id;
        IBlob* blob = tra->connection().handle()->openBlob(&st, tra->handle(), &bid, 0, nullptr);
        st.check();
        QByteArray out;
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&st, sizeof buf, buf, &got);
            // RESULT_SEGMENT means the segment was longer than the buffer and the rest comes with
            // the next call, so both results add what was received. Any other result, end of data
            // or error, leaves the loop, and the status tells the two apart.
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) {
                out.append(buf, static_cast<int>(got));
                continue;
            }
            break;
        }
        const bool failed = st.failed();
        // The error is copied before the status is cleared for close(), and thrown only after the
        // blob has been closed, so a failed read leaves no open blob behind.
        Error err = failed ? fb::errorFrom(st.get(), nullptr) : Error(QString());
        st.clear();
        blob->close(&st);
        if (st.failed()) blob->release();
        if (failed) throw err;
        return out;
    }

    void buildInput();
    void describeOutput();
};

Query::Query(Transaction& transaction, const QString& sql) : d(std::make_unique<Impl>()), sql_(sql)
{
    d->tra = &transaction;
    // paramOrder gets one name per '?', in order, which is how buildInput() later knows the value
    // for each position.
    const QString rewritten = rewriteNamedParameters(sql, &d->paramOrder);
    const QByteArray text = rewritten.toUtf8();
    fb::Status st;
    ITransaction* handle = transaction.handle(); // throws once the connection is closed
    d->stmt = transaction.connection().handle()->prepare(&st, handle, static_cast<unsigned>(text.size()),
                                                         text.constData(),
                                                         static_cast<unsigned>(transaction.connection().params().dialect),
                                                         IStatement::PREPARE_PREFETCH_METADATA);
    if (st.failed()) {
        Error e = fb::errorFrom(st.get(), nullptr);
        d->stmt = nullptr;
        throw e;
    }
    d->stmtType = d->stmt->getType(&st);
    d->inMetaPrepared = d->stmt->getInputMetadata(&st);
    st.check();
    d->describeOutput();
    // Tracked only once built: a constructor that throws leaves nothing behind in the transaction.
    transaction.attachQuery(this);
}

Query::~Query()
{
    // Null when the transaction went first, and then there is nothing to detach from. The
    // statement itself is freed afterwards, when Impl is destroyed.
    if (d->tra)
        d->tra->detachQuery(this);
}

void Query::transactionEnding()
{
    // A cursor cannot outlive its transaction, but the prepared statement and the bound values
    // stay, so the query can be executed again.
    d->closeCursor();
}

Transaction* Query::transaction() const
{
    return d->tra;
}

// The transaction is being destroyed: forget it, so this query neither runs on it nor detaches
// from it later.
void Query::transactionGone()
{
    d->closeCursor();
    d->tra = nullptr;
}

// Reads the description of the result columns once, after preparing, and sizes the row buffer to
// match. Every row is fetched into that same buffer, so a row's raw data lasts until the next
// fetch.
void Query::Impl::describeOutput()
{
    fb::Status st;
    outMeta = stmt->getOutputMetadata(&st);
    st.check();
    const unsigned count = outMeta->getCount(&st);
    cols.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        Column& c = cols[i];
        const char* alias = outMeta->getAlias(&st, i);
        c.name = QString::fromUtf8(alias && *alias ? alias : outMeta->getField(&st, i));
        c.type = outMeta->getType(&st, i);
        c.subType = outMeta->getSubType(&st, i);
        c.scale = outMeta->getScale(&st, i);
        c.length = outMeta->getLength(&st, i);
        c.charSet = outMeta->getCharSet(&st, i);
        c.offset = outMeta->getOffset(&st, i);
        c.nullOffset = outMeta->getNullOffset(&st, i);
        c.nullable = outMeta->isNullable(&st, i);
        const QString key = c.name.toUpper();
        // With repeated names the first column wins: in SELECT A.ID, B.ID the name ID finds column
        // 0, and the second can be reached only by its index.
        if (!colIndex.contains(key))
            colIndex.insert(key, static_cast<int>(i));
    }
    st.check();
    outBuf.assign(outMeta->getMessageLength(&st), 0);
    st.check();
}

// Prepares the input message in two passes. The first describes each parameter by the kind of
// value bound to it rather than by the column's declared type, leaving the conversion to the
// engine; the second writes the values at the offsets of that description. The description is kept
// for the next execution when the kinds are the same and none is text.
void Query::Impl::buildInput()
{
    fb::Status st;
    const unsigned count = inMetaPrepared->getCount(&st);
    if (count != static_cast<unsigned>(paramOrder.size()))
        throw Error(QStringLiteral("El número de parámetros de la sentencia no coincide."));
    QList<int> kinds;
    kinds.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // Values are kept by name, so one bind() serves every '?' of that name. A parameter never
        // bound is an error here and is not sent as NULL; for that, Null has to be bound.
        const auto it = values.constFind(paramOrder[static_cast<int>(i)]);
        if (it == values.constEnd())
            throw Error(QStringLiteral("Falta el valor del parámetro %1.").arg(paramOrder[static_cast<int>(i)]));
        kinds.append(static_cast<int>(it->index()));
    }
    // Strings have variable length: always rebuild when any text is bound.
    bool reuse = inMeta && kinds == inKinds;
    for (int k : kinds)
        if (k == 1) reuse = false;
    if (!reuse) {
        if (inMeta) { inMeta->release(); inMeta = nullptr; }
        IMetadataBuilder* b = inMetaPrepared->getBuilder(&st);
        st.check();
        for (unsigned i = 0; i < count; ++i) {
            const Value& v = values.value(paramOrder[static_cast<int>(i)]);
            const unsigned declared = inMetaPrepared->getType(&st, i) & ~1u;
            // The case numbers here and in the second pass are positions in the Value variant, so
            // reordering its alternatives would break both switches.
            switch (v.index()) {
            case 0: // Null: keep the declared type
                break;
            case 1: { // QString
                if (declared == SQL_BLOB)
                    break; // written as a blob
                // The length is counted in UTF-8 bytes, not characters: "año" has three characters
                // and takes four bytes. An empty text is described with length 1 and written with
                // length 0. The +1 on the types marks the parameter as nullable.
                const qsizetype len = std::get<QString>(v).toUtf8().size();
                b->setType(&st, i, SQL_VARYING + 1);
                b->setLength(&st, i, static_cast<unsigned>(std::max<qsizetype>(len, 1)));
                b->setCharSet(&st, i, kCharsetUtf8);
                break;
            }
            case 2: // qint64
                if (declared == SQL_BOOLEAN) break;
                // Sent as a whole number even when the column has decimals, so 5 bound for a
                // NUMERIC(9,2) arrives as 5 and not as 0.05.
                b->setType(&st, i, SQL_INT64 + 1);
                b->setScale(&st, i, 0);
                b->setLength(&st, i, sizeof(ISC_INT64));
                break;
            case 3: // double
                b->setType(&st, i, SQL_DOUBLE + 1);
                b->setScale(&st, i, 0);
                b->setLength(&st, i, sizeof(double));
                break;
            case 4: // bool
                if (declared == SQL_BOOLEAN) break;
                b->setType(&st, i, SQL_SHORT + 1);
                b->setScale(&st, i, 0);
                b->setLength(&st, i, sizeof(short));
                break;
            case 5: // Currency
                b->setType(&st, i, SQL_INT64 + 1);
                // Currency travels as its raw integer with four decimals: 12.50 is 125000 at scale
                // -4, with no passage through floating point.
                b->setScale(&st, i, -4);
                b->setLength(&st, i, sizeof(ISC_INT64));
                break;
            case 6:
                b->setType(&st, i, SQL_TYPE_DATE + 1);
                b->setLength(&st, i, sizeof(ISC_DATE));
                break;
            case 7:
                b->setType(&st, i, SQL_TYPE_TIME + 1);
                b->setLength(&st, i, sizeof(ISC_TIME));
                break;
            case 8:
                b->setType(&st, i, SQL_TIMESTAMP + 1);
                b->setLength(&st, i, sizeof(ISC_TIMESTAMP));
                break;
            case 9:
                if (declared == SQL_BLOB) break;
                b->setType(&st, i, SQL_VARYING + 1);
                b->setLength(&st, i, static_cast<unsigned>(std::max<qsizetype>(std::get<Blob>(v).bytes.size(), 1)));
                b->setCharSet(&st, i, kCharsetOctets);
                break;
            }
            st.check();
        }
        // The builder computes new offsets for the changed types, so the buffer has to be sized
        // again from the finished description; the offsets of the prepared one no longer apply.
        inMeta = b->getMetadata(&st);
        b->release();
        st.check();
        inKinds = kinds;
        inBuf.assign(inMeta->getMessageLength(&st), 0);
        st.check();
    }
    // Fill the buffer.
    for (unsigned i = 0; i < count; ++i) {
        const Value& v = values.value(paramOrder[static_cast<int>(i)]);
        unsigned char* base = inBuf.data();
        const unsigned off = inMeta->getOffset(&st, i);
        const unsigned nullOff = inMeta->getNullOffset(&st, i);
        const unsigned type = inMeta->getType(&st, i) & ~1u;
        const int scale = inMeta->getScale(&st, i);
        short* nullFlag = reinterpret_cast<short*>(base + nullOff);
        *nullFlag = 0;
        unsigned char* p = base + off;
        auto putText = [&](const QByteArray& bytes) {
            const unsigned maxLen = inMeta->getLength(&st, i);
            const unsigned short len = static_cast<unsigned short>(std::min<qsizetype>(bytes.size(), maxLen));
            // A VARYING value is a two-byte length followed by the bytes, with no terminator.
            // Values are copied with memcpy here and below, so the code does not depend on how
            // they are aligned in the buffer.
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, bytes.constData(), len);
        };
        auto putInt = [&](qint64 n, int sc) {
            // Integer into an exact numeric of the declared scale.
            if (sc < 0) n *= kPow10[-sc];
            switch (type) {
            case SQL_SHORT: { short s = static_cast<short>(n); std::memcpy(p, &s, sizeof s); break; }
            case SQL_LONG: { ISC_LONG l = static_cast<ISC_LONG>(n); std::memcpy(p, &l, sizeof l); break; }
            case SQL_BOOLEAN: { unsigned char bv = n != 0; *p = bv; break; }
            default: std::memcpy(p, &n, sizeof n); break;
            }
        };
        switch (v.index()) {
        case 0:
            *nullFlag = -1;
            break;
        case 1:
            if (type == SQL_BLOB) {
                // The blob is written while the buffer is being filled, so each execution creates
                // a new one in the transaction, even when the bound value has not changed.
                ISC_QUAD id = writeBlob(std::get<QString>(v).toUtf8());
                std::memcpy(p, &id, sizeof id);
            } else {
                putText(std::get<QString>(v).toUtf8());
            }
            break;
        case 2:
            putInt(std::get<qint64>(v), type == SQL_INT64 && scale == 0 ? 0 : scale);
            break;
        case 3: { double dv = std::get<double>(v); std::memcpy(p, &dv, sizeof dv); break; }
        case 4:
            if (type == SQL_BOOLEAN) *p = std::get<bool>(v) ? 1 : 0;
            else { short s = std::get<bool>(v) ? 1 : 0; std::memcpy(p, &s, sizeof s); }
            break;
        case 5: { ISC_INT64 r = std::get<Currency>(v).raw(); std::memcpy(p, &r, sizeof r); break; }
        case 6: { ISC_DATE dd = encodeDate(std::get<QDate>(v)); std::memcpy(p, &dd, sizeof dd); break; }
        case 7: { ISC_TIME tt = encodeTime(std::get<QTime>(v)); std::memcpy(p, &tt, sizeof tt); break; }
        case 8: {
            const QDateTime& dt = std::get<QDateTime>(v);
            // An invalid date and time is sent as NULL, before anything is encoded from it.
            // Invalid dates and times get the same treatment after the switch, where the flag
            // overrides whatever was written to the buffer.
            if (!dt.isValid()) { *nullFlag = -1; break; }
            ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
            std::memcpy(p, &ts, sizeof ts);
            break;
        }
        case 9:
            if (type == SQL_BLOB) {
                ISC_QUAD id = writeBlob(std::get<Blob>(v).bytes);
                std::memcpy(p, &id, sizeof id);
            } else {
                putText(std::get<Blob>(v).bytes);
            }
            break;
        }
        if ((v.index() == 6 && !std::get<QDate>(v).isValid()) || (v.index() == 7 && !std::get<QTime>(v).isValid()))
            *nullFlag = -1;
    }
    st.check();
}

// Each name once, in upper case and in order of first appearance, whereas paramOrder repeats a
// name for every place it is used.
QStringList Query::parameterNames() const
{
    QStringList out;
    for (const QString& n : d->paramOrder)
        if (!out.contains(n)) out.append(n);
    return out;
}

bool Query::hasParameter(const QString& name) const
{
    return d->paramOrder.contains(name.toUpper());
}

// Names are matched without regard to case, and one the statement does not have throws. Binding
// again replaces the value; values stay from one execution to the next until replaced or cleared.
Query& Query::bind(const QString& name, const Value& value)
{
    const QString key = name.toUpper();
    if (!d->paramOrder.contains(key))
        throw Error(QStringLiteral("La sentencia no tiene el parámetro %1.").arg(name));
    d->values.insert(key, value);
    return *this;
}

void Query::clearBindings()
{
    d->values.clear();
}

bool Query::isSelect() const
{
    // Only these statements get a cursor. Others that give back data, such as an INSERT with
    // RETURNING, deliver a single row directly from their execution.
    return d->stmtType == isc_info_sql_stmt_select || d->stmtType == isc_info_sql_stmt_select_for_upd;
}

// Runs the statement with the values bound. A select only opens its cursor, so no row is current
// until next() is called. Anything else runs at once, and its output row, if it has one, is
// already in the buffer waiting for next(). Whatever was left of an earlier execution is closed
// first.
void Query::execute()
{
    d->closeCursor();
    d->affected = -1;
    d->buildInput();
    if (!d->tra)
        throw Error(QStringLiteral("La consulta ya no tiene transacción: %1").arg(sql_.left(80)));
    fb::Status st;
    ITransaction* tra = d->tra->handle();
    void* inData = d->inBuf.empty() ? nullptr : d->inBuf.data();
    if (isSelect()) {
        d->cursor = d->stmt->openCursor(&st, tra, d->inMeta, inData, d->outMeta, 0);
        st.check();
    } else {
        const bool hasOutput = !d->cols.empty();
        d->stmt->execute(&st, tra, d->inMeta, inData, hasOutput ? d->outMeta : nullptr,
                         hasOutput ? d->outBuf.data() : nullptr);
        st.check();
        d->singletonPending = hasOutput;
        // Stays at -1 for a select, which never gets here. The status is cleared afterwards, so
        // failing to get the count does not make a statement that has already run look failed.
        d->affected = static_cast<qint64>(d->stmt->getAffectedRecords(&st));
        st.clear();
    }
}

bool Query::next()
{
    // The row of a statement without a cursor is handed out once: the first call makes it current,
    // and the second finds no cursor and returns false.
    if (d->singletonPending) {
        d->singletonPending = false;
        d->rowValid = true;
        return true;
    }
    if (!d->cursor) {
        d->rowValid = false;
        return false;
    }
    fb::Status st;
    const int r = d->cursor->fetchNext(&st, d->outBuf.data());
    st.check();
    if (r == IStatus::RESULT_OK) {
        d->rowValid = true;
        return true;
    }
    d->rowValid = false;
    // The cursor is closed as soon as the rows run out, without waiting for close(); further calls
    // simply return false, and fields throw because no row is current.
    d->closeCursor();
    return false;
}

void Query::close()
{
    d->closeCursor();
}

qint64 Query::rowsAffected() const
{
    return d->affected;
}

int Query::fieldCount() const
{
    return static_cast<int>(d->cols.size());
}

QString Query::fieldName(int i) const
{
    return d->cols.at(static_cast<size_t>(i)).name;
}

int Query::fieldIndex(const QString& name) const
{
    return d->colIndex.value(name.toUpper(), -1);
}

Field Query::field(int i) const
{
    if (i < 0 || i >= fieldCount())
        throw Error(QStringLiteral("Campo %1 fuera de rango.").arg(i));
    // The field refers to this query by pointer and must not outlive it. Asked again after next(),
    // it gives the value of the new row.
    return Field(this, i);
}

Field Query::field(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Campo %1 no encontrado.").arg(name));
    return Field(this, i);
}

bool isPlainIdentifier(const QString& name)
{
    // A letter followed by up to 62 letters, digits, underscores or '$', which makes 63 characters
    // at most, the longest name Firebird accepts.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return ident.match(name).hasMatch();
}

qint64 nextGeneratorValue(Transaction& t, const QString& generator)
{
    // A generator's name cannot be passed as a parameter and has to be part of the SQL text, so it
    // is accepted only as a plain identifier. The number taken is not given back if the
    // transaction rolls back.
    if (!isPlainIdentifier(generator))
        throw Error(QStringLiteral("Nombre de generador no válido: %1").arg(generator));
    Query q(t, QStringLiteral("SELECT NEXT VALUE FOR %1 FROM RDB$DATABASE").arg(generator));
    q.execute();
    q.next();
    return q.field(0).asInt64();
}

// ---- Field ----

namespace {
// A view of one column in the output buffer: p points into it and is good only until the next
// fetch or execution.
struct Raw {
    const Column* c;
    const unsigned char* p;
    bool null;
};
}

static Raw rawOf(int i, const std::vector<Column>& cols, const std::vector<unsigned char>& buf)
{
    const Column& c = cols[static_cast<size_t>(i)];
    const short nullFlag = *reinterpret_cast<const short*>(buf.data() + c.nullOffset);
    return Raw{&c, buf.data() + c.offset, nullFlag != 0};
}

// Opens each reading method: it throws when there is no current row and declares r and type, the
// latter without the nullable bit, in the method that uses it. It must therefore stand as a
// statement of its own, at the level of the method's body.
#define FIELD_RAW() \
    if (!q_->d->rowValid) throw Error(QStringLiteral("No hay fila actual.")); \
    const Raw r = rawOf(i_, q_->d->cols, q_->d->outBuf); \
    const unsigned type = r.c->type & ~1u

// The stored integer without its scale applied: 12.50 in a NUMERIC(9,2) comes back as 1250.
// Callers apply the scale; types not listed give 0.
static qint64 rawInteger(const Raw& r, unsigned type)
{
    switch (type) {
    case SQL_SHORT: { short s; std::memcpy(&s, r.p, sizeof s); return s; }
    case SQL_LONG: { ISC_LONG l; std::memcpy(&l, r.p, sizeof l); return l; }
    case SQL_INT64: { ISC_INT64 v; std::memcpy(&v, r.p, sizeof v); return v; }
    case SQL_BOOLEAN: return *r.p ? 1 : 0;
    default: return 0;
    }
}

static bool isExact(unsigned type) { return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64; }

static QString scaledToString(qint64 v, int scale)
{
    if (scale >= 0) return QString::number(v);
    const int decimals = -scale;
    const bool neg = v < 0;
    // The magnitude is taken in unsigned arithmetic because the lowest qint64 has no positive
    // counterpart. The sign is added apart, so that -5 at scale -2 reads "-0.05" and keeps its
    // minus. With -1205 the parts are 12 and 5, the latter padded to "05", giving "-12.05".
    const quint64 mag = neg ? quint64(0) - static_cast<quint64>(v) : static_cast<quint64>(v);
    const quint64 p = static_cast<quint64>(kPow10[decimals]);
    QString frac = QString::number(mag % p).rightJustified(decimals, QLatin1Char('0'));
    return (neg ? QStringLiteral("-") : QString()) + QString::number(mag / p) + QLatin1Char('.') + frac;
}

bool Field::isNull() const
{
    FIELD_RAW();
    (void)type;
    return r.null;
}

QString Field::name() const { return q_->d->cols[static_cast<size_t>(i_)].name; }
// The engine's scale is negative for decimals; this returns the number of decimals, so -2 becomes
// 2. Like the name and the type, it needs no current row.
int Field::scale() const { return -q_->d->cols[static_cast<size_t>(i_)].scale; }
int Field::length() const
{
    const Column& c = q_->d->cols[static_cast<size_t>(i_)];
    // The engine gives the length in bytes and reserves four per UTF-8 character, so 40 bytes are
    // a column of 10 characters.
    return c.charSet == kCharsetUtf8 ? static_cast<int>(c.length / 4) : static_cast<int>(c.length);
}

bool Field::nullable() const { return q_->d->cols[static_cast<size_t>(i_)].nullable; }

FieldType Field::type() const
{
    const Column& c = q_->d->cols[static_cast<size_t>(i_)];
    switch (c.type & ~1u) {
    case SQL_TEXT: case SQL_VARYING: return FieldType::String;
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        if (c.scale == 0) return FieldType::Integer;
        // Currency holds four decimals, so a column with up to four is exact as money; one with
        // six is reported as Numeric.
        return c.scale >= -4 ? FieldType::Currency : FieldType::Numeric;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return FieldType::Double;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_TIMESTAMP: return FieldType::Timestamp;
    case SQL_BLOB: return c.subType == 1 ? FieldType::TextBlob : FieldType::BinaryBlob;
    case SQL_BOOLEAN: return FieldType::Boolean;
    default: return FieldType::Unknown;
    }
}

QByteArray Field::asBytes() const
{
    FIELD_RAW();
    if (r.null) return {};
    switch (type) {
    case SQL_TEXT: {
        QByteArray b(reinterpret_cast<const char*>(r.p), static_cast<int>(r.c->length));
        // CHAR values come padded with blanks to the column's width, and those are removed. In the
        // OCTETS character set a byte 32 at the end is data, so nothing is cut. VARCHAR values
        // keep their trailing blanks.
        if (r.c->charSet != kCharsetOctets) {
            int n = b.size();
            while (n > 0 && b[n - 1] == ' ') --n;
            b.truncate(n);
        }
        return b;
    }
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, r.p, 2);
        return QByteArray(reinterpret_cast<const char*>(r.p + 2), len);
    }
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, r.p, sizeof id);
        return q_->d->readBlob(id);
    }
    default:
        // asString() calls back here only for text and blobs, which are handled above, so the two
        // methods never call each other in a circle.
        return asString().toUtf8();
    }
}

QString Field::asString() const
{
    FIELD_RAW();
    if (r.null) return QString();
    switch (type) {
    case SQL_TEXT: case SQL_VARYING: case SQL_BLOB:
        return QString::fromUtf8(asBytes());
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        return scaledToString(rawInteger(r, type), r.c->scale);
    case SQL_BOOLEAN: return *r.p ? QStringLiteral("true") : QStringLiteral("false");
    // Nine significant digits for a float, and seventeen for a double, are enough to read the same
    // number back from the text.
    case SQL_FLOAT: { float f; std::memcpy(&f, r.p, sizeof f); return QString::number(f, 'g', 9); }
    case SQL_DOUBLE: case SQL_D_FLOAT: { double dv; std::memcpy(&dv, r.p, sizeof dv); return QString::number(dv, 'g', 17); }
    case SQL_TYPE_DATE: return asDate().toString(Qt::ISODate);
    case SQL_TYPE_TIME: return asTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case SQL_TIMESTAMP: return asDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    default: return QString();
    }
}

// NULL gives 0. Decimals are rounded and not cut: 250 at scale -2 has quotient 2 and remainder 50,
// which is half of 100, so the result is 3; -250 gives -3 and 249 gives 2. Floating values round
// halves the same way through llround.
qint64 Field::asInt64() const
{
    FIELD_RAW();
    if (r.null) return 0;
    if (isExact(type) || type == SQL_BOOLEAN) {
        qint64 v = rawInteger(r, type);
        if (r.c->scale < 0) {
            const qint64 p = kPow10[-r.c->scale];
            // Round half away from zero.
            const qint64 q = v / p, rem = v % p;
            v = q + ((rem * 2 >= p) ? 1 : (rem * 2 <= -p) ? -1 : 0);
        }
        return v;
    }
    if (type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT)
        return static_cast<qint64>(std::llround(asDouble()));
    bool ok = false;
    const qint64 v = asString().trimmed().toLongLong(&ok);
    if (!ok) {
        // Text that is not a whole number is tried as an amount and rounded to no decimals, and
        // only what fails both ways throws.
        if (const auto c = Currency::parse(asString().toStdString()))
            return c->rounded(0).raw() / Currency::kScale;
        throw Error(QStringLiteral("El valor de %1 no es un número entero.").arg(name()));
    }
    return v;
}

int Field::asInt() const { return static_cast<int>(asInt64()); }

double Field::asDouble() const
{
    FIELD_RAW();
    if (r.null) return 0.0;
    switch (type) {
    case SQL_FLOAT: { float f; std::memcpy(&f, r.p, sizeof f); return f; }
    case SQL_DOUBLE: case SQL_D_FLOAT: { double dv; std::memcpy(&dv, r.p, sizeof dv); return dv; }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: case SQL_BOOLEAN: {
        const qint64 v = rawInteger(r, type);
        return r.c->scale < 0 ? static_cast<double>(v) / static_cast<double>(kPow10[-r.c->scale]) : static_cast<double>(v);
    }
    default: {
        bool ok = false;
        const double dv = asString().trimmed().toDouble(&ok);
        if (!ok) throw Error(QStringLiteral("El valor de %1 no es un número.").arg(name()));
        return dv;
    }
    }
}

Currency Field::asCurrency() const
{
    FIELD_RAW();
    if (r.null) return {};
    if (isExact(type)) {
        const qint64 v = rawInteger(r, type);
        const int decimals = -r.c->scale;
        if (decimals <= 4)
            return Currency::fromRaw(v * kPow10[4 - decimals]);
        // More decimals than money holds: round half away from zero to four.
        const qint64 p = kPow10[decimals - 4];
        // For example, 1234567 at scale -6 is divided by 100: quotient 12345, remainder 67, which
        // is over half, so the raw amount is 12346, that is 1.2346.
        const qint64 q = v / p, rem = v % p;
        return Currency::fromRaw(q + ((rem * 2 >= p) ? 1 : (rem * 2 <= -p) ? -1 : 0));
    }
    if (type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT)
        return Currency::fromDouble(asDouble());
    const auto c = Currency::parse(asString().toStdString());
    if (!c) throw Error(QStringLiteral("El valor de %1 no es un importe.").arg(name()));
    return *c;
}

bool Field::asBool() const
{
    FIELD_RAW();
    if (r.null) return false;
    // Any number other than zero is true, and since the scale is not applied, 0.01 is true as
    // well. Text is true only for T, S, 1 or TRUE, in either case; everything else is false and
    // does not throw.
    if (type == SQL_BOOLEAN || isExact(type)) return rawInteger(r, type) != 0;
    const QString s = asString().trimmed().toUpper();
    return s == QLatin1String("T") || s == QLatin1String("S") || s == QLatin1String("1") || s == QLatin1String("TRUE");
}

QDate Field::asDate() const
{
    FIELD_RAW();
    if (r.null) return {};
    if (type == SQL_TYPE_DATE) { ISC_DATE dd; std::memcpy(&dd, r.p, sizeof dd); return decodeDate(dd); }
    if (type == SQL_TIMESTAMP) { ISC_TIMESTAMP ts; std::memcpy(&ts, r.p, sizeof ts); return decodeDate(ts.timestamp_date); }
    // The first ten characters are the yyyy-MM-dd part, so text that continues with a time still
    // gives its date. Text in another form gives an invalid date.
    return QDate::fromString(asString().left(10), Qt::ISODate);
}

QTime Field::asTime() const
{
    FIELD_RAW();
    if (r.null) return {};
    if (type == SQL_TYPE_TIME) { ISC_TIME tt; std::memcpy(&tt, r.p, sizeof tt); return decodeTime(tt); }
    if (type == SQL_TIMESTAMP) { ISC_TIMESTAMP ts; std::memcpy(&ts, r.p, sizeof ts); return decodeTime(ts.timestamp_time); }
    // Text is not parsed here: only TIME and TIMESTAMP columns give a time, and the rest an
    // invalid one.
    return {};
}

namespace {
// A TIMESTAMP is a wall-clock time. One in the hour the clocks skip has no local QDateTime (it
// would be invalid, shown empty and written back as NULL): it keeps the offset in force before
// the change, so it shows and is written back as stored.
QDateTime horaDePared(QDate dia, QTime hora)
{
    QDateTime local(dia, hora);
    if (local.isValid() || !dia.isValid() || !hora.isValid()) return local;
    // If the clocks jump from 02:00 to 03:00, a stored 02:30 of that day takes the offset that
    // 02:30 had the day before. Its date and time parts then remain as stored, and those are the
    // parts buildInput() encodes.
    return QDateTime(dia, hora, Qt::OffsetFromUTC, QDateTime(dia.addDays(-1), hora).offsetFromUtc());
}
} // namespace

QDateTime Field::asDateTime() const
{
    FIELD_RAW();
    if (r.null) return {};
    if (type == SQL_TIMESTAMP) {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, r.p, sizeof ts);
        return horaDePared(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
    }
    // A plain date becomes midnight of that day, in local time.
    if (type == SQL_TYPE_DATE) return QDateTime(asDate(), QTime(0, 0));
    return QDateTime::fromString(asString(), Qt::ISODate);
}

// Gives the value in the Qt type closest to the column's, in a form valueFromVariant() can turn
// back into a bindable value. NULL is an invalid QVariant, unlike the 0, false or empty text of
// the other methods.
QVariant Field::asVariant() const
{
    FIELD_RAW();
    if (r.null) return {};
    switch (type) {
    case SQL_TEXT: case SQL_VARYING: return asString();
    case SQL_BLOB: return r.c->subType == 1 ? QVariant(asString()) : QVariant(asBytes());
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        if (r.c->scale == 0) return rawInteger(r, type);
        if (r.c->scale >= -4) return QVariant::fromValue(asCurrency());
        // More than four decimals would be rounded as Currency, so these go out as double.
        return asDouble();
    case SQL_BOOLEAN: return *r.p != 0;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return asDouble();
    case SQL_TYPE_DATE: return asDate();
    case SQL_TYPE_TIME: return asTime();
    case SQL_TIMESTAMP: return asDateTime();
    default: return {};
    }
}

// ---- Value ----

Value valueFromVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return Null{};
    // Tested before the switch because Currency is not one of Qt's built-in types: it has no case
    // below and would end in the default, as text.
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Short:
    case QMetaType::Long: case QMetaType::UShort:
        return v.toLongLong();
    case QMetaType::ULongLong: return static_cast<qint64>(v.toULongLong());
    case QMetaType::Double: case QMetaType::Float: return v.toDouble();
    case QMetaType::Bool: return v.toBool();
    case QMetaType::QDate: return v.toDate();
    case QMetaType::QTime: return v.toTime();
    case QMetaType::QDateTime: return v.toDateTime();
    // Bytes are wrapped in Blob, which buildInput() writes as a blob or as binary text depending
    // on the declared type of the parameter.
    case QMetaType::QByteArray: return Blob{v.toByteArray()};
    // Types without a case of their own are bound as whatever text QVariant makes of them.
    default: return v.toString();
    }
}

} // namespace db
