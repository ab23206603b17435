#pragma once
// Text measuring and rich text shared by the layout engine and the painter. Layout works in
// points, so both use a 72 dpi reference device.
#include <QFont>
#include <QRectF>
#include <QString>
#include <memory>

class QPaintDevice;
class QTextDocument;

namespace report {

const QPaintDevice* pointDevice();
QFont layoutFont(const QString& family, double size, bool bold, bool italic, bool underline);
// Height in points of the text wrapped to `width`.
double textHeight(const QString& text, const QFont& font, double width, int flags);
// A document over the HTML, laid out at `width` points; it never loads outside resources.
std::unique_ptr<QTextDocument> richTextDocument(const QString& html, const QString& family, double size, double width);

}
