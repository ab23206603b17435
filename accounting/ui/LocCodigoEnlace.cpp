/*
 * Lets the user search for a third party and returns its link code. Localizar derives tipo_ from
 * the account and shows the window; Buscar uses tipo_ and the filters to fill resultado_, which
 * the grid displays. Elige copies the code of one row to ResCodigoEnlace and accepts, and done
 * closes the records on the way out. The order matters: Buscar depends on the type set by
 * Localizar, and the code must be copied before the records close.
 */
#include "accounting/ui/LocCodigoEnlace.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/Mensajes.h"
#include "ledgrid/DModSubcuentas.h"
#include "widgets/GridView.h"
#include "widgets/GuardedAction.h"

namespace {

// The replacement for exec, shared by every instance. Being a local static it is created on first
// use, so it can be set at any point of the start-up.
std::function<int(TFrmLocCodigoEnlace&)>& Muestra()
{
    static std::function<int(TFrmLocCodigoEnlace&)> muestra;
    return muestra;
}

} // namespace

// Setting an empty function brings back the modal exec.
void TFrmLocCodigoEnlace::EstableceMuestra(std::function<int(TFrmLocCodigoEnlace&)> muestra) { Muestra() = std::move(muestra); }

TFrmLocCodigoEnlace::TFrmLocCodigoEnlace(TDMSubcuentas& subcuentas, QWidget* parent) : QDialog(parent), subcuentas_(subcuentas)
{
    setObjectName(QStringLiteral("FrmLocCodigoEnlace"));
    setWindowTitle(QStringLiteral("Localizar código de enlace"));
    auto* filtros = new QFormLayout;
    // Adds one labelled row to the filters, so the order of the calls below is the order on
    // screen.
    auto campo = [&](const QString& etiqueta) {
        auto* e = new QLineEdit(this);
        filtros->addRow(etiqueta, e);
        return e;
    };
    codigo = campo(QStringLiteral("Código:"));
    // Digits only (copy, cut and paste keep working).
    codigo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), codigo));
    nombre = campo(QStringLiteral("Nombre:"));
    nifcif = campo(QStringLiteral("NIF/CIF:"));
    domicilio = campo(QStringLiteral("Domicilio:"));
    codigoPostal = campo(QStringLiteral("C.P.:"));
    poblacion = campo(QStringLiteral("Población:"));
    telefono = campo(QStringLiteral("Teléfono:"));
    buscar = new QPushButton(QStringLiteral("&Buscar"), this);
    // With this as the default button, Enter in a filter field searches instead of accepting.
    buscar->setDefault(true);
    rejilla = new widgets::GridView(this);
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto* arriba = new QHBoxLayout;
    arriba->addLayout(filtros, 1);
    arriba->addWidget(buscar, 0, Qt::AlignBottom);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* l = new QVBoxLayout(this);
    l->addLayout(arriba);
    l->addWidget(rejilla, 1);
    l->addLayout(botones);
    resize(760, 520);
    widgets::connectGuarded(buscar, &QPushButton::clicked, this, [this] { Buscar(); });
    widgets::connectGuarded(aceptar, &QPushButton::clicked, this, [this] {
        // With no current row the click does nothing and the window stays open.
        if (rejilla->currentIndex().isValid()) Elige(rejilla->currentIndex().row());
    });
    widgets::connectGuarded(rejilla, &QAbstractItemView::doubleClicked, this, [this] {
        if (rejilla->currentIndex().isValid()) Elige(rejilla->currentIndex().row());
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns before showing anything when the account has no link type. Otherwise the type is stored
// first, because Buscar reads it while the window is open.
bool TFrmLocCodigoEnlace::Localizar(const QString& paramCuenta)
{
    tipo_ = subcuentas_.TipoEnlace(paramCuenta);
    if (tipo_.isEmpty()) {
        MensajeAviso(QStringLiteral("No se puede enlazar esta subcuenta con el programa de facturación."), true);
        return false;
    }
    // A function set through EstableceMuestra has to return a dialog code; any value other than
    // Accepted counts as a cancel.
    return (Muestra() ? Muestra()(*this) : exec()) == QDialog::Accepted;
}

// Passes all seven filters, trimmed, including those left empty. The result goes into the member
// and not a local, because the grid and Elige go on using it after this method ends.
void TFrmLocCodigoEnlace::Buscar()
{
    subcuentas_.AbreLocCodigoEnlace(resultado_, tipo_,
                                    {{QStringLiteral("CodigoEnlace"), codigo->text().trimmed()},
                                     {QStringLiteral("Descripcion"), nombre->text().trimmed()},
                                     {QStringLiteral("NIFCIF"), nifcif->text().trimmed()},
                                     {QStringLiteral("Domicilio"), domicilio->text().trimmed()},
                                     {QStringLiteral("CodigoPostal"), codigoPostal->text().trimmed()},
                                     {QStringLiteral("Poblacion"), poblacion->text().trimmed()},
                                     {QStringLiteral("Telefono"), telefono->text().trimmed()}});
    // The grid is given the address of resultado_, so the record set has to stay in place while
    // the grid shows it.
    rejilla->setRecords(&resultado_);
    rejilla->showColumns({{QStringLiteral("CODIGOENLACE"), QStringLiteral("Código")},
                          {QStringLiteral("NIFCIF"), QStringLiteral("NIF/CIF")},
                          {QStringLiteral("DESCRIPCION"), QStringLiteral("Nombre")},
                          {QStringLiteral("DOMICILIO"), QStringLiteral("Domicilio")},
                          {QStringLiteral("CODIGOPOSTAL"), QStringLiteral("C.P.")},
                          {QStringLiteral("POBLACION"), QStringLiteral("Población")},
                          {QStringLiteral("PROVINCIA"), QStringLiteral("Provincia")},
                          {QStringLiteral("TELEFONO"), QStringLiteral("Teléfono")}});
    // The notice leaves the window open, so the filters can be changed and the search repeated.
    if (resultado_.rowCount() == 0)
        MensajeInformacion(QStringLiteral("No hay ningún registro de enlace que cumpla los requisitos."), true);
}

// The row number comes from the grid, so recordRowAt turns it into a row of resultado_ before
// reading; using it directly could pick another record if the two orders differ.
void TFrmLocCodigoEnlace::Elige(int filaMostrada)
{
    const int fila = rejilla->recordRowAt(filaMostrada);
    const int campo = resultado_.fieldIndex(QStringLiteral("CODIGOENLACE"));
    // No such row, or no code column, as before a first search: nothing is chosen and the window
    // stays open.
    if (fila < 0 || campo < 0) return;
    // Read before accept, which reaches done and closes resultado_.
    ResCodigoEnlace = resultado_.valueAt(fila, campo).toString().trimmed();
    accept();
}

// accept and reject both end here, so the records are closed whichever way the user leaves;
// ResCodigoEnlace is a separate copy and remains.
void TFrmLocCodigoEnlace::done(int r)
{
    resultado_.close();
    QDialog::done(r);
}
