#pragma once
// The pages of a rendered report: positioned items ready to paint on any device (screen,
// printer, PDF). Coordinates in points from the page's top left.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace report {

struct DrawItem {
    enum Kind { Text, RichText, Line, Box, Image, Modules, Bars } kind = Text;
    QRectF rect;
    QString text;              // text, HTML, or the human-readable text under bars
    QString fontFamily;
    double fontSize = 9.0;
    bool bold = false, italic = false, underline = false;
    QColor color = Qt::black;
    QColor fill;
    QColor frameColor = Qt::black;
    double frameWidth = 0.0;
    int align = 0;             // Qt::Alignment
    bool wrap = true;
    bool keepAspect = true;
    bool pageCountPending = false; // text holds kPagesMarker for the page count
    QImage image;
    int modules = 0;           // QR: modules per side; bits row by row
    QVector<bool> bits;        // QR modules, or bar/space pattern (true = bar) of unit width
    int dataRow = 0;           // > 0: placed by the n-th data band row of the first copy
};

struct Page {
    QSizeF size;               // points
    QList<DrawItem> items;
    int pageCount = 0;         // pages of its copy, for "of N"
};

inline constexpr QChar kPagesMarker = QChar(0xE000);

class ReportDocument {
public:
    QString title;
    QList<Page> pages;

    int pageCount() const { return int(pages.size()); }
    // Paints one page so that one point is `scale` device units at `origin`.
    void paintPage(QPainter& painter, int index, double scale = 1.0, QPointF origin = {}) const;
    // Paints pages [from, to] (1-based, inclusive) on a paged device, `copies` times (collated).
    void paint(QPagedPaintDevice& device, int from = 1, int to = 0, int copies = 1) const;
    // Paints the listed pages (1-based, in order; numbers out of range skipped), `copies` times.
    void paint(QPagedPaintDevice& device, const QList<int>& pageNumbers, int copies = 1) const;
    // Told of each page as it is painted (1-based count of pages output so far).
    std::function<void(int)> pagePainted;
    // Writes the PDF whole or not at all (temporary file then rename); fonts embedded.
    // Throws report::ReportError.
    void writePdf(const QString& path, const QString& author = {}) const;
    QByteArray pdf(const QString& author = {}) const;
    // Appends another document's pages (a batch of several templates).
    void append(const ReportDocument& other) { pages.append(other.pages); }
};

} // namespace report
