/*
 * Builds and runs the window that edits one trip: header strip, tabbed pages, grids for the
 * dependent rows and a totals panel, all working on the record sets of one TDMViajes. Opening goes
 * through Nuevo or Modifica, which load the trip, then eligeFrameModo, which builds the frame for
 * its MODO, and then cargado, which applies invoice locks, columns and tax labels. Field changes
 * come back through refrescaTotales. Saving runs saveRecord, which renumbers dependent rows if
 * needed, writes through the module and then calls the accepted callbacks. AbreViaje keeps to one
 * registered trip window.
 */
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/VentanaViajeInterno.h"
#include "trips/ui/Rutas.h"
#include "trips/ui/ViajesPrincipal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QDateTimeEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RowConflict.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "masterdata/Conductores.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/Documentos.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace trips {

using namespace interno;

namespace {

// kVentana is the registry name of the open trip window, also used by the Valenciaport list;
// kNuevoViaje names the opener that starts a new trip.
const QString kVentana = QStringLiteral("frmViajes");
const QString kNuevoViaje = QStringLiteral("frmViaje");

// Delete clears the record field behind a combo box.
class BorraConSupr : public QObject {
public:
    BorraConSupr(db::RecordSet& r, QString campo, QObject* parent) : QObject(parent), r_(&r), campo_(std::move(campo)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The null goes into the record field, not into the combo. The key is swallowed even when
        // there is no record to change, so the combo does not act on it.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
            if (r_->isOpen() && !r_->isEmpty()) r_->setValue(campo_, QVariant());
            return true;
        }
        return QObject::eventFilter(o, e);
    }
private:
    db::RecordSet* r_;
    QString campo_;
};

QString nombreUsuario(db::RecordSet& usuarios, const QVariant& id)
{
    if (id.isNull()) return {};
    // The search moves the current row of `usuarios`, so callers must not count on its position
    // afterwards. A null or unknown user gives an empty name.
    for (int r = 0; r < usuarios.rowCount(); ++r) {
        usuarios.moveTo(r);
        if (usuarios.asInt(QStringLiteral("USERID")) == id.toInt()) return usuarios.asString(QStringLiteral("FULLNAME"));
    }
    return {};
}

class DobleClic : public QObject {
public:
    // The filter is a child of the watched widget, so it is deleted with it and callers can create
    // it with a bare new. It returns false from eventFilter, which lets the widget still receive
    // the double click.
    DobleClic(QWidget* w, std::function<void()> f) : QObject(w), f_(std::move(f)) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick) f_();
        return false;
    }
private:
    std::function<void()> f_;
};

} // namespace

// ---------------------------------------------------------------- invoiced state

bool PermisoCambioFacturado(const TContextoSesion& sesion)
{
    // A setting of 2 lets everybody change invoiced trips. Otherwise three things are needed
    // together: a security mode other than open, a permission name that is not blank, and a user
    // who holds it. In open mode with any other setting the answer is therefore no.
    const TAjustesEmpresa& e = sesion.Empresa();
    if (e.EmpresaViajePermitirCambioFacturado == 2) return true;
    return sesion.ModoSeguridad != TModoSeguridad::msAbierto && !e.EmpresaViajePermisoModificarPrecios.trimmed().isEmpty()
           && sesion.Puede(e.EmpresaViajePermisoModificarPrecios.trimmed());
}

// Works out which sides of the trip may still change and leaves the result both in the module and
// in the return value. Customer figures (fac) stay open while the trip has no lines or at least
// one line is not invoiced. Carrier figures (facRec) stay open while FACTURASRECIBIDAS is empty.
// The permission opens both. With 3 lines and 3 invoiced, fac is false without the permission;
// with 2 invoiced, sinFactura is 1 and fac is true.
PermisosFacturado CalculaPermitirFac(TDMViajes& dm)
{
    PermisosFacturado p;
    db::RecordSet& v = dm.Viajes();
    if (v.isEmpty()) {
        dm.PermitirFac = dm.PermitirFacRec = true;
        return p;
    }
    // Lines not invoiced, counted in the database (what other users invoiced counts too).
    db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true, true, -1});
    // The count runs in a transaction of its own, so it does not see lines that the trip
    // transaction has not committed yet.
    t.start();
    db::Query q(t, QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN FACTURANUMERO IS NULL THEN 1 ELSE 0 END) FROM VIAJESLINEAS "
                                  "WHERE EMPRESA = :E AND ANO = :A AND CODVIAJE = :C"));
    q.bind(QStringLiteral("E"), int(v.asInt(QStringLiteral("EMPRESA")))).bind(QStringLiteral("A"), int(v.asInt(QStringLiteral("ANO"))))
        .bind(QStringLiteral("C"), int(v.asInt(QStringLiteral("CODIGO"))));
    q.execute();
    int lineas = 0, sinFactura = 0;
    if (q.next()) {
        lineas = int(q.field(0).asInt());
        // SUM over no rows is null in SQL, so a trip without lines is read as 0 here and the test
        // on `lineas` decides.
        sinFactura = q.field(1).isNull() ? 0 : int(q.field(1).asInt());
    }
    q.close();
    t.commit();
    const bool permiso = PermisoCambioFacturado(dm.Sesion());
    p.fac = lineas == 0 || sinFactura > 0 || permiso;
    p.facRec = vacio(v, QStringLiteral("FACTURASRECIBIDAS")) || permiso;
    dm.PermitirFac = p.fac;
    dm.PermitirFacRec = p.facRec;
    return p;
}

// ---------------------------------------------------------------- the window

