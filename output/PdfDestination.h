#pragma once
// Output to a PDF file in the export folder.
#include <QString>

#include "output/ReportDocument.h"

class PdfDestination {
public:
    // `folder` empty: the current folder. `name` is a file name without folders.
    PdfDestination(QString folder, QString name, QString author);
    // The file written.
    QString target() const;
    // Writes the PDF straight to its target, whole or not at all, replacing a file of that name.
    // Throws report::ReportError.
    void output(const report::ReportDocument& document) const;

private:
    QString folder_, name_, author_;
};
