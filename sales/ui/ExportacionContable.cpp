/*
 * Asks for a date range and a destination folder and runs the Contasol export with them. The
 * dialog opens on the whole current year and the company's stored folder. Comenzar checks the
 * folder, gathers the controls and the user's locale separators into one parameter block and hands
 * it to ExportaContasol. A failure at either stage is shown and leaves the dialog open for another
 * attempt; only a finished export accepts it.
 */
#include "sales/ui/ExportacionContable.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "sales/ExportacionContable.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

using namespace Qt::StringLiterals;

namespace sales {

namespace {
// An empty path stays empty, since a lone slash would mean the root folder. "C:/datos" becomes
// "C:/datos/", and a path already ending in a slash is returned as it is.
QString conSeparador(QString carpeta)
{
    if (!carpeta.isEmpty() && !carpeta.endsWith(u'/')) carpeta += u'/';
    return carpeta;
}

// The separator of the user's short date format ("/" in Spanish).
QChar separadorFecha(const QLocale& l)
{
    // The first character that is not a letter is the separator: "dd/MM/yy" gives '/' and "d.M.yy"
    // gives '.'.
    for (QChar c : l.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter()) return c;
    return u'/';
}
} // namespace

TfrmFacturasContasol::TfrmFacturasContasol(TContextoSesion& sesion, const QVariant& ano, QWidget* parent)
    : QDialog(parent),
      fechaDesde(new widgets::DateBox(this)),
      fechaHasta(new widgets::DateBox(this)),
      formato(new QComboBox(this)),
      ruta(new QLineEdit(this)),
      elegirRuta(new QPushButton(u"..."_s, this)),
      comenzar(new QPushButton(u"Comenzar"_s, this)),
      sesion_(&sesion),
      ano_(ano)
{
    setObjectName(u"frmFacturasContasol"_s);
    setWindowTitle(u"Exportación a Contasol"_s);
    // Read once, so both default dates belong to the same year.
    const int esteAno = reloj::hoy().year();
    for (QDateEdit* d : {fechaDesde, fechaHasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"dd/MM/yyyy"_s);
    }
    fechaDesde->setDate(QDate(esteAno, 1, 1));
    fechaHasta->setDate(QDate(esteAno, 12, 31));
    formato->addItem(u"OpenOffice.org Calc (ficheros ODS)"_s);
    formato->setCurrentIndex(0);
    ruta->setText(conSeparador(sesion.Empresa().RDPRutaInicialGestor));
    ruta->setMinimumWidth(320);
    elegirRuta->setFixedWidth(32);

    auto* filtros = new QGroupBox(u"Filtros"_s, this);
    auto* ff = new QFormLayout(filtros);
    ff->addRow(u"Desde:"_s, fechaDesde);
    ff->addRow(u"Hasta:"_s, fechaHasta);
    auto* destino = new QGroupBox(u"Destino"_s, this);
    auto* fd = new QFormLayout(destino);
    fd->addRow(u"Formato:"_s, formato);
    auto* filaRuta = new QHBoxLayout;
    filaRuta->addWidget(ruta, 1);
    filaRuta->addWidget(elegirRuta);
    fd->addRow(u"Ruta:"_s, filaRuta);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(comenzar);
    comenzar->setDefault(true);
    auto* l = new QVBoxLayout(this);
    l->addWidget(filtros);
    l->addWidget(destino);
    l->addLayout(botones);

    connect(elegirRuta, &QPushButton::clicked, this, &TfrmFacturasContasol::eligeRuta);
    connect(comenzar, &QPushButton::clicked, this, [this] { Comenzar(); });
}

void TfrmFacturasContasol::eligeRuta()
{
    const QString c = Dialogos().folderName(u"Selecciona la carpeta de destino"_s, ruta->text());
    // An empty result keeps the path already in the box.
    if (!c.isEmpty()) ruta->setText(conSeparador(c));
}

bool TfrmFacturasContasol::Comenzar()
{
    // A folder that cannot take the files is told before the run, and the box is there to mend it.
    try {
        CompruebaCarpetaContasol(ruta->text());
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        ruta->setFocus();
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TParametrosContasol p;
    p.ano = ano_;
    p.desde = fechaDesde->date();
    p.hasta = fechaHasta->date();
    p.carpeta = ruta->text();
    const QLocale locale;
    // The parameter holds one character while the locale gives a string; front() needs a non-empty
    // one, hence the comma as a fallback.
    p.separadorDecimal = locale.decimalPoint().isEmpty() ? u',' : locale.decimalPoint().front();
    p.separadorFecha = separadorFecha(locale);
    QString error;
    try {
        ExportaContasol(*sesion_, p);
    } catch (const EVelmora& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Both handlers only store their text, so the cursor is restored in this one place and no
    // message box opens under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        MensajeError(u"Ha ocurrido un error exportando las facturas:\n\n"_s + error, true);
        return false;
    }
    MensajeInformacion(u"Las facturas han sido guardadas en formato Contasol correctamente."_s, true);
    accept();
    return true;
}

void AbreExportacionContasol(TContextoSesion& sesion, const QVariant& ano, QWidget* parent)
{
    // The dialog keeps a pointer to sesion but lives only until exec returns, so the session need
    // only outlive this call.
    TfrmFacturasContasol d(sesion, ano, parent);
    d.exec();
}

} // namespace sales
