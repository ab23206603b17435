/*
 * Asks for print options in one of two forms: where a report should go, or, when PreviewSetup is
 * set, which pages of an open preview to print. PreviewSetup, PageCount and AllowPreview must be
 * set before the dialog is shown, because showEvent builds the initial state from them. From then
 * on the radio buttons and the file name drive updateDestination and updateRange, which enable the
 * matching fields. Once the dialog is accepted, the caller reads the choices through the const
 * methods or has ApplyTo transfer them to a printer.
 */
#include "output/ui/VelRaveSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

TFormVelRaveSetup::TFormVelRaveSetup(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Opciones de impresión"));
    auto* layout = new QVBoxLayout(this);

    auto* printerGroup = new QGroupBox(QStringLiteral(" Impresora seleccionada "), this);
    auto* pl = new QHBoxLayout(printerGroup);
    printerLabel = new QLabel(QStringLiteral("(Ninguna)"), printerGroup);
    configButton = new QPushButton(QStringLiteral("&Config."), printerGroup);
    pl->addWidget(printerLabel, 1);
    pl->addWidget(configButton);
    layout->addWidget(printerGroup);

    // The order of insertion matters: showEvent selects the destination panel as index 0 and the
    // range panel as index 1.
    pages = new QStackedWidget(this);
    auto* destGroup = new QGroupBox(QStringLiteral(" Destino del informe "));
    auto* dl = new QGridLayout(destGroup);
    radioImpresora = new QRadioButton(QStringLiteral("&Impresora"), destGroup);
    radioVistaPrevia = new QRadioButton(QStringLiteral("&Vista previa"), destGroup);
    radioArchivo = new QRadioButton(QStringLiteral("&Archivo"), destGroup);
    fileName = new QLineEdit(destGroup);
    browse = new QPushButton(QStringLiteral("..."), destGroup);
    format = new QComboBox(destGroup);
    // The item's data holds the extension that FicheroSalida appends, so a further format needs
    // its own here.
    format->addItem(QStringLiteral("Documento PDF (*.PDF)"), QStringLiteral(".pdf"));
    dl->addWidget(radioImpresora, 0, 0);
    dl->addWidget(radioVistaPrevia, 1, 0);
    dl->addWidget(radioArchivo, 2, 0);
    dl->addWidget(fileName, 2, 1);
    dl->addWidget(browse, 2, 2);
    dl->addWidget(new QLabel(QStringLiteral("Formato:")), 3, 0);
    dl->addWidget(format, 3, 1, 1, 2);
    pages->addWidget(destGroup);

    auto* rangeGroup = new QGroupBox(QStringLiteral(" Rango de páginas "));
    auto* rl = new QGridLayout(rangeGroup);
    radioTodas = new QRadioButton(QStringLiteral("Todas"), rangeGroup);
    radioSeleccion = new QRadioButton(QStringLiteral("Selección"), rangeGroup);
    radioRango = new QRadioButton(QStringLiteral("Rango"), rangeGroup);
    selection = new QLineEdit(rangeGroup);
    // Restricts the characters but not their arrangement, so text such as "1,,3" or "5-" gets
    // through and PaginasElegidas has to cope with it.
    selection->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,\\-]*")), selection));
    desde = new QLineEdit(rangeGroup);
    hasta = new QLineEdit(rangeGroup);
    for (QLineEdit* e : {desde, hasta}) e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    rl->addWidget(radioTodas, 0, 0);
    rl->addWidget(radioSeleccion, 1, 0);
    rl->addWidget(selection, 1, 1, 1, 3);
    rl->addWidget(radioRango, 2, 0);
    rl->addWidget(new QLabel(QStringLiteral("Desde")), 2, 1);
    rl->addWidget(desde, 2, 2);
    rl->addWidget(new QLabel(QStringLiteral("hasta")), 2, 3);
    rl->addWidget(hasta, 2, 4);
    pages->addWidget(rangeGroup);
    layout->addWidget(pages);

    auto* options = new QGroupBox(QStringLiteral(" Opciones "), this);
    auto* ol = new QHBoxLayout(options);
    ol->addWidget(new QLabel(QStringLiteral("&Copias"), options));
    copies = new QLineEdit(QStringLiteral("1"), options);
    copies->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), copies));
    // The label was created before the edit field existed, so the link that makes its mnemonic
    // work is set afterwards. It finds the label as the first item of the layout, which therefore
    // has to stay first.
    static_cast<QLabel*>(ol->itemAt(0)->widget())->setBuddy(copies);
    ol->addWidget(copies);
    collate = new QCheckBox(QStringLiteral("&Intercalar"), options);
    duplex = new QCheckBox(QStringLiteral("&En ambas caras"), options);
    ol->addWidget(collate);
    ol->addWidget(duplex);
    layout->addWidget(options);

    auto* buttons = new QHBoxLayout;
    okButton = new QPushButton(QStringLiteral("Aceptar"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    okButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Changing the choice toggles two buttons, so the slot can run twice. It derives everything
    // from the current state, so the repeat changes nothing.
    for (QRadioButton* r : {radioImpresora, radioVistaPrevia, radioArchivo})
        connect(r, &QRadioButton::toggled, this, &TFormVelRaveSetup::updateDestination);
    for (QRadioButton* r : {radioTodas, radioSeleccion, radioRango})
        connect(r, &QRadioButton::toggled, this, &TFormVelRaveSetup::updateRange);
    connect(fileName, &QLineEdit::textChanged, this, &TFormVelRaveSetup::updateDestination);
    connect(browse, &QPushButton::clicked, this, [this] {
        QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar archivo"), fileName->text(), format->currentText());
        // An empty name means the file dialog was cancelled, and the earlier entry stays.
        if (!f.isEmpty()) fileName->setText(f);
    });
    connect(configButton, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted) printerLabel->setText(printer.printerName());
    });
}

void TFormVelRaveSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    hasPrinter_ = !QPrinterInfo::availablePrinters().isEmpty();
    if (!hasPrinter_) {
        printerLabel->setText(QStringLiteral("No ha sido detectada ninguna impresora"));
    } else {
        // The system may have printers but no default one. The first of the list is then shown,
        // which exists because hasPrinter_ was just checked.
        const QPrinterInfo p = info.isNull() ? QPrinterInfo::availablePrinters().front() : info;
        printerLabel->setText(p.location().isEmpty() ? p.printerName()
                                                     : QStringLiteral("%1 en %2").arg(p.printerName(), p.location()));
    }
    if (PreviewSetup) {
        pages->setCurrentIndex(1);
        desde->setText(QStringLiteral("1"));
        hasta->setText(QString::number(PageCount));
        // Selection and range both start out covering the whole document, so switching to either
        // gives a valid choice to narrow down.
        selection->setText(QStringLiteral("1-") + QString::number(PageCount));
        radioTodas->setChecked(true);
    } else {
        pages->setCurrentIndex(0);
        format->setCurrentIndex(0);
        radioImpresora->setEnabled(hasPrinter_);
        radioArchivo->setEnabled(hasPrinter_);
        radioVistaPrevia->setEnabled(AllowPreview);
        if (!hasPrinter_) radioVistaPrevia->setChecked(AllowPreview);
        else radioVistaPrevia->setChecked(true);
    }
    // These settings last only in the preview form. In the destination form updateDestination,
    // called below, narrows them to the case where the printer is chosen.
    copies->setEnabled(hasPrinter_);
    collate->setEnabled(hasPrinter_);
    duplex->setEnabled(hasPrinter_);
    configButton->setEnabled(hasPrinter_);
    // Called directly because checking a button that is already checked emits no signal, and
    // hasPrinter_ may have changed since the last update.
    updateDestination();
    updateRange();
}

