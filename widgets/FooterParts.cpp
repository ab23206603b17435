/*
 * Runs one footer statement over several threads and adds up what they return. Each part goes
 * through runFooterQuery on its own connection, with its own copies of the query and the
 * connection settings, so the threads do not share these while they run. With several parts, an
 * average or a failed part leads to one statement over all the rows instead.
 */
#include "widgets/FooterParts.h"

#include <future>
#include <vector>

namespace widgets {

FooterFigures runFooterQueryInParts(const db::ConnectionParams& params, const FooterQuery& query, const QList<QVariantMap>& parts)
{
    const auto withPart = [&](const QVariantMap& part) {
        FooterQuery q = query;
        for (auto it = part.cbegin(); it != part.cend(); ++it) q.params.insert(it.key(), it.value());
        return q;
    };
    if (parts.isEmpty()) return runFooterQuery(params, query);
    if (parts.size() == 1 || query.kinds.contains(FooterSummary::Kind::Average)) {
        if (parts.size() == 1) return runFooterQuery(params, withPart(parts.first()));
        // An average's parts cannot be added: one statement over every part's rows.
        FooterQuery whole = query;
        // Averages of 10 over one row and 20 over three would add to 30, where the true figure is
        // 17.5.
        whole.sql = whole.fallbackSql;
        whole.fallbackSql.clear();
        if (whole.sql.isEmpty()) return {{}, QStringLiteral("Las cifras del pie no se pueden sumar por partes.")};
        return runFooterQuery(params, whole);
    }
    std::vector<std::future<FooterFigures>> running;
    for (const QVariantMap& part : parts) {
        FooterQuery q = withPart(part);
        // Without this a failing part would run the fallback, which covers all the rows, and its
        // total would be added to those of the other parts.
        q.fallbackSql.clear();
        running.push_back(std::async(std::launch::async, [params, q] { return runFooterQuery(params, q); }));
    }
    FooterFigures out;
    bool failed = false;
    for (std::future<FooterFigures>& f : running) {
        const FooterFigures part = f.get();
        // Later parts are still waited for after a failure, but their figures no longer count.
        if (failed) continue;
        if (!part.error.isEmpty() || part.values.size() != query.kinds.size()) {
            failed = true;
            out.error = part.error.isEmpty() ? QStringLiteral("Faltan cifras en una parte del pie.") : part.error;
            continue;
        }
        if (out.values.isEmpty()) {
            out.values = part.values;
            continue;
        }
        for (int i = 0; i < out.values.size(); ++i) {
            if (!part.values[i]) continue;
            out.values[i] = out.values[i] ? *out.values[i] + *part.values[i] : *part.values[i];
        }
    }
    if (!failed) return out;
    if (query.fallbackSql.isEmpty()) return {{}, out.error};
    FooterQuery whole = query;
    whole.sql = whole.fallbackSql;
    whole.fallbackSql.clear();
    return runFooterQuery(params, whole);
}

} // namespace widgets
