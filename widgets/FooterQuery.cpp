/*
 * Works out a grid's footer figures in the database. buildFooterQuery wraps the list's statement
 * as a derived table L, trims it with withOnlyColumns and withoutClosingOrderBy, and adds the grid
 * filter as a WHERE; it returns nothing when a figure or condition cannot be put in SQL.
 * runFooterQuery then tries up to three forms, each on a new connection: the split parts, the
 * given source, and the record set's own statement. The text helpers scan the SQL without fully
 * parsing it, and hand a statement back unchanged when it has one of the forms they do not cut.
 */
#include "widgets/FooterQuery.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace widgets {

namespace {

// Words of the statement outside literals, quoted names, comments and parentheses.
struct TopWord {
    int start;
    int end;
};

QList<TopWord> topLevelWords(const QString& sql)
{
    QList<TopWord> words;
    int depth = 0;
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside a literal stands for one quote, so 'it''s' is skipped whole
            // and the scan goes on after its last quote.
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) j += 2;
                    else break;
                } else {
                    ++j;
                }
            }
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int close = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = close < 0 ? n : close + 2;
        } else if (c == u'(') {
            ++depth;
            ++i;
        } else if (c == u')') {
            --depth;
            ++i;
        } else if (c.isLetter() || c == u'_') {
            int j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$')) ++j;
            // Words inside parentheses are passed over, so the FROM of a subquery or the ORDER BY
            // of a window function is not taken for the statement's own.
            if (depth == 0) words.append({i, j});
            i = j;
        } else {
            ++i;
        }
    }
    return words;
}

bool wordIs(const QString& sql, const TopWord& w, const char* text)
{
    return QStringView(sql).mid(w.start, w.end - w.start).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

// A filter value the database compares as the grid does; nothing for other kinds.
bool comparableInSql(const QVariant& v)
{
    // Null is accepted because buildFooterQuery writes it as IS NULL and binds no value.
    if (!v.isValid() || v.isNull()) return true;
    if (v.metaType() == QMetaType::fromType<Currency>()) return true;
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt: case QMetaType::UShort:
    case QMetaType::QString: case QMetaType::QDate: case QMetaType::QDateTime: case QMetaType::Bool:
        return true;
    // Binary doubles land here among others, and one such value makes buildFooterQuery give up the
    // whole query.
    default:
        return false;
    }
}

// Positions of the commas outside literals, quoted names, comments and parentheses.
QList<int> topLevelCommas(const QString& sql, int from, int to)
{
    QList<int> commas;
    int depth = 0;
    for (int i = from; i < to;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < to && !(sql[j] == c && !(j + 1 < to && sql[j + 1] == c))) j += sql[j] == c ? 2 : 1;
            i = j + 1;
        } else if (c == u'-' && i + 1 < to && sql[i + 1] == u'-') {
            while (i < to && sql[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < to && sql[i + 1] == u'*') {
            const int close = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = close < 0 ? to : close + 2;
        } else {
            // Commas between the arguments of a call such as COALESCE(A, 0) have depth 1 and do
            // not split the item.
            if (c == u'(') ++depth;
            else if (c == u')') --depth;
            else if (c == u',' && depth == 0) commas << i;
            ++i;
        }
    }
    return commas;
}

// The name a column of the select list goes by: its alias, else the column it names.
QString itemName(const QString& item)
{
    static const QRegularExpression alias(QStringLiteral("(?:\\bAS\\s+|[\\s.])([A-Za-z_][A-Za-z0-9_$]*)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_$]*)\\s*$"));
    // A.NOMBRE gives NOMBRE, and SUM(X) AS TOTAL gives TOTAL. An expression without an alias, such
    // as COUNT(*), gives nothing, which makes withOnlyColumns keep the whole list.
    if (const auto m = plain.match(item); m.hasMatch()) return m.captured(1).toUpper();
    if (const auto m = alias.match(item); m.hasMatch()) return m.captured(1).toUpper();
    return {};
}

} // namespace

