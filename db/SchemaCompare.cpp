/*
 * Reads a Firebird database's system tables into a Schema made mostly of ready DDL texts, then
 * compares two such schemas and writes the script that brings the live one to the master.
 * Schema::read loads the field types first through Reader, and the later queries turn their rows
 * into statements with them. schemaDifference compares those statements as text, so both schemas
 * must come from the same reading code, or differences in spelling would count as changes. The
 * statements it returns depend on each other and must run in the order given.
 */
#include "db/SchemaCompare.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace db {

// Names are compared exactly, case included. The pointer leads into the table's own column list,
// so it holds only while that list is left unchanged; nullptr means there is no such column.
const SchemaColumn* SchemaTable::column(const QString& n) const
{
    for (const SchemaColumn& c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

namespace {

// Firebird pads the names in its system tables with blanks. Without the trim, names would not
// match as hash keys and the padding would end up in the DDL.
QString text(const Query& q, const char* name)
{
    return q.field(QString::fromLatin1(name)).asString().trimmed();
}

// Source text compared and written with one kind of line end and no outer blanks.
QString source(const Query& q, const char* name)
{
    QString s = q.field(QString::fromLatin1(name)).asString();
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s.trimmed();
}

// Makes an SQL string literal by doubling inner quotes: it's becomes 'it''s'.
QString quote(const QString& s)
{
    QString r = s;
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// One row of RDB$FIELDS. The charset starts at -1 because 0 is a real character set id, and a null
// column must stay apart from it. The scale is kept as stored, negative for decimals: -2 means two
// places.
struct FieldInfo {
    int type = 0, subType = 0, length = 0, charLength = 0, precision = 0, scale = 0, segment = 0, charset = -1;
    QString defaultSource, validation, computed;
    bool notNull = false;
};

QString typeText(const FieldInfo& f, const QHash<int, QString>& charsets)
{
    // An id that is not in the hash, such as the -1 of a null column, adds no clause.
    const auto cs = [&]() -> QString {
        const QString n = charsets.value(f.charset);
        return n.isEmpty() ? QString() : QStringLiteral(" CHARACTER SET ") + n;
    };
    const auto exact = [&](const char* plain) -> QString {
        if (f.subType == 1 || f.subType == 2 || f.scale < 0) {
            // Exact numbers are stored as scaled integers. Type 8 with subtype 1, precision 9 and
            // scale -2 gives NUMERIC(9,2). A stored precision of 0 falls back to the digits the
            // integer type can hold: 4, 9 or 18.
            const int precision = f.precision ? f.precision : (f.type == 7 ? 4 : f.type == 8 ? 9 : 18);
            return QStringLiteral("%1(%2,%3)").arg(f.subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
                .arg(precision).arg(-f.scale);
        }
        return QString::fromLatin1(plain);
    };
    switch (f.type) {
    case 7: return exact("SMALLINT");
    case 8: return exact("INTEGER");
    case 16: return exact("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    // A double with a negative scale was declared as a scaled number, so it is written as NUMERIC
    // or DECIMAL; otherwise its subtype must not change the name.
    case 27: return f.scale < 0 ? exact("DOUBLE PRECISION") : QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    // The length in characters is preferred because the field length counts bytes: a UTF8 CHAR(10)
    // takes 40 bytes and must still be written as CHAR(10). The byte length serves only when the
    // character length is 0.
    case 14: return QStringLiteral("CHAR(%1)").arg(f.charLength ? f.charLength : f.length) + cs();
    case 37: return QStringLiteral("VARCHAR(%1)").arg(f.charLength ? f.charLength : f.length) + cs();
    case 261: {
        QString t = QStringLiteral("BLOB SUB_TYPE %1").arg(f.subType);
        // The engine's default segment size, 80, is left out so that a BLOB declared without a
        // size and one declared with 80 give the same text.
        if (f.segment > 0 && f.segment != 80) t += QStringLiteral(" SEGMENT SIZE %1").arg(f.segment);
        if (f.subType == 1) t += cs();
        return t;
    }
    default: return QStringLiteral("BLOB"); // types this program never declares
    }
}

// Loads all character sets and field rows once, so that naming a type later needs a hash lookup
// and no query. It keeps a reference to the transaction and must not outlive it.
struct Reader {
    Transaction& t;
    QHash<int, QString> charsets;
    QHash<QString, FieldInfo> fields;

    explicit Reader(Transaction& tr) : t(tr)
    {
        Query c(t, QStringLiteral("SELECT RDB$CHARACTER_SET_ID AS ID, RDB$CHARACTER_SET_NAME AS N FROM RDB$CHARACTER_SETS"));
        c.execute();
        while (c.next()) charsets.insert(c.field(0).asInt(), text(c, "N"));
        // The rows are not filtered by system flag, since a user column may be based on one of the
        // engine's own fields. Schema::read therefore has to take the engine's domains out again.
        Query f(t, QStringLiteral(
            "SELECT RDB$FIELD_NAME AS N, RDB$FIELD_TYPE AS T, RDB$FIELD_SUB_TYPE AS ST, RDB$FIELD_LENGTH AS L, "
            "RDB$CHARACTER_LENGTH AS CL, RDB$FIELD_PRECISION AS P, RDB$FIELD_SCALE AS S, RDB$SEGMENT_LENGTH AS SEG, "
            "RDB$CHARACTER_SET_ID AS CS, RDB$DEFAULT_SOURCE AS D, RDB$VALIDATION_SOURCE AS V, "
            "RDB$COMPUTED_SOURCE AS C, RDB$NULL_FLAG AS NF FROM RDB$FIELDS"));
        f.execute();
        while (f.next()) {
            FieldInfo i;
            i.type = f.field(QStringLiteral("T")).asInt();
            i.subType = f.field(QStringLiteral("ST")).asInt();
            i.length = f.field(QStringLiteral("L")).asInt();
            i.charLength = f.field(QStringLiteral("CL")).asInt();
            i.precision = f.field(QStringLiteral("P")).asInt();
            i.scale = f.field(QStringLiteral("S")).asInt();
            i.segment = f.field(QStringLiteral("SEG")).asInt();
            i.charset = f.field(QStringLiteral("CS")).isNull() ? -1 : f.field(QStringLiteral("CS")).asInt();
            i.defaultSource = source(f, "D");
            i.validation = source(f, "V");
            i.computed = source(f, "C");
            i.notNull = f.field(QStringLiteral("NF")).asInt() == 1;
            fields.insert(text(f, "N"), i);
        }
    }

    // A column declared with a plain type gets a field the engine names itself, such as RDB$12;
    // other names are domains. A column on a domain thus has the domain's name as its type and is
    // compared by that name, while a generated field is spelled out, because its number differs
    // between databases.
    bool isDomain(const QString& fieldSource) const { return !fieldSource.startsWith(QLatin1String("RDB$")); }
    QString type(const QString& fieldSource) const
    {
        return isDomain(fieldSource) ? fieldSource : typeText(fields.value(fieldSource), charsets);
    }
};

QString columnDefinition(const SchemaColumn& c)
{
    // A computed column takes its type from the expression, so type, default and NOT NULL are left
    // out. The stored source already has its parentheses.
    if (!c.computedSource.isEmpty())
        return c.name + QStringLiteral(" COMPUTED BY ") + c.computedSource;
    QString d = c.name + QLatin1Char(' ') + c.type;
    // The stored default text begins with its own DEFAULT keyword, so it is appended as it stands.
    // In a column it must come before NOT NULL.
    if (!c.defaultSource.isEmpty()) d += QLatin1Char(' ') + c.defaultSource;
    if (c.notNull) d += QStringLiteral(" NOT NULL");
    return d;
}

QString triggerPhase(int type)
{
    if (type >= 8192 && type <= 8196) {
        // Database triggers are numbered in a row from 8192, so the offset is the index: 8194
        // gives ON TRANSACTION START. The range test above keeps it within the five entries.
        static const char* const db[] = {"CONNECT", "DISCONNECT", "TRANSACTION START", "TRANSACTION COMMIT", "TRANSACTION ROLLBACK"};
        return QStringLiteral("ON ") + QString::fromLatin1(db[type - 8192]);
    }
    // 1 + phase + the actions (1 insert, 2 update, 3 delete) in two-bit slots, read off type + 1.
    const int v = type + 1;
    // Type 1 gives v = 2: low bit 0 and first slot 1, so BEFORE INSERT. Type 17 gives v = 18,
    // binary 10010: low bit 0, then slots 1 and 2, so BEFORE INSERT OR UPDATE. Type 114 gives v =
    // 115, with low bit 1 and slots 1, 2 and 3: AFTER INSERT OR UPDATE OR DELETE.
    QString r = (v & 1) ? QStringLiteral("AFTER ") : QStringLiteral("BEFORE ");
    static const char* const actions[] = {"", "INSERT", "UPDATE", "DELETE"};
    QStringList parts;
    for (int shift = 1; shift <= 5; shift += 2) {
        const int a = (v >> shift) & 3;
        if (a) parts << QString::fromLatin1(actions[a]);
    }
    return r + parts.join(QStringLiteral(" OR "));
}

QStringList indexColumns(Transaction& t, const QString& index)
{
    // The order by position matters: the list goes into both the DDL and the constraint keys,
    // where A,B and B,A are different keys.
    Query q(t, QStringLiteral("SELECT RDB$FIELD_NAME AS N FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :I ORDER BY RDB$FIELD_POSITION"));
    q.bind(QStringLiteral("I"), index);
    q.execute();
    QStringList r;
    while (q.next()) r << text(q, "N");
    return r;
}

// Builds the bracketed parameter list, for inputs with direction 0 and for outputs with 1. The
// result starts with a blank so that it can follow the procedure name or RETURNS directly, and it
// is empty when there are no parameters, as empty brackets are not valid there.
QString parameters(Transaction& t, const Reader& r, const QString& procedure, int direction)
{
    Query q(t, QStringLiteral(
        "SELECT RDB$PARAMETER_NAME AS N, RDB$FIELD_SOURCE AS FS, RDB$DEFAULT_SOURCE AS D, RDB$NULL_FLAG AS NF, "
        "RDB$PARAMETER_MECHANISM AS M, RDB$RELATION_NAME AS RN, RDB$FIELD_NAME AS FN FROM RDB$PROCEDURE_PARAMETERS "
        "WHERE RDB$PROCEDURE_NAME = :P AND RDB$PARAMETER_TYPE = :D AND RDB$PACKAGE_NAME IS NULL ORDER BY RDB$PARAMETER_NUMBER"));
    q.bind(QStringLiteral("P"), procedure);
    q.bind(QStringLiteral("D"), direction);
    q.execute();
    QStringList list;
    while (q.next()) {
        const QString fs = text(q, "FS");
        QString type;
        // Mechanism 1 marks a parameter declared by reference to a type. With a relation name it
        // follows that table's column, without one it follows a domain; either must be written as
        // TYPE OF, since the bare domain name would also bring in the domain's constraints.
        if (q.field(QStringLiteral("M")).asInt() == 1)
            type = text(q, "RN").isEmpty() ? QStringLiteral("TYPE OF ") + fs
                                           : QStringLiteral("TYPE OF COLUMN %1.%2").arg(text(q, "RN"), text(q, "FN"));
        else
            type = r.type(fs);
        QString p = text(q, "N") + QLatin1Char(' ') + type;
        // Here NOT NULL goes before the default, the reverse of columnDefinition, because the
        // grammar for parameters has it that way round.
        if (q.field(QStringLiteral("NF")).asInt() == 1) p += QStringLiteral(" NOT NULL");
        const QString d = source(q, "D");
        if (!d.isEmpty()) p += QLatin1Char(' ') + d;
        list << p;
    }
    return list.isEmpty() ? QString() : QStringLiteral(" (") + list.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Firebird stores RESTRICT for a foreign key declared without a rule, so that value must give no
// clause. The constraint key still holds the stored word.
QString ruleText(const QString& rule)
{
    return rule.isEmpty() || rule == QLatin1String("RESTRICT") ? QString() : rule;
}

} // namespace

// All queries share one transaction, and their order matters: Reader comes first because domains,
// columns and parameters take their types from it, and the relations come before the column query,
// which sorts each column under a view or a table already found.
Schema Schema::read(Connection& connection)
{
    Schema s;
    Transaction t(connection, Isolation::ReadCommitted);
    Reader r(t);
    {
        Query q(t, QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') AS VERSION FROM RDB$DATABASE"));
        q.execute();
        if (q.next()) s.engineVersion = text(q, "VERSION");
    }
    // Domains.
    for (auto it = r.fields.cbegin(); it != r.fields.cend(); ++it) {
        if (!r.isDomain(it.key())) continue;
        const FieldInfo& f = it.value();
        SchemaObject o;
        o.name = it.key();
        o.ddl = QStringLiteral("CREATE DOMAIN %1 AS %2").arg(o.name, typeText(f, r.charsets));
        // The clauses follow the order CREATE DOMAIN asks for: default, NOT NULL, check. The
        // validation source is appended whole, as it already holds the word CHECK.
        if (!f.defaultSource.isEmpty()) o.ddl += QLatin1Char(' ') + f.defaultSource;
        if (f.notNull) o.ddl += QStringLiteral(" NOT NULL");
        if (!f.validation.isEmpty()) o.ddl += QLatin1Char(' ') + f.validation;
        s.domains.insert(o.name, o);
    }
    {
        // Domains the engine itself defines are not the database's.
        Query q(t, QStringLiteral("SELECT RDB$FIELD_NAME AS N FROM RDB$FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) <> 0"));
        q.execute();
        while (q.next()) s.domains.remove(text(q, "N"));
    }
    {
        Query q(t, QStringLiteral("SELECT RDB$GENERATOR_NAME AS N, RDB$GENERATOR_ID AS ID FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        q.execute();
        while (q.next()) {
            // The last member is the object's order. With the generator id there, ordered() later
            // puts the sequences in the order of their ids in the master and not by name.
            SchemaObject o{text(q, "N"), QString(), QString(), q.field(1).asInt()};
            o.ddl = QStringLiteral("CREATE SEQUENCE ") + o.name;
            s.sequences.insert(o.name, o);
        }
    }
    {
        Query q(t, QStringLiteral("SELECT RDB$EXCEPTION_NAME AS N, RDB$MESSAGE AS M, RDB$EXCEPTION_NUMBER AS ID FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        q.execute();
        while (q.next()) {
            SchemaObject o{text(q, "N"), QString(), QString(), q.field(2).asInt()};
            // The message is taken untrimmed, so blanks at its ends count as a difference. As the
            // message is part of the DDL, comparing the DDL is enough to notice a new wording.
            o.ddl = QStringLiteral("CREATE OR ALTER EXCEPTION %1 %2").arg(o.name, quote(q.field(1).asString()));
            s.exceptions.insert(o.name, o);
        }
    }
    // Tables and views.
    {
        // Relation types 0 and 1 are ordinary tables and views; external, virtual and global
        // temporary tables are left out. A null type counts as 0.
        Query q(t, QStringLiteral(
            "SELECT RDB$RELATION_NAME AS N, RDB$RELATION_ID AS ID, RDB$VIEW_SOURCE AS VS, RDB$DESCRIPTION AS D, "
            "CASE WHEN RDB$VIEW_BLR IS NULL THEN 0 ELSE 1 END AS V FROM RDB$RELATIONS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(RDB$RELATION_TYPE, 0) IN (0, 1)"));
        q.execute();
        while (q.next()) {
            const QString name = text(q, "N");
            if (q.field(QStringLiteral("V")).asInt() == 1) {
                // For now ddl holds only the SELECT text of the view. The full statement needs the
                // column names, which the next query brings.
                SchemaObject o{name, QString(), source(q, "VS"), q.field(1).asInt()};
                s.views.insert(name, o);
            } else {
                SchemaTable tb;
                tb.name = name;
                tb.description = source(q, "D");
                s.tables.insert(name, tb);
            }
        }
        // Ordering by position gives the columns the order in which CREATE TABLE and the view's
        // column list will name them.
        Query c(t, QStringLiteral(
            "SELECT RDB$RELATION_NAME AS R, RDB$FIELD_NAME AS N, RDB$FIELD_SOURCE AS FS, RDB$DEFAULT_SOURCE AS D, "
            "RDB$NULL_FLAG AS NF, RDB$DESCRIPTION AS DS FROM RDB$RELATION_FIELDS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_NAME, RDB$FIELD_POSITION"));
        c.execute();
        QHash<QString, QStringList> viewColumns;
        while (c.next()) {
            const QString rel = text(c, "R");
            const QString fs = text(c, "FS");
            SchemaColumn col;
            col.name = text(c, "N");
            if (s.views.contains(rel)) { viewColumns[rel] << col.name; continue; }
            auto tb = s.tables.find(rel);
            // Columns of relations left out above, such as temporary tables, end here.
            if (tb == s.tables.end()) continue;
            const FieldInfo fi = r.fields.value(fs);
            col.type = r.type(fs);
            // The expression of a computed column is stored with its field, not with the column.
            // Default and null flag are taken from the column's own row, so what a domain brings
            // along is not written a second time on the column.
            col.computedSource = fi.computed;
            col.defaultSource = source(c, "D");
            col.notNull = c.field(QStringLiteral("NF")).asInt() == 1;
            col.description = source(c, "DS");
            tb->columns << col;
        }
        // Wraps each view's source in its full statement. The three texts go in with a single arg
        // call, so a "%1" inside the source is not taken for a placeholder.
        for (auto it = s.views.begin(); it != s.views.end(); ++it)
            it->ddl = QStringLiteral("CREATE OR ALTER VIEW %1 (%2) AS\n%3")
                          .arg(it->name, viewColumns.value(it->name).join(QStringLiteral(", ")), it->ddl);
    }
    // Keys, foreign keys, unique and check constraints, keyed by what they constrain.
    {
        // The outer join keeps the constraints that refer to no other key; only foreign keys have
        // a row in RDB$REF_CONSTRAINTS. NOT NULL constraints are not asked for, since they are
        // handled as a flag of the column.
        Query q(t, QStringLiteral(
            "SELECT RC.RDB$CONSTRAINT_NAME AS N, RC.RDB$CONSTRAINT_TYPE AS T, RC.RDB$RELATION_NAME AS R, RC.RDB$INDEX_NAME AS I, "
            "REF.RDB$CONST_NAME_UQ AS UQ, REF.RDB$UPDATE_RULE AS UR, REF.RDB$DELETE_RULE AS DR "
            "FROM RDB$RELATION_CONSTRAINTS RC LEFT JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
            "WHERE RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY', 'CHECK') "
            "AND RC.RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND RC.RDB$RELATION_NAME NOT STARTING WITH 'MON$'"));
        q.execute();
        struct Row { QString name, type, table, index, uq, ur, dr; };
        QList<Row> rows;
        while (q.next())
            rows << Row{text(q, "N"), text(q, "T"), text(q, "R"), text(q, "I"), text(q, "UQ"), text(q, "UR"), text(q, "DR")};
        QHash<QString, QPair<QString, QStringList>> keyOf; // constraint name -> table, columns
        // Needs a pass of its own: a foreign key may come earlier in the rows than the key it
        // refers to, and its text needs that key's table and columns.
        for (const Row& row : rows)
            if (row.type != QLatin1String("CHECK") && row.type != QLatin1String("FOREIGN KEY"))
                keyOf.insert(row.name, {row.table, indexColumns(t, row.index)});
        for (const Row& row : rows) {
            SchemaObject o;
            o.name = row.name;
            o.table = row.table;
            // The engine makes up names such as INTEG_12 for constraints declared without one, and
            // they differ from one database to the next. Leaving the name out lets the target
            // database choose its own.
            const QString named = row.name.startsWith(QLatin1String("INTEG_")) ? QString() : QStringLiteral("CONSTRAINT %1 ").arg(row.name);
            QString key;
            if (row.type == QLatin1String("CHECK")) {
                // A check constraint is carried out by more than one trigger, with the same source
                // in each, so the first one is enough.
                Query c(t, QStringLiteral(
                    "SELECT FIRST 1 T.RDB$TRIGGER_SOURCE AS S FROM RDB$CHECK_CONSTRAINTS CC JOIN RDB$TRIGGERS T "
                    "ON T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME WHERE CC.RDB$CONSTRAINT_NAME = :N"));
                c.bind(QStringLiteral("N"), row.name);
                c.execute();
                const QString src = c.next() ? source(c, "S") : QString();
                key = QStringLiteral("CHECK|%1|%2").arg(row.table, src);
                o.ddl = QStringLiteral("ALTER TABLE %1 ADD %2%3").arg(row.table, named, src);
                o.order = 3;
            } else {
                const QStringList cols = indexColumns(t, row.index);
                if (row.type == QLatin1String("FOREIGN KEY")) {
                    const auto ref = keyOf.value(row.uq);
                    // An example is FK|ORDERS|CUST_ID|CUSTOMERS|ID|RESTRICT|CASCADE.
                    // schemaDifference splits this key again and reads table and columns at places
                    // 1 and 2 and the referenced ones at 3 and 4, so the layout and the bare comma
                    // between columns must change in both places together.
                    key = QStringLiteral("FK|%1|%2|%3|%4|%5|%6").arg(row.table, cols.join(QLatin1Char(',')), ref.first,
                                                                    ref.second.join(QLatin1Char(',')), row.ur, row.dr);
                    o.ddl = QStringLiteral("ALTER TABLE %1 ADD %2FOREIGN KEY (%3) REFERENCES %4 (%5)")
                                .arg(row.table, named, cols.join(QStringLiteral(", ")), ref.first, ref.second.join(QStringLiteral(", ")));
                    if (!ruleText(row.ur).isEmpty()) o.ddl += QStringLiteral(" ON UPDATE ") + row.ur;
                    if (!ruleText(row.dr).isEmpty()) o.ddl += QStringLiteral(" ON DELETE ") + row.dr;
                    o.order = 2;
                } else {
                    key = QStringLiteral("%1|%2|%3").arg(row.type, row.table, cols.join(QLatin1Char(',')));
                    o.ddl = QStringLiteral("ALTER TABLE %1 ADD %2%3 (%4)").arg(row.table, named, row.type, cols.join(QStringLiteral(", ")));
                    // The order values of constraints are 0 for primary keys, 1 for unique, 2 for
                    // foreign keys and 3 for checks, so sorting by them puts a key before the
                    // foreign keys that need it.
                    o.order = row.type == QLatin1String("PRIMARY KEY") ? 0 : 1;
                }
            }
            // The name is not in the key, so the same constraint under two names counts as one.
            // Two equal constraints on one table leave a single entry, the later one.
            s.constraints.insert(key, o);
        }
    }
    // Indices of their own (not those behind constraints).
    {
        Query q(t, QStringLiteral(
            "SELECT I.RDB$INDEX_NAME AS N, I.RDB$RELATION_NAME AS R, I.RDB$UNIQUE_FLAG AS U, I.RDB$INDEX_TYPE AS D, "
            "I.RDB$EXPRESSION_SOURCE AS E, I.RDB$INDEX_ID AS ID FROM RDB$INDICES I "
            "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS RC "
            "WHERE RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME)"));
        q.execute();
        while (q.next()) {
            SchemaObject o;
            o.name = text(q, "N");
            o.table = text(q, "R");
            o.order = q.field(QStringLiteral("ID")).asInt();
            const QString expr = source(q, "E");
            // An index has either an expression or a list of columns. The expression is stored
            // with its brackets, while the columns get theirs here.
            o.ddl = QStringLiteral("CREATE %1%2INDEX %3 ON %4 ")
                        .arg(q.field(QStringLiteral("U")).asInt() == 1 ? QStringLiteral("UNIQUE ") : QString(),
                             q.field(QStringLiteral("D")).asInt() == 1 ? QStringLiteral("DESCENDING ") : QString(), o.name, o.table)
                    + (expr.isEmpty() ? QLatin1Char('(') + indexColumns(t, o.name).join(QStringLiteral(", ")) + QLatin1Char(')')
                                      : QStringLiteral("COMPUTED BY ") + expr);
            s.indices.insert(o.name, o);
        }
    }
    // Procedures: the full definition, and a stub that lets the others compile first.
    {
        Query q(t, QStringLiteral(
            "SELECT RDB$PROCEDURE_NAME AS N, RDB$PROCEDURE_SOURCE AS S, RDB$PROCEDURE_ID AS ID FROM RDB$PROCEDURES "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL"));
        q.execute();
        QList<SchemaObject> list;
        while (q.next()) list << SchemaObject{text(q, "N"), QString(), source(q, "S"), q.field(2).asInt()};
        // The loop variable is a copy on purpose: the stub is taken from it before its ddl, so far
        // just the body, is replaced by the full statement.
        for (SchemaObject o : list) {
            const QString outs = parameters(t, r, o.name, 1);
            const QString header = QStringLiteral("CREATE OR ALTER PROCEDURE ") + o.name + parameters(t, r, o.name, 0)
                + (outs.isEmpty() ? QString() : QStringLiteral("\nRETURNS") + outs) + QStringLiteral("\nAS\n");
            SchemaObject stub = o;
            // The stub has the same parameters and outputs as the real procedure, so views and
            // other procedures can compile against it. An empty body with EXIT refers to nothing
            // and compiles whatever else is still absent.
            stub.ddl = header + QStringLiteral("BEGIN\n  EXIT;\nEND");
            o.ddl = header + o.ddl;
            s.procedures.insert(o.name, o);
            s.procedureStubs.insert(o.name, stub);
        }
    }
    // Triggers written by hand (not those behind check constraints).
    {
        // Types from 16384 up are triggers on DDL statements, which triggerPhase cannot describe.
        // Database triggers, from 8192, do pass.
        Query q(t, QStringLiteral(
            "SELECT T.RDB$TRIGGER_NAME AS N, T.RDB$RELATION_NAME AS R, T.RDB$TRIGGER_TYPE AS TY, T.RDB$TRIGGER_SEQUENCE AS P, "
            "T.RDB$TRIGGER_INACTIVE AS I, T.RDB$TRIGGER_SOURCE AS S FROM RDB$TRIGGERS T "
            "WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND T.RDB$TRIGGER_TYPE < 16384 AND NOT EXISTS "
            "(SELECT 1 FROM RDB$CHECK_CONSTRAINTS CC WHERE CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME)"));
        q.execute();
        while (q.next()) {
            SchemaObject o;
            o.name = text(q, "N");
            o.table = text(q, "R");
            const int type = q.field(QStringLiteral("TY")).asInt();
            // A database trigger belongs to no table and gets no FOR clause. The active state is
            // part of the text, so switching a trigger on or off in the master counts as a change.
            o.ddl = QStringLiteral("CREATE OR ALTER TRIGGER ") + o.name
                + (o.table.isEmpty() ? QString() : QStringLiteral(" FOR ") + o.table)
                + (q.field(QStringLiteral("I")).asInt() == 1 ? QStringLiteral(" INACTIVE ") : QStringLiteral(" ACTIVE "))
                + triggerPhase(type) + QStringLiteral(" POSITION %1\n").arg(q.field(QStringLiteral("P")).asInt())
                + source(q, "S");
            s.triggers.insert(o.name, o);
        }
    }
    t.commit();
    return s;
}

namespace {

// Sorts a copy by order. The sort is stable, so objects with equal order stay in the sequence they
// came in and the script comes out the same each time.
QList<SchemaObject> ordered(QList<SchemaObject> list)
{
    std::stable_sort(list.begin(), list.end(), [](const SchemaObject& a, const SchemaObject& b) { return a.order < b.order; });
    return list;
}

} // namespace

// Returns the script that brings live to master. Tables and triggers the master lacks are dropped,
// whereas extra live columns, domains, views and procedures get no statement. The version comment
// and the two SET lines are there even when nothing differs, so an empty result cannot serve as
// the test for equal schemas.
QStringList schemaDifference(const Schema& master, const Schema& live)
{
    QStringList out;
    out << QStringLiteral("/* Server version: %1 */").arg(live.engineVersion) << QStringLiteral("SET SQL DIALECT 3;")
        << QStringLiteral("SET AUTODDL ON;");
    QStringList psql;
    const auto add = [&](const QString& ddl) { out << ddl + QLatin1Char(';'); };
    const auto addPsql = [&](const QString& ddl) { psql << ddl + QStringLiteral("^"); };
    // Procedure and trigger bodies contain semicolons, so they are collected with ^ as their end
    // mark and written between two SET TERM lines. They reach the script only at a flush, which
    // must therefore come before any plain statement that depends on them.
    const auto flushPsql = [&] {
        if (psql.isEmpty()) return;
        out << QStringLiteral("SET TERM ^ ;") << psql << QStringLiteral("SET TERM ; ^");
        psql.clear();
    };
    // Walks the master only, so objects found just in live are not reported. It suits kinds whose
    // DDL says CREATE OR ALTER, where one statement serves both the missing and the changed.
    const auto missingOrChanged = [](const QMap<QString, SchemaObject>& m, const QMap<QString, SchemaObject>& l) {
        QList<SchemaObject> r;
        for (const SchemaObject& o : m) {
            auto it = l.find(o.name);
            if (it == l.end() || it->ddl != o.ddl) r << o;
        }
        return ordered(r);
    };

    // Triggers the master lacks go first, so no trigger refers to what changes below.
    for (const SchemaObject& o : live.triggers)
        if (!master.triggers.contains(o.name))
            add(QStringLiteral("DROP TRIGGER ") + o.name);
    // Domains come before the tables whose columns name them. CREATE DOMAIN and CREATE SEQUENCE
    // fail on a name already taken, so both go by name alone.
    for (const SchemaObject& o : master.domains)
        if (!live.domains.contains(o.name)) add(o.ddl);
    for (const SchemaObject& o : ordered(master.sequences.values()))
        if (!live.sequences.contains(o.name)) add(o.ddl);
    for (const SchemaObject& o : missingOrChanged(master.exceptions, live.exceptions)) add(o.ddl);

    // A column whose type changes cannot stay in a key: the keys holding it (and the foreign keys
    // on them) are dropped first and made again below, and the table's triggers are compiled
    // again, since they keep the types of the columns they were compiled with.
    QSet<QString> retyped; // TABLE.COLUMN
    QSet<QString> retypedTables;
    for (const SchemaTable& tb : master.tables) {
        auto lt = live.tables.find(tb.name);
        if (lt == live.tables.end()) continue;
        for (const SchemaColumn& c : tb.columns) {
            const SchemaColumn* l = lt->column(c.name);
            // A computed column on either side is passed over, as it never gets an ALTER to a new
            // type below.
            if (l && c.computedSource.isEmpty() && l->computedSource.isEmpty() && c.type != l->type) {
                retyped.insert(tb.name + QLatin1Char('.') + c.name);
                retypedTables.insert(tb.name);
            }
        }
    }
    // Takes the comma-joined columns of a constraint key. Whole names are looked up, so a retyped
    // ORDERS.ID does not hit a key on ORDERS.CUST_ID.
    const auto holdsRetyped = [&](const QString& table, const QString& columns) {
        for (const QString& c : columns.split(QLatin1Char(',')))
            if (retyped.contains(table + QLatin1Char('.') + c)) return true;
        return false;
    };
    QSet<QString> remade; // keys of the live constraints dropped here
    // Foreign keys are dropped in the first round, primary and unique keys in the second, because
    // the engine refuses to drop a key that a foreign key still refers to.
    for (const bool foreign : {true, false})
        for (auto it = live.constraints.cbegin(); it != live.constraints.cend(); ++it) {
            const QStringList parts = it.key().split(QLatin1Char('|'));
            if (parts.size() < 3 || parts[0] == QLatin1String("CHECK") || (parts[0] == QLatin1String("FK")) != foreign) continue;
            // A foreign key is hit from either end: by its own columns or by those it refers to,
            // even if only the other table changes.
            const bool hit = holdsRetyped(parts[1], parts[2]) || (foreign && parts.size() > 4 && holdsRetyped(parts[3], parts[4]));
            if (!hit) continue;
            add(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(it->table, it->name));
            // Live still lists this constraint although the script drops it. The set makes the
            // constraint loop below treat it as absent, and it is made again if the master has it
            // too.
            remade.insert(it.key());
        }

    // Tables and columns.
    for (const SchemaTable& tb : master.tables) {
        auto lt = live.tables.find(tb.name);
        if (lt == live.tables.end()) {
            QStringList cols;
            for (const SchemaColumn& c : tb.columns) cols << QStringLiteral("  ") + columnDefinition(c);
            // A new table gets only its columns here. Its keys may refer to tables created later
            // in this loop, so constraints and indices wait until all tables exist.
            add(QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(tb.name, cols.join(QStringLiteral(",\n"))));
            continue;
        }
        for (const SchemaColumn& c : tb.columns) {
            const SchemaColumn* l = lt->column(c.name);
            if (!l) {
                add(QStringLiteral("ALTER TABLE %1 ADD %2").arg(tb.name, columnDefinition(c)));
                continue;
            }
            const QString alter = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 ").arg(tb.name, c.name);
            // Computed columns have no type, default or null flag to alter, hence the continue.
            // Only a changed expression is written: ALTER COLUMN cannot turn a plain column into a
            // computed one or back, so a column computed on one side only gets no statement.
            if (!c.computedSource.isEmpty() || !l->computedSource.isEmpty()) {
                if (c.computedSource != l->computedSource && !c.computedSource.isEmpty() && !l->computedSource.isEmpty())
                    add(alter + QStringLiteral("COMPUTED BY ") + c.computedSource);
                continue;
            }
            if (c.type != l->type) add(alter + QStringLiteral("TYPE ") + c.type);
            // The stored text starts with DEFAULT, so SET in front of it makes, for example, SET
            // DEFAULT 0.
            if (c.defaultSource != l->defaultSource)
                add(alter + (c.defaultSource.isEmpty() ? QStringLiteral("DROP DEFAULT") : QStringLiteral("SET ") + c.defaultSource));
            if (c.notNull != l->notNull) add(alter + (c.notNull ? QStringLiteral("SET NOT NULL") : QStringLiteral("DROP NOT NULL")));
        }
    }
    for (const SchemaTable& tb : live.tables)
        if (!master.tables.contains(tb.name))
            add(QStringLiteral("DROP TABLE ") + tb.name);

    // Keys before the foreign keys that refer to them, then checks.
    QList<SchemaObject> constraints;
    // Constraints are matched by key and not by name, so one that differs only in its name is left
    // alone.
    for (auto it = master.constraints.cbegin(); it != master.constraints.cend(); ++it)
        if (!live.constraints.contains(it.key()) || remade.contains(it.key())) constraints << it.value();
    for (const SchemaObject& o : ordered(constraints)) add(o.ddl);
    for (const SchemaObject& o : ordered(master.indices.values())) {
        auto it = live.indices.find(o.name);
        if (it != live.indices.end() && it->ddl == o.ddl) continue;
        // The definition of an index cannot be altered in place, so a changed one is dropped and
        // created anew.
        if (it != live.indices.end()) add(QStringLiteral("DROP INDEX ") + o.name);
        add(o.ddl);
    }

    // Stubs of new procedures, views, full procedures, triggers: each compiles against the ones before.
    for (const SchemaObject& o : ordered(master.procedureStubs.values()))
        if (!live.procedures.contains(o.name)) addPsql(o.ddl);
    // The stubs must be in the script before the views, which may select from new procedures.
    // Procedures already in live get no stub and keep their body until the full version replaces
    // it.
    flushPsql();
    for (const SchemaObject& o : missingOrChanged(master.views, live.views)) add(o.ddl);
    // A procedure that just got a stub is still missing from live, so it is picked up here and its
    // real body takes the stub's place.
    for (const SchemaObject& o : missingOrChanged(master.procedures, live.procedures)) addPsql(o.ddl);
    QList<SchemaObject> triggers = missingOrChanged(master.triggers, live.triggers);
    // Adds the triggers whose text is unchanged but whose table has a retyped column. The test for
    // equal ddl keeps out the changed ones, which are in the list already and would be written
    // twice.
    for (const SchemaObject& o : master.triggers)
        if (retypedTables.contains(o.table) && live.triggers.contains(o.name) && live.triggers.value(o.name).ddl == o.ddl)
            triggers << o;
    for (const SchemaObject& o : triggers) addPsql(o.ddl);
    flushPsql();

    // Descriptions.
    for (const SchemaTable& tb : master.tables) {
        // Comments come last because they name tables and columns that must exist by then. For a
        // new table lt is the end iterator and must not be read, which is what isNew guards here
        // and in the column loop.
        auto lt = live.tables.find(tb.name);
        const bool isNew = lt == live.tables.end();
        // An empty description in the master writes nothing, so a text that only live has stays in
        // place.
        if (!tb.description.isEmpty() && (isNew || lt->description != tb.description))
            add(QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(tb.name, quote(tb.description)));
        for (const SchemaColumn& c : tb.columns) {
            const SchemaColumn* l = isNew ? nullptr : lt->column(c.name);
            if (!c.description.isEmpty() && (!l || l->description != c.description))
                add(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3").arg(tb.name, c.name, quote(c.description)));
        }
    }
    return out;
}

} // namespace db
