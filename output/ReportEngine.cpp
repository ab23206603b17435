/*
 * Lays out the bands of a report template over record sets and gives pages of positioned draw
 * items. run() opens the datasets, ties each aggregate to the dataset that feeds it and lays out
 * the copies one after another. Within a copy, emitRows() walks the rows, opens and closes groups
 * and calls itself for details, while emitBand() breaks pages, feeds totals and places the items.
 * Expressions read the record sets' current rows and the page counters, so the order of moving,
 * feeding and evaluating decides what is printed. Datasets, parameters and the connection have to
 * be set before run().
 */
#include "output/ReportEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "db/Value.h"
#include "output/Barcode.h"
#include "output/ReportText.h"
#include "base/Reloj.h"

namespace report {

namespace {

// Bounds the encoded bytes of one image, from a file or from a field; exactly 20 MiB still passes.
constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;

// The bytes of an image file: a missing file or one above the limit gives nothing; anything but
// a regular file (a device, a FIFO, a folder) is refused, since its size says nothing of what
// reading it gives.
QByteArray readImageFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO that nobody writes to, and O_CLOEXEC keeps
    // the descriptor out of started programs.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QFile f;
    // From here the QFile owns the descriptor and closes it on each return or throw below; only a
    // failed open leaves that to be done by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so the file examined is the one
    // that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw ReportError(QStringLiteral("La imagen %1 no es un archivo normal y no se puede leer.").arg(QDir::toNativeSeparators(path)));
    if (st.st_size > kMaxImageBytes) return {};
    // One byte more than the limit is asked for, so a file that has grown since fstat is noticed.
    QByteArray bytes = f.read(kMaxImageBytes + 1);
    if (bytes.size() > kMaxImageBytes) return {};
    return bytes;
}

// The running state of one aggregate. Invalid values mean that nothing has been added yet, and the
// sum keeps the type of its first value until value::add() changes it.
struct Accumulator {
    QVariant sum;
    QVariant min, max;
    qint64 count = 0;
    void reset() { *this = Accumulator(); }
};

} // namespace

// Holds the settings and the state of a run, and is itself the context expressions are evaluated
// in. The same band can therefore give other texts after a row move, a page break or a feed().
struct ReportEngine::Impl : public EvalContext {
    std::shared_ptr<const ReportTemplate> t;
    // Borrowed from the caller: the record sets must live until run() has returned.
    QHash<QString, db::RecordSet*> given;          // upper-case name
    QHash<QString, QVariant> params;                // upper-case name
    QSet<QString> declared;                         // upper-case names the template declares
    db::Connection* connection = nullptr;
    int copies = 0;
    std::function<void(int)> pageStarted;

    // Run state.
    std::vector<std::unique_ptr<db::RecordSet>> owned;
    QStringList setNames;                           // upper-case, index = slot
    // Parallel to setNames. The given sets come first, which run() needs to put their rows back.
    std::vector<db::RecordSet*> sets;
    std::vector<Accumulator> acc;
    std::vector<QString> accDataset;                // upper-case dataset feeding each aggregate
    ReportDocument doc;
    // Index in doc.pages at which the current copy starts.
    int copyFirstPage = 0;
    int pageNumber = 0;
    int copy = 1;
    int line = 0;
    // Where the next band goes, and the limit for bands above the page footers, both in points
    // from the top of the page.
    double y = 0, bottom = 0;
    // While true, no band breaks the page. This avoids blank pages and an endless series of breaks
    // for a band taller than a page.
    bool pageEmpty = true;
    bool inFooter = false;
    // Taken once for each run, so date and time are the same on all pages and copies.
    QDateTime started;
    // Both caches outlast a run. Images that could not be read or decoded are kept too, as null
    // images, and are not tried again.
    QHash<QString, QImage> fileImages;
    QHash<QByteArray, QImage> blobImages;
    // `header` and `footer` are band indexes, with -1 for no footer; `value` is the group
    // expression's result when the group was opened.
    struct GroupState { int header; int footer; QVariant value; bool open = false; };
    // The open groups, outer first, whose headers may be repeated on a new page. The pointers lead
    // into the `groups` vector of a running emitRows(), which must not grow once they are taken.
    std::vector<GroupState*> activeGroups;

