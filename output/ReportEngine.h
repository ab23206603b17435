#pragma once
// Lays out a template over named record sets and parameters into the pages of a document.
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "output/ReportDocument.h"
#include "output/ReportTemplate.h"

namespace db {
class Connection;
class RecordSet;
}

namespace report {

class ReportEngine {
public:
    explicit ReportEngine(std::shared_ptr<const ReportTemplate> reportTemplate);
    ~ReportEngine();

    // Record sets the caller owns, by the names the template uses (case-insensitive). They are
    // read from their first row; their current row is put back afterwards.
    void setDataset(const QString& name, db::RecordSet* recordSet);
    void setParameter(const QString& name, const QVariant& value);
    // Where the template's own statements run (datasets the caller did not give).
    void setConnection(db::Connection* connection);
    // Copies of the whole report; 0 uses the template's.
    void setCopies(int copies);
    // Told of each new page while laying out (long reports show progress).
    void setPageStarted(std::function<void(int page)> callback);

    // Throws ReportError (template errors, unknown datasets, database errors as text).
    ReportDocument run();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace report
