// Reading the rest of a record set in pieces side by side, each on an attachment of its own.
#include <QThread>
#include <QDebug>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/RecordSetPrivate.h"
#include "db/Transaction.h"

namespace db {

namespace {

// Finishes reading an open record set with several threads, each on a connection and transaction
// of its own, and appends the rows in piece order. A shared counter hands out the pieces and each
// fills its own slot, so the rows need no lock. The set's rows change only once all threads have
// joined without a failure; otherwise the result is false and fetchMore goes on with the untouched
// cursor.
constexpr int kMaxPieceThreads = 16;

} // namespace

void RecordSet::setReadPieces(PieceSource source, int threads)
{
    d_->pieceSource = std::move(source);
    d_->pieceThreads = threads;
}

bool RecordSet::Impl::readInPieces()
{
    if (!pieceSource || !rows.cursor || rows.cursorDone || !rows.readTransaction) return false;
    ReadPieces p;
    try {
        // The pieces must leave out the rows the cursor has already given, since theirs are
        // appended after them.
        p = pieceSource(q);
    } catch (const std::exception& e) {
        qWarning("No se ha podido repartir la lectura: %s", e.what());
        return false;
    }
    if (p.sql.isEmpty() || p.pieces.size() < 2) return false;

    // Everything the threads read of the set is taken here: the attachment's settings, the
    // parameters' values and the columns the pieces must give.
    const ConnectionParams connection = rows.readTransaction->connection().params();
    QStringList names;
    rewriteNamedParameters(p.sql, &names);
    // Taken once, so all pieces share the same HOY and AHORA instead of the moment each thread
    // began.
    QVariantMap values;
    for (const QString& n : names) values.insert(n, paramValue(n));
    QStringList columns;
    for (int i = 0; i < rows.cursor->fieldCount(); ++i) columns << rows.cursor->fieldName(i);
    const int fieldCount = fields.count();
    const std::vector<int>& fieldOfColumn = fields.columns();

    const int pieces = int(p.pieces.size());
    std::vector<std::vector<detail::Row>> piecesRead(static_cast<size_t>(pieces));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    QString error;
    const auto work = [&] {
        try {
            Connection c;
            c.open(connection);
            Transaction t(c, TransactionOptions{Isolation::ReadCommitted, true});
            Query query(t, p.sql);
            QStringList got;
            for (int i = 0; i < query.fieldCount(); ++i) got << query.fieldName(i);
            // Names and order must both match: fieldOfColumn was made for the set's own query and
            // is applied by position.
            if (got != columns) throw Error(QStringLiteral("Las columnas de una parte de la lectura no son las de la lista."));
            // Each piece goes to one thread: with five pieces and two threads, a slow piece 0
            // leaves 1 to 4 to the other. After a failure no thread starts another piece.
            for (int k = next++; k < pieces && !failed; k = next++) {
                const QVariantMap& piece = p.pieces[k];
                for (const QString& n : query.parameterNames())
                    query.bindVariant(n, piece.contains(n) ? piece.value(n) : values.value(n));
                query.execute();
                std::vector<detail::Row>& out = piecesRead[size_t(k)];
                while (query.next()) {
                    detail::Row r;
                    detail::readRow(query, fieldCount, fieldOfColumn, r);
                    out.push_back(std::move(r));
                }
                query.close();
                // Runs on the piece's thread, so the read fills, and the calculations when done
                // here, must bear running at the same time. Rows count from 0 within the piece.
                if (!out.empty()) finishRead(&t, out, 0, int(out.size()) - 1, 0, p.calculateInPieces);
            }
            t.commit();
        } catch (const Error& e) {
            failed = true;
            const std::lock_guard l(errorLock);
            error = e.detail().isEmpty() ? e.message() : e.message() + QLatin1Char(' ') + e.detail();
        } catch (const std::exception& e) {
            failed = true;
            const std::lock_guard l(errorLock);
            error = QString::fromUtf8(e.what());
        } catch (...) {
            failed = true;
        }
    };
    const int wanted = pieceThreads > 0 ? pieceThreads : std::min(kMaxPieceThreads, std::max(2, QThread::idealThreadCount()));
    // This thread works too: three pieces with sixteen wanted make three threads, of which two are
    // started.
    const int threads = std::min(pieces, wanted);
    std::vector<std::thread> others;
    others.reserve(size_t(threads - 1));
    for (int i = 1; i < threads; ++i) others.emplace_back(work);
    work();
    for (std::thread& t : others) t.join();
    if (failed) {
        qWarning("La lectura por partes ha fallado; se lee seguida: %s", qUtf8Printable(error));
        return false;
    }

    // The cursor is given up only now, because the failure path above still needs it.
    rows.endCursor();
    const int first = rows.count();
    size_t total = 0;
    for (const auto& r : piecesRead) total += r.size();
    rows.rows.reserve(rows.rows.size() + total);
    for (auto& piece : piecesRead)
        for (detail::Row& r : piece) rows.rows.push_back(std::move(r));
    const int last = rows.count() - 1;
    if (!p.calculateInPieces)
        for (int i = first; i <= last; ++i) {
            detail::Row& r = rows.at(i);
            recalcAll(r);
            // Taken again because finishRead copied the values before the calculated ones existed.
            r.original = r.values;
        }
    if (last >= first) emit q.rowsAppended(first, last);
    return true;
}

} // namespace db
