#pragma once
// A report template read from our XML format (see docs/reports.md): page setup, datasets,
// parameters and bands holding elements. Positions are kept in points (1/72 inch).
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <memory>

#include "output/ReportExpression.h"

namespace report {

// A text with embedded "[expression]" or "[expression#format]" parts.
struct TextTemplate {
    struct Part {
        QString literal;
        std::shared_ptr<const Expression> expression;
        QString format;
    };
    QList<Part> parts;
    bool isConstant() const { return parts.size() <= 1 && (parts.isEmpty() || !parts.front().expression); }
    bool usesVariable(const QString& name) const;
    QString evaluate(const EvalContext& context) const;
};

enum class ElementKind { Text, RichText, Line, Box, Image, QrCode, Barcode };

struct Element {
    ElementKind kind = ElementKind::Text;
    QRectF rect;                       // points, relative to the band's top left
    TextTemplate text;                 // text, rich text (HTML), QR or bar code content
    std::shared_ptr<const Expression> source; // image from a field (blob) or a file name
    QString file;                      // image file (relative to the template's folder)
    QString fontFamily;
    double fontSize = 9.0;
    bool bold = false, italic = false, underline = false;
    QColor color = Qt::black;
    QColor fill;                       // invalid: none
    QColor frameColor = Qt::black;
    double frameWidth = 0.0;           // 0: no frame
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;
    bool stretch = false;              // the band grows to fit the text
    bool keepAspect = true;
    std::shared_ptr<const Expression> visible;
};

enum class BandType { Title, PageHeader, ColumnHeader, MasterData, DetailData, DetailFooter, GroupHeader, GroupFooter, Summary, PageFooter };

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    double height = 0.0;               // points
    QString dataset;                   // data bands
    QString master;                    // detail bands: the master band's name
    QList<QPair<QString, QString>> link; // detail rows kept: master field = detail field
    std::shared_ptr<const Expression> groupBy; // group headers
    QString group;                     // group footers: the header's name
    bool newPage = false;              // start on a new page (not on the first band of a page)
    bool repeatOnNewPage = false;      // group headers shown again after a page break
    std::shared_ptr<const Expression> visible;
    QList<Element> elements;
    bool stretches() const;
};

struct DatasetDef {
    QString name;
    QString sql;                       // :NAMES bound from the report parameters
    QString master;                    // dataset whose current row drives this one
    QList<QPair<QString, QString>> link; // master field -> parameter of this statement
};

struct ParameterDef {
    QString name;
    QVariant defaultValue;
};

class ReportTemplate {
public:
    // Throws ReportError with a Spanish message (missing file, bad XML, unknown element).
    static std::shared_ptr<const ReportTemplate> load(const QString& path);
    static std::shared_ptr<const ReportTemplate> parse(const QByteArray& xml, const QString& baseDir = {});

    QString name;
    QString baseDir;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins;                 // points
    int copies = 1;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    QList<DatasetDef> datasets;
    QList<ParameterDef> parameters;
    QList<Band> bands;
    QList<AggregateDef> aggregates;
    QList<int> aggregateBand;          // band index of each aggregate

    QSizeF pageSizePoints() const;
};

// The template file to use for a stored path: our own files as they stand; a path of the older
// ".fr3"/".rav" kind is looked up as the same name with our extension next to it, then in the
// shipped templates folder. Windows separators are accepted. Empty when none exists.
QString resolveTemplatePath(const QString& storedPath);
// Folder of the shipped templates: VELMORA_TEMPLATES, else share/velmora/templates found
// relative to the program (installed, or the build tree laid out the same way), else templates/
// beside the program; when none exists, the installed place (so a missing file names it).
QString templatesFolder();
inline constexpr const char* kTemplateExtension = ".vlr";

} // namespace report
