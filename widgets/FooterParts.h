#pragma once
// A footer's aggregate statement run in parts side by side: each part binds its own values
// (a range of the key, say) so that the parts together read every row once.
#include <QList>
#include <QVariantMap>

#include "db/Connection.h"
#include "widgets/FooterQuery.h"

namespace widgets {

// Runs `query` once per part (its values added to the query's parameters), each on an attachment
// of its own at the same time, and adds their figures: sums and counts exactly. With fewer than
// two parts, or an average among the figures, the statement runs once as it is (a single part's
// values bound). A part that fails makes the whole run as runFooterQuery does (the fallback, a
// statement without the parts' values).
FooterFigures runFooterQueryInParts(const db::ConnectionParams& params, const FooterQuery& query, const QList<QVariantMap>& parts);

} // namespace widgets