TfrmViajes::TfrmViajes(TContextoSesion& sesion, QWidget* parent) : widgets::EditWindow(parent), sesion_(&sesion), dm_(sesion)
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Transporte"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setRecords(&dm_.Viajes());
    // The frame of the trip's mode scrolls its own groups.
    scrollsOwnContent();
    const TAjustesEmpresa& e = sesion.Empresa();
    // Dialogs go through this function by way of corre(), so a caller can replace how they are
    // run.
    ejecuta = [](QDialog& d) { return d.exec(); };

    // Header strip.
    auto* cabecera = new QHBoxLayout;
    codigo = new QLabel(this);
    QFont negrita = codigo->font();
    negrita.setBold(true);
    negrita.setPointSize(negrita.pointSize() + 2);
    codigo->setFont(negrita);
    codigo->setToolTip(QStringLiteral("Doble clic para cambiar el número"));
    codigoEdicion = new QLineEdit(this);
    codigoEdicion->setVisible(false);
    codigoEdicion->setMaximumWidth(90);
    fields().bind(codigoEdicion, QStringLiteral("CODIGO"));
    // The label shows year and number, and a double click swaps it for the hidden editor bound to
    // CODIGO. cambiaClave takes the editor being visible as the sign that the user changed the
    // number by hand.
    new DobleClic(codigo, [this] {
        codigoEdicion->setVisible(true);
        codigo->setVisible(false);
        codigoEdicion->setFocus();
    });
    ano = new QComboBox(this);
    for (int a = 2000; a <= 2050; ++a) ano->addItem(QString::number(a), a);
    ano->setEnabled(false);
    fields().bind(ano, QStringLiteral("ANO"));
    fecha = new widgets::DateBox(this);
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    fields().bind(fecha, QStringLiteral("FECHA"));
    estado = new QComboBox(this);
    estados_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, CALIDADTRANSPORTISTA FROM TRANSPESTADO ORDER BY NOMBRE"));
    estados_.open(sesion.Conexion());
    // The blank first entry carries a null value, so a trip without a state has an entry to match.
    estado->addItem(QString(), QVariant());
    for (int r = 0; r < estados_.rowCount(); ++r) {
        estados_.moveTo(r);
        estado->addItem(estados_.asString(QStringLiteral("NOMBRE")), estados_.value(QStringLiteral("CODIGO")));
    }
    fields().bind(estado, QStringLiteral("ESTADO"));
    // Sorting by the second column uses the computed name, so users listed by login name for lack
    // of a full name are sorted among the rest.
    usuarios_.setSelectSql(QStringLiteral("SELECT USERID, COALESCE(FULLNAME, LOGINNAME) AS FULLNAME FROM SEGURIDADUSERS ORDER BY 2"));
    usuarios_.open(sesion.Conexion());
    usuario = new QComboBox(this);
    usuario->setObjectName(QStringLiteral("cbUsuario"));
    usuarioCompartido = new QComboBox(this);
    usuarioCompartido->setObjectName(QStringLiteral("cbUsuarioCompartido"));
    for (QComboBox* c : {usuario, usuarioCompartido}) {
        c->addItem(QString(), QVariant());
        for (int r = 0; r < usuarios_.rowCount(); ++r) {
            usuarios_.moveTo(r);
            c->addItem(usuarios_.asString(QStringLiteral("FULLNAME")), usuarios_.value(QStringLiteral("USERID")));
        }
    }
    fields().bind(usuario, QStringLiteral("USUARIO"));
    fields().bind(usuarioCompartido, QStringLiteral("USUARIOCOMPARTIDO"));
    usuarioNombre = new QLabel(this);
    usuarioNombre->setObjectName(QStringLiteral("lblUsuarioNombre"));
    etiquetaUsuarios = new QLabel(QStringLiteral("Usuarios:"), this);
    // Delete in the user, shared-user or state box clears the field.
    for (const auto& [c, campo] : {std::pair{usuario, "USUARIO"}, std::pair{usuarioCompartido, "USUARIOCOMPARTIDO"},
                                   std::pair{estado, "ESTADO"}})
        c->installEventFilter(new BorraConSupr(dm_.Viajes(), QString::fromLatin1(campo), c));
    {
        // In open mode the whole user group is hidden. Otherwise the shared user is shown, and the
        // trip's user appears either as a combo or as a plain name, depending on whether the
        // company lets it be changed; the two are never visible together.
        const bool porUsuario = sesion.ModoViajes != TModoSeguridadViajes::mvAbierto;
        const bool editable = sesion.Empresa().EmpresaViajeModificarUsuario;
        etiquetaUsuarios->setVisible(porUsuario);
        usuarioCompartido->setVisible(porUsuario);
        usuario->setVisible(porUsuario && editable);
        usuarioNombre->setVisible(porUsuario && !editable);
    }
    verificacion = new widgets::DateBox(this);
    verificacion->setCalendarPopup(true);
    verificacion->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // An empty date shows blank.
    verificacion->setSpecialValueText(QStringLiteral(" "));
    // Qt shows the special text when a date box stands at its minimum date, so this minimum
    // doubles as the empty value and is not a real verification date.
    verificacion->setMinimumDate(QDate(1899, 12, 30));
    fields().bind(verificacion, QStringLiteral("VERIFICACION"));
    docDevuelta = new QCheckBox(QStringLiteral("Doc. devuelta"), this);
    fields().bind(docDevuelta, QStringLiteral("DOCUMENTACIONDEVUELTA"), QStringLiteral("1"), QStringLiteral("0"));
    cabecera->addWidget(new QLabel(QStringLiteral("Transporte:"), this));
    cabecera->addWidget(codigo);
    cabecera->addWidget(codigoEdicion);
    cabecera->addWidget(ano);
    cabecera->addWidget(new QLabel(QStringLiteral("Fecha:"), this));
    cabecera->addWidget(fecha);
    cabecera->addWidget(new QLabel(QStringLiteral("Estado:"), this));
    cabecera->addWidget(estado, 1);
    cabecera->addWidget(etiquetaUsuarios);
    cabecera->addWidget(usuario);
    cabecera->addWidget(usuarioNombre);
    cabecera->addWidget(usuarioCompartido);
    cabecera->addWidget(new QLabel(QStringLiteral("Verificación:"), this));
    cabecera->addWidget(verificacion);
    cabecera->addWidget(docDevuelta);
    // The day the documents came back, beside the mark.
    devolucionDocumentacion = new widgets::DateBox(this);
    devolucionDocumentacion->setObjectName(QStringLiteral("FECHADEVOLUCIONDOCUMENTACION"));
    devolucionDocumentacion->setCalendarPopup(true);
    devolucionDocumentacion->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    devolucionDocumentacion->setSpecialValueText(QStringLiteral(" "));
    devolucionDocumentacion->setMinimumDate(QDate(1899, 12, 30));
    fields().bind(devolucionDocumentacion, QStringLiteral("FECHADEVOLUCIONDOCUMENTACION"));
    cabecera->addWidget(devolucionDocumentacion);
    body()->insertLayout(0, cabecera);

    // Pages.
    paginas_ = new QTabWidget(this);
    paginas_->setObjectName(QStringLiteral("pgcViajes"));
    body()->addWidget(paginas_, 1);
    general_ = new QWidget;
    new QVBoxLayout(general_);
    transporte_ = new QWidget;
    trayecto_ = new QWidget;
    auto* lTrayecto = new QVBoxLayout(trayecto_);
    incidenciasGastos_ = new QWidget;
    auto* lIncGas = new QVBoxLayout(incidenciasGastos_);
    observacionesPagina_ = new QWidget;
    auto* lObs = new QFormLayout(observacionesPagina_);

    lineas_ = rejilla(dm_.Lineas(), QStringLiteral("cxGridLineas"), this);
    paradas_ = rejilla(dm_.Paradas(), QStringLiteral("cxGridParadas"), this);
    incidencias_ = rejilla(dm_.Incidencias(), QStringLiteral("cxGridIncidencias"), this);
    gastos_ = rejilla(dm_.Gastos(), QStringLiteral("cxGridGastos"), this);
    // Lines and stops are put in order by dragging them; the order goes with the trip.
    lineas_->setOrderField(QStringLiteral("ORDEN"), &sesion.Conexion());
    paradas_->setOrderField(QStringLiteral("ORDEN"), &sesion.Conexion());
    capas_ = std::make_unique<widgets::StoredGridLayouts>();
    panelLineas_ = panelRejilla(lineas_, QStringLiteral("Lineas"), [this] { AnadirLinea(); }, [this] { ModificarLinea(); },
                                [this] { EliminarLinea(); });
    lTrayecto->addWidget(panelLineas_);
    panelParadas_ = panelRejilla(paradas_, QStringLiteral("Paradas"), [this] { AnadirParada(); }, [this] { ModificarParada(); },
                                 [this] { EliminarParada(); });
    preparaTransporte();
    auto* separador = new QSplitter(Qt::Vertical, incidenciasGastos_);
    QWidget* panelIncidencias = panelRejilla(incidencias_, QStringLiteral("Incidencias"), [this] { AnadirIncidencia(); },
                                             [this] { ModificarIncidencia(); }, [this] { EliminarIncidencia(); });
    QWidget* panelGastos = panelRejilla(gastos_, QStringLiteral("Gastos"), [this] { AnadirGasto(); }, [this] { ModificarGasto(); },
                                        [this] { EliminarGasto(); });
    separador->addWidget(panelIncidencias);
    separador->addWidget(panelGastos);
    lIncGas->addWidget(separador);
    // The four note fields share the list `observaciones`, which marcaObservaciones reads to
    // decide whether the tab title carries its asterisk.
    for (const auto& [etiqueta, campo] : {std::pair{"General:", "OBSERVACIONESGENERALES"}, std::pair{"Transportista:", "OBSERVACIONESTRANSPORTISTA"},
                                          std::pair{"Empresa emisora:", "OBSERVACIONESEMPRESAEMISORA"},
                                          std::pair{"Empresa receptora:", "OBSERVACIONESEMPRESARECEPTORA"}}) {
        auto* m = new QPlainTextEdit(observacionesPagina_);
        lObs->addRow(QString::fromUtf8(etiqueta), m);
        fields().bind(m, QString::fromLatin1(campo));
        observaciones << m;
        connect(m, &QPlainTextEdit::textChanged, this, [this] { marcaObservaciones(); });
    }
    documentos_ = new TframeDocumentos(sesion, this);

    paginas_->addTab(general_, QStringLiteral("Datos generales"));
    paginas_->addTab(transporte_, QStringLiteral("Transporte"));
    paginas_->addTab(trayecto_, QStringLiteral("Trayecto/Valoración"));
    const bool conIncidencias = e.EmpresaViajeIncidencias, conGastos = e.EmpresaViajeGastos;
    QString tituloIncGas = QStringLiteral("Incidencias y gastos");
    if (conIncidencias && !conGastos) {
        tituloIncGas = QStringLiteral("Incidencias");
        panelGastos->hide();
    } else if (conGastos && !conIncidencias) {
        tituloIncGas = QStringLiteral("Gastos");
        panelIncidencias->hide();
    }
    paginas_->addTab(incidenciasGastos_, tituloIncGas);
    // With both features on, the two panels share the splitter. With one on, the other panel is
    // hidden and the title names the one left. With neither, the whole tab is hidden, so its title
    // does not matter.
    paginas_->setTabVisible(paginas_->indexOf(incidenciasGastos_), conIncidencias || conGastos);
    paginas_->addTab(observacionesPagina_, QStringLiteral("Observaciones"));
    paginas_->addTab(documentos_, QStringLiteral("Documentos"));

    preparaPuerto();

    // The trip's audit log.
    registroPagina_ = new QWidget;
    registroPagina_->setObjectName(QStringLiteral("tsRegistro"));
    auto* lReg = new QVBoxLayout(registroPagina_);
    auto* barraReg = new QHBoxLayout;
    btnRefrescarRegistro = new QPushButton(QStringLiteral("Refrescar"), registroPagina_);
    btnExportarRegistro = new QPushButton(QStringLiteral("Exportar"), registroPagina_);
    filtrarFecha = new QCheckBox(QStringLiteral("Filtrar fecha de"), registroPagina_);
    // The range starts as the last 30 days up to today, but it limits the log only while
    // filtrarFecha is ticked.
    registroDesde = new widgets::DateBox(reloj::hoy().addDays(-30), registroPagina_);
    registroHasta = new widgets::DateBox(reloj::hoy(), registroPagina_);
    for (QDateEdit* d : {registroDesde, registroHasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        // Lets this window's eventFilter notice when either date loses the focus and read the log
        // again.
        d->installEventFilter(this);
    }
    barraReg->addWidget(btnRefrescarRegistro);
    barraReg->addWidget(btnExportarRegistro);
    barraReg->addSpacing(12);
    barraReg->addWidget(filtrarFecha);
    barraReg->addWidget(registroDesde);
    barraReg->addWidget(new QLabel(QStringLiteral("hasta"), registroPagina_));
    barraReg->addWidget(registroHasta);
    barraReg->addStretch();
    lReg->addLayout(barraReg);
    registro_ = rejilla(dm_.LogDetallado(), QStringLiteral("cxGridRegistro"), registroPagina_);
    lReg->addWidget(registro_, 1);
    connect(btnRefrescarRegistro, &QPushButton::clicked, this, [this] { RefrescaRegistro(); });
    connect(btnExportarRegistro, &QPushButton::clicked, this, [this] { ExportaRegistro(); });
    paginas_->addTab(registroPagina_, QStringLiteral("Registro"));

    // Totals: the brackets, the trip's sums, the editable percentages and the invoices strip.
    auto* totales = new QGroupBox(this);
    totales->setObjectName(QStringLiteral("pnlTotales"));
    auto* lTot = new QVBoxLayout(totales);
    auto* fila1 = new QHBoxLayout;
    lTot->addLayout(fila1);
    // Makes the two kinds of amount box. An editable one is bound to its field and writes back. A
    // read-only one joins cifras_, and refrescaTotales fills it by using its object name as the
    // field name, so that name must be the exact field.
    auto dinero = [this](const QString& campo, int decimales = 2, bool soloLectura = false) {
        auto* ed = new QLineEdit(this);
        ed->setObjectName(campo);
        ed->setAlignment(Qt::AlignRight);
        ed->setMinimumWidth(60);
        ed->setMaximumWidth(90);
        if (soloLectura) {
            // Shown from the trip's figures, never written back.
            cifras_ << ed;
            ed->setMinimumWidth(76);
            ed->setReadOnly(true);
            ed->setFocusPolicy(Qt::NoFocus);
        } else {
            fields().bindMoney(ed, campo, decimales);
        }
        return ed;
    };
    // Editable: insurance, special increments with their types, discount, withholding, surcharge.
    auto* editables = new QGridLayout;
    fila1->addLayout(editables);
    seguroMinimo = dinero(QStringLiteral("SEGUROMINIMO"));
    seguroPorcentaje = dinero(QStringLiteral("SEGUROPORCENTAJE"));
    descuento = dinero(QStringLiteral("DESCUENTO"));
    irpf = dinero(QStringLiteral("IRPF"));
    re = dinero(QStringLiteral("RE"));
    auto etiquetaDe = [this](const QString& texto, QWidget* editor) {
        auto* l = new QLabel(texto, this);
        l->setBuddy(editor);
        // The label text is kept under the editor's object name, the same key as the field, so it
        // can be found again from the field.
        etiquetasTotales_.insert(editor->objectName(), texto);
        return l;
    };
    int fila = 0;
    for (const auto& [etiqueta, ed] : {std::pair{"Seguro mín.:", seguroMinimo}, std::pair{"Seguro %:", seguroPorcentaje},
                                       std::pair{"Dto.:", descuento}, std::pair{"IRPF:", irpf}, std::pair{"R.E.:", re}}) {
        editables->addWidget(etiquetaDe(QString::fromUtf8(etiqueta), ed), fila, 0);
        editables->addWidget(ed, fila, 1);
        ++fila;
    }
    incrementos_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = %1 ORDER BY NOMBRE")
                                  .arg(sesion.EmpresaCodigo()));
    try {
        incrementos_.open(sesion.Conexion());
        incrementos_.fetchAll();
    } catch (const db::Error&) {
        // Without the list the types stay empty.
    }
    for (int n = 1; n <= 2; ++n) {
        // Each round builds one special increment from its number. For n = 1 the fields are
        // INCREMENTOESPECIAL1TIPO, INCREMENTOESPECIAL1PORCENTAJE for the customer, and the latter
        // with TR appended for the carrier. The two percentages go into separate lists because
        // bloqueaCamposFacturado locks them by different permissions.
        const QString p = QStringLiteral("INCREMENTOESPECIAL%1PORCENTAJE").arg(n);
        auto* tipo = new QComboBox(this);
        tipo->setObjectName(QStringLiteral("INCREMENTOESPECIAL%1TIPO").arg(n));
        for (int r = 0; r < incrementos_.rowCount(); ++r) tipo->addItem(incrementos_.valueAt(r, 1).toString(), incrementos_.valueAt(r, 0));
        fields().bind(tipo, tipo->objectName());
        fields().clearOnDelete(tipo);
        tiposIncremento << tipo;
        incrementosCliente << dinero(p);
        incrementosTransportista << dinero(p + QStringLiteral("TR"));
        editables->addWidget(etiquetaDe(QStringLiteral("Incr. especial %1:").arg(n), tipo), n - 1, 2);
        editables->addWidget(tipo, n - 1, 3);
        etiquetasTotales_.insert(incrementosCliente.last()->objectName(), QStringLiteral("% cliente %1:").arg(n));
        etiquetasTotales_.insert(incrementosTransportista.last()->objectName(), QStringLiteral("% transportista %1:").arg(n));
        // Customer and carrier percentages, named by their tips to keep the panel narrow.
        incrementosCliente.last()->setToolTip(QStringLiteral("% cliente"));
        incrementosTransportista.last()->setToolTip(QStringLiteral("% transportista"));
        editables->addWidget(incrementosCliente.last(), n - 1, 4);
        editables->addWidget(incrementosTransportista.last(), n - 1, 5);
    }
    fila1->addStretch();
    // The brackets: base, rate, tax and surcharge of each (the fourth hidden).
    auto* tramos = new QGridLayout;
    tramos->setAlignment(Qt::AlignTop);
    fila1->addLayout(tramos);
    const QStringList cabeceras{QStringLiteral("Subtotal"), QStringLiteral("Base"), QStringLiteral("% IVA"), QStringLiteral("IVA"),
                                QStringLiteral("R.E.")};
    const QStringList prefijos{QStringLiteral("SUBTOTAL"), QStringLiteral("BASE"), QStringLiteral("TIPOIVA"), QStringLiteral("IVA"),
                               QStringLiteral("RE")};
    for (int c = 0; c < cabeceras.size(); ++c) {
        auto* l = new QLabel(cabeceras[c], this);
        l->setObjectName(QStringLiteral("lblTramo") + prefijos[c]);
        tramos->addWidget(l, 0, c);
        cabecerasTramos_ << l;
    }
    for (int n = 1; n <= 4; ++n)
        for (int c = 0; c < prefijos.size(); ++c) {
            // Field names are built as prefix plus bracket number, so row 2, column 1 is BASE2.
            // The fourth bracket is created too and just hidden, which means that refrescaTotales
            // still keeps it filled.
            QLineEdit* ed = dinero(prefijos[c] + QString::number(n), 2, true);
            etiquetasTotales_.insert(ed->objectName(), cabeceras[c] + QStringLiteral(" %1:").arg(n));
            tramos->addWidget(ed, n, c);
            ed->setVisible(n < 4);
        }
    // The trip's sums.
    auto* sumas = new QGridLayout;
    fila1->addLayout(sumas);
    const QList<std::pair<const char*, const char*>> importes{
        {"Subtotal:", "SUBTOTAL"},           {"Base imponible:", "BASEIMPONIBLE"},
        {"IVA:", "IVATOTAL"},                {"R.E.:", "RETOTAL"},
        {"Retención:", "IRPFTOTAL"},         {"Incr. especial 1:", "INCREMENTOESPECIAL1TOTAL"},
        {"Incr. especial 2:", "INCREMENTOESPECIAL2TOTAL"}, {"Seguro:", "TOTALSEGURO"},
        {"Sin incrementos:", "TOTALSINRIESGOCOMBUSTIBLE"}, {"Gastos:", "IMPORTEGASTOS"},
        {"Incidencias:", "IMPORTEINCIDENCIAS"},   {"Beneficio:", "MARGEN"},
        {"Total:", "TOTAL"}};
    fila = 0;
    for (const auto& [etiqueta, campo] : importes) {
        QLineEdit* ed = dinero(QString::fromLatin1(campo), 2, true);
        QLabel* l = etiquetaDe(QString::fromUtf8(etiqueta), ed);
        // The sums run down in columns of seven, and each takes two grid columns, label and box.
        // Subtotal (fila 0) goes to row 0, columns 0 and 1; Seguro (fila 7) starts the next block
        // at row 0, columns 2 and 3; Total (fila 12) lands in row 5 of that block.
        sumas->addWidget(l, fila % 7, (fila / 7) * 2);
        sumas->addWidget(ed, fila % 7, (fila / 7) * 2 + 1);
        etiquetasSumas_.insert(ed->objectName(), l);
        ++fila;
    }
    // The tax label gets a pointer of its own because RefrescaEtiquetasImpuesto renames it after
    // the trip's tax type. Its box is also in cifras_, but refrescaTotales overwrites it
    // afterwards with the field of that tax.
    etiquetaImpuesto = etiquetasSumas_.value(QStringLiteral("IVATOTAL"));
    etiquetaImpuesto->setObjectName(QStringLiteral("lblTotalImpuesto"));
    totalImpuesto = findChild<QLineEdit*>(QStringLiteral("IVATOTAL"));
    beneficio = findChild<QLineEdit*>(QStringLiteral("MARGEN"));
    total = findChild<QLineEdit*>(QStringLiteral("TOTAL"));
    // Expenses and incidents totals only where the company records them.
    for (const auto& [campo, ver] : {std::pair{"IMPORTEGASTOS", sesion.Empresa().EmpresaViajeGastos},
                                     std::pair{"IMPORTEINCIDENCIAS", sesion.Empresa().EmpresaViajeIncidencias}}) {
        // The boxes are hidden and not left out, so lookups by object name still find them.
        findChild<QLineEdit*>(QString::fromLatin1(campo))->setVisible(ver);
        etiquetasSumas_.value(QString::fromLatin1(campo))->setVisible(ver);
    }
    // The invoices strip and the key.
    auto* facturas = new QHBoxLayout;
    lTot->addLayout(facturas);
    const QList<std::pair<const char*, const char*>> textos{{"Facturas:", "FACTURASNORMALES"},
                                                            {"Rectificativas:", "FACTURASRECTIFICATIVAS"},
                                                            {"Fac. recibidas:", "FACTURASRECIBIDAS"}};
    for (const auto& [etiqueta, campo] : textos) {
        auto* ed = new QLineEdit(this);
        ed->setObjectName(QString::fromLatin1(campo));
        ed->setReadOnly(true);
        fields().bind(ed, ed->objectName());
        facturas->addWidget(etiquetaDe(QString::fromUtf8(etiqueta), ed));
        facturas->addWidget(ed, 1);
    }
    facturasRecibidas = findChild<QLineEdit*>(QStringLiteral("FACTURASRECIBIDAS"));
    clave = new QLineEdit(this);
    clave->setObjectName(QStringLiteral("CLAVE"));
    clave->setMaximumWidth(90);
    fields().bind(clave, QStringLiteral("CLAVE"));
    facturas->addWidget(etiquetaDe(QStringLiteral("Clave:"), clave));
    facturas->addWidget(clave);
    body()->addWidget(totales);
    // Users without the economic permission see no totals.
    totales->setVisible(sesion.Puede(QStringLiteral("TransportesInfoEconomica2")));

    // Any field change repaints the totals. refrescaTotales writes to labels and unbound boxes,
    // not to record fields, so it does not set off another round.
    connect(&dm_.Viajes(), &db::RecordSet::fieldChanged, this, [this] { refrescaTotales(); });
    connect(&dm_, &TDMViajes::CambiaClave, this, [this] { cambiaClave(); });
    connect(lineas_, &QAbstractItemView::doubleClicked, this, [this] { ModificarLinea(); });
    connect(paradas_, &QAbstractItemView::doubleClicked, this, [this] { ModificarParada(); });
    connect(incidencias_, &QAbstractItemView::doubleClicked, this, [this] { ModificarIncidencia(); });
    connect(gastos_, &QAbstractItemView::doubleClicked, this, [this] { ModificarGasto(); });
    // A state needing a carrier rating asks for it before it is taken.
    dm_.Viajes().onValidate(QStringLiteral("ESTADO"), [this](db::RecordSet&, const QVariant& v) {
        // Throwing Refused keeps the old state. New trips are not asked, because nuevo_ stays true
        // until the first successful save.
        if (!nuevo_ && !validaEstadoCalidad(v)) throw db::Refused();
    });

    dm_.RefrescarClientes();
    dm_.RefrescarTransportista();
    resize(1100, 720);
}