// Rebuilds the select list with the columns in `names`, which must be in upper case, and copies
// the text from FROM on as it stands. Leaves the statement whole when dropping a column could
// change its rows or when an item has no name to go by.
QString withOnlyColumns(const QString& sql, const QSet<QString>& names)
{
    const QList<TopWord> words = topLevelWords(sql);
    if (words.size() < 3 || !wordIs(sql, words[0], "SELECT")) return sql;
    // FIRST and SKIP put a count before the list, and DISTINCT rows depend on all the columns.
    for (const char* w : {"FIRST", "SKIP", "DISTINCT"})
        if (wordIs(sql, words[1], w)) return sql;
    int from = -1;
    for (int i = 1; i < words.size(); ++i) {
        if (wordIs(sql, words[i], "FROM") && from < 0) from = words[i].start;
        // Grouped or combined rows depend on their columns.
        if (wordIs(sql, words[i], "GROUP") || wordIs(sql, words[i], "UNION")) return sql;
    }
    if (from < 0) return sql;
    const int start = words[0].end;
    QList<int> cuts = topLevelCommas(sql, start, from);
    // Each cut but the last is the position just before an item, hence start - 1 for the first. In
    // "SELECT A, B FROM T" the cuts are 5, 8 and 12, giving the items A and B.
    cuts.prepend(start - 1);
    cuts.append(from);
    QStringList kept;
    for (int k = 0; k + 1 < cuts.size(); ++k) {
        const QString item = sql.mid(cuts[k] + 1, cuts[k + 1] - cuts[k] - 1).trimmed();
        // What a star brings in cannot be told from the text, so it stays.
        if (item.endsWith(u'*')) {
            kept << item;
            continue;
        }
        const QString name = itemName(item);
        if (name.isEmpty()) return sql;
        if (names.contains(name)) kept << item;
    }
    // A select list cannot be empty, so a constant stands in and the number of rows stays the
    // same.
    if (kept.isEmpty()) kept << QStringLiteral("1 AS UNO__");
    return QStringLiteral("SELECT ") + kept.join(QStringLiteral(", ")) + u' ' + sql.mid(from);
}

QString withoutClosingOrderBy(const QString& sql)
{
    const QList<TopWord> words = topLevelWords(sql);
    // Rows limited at the start keep their order.
    if (words.size() > 1 && wordIs(sql, words[0], "SELECT") && (wordIs(sql, words[1], "FIRST") || wordIs(sql, words[1], "SKIP")))
        return sql;
    // Looks for the last ORDER BY from the end backwards. One of the listed words after it means
    // it is more than a closing sort, as in ORDER BY A ROWS 10, where dropping it could change
    // which rows are returned.
    for (int i = int(words.size()) - 2; i >= 0; --i) {
        if (!wordIs(sql, words[i], "ORDER") || !wordIs(sql, words[i + 1], "BY")) continue;
        for (int k = i + 2; k < words.size(); ++k)
            for (const char* limit : {"ROWS", "FETCH", "OFFSET", "UNION", "FROM", "WHERE", "PLAN", "FOR", "WITH"})
                if (wordIs(sql, words[k], limit)) return sql;
        return sql.left(words[i].start).trimmed();
    }
    return sql;
}

