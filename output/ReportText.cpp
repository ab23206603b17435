/*
 * Measures plain text and lays out rich text in points by giving both the same small image as
 * reference device. A font resolved against it comes out in the same unit as the layout's
 * rectangles.
 */
#include "output/ReportText.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QTextDocument>

namespace report {

namespace {

// Memo texts come from users: image and style sheet references are never followed.
class ClosedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

const QPaintDevice* pointDevice()
{
    static QImage device = [] {
        QImage img(4, 4, QImage::Format_ARGB32);
        // 2835 dots per metre x 0.0254 = about 72.01 dots per inch, so one device unit is one
        // point.
        img.setDotsPerMeterX(2835); // 72 dpi
        img.setDotsPerMeterY(2835);
        return img;
    }();
    return &device;
}

QFont layoutFont(const QString& family, double size, bool bold, bool italic, bool underline)
{
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double textHeight(const QString& text, const QFont& font, double width, int flags)
{
    QFontMetricsF fm(font, const_cast<QPaintDevice*>(pointDevice()));
    // The 1e6 height leaves the text free to run down, so the width alone limits it.
    return fm.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
}

std::unique_ptr<QTextDocument> richTextDocument(const QString& html, const QString& family, double size, double width)
{
    auto doc = std::make_unique<ClosedDocument>();
    doc->documentLayout()->setPaintDevice(const_cast<QPaintDevice*>(pointDevice()));
    doc->setDefaultFont(layoutFont(family, size, false, false, false));
    doc->setDocumentMargin(0);
    // Plain text skips the HTML parser, which would fold its line breaks into spaces.
    if (Qt::mightBeRichText(html)) doc->setHtml(html);
    else doc->setPlainText(html);
    doc->setTextWidth(width);
    return doc;
}

} // namespace report