    // ---- EvalContext ----
    QVariant field(const QString& dataset, const QString& name, int& cache) const override
    {
        int slot = -1, index = -1;
        // The cache packs the slot above the low 12 bits and the field index into them: slot 2,
        // field 5 is 8197, and 8197 >> 12 gives 2 again, 8197 & 0xFFF gives 5. A negative cache
        // means not looked up yet.
        if (cache >= 0) {
            slot = cache >> 12;
            index = cache & 0xFFF;
        } else {
            slot = int(setNames.indexOf(dataset.toUpper()));
            if (slot < 0) throw ReportError(QStringLiteral("El informe usa el conjunto de datos %1, que no se ha dado.").arg(dataset));
            index = sets[size_t(slot)]->fieldIndex(name);
            if (index < 0)
                throw ReportError(QStringLiteral("El conjunto de datos %1 no tiene el campo %2.").arg(dataset, name));
            // An index that does not fit below 0xFFF is looked up by name each time.
            if (index < 0xFFF) cache = (slot << 12) | index;
        }
        const db::RecordSet* rs = sets[size_t(slot)];
        // Without a current row, as in an empty set, the field has no value; this is not an error.
        if (rs->currentRow() < 0 || rs->currentRow() >= rs->rowCount()) return {};
        return rs->value(index);
    }
    bool hasDataset(const QString& name) const override { return setNames.contains(name.toUpper()); }
    QVariant parameter(const QString& name) const override { return params.value(name.toUpper()); }
    bool hasParameter(const QString& name) const override
    {
        const QString n = name.toUpper();
        // A declared parameter exists even without a value; parameter() then returns an invalid
        // variant.
        return params.contains(n) || declared.contains(n);
    }
    QVariant aggregate(int id) const override
    {
        const Accumulator& a = acc[size_t(id)];
        switch (t->aggregates[id].func) {
        // Over no rows a sum is 0, whereas minimum, maximum and average have no value.
        case AggregateFunc::Sum: return a.sum.isValid() ? a.sum : QVariant(qint64(0));
        case AggregateFunc::Count: return a.count;
        case AggregateFunc::Min: return a.min;
        case AggregateFunc::Max: return a.max;
        // The count leaves out empty values, as feed() skips them: 10, empty and 20 average to 30
        // / 2 = 15.
        case AggregateFunc::Avg: return a.count ? value::divide(a.sum, QVariant::fromValue(Currency::fromInt(a.count))) : QVariant();
        }
        return {};
    }
    QVariant variable(const QString& name) const override
    {
        if (name == u"PAGE") return qint64(pageNumber);
        // The total is unknown during layout, so a marker goes into the text and is replaced by
        // the page's count when painting.
        if (name == u"PAGES") return QString(kPagesMarker);
        if (name == u"LINE") return qint64(line);
        if (name == u"COPY") return qint64(copy);
        if (name == u"DATE") return started.date();
        if (name == u"TIME") return started.time().toString(QStringLiteral("HH:mm"));
        return started;
    }

    // ---- preparation ----
    db::RecordSet* set(const QString& name) const
    {
        int slot = int(setNames.indexOf(name.toUpper()));
        if (slot < 0) throw ReportError(QStringLiteral("El informe usa el conjunto de datos %1, que no se ha dado.").arg(name));
        return sets[size_t(slot)];
    }

