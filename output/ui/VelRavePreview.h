#pragma once
// The preview of a rendered report: page navigation, zoom, keys, print, save as PDF, export of
// the data to a spreadsheet, and the e-mail button whose action belongs to the caller.
#include <QMainWindow>
#include <functional>

#include "output/ReportDocument.h"

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;
class QPrinter;

class TFormVelRavePreview : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormVelRavePreview(QWidget* parent = nullptr);
    ~TFormVelRavePreview() override;

    // The pages shown (copied).
    void SetDocument(const report::ReportDocument& document);
    const report::ReportDocument& Document() const { return document_; }

    int UsuarioZoomFactor = 0;   // 1 page width, 2 whole page, 3 100 %
    QString InitialDialogFolder;
    QString ExportFilename;
    std::function<void()> OnEmailClick;
    // Raised after printing from the preview.
    std::function<void(QPrinter&)> OnAfterPreviewPrint;

    int PageNum() const { return pageNum_; }
    int PageCount() const { return document_.pageCount(); }
    double Zoom() const { return zoom_; }
    void ShowPage(int page);
    void SetZoom(double percent);
    void ZoomPageWidth();
    void ZoomWholePage();
    // Applies UsuarioZoomFactor (done 100 ms after the window is shown).
    void ApplyUserZoom();

    // Prints the given pages (1-based) with copies onto a printer already set up.
    void PrintTo(QPrinter& printer, const QList<int>& pages, int copies);
    // Writes the whole document as PDF (the "Guardar como..." action without its dialog).
    void SaveAs(const QString& path);
    // Writes the report's data as a spreadsheet (the export action without its dialog).
    void ExportSpreadsheet(const QString& path);

    QAction* actionPrint;
    QAction* actionSave;
    QAction* actionExit;
    QAction* actionOpen;
    QAction* actionFirst;
    QAction* actionNext;
    QAction* actionPrevious;
    QAction* actionLast;
    QAction* actionZoomIn;
    QAction* actionZoomOut;
    QAction* actionPageWidth;
    QAction* actionWholePage;
    QAction* actionGoToPage;
    QAction* actionEmail;
    QAction* actionExportSpreadsheet;
    QLineEdit* pageBox;
    QLineEdit* zoomBox;
    QLabel* pageCountLabel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class PageView;
    void updateStates();
    void onPrint();
    void onSave();
    void onExportSpreadsheet();
    void onGoToPage();
    bool handleKey(QKeyEvent* event);

    report::ReportDocument document_;
    int pageNum_ = 1;
    double zoom_ = 100.0;
    bool zoomApplied_ = false;
    QScrollArea* scroll_;
    PageView* view_;
};
