#pragma once
// Output to the printer installed by the windows library.
#include <QString>

#include "output/ReportDocument.h"

class PrinterDestination {
public:
    explicit PrinterDestination(int copies, QString title) : copies_(copies), title_(std::move(title)) {}
    // Throws report::ReportError when no printer is installed.
    void output(const report::ReportDocument& document) const;

private:
    int copies_;
    QString title_;
};