    void prepareDatasets()
    {
        // These go in before the template's own datasets, so a master link can refer to them.
        for (auto it = given.begin(); it != given.end(); ++it) {
            setNames << it.key();
            sets.push_back(it.value());
        }
        static const QRegularExpression paramRe(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
        for (const DatasetDef& d : t->datasets) {
            // A given record set takes the place of the template's query, and with all of them
            // given no connection is needed.
            if (given.contains(d.name.toUpper())) continue;
            if (!connection)
                throw ReportError(QStringLiteral("El informe necesita la base de datos para leer %1.").arg(d.name));
            auto rs = std::make_unique<db::RecordSet>();
            rs->setSelectSql(d.sql);
            QStringList linked;
            for (const auto& l : d.link) linked << l.second;
            auto m = paramRe.globalMatch(d.sql);
            while (m.hasNext()) {
                const QString p = m.next().captured(1).toUpper();
                // Parameters named in the link are left to the master dataset; the others must
                // have a value in the report.
                if (linked.contains(p)) continue;
                if (!params.contains(p))
                    throw ReportError(QStringLiteral("Falta el parámetro %1 del informe.").arg(p));
                rs->setParam(p, params.value(p));
            }
            // set() knows only the datasets registered so far, so a master must be given or stand
            // earlier in the template than its details.
            if (!d.master.isEmpty()) rs->setMaster(set(d.master), d.link);
            try {
                rs->open(*connection);
            } catch (const db::Error& e) {
                throw ReportError(QStringLiteral("Error al leer los datos %1 del informe:\r\n%2").arg(d.name, e.message()));
            }
            setNames << d.name.toUpper();
            sets.push_back(rs.get());
            owned.push_back(std::move(rs));
        }
        // emitRows() goes by rowCount() and steps back to earlier rows, so the rows are loaded
        // before layout starts.
        for (db::RecordSet* rs : sets) rs->fetchAll();
    }

    QString firstMasterDataset() const
    {
        for (const Band& b : t->bands)
            if (b.type == BandType::MasterData) return b.dataset.toUpper();
        return {};
    }

    int bandByName(const QString& name) const
    {
        for (int i = 0; i < t->bands.size(); ++i)
            if (!name.isEmpty() && t->bands[i].name == name) return i;
        return -1;
    }

    int groupTarget(int header) const
    {
        // A group header governs the next master band after it. With headers at 0 and 1 and the
        // master band at 2, both lead to 2, and the header at 0 is the outer group.
        for (int i = header + 1; i < t->bands.size(); ++i)
            if (t->bands[i].type == BandType::MasterData) return i;
        return -1;
    }

    void prepareAggregates()
    {
        // Decides which dataset's rows feed each aggregate. A dataset named in the template wins;
        // otherwise the band holding the aggregate decides.
        acc.assign(size_t(t->aggregates.size()), Accumulator());
        accDataset.clear();
        for (int i = 0; i < t->aggregates.size(); ++i) {
            QString ds = t->aggregates[i].dataset.toUpper();
            if (ds.isEmpty()) {
                const Band& b = t->bands[t->aggregateBand[i]];
                if (b.type == BandType::GroupFooter || b.type == BandType::GroupHeader) {
                    // A footer finds its header by name, and the header leads to the master band
                    // whose rows the group sums.
                    int header = b.type == BandType::GroupHeader ? t->aggregateBand[i] : bandByName(b.group);
                    int target = header >= 0 ? groupTarget(header) : -1;
                    if (target >= 0) ds = t->bands[target].dataset.toUpper();
                } else if (b.type == BandType::DetailFooter) {
                    // The footer sums the first detail band that hangs from the same master.
                    for (const Band& d : t->bands)
                        if (d.type == BandType::DetailData && d.master == b.master) { ds = d.dataset.toUpper(); break; }
                } else if (b.type == BandType::MasterData || b.type == BandType::DetailData) {
                    ds = b.dataset.toUpper();
                }
                // Page footers, summaries and bands without a match above use the first master
                // band.
                if (ds.isEmpty()) ds = firstMasterDataset();
            }
            accDataset.push_back(ds);
        }
    }

    void resetAggregates(BandType type, const QString& key)
    {
        // `key` is the group header's name for groups and the master band's name for detail
        // footers; for page totals it is ignored. Band types other than these three reset nothing.
        for (int i = 0; i < t->aggregates.size(); ++i) {
            const Band& b = t->bands[t->aggregateBand[i]];
            bool match = false;
            if (type == BandType::PageFooter)
                match = b.type == BandType::PageFooter || b.type == BandType::PageHeader || b.type == BandType::ColumnHeader;
            else if (type == BandType::GroupHeader)
                match = (b.type == BandType::GroupFooter && b.group == key) || (b.type == BandType::GroupHeader && b.name == key);
            else if (type == BandType::DetailFooter)
                match = b.type == BandType::DetailFooter && b.master == key;
            if (match) acc[size_t(i)].reset();
        }
    }

    void feed(const QString& dataset)
    {
        // Must be called once for each row, with that row current. Without an argument each row
        // counts; with one, empty values are skipped: 5, empty and 3 give count 2, sum 8, minimum
        // 3 and maximum 5.
        const QString ds = dataset.toUpper();
        for (int i = 0; i < t->aggregates.size(); ++i) {
            if (accDataset[size_t(i)] != ds) continue;
            const AggregateDef& def = t->aggregates[i];
            Accumulator& a = acc[size_t(i)];
            if (!def.argument) { ++a.count; continue; }
            QVariant v = def.argument->evaluate(*this);
            if (!v.isValid() || v.isNull()) continue;
            ++a.count;
            a.sum = a.sum.isValid() ? value::add(a.sum, v) : v;
            if (!a.min.isValid() || value::compare(v, a.min) < 0) a.min = v;
            if (!a.max.isValid() || value::compare(v, a.max) > 0) a.max = v;
        }
    }

    // ---- elements ----
    QImage imageFor(const Element& e)
    {
        QVariant src = e.source ? e.source->evaluate(*this) : QVariant(e.file);
        // A byte array is taken as the image itself, and other values as a file path.
        if (src.metaType().id() == QMetaType::QByteArray) {
            QByteArray bytes = src.toByteArray();
            if (bytes.isEmpty() || bytes.size() > kMaxImageBytes) return {};
            auto it = blobImages.constFind(bytes);
            if (it != blobImages.constEnd()) return *it;
            QImage img = QImage::fromData(bytes);
            blobImages.insert(bytes, img);
            return img;
        }
        QString path = src.toString().trimmed();
        if (path.isEmpty()) return {};
        path.replace(u'\\', u'/');
        // Relative paths start at the template's folder: logos\a.png with the base /t becomes
        // /t/logos/a.png.
        if (QFileInfo(path).isRelative() && !t->baseDir.isEmpty()) path = t->baseDir + u'/' + path;
        auto it = fileImages.constFind(path);
        if (it != fileImages.constEnd()) return *it;
        const QImage img = QImage::fromData(readImageFile(path));
        fileImages.insert(path, img);
        return img;
    }

    double measure(const Element& e, const QString& text) const
    {
        if (e.kind == ElementKind::RichText) {
            // Painting builds its document with the same function and width, so the measured
            // height matches what is drawn.
            auto doc = richTextDocument(text, e.fontFamily, e.fontSize, e.rect.width());
            return doc->size().height();
        }
        QFont f = layoutFont(e.fontFamily, e.fontSize, e.bold, e.italic, e.underline);
        return textHeight(text, f, e.rect.width(), int(e.align) | (e.wrap ? Qt::TextWordWrap : 0)) + 1.0;
    }

    // A visible element with its evaluated text and final height. The pointer leads into the
    // template.
    struct Prepared {
        const Element* e;
        QString text;
        double height;
    };

    // Evaluates the band's visible elements; returns the band's height.
    double prepare(const Band& b, std::vector<Prepared>& out)
    {
        out.clear();
        double height = b.height;
        for (const Element& e : b.elements) {
            if (e.visible && !value::truth(e.visible->evaluate(*this))) continue;
            Prepared p{&e, {}, e.rect.height()};
            if (e.kind == ElementKind::Text || e.kind == ElementKind::RichText || e.kind == ElementKind::QrCode
                || e.kind == ElementKind::Barcode)
                p.text = e.text.evaluate(*this);
            if (e.stretch && !p.text.isEmpty()) {
                // In a band of height 20, an element at top 5 whose text measures 30 makes the
                // band 35 high. Elements below it are not moved.
                p.height = std::max(p.height, measure(e, p.text));
                height = std::max(height, e.rect.top() + p.height);
            }
            out.push_back(std::move(p));
        }
        return height;
    }

    void place(const std::vector<Prepared>& items, QPointF origin, int dataRow = 0)
    {
        // Items always go on the last page, so page breaks have to be done before this call.
        Page& page = doc.pages.last();
        for (const Prepared& p : items) {
            const Element& e = *p.e;
            DrawItem it;
            it.rect = QRectF(e.rect.topLeft() + origin, QSizeF(e.rect.width(), p.height));
            it.fontFamily = e.fontFamily;
            it.fontSize = e.fontSize;
            it.bold = e.bold;
            it.italic = e.italic;
            it.underline = e.underline;
            it.color = e.color;
            it.fill = e.fill;
            it.frameColor = e.frameColor;
            it.frameWidth = e.frameWidth;
            it.align = int(e.align);
            it.wrap = e.wrap;
            it.keepAspect = e.keepAspect;
            it.dataRow = dataRow;
            switch (e.kind) {
            case ElementKind::Text:
                it.kind = DrawItem::Text;
                it.text = p.text;
                it.pageCountPending = it.text.contains(kPagesMarker);
                break;
            case ElementKind::RichText:
                it.kind = DrawItem::RichText;
                it.text = p.text;
                break;
            case ElementKind::Line:
                it.kind = DrawItem::Line;
                it.rect = QRectF(e.rect.topLeft() + origin, e.rect.bottomRight() + origin);
                break;
            case ElementKind::Box:
                it.kind = DrawItem::Box;
                break;
            case ElementKind::Image:
                it.kind = DrawItem::Image;
                it.image = imageFor(e);
                break;
            case ElementKind::QrCode: {
                it.kind = DrawItem::Modules;
                // The bits stay row by row, `size` to a row, as the painting code reads them.
                QrSymbol s = encodeQr(p.text);
                it.modules = s.size;
                it.bits = s.modules;
                it.text = p.text;
                break;
            }
            case ElementKind::Barcode:
                it.kind = DrawItem::Bars;
                it.bits = p.text.isEmpty() ? QVector<bool>() : encodeCode128(p.text);
                it.text = p.text;
                break;
            }
            page.items.append(std::move(it));
        }
    }

    // ---- pages ----
    double footerHeight() const
    {
        // Counts hidden footers as well and ignores stretching, so the room kept free is the same
        // on all pages.
        double h = 0;
        for (const Band& b : t->bands)
            if (b.type == BandType::PageFooter) h += b.height;
        return h;
    }

    double pageBottom() const { return t->pageSizePoints().height() - t->margins.bottom(); }

    void startPage(bool first)
    {
        Page page;
        page.size = t->pageSizePoints();
        doc.pages.append(page);
        ++pageNumber;
        // The callback gets the number of pages over all copies, whereas pageNumber starts again
        // with each copy.
        if (pageStarted) pageStarted(int(doc.pages.size()));
        y = t->margins.top();
        bottom = pageBottom() - footerHeight();
        // Page totals start again here, after breakPage() has printed the footer of the page
        // before and before any row of this page is fed.
        resetAggregates(BandType::PageFooter, {});
        bool titled = false;
        if (first)
            for (const Band& b : t->bands)
                if (b.type == BandType::Title) {
                    // Bands that open a page are not breakable; a break inside them would start
                    // another page from within this one.
                    emitBand(b, {}, false);
                    titled = true;
                }
        for (const Band& b : t->bands)
            if (b.type == BandType::PageHeader) emitBand(b, {}, false);
        for (const Band& b : t->bands)
            if (b.type == BandType::ColumnHeader) emitBand(b, {}, false);
        // Only groups still open are repeated; emitRows() adds a group after its header has been
        // placed.
        if (!first)
            for (GroupState* g : activeGroups)
                if (t->bands[g->header].repeatOnNewPage) emitBand(t->bands[g->header], {}, false);
        // A title counts as content, so a band that asks for a new page leaves the title page;
        // page and column headers alone do not.
        pageEmpty = !titled;
    }

    void endPage()
    {
        inFooter = true;
        double fy = pageBottom() - footerHeight();
        std::vector<Prepared> items;
        for (const Band& b : t->bands) {
            if (b.type != BandType::PageFooter) continue;
            // A hidden footer takes no room, so those after it move up.
            if (b.visible && !value::truth(b.visible->evaluate(*this))) continue;
            prepare(b, items);
            place(items, QPointF(t->margins.left(), fy));
            fy += b.height;
        }
        inFooter = false;
    }

    void breakPage()
    {
        // The footer must come first, because startPage() raises the page number and clears the
        // page totals.
        endPage();
        startPage(false);
    }

    // Places a band, breaking the page first when it does not fit. `feedDataset` is fed to
    // the aggregates once the row's page is known. `keepWith` is extra room wanted below.
    void emitBand(const Band& b, const QString& feedDataset, bool breakable = true, double keepWith = 0)
    {
        if (b.visible && !value::truth(b.visible->evaluate(*this))) {
            // A hidden row prints nothing but still counts in the totals.
            if (!feedDataset.isEmpty()) feed(feedDataset);
            return;
        }
        if (breakable && b.newPage && !pageEmpty) breakPage();
        std::vector<Prepared> items;
        const bool stretches = b.stretches();
        // Only a stretching band has to be evaluated to know its height before the page is chosen.
        double h = stretches ? prepare(b, items) : b.height;
        // With y 700, a header of 20, 15 more wanted for its first row and the bottom at 730, 735
        // is too far and the page breaks, so the header does not stay alone at the foot.
        if (breakable && y + h + keepWith > bottom && !pageEmpty) {
            breakPage();
            // The new page has changed the page number and page totals, which may change the texts
            // and the height.
            if (stretches) h = prepare(b, items);
        }
        // Rows feed the totals once their page is known, before they are drawn (running totals).
        if (!feedDataset.isEmpty()) feed(feedDataset);
        // Evaluated again after feeding, so that a running total in the row includes the row
        // itself.
        h = prepare(b, items);
        const double room = bottom - t->margins.top();
        if (h > room) h = room; // a band taller than a page is cut at the page's end
        // Only the first copy numbers its rows, so the data-only export meets each row once.
        const bool data = (b.type == BandType::MasterData || b.type == BandType::DetailData) && copy == 1;
        place(items, QPointF(t->margins.left(), y), data ? ++dataRows : 0);
        y += h;
        if (breakable) pageEmpty = false;
    }

    // Prints a band's rows, with its groups around them and its details below. With a `master`,
    // only rows matching its current row are shown. The current row of the band's record set is
    // moved, so the caller puts back what it still needs.
    void emitRows(int bandIndex, const db::RecordSet* master, int masterBand)
    {
        const Band& b = t->bands[bandIndex];
        db::RecordSet* rs = set(b.dataset);
        // Group headers that govern this band, outer first.
        std::vector<GroupState> groups;
        if (b.type == BandType::MasterData) {
            for (int i = 0; i < t->bands.size(); ++i) {
                if (t->bands[i].type != BandType::GroupHeader || groupTarget(i) != bandIndex) continue;
                GroupState g{i, -1, {}, false};
                for (int j = 0; j < t->bands.size(); ++j)
                    if (t->bands[j].type == BandType::GroupFooter && t->bands[j].group == t->bands[i].name && !t->bands[i].name.isEmpty())
                        g.footer = j;
                groups.push_back(g);
            }
        }
        std::vector<int> linkFrom, linkTo;
        if (master) {
            for (const auto& l : b.link) {
                linkFrom.push_back(master->fieldIndex(l.first));
                linkTo.push_back(rs->fieldIndex(l.second));
                if (linkFrom.back() < 0 || linkTo.back() < 0)
                    throw ReportError(QStringLiteral("Enlace no válido entre %1 y %2.").arg(t->bands[masterBand].dataset, b.dataset));
            }
        }
        const size_t activeBefore = activeGroups.size();
        auto closeGroups = [&](size_t from) {
            // Runs from the innermost group out to `from`, since inner footers are printed first.
            for (size_t k = groups.size(); k-- > from;) {
                if (!groups[k].open) continue;
                // Taken off the list before the footer is printed; if the footer breaks the page,
                // the finished group's header is not repeated there.
                activeGroups.pop_back();
                if (groups[k].footer >= 0) emitBand(t->bands[groups[k].footer], {});
                groups[k].open = false;
            }
        };
        const double rowHeight = b.height;
        int shown = 0;
        const int rows = rs->rowCount();
        for (int r = 0; r < rows; ++r) {
            if (!linkFrom.empty()) {
                bool match = true;
                // All link fields have to be equal. The row is tested with valueAt(), without
                // moving the record set.
                for (size_t k = 0; k < linkFrom.size() && match; ++k)
                    match = value::compare(master->value(linkFrom[k]), rs->valueAt(r, linkTo[k])) == 0;
                if (!match) continue;
            }
            rs->moveTo(r);
            // Groups: the outermost level whose value changed closes itself and every inner one.
            size_t changed = groups.size();
            // All levels are evaluated while row r is current, because printing the footers steps
            // back to the row before.
            std::vector<QVariant> values(groups.size());
            for (size_t k = 0; k < groups.size(); ++k) {
                values[k] = t->bands[groups[k].header].groupBy->evaluate(*this);
                // A group not yet open counts as changed, so the first row opens all levels. Going
                // from ES/Madrid to ES/Sevilla gives level 1 and closes only the city; going on to
                // FR/Paris gives 0 and closes both.
                if (changed == groups.size() && (!groups[k].open || value::compare(values[k], groups[k].value) != 0)) changed = k;
            }
            if (changed < groups.size()) {
                // Footers print with the previous row's values: step back to it for them.
                if (shown > 0 && groups[changed].open) {
                    int previous = lastShown_;
                    rs->moveTo(previous);
                    closeGroups(changed);
                    rs->moveTo(r);
                } else {
                    closeGroups(changed);
                }
                for (size_t k = changed; k < groups.size(); ++k) {
                    groups[k].value = values[k];
                    groups[k].open = true;
                    // The old totals were printed by closeGroups(), so the new group starts from
                    // zero before its first row is fed.
                    resetAggregates(BandType::GroupHeader, t->bands[groups[k].header].name);
                    emitBand(t->bands[groups[k].header], {}, true, rowHeight);
                    // Added only after the header is placed; otherwise a page break caused by the
                    // header would print it twice.
                    activeGroups.push_back(&groups[k]);
                }
            }
            // Numbers the rows within this call, so details start at 1 again for each master row.
            line = ++shown;
            lastShown_ = r;
            emitBand(b, b.dataset);
            // Children: details of this band, then their footers.
            if (!b.name.isEmpty()) {
                // Detail totals belong to one master row. A band without a name can have no
                // details, as they refer to it by name.
                resetAggregates(BandType::DetailFooter, b.name);
                for (int i = 0; i < t->bands.size(); ++i)
                    if (t->bands[i].type == BandType::DetailData && t->bands[i].master == b.name) {
                        // The nested call overwrites the line number and last row, and may move
                        // this record set, so all three are put back before the next detail band
                        // or footer is evaluated.
                        const int keepLine = line, keepLast = lastShown_;
                        emitRows(i, rs, bandIndex);
                        line = keepLine;
                        lastShown_ = keepLast;
                        rs->moveTo(r);
                    }
                for (int i = 0; i < t->bands.size(); ++i)
                    if (t->bands[i].type == BandType::DetailFooter && t->bands[i].master == b.name) emitBand(t->bands[i], {});
            }
        }
        if (shown > 0) {
            // The last group footers and whatever follows this band see the values of the last
            // printed row.
            rs->moveTo(lastShown_);
            closeGroups(0);
        }
        // `groups` is about to be destroyed, so no pointer to it may stay in the list.
        activeGroups.resize(activeBefore);
    }
    int lastShown_ = -1;
    int dataRows = 0; // data band rows placed, for the data-only export

    void layoutCopy()
    {
        // Each copy numbers its pages and builds its totals from the start.
        pageNumber = 0;
        copyFirstPage = int(doc.pages.size());
        for (auto& a : acc) a.reset();
        startPage(true);
        for (int i = 0; i < t->bands.size(); ++i)
            if (t->bands[i].type == BandType::MasterData) emitRows(i, nullptr, -1);
        for (const Band& b : t->bands)
            if (b.type == BandType::Summary) emitBand(b, {});
        endPage();
        // Counts this copy's pages only: with two copies of three pages, each page says 3, not 6.
        const int count = int(doc.pages.size()) - copyFirstPage;
        for (int i = copyFirstPage; i < doc.pages.size(); ++i) doc.pages[i].pageCount = count;
    }
};

ReportEngine::ReportEngine(std::shared_ptr<const ReportTemplate> reportTemplate) : d(std::make_unique<Impl>())
{
    d->t = std::move(reportTemplate);
    for (const ParameterDef& p : d->t->parameters)
    {
        d->declared.insert(p.name.toUpper());
        // Defaults go in first, so a later setParameter() replaces them.
        if (p.defaultValue.isValid()) d->params.insert(p.name.toUpper(), p.defaultValue);
    }
}

ReportEngine::~ReportEngine() = default;

void ReportEngine::setDataset(const QString& name, db::RecordSet* recordSet) { d->given.insert(name.toUpper(), recordSet); }
void ReportEngine::setParameter(const QString& name, const QVariant& value) { d->params.insert(name.toUpper(), value); }
void ReportEngine::setConnection(db::Connection* connection) { d->connection = connection; }
// Zero or less leaves the number to the template.
void ReportEngine::setCopies(int copies) { d->copies = copies; }
void ReportEngine::setPageStarted(std::function<void(int page)> callback) { d->pageStarted = std::move(callback); }

ReportDocument ReportEngine::run()
{
    // Clears what an earlier run left behind; the given datasets and parameters stay, so the
    // engine can run again.
    d->owned.clear();
    d->setNames.clear();
    d->sets.clear();
    d->doc = ReportDocument();
    d->dataRows = 0;
    d->doc.title = d->t->name;
    d->started = reloj::ahora();
    d->prepareDatasets();
    d->prepareAggregates();
    std::vector<int> keep;
    // Layout moves the record sets, so the rows are noted here and put back by the destructor
    // below, also when layout throws. Only the caller's sets are restored, and only those that had
    // a current row.
    for (db::RecordSet* rs : d->sets) keep.push_back(rs->currentRow());
    struct Restore {
        Impl* d;
        std::vector<int>& keep;
        ~Restore()
        {
            for (size_t i = 0; i < keep.size() && i < size_t(d->given.size()); ++i)
                if (keep[i] >= 0) d->sets[i]->moveTo(keep[i]);
        }
    } restore{d.get(), keep};
    const int copies = d->copies > 0 ? d->copies : d->t->copies;
    for (int c = 1; c <= copies; ++c) {
        d->copy = c;
        d->layoutCopy();
    }
    // The pages of all copies are moved out, and the next run starts with a new document.
    return std::move(d->doc);
}

} // namespace report