std::optional<FooterQuery> buildFooterQuery(const db::RecordSet& records, const QList<FooterSummary>& summaries,
                                            const GridFilter& filter, const QString& source, const QList<FooterSource>& sources)
{
    if (records.selectSql().trimmed().isEmpty() || summaries.isEmpty()) return std::nullopt;
    FooterQuery q;
    q.params = records.readParameters();
    int next = 0;
    // Takes the value into the parameters under a new name, PIE_0, PIE_1 and so on, and returns
    // the marker to write in the SQL.
    const auto param = [&](const QVariant& v) {
        const QString name = QStringLiteral("PIE_%1").arg(next++);
        q.params.insert(name, v);
        return QLatin1Char(':') + name;
    };
    // A column of the set as the statement names it; empty when it cannot be asked for.
    const auto column = [&](const QString& field) -> QString {
        const int c = records.fieldIndex(field);
        if (c < 0) return {};
        const db::FieldDef& d = records.fieldDef(c);
        // The name goes into the SQL unquoted, so only plain identifiers pass. A calculated field
        // is refused here; a figure over one needs its sqlValue instead.
        if (d.calculated || !db::isPlainIdentifier(d.name)) return {};
        return QStringLiteral("L.") + d.name;
    };
    QStringList figures;
    QStringList skips;  // each figure's condition with the footer's parameter names
    for (const FooterSummary& f : summaries) {
        const QString col = column(f.field);
        const int c = records.fieldIndex(f.field);
        const bool calculado = c >= 0 && records.fieldDef(c).calculated && !f.sqlValue.isEmpty();
        // A row test that exists only as code cannot run in the database, and one figure that
        // cannot be asked for drops the whole query.
        if ((col.isEmpty() && !calculado) || (f.skipRow && f.skipSql.isEmpty())) return std::nullopt;
        QString skip = f.skipSql;
        if (!skip.isEmpty()) {
            // The figure's own parameters get names of the footer's.
            QStringList names;
            db::rewriteNamedParameters(skip, &names);
            // Two figures may use the same parameter name with different values, so each gets a
            // name of its own. The word boundary keeps :P1 from matching inside :P10.
            for (const QString& n : names) {
                const QString own = param(f.skipParams.value(n, f.skipParams.value(n.toLower())));
                skip.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(n), QRegularExpression::CaseInsensitiveOption), own);
            }
        }
        skips << skip;
        const db::FieldDef& d = records.fieldDef(c);
        // Binary numbers each taken at four decimals, as the grid takes them.
        const QString value = calculado                          ? QStringLiteral("CAST((%1) AS NUMERIC(18,4))").arg(f.sqlValue)
                              : d.type == db::FieldType::Double ? QStringLiteral("CAST(%1 AS NUMERIC(18,4))").arg(col)
                                                                : col;
        // SUM passes over NULL, and so does the COUNT of an average, so a skipped row leaves both:
        // 10, 30 and a skipped 20 give a sum of 40 and a count of 2.
        const QString counted = skip.isEmpty() ? value : QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2 END").arg(skip, value);
        switch (f.kind) {
        case FooterSummary::Kind::Sum: figures << QStringLiteral("SUM(%1)").arg(counted); break;
        case FooterSummary::Kind::Average: figures << QStringLiteral("SUM(%1)").arg(counted) << QStringLiteral("COUNT(%1)").arg(counted); break;
        case FooterSummary::Kind::Count: figures << QStringLiteral("COUNT(%1)").arg(calculado ? value : col); break;
        }
        q.kinds << f.kind;
    }
    QStringList where;
    if (filter.active) {
        for (const GridCondition& c : filter.conditions) {
            if (c.values.isEmpty()) continue;
            QStringList any;
            for (const QString& field : QStringList{c.field} + c.alsoFields) {
                const QString col = column(field);
                if (col.isEmpty()) {
                    // A field the set lacks matches no value, as in the grid.
                    if (records.fieldIndex(field) < 0) continue;
                    return std::nullopt;
                }
                for (const QVariant& v : c.values) {
                    if (!comparableInSql(v)) return std::nullopt;
                    // IS NOT DISTINCT FROM never yields NULL, unlike =. With = an excluded value
                    // of 5 would also lose the rows where the column is null, since the negation
                    // of NULL is not true.
                    any << (v.isNull() || !v.isValid() ? col + QStringLiteral(" IS NULL")
                                                       : QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(col, param(v)));
                }
            }
            // With no usable field, 1 = 0 makes an including condition reject all rows and an
            // excluding one, through NOT, let them all pass.
            const QString test = any.isEmpty() ? QStringLiteral("1 = 0") : QStringLiteral("(%1)").arg(any.join(QStringLiteral(" OR ")));
            where << (c.include ? test : QStringLiteral("NOT ") + test);
        }
    }
    // Only the columns the figures read: the list's other columns (lookups, counts) cost a
    // subquery a row.
    QSet<QString> names;
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*"));
    // Collects SQL keywords along with the column names; a surplus name does no harm, while a
    // missing one would remove a column the figures need.
    const auto collect = [&](const QString& text) {
        for (auto it = word.globalMatch(text); it.hasNext();) names.insert(it.next().captured(0).toUpper());
    };
    for (const FooterSummary& f : summaries) {
        names.insert(f.field.toUpper());
        collect(f.skipSql);
        collect(f.sqlValue);
    }
    if (filter.active)
        for (const GridCondition& c : filter.conditions) {
            names.insert(c.field.toUpper());
            for (const QString& a : c.alsoFields) names.insert(a.toUpper());
        }
    // The filter goes outside L, where it can use the names the list gives its columns.
    const auto over = [&](const QString& statement) {
        QString sql = QStringLiteral("SELECT %1 FROM (%2) L")
                          .arg(figures.join(QStringLiteral(", ")), withOnlyColumns(withoutClosingOrderBy(statement), names));
        if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        return sql;
    };
    q.sql = over(source.isEmpty() ? records.selectSql() : source);
    if (!source.isEmpty()) q.fallbackSql = over(records.selectSql());
    if (sources.isEmpty()) return q;

    // The split form: every figure from the sources, a count or an average whole from one.
    for (int i = 0; i < summaries.size(); ++i) {
        int giving = 0;
        // Each comparison that holds adds 1. A figure no source gives also ends the split here,
        // with q complete but without parts.
        for (const FooterSource& s : sources) giving += s.values.contains(summaries[i].field) && !s.sql.trimmed().isEmpty();
        if (giving == 0 || (summaries[i].kind != FooterSummary::Kind::Sum && giving > 1)) return q;
    }
    QList<FooterPart> parts;
    for (const FooterSource& s : sources) {
        if (s.sql.trimmed().isEmpty()) continue;
        FooterPart part;
        QStringList items;
        // The words of a value expression matter only to this source's list, so they are added to
        // a copy of the shared names.
        QSet<QString> own = names;
        for (int i = 0; i < summaries.size(); ++i) {
            const FooterSummary& f = summaries[i];
            const auto v = s.values.constFind(f.field);
            if (v == s.values.cend()) continue;
            for (auto it = word.globalMatch(*v); it.hasNext();) own.insert(it.next().captured(0).toUpper());
            // At four decimals, as the grid takes a binary number (exact for the others).
            const QString value = QStringLiteral("CAST((%1) AS NUMERIC(18,4))").arg(*v);
            const QString counted = skips[i].isEmpty() ? value : QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2 END").arg(skips[i], value);
            // `figures` gets one entry per column of the part, holding the summary's index, so an
            // average enters twice: an average at 0 and a sum at 1 give 0, 0, 1.
            switch (f.kind) {
            case FooterSummary::Kind::Sum: items << QStringLiteral("SUM(%1)").arg(counted); part.figures << i; break;
            case FooterSummary::Kind::Average:
                items << QStringLiteral("SUM(%1)").arg(counted) << QStringLiteral("COUNT(%1)").arg(counted);
                part.figures << i << i;
                break;
            case FooterSummary::Kind::Count: items << QStringLiteral("COUNT(%1)").arg(value); part.figures << i; break;
            }
        }
        if (items.isEmpty()) continue;
        part.sql = QStringLiteral("SELECT %1 FROM (%2) L")
                       .arg(items.join(QStringLiteral(", ")), withOnlyColumns(withoutClosingOrderBy(s.sql), own));
        if (!where.isEmpty()) part.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        parts << part;
    }
    q.parts = parts;
    return q;
}