void TFormVelRaveSetup::updateDestination()
{
    const bool toFile = radioArchivo->isChecked();
    fileName->setEnabled(toFile);
    browse->setEnabled(toFile);
    format->setEnabled(toFile);
    configButton->setEnabled(hasPrinter_ && !toFile);
    // Output to a file can't be accepted without a name, and a name of spaces counts as none.
    okButton->setEnabled(!toFile || !fileName->text().trimmed().isEmpty());
    // The preview form has no visible destination buttons, so the copy options there must not
    // depend on them.
    if (!PreviewSetup) {
        const bool printer = radioImpresora->isChecked() && hasPrinter_;
        copies->setEnabled(printer);
        collate->setEnabled(printer);
        duplex->setEnabled(printer);
    }
}

void TFormVelRaveSetup::updateRange()
{
    selection->setEnabled(radioSeleccion->isChecked());
    desde->setEnabled(radioRango->isChecked());
    hasta->setEnabled(radioRango->isChecked());
}

// With no button checked, as can happen in the preview form, the answer is VistaPrevia.
TFormVelRaveSetup::Destino TFormVelRaveSetup::DestinoElegido() const
{
    if (radioArchivo->isChecked()) return Archivo;
    if (radioImpresora->isChecked()) return Impresora;
    return VistaPrevia;
}

QString TFormVelRaveSetup::FicheroSalida() const
{
    QString name = fileName->text().trimmed();
    // Only the last part of the path is searched for a dot, so "datos.2/informe" still becomes
    // "datos.2/informe.pdf". A name with a dot of its own, such as "informe.v2", is kept, and an
    // empty one stays empty.
    if (!name.isEmpty() && !QFileInfo(name).fileName().contains(u'.')) name += format->currentData().toString();
    return name;
}

// The field may be empty or hold 0, and both count as one copy.
int TFormVelRaveSetup::Copias() const
{
    bool ok = false;
    int n = copies->text().toInt(&ok);
    return ok && n > 0 ? n : 1;
}

QList<int> TFormVelRaveSetup::PaginasElegidas() const
{
    QList<int> out;
    if (radioRango->isChecked()) {
        // The limits are cut to the document: with 10 pages, 3 to 20 gives 3 to 10. A start beyond
        // the end gives an empty list.
        int from = std::max(1, desde->text().toInt()), to = std::min(PageCount, hasta->text().toInt());
        for (int i = from; i <= to; ++i) out << i;
        return out;
    }
    if (radioSeleccion->isChecked()) {
        // Parts are taken in the order typed, and repeated pages stay repeated. With 10 pages,
        // "2,5-7,9-" gives 2, 5, 6, 7, 9, 10.
        for (const QString& part : selection->text().split(u',', Qt::SkipEmptyParts)) {
            const QStringList ends = part.split(u'-');
            // A missing start reads as 0 and is raised to 1 below, so "-3" means pages 1 to 3. An
            // empty end means the last page, and a part without a dash is a range of one page.
            int a = ends.value(0).toInt(), b = ends.size() > 1 ? (ends[1].isEmpty() ? PageCount : ends[1].toInt()) : a;
            for (int i = std::max(1, a); i <= std::min(PageCount, b); ++i) out << i;
        }
        return out;
    }
    for (int i = 1; i <= PageCount; ++i) out << i;
    return out;
}

void TFormVelRaveSetup::ApplyTo(QPrinter& printer) const
{
    printer.setCopyCount(Copias());
    // A disabled box says nothing about the user's wish, so the printer's own setting is then left
    // alone.
    if (collate->isEnabled()) printer.setCollateCopies(collate->isChecked());
    // Duplex is only switched on, so a printer's own duplex mode stays.
    if (duplex->isEnabled() && duplex->isChecked() && printer.duplex() == QPrinter::DuplexNone) printer.setDuplex(QPrinter::DuplexAuto);
    // In the preview form the pages go to the printer whatever the hidden destination buttons say.
    if (DestinoElegido() == Archivo && !PreviewSetup) {
        // The format is set explicitly because the file name may carry an extension other than
        // .pdf, from which Qt would not infer it.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(FicheroSalida());
    }
}
