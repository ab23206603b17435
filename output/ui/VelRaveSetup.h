#pragma once
// Print setup: destination (printer, preview, file), page range, copies, collation, duplex.
#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class TFormVelRaveSetup : public QDialog {
    Q_OBJECT
public:
    enum Destino { Impresora, VistaPrevia, Archivo };

    explicit TFormVelRaveSetup(QWidget* parent = nullptr);

    // Opened from the preview's print command: edits the page range of a rendered job.
    bool PreviewSetup = false;
    int PageCount = 0;
    bool AllowPreview = true;

    Destino DestinoElegido() const;
    // The output file with the format's extension added when the name has none.
    QString FicheroSalida() const;
    int Copias() const;
    // Pages chosen ("Todas", "Selección" like "1-3,5", "Rango").
    QList<int> PaginasElegidas() const;
    void ApplyTo(QPrinter& printer) const;

    QLabel* printerLabel;
    QRadioButton *radioImpresora, *radioVistaPrevia, *radioArchivo;
    QLineEdit* fileName;
    QPushButton* browse;
    QComboBox* format;
    QRadioButton *radioTodas, *radioSeleccion, *radioRango;
    QLineEdit *selection, *desde, *hasta;
    QLineEdit* copies;
    QCheckBox *collate, *duplex;
    QPushButton *okButton, *cancelButton, *configButton;
    QStackedWidget* pages;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateDestination();
    void updateRange();
    bool hasPrinter_ = false;
};
