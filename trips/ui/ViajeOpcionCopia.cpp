/*
 * Collects the options for copying trips and runs the copies one trip at a time. The caller fills
 * Viajes and calls CopiarViaje, which picks the session's company; showEvent then loads that
 * company's lists through ReglaEmpresa. From there the user's choices run the Regla methods, which
 * narrow the lists or preset other boxes. Aceptar turns the controls into a TParametrosCopiaViaje
 * for each trip and passes it to DuplicaViaje. Throughout, a code of 0 means that nothing is
 * chosen in a box.
 */
#include "trips/ui/ViajeOpcionCopia.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"
#include "base/Reloj.h"

namespace {

// The literals hold accented letters in UTF-8, such as "Matrícula:", so they are converted as
// UTF-8.
QString c(const char* s) { return QString::fromUtf8(s); }

// A date typed as dd/MM/yyyy and a time hh:mm; an empty date keeps only the time.
QDateTime fechaHora(const QString& fecha, const QString& hora)
{
    // Text that does not parse counts as empty: "05/03/2024" with "08:30" gives 5 March 2024 at
    // 08:30, while an empty date with "08:30" gives 30/12/1899 at 08:30. An empty or unreadable
    // time becomes 00:00.
    const QDate d = QDate::fromString(fecha.trimmed(), QStringLiteral("dd/MM/yyyy"));
    const QTime h = hora.trimmed().isEmpty() ? QTime(0, 0) : QTime::fromString(hora.trimmed(), QStringLiteral("hh:mm"));
    return QDateTime(d.isValid() ? d : QDate(1899, 12, 30), h.isValid() ? h : QTime(0, 0));
}

} // namespace

