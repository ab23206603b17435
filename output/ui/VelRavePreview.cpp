/*
 * Shows a rendered report one page at a time in a scrolling window and sends it to a printer, a
 * PDF or a spreadsheet. Navigation and zoom requests from menus, toolbar, boxes and keys go
 * through ShowPage and SetZoom, which clamp the value, store it and resize the page view. That
 * view holds no state of its own: it reads document, page number and zoom from the window whenever
 * it measures or paints. Page numbers count from 1 in the window and from 0 in the page list.
 * Output works on the window's own copy of the document, so SetDocument comes first.
 */
#include "output/ui/VelRavePreview.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "core/Mensajes.h"
#include "output/ReportExpression.h"
#include "output/SpreadsheetExport.h"
#include "output/ui/VelRaveSetup.h"

namespace {
// Zoom limits in percent. SetZoom is the one place that changes zoom_, so the limits hold for
// typed, stepped and fitted zooms alike.
constexpr double kMinZoom = 10.0, kMaxZoom = 800.0;
}

// Draws the current page at the window's zoom with a small shadow.
class TFormVelRavePreview::PageView : public QWidget {
public:
    // The scroll area reparents this widget to its viewport later, so the window is reached
    // through owner_ and not through the widget's parent.
    explicit PageView(TFormVelRavePreview* owner) : QWidget(owner), owner_(owner) { setAutoFillBackground(false); }

    // Page sizes are in points, 72 to the inch. At zoom 100 on a 96 dpi screen this gives 96 / 72
    // = 1.333 pixels per point, so a width of 595 points becomes about 793 pixels.
    double pixelsPerPoint() const { return owner_->zoom_ / 100.0 * logicalDpiX() / 72.0; }
    QSizeF pageSize() const
    {
        const auto& d = owner_->document_;
        // An empty document still reports a page of 595 by 842 points, which keeps the index below
        // from running on an empty list and gives the fit calculations a size to divide by.
        if (d.pages.isEmpty()) return QSizeF(595, 842);
        return d.pages[owner_->pageNum_ - 1].size;
    }
    // Must run after a change of page, document or zoom, because the scroll bar ranges follow this
    // fixed size. A page of 595 by 842 points at 1.333 pixels per point gives 793 + 24 + 2 = 819
    // by 1122 + 24 + 2 = 1148 pixels.
    void relayout()
    {
        const QSizeF s = pageSize() * pixelsPerPoint();
        setFixedSize(int(s.width()) + 2 * kMargin + kShadow, int(s.height()) + 2 * kMargin + kShadow);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const QSizeF s = pageSize() * pixelsPerPoint();
        const QRectF page(kMargin, kMargin, s.width(), s.height());
        // The shadow goes down before the white sheet, which covers all of it but a strip at the
        // right and bottom edges.
        p.fillRect(page.translated(kShadow, kShadow), QColor(60, 60, 60));
        p.fillRect(page, Qt::white);
        // The page is drawn at the same scale and origin as the white sheet, so text and paper
        // stay aligned at each zoom.
        owner_->document_.paintPage(p, owner_->pageNum_ - 1, pixelsPerPoint(), page.topLeft());
    }

private:
    // The zoom-to-fit methods subtract these two values as the literals 12 and 2, so a change here
    // has to be made there as well.
    static constexpr int kMargin = 12, kShadow = 2;
    TFormVelRavePreview* owner_;
};