namespace {

// The columns of the statement's one row, in the order of `kinds` (an average's sum and count).
QList<std::optional<Currency>> readFigures(db::Transaction& t, const QString& sql, const QVariantMap& params,
                                           const QList<FooterSummary::Kind>& kinds)
{
    db::Query q(t, sql);
    // The map may hold values that another form of the query uses; only those this statement names
    // are bound.
    for (const QString& p : q.parameterNames()) q.bindVariant(p, params.value(p));
    q.execute();
    if (!q.next()) throw db::Error(QStringLiteral("La consulta de los totales no devolvió ninguna fila."));
    QList<std::optional<Currency>> values;
    int column = 0;
    const auto amount = [&](int i) -> Currency {
        const db::Field f = q.field(i);
        // SUM over no rows is NULL in SQL and is taken as zero.
        if (f.isNull()) return Currency();
        return f.type() == db::FieldType::Double ? Currency::fromDouble(f.asDouble()) : f.asCurrency();
    };
    for (FooterSummary::Kind k : kinds) {
        if (k == FooterSummary::Kind::Average) {
            const qint64 count = q.field(column + 1).asInt64();
            // With no counted rows the average stays empty, which also avoids dividing by zero; a
            // sum of 40 over a count of 2 gives 20.
            values << (count == 0 ? std::nullopt : std::optional<Currency>(amount(column) / Currency::fromInt(count)));
            column += 2;
        } else if (k == FooterSummary::Kind::Count) {
            values << Currency::fromInt(q.field(column++).asInt64());
        } else {
            values << amount(column++);
        }
    }
    q.close();
    return values;
}

template <typename Body>
FooterFigures onOwnAttachment(const db::ConnectionParams& params, db::Isolation isolation, Body body)
{
    FooterFigures out;
    try {
        db::Connection c;
        c.open(params);
        // Declared after the connection, so it is destroyed first, also when `body` throws.
        db::Transaction t(c, db::TransactionOptions{isolation, true});
        out.values = body(t);
        t.commit();
    } catch (const db::Error& e) {
        // A failed run carries an error and no figures; runFooterQuery chooses its next form by
        // the error alone.
        out.values.clear();
        out.error = e.message();
    } catch (const std::exception& e) {
        out.values.clear();
        out.error = QString::fromLocal8Bit(e.what());
    }
    return out;
}

} // namespace

