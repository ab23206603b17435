/*
 * Paints laid-out pages on any paint device and turns them into PDF bytes or a file. Items are
 * stored in points; paintPage() scales the painter and draws them in list order, so later items
 * cover earlier ones. Both paint() overloads end in the one taking a page list, which sets each
 * page's layout and calls paintPage(), and writePdf() goes through pdf() and paint() in the same
 * way.
 */
#include "output/ReportDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include "output/ReportExpression.h"
#include "output/ReportText.h"

namespace report {

namespace {

QFont fontFor(const DrawItem& it, const QPaintDevice* device)
{
    // At 720 dpi a 9 point font is set to 0.9 points, which is 9 device pixels; the painter's
    // scale of 10 makes them 90, the true 9 points. Without the division the scale would count
    // twice.
    QFont f(it.fontFamily);
    // Sizes are points of the page; the painter already scales points to device units.
    f.setPointSizeF(it.fontSize * 72.0 / device->logicalDpiY());
    f.setBold(it.bold);
    f.setItalic(it.italic);
    f.setUnderline(it.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void drawFrame(QPainter& p, const DrawItem& it)
{
    if (it.fill.isValid()) p.fillRect(it.rect, it.fill);
    if (it.frameWidth > 0) {
        p.setPen(QPen(it.frameColor, it.frameWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRect(it.rect);
    }
}

QString pageText(const DrawItem& it, const Page& page)
{
    if (!it.pageCountPending) return it.text;
    // The replacement is made in a copy, so the document keeps its marker and can be painted
    // again.
    QString t = it.text;
    return t.replace(kPagesMarker, QString::number(page.pageCount));
}

} // namespace

void ReportDocument::paintPage(QPainter& p, int index, double scale, QPointF origin) const
{
    if (index < 0 || index >= pages.size()) return;
    const Page& page = pages[index];
    p.save();
    p.translate(origin);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const DrawItem& it : page.items) {
        switch (it.kind) {
        case DrawItem::Text: {
            drawFrame(p, it);
            p.setFont(fontFor(it, p.device()));
            p.setPen(it.color);
            int flags = it.align | (it.wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
            p.drawText(it.rect, flags, pageText(it, page));
            break;
        }
        case DrawItem::RichText: {
            drawFrame(p, it);
            // The inner save and restore confine the shift and the clip to this item. Text running
            // past the rectangle is cut off.
            p.save();
            p.translate(it.rect.topLeft());
            auto doc = richTextDocument(it.text, it.fontFamily, it.fontSize, it.rect.width());
            p.setClipRect(QRectF(QPointF(0, 0), it.rect.size()));
            doc->drawContents(&p);
            p.restore();
            break;
        }
        case DrawItem::Line:
            p.setPen(QPen(it.frameColor, it.frameWidth));
            p.drawLine(it.rect.topLeft(), it.rect.bottomRight());
            break;
        case DrawItem::Box:
            drawFrame(p, it);
            break;
        case DrawItem::Image: {
            drawFrame(p, it);
            if (it.image.isNull()) break;
            QRectF target = it.rect;
            if (it.keepAspect) {
                // A 100x200 image in a 50x50 rectangle becomes 25x50. Centred it moves right by
                // 12.5, right-aligned by 25; vertically it stays at the top.
                QSizeF s = QSizeF(it.image.size()).scaled(it.rect.size(), Qt::KeepAspectRatio);
                target = QRectF(it.rect.topLeft(), s);
                if (it.align & Qt::AlignHCenter) target.moveLeft(it.rect.left() + (it.rect.width() - s.width()) / 2);
                if (it.align & Qt::AlignRight) target.moveLeft(it.rect.right() - s.width());
            }
            p.drawImage(target, it.image);
            break;
        }
        case DrawItem::Modules: {
            if (it.modules <= 0) break;
            const double side = std::min(it.rect.width(), it.rect.height());
            // A symbol of 21 modules is divided into 29 units, four of them blank on each side.
            const double m = side / (it.modules + 8); // quiet zone of four modules
            const QPointF o = it.rect.topLeft() + QPointF(4 * m, 4 * m);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            for (int y = 0; y < it.modules; ++y) {
                int x = 0;
                while (x < it.modules) {
                    if (!it.bits[y * it.modules + x]) { ++x; continue; }
                    // Neighbouring dark modules of a row are drawn as one rectangle, because
                    // antialiased edges between separate ones could show as fine light lines.
                    int start = x;
                    while (x < it.modules && it.bits[y * it.modules + x]) ++x;
                    p.drawRect(QRectF(o.x() + start * m, o.y() + y * m, (x - start) * m, m));
                }
            }
            break;
        }
        case DrawItem::Bars: {
            if (it.bits.isEmpty()) break;
            const double unit = it.rect.width() / it.bits.size();
            // The text under the bars takes a third of the height, at most 9 points: of 30 points,
            // 9 go to the text and 21 to the bars, of 18 points, 6 and 12.
            double textHeight = it.text.isEmpty() ? 0.0 : std::min(it.rect.height() / 3, 9.0);
            const double barHeight = it.rect.height() - textHeight;
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            int i = 0;
            while (i < it.bits.size()) {
                if (!it.bits[i]) { ++i; continue; }
                int start = i;
                while (i < it.bits.size() && it.bits[i]) ++i;
                p.drawRect(QRectF(it.rect.left() + start * unit, it.rect.top(), (i - start) * unit, barHeight));
            }
            if (textHeight > 0) {
                DrawItem t = it;
                t.fontSize = textHeight * 0.8;
                p.setFont(fontFor(t, p.device()));
                p.setPen(Qt::black);
                p.drawText(QRectF(it.rect.left(), it.rect.top() + barHeight, it.rect.width(), textHeight),
                           Qt::AlignHCenter | Qt::AlignTop, it.text);
            }
            break;
        }
        }
    }
    p.restore();
}

void ReportDocument::paint(QPagedPaintDevice& device, int from, int to, int copies) const
{
    if (from < 1) from = 1;
    // Zero or a number past the end means the last page. A range that starts after its end paints
    // nothing.
    if (to <= 0 || to > pages.size()) to = int(pages.size());
    QList<int> list;
    for (int i = from; i <= to; ++i) list << i;
    paint(device, list, copies);
}

void ReportDocument::paint(QPagedPaintDevice& device, const QList<int>& pageNumbers, int copies) const
{
    QList<int> list;
    // From here on the numbers are 0-based indexes into `pages`.
    for (int n : pageNumbers)
        if (n >= 1 && n <= pages.size()) list << n - 1;
    if (list.isEmpty()) return;
    auto layoutFor = [](const Page& pg) {
        // The page size is given upright; the orientation turns it.
        const bool landscape = pg.size.width() > pg.size.height();
        return QPageLayout(QPageSize(landscape ? pg.size.transposed() : pg.size, QPageSize::Point),
                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    // The first page's layout must be set before the painter begins, and each later one before
    // newPage(), since a layout takes effect with the next page started.
    device.setPageLayout(layoutFor(pages[list.front()]));
    QPainter painter;
    if (!painter.begin(&device)) throw ReportError(QStringLiteral("No se puede empezar a imprimir el informe."));
    bool first = true;
    int painted = 0;
    for (int c = 0; c < std::max(1, copies); ++c) {
        for (int i : list) {
            if (!first) {
                device.setPageLayout(layoutFor(pages[i]));
                device.newPage();
            }
            first = false;
            const double scale = device.logicalDpiX() / 72.0;
            paintPage(painter, i, scale);
            // The count runs on through the copies: two copies of three pages report 1 to 6.
            if (pagePainted) pagePainted(++painted);
        }
    }
    painter.end();
}

QByteArray ReportDocument::pdf(const QString& author) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer before the bytes are returned, so that the PDF is
        // complete in the buffer.
        QPdfWriter writer(&buffer);
        writer.setResolution(720);
        writer.setTitle(title);
        writer.setCreator(author.isEmpty() ? QStringLiteral("Velmora") : author);
        // Beginning and ending a painter is enough to produce the blank page.
        if (pages.isEmpty()) {
            // An empty report is still a valid one-page PDF.
            QPainter p(&writer);
        } else {
            paint(writer);
        }
    }
    return bytes;
}

void ReportDocument::writePdf(const QString& path, const QString& author) const
{
    const QByteArray bytes = pdf(author);
    QSaveFile f(path);
    // QSaveFile replaces the target only in commit(); when an earlier step fails, a file already
    // there stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw ReportError(QStringLiteral("No se ha podido escribir el archivo %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

} // namespace report
