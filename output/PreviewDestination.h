#pragma once
// Output to the preview window installed by the windows library.
#include "output/ReportDocument.h"

class TVelMultiprint;

class PreviewDestination {
public:
    // Shows the pages and returns when the window is closed. Throws report::ReportError when
    // no preview is installed.
    void output(const report::ReportDocument& document, TVelMultiprint& printer) const;
};