// Builds the controls and fills just the company box; the other combos stay empty until
// ReglaEmpresa knows which company to read.
TfrmViajeOpcionCopia::TfrmViajeOpcionCopia(TDMViajes& dm, QWidget* parent)
    : QDialog(parent), dm_(dm), listas_(std::make_unique<TListasCopiaViaje>(dm.Sesion()))
{
    setObjectName(c("frmViajeOpcionCopia"));
    setWindowTitle(c("Copia de transporte"));
    auto* raiz = new QVBoxLayout(this);

    auto* copias = new QHBoxLayout;
    copias->addWidget(new QLabel(c("Realizar"), this));
    seCopias = new QSpinBox(this);
    seCopias->setRange(1, 99);
    seCopias->setValue(1);
    copias->addWidget(seCopias);
    lblCopias = new QLabel(this);
    copias->addWidget(lblCopias, 1);
    raiz->addLayout(copias);

    auto* form = new QGridLayout;
    int fila = 0;
    // Adds a labelled combo on a row of its own. fila is shared by reference with the code below,
    // and the combo spans columns 1 to 4 to line up with the date rows, which put four controls
    // there.
    auto combo = [&](const char* etiqueta, const char* nombre) {
        auto* cb = new QComboBox(this);
        cb->setObjectName(c(nombre));
        form->addWidget(new QLabel(c(etiqueta), this), fila, 0);
        form->addWidget(cb, fila++, 1, 1, 4);
        return cb;
    };
    auto linea = [&](const char* nombre, const char* mascara, int ancho) {
        auto* e = new QLineEdit(this);
        e->setObjectName(c(nombre));
        e->setPlaceholderText(c(mascara));
        // The first letter of the placeholder picks the rule: "dd/mm/aaaa" allows up to ten digits
        // and slashes, "hh:mm" up to five digits and colons. This limits the characters typed, not
        // the value; fechaHora does the parsing.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(mascara[0] == 'd' ? c("[0-9/]{0,10}") : c("[0-9:]{0,5}")), e));
        e->setMaximumWidth(ancho);
        return e;
    };
    dbedtEmpresa = combo("Empresa:", "dbedtEmpresa");
    form->addWidget(new QLabel(c("Fecha de carga:"), this), fila, 0);
    dtpFechaCarga = linea("dtpFechaCarga", "dd/mm/aaaa", 110);
    edtHoraCarga = linea("edtHoraCarga", "hh:mm", 70);
    chkFechaCargaOriginal = new QCheckBox(c("Copiar fecha original"), this);
    chkCopiarHoras = new QCheckBox(c("Copiar horas"), this);
    form->addWidget(dtpFechaCarga, fila, 1);
    form->addWidget(edtHoraCarga, fila, 2);
    form->addWidget(chkFechaCargaOriginal, fila, 3);
    // The row number advances with the last control of the row, so the earlier ones share it.
    form->addWidget(chkCopiarHoras, fila++, 4);
    form->addWidget(new QLabel(c("Fecha de descarga:"), this), fila, 0);
    edtFechaDescarga = linea("edtFechaDescarga", "dd/mm/aaaa", 110);
    edtHoraDescarga = linea("edtHoraDescarga", "hh:mm", 70);
    chkFechaDescargaOriginal = new QCheckBox(c("Copiar fecha original"), this);
    chkCopiarHorasDescarga = new QCheckBox(c("Copiar horas"), this);
    form->addWidget(edtFechaDescarga, fila, 1);
    form->addWidget(edtHoraDescarga, fila, 2);
    form->addWidget(chkFechaDescargaOriginal, fila, 3);
    form->addWidget(chkCopiarHorasDescarga, fila++, 4);
    dbedtCliente = combo("Cliente:", "dbedtCliente");
    dbedtTransportista = combo("Transportista:", "dbedtTransportista");
    dbedtConductor = combo("Conductor:", "dbedtConductor");
    dbcbVEHICULO = combo("Matrícula:", "dbcbVEHICULO");
    dbcbREMOLQUE = combo("Remolque:", "dbcbREMOLQUE");
    raiz->addLayout(form);

    auto casilla = [&](const char* texto, bool marcada) {
        auto* b = new QCheckBox(c(texto), this);
        b->setChecked(marcada);
        raiz->addWidget(b);
        return b;
    };
    chkCopiarReferencias = casilla("Copiar referencias", false);
    chkCopiarObservaciones = casilla("Copiar observaciones", true);
    chkCopiarObservacionesInternas = casilla("Copiar observaciones generales (internas)", false);
    chkCodigoToReferencia = casilla("Copiar código de viaje como referencia de facturación", false);
    chkPrecioTransportistaToPrecioCliente = casilla("Pasar los precios del transportista como precios del cliente", false);
    chkCopiarEstado = casilla("Copiar estado", false);

    auto* botones = new QDialogButtonBox(this);
    botones->addButton(c("Aceptar"), QDialogButtonBox::AcceptRole);
    botones->addButton(c("Cancelar"), QDialogButtonBox::RejectRole);
    raiz->addWidget(botones);
    // Aceptar is connected in place of QDialog::accept, so the window can stay open when a copy
    // fails.
    connect(botones, &QDialogButtonBox::accepted, this, &TfrmViajeOpcionCopia::Aceptar);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The loading date starts as today, but the unloading date starts empty, which fechaHora turns
    // into 30/12/1899.
    dtpFechaCarga->setText(reloj::hoy().toString(QStringLiteral("dd/MM/yyyy")));
    // clicked fires for the user's clicks and not for setChecked, so code that ticks a date box
    // has to call HabilitaFechas itself, as CopiarViaje does.
    for (QCheckBox* b : {chkFechaCargaOriginal, chkFechaDescargaOriginal, chkCopiarObservaciones, chkCopiarReferencias,
                         chkCodigoToReferencia, chkPrecioTransportistaToPrecioCliente, chkCopiarEstado})
        connect(b, &QCheckBox::clicked, this, &TfrmViajeOpcionCopia::HabilitaFechas);
    // activated is sent when the user picks a row, not when llena or elige change the box.
    // Refilling the lists therefore does not set off a chain of rules, and ReglaEmpresa calls
    // ReglaCliente explicitly.
    connect(dbedtEmpresa, &QComboBox::activated, this, &TfrmViajeOpcionCopia::ReglaEmpresa);
    connect(dbedtCliente, &QComboBox::activated, this, &TfrmViajeOpcionCopia::ReglaCliente);
    connect(dbedtTransportista, &QComboBox::activated, this, &TfrmViajeOpcionCopia::ReglaTransportista);
    connect(dbedtConductor, &QComboBox::activated, this, &TfrmViajeOpcionCopia::ReglaConductor);

    // Every company of the database.
    db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, c("SELECT CODIGO, RAZONSOCIAL FROM EMPRESAS ORDER BY CODIGO"));
    q.execute();
    while (q.next()) dbedtEmpresa->addItem(q.field(1).asString(), int(q.field(0).asInt()));
    q.close();
    t.commit();
}

TfrmViajeOpcionCopia::~TfrmViajeOpcionCopia() = default;