TFormVelRavePreview::TFormVelRavePreview(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vista previa de impresión"));
    // Closing only hides the window. The object stays with its creator, who can show it again with
    // document, page and zoom as they were.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto make = [this](const QString& caption, const QString& hint, const QKeySequence& key = {}) {
        auto* a = new QAction(caption, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        return a;
    };
    actionPrint = make(QStringLiteral("&Imprimir"), QStringLiteral("Imprimir informe"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actionSave = make(QStringLiteral("&Guardar como..."), QStringLiteral("Guardar informe"), QKeySequence(Qt::CTRL | Qt::Key_S));
    actionExit = make(QStringLiteral("&Salir"), QStringLiteral("Salir de la vista previa"));
    actionOpen = make(QStringLiteral("&Abrir"), QStringLiteral("Abrir otro informe"), QKeySequence(Qt::CTRL | Qt::Key_O));
    actionOpen->setVisible(false);
    actionFirst = make(QStringLiteral("&Primera"), QStringLiteral("Ver la primera página"), QKeySequence(Qt::CTRL | Qt::Key_Home));
    actionNext = make(QStringLiteral("&Siguiente"), QStringLiteral("Ver la siguiente página"), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    actionPrevious = make(QStringLiteral("&Anterior"), QStringLiteral("Ver la anterior página"), QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    actionLast = make(QStringLiteral("&Última"), QStringLiteral("Ver la última página"), QKeySequence(Qt::CTRL | Qt::Key_End));
    actionZoomIn = make(QStringLiteral("&Ampliar zoom"), QStringLiteral("Ampliar zoom (+)"));
    actionZoomOut = make(QStringLiteral("&Reducir zoom"), QStringLiteral("Reducir zoom (-)"));
    actionPageWidth = make(QStringLiteral("Ajustar al a&ncho"), QStringLiteral("Ajustar vista al ancho de página"), QKeySequence(Qt::CTRL | Qt::Key_W));
    actionWholePage = make(QStringLiteral("Ajustar al a&lto"), QStringLiteral("Ajustar vista al alto de página"), QKeySequence(Qt::CTRL | Qt::Key_F));
    actionGoToPage = make(QStringLiteral("&Ver página..."), QStringLiteral("Ver página..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    actionEmail = make(QStringLiteral("Enviar por email"), QStringLiteral("Enviar por email"));
    actionExportSpreadsheet = make(QStringLiteral("E&xportar a hoja de cálculo..."),
                                   QStringLiteral("Exportar los datos del informe a una hoja de cálculo"));
    actionExportSpreadsheet->setIconText(QStringLiteral("Hoja de cálculo"));

    connect(actionPrint, &QAction::triggered, this, &TFormVelRavePreview::onPrint);
    connect(actionSave, &QAction::triggered, this, &TFormVelRavePreview::onSave);
    connect(actionExportSpreadsheet, &QAction::triggered, this, &TFormVelRavePreview::onExportSpreadsheet);
    connect(actionExit, &QAction::triggered, this, &QWidget::close);
    connect(actionFirst, &QAction::triggered, this, [this] { ShowPage(1); });
    // No range check is needed here, since ShowPage clamps: a request for page 0 shows page 1.
    connect(actionPrevious, &QAction::triggered, this, [this] { ShowPage(pageNum_ - 1); });
    connect(actionNext, &QAction::triggered, this, [this] { ShowPage(pageNum_ + 1); });
    connect(actionLast, &QAction::triggered, this, [this] { ShowPage(PageCount()); });
    connect(actionZoomIn, &QAction::triggered, this, [this] { SetZoom(zoom_ * 1.25); });
    connect(actionZoomOut, &QAction::triggered, this, [this] { SetZoom(zoom_ / 1.25); });
    connect(actionPageWidth, &QAction::triggered, this, &TFormVelRavePreview::ZoomPageWidth);
    connect(actionWholePage, &QAction::triggered, this, &TFormVelRavePreview::ZoomWholePage);
    connect(actionGoToPage, &QAction::triggered, this, &TFormVelRavePreview::onGoToPage);
    // The callback is looked up at the moment of the click, so the caller may set it after
    // construction, and without one the click does nothing.
    connect(actionEmail, &QAction::triggered, this, [this] { if (OnEmailClick) OnEmailClick(); });

    QMenu* archivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    archivo->addAction(actionPrint);
    archivo->addAction(actionExportSpreadsheet);
    archivo->addAction(actionExit);
    QMenu* pagina = menuBar()->addMenu(QStringLiteral("&Página"));
    pagina->addActions({actionFirst, actionPrevious, actionNext, actionLast, actionGoToPage});
    QMenu* zoom = menuBar()->addMenu(QStringLiteral("&Zoom"));
    zoom->addAction(actionZoomIn);
    zoom->addAction(actionZoomOut);
    QAction* wholeMenu = zoom->addAction(QStringLiteral("Ajustar a página co&mpleta"));
    connect(wholeMenu, &QAction::triggered, this, &TFormVelRavePreview::ZoomWholePage);
    zoom->addAction(actionPageWidth);

    QToolBar* bar = addToolBar(QStringLiteral("Vista previa"));
    bar->setMovable(false);
    bar->addAction(actionOpen);
    bar->addAction(actionSave);
    bar->addAction(actionExportSpreadsheet);
    bar->addAction(actionEmail);
    bar->addAction(actionPrint);
    bar->addSeparator();
    bar->addAction(actionFirst);
    bar->addAction(actionPrevious);
    bar->addWidget(new QLabel(QStringLiteral(" Página "), bar));
    pageBox = new QLineEdit(bar);
    pageBox->setFixedWidth(48);
    pageBox->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), pageBox));
    bar->addWidget(pageBox);
    pageCountLabel = new QLabel(bar);
    bar->addWidget(pageCountLabel);
    bar->addAction(actionNext);
    bar->addAction(actionLast);
    bar->addSeparator();
    bar->addAction(actionZoomIn);
    bar->addAction(actionZoomOut);
    bar->addAction(actionPageWidth);
    QAction* wholeTool = bar->addAction(QStringLiteral("Página completa"));
    wholeTool->setToolTip(actionWholePage->toolTip());
    connect(wholeTool, &QAction::triggered, this, &TFormVelRavePreview::ZoomWholePage);
    bar->addWidget(new QLabel(QStringLiteral(" Zoom "), bar));
    zoomBox = new QLineEdit(QStringLiteral("100.0"), bar);
    zoomBox->setFixedWidth(56);
    // Digits, and one digit after a ".".
    zoomBox->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}(\\.\\d?)?")), zoomBox));
    bar->addWidget(zoomBox);
    bar->addWidget(new QLabel(QStringLiteral("%"), bar));

    // Enter emits both returnPressed and editingFinished, so this can run twice for one entry.
    // ShowPage writes the clamped number back into the box, so the second run finds it equal to
    // pageNum_ and stops. An empty box fails the conversion and changes nothing.
    auto applyPage = [this] {
        bool ok = false;
        int n = pageBox->text().toInt(&ok);
        if (ok && n != pageNum_) ShowPage(n);
    };
    connect(pageBox, &QLineEdit::returnPressed, this, applyPage);
    connect(pageBox, &QLineEdit::editingFinished, this, applyPage);
    auto applyZoom = [this] {
        bool ok = false;
        double z = zoomBox->text().toDouble(&ok); // "." decimals, as typed
        // The box shows one decimal while zoom_ keeps them all, so merely leaving the box must not
        // count as a new zoom. With zoom_ at 40.96 the box reads 41.0, and the difference of 0.04
        // is ignored.
        if (ok && z > 0 && std::abs(z - zoom_) > 0.05) SetZoom(z);
    };
    connect(zoomBox, &QLineEdit::returnPressed, this, applyZoom);
    connect(zoomBox, &QLineEdit::editingFinished, this, applyZoom);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(this);
    scroll_->setWidget(view_);
    scroll_->setContextMenuPolicy(Qt::ActionsContextMenu);
    scroll_->addAction(actionZoomIn);
    scroll_->addAction(actionZoomOut);
    setCentralWidget(scroll_);
    statusBar();
    // Key presses are intercepted before these widgets see them, so paging and letter commands
    // work while the focus is in a box or on the page.
    for (QWidget* w : {static_cast<QWidget*>(pageBox), static_cast<QWidget*>(zoomBox), static_cast<QWidget*>(scroll_)}) w->installEventFilter(this);
    // Needs the boxes, the label and the actions to exist already, hence its place at the end.
    updateStates();
}

// The actions and widgets are children of the window, directly or through the toolbar and scroll
// area, so Qt deletes them with it.
TFormVelRavePreview::~TFormVelRavePreview() = default;

void TFormVelRavePreview::SetDocument(const report::ReportDocument& document)
{
    document_ = document;
    document_.pagePainted = nullptr; // the caller's progress ends with its own output
    // Has to be reset before relayout, which looks up the current page's size: page 9 of the old
    // document may not exist in the new one. The zoom is kept.
    pageNum_ = 1;
    view_->relayout();
    updateStates();
}

void TFormVelRavePreview::ShowPage(int page)
{
    // Leaves the state alone when there is nothing to show. It also protects the clamp below,
    // which needs an upper bound of at least 1.
    if (document_.pages.isEmpty()) return;
    page = std::clamp(page, 1, PageCount());
    pageNum_ = page;
    view_->relayout();
    updateStates();
}

void TFormVelRavePreview::SetZoom(double percent)
{
    // Steps are a factor of 1.25, so in and out cancel: 100 goes to 125 and back. At a limit they
    // don't: 700 goes to 800 rather than 875, and one step out then gives 640.
    zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
    zoomBox->setText(QString::number(zoom_, 'f', 1));
    view_->relayout();
}

void TFormVelRavePreview::ZoomPageWidth()
{
    // The margins on both sides and the shadow don't scale with the zoom, so they come off before
    // dividing. At 96 dpi a viewport of 1000 pixels leaves 974, and a page 793.3 pixels wide at
    // 100 % gives a zoom of about 122.8.
    const double available = scroll_->viewport()->width() - 2 * 12 - 2;
    const double width = view_->pageSize().width() * view_->logicalDpiX() / 72.0;
    if (width > 0) SetZoom(available / width * 100.0);
}

void TFormVelRavePreview::ZoomWholePage()
{
    const double availableW = scroll_->viewport()->width() - 2 * 12 - 2;
    const double availableH = scroll_->viewport()->height() - 2 * 12 - 2;
    // The horizontal resolution serves for both axes because pixelsPerPoint uses it for both as
    // well.
    const QSizeF page = view_->pageSize() * (view_->logicalDpiX() / 72.0);
    // The smaller ratio wins so that both dimensions fit. With 974 by 674 pixels free and a page
    // of 793.3 by 1122.7, the ratios are 1.228 and 0.600, so the zoom becomes about 60.
    if (page.width() > 0 && page.height() > 0) SetZoom(std::min(availableW / page.width(), availableH / page.height()) * 100.0);
}

// The fitting cases measure the viewport, so their result depends on the window's size at the
// moment of the call. Values other than 1 and 2 give 100 %.
void TFormVelRavePreview::ApplyUserZoom()
{
    switch (UsuarioZoomFactor) {
    case 1: ZoomPageWidth(); break;
    case 2: ZoomWholePage(); break;
    default: SetZoom(100.0); break;
    }
}

void TFormVelRavePreview::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again when a hidden or minimised window returns. The flag limits the preset
    // to the first one, so a zoom chosen by the user later survives.
    if (!zoomApplied_) {
        zoomApplied_ = true;
        // The delay lets the window get its laid-out size before the viewport is measured.
        // UsuarioZoomFactor is read when the timer fires, and the timer is dropped if the window
        // is destroyed first.
        QTimer::singleShot(100, this, &TFormVelRavePreview::ApplyUserZoom);
    }
}

// Brings the controls in line with pageNum_ and the page count. It has to follow each change of
// either, as the page box is compared with pageNum_ to detect a new entry.
void TFormVelRavePreview::updateStates()
{
    const int count = PageCount();
    pageBox->setText(QString::number(pageNum_));
    pageCountLabel->setText(QStringLiteral("de") + u' ' + QString::number(count));
    // The label is sized to its text plus 8 pixels, since the number of digits differs between
    // documents.
    pageCountLabel->setFixedWidth(pageCountLabel->fontMetrics().horizontalAdvance(pageCountLabel->text()) + 8);
    statusBar()->showMessage(QStringLiteral("Página") + u' ' + QString::number(pageNum_) + u' ' + QStringLiteral("de") + u' ' + QString::number(count));
    actionFirst->setEnabled(pageNum_ > 1);
    actionPrevious->setEnabled(pageNum_ > 1);
    actionNext->setEnabled(pageNum_ < count);
    actionLast->setEnabled(pageNum_ < count);
}

void TFormVelRavePreview::onGoToPage()
{
    bool ok = false;
    // The dialog accepts 0, which ShowPage turns into page 1. The upper limit is kept at 1 or more
    // for a document without pages.
    int n = QInputDialog::getInt(this, QStringLiteral("Ver página..."), QStringLiteral("Introduzca el número de página:"), pageNum_, 0,
                                 std::max(1, PageCount()), 1, &ok);
    if (ok && n != pageNum_) ShowPage(n);
}

void TFormVelRavePreview::PrintTo(QPrinter& printer, const QList<int>& pages, int copies)
{
    // Places the origin at the corner of the paper instead of the printable area, so the page's
    // own margins are not added to the printer's.
    printer.setFullPage(true);
    printer.setDocName(document_.title);
    // Drivers that make copies themselves get one pass; otherwise the pages go several times.
    int passes = 1;
    // Exactly one side multiplies the copies. For 3 copies, a driver that can't repeat gets a copy
    // count of 1 and the pages three times; one that can gets a count of 3 and a single pass. This
    // replaces the count set earlier by the setup dialog.
    if (copies > 1 && !printer.supportsMultipleCopies()) {
        printer.setCopyCount(1);
        passes = copies;
    } else {
        printer.setCopyCount(std::max(1, copies));
    }
    document_.paint(printer, pages, passes);
    // Reached only when painting did not throw, so the callback isn't raised for a print that
    // failed with an exception.
    if (OnAfterPreviewPrint) OnAfterPreviewPrint(printer);
}

void TFormVelRavePreview::onPrint()
{
    TFormVelRaveSetup setup(this);
    // Both fields must be set before exec, because the dialog reads them as it is shown to choose
    // the page range panel and fill in its limits.
    setup.PreviewSetup = true;
    setup.PageCount = PageCount();
    if (setup.exec() != QDialog::Accepted) return;
    QPrinter printer(QPrinter::HighResolution);
    setup.ApplyTo(printer);
    try {
        PrintTo(printer, setup.PaginasElegidas(), setup.Copias());
    } catch (const report::ReportError& e) {
        MensajeError(e.message(), true);
    }
}

// Errors are not caught here: a direct caller handles them itself, while onSave turns a
// ReportError into a message.
void TFormVelRavePreview::SaveAs(const QString& path) { document_.writePdf(path, document_.title); }

void TFormVelRavePreview::onSave()
{
    QFileDialog dialog(this, QStringLiteral("Guardar archivo"), InitialDialogFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setNameFilters({QStringLiteral("Documento PDF (*.pdf)")});
    if (!ExportFilename.isEmpty()) dialog.selectFile(ExportFilename);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        SaveAs(dialog.selectedFiles().front());
    } catch (const report::ReportError& e) {
        // Override cursors form a stack, so each path out needs its own restore. Here it comes
        // before the message, which would otherwise appear under a wait cursor.
        QApplication::restoreOverrideCursor();
        MensajeError(e.message(), true);
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TFormVelRavePreview::ExportSpreadsheet(const QString& path) { report::writeXlsx(document_, path); }

void TFormVelRavePreview::onExportSpreadsheet()
{
    QFileDialog dialog(this, QStringLiteral("Exportar a hoja de cálculo"), InitialDialogFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setNameFilters({QStringLiteral("Libro de Excel (*.xlsx)")});
    // Reuses the suggested name without folder or last extension: "informe.v2.pdf" becomes
    // "informe.v2.xlsx".
    if (!ExportFilename.isEmpty()) dialog.selectFile(QFileInfo(ExportFilename).completeBaseName() + QStringLiteral(".xlsx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportSpreadsheet(dialog.selectedFiles().front());
    } catch (const report::ReportError& e) {
        QApplication::restoreOverrideCursor();
        MensajeError(e.message(), true);
        return;
    }
    QApplication::restoreOverrideCursor();
}

// Returns true when the key is used up, false when the normal Qt handling should go on. Both
// eventFilter and keyPressEvent rely on this.
bool TFormVelRavePreview::handleKey(QKeyEvent* e)
{
    const int key = e->key();
    // Drops the keypad flag so that keypad arrows and signs act like those of the main keyboard.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape || (mods == Qt::NoModifier && e->text() == QLatin1String("x"))) {
        close();
        return true;
    }
    QScrollBar* v = scroll_->verticalScrollBar();
    QScrollBar* h = scroll_->horizontalScrollBar();
    if (mods == Qt::NoModifier || mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        switch (key) {
        case Qt::Key_PageDown:
            // Scrolls within the page first and turns it only from the bottom edge, landing at the
            // top of the next. With a maximum of 1000 and a step of 400, the presses give 400,
            // 800, 1000 and then the next page. A page that fits whole has a maximum of 0, so each
            // press turns it.
            if (v->value() >= v->maximum() && pageNum_ < PageCount()) { ShowPage(pageNum_ + 1); v->setValue(0); }
            else v->setValue(v->value() + v->pageStep());
            return true;
        case Qt::Key_PageUp:
            // The mirror case: from the top edge it goes to the end of the previous page. The
            // maximum is read after ShowPage because the new page may have another height.
            if (v->value() <= 0 && pageNum_ > 1) { ShowPage(pageNum_ - 1); v->setValue(v->maximum()); }
            else v->setValue(v->value() - v->pageStep());
            return true;
        case Qt::Key_Home: if (mods == Qt::NoModifier) { v->setValue(0); return true; } break;
        case Qt::Key_End: if (mods == Qt::NoModifier) { v->setValue(v->maximum()); return true; } break;
        case Qt::Key_Down:
            if (v->value() >= v->maximum() && pageNum_ < PageCount()) { ShowPage(pageNum_ + 1); v->setValue(0); }
            else v->setValue(v->value() + v->singleStep());
            return true;
        case Qt::Key_Up:
            if (v->value() <= 0 && pageNum_ > 1) { ShowPage(pageNum_ - 1); v->setValue(v->maximum()); }
            else v->setValue(v->value() - v->singleStep());
            return true;
        case Qt::Key_Left: case Qt::Key_Right: {
            // Without Ctrl the arrow falls through to the text check below, has no text and
            // returns false, so the focused widget handles it.
            if (!(mods & Qt::ControlModifier)) break;
            const int step = (mods & Qt::ShiftModifier) ? h->pageStep() : h->singleStep();
            h->setValue(h->value() + (key == Qt::Key_Left ? -step : step));
            return true;
        }
        default: break;
        }
    }
    const QString t = e->text();
    // Ctrl and Alt combinations are left to shortcuts and menu mnemonics. Shift is let through, as
    // some layouts need it for "+".
    if (t.size() != 1 || mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
    bool handled = true;
    switch (t[0].unicode()) {
    case '+': SetZoom(zoom_ * 1.25); break;
    case '-': SetZoom(zoom_ / 1.25); break;
    case 'b': case 'B': ShowPage(1); break;
    case 'e': case 'E': ShowPage(PageCount()); break;
    case 'f': case 'F': ZoomWholePage(); break;
    case 'n': case 'N': ShowPage(pageNum_ + 1); break;
    case 'p': case 'P': ShowPage(pageNum_ - 1); break;
    case 'w': case 'W': ZoomPageWidth(); break;
    default: handled = false; break;
    }
    if (handled) {
        // Leaves both numbers selected, so digits typed next replace the old value instead of
        // being added to it.
        pageBox->selectAll();
        zoomBox->selectAll();
        return true;
    }
    // Digits, "." , Enter and backspace reach the boxes; nothing else does.
    const QChar c = t[0];
    // Other single characters return true although nothing was done, which keeps stray letters out
    // of the boxes.
    return !(c.isDigit() || c == u'.' || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace);
}

bool TFormVelRavePreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The boxes keep their own digits and editing keys.
        const bool box = watched == pageBox || watched == zoomBox;
        const QString t = k->text();
        if (box && (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter
                    || (t.size() == 1 && (t[0].isDigit() || t[0] == u'.'))))
            return false;
        if (handleKey(k)) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Serves keys that arrive at the window itself, for instance when the focus is on neither the
// boxes nor the scroll area.
void TFormVelRavePreview::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event)) QMainWindow::keyPressEvent(event);
}
