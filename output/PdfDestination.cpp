/*
 * Joins folder and file name into the target path and writes the report's PDF there, taking
 * backslashes in the folder as separators.
 */
#include "output/PdfDestination.h"

#include <QDir>

PdfDestination::PdfDestination(QString folder, QString name, QString author)
    : folder_(std::move(folder)), name_(std::move(name)), author_(std::move(author))
{
}

QString PdfDestination::target() const
{
    const QString folder = folder_.isEmpty() ? QDir::currentPath() : QString(folder_).replace(u'\\', u'/');
    return QDir(folder).filePath(name_);
}

void PdfDestination::output(const report::ReportDocument& document) const { document.writePdf(target(), author_); }
