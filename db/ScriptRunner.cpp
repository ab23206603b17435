/*
 * Cuts a script into statements and executes them in order over one connection. Splitting is a
 * single pass over the characters that carries the current terminator, the text collected so far
 * and the line number. The runner then walks the resulting list and picks a transaction for each
 * entry: consecutive data statements share one, while anything else first commits that one and
 * then gets its own. Running from a file only adds reading and decoding the text.
 */
#include "db/ScriptRunner.h"

#include <QFile>
#include <QRegularExpression>
#include <memory>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Fb.h"
#include "db/Transaction.h"

namespace db {

namespace {

// The word must be followed by the end of the text or by something other than a letter or digit,
// so "INSERT INTO" matches INSERT and "INSERTED" does not.
bool startsWithWord(const QString& s, const char* word)
{
    const QString w = QString::fromLatin1(word);
    if (!s.startsWith(w, Qt::CaseInsensitive)) return false;
    return s.size() == w.size() || !s[w.size()].isLetterOrNumber();
}

// Judges by the leading words alone, which works because split() trims each statement and drops
// comments before it. Whatever is not in the list counts as a definition and is committed on its
// own.
bool isDml(const QString& s)
{
    for (const char* w : {"INSERT", "UPDATE", "DELETE", "MERGE", "SELECT", "EXECUTE PROCEDURE", "UPDATE OR INSERT"})
        if (startsWithWord(s, w)) return true;
    return false;
}

} // namespace

QList<ScriptStatement> ScriptRunner::split(const QString& script)
{
    QList<ScriptStatement> out;
    // The terminator is state of the scan: after "SET TERM ^ ;" it is "^", and the semicolons
    // inside a PSQL body are plain text until it is set back.
    QString term = QStringLiteral(";");
    QString cur;
    int line = 1;
    int stmtLine = 0;
    const int n = script.size();
    // Closes the statement collected so far. Empty pieces vanish, SET TERM changes the terminator,
    // session commands are dropped, and the rest goes to the result with its starting line.
    auto flush = [&]() {
        const QString s = cur.trimmed();
        cur.clear();
        if (s.isEmpty()) return;
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"), QRegularExpression::CaseInsensitiveOption);
        const auto m = setTerm.match(s);
        if (m.hasMatch()) { term = m.captured(1); return; }
        static const QRegularExpression session(
            QStringLiteral("^(SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|ECHO|LIST|STATS|PLAN|COUNT|HEADING|BAIL|WARNINGS|BLOB)|CREATE\\s+DATABASE|CONNECT)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        if (session.match(s).hasMatch()) return;
        static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"), QRegularExpression::CaseInsensitiveOption);
        // Every spelling, such as "commit work", becomes the one literal that run() compares with.
        out.append({commit.match(s).hasMatch() ? QStringLiteral("COMMIT") : s, stmtLine});
    };
    for (int i = 0; i < n;) {
        const QChar c = script[i];
        // Keeps moving while nothing but blanks has been collected, so the reported line is that
        // of the first real character and not of a comment above it.
        if (cur.trimmed().isEmpty() && !c.isSpace() && !(c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-'))
            && !(c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')))
            stmtLine = line;
        if (c == QLatin1Char('\n')) { ++line; cur += c; ++i; continue; }
        // Quoted text is copied whole, so terminators and comment marks inside it have no effect.
        // A doubled quote stays inside: 'a''b' is one literal. An unclosed one runs to the end of
        // the script.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int start = i++;
            while (i < n) {
                if (script[i] == QLatin1Char('\n')) ++line;
                if (script[i] == c) {
                    if (i + 1 < n && script[i + 1] == c) { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            cur += QStringView(script).mid(start, i - start);
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            const int start = i;
            while (i < n && script[i] != QLatin1Char('\n')) ++i;
            // Comments ahead of a statement are left out so that the patterns anchored at its
            // start see its first word; those inside it are kept.
            if (!cur.trimmed().isEmpty()) cur += QStringView(script).mid(start, i - start);
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const int start = i;
            int end = script.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            for (int k = i; k < end; ++k) if (script[k] == QLatin1Char('\n')) ++line;
            if (!cur.trimmed().isEmpty()) cur += QStringView(script).mid(start, end - start);
            i = end;
            continue;
        }
        if (QStringView(script).mid(i, term.size()) == term) {
            flush();
            i += term.size();
            continue;
        }
        // "SET TERM ^ ;" ends with the old terminator, handled above; a bare "SET TERM ;^"
        // under "^" is handled the same way.
        cur += c;
        ++i;
    }
    // The last statement may lack a terminator.
    flush();
    return out;
}

void ScriptRunner::run(Connection& connection, const QString& script, const std::function<void(int, int)>& progress,
                       const std::function<bool(const QString&)>& accept)
{
    const QList<ScriptStatement> statements = split(script);
    std::unique_ptr<Transaction> dml;
    const int total = static_cast<int>(statements.size());
    int done = 0;
    for (const ScriptStatement& s : statements) {
        // A skipped statement still counts as done, so progress reaches the total. COMMIT is
        // carried out without asking.
        if (accept && s.text != QLatin1String("COMMIT") && !accept(s.text)) {
            ++done;
            if (progress) progress(done, total);
            continue;
        }
        try {
            if (s.text == QLatin1String("COMMIT")) {
                if (dml) { dml->commit(); dml.reset(); }
            } else {
                const bool data = isDml(s.text);
                // Pending rows are committed first because the definition runs in another
                // transaction. INSERT, INSERT, CREATE TABLE, INSERT thus takes three transactions.
                if (!data && dml) { dml->commit(); dml.reset(); }
                // Data statements share one transaction; each definition commits on its own.
                std::unique_ptr<Transaction> own;
                if (data && !dml) dml = std::make_unique<Transaction>(connection);
                if (!data) own = std::make_unique<Transaction>(connection);
                Transaction& t = data ? *dml : *own;
                fb::Status st;
                const QByteArray text = s.text.toUtf8();
                connection.handle()->execute(&st, t.handle(), static_cast<unsigned>(text.size()), text.constData(),
                                             static_cast<unsigned>(connection.params().dialect), nullptr, nullptr, nullptr, nullptr);
                st.check();
                if (own) own->commit();
            }
        } catch (const Error& e) {
            // An error of the rollback is swallowed so that the one that stopped the script
            // reaches the caller. Work committed by earlier statements stays.
            if (dml) { try { dml->rollback(); } catch (...) {} }
            throw Error(QStringLiteral("Error en la línea %1 del guion:\n%2\n%3")
                            .arg(s.line).arg(s.text.left(200), e.message()),
                        e.codes());
        }
        ++done;
        if (progress) progress(done, total);
    }
    // Commits data statements that no COMMIT or definition followed. A failure here carries no
    // script line, being outside the loop's handler.
    if (dml) dml->commit();
}

void ScriptRunner::runFile(Connection& connection, const QString& path, const std::function<void(int, int)>& progress)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se puede abrir el guion %1: %2").arg(path, f.errorString()));
    run(connection, QString::fromUtf8(f.readAll()), progress);
}

} // namespace db