// Gives the code stored with the selected row, or 0 when no row is selected or the row has no
// code, as with the blank one added by llena.
int TfrmViajeOpcionCopia::codigo(const QComboBox* cb)
{
    const QVariant v = cb->currentData();
    return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

void TfrmViajeOpcionCopia::elige(QComboBox* cb, int codigo)
{
    // A code missing from the list leaves the selection as it was; llena relies on this to end on
    // the blank row.
    const int i = cb->findData(codigo);
    if (i >= 0) cb->setCurrentIndex(i);
}

void TfrmViajeOpcionCopia::llena(QComboBox* cb, db::RecordSet& r, const char* campo)
{
    // Taken before clear, which loses the selection. With code 12 chosen, 12 is selected again if
    // the new rows include it; otherwise the blank row stays current and codigo gives 0.
    const int anterior = codigo(cb);
    cb->clear();
    // The blank row carries no code and lets the user go back to choosing nothing.
    cb->addItem(QString());
    const int iCodigo = r.fieldIndex(c("CODIGO")), iNombre = r.fieldIndex(c(campo));
    for (int i = 0; i < r.rowCount(); ++i) cb->addItem(r.valueAt(i, iNombre).toString().trimmed(), r.valueAt(i, iCodigo).toInt());
    elige(cb, anterior);
}

void TfrmViajeOpcionCopia::CopiarViaje()
{
    if (Viajes.size() == 1) {
        // The number is padded to five digits: trip 42 of 2024 shows as 2024/00042.
        lblCopias->setText(QStringLiteral("copia(s) del viaje %1/%2").arg(Viajes.first().Ano).arg(Viajes.first().Numero, 5, 10, QLatin1Char('0')));
    } else {
        lblCopias->setText(c("copia(s) de los viajes seleccionados"));
        // One typed loading date would apply to all the selected trips, so each starts out keeping
        // its own; the user can still untick the box.
        chkFechaCargaOriginal->setChecked(true);
    }
    elige(dbedtEmpresa, dm_.Sesion().EmpresaCodigo());
    HabilitaFechas();
}

void TfrmViajeOpcionCopia::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Loads the lists when they belong to another company than the one chosen. Showing the window
    // again with the same company reads nothing and keeps the choices made.
    if (listas_->Empresa() != codigo(dbedtEmpresa)) ReglaEmpresa();
}

// A typed date and time are disabled while the original date is to be kept. Their text is not
// cleared, so it is back in use when the box is unticked, and Parametros passes it along with the
// flag in either case.
void TfrmViajeOpcionCopia::HabilitaFechas()
{
    dtpFechaCarga->setEnabled(!chkFechaCargaOriginal->isChecked());
    edtHoraCarga->setEnabled(!chkFechaCargaOriginal->isChecked());
    edtFechaDescarga->setEnabled(!chkFechaDescargaOriginal->isChecked());
    edtHoraDescarga->setEnabled(!chkFechaDescargaOriginal->isChecked());
}

void TfrmViajeOpcionCopia::ReglaEmpresa()
{
    const int empresa = codigo(dbedtEmpresa);
    if (empresa == 0) return;
    // Has to come before the llena calls, which read the record sets it opens.
    listas_->AbreEmpresa(empresa);
    llena(dbedtCliente, listas_->Clientes(), "RAZONSOCIAL");
    llena(dbedtTransportista, listas_->Transportistas(), "NOMBRE");
    llena(dbedtConductor, listas_->Conductores(), "NOMCOMPLETO");
    llena(dbcbVEHICULO, listas_->Vehiculos(), "MATRICULA");
    llena(dbcbREMOLQUE, listas_->Remolques(), "MATRICULA");
    // The customer selected after the refill may have changed, and no signal reports it.
    ReglaCliente();
}

void TfrmViajeOpcionCopia::ReglaCliente()
{
    const int cliente = codigo(dbedtCliente);
    // With no customer the two boxes keep their state, including what the user ticked.
    if (cliente == 0) return;
    db::RecordSet& r = listas_->Clientes();
    const int iCodigo = r.fieldIndex(c("CODIGO")), iNif = r.fieldIndex(c("NIF"));
    for (int i = 0; i < r.rowCount(); ++i) {
        if (r.valueAt(i, iCodigo).toInt() != cliente) continue;
        // A copy for the company itself takes the carrier's prices and the trip's number.
        const bool propia = r.valueAt(i, iNif).toString().trimmed() == dm_.Sesion().Empresa().EmpresaCIF.trimmed();
        // Both boxes are set either way, so moving from the company itself to another customer
        // unticks them again. The tax number is compared with that of the session's company, not
        // of the one in dbedtEmpresa.
        chkCodigoToReferencia->setChecked(propia);
        chkPrecioTransportistaToPrecioCliente->setChecked(propia);
        return;
    }
}