TfrmViajes::~TfrmViajes() = default;

// Wraps a grid with its three buttons in one widget, so that eligeFrameModo can move grid and
// buttons together from a page into the trip's frame. Button names join the caption and `nombre`,
// for example "btnEliminarParadas".
QWidget* TfrmViajes::panelRejilla(widgets::GridView* g, const QString& nombre, std::function<void()> nuevo,
                                  std::function<void()> modifica, std::function<void()> elimina)
{
    auto* caja = new QWidget(this);
    auto* v = new QVBoxLayout(caja);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(g, 1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    for (const auto& [texto, accion] : {std::pair{QStringLiteral("Añadir"), nuevo}, std::pair{QStringLiteral("Modificar"), modifica},
                                        std::pair{QStringLiteral("Eliminar"), elimina}}) {
        auto* b = new QPushButton(texto, caja);
        b->setObjectName(QStringLiteral("btn") + texto + nombre);
        connect(b, &QPushButton::clicked, this, accion);
        h->addWidget(b);
    }
    v->addLayout(h);
    return caja;
}

bool TfrmViajes::Nuevo(int modo)
{
    try {
        // Set before the module creates the record, because the ESTADO validation reads it as soon
        // as fields receive values.
        nuevo_ = true;
        dm_.NuevoViaje();
        // A negative mode keeps whatever mode the module gave the new record.
        if (modo >= 0) dm_.Viajes().setValue(QStringLiteral("MODO"), modo);
        if (sesion_->Empresa().EmpresaAccionCrearRegistro == 1) {
            // The trip is written at once and then edited.
            struct Fin {
                TDMViajes& dm;
                // The flag drops even if saving throws, so a later ordinary save is not taken for
                // this first write.
                ~Fin() { dm.EnCreacionRegistro = false; }
            } fin{dm_};
            dm_.EnCreacionRegistro = true;
            dm_.Guarda();
            // The trip is opened again by the year and number the record holds after saving, then
            // put in edit. If the user cancels the entry, cancelRecord deletes this stored trip.
            dm_.AbreViaje(int(dm_.Viajes().asInt(QStringLiteral("ANO"))), int(dm_.Viajes().asInt(QStringLiteral("CODIGO"))));
            dm_.EditaViaje();
        }
        eligeFrameModo();
        dm_.RefrescaContactosCliente();
        cargado();
        return true;
    } catch (const db::Refused& e) {
        // A Refused without text shows no message. Both handlers then fall through to CancelaViaje
        // and a false result, so the caller has to get rid of the window.
        if (!e.message().isEmpty()) MensajeError(QStringLiteral("Ha ocurrido un problema creando el transporte:\r\n") + e.message(), true);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un problema creando el transporte:\r\n") + QString::fromUtf8(e.what()), true);
    }
    dm_.CancelaViaje();
    return false;
}

bool TfrmViajes::Modifica(int anoViaje, int codigoViaje)
{
    nuevo_ = false;
    // A trip that does not exist is reported here, and the false result tells the caller not to
    // show the window.
    if (!dm_.AbreViaje(anoViaje, codigoViaje)) {
        MensajeAviso(QStringLiteral("El transporte %1/%2 no existe.").arg(anoViaje).arg(codigoViaje), true);
        return false;
    }
    dm_.EditaViaje();
    eligeFrameModo();
    dm_.RefrescaClienteDelegacion();
    dm_.RefrescaContactosCliente();
    cargado();
    return true;
}

bool TfrmViajes::NuevoValenciaport(int id)
{
    // Kept in the window until saveRecord passes it to OnAceptadoMensaje, which is where the
    // message gets linked to the trip.
    ValenciaportID = id;
    return Nuevo();
}

bool TfrmViajes::Modifica(int anoViaje, int codigoViaje, int valenciaportId)
{
    ValenciaportID = valenciaportId;
    return Modifica(anoViaje, codigoViaje);
}

void TfrmViajes::RecargaCampos()
{
    // For callers that write straight into the record sets after the window was loaded, as the
    // Valenciaport mapper does. The editors are loaded first, since the asterisk on the notes tab
    // is worked out from their text.
    fields().load();
    refrescaTotales();
    marcaObservaciones();
}

void TfrmViajes::eligeFrameModo()
{
    const int modo = int(dm_.Viajes().asInt(QStringLiteral("MODO")));
    // The four mode-dependent pages start hidden, and the ones that fit the mode are shown further
    // down. The other tabs are not touched.
    for (QWidget* p : {general_, trayecto_, observacionesPagina_, transporte_}) paginas_->setTabVisible(paginas_->indexOf(p), false);
    const int clase = modo == 4 || modo == 5 ? 3 : modo;
    // A mode outside 1 to 8 ends here with no frame and the four pages hidden. That is why cargado
    // and the other users of frame_ test it first.
    if (clase < 1 || clase > 8) return;
    frame_ = new TFrameViajeModo(dm_, fields(), modo, general_);
    general_->layout()->addWidget(frame_);
    // Mode 1 names the lines' rate again after each line is posted.
    if (modo == 1 && !ganchoImpuesto_) {
        // The hook stays on the record set, so this flag prevents adding it twice. The hook itself
        // looks at the frame's mode again when it fires, since it must act for mode 1 alone.
        ganchoImpuesto_ = true;
        dm_.Lineas().onAfterPost([this](db::RecordSet&) {
            if (frame_ && frame_->Modo == 1) RefrescaEtiquetasImpuesto();
        });
    }
    QList<QWidget*> visibles{general_};
    // The result by mode: 2 to 5 show general, valuation and notes; 8 shows general and transport;
    // 1, 6 and 7 show general and valuation.
    if (modo == 2) visibles << trayecto_ << observacionesPagina_;
    else if (modo == 3 || modo == 4 || modo == 5) visibles << observacionesPagina_;
    else if (modo == 8) visibles << transporte_;
    // Every mode but 2 and 8 edits its lines in the valuation page too; 2 shows it already, 8 as
    // "Conceptos" on its "Transporte" page.
    if (modo == 8) muestraTransporte();
    else if (!visibles.contains(trayecto_)) visibles << trayecto_;
    for (QWidget* p : visibles) paginas_->setTabVisible(paginas_->indexOf(p), true);
    // Adding the panel to another layout also gives it a new parent, so the stops grid moves into
    // the frame with its buttons and there is still one grid.
    if (frame_->zonaParadas) frame_->zonaParadas->layout()->addWidget(panelParadas_);
    // Port haulage shows its lines in the frame while it is tall enough, else on their page.
    if (frame_->grupoValoracion)
        connect(frame_, &TFrameViajeModo::ValoracionVisible, this, [this](bool enMarco) {
            const int pagina = paginas_->indexOf(trayecto_);
            // There is a single lines panel, so it is moved rather than copied. The valuation tab
            // is visible exactly while the panel is not in the frame, so the user does not meet an
            // empty page.
            if (enMarco) frame_->grupoValoracion->layout()->addWidget(panelLineas_);
            else trayecto_->layout()->addWidget(panelLineas_);
            paginas_->setTabVisible(pagina, !enMarco);
        });
    paginas_->setCurrentWidget(general_);
}

void TfrmViajes::cargado()
{
    // Comes first because the frame, the totals and the carrier controls below are enabled from
    // these two permissions. CalculaPermitirFac also leaves them in the module, where
    // bloqueaCamposFacturado reads them.
    const PermisosFacturado p = CalculaPermitirFac(dm_);
    if (frame_) frame_->ControlPermitirCambioFacturado(p.fac, p.facRec);
    if (frame_)
        frame_->ControlTransportistasVarios(dm_.Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1, dm_.HayGrupaje(), p.fac,
                                            p.facRec);
    bloqueaCamposFacturado();
    preparaDocumentos();
    // Without a frame the columns of mode 3 are used. The tax title passed here can still be the
    // previous one; RefrescaEtiquetasImpuesto corrects the header further down, once the columns
    // exist.
    AplicaColumnasLineasViaje(lineas_, ColumnasLineasViaje(sesion_->Empresa(), frame_ ? frame_->Modo : 3, tituloTipoIva_));
    // The places frame shows the warehouse, the groupage and the date of each stop.
    if (frame_ && frame_->Modo == 6)
        columnas(paradas_, {{"ALMACENNOMBRE", "Almacén"}, {"GRUPAJECODIGOCOMPLETO", "Grupaje"}, {"FECHAESTIMADA", "Fecha estimada"}});
    else
        columnas(paradas_, {{"ORDEN", "Orden"}, {"ALMACENNOMBRE", "Almacén"}, {"ALMACENCODPOSTAL", "Cód. postal"},
                            {"GRUPAJECODIGOCOMPLETO", "Grupaje"}, {"FECHAESTIMADA", "Fecha estimada"}, {"NOTA", "Nota"}});
    columnas(incidencias_, {{"RESUELTA", "Resuelta"}, {"FECHA", "Fecha"}, {"TIPONOMBRE", "Tipo"}, {"STRTIPOCLASE", "Clase"},
                            {"CONCEPTO", "Concepto"}, {"IMPORTE", "Importe"}, {"REPERCUTIRCLIENTE", "Rep. cliente"},
                            {"FACTURA", "Factura"}, {"REPERCUTIRTRANSPORTISTA", "Rep. transportista"},
                            {"IMPORTETRANSPORTISTA", "Importe trans."}, {"FACTURARECIBIDA", "Factura recibida"}});
    columnas(gastos_, {{"FECHA", "Fecha"}, {"TIPOGASTO", "Tipo"}, {"CONCEPTO", "Concepto"}, {"CANTIDAD", "Cantidad"}, {"PRECIO", "Precio"},
                       {"IMPORTE", "Importe"}, {"TIPOIVA", "% IVA"}, {"IMPORTEIMPUESTOS", "Impuestos"}, {"SUPLIDOS", "Suplido"},
                       {"IMPORTEIMPUESTOSINC", "Importe con imp."}});
    // Amount columns are withheld from users without the economic permission.
    if (!sesion_->Puede(QStringLiteral("TransportesInfoEconomica3"))) {
        for (const char* c : {"IMPORTE", "TOTALIMPORTE"}) lineas_->withholdColumn(QString::fromLatin1(c));
        for (const char* c : {"IMPORTE", "PRECIO"}) gastos_->withholdColumn(QString::fromLatin1(c));
        for (const char* c : {"IMPORTE", "IMPORTETRANSPORTISTA"}) incidencias_->withholdColumn(QString::fromLatin1(c));
    }
    // The user's layouts of the four grids, over the columns above as designed.
    if (!capas_->restored()) {
        // The designed layout is taken before the user's stored one is restored, since afterwards
        // the columns would already be altered. restored() keeps this to the first load, and
        // done() saves the layouts when the window closes.
        for (widgets::GridView* g : {lineas_, paradas_, incidencias_, gastos_}) g->takeDefaultLayout();
        capas_->restore({lineas_, paradas_, incidencias_, gastos_});
    }
    start();
    RefrescaEtiquetasImpuesto();
    marcaObservaciones();
    cargaPuerto();
}

void TfrmViajes::RefrescaEtiquetasImpuesto()
{
    if (!tiposImpuesto_.isOpen()) {
        tiposImpuesto_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO ORDER BY CODIGO"));
        tiposImpuesto_.open(sesion_->Conexion());
    }
    auto busca = [this](const QVariant& codigo) {
        // The helper returns the row of the tax type, or -1 for a null or unknown code, so the
        // caller can fall back.
        if (codigo.isNull()) return -1;
        for (int r = 0; r < tiposImpuesto_.rowCount(); ++r) {
            tiposImpuesto_.moveTo(r);
            if (tiposImpuesto_.asInt(QStringLiteral("CODIGO")) == codigo.toInt()) return r;
        }
        return -1;
    };
    db::RecordSet& v = dm_.Viajes();
    // The trip's own TIPOIMPUESTO1 wins; the company's tax type is used if there is no trip or its
    // code is null or unknown. If that is not found either, the labels stay as they were.
    int fila = v.isOpen() && !v.isEmpty() ? busca(v.value(QStringLiteral("TIPOIMPUESTO1"))) : -1;
    if (fila < 0) fila = busca(sesion_->Empresa().TipoImpuesto);
    if (fila >= 0) {
        tiposImpuesto_.moveTo(fila);
        const int tipo = int(tiposImpuesto_.asInt(QStringLiteral("CODIGO")));
        const QString nombre = tiposImpuesto_.asString(QStringLiteral("NOMBRE"));
        // The trip keeps the tax of four brackets only.
        const bool panel = tipo > 0 && tipo <= 4 && !nombre.isEmpty();
        if (panel) {
            etiquetaImpuesto->setText(nombre + QStringLiteral(":"));
            tituloTipoIva_ = nombre + QStringLiteral(" %");
            // For a type 2 called X the total is labelled "X:", the rate column "X %" and the
            // amount is read from TOTALIMPUESTO2. A type above 4 has no such field, so label and
            // amount field keep their earlier values.
            campoImpuesto_ = QStringLiteral("TOTALIMPUESTO%1").arg(tipo);
        }
        // The short container frame names the lines' rate "% " and the tax type.
        const bool modo1 = frame_ && frame_->Modo == 1 && tipo > 0;
        // In mode 1 this replaces the title set above, giving "% X". It also applies to types
        // above 4, where the totals label does not change.
        if (modo1) tituloTipoIva_ = QStringLiteral("% ") + nombre;
        if (panel || modo1) {
            // The title is set both on the field and on the visible header, because the grid
            // already took its column titles in cargado. Each is checked first, as either can lack
            // TIPOIVA.
            if (dm_.Lineas().fieldIndex(QStringLiteral("TIPOIVA")) >= 0) dm_.Lineas().setLabel(QStringLiteral("TIPOIVA"), tituloTipoIva_);
            if (lineas_ && lineas_->columnOf(QStringLiteral("TIPOIVA")) >= 0) lineas_->model()->setHeaderData(lineas_->columnOf(QStringLiteral("TIPOIVA")), Qt::Horizontal, tituloTipoIva_);
        }
    }
    // Run even when no tax type was found, and needed when campoImpuesto_ changed, since the tax
    // total is read through it.
    refrescaTotales();
}

void TfrmViajes::bloqueaCamposFacturado()
{
    // One place computes what may change; this only applies it.
    const bool fac = dm_.PermitirFac, facRec = dm_.PermitirFacRec;
    for (QWidget* w : {descuento, seguroPorcentaje, seguroMinimo, re, irpf}) w->setEnabled(fac);
    for (QWidget* w : incrementosCliente) w->setEnabled(fac);
    for (QWidget* w : tiposIncremento) w->setEnabled(fac);
    // The carrier percentages depend on the invoices received, not on those issued, so they can
    // stay open while the customer's figures are locked, and the other way round.
    for (QWidget* w : incrementosTransportista) w->setEnabled(facRec);
}

void TfrmViajes::refrescaTotales()
{
    db::RecordSet& v = dm_.Viajes();
    // Field changes can arrive while no trip is loaded, and there would be no row to read.
    if (!v.isOpen() || v.isEmpty()) return;
    codigo->setText(QStringLiteral("%1/%2").arg(v.asInt(QStringLiteral("ANO"))).arg(v.asInt(QStringLiteral("CODIGO"))));
    // The read-only totals follow the module's figures as they change.
    for (QLineEdit* ed : cifras_)
        if (v.fieldIndex(ed->objectName()) >= 0)
            ed->setText(FormateaImporte(v.asCurrency(ed->objectName()), 2));
    // Must follow the loop: the same box was just filled from IVATOTAL and now takes the amount of
    // the tax that RefrescaEtiquetasImpuesto chose.
    totalImpuesto->setText(FormateaImporte(v.asCurrency(campoImpuesto_), 2));
    facturasRecibidas->setToolTip(v.asString(QStringLiteral("FACRECSEGUNPROV")));
    usuarioNombre->setText(nombreUsuario(usuarios_, v.value(QStringLiteral("USUARIO"))));
}

void TfrmViajes::RefrescaRegistro()
{
    // Null dates stand for no limit, so without the tick the dates shown in the boxes have no
    // effect.
    if (filtrarFecha->isChecked()) dm_.AbreLogDetallado(registroDesde->date(), registroHasta->date());
    else dm_.AbreLogDetallado(QVariant(), QVariant());
    const QList<std::pair<QString, QString>> titulos{
        {"COLUMN_NAME", "Campo"},     {"OLD_VALUE", "Valor anterior"},        {"NEW_VALUE", "Valor nuevo"}, {"TABLE_NAME", "Tabla"},
        {"OPERATION", "Operación"},   {"SYSTIME", "Fecha y hora"}, {"CLIENT_ADDRESS", "Dirección cliente"}, {"NOMBRE", "Usuario"}};
    for (const auto& [campo, titulo] : titulos) dm_.LogDetallado().setLabel(campo, titulo);
    columnas(registro_, titulos);
}

bool TfrmViajes::ExportaRegistro()
{
    db::RecordSet& v = dm_.Viajes();
    if (v.isEmpty()) return false;
    // The suggested name joins year and number, for example "Log-Viaje-2024-15". With no trip
    // loaded there is nothing to name, and the method returns false.
    return registro_->exportToExcel(sesion_->Empresa().RDPRutaInicialGestor,
                                    QStringLiteral("Log-Viaje-%1-%2").arg(v.asInt(QStringLiteral("ANO"))).arg(v.asInt(QStringLiteral("CODIGO"))));
}

bool TfrmViajes::eventFilter(QObject* o, QEvent* e)
{
    // Leaving either date reads the log again.
    if (e->type() == QEvent::FocusOut && (o == registroDesde || o == registroHasta)) RefrescaRegistro();
    return widgets::EditWindow::eventFilter(o, e);
}

void TfrmViajes::marcaObservaciones()
{
    bool alguna = false;
    // Text made of spaces or line breaks alone does not count as a note.
    for (QPlainTextEdit* m : observaciones) alguna = alguna || !m->toPlainText().trimmed().isEmpty();
    const int i = paginas_->indexOf(observacionesPagina_);
    paginas_->setTabText(i, alguna ? QStringLiteral("Observaciones *") : QStringLiteral("Observaciones"));
}

void TfrmViajes::preparaDocumentos()
{
    documentos_->CargaAjustes(sesion_->Empresa());
    db::RecordSet& v = dm_.Viajes();
    documentos_->RutaDocumentos = documentos_->Ajustes.Rutas.RutaDocumentosViajes;
    // A non-empty OrigenTabla also marks the documents frame as set up: cambiaClave and saveRecord
    // test it before they touch the frame.
    documentos_->OrigenTabla = QStringLiteral("viajes");
    documentos_->Empresa = sesion_->EmpresaCodigo();
    documentos_->OrigenID1 = v.asString(QStringLiteral("EMPRESA"));
    documentos_->OrigenID2 = v.asString(QStringLiteral("ANO"));
    documentos_->OrigenID3 = v.asString(QStringLiteral("CODIGO"));
    documentos_->OrigenID4 = QString(QLatin1String(""));
    // The frame works in the trip's transaction, so document records are committed or rolled back
    // with the trip.
    documentos_->Transaccion = &dm_.TransacViajes();
    documentos_->Inicializa();
}

void TfrmViajes::cambiaClave()
{
    db::RecordSet& v = dm_.Viajes();
    if (documentos_ && !documentos_->OrigenTabla.isEmpty()) {
        // The old year and number are read from the frame before CambiaCodigo gives it the new
        // key, because the incidents' documents are still stored under the old one.
        const QString ano = documentos_->OrigenID2, codigo = documentos_->OrigenID3;
        documentos_->CambiaCodigo(v.asString(QStringLiteral("EMPRESA")), v.asString(QStringLiteral("ANO")),
                                  v.asString(QStringLiteral("CODIGO")), QString(QLatin1String("")));
        cambiaClaveIncidencias(ano, codigo);
    }
    refrescaTotales();
    if (codigoEdicion->isVisible()) {
        MensajeInformacion(QStringLiteral("El viaje va a ser guardado para reflejar el cambio de código."), true);
        // Hidden before the save is queued, so a later key change that the user did not type, such
        // as a number assigned on saving, does not ask for another save.
        codigoEdicion->setVisible(false);
        codigo->setVisible(true);
        dm_.CambioCodigoManual = true;
        // The new number is saved at once, as after "Aceptar" (unless that is what is running).
        // A save already done (it clears the flag) is not repeated.
        QPointer<TfrmViajes> yo(this);
        // When a save is what brought the new number in, that save already stores it. Otherwise
        // the click is queued to run after the current field change has finished, and the guarded
        // pointer covers a window closed in the meantime.
        if (!guardando_)
            QMetaObject::invokeMethod(this, [yo] {
                if (yo && yo->isVisible() && yo->dm_.CambioCodigoManual) yo->aceptar->click();
            }, Qt::QueuedConnection);
    }
}

// The incidents' documents follow the trip's new number, in the trip transaction: they are
// kept only when the trip is saved, their files moved at its commit.
void TfrmViajes::cambiaClaveIncidencias(const QString& anoAntes, const QString& codigoAntes)
{
    db::RecordSet& v = dm_.Viajes();
    const QString empresa = v.asString(QStringLiteral("EMPRESA"));
    const QString ano = v.asString(QStringLiteral("ANO")), codigo = v.asString(QStringLiteral("CODIGO"));
    // With no earlier number, or with year and number unchanged, there is nothing to move.
    if (codigoAntes.isEmpty() || (anoAntes == ano && codigoAntes == codigo)) return;
    try {
        TAlmacenDocumentos almacen(dm_.TransacViajes(), documentos_->RutaDocumentos);
        TClaveDocumentos clave;
        clave.Empresa = sesion_->EmpresaCodigo();
        clave.OrigenTabla = QStringLiteral("viajesincidencias");
        clave.OrigenID[0] = empresa;
        clave.OrigenID[1] = anoAntes;
        clave.OrigenID[2] = codigoAntes;
        clave.OrigenID[3] = QStringLiteral("*");
        QStringList lineas;
        for (const TDocumento& d : almacen.Lista(clave))
            if (!lineas.contains(d.OrigenID[3])) lineas << d.OrigenID[3];
        for (const QString& linea : lineas) {
            clave.OrigenID[3] = linea;
            const QString nuevas[4] = {empresa, ano, codigo, linea};
            almacen.CambiaCodigo(clave, nuevas);
        }
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento:\r\n") + TextoExcepcion(e), true);
    }
}

bool TfrmViajes::validaEstadoCalidad(const QVariant& nuevo)
{
    if (nuevo.isNull() || !nuevo.isValid()) return true;
    // States that are unknown or do not ask for a carrier rating pass at once.
    if (!estados_.locate({{QStringLiteral("CODIGO"), nuevo}}) || estados_.asInt(QStringLiteral("CALIDADTRANSPORTISTA")) != 1) return true;
    db::RecordSet& v = dm_.Viajes();
    const bool admin = sesion_->Puede(QStringLiteral("CalidadAdmin"));
    // Without a carrier there is nobody to rate, and code 0 counts as no carrier.
    if (v.isNull(QStringLiteral("CODTRANSPORTISTA")) || v.asInt(QStringLiteral("CODTRANSPORTISTA")) == 0) return true;
    // An existing rating is enough for ordinary users. Holders of CalidadAdmin go on to the
    // dialog, so they can change it.
    if (!v.isNull(QStringLiteral("CALIDADTRANSPORTISTA")) && !admin) return true;
    TFrmViajeCalidad d(v, this);
    corre(d);
    // The dialog's result code is not used; what counts is whether the record now has a rating. An
    // ordinary user who closes it without rating gets false, and the state change is refused. An
    // administrator may go on without one.
    return !v.isNull(QStringLiteral("CALIDADTRANSPORTISTA")) || admin;
}

int TfrmViajes::corre(QDialog& d) { return ejecuta ? ejecuta(d) : d.exec(); }

// ---- saving and closing

void TfrmViajes::saveRecord()
{
    // Read by cambiaClave, which must not queue another save while this one runs. The guard clears
    // it on each way out, errors included.
    guardando_ = true;
    struct Fin {
        bool& b;
        ~Fin() { b = false; }
    } fin{guardando_};
    widgets::updateLookups(this);
    // If the documents frame cannot post its pending entry, the save stops here, before any trip
    // row is written, and the window stays open.
    if (documentos_ && !documentos_->OrigenTabla.isEmpty() && !documentos_->PostPendiente()) throw db::Refused();
    // A stored trip whose number was changed by hand takes its saved rows along.
    db::RecordSet& viaje = dm_.Viajes();
    const QVariant antes = viaje.oldValue(QStringLiteral("CODIGO"));
    const QList<db::RecordSet*> hijos{&dm_.Lineas(), &dm_.Paradas(), &dm_.Incidencias(), &dm_.Gastos(), &dm_.IncidFacturas()};
    // True only for a stored trip whose number differs from the one read from the database, such
    // as 15 changed to 18. A new trip is not in the Edit state, so its rows need no move.
    const bool mueve = viaje.state() == db::RecordSet::State::Edit && antes.isValid() && !antes.isNull()
                       && antes.toInt() != viaje.asInt(QStringLiteral("CODIGO"));
    // Saved rows still carry the old number while the trip has the new one, so the link between
    // them is switched off during the move. Enlaza restores it when the method ends, whether it
    // succeeds or throws, so it is also off during the write below.
    for (db::RecordSet* h : hijos) h->setMasterLinkActive(!mueve);
    struct Enlaza {
        const QList<db::RecordSet*>& h;
        ~Enlaza()
        {
            for (db::RecordSet* r : h) r->setMasterLinkActive(true);
        }
    } enlaza{hijos};
    if (mueve) {
        const int nuevoCodigo = int(viaje.asInt(QStringLiteral("CODIGO")));
        for (db::RecordSet* h : hijos) {
            if (!h->isOpen()) continue;
            const QString campo = h == &dm_.Lineas() ? QStringLiteral("CODVIAJE") : QStringLiteral("VIAJECODIGO");
            // With the hooks off, posting changes the number and nothing else; rules tied to
            // editing a row, such as the tax label hook on the lines, do not run.
            db::RecordSet::HooksOff sinReglas(*h);
            const int fila = h->currentRow();
            for (int i = 0; i < h->rowCount(); ++i) {
                h->moveTo(i);
                // Rows that already have the new number are left alone, so they are not marked as
                // changed for nothing.
                if (h->asInt(campo) == nuevoCodigo) continue;
                h->edit();
                h->setValue(campo, nuevoCodigo);
                h->post();
            }
            // The loop moved the current row, so the user's position is put back.
            if (fila >= 0 && fila < h->rowCount()) h->moveTo(fila);
        }
    }
    try {
        dm_.GuardarViaje();
    } catch (const db::Error& e) {
        // Only a duplicate key is handled here. Other database errors go on to the caller and are
        // worded in handleSaveError.
        if (!e.isUniqueViolation()) throw;
        if (dm_.TransacViajes().isActive()) dm_.TransacViajes().rollback();
        // Another user took the number: the trip and its rows take the next one. A retry that
        // fails keeps the window open with the entry.
        if (!dm_.ControlaKeyViolation()) {
            fields().load();
            refrescaTotales();
            throw db::Refused();
        }
    }
    // Reached only after a successful write. From now on cancelRecord no longer treats the trip as
    // a new entry to delete.
    nuevo_ = false;
    db::RecordSet& v = dm_.Viajes();
    refrescaTotales();
    // The key is read from the record after the write, because a clash may have given the trip
    // another number. A caller that kept the number from before would link the wrong trip.
    if (OnAceptado) OnAceptado(int(v.asInt(QStringLiteral("EMPRESA"))), int(v.asInt(QStringLiteral("ANO"))), int(v.asInt(QStringLiteral("CODIGO"))));
    if (OnAceptadoMensaje)
        OnAceptadoMensaje(ValenciaportID, PorticID, int(v.asInt(QStringLiteral("EMPRESA"))), int(v.asInt(QStringLiteral("ANO"))),
                          int(v.asInt(QStringLiteral("CODIGO"))));
}

bool TfrmViajes::handleSaveError(const db::Error& e)
{
    // Every failure keeps the window open with the user's entry; the transaction starts again.
    if (e.hasCode(db::codes::kLockConflict)) {
        MensajeAviso(QStringLiteral("La modificación de este transporte está bloqueada por otro usuario."), true);
        return true;
    }
    if (dm_.TransacViajes().isActive()) dm_.TransacViajes().rollback();
    if (e.hasCode(db::codes::kDeadlock) || e.hasCode(db::codes::kUpdateConflict) || db::isChangedByOtherUser(e)) {
        MensajeAviso(QStringLiteral("Otro usuario ha modificado el transporte; no se han podido guardar los cambios.\r\n\r\n") + e.message(), true);
        return true;
    }
    // The missing customer is recognised by the field name inside the validation message, in any
    // letter case, so that the user gets a plain request instead of the technical text.
    if (e.isValidation() && e.message().contains(QStringLiteral("CODCLIENTE"), Qt::CaseInsensitive)) {
        MensajeAviso(QStringLiteral("Debe especificar el cliente al que se realiza el transporte."), true);
        return true;
    }
    MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
    return true;
}

int TfrmViajes::NuevaEmpresaCarga(bool descarga)
{
    db::RecordSet& v = dm_.Viajes();
    const QString campo = descarga ? QStringLiteral("DESTINOEMPRESANOMBRE") : QStringLiteral("ORIGENEMPRESANOMBRE");
    // Typed text may still be only in the editors. Storing it first lets the name entered for the
    // loading company be offered in the dialog.
    fields().store();
    masterdata::TfrmEmpCargaDescarga e(*sesion_, nullptr, this);
    e.muestra = [this](QDialog& d) { return corre(d); };
    const int codigo = e.Nuevo(true, v.asString(campo));
    if (codigo <= 0) return 0;
    dm_.RefrescarEmpresasDeCarga();
    // The record must be in edit before a value can be set, and it may be back in Browse by now.
    // The name comes from the dialog, since the user may have changed it there.
    if (v.state() == db::RecordSet::State::Browse) v.edit();
    v.setValue(campo, e.ResNombre);
    return codigo;
}

void TfrmViajes::done(int r)
{
    // Layouts and port data are kept whatever the result `r`, so cancelling a trip does not lose
    // the user's column changes.
    capas_->save();
    guardaPuerto();
    widgets::EditWindow::done(r);
}

void TfrmViajes::reject()
{
    bool hijos = false;
    for (db::RecordSet* r : {&dm_.Lineas(), &dm_.Paradas(), &dm_.Incidencias(), &dm_.Gastos(), &dm_.IncidFacturas()})
        hijos = hijos || pendiente(*r);
    // This question covers pending rows in the dependent sets while the window itself counts as
    // unmodified. When isModified() is true, the matter is left to EditWindow::reject(), so the
    // user is not asked twice.
    if (!isModified() && hijos && !MensajePregunta(unsavedQuestion, unsavedDefaultButton, true)) return;
    widgets::EditWindow::reject();
}

void TfrmViajes::cancelRecord()
{
    // Worked out before anything is undone, because it depends on nuevo_, which is cleared at the
    // end. After a successful save nuevo_ is already false, so closing later does not delete the
    // trip.
    const bool creadoYa = nuevo_ && sesion_->Empresa().EmpresaAccionCrearRegistro == 1;
    dm_.CancelaViaje();
    // A trip written at once for the new entry goes when the entry is cancelled.
    if (creadoYa && dm_.AbreViaje(dm_.AnoViajeOrig, dm_.CodigoViajeOrig)) {
        try {
            dm_.EliminaViaje();
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un problema eliminando el transporte:\r\n") + QString::fromUtf8(e.what()), true);
        }
    }
    nuevo_ = false;
}

// ---------------------------------------------------------------- Portic

bool TfrmViajes::NuevoPortic(int porticId)
{
    if (!Nuevo()) return false;
    // Noted only once the trip exists; saveRecord hands it to OnAceptadoMensaje beside the
    // Valenciaport ID.
    PorticID = porticId;
    return true;
}

// ---------------------------------------------------------------- opening

TfrmViajes* AbreViaje(QWidget* parent, int anoViaje, int codigoViaje)
{
    // An open trip window is returned as it is, even if the caller asked for another trip, so the
    // user's unsaved work is not replaced.
    if (auto* abierta = qobject_cast<TfrmViajes*>(widgets::openWindow(kVentana))) {
        widgets::bringToFront(abierta);
        return abierta;
    }
    TDMPrincipal* dm = DMPrincipal();
    if (!dm) return nullptr;
    auto* w = new TfrmViajes(dm->Contexto(), parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // A number of 0 means a new trip, and the year is then ignored.
    const bool ok = codigoViaje == 0 ? w->Nuevo() : w->Modifica(anoViaje, codigoViaje);
    if (!ok) {
        // The window was never shown, so WA_DeleteOnClose will not act and it is deleted by hand.
        // It is registered only after loading well, so the registry does not hold a failed one.
        delete w;
        return nullptr;
    }
    widgets::registerWindow(kVentana, w);
    widgets::showWindow(w);
    return w;
}

bool ViajeEnEdicion()
{
    auto* abierta = qobject_cast<TfrmViajes*>(widgets::openWindow(kVentana));
    if (!abierta) return false;
    const db::RecordSet& v = abierta->Modulo().Viajes();
    // A trip counts as being edited if its record is in any state but Browse, or if posted changes
    // still wait to be written.
    return v.isOpen() && (v.state() != db::RecordSet::State::Browse || v.pendingCount() > 0);
}

void InstalaVentanaViaje()
{
    // Openers take no arguments, so this one passes number 0, which AbreViaje reads as a new trip.
    widgets::registerOpener(kNuevoViaje, []() -> QWidget* { return AbreViaje(nullptr, 0, 0); });
    InstalaVentanasListaViajes();
}

} // namespace trips