FooterFigures runFooterQuery(const db::ConnectionParams& params, const FooterQuery& query)
{
    if (!query.parts.isEmpty()) {
        // One snapshot for every part, so the figures agree with each other.
        FooterFigures split = onOwnAttachment(params, db::Isolation::Snapshot, [&](db::Transaction& t) {
            // Sums start at zero because the loop below adds to them through *values[i]; the
            // others stay empty until their one source fills them.
            QList<std::optional<Currency>> values(query.kinds.size());
            for (int i = 0; i < query.kinds.size(); ++i)
                if (query.kinds[i] == FooterSummary::Kind::Sum) values[i] = Currency();
            for (const FooterPart& part : query.parts) {
                QList<FooterSummary::Kind> kinds;
                // Turns column entries back into figures: 0, 0, 1 with an average at 0 and a sum
                // at 1 becomes Average, Sum.
                for (int k = 0; k < part.figures.size(); ++k) {
                    const FooterSummary::Kind kind = query.kinds[part.figures[k]];
                    kinds << kind;
                    if (kind == FooterSummary::Kind::Average) ++k;  // its count column
                }
                const QList<std::optional<Currency>> got = readFigures(t, part.sql, query.params, kinds);
                int k = 0;
                for (int g = 0; g < got.size(); ++g) {
                    const int i = part.figures[k];
                    // Steps over an average's second entry, so that k stays on the entry that
                    // belongs to result g.
                    k += query.kinds[i] == FooterSummary::Kind::Average ? 2 : 1;
                    if (query.kinds[i] == FooterSummary::Kind::Sum) values[i] = *values[i] + got[g].value_or(Currency());
                    else values[i] = got[g];
                }
            }
            return values;
        });
        if (split.error.isEmpty()) return split;
        // Each retry clears what has been tried, so the recursion ends. The error of the split
        // form is dropped, and the caller sees that of the last form run.
        FooterQuery whole = query;
        whole.parts.clear();
        return runFooterQuery(params, whole);
    }
    if (!query.fallbackSql.isEmpty()) {
        FooterQuery lean = query;
        lean.fallbackSql.clear();
        FooterFigures out = runFooterQuery(params, lean);
        if (out.error.isEmpty()) return out;
        lean.sql = query.fallbackSql;
        return runFooterQuery(params, lean);
    }
    return onOwnAttachment(params, db::Isolation::ReadCommitted,
                           [&](db::Transaction& t) { return readFigures(t, query.sql, query.params, query.kinds); });
}

} // namespace widgets