void TfrmViajeOpcionCopia::ReglaTransportista()
{
    const int transportista = codigo(dbedtTransportista);
    // Picking the same carrier again reads nothing. The starting value of -1 matches no choice, so
    // the first pick gets through even when it is the blank row, with code 0.
    if (transportista == transportistaAnterior_) return;
    transportistaAnterior_ = transportista;
    listas_->AbreTransportista(transportista);
    llena(dbedtConductor, listas_->Conductores(), "NOMCOMPLETO");
    llena(dbcbVEHICULO, listas_->Vehiculos(), "MATRICULA");
    llena(dbcbREMOLQUE, listas_->Remolques(), "MATRICULA");
}

// Proposes the vehicle and trailer recorded for the driver. A driver with VEHICULO 7 and REMOLQUE
// 0 selects vehicle 7, if it is listed, and leaves the trailer box alone.
void TfrmViajeOpcionCopia::ReglaConductor()
{
    const int conductor = codigo(dbedtConductor);
    if (conductor == 0) return;
    db::RecordSet& r = listas_->Conductores();
    const int iCodigo = r.fieldIndex(c("CODIGO"));
    for (int i = 0; i < r.rowCount(); ++i) {
        if (r.valueAt(i, iCodigo).toInt() != conductor) continue;
        const int vehiculo = r.valueAt(i, r.fieldIndex(c("VEHICULO"))).toInt();
        const int remolque = r.valueAt(i, r.fieldIndex(c("REMOLQUE"))).toInt();
        if (vehiculo > 0) elige(dbcbVEHICULO, vehiculo);
        if (remolque > 0) elige(dbcbREMOLQUE, remolque);
        return;
    }
}

// Just the year and number depend on the trip; everything else is read from the controls, so all
// the trips of one run share the same options.
TParametrosCopiaViaje TfrmViajeOpcionCopia::Parametros(const TIdViaje& viaje) const
{
    TParametrosCopiaViaje p;
    p.AnoViaje = viaje.Ano;
    p.CodigoViaje = viaje.Numero;
    p.EmpresaDestino = codigo(dbedtEmpresa);
    // The count applies per trip: with 3 here and two trips selected, DuplicaViaje is called twice
    // and asked for 3 copies each time.
    p.Copias = seCopias->value();
    p.FechaViaje = fechaHora(dtpFechaCarga->text(), edtHoraCarga->text());
    p.Cliente = codigo(dbedtCliente);
    p.UsarFechaViaje = chkFechaCargaOriginal->isChecked();
    p.Conductor = codigo(dbedtConductor);
    p.Transportista = codigo(dbedtTransportista);
    p.CopiarHoras = chkCopiarHoras->isChecked();
    p.CopiarReferencias = chkCopiarReferencias->isChecked();
    p.CopiarObservaciones = chkCopiarObservaciones->isChecked();
    p.CopiarCodigoToReferencia = chkCodigoToReferencia->isChecked();
    p.CopiarPreciosTransportistaToPreciosCliente = chkPrecioTransportistaToPrecioCliente->isChecked();
    // The window has no control for a route, so 0 is passed.
    p.Ruta = 0;
    p.CopiarObservacionesInternas = chkCopiarObservacionesInternas->isChecked();
    p.FechaDescarga = fechaHora(edtFechaDescarga->text(), edtHoraDescarga->text());
    p.UsarFechaDescarga = chkFechaDescargaOriginal->isChecked();
    p.CopiarHorasDescarga = chkCopiarHorasDescarga->isChecked();
    p.CopiarEstado = chkCopiarEstado->isChecked();
    p.MatriculaCodigo = codigo(dbcbVEHICULO);
    p.RemolqueCodigo = codigo(dbcbREMOLQUE);
    return p;
}

void TfrmViajeOpcionCopia::Aceptar()
{
    bool correcto = true;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor on the way out of the block, even if DuplicaViaje
        // throws. The block ends before the message, so that is shown with the normal cursor.
        struct Cursor {
            ~Cursor() { QApplication::restoreOverrideCursor(); }
        } cursor;
        for (const TIdViaje& v : Viajes) {
            correcto = dm_.DuplicaViaje(Parametros(v));
            // The first trip that fails ends the run; the ones after it are not tried.
            if (!correcto) break;
        }
    }
    // The window stays open with its options, so the user can change them or cancel.
    if (!correcto) return;
    MensajeInformacion(c("Proceso de copia terminado."), true);
    accept();
}
