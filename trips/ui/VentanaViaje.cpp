#include "trips/ui/VentanaViaje.h"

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
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "output/Documentos.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"

namespace trips {

namespace {

const QString kVentana = QStringLiteral("frmViajes");
const QString kNuevoViaje = QStringLiteral("frmViaje");

bool vacio(const db::RecordSet& r, const QString& campo) { return r.value(campo).toString().trimmed().isEmpty(); }

// A read-only grid over a child list, showing only `visibles` with their captions.
widgets::GridView* rejilla(db::RecordSet& r, const QString& nombre, QWidget* padre)
{
    auto* g = new widgets::GridView(padre);
    g->setObjectName(nombre);
    g->setRecords(&r);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

void columnas(widgets::GridView* g, const QList<std::pair<QString, QString>>& visibles)
{
    const db::RecordSet* r = g->records();
    for (int c = 0; c < g->model()->columnCount(); ++c) {
        const QString campo = r->fieldDef(c).name;
        bool ver = false;
        for (const auto& [nombre, titulo] : visibles)
            if (campo.compare(nombre, Qt::CaseInsensitive) == 0) {
                g->model()->setHeaderData(c, Qt::Horizontal, titulo, Qt::DisplayRole);
                ver = true;
            }
        g->setColumnHidden(c, !ver);
    }
}

// Delete clears the record field behind a combo box.
class BorraConSupr : public QObject {
public:
    BorraConSupr(db::RecordSet& r, QString campo, QObject* parent) : QObject(parent), r_(&r), campo_(std::move(campo)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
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
    for (int r = 0; r < usuarios.rowCount(); ++r) {
        usuarios.moveTo(r);
        if (usuarios.asInt(QStringLiteral("USERID")) == id.toInt()) return usuarios.asString(QStringLiteral("FULLNAME"));
    }
    return {};
}

// The row of the list the grid shows as current; false on an empty grid.
bool filaActual(widgets::GridView* g, db::RecordSet& r)
{
    if (r.isEmpty()) return false;
    const QModelIndex i = g->currentIndex();
    const int fila = i.isValid() ? g->recordRowAt(i.row()) : r.currentRow();
    if (fila < 0 || fila >= r.rowCount()) return false;
    r.moveTo(fila);
    return true;
}

bool pendiente(db::RecordSet& r)
{
    return r.isOpen() && (r.hasPendingChanges() || r.state() != db::RecordSet::State::Browse);
}

class DobleClic : public QObject {
public:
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
    const TAjustesEmpresa& e = sesion.Empresa();
    if (e.EmpresaViajePermitirCambioFacturado == 2) return true;
    return sesion.ModoSeguridad != TModoSeguridad::msAbierto && !e.EmpresaViajePermisoModificarPrecios.trimmed().isEmpty()
           && sesion.Puede(e.EmpresaViajePermisoModificarPrecios.trimmed());
}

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
    t.start();
    db::Query q(t, QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN FACTURANUMERO IS NULL THEN 1 ELSE 0 END) FROM VIAJESLINEAS "
                                  "WHERE EMPRESA = :E AND ANO = :A AND CODVIAJE = :C"));
    q.bind(QStringLiteral("E"), int(v.asInt(QStringLiteral("EMPRESA")))).bind(QStringLiteral("A"), int(v.asInt(QStringLiteral("ANO"))))
        .bind(QStringLiteral("C"), int(v.asInt(QStringLiteral("CODIGO"))));
    q.execute();
    int lineas = 0, sinFactura = 0;
    if (q.next()) {
        lineas = int(q.field(0).asInt());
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

// ---------------------------------------------------------------- mode frames

TFrameViajeModo::TFrameViajeModo(TDMViajes& dm, widgets::FieldBinder& campos, int modo, QWidget* parent)
    : QWidget(parent), Modo(modo)
{
    setObjectName(QStringLiteral("FrameViajeModo%1").arg(modo));
    const TAjustesEmpresa& e = dm.Empresa();
    auto* l = new QHBoxLayout(this);
    auto* izquierda = new QFormLayout;
    auto* derecha = new QFormLayout;
    l->addLayout(izquierda, 1);
    l->addLayout(derecha, 1);
    auto texto = [&](QFormLayout* f, const QString& etiqueta, const QString& campo, int largo) {
        auto* ed = new QLineEdit(this);
        ed->setMaxLength(largo);
        f->addRow(etiqueta, ed);
        campos.bind(ed, campo);
        return ed;
    };
    auto busca = [&](QFormLayout* f, const QString& etiqueta, const QString& campo, db::RecordSet& lista, const QString& mostrar) {
        auto* c = new widgets::TVelEditComboButton(this);
        c->SetLookup(&lista, QStringLiteral("CODIGO"), mostrar);
        f->addRow(etiqueta, c);
        widgets::bindLookup(campos, &dm.Viajes(), c, campo);
        return c;
    };

    cliente = busca(izquierda, QStringLiteral("Cliente:"), QStringLiteral("CODCLIENTE"), dm.Clientes(), QStringLiteral("NOMBRE"));
    clienteFac_ << cliente;
    referencia = texto(izquierda, QStringLiteral("Ref. cliente:"), QStringLiteral("ORDERCLIENTE"), 30);
    transportista = busca(izquierda, QStringLiteral("Transportista:"), QStringLiteral("CODTRANSPORTISTA"), dm.Transportistas(),
                          QStringLiteral("NOMBRE"));
    transportistaFac_ << transportista;
    // Mode 7 trips have no driver.
    if (modo != 7)
        conductor = busca(izquierda, QStringLiteral("Conductor:"), QStringLiteral("CODCONDUCTOR"), dm.Conductores(),
                          QStringLiteral("NOMCOMPLETO"));
    vehiculoMatricula = texto(izquierda, QStringLiteral("Matrícula:"), QStringLiteral("VEHICULOMATRICULA"), 15);
    remolqueMatricula = texto(izquierda, QStringLiteral("Remolque:"), QStringLiteral("REMOLQUEMATRICULA"), 15);
    Q_UNUSED(e);

    // Containers (modes 1 and 2): movement kind, container upper-cased.
    if (modo == 1 || modo == 2) {
        movimiento = new QComboBox(this);
        const QStringList textos = {"Export", "Import", "Extend", "Transbordo", "Traslado", "Cancelación exp.", "Export con IVA",
                                    "Import sin IVA"};
        const QStringList codigos = {"Export", "Import", "Extend", "Transb", "Trasla", "CanExp", "ExpIVA", "ImpIVA"};
        for (int i = 0; i < textos.size(); ++i) movimiento->addItem(textos[i], codigos[i]);
        derecha->addRow(QStringLiteral("Movimiento:"), movimiento);
        campos.bind(movimiento, QStringLiteral("MOVIMIENTOTIPO"));
        contenedor = texto(derecha, QStringLiteral("Contenedor:"), QStringLiteral("CONTENEDOR"), 15);
        connect(contenedor, &QLineEdit::textEdited, this, [this](const QString& t) {
            const int p = contenedor->cursorPosition();
            contenedor->setText(t.toUpper());
            contenedor->setCursorPosition(p);
        });
        texto(derecha, QStringLiteral("Precinto:"), QStringLiteral("PRECINTO"), 30);
        texto(derecha, QStringLiteral("Booking:"), QStringLiteral("BOOKING"), 30);
    }
    pobCarga = texto(derecha, QStringLiteral("Carga:"), QStringLiteral("POBCARGA"), 50);
    pobDescarga = texto(derecha, QStringLiteral("Descarga:"), QStringLiteral("POBDESCARGA"), 50);
    // Goods (road modes).
    if (modo >= 3 && modo <= 8) {
        mercancia = texto(derecha, QStringLiteral("Mercancía:"), QStringLiteral("MERCANCIADESCRIPCION"), 100);
        peso = new QLineEdit(this);
        peso->setAlignment(Qt::AlignRight);
        derecha->addRow(QStringLiteral("Peso:"), peso);
        campos.bindMoney(peso, QStringLiteral("MERCANCIAPESO"), 2);
    }
    // Loading and unloading places of the trip (mode 6), with its stops.
    if (modo == 6) {
        origenEmpresa = texto(derecha, QStringLiteral("Empresa carga:"), QStringLiteral("ORIGENEMPRESANOMBRE"), 60);
        destinoEmpresa = texto(derecha, QStringLiteral("Empresa descarga:"), QStringLiteral("DESTINOEMPRESANOMBRE"), 60);
        zonaParadas = new QGroupBox(QStringLiteral("Paradas"), this);
        new QVBoxLayout(zonaParadas);
        l->addWidget(zonaParadas, 1);
    }
    clienteFac_ << referencia;
    transportistaFac_ << vehiculoMatricula << remolqueMatricula;
    if (conductor) transportistaFac_ << conductor;
}

void TFrameViajeModo::ControlPermitirCambioFacturado(bool permitirFac, bool permitirFacRec)
{
    for (QWidget* w : clienteFac_) w->setEnabled(permitirFac);
    for (QWidget* w : transportistaFac_) w->setEnabled(permitirFacRec);
}

void TFrameViajeModo::ControlTransportistasVarios(bool varios, bool grupaje, bool permitirFac, bool permitirFacRec)
{
    Q_UNUSED(permitirFac);
    // Several carriers keep carrier, vehicles and driver per line; a groupage fixes them.
    const bool cabecera = !varios && !grupaje && permitirFacRec;
    for (QWidget* w : transportistaFac_) w->setEnabled(cabecera);
}

// ---------------------------------------------------------------- the window

TfrmViajes::TfrmViajes(TContextoSesion& sesion, QWidget* parent) : widgets::EditWindow(parent), sesion_(&sesion), dm_(sesion)
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Transporte"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setRecords(&dm_.Viajes());
    const TAjustesEmpresa& e = sesion.Empresa();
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
    new DobleClic(codigo, [this] {
        codigoEdicion->setVisible(true);
        codigo->setVisible(false);
        codigoEdicion->setFocus();
    });
    ano = new QComboBox(this);
    for (int a = 2000; a <= 2050; ++a) ano->addItem(QString::number(a), a);
    ano->setEnabled(false);
    fields().bind(ano, QStringLiteral("ANO"));
    fecha = new QDateEdit(this);
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    fields().bind(fecha, QStringLiteral("FECHA"));
    estado = new QComboBox(this);
    estados_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, CALIDADTRANSPORTISTA FROM TRANSPESTADO ORDER BY NOMBRE"));
    estados_.open(sesion.Conexion());
    estado->addItem(QString(), QVariant());
    for (int r = 0; r < estados_.rowCount(); ++r) {
        estados_.moveTo(r);
        estado->addItem(estados_.asString(QStringLiteral("NOMBRE")), estados_.value(QStringLiteral("CODIGO")));
    }
    fields().bind(estado, QStringLiteral("ESTADO"));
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
        const bool porUsuario = sesion.ModoViajes != TModoSeguridadViajes::mvAbierto;
        const bool editable = sesion.Empresa().EmpresaViajeModificarUsuario;
        etiquetaUsuarios->setVisible(porUsuario);
        usuarioCompartido->setVisible(porUsuario);
        usuario->setVisible(porUsuario && editable);
        usuarioNombre->setVisible(porUsuario && !editable);
    }
    verificacion = new QDateEdit(this);
    verificacion->setCalendarPopup(true);
    verificacion->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // An empty date shows blank.
    verificacion->setSpecialValueText(QStringLiteral(" "));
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
    body()->insertLayout(0, cabecera);

    // Pages.
    paginas_ = new QTabWidget(this);
    paginas_->setObjectName(QStringLiteral("pgcViajes"));
    body()->addWidget(paginas_, 1);
    general_ = new QWidget;
    new QVBoxLayout(general_);
    transporte_ = new QWidget;
    auto* lTransporte = new QVBoxLayout(transporte_);
    auto* origen = new QGroupBox(QStringLiteral("Origen"), transporte_);
    auto* fOrigen = new QFormLayout(origen);
    auto* destino = new QGroupBox(QStringLiteral("Destino"), transporte_);
    auto* fDestino = new QFormLayout(destino);
    for (const auto& [f, prefijo, pob] : {std::tuple{fOrigen, "ORIGEN", "POBCARGA"}, std::tuple{fDestino, "DESTINO", "POBDESCARGA"}}) {
        const QString p = QString::fromLatin1(prefijo);
        for (const auto& [etiqueta, campo, largo] :
             {std::tuple{"Población:", QString::fromLatin1(pob), 50}, std::tuple{"Empresa:", p + "EMPRESANOMBRE", 60},
              std::tuple{"Dirección:", p + "EMPRESADIRECCION", 60}, std::tuple{"Teléfono:", p + "EMPRESATELEFONO", 20},
              std::tuple{"Cód. postal:", p + "CODIGOPOSTAL", 10}}) {
            auto* ed = new QLineEdit(transporte_);
            ed->setMaxLength(largo);
            f->addRow(QString::fromUtf8(etiqueta), ed);
            fields().bind(ed, campo);
        }
    }
    // A new loading or unloading company, named as typed, becomes the place's company.
    nuevaOrigen = new QPushButton(QStringLiteral("Nueva"), origen);
    nuevaOrigen->setToolTip(QStringLiteral("Añadir un registro de empresa de carga/descarga"));
    fOrigen->addRow(QString(), nuevaOrigen);
    nuevaDestino = new QPushButton(QStringLiteral("Nueva"), destino);
    nuevaDestino->setToolTip(QStringLiteral("Añadir un registro de empresa de carga/descarga"));
    fDestino->addRow(QString(), nuevaDestino);
    connect(nuevaOrigen, &QPushButton::clicked, this, [this] { NuevaEmpresaCarga(false); });
    connect(nuevaDestino, &QPushButton::clicked, this, [this] { NuevaEmpresaCarga(true); });
    verSoloCliente = new QCheckBox(QStringLiteral("Ver solo lugares de carga del cliente"), transporte_);
    connect(verSoloCliente, &QCheckBox::toggled, this, [this](bool si) { dm_.ActualizaParamEmpresaCarga(si); });
    lTransporte->addWidget(verSoloCliente);
    auto* lugares = new QHBoxLayout;
    lugares->addWidget(origen);
    lugares->addWidget(destino);
    lTransporte->addLayout(lugares);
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
    lTrayecto->addWidget(panelRejilla(lineas_, QStringLiteral("Lineas"), [this] { AnadirLinea(); }, [this] { ModificarLinea(); },
                                      [this] { EliminarLinea(); }));
    panelParadas_ = panelRejilla(paradas_, QStringLiteral("Paradas"), [this] { AnadirParada(); }, [this] { ModificarParada(); },
                                 [this] { EliminarParada(); });
    lTransporte->addWidget(panelParadas_, 1);
    auto* separador = new QSplitter(Qt::Vertical, incidenciasGastos_);
    QWidget* panelIncidencias = panelRejilla(incidencias_, QStringLiteral("Incidencias"), [this] { AnadirIncidencia(); },
                                             [this] { ModificarIncidencia(); }, [this] { EliminarIncidencia(); });
    QWidget* panelGastos = panelRejilla(gastos_, QStringLiteral("Gastos"), [this] { AnadirGasto(); }, [this] { ModificarGasto(); },
                                        [this] { EliminarGasto(); });
    separador->addWidget(panelIncidencias);
    separador->addWidget(panelGastos);
    lIncGas->addWidget(separador);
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
    paginas_->setTabVisible(paginas_->indexOf(incidenciasGastos_), conIncidencias || conGastos);
    paginas_->addTab(observacionesPagina_, QStringLiteral("Observaciones"));
    paginas_->addTab(documentos_, QStringLiteral("Documentos"));

    // Totals.
    auto* totales = new QGroupBox(this);
    totales->setObjectName(QStringLiteral("pnlTotales"));
    auto* lTot = new QHBoxLayout(totales);
    auto* editables = new QGridLayout;
    auto dinero = [this](const QString& campo, int decimales = 2) {
        auto* ed = new QLineEdit(this);
        ed->setAlignment(Qt::AlignRight);
        ed->setMaximumWidth(90);
        fields().bindMoney(ed, campo, decimales);
        return ed;
    };
    seguroMinimo = dinero(QStringLiteral("SEGUROMINIMO"));
    seguroPorcentaje = dinero(QStringLiteral("SEGUROPORCENTAJE"));
    descuento = dinero(QStringLiteral("DESCUENTO"));
    irpf = dinero(QStringLiteral("IRPF"));
    re = dinero(QStringLiteral("RE"));
    int fila = 0;
    for (const auto& [etiqueta, ed] : {std::pair{"Seguro mín.:", seguroMinimo}, std::pair{"Seguro %:", seguroPorcentaje},
                                       std::pair{"Dto.:", descuento}, std::pair{"IRPF:", irpf}, std::pair{"R.E.:", re}}) {
        editables->addWidget(new QLabel(QString::fromUtf8(etiqueta), this), fila % 3, (fila / 3) * 2);
        editables->addWidget(ed, fila % 3, (fila / 3) * 2 + 1);
        ++fila;
    }
    for (int n = 1; n <= 2; ++n) {
        const QString p = QStringLiteral("INCREMENTOESPECIAL%1PORCENTAJE").arg(n);
        incrementosCliente << dinero(p);
        incrementosTransportista << dinero(p + QStringLiteral("TR"));
        editables->addWidget(new QLabel(QStringLiteral("Incr. %1 cli./trans.:").arg(n), this), n - 1, 4);
        editables->addWidget(incrementosCliente.last(), n - 1, 5);
        editables->addWidget(incrementosTransportista.last(), n - 1, 6);
    }
    lTot->addLayout(editables);
    lTot->addStretch();
    auto* importes = new QFormLayout;
    beneficio = new QLabel(this);
    total = new QLabel(this);
    etiquetaImpuesto = new QLabel(QStringLiteral("IVA:"), this);
    etiquetaImpuesto->setObjectName(QStringLiteral("lblTotalImpuesto"));
    totalImpuesto = new QLabel(this);
    importes->addRow(etiquetaImpuesto, totalImpuesto);
    importes->addRow(QStringLiteral("Beneficio:"), beneficio);
    importes->addRow(QStringLiteral("Total:"), total);
    lTot->addLayout(importes);
    body()->addWidget(totales);
    // Users without the economic permission see no totals.
    totales->setVisible(sesion.Puede(QStringLiteral("TransportesInfoEconomica2")));

    connect(&dm_.Viajes(), &db::RecordSet::fieldChanged, this, [this] { refrescaTotales(); });
    connect(&dm_, &TDMViajes::CambiaClave, this, [this] { cambiaClave(); });
    connect(lineas_, &QAbstractItemView::doubleClicked, this, [this] { ModificarLinea(); });
    connect(paradas_, &QAbstractItemView::doubleClicked, this, [this] { ModificarParada(); });
    connect(incidencias_, &QAbstractItemView::doubleClicked, this, [this] { ModificarIncidencia(); });
    connect(gastos_, &QAbstractItemView::doubleClicked, this, [this] { ModificarGasto(); });
    // A state needing a carrier rating asks for it before it is taken.
    dm_.Viajes().onValidate(QStringLiteral("ESTADO"), [this](db::RecordSet&, const QVariant& v) {
        if (!nuevo_ && !validaEstadoCalidad(v)) throw db::Refused();
    });

    dm_.RefrescarClientes();
    dm_.RefrescarTransportista();
    resize(1100, 720);
}

TfrmViajes::~TfrmViajes() = default;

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
        nuevo_ = true;
        dm_.NuevoViaje();
        if (modo >= 0) dm_.Viajes().setValue(QStringLiteral("MODO"), modo);
        if (sesion_->Empresa().EmpresaAccionCrearRegistro == 1) {
            // The trip is written at once and then edited.
            struct Fin {
                TDMViajes& dm;
                ~Fin() { dm.EnCreacionRegistro = false; }
            } fin{dm_};
            dm_.EnCreacionRegistro = true;
            dm_.Guarda();
            dm_.AbreViaje(int(dm_.Viajes().asInt(QStringLiteral("ANO"))), int(dm_.Viajes().asInt(QStringLiteral("CODIGO"))));
            dm_.EditaViaje();
        }
        eligeFrameModo();
        dm_.RefrescaContactosCliente();
        cargado();
        return true;
    } catch (const db::Refused& e) {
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

void TfrmViajes::eligeFrameModo()
{
    const int modo = int(dm_.Viajes().asInt(QStringLiteral("MODO")));
    for (QWidget* p : {general_, trayecto_, observacionesPagina_, transporte_}) paginas_->setTabVisible(paginas_->indexOf(p), false);
    const int clase = modo == 4 || modo == 5 ? 3 : modo;
    if (clase < 1 || clase > 8) return;
    frame_ = new TFrameViajeModo(dm_, fields(), modo, general_);
    general_->layout()->addWidget(frame_);
    QList<QWidget*> visibles{general_};
    if (modo == 2) visibles << trayecto_ << observacionesPagina_;
    else if (modo == 3 || modo == 4 || modo == 5) visibles << observacionesPagina_;
    else if (modo == 8) visibles << transporte_;
    // Every mode but 2 edits its lines in the valuation page too; 2 shows it already.
    if (!visibles.contains(trayecto_)) visibles << trayecto_;
    for (QWidget* p : visibles) paginas_->setTabVisible(paginas_->indexOf(p), true);
    if (frame_->zonaParadas) frame_->zonaParadas->layout()->addWidget(panelParadas_);
    paginas_->setCurrentWidget(general_);
}

void TfrmViajes::cargado()
{
    const PermisosFacturado p = CalculaPermitirFac(dm_);
    if (frame_) frame_->ControlPermitirCambioFacturado(p.fac, p.facRec);
    if (frame_)
        frame_->ControlTransportistasVarios(dm_.Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1, dm_.HayGrupaje(), p.fac,
                                            p.facRec);
    bloqueaCamposFacturado();
    preparaDocumentos();
    columnas(lineas_, {{"CONCEPTO", "Concepto"}, {"KILOMETROS", "Cantidad"}, {"UNIDADES", "Unidades"}, {"IMPORTE", "Precio"},
                       {"TOTALIMPORTE", "Importe"}, {"TIPOIVA", tituloTipoIva_}, {"TOTALTRANSPORTISTA", "Importe trans."}});
    columnas(paradas_, {{"ORDEN", "Orden"}, {"ALMACENCODIGO", "Almacén"}, {"GRUPAJECODIGO", "Grupaje"}, {"FECHAESTIMADA", "Fecha estimada"},
                        {"NOTA", "Nota"}});
    columnas(incidencias_, {{"RESUELTA", "Resuelta"}, {"FECHA", "Fecha"}, {"CONCEPTO", "Concepto"}, {"IMPORTE", "Importe"},
                            {"REPERCUTIRCLIENTE", "Rep. cliente"}, {"REPERCUTIRTRANSPORTISTA", "Rep. transportista"},
                            {"IMPORTETRANSPORTISTA", "Importe trans."}});
    columnas(gastos_, {{"FECHA", "Fecha"}, {"TIPOGASTO", "Tipo"}, {"CONCEPTO", "Concepto"}, {"CANTIDAD", "Cantidad"}, {"PRECIO", "Precio"},
                       {"IMPORTE", "Importe"}, {"TIPOIVA", "% IVA"}, {"SUPLIDOS", "Suplido"}});
    // Amount columns are withheld from users without the economic permission.
    if (!sesion_->Puede(QStringLiteral("TransportesInfoEconomica3"))) {
        for (const char* c : {"IMPORTE", "TOTALIMPORTE"}) lineas_->withholdColumn(QString::fromLatin1(c));
        for (const char* c : {"IMPORTE", "PRECIO"}) gastos_->withholdColumn(QString::fromLatin1(c));
        for (const char* c : {"IMPORTE", "IMPORTETRANSPORTISTA"}) incidencias_->withholdColumn(QString::fromLatin1(c));
    }
    // The user's layouts of the four grids, over the columns above as designed.
    if (!capas_->restored()) {
        for (widgets::GridView* g : {lineas_, paradas_, incidencias_, gastos_}) g->takeDefaultLayout();
        capas_->restore({lineas_, paradas_, incidencias_, gastos_});
    }
    start();
    RefrescaEtiquetasImpuesto();
    marcaObservaciones();
}

void TfrmViajes::RefrescaEtiquetasImpuesto()
{
    if (!tiposImpuesto_.isOpen()) {
        tiposImpuesto_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO ORDER BY CODIGO"));
        tiposImpuesto_.open(sesion_->Conexion());
    }
    auto busca = [this](const QVariant& codigo) {
        if (codigo.isNull()) return -1;
        for (int r = 0; r < tiposImpuesto_.rowCount(); ++r) {
            tiposImpuesto_.moveTo(r);
            if (tiposImpuesto_.asInt(QStringLiteral("CODIGO")) == codigo.toInt()) return r;
        }
        return -1;
    };
    db::RecordSet& v = dm_.Viajes();
    int fila = v.isOpen() && !v.isEmpty() ? busca(v.value(QStringLiteral("TIPOIMPUESTO1"))) : -1;
    if (fila < 0) fila = busca(sesion_->Empresa().TipoImpuesto);
    if (fila >= 0) {
        tiposImpuesto_.moveTo(fila);
        const int tipo = int(tiposImpuesto_.asInt(QStringLiteral("CODIGO")));
        const QString nombre = tiposImpuesto_.asString(QStringLiteral("NOMBRE"));
        // The trip keeps the tax of four brackets only.
        if (tipo > 0 && tipo <= 4 && !nombre.isEmpty()) {
            etiquetaImpuesto->setText(nombre + QStringLiteral(":"));
            tituloTipoIva_ = nombre + QStringLiteral(" %");
            campoImpuesto_ = QStringLiteral("TOTALIMPUESTO%1").arg(tipo);
            if (dm_.Lineas().fieldIndex(QStringLiteral("TIPOIVA")) >= 0) dm_.Lineas().setLabel(QStringLiteral("TIPOIVA"), tituloTipoIva_);
            if (lineas_ && lineas_->columnOf(QStringLiteral("TIPOIVA")) >= 0) lineas_->model()->setHeaderData(lineas_->columnOf(QStringLiteral("TIPOIVA")), Qt::Horizontal, tituloTipoIva_);
        }
    }
    refrescaTotales();
}

void TfrmViajes::bloqueaCamposFacturado()
{
    // One place computes what may change; this only applies it.
    const bool fac = dm_.PermitirFac, facRec = dm_.PermitirFacRec;
    for (QWidget* w : {descuento, seguroPorcentaje, seguroMinimo, re, irpf}) w->setEnabled(fac);
    for (QWidget* w : incrementosCliente) w->setEnabled(fac);
    for (QWidget* w : incrementosTransportista) w->setEnabled(facRec);
}

void TfrmViajes::refrescaTotales()
{
    db::RecordSet& v = dm_.Viajes();
    if (!v.isOpen() || v.isEmpty()) return;
    codigo->setText(QStringLiteral("%1/%2").arg(v.asInt(QStringLiteral("ANO"))).arg(v.asInt(QStringLiteral("CODIGO"))));
    total->setText(FormateaImporte(v.asCurrency(QStringLiteral("TOTAL")), 2));
    beneficio->setText(FormateaImporte(v.asCurrency(QStringLiteral("MARGEN")), 2));
    totalImpuesto->setText(FormateaImporte(v.asCurrency(campoImpuesto_), 2));
    usuarioNombre->setText(nombreUsuario(usuarios_, v.value(QStringLiteral("USUARIO"))));
}

void TfrmViajes::marcaObservaciones()
{
    bool alguna = false;
    for (QPlainTextEdit* m : observaciones) alguna = alguna || !m->toPlainText().trimmed().isEmpty();
    const int i = paginas_->indexOf(observacionesPagina_);
    paginas_->setTabText(i, alguna ? QStringLiteral("Observaciones *") : QStringLiteral("Observaciones"));
}

void TfrmViajes::preparaDocumentos()
{
    documentos_->CargaAjustes(sesion_->Empresa());
    db::RecordSet& v = dm_.Viajes();
    documentos_->RutaDocumentos = documentos_->Ajustes.Rutas.RutaDocumentosViajes;
    documentos_->OrigenTabla = QStringLiteral("viajes");
    documentos_->Empresa = sesion_->EmpresaCodigo();
    documentos_->OrigenID1 = v.asString(QStringLiteral("EMPRESA"));
    documentos_->OrigenID2 = v.asString(QStringLiteral("ANO"));
    documentos_->OrigenID3 = v.asString(QStringLiteral("CODIGO"));
    documentos_->OrigenID4 = QString(QLatin1String(""));
    documentos_->Transaccion = &dm_.TransacViajes();
    documentos_->Inicializa();
}

void TfrmViajes::cambiaClave()
{
    db::RecordSet& v = dm_.Viajes();
    if (documentos_ && !documentos_->OrigenTabla.isEmpty()) {
        const QString ano = documentos_->OrigenID2, codigo = documentos_->OrigenID3;
        documentos_->CambiaCodigo(v.asString(QStringLiteral("EMPRESA")), v.asString(QStringLiteral("ANO")),
                                  v.asString(QStringLiteral("CODIGO")), QString(QLatin1String("")));
        cambiaClaveIncidencias(ano, codigo);
    }
    refrescaTotales();
    if (codigoEdicion->isVisible()) {
        MensajeInformacion(QStringLiteral("El viaje va a ser guardado para reflejar el cambio de código."), true);
        codigoEdicion->setVisible(false);
        codigo->setVisible(true);
        dm_.CambioCodigoManual = true;
        // The new number is saved at once, as after "Aceptar" (unless that is what is running).
        // A save already done (it clears the flag) is not repeated.
        QPointer<TfrmViajes> yo(this);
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
    if (!estados_.locate({{QStringLiteral("CODIGO"), nuevo}}) || estados_.asInt(QStringLiteral("CALIDADTRANSPORTISTA")) != 1) return true;
    db::RecordSet& v = dm_.Viajes();
    const bool admin = sesion_->Puede(QStringLiteral("CalidadAdmin"));
    if (v.isNull(QStringLiteral("CODTRANSPORTISTA")) || v.asInt(QStringLiteral("CODTRANSPORTISTA")) == 0) return true;
    if (!v.isNull(QStringLiteral("CALIDADTRANSPORTISTA")) && !admin) return true;
    TFrmViajeCalidad d(v, this);
    corre(d);
    return !v.isNull(QStringLiteral("CALIDADTRANSPORTISTA")) || admin;
}

int TfrmViajes::corre(QDialog& d) { return ejecuta ? ejecuta(d) : d.exec(); }

// ---- child rows

bool TfrmViajes::AnadirLinea()
{
    fields().store();
    dm_.NuevaLinea();
    TfrmViajeLinea d(dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::ModificarLinea()
{
    if (!filaActual(lineas_, dm_.Lineas())) return false;
    fields().store();
    dm_.Lineas().edit();
    TfrmViajeLinea d(dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::EliminarLinea()
{
    if (!filaActual(lineas_, dm_.Lineas())) return false;
    db::RecordSet& l = dm_.Lineas();
    const bool facturada = (!l.isNull(QStringLiteral("FACTURANUMERO")) && !l.asCurrency(QStringLiteral("TOTALIMPORTE")).isZero())
                           || (!l.isNull(QStringLiteral("FACRECNUMERO")) && !l.asCurrency(QStringLiteral("TOTALTRANSPORTISTA")).isZero());
    if (facturada && !PermisoCambioFacturado(*sesion_)) {
        MensajeAviso(QStringLiteral("No se permite eliminar líneas de transportes ya facturados si afectan al importe."), true);
        return false;
    }
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar esta línea de transporte?"), 2, true)) return false;
    fields().store();
    dm_.EliminaLinea();
    refrescaTotales();
    return true;
}

bool TfrmViajes::AnadirParada()
{
    fields().store();
    dm_.NuevaParada();
    TfrmViajeParada d(dm_, this);
    d.start();
    return corre(d) == QDialog::Accepted;
}

bool TfrmViajes::ModificarParada()
{
    if (!filaActual(paradas_, dm_.Paradas())) return false;
    dm_.Paradas().edit();
    TfrmViajeParada d(dm_, this);
    d.start();
    return corre(d) == QDialog::Accepted;
}

bool TfrmViajes::EliminarParada()
{
    if (!filaActual(paradas_, dm_.Paradas())) return false;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar esta parada?"), 2, true)) return false;
    dm_.Paradas().remove();
    return true;
}

bool TfrmViajes::AnadirIncidencia()
{
    fields().store();
    dm_.NuevaIncidencia();
    TfrmViajeIncidencia d(*sesion_, dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::ModificarIncidencia()
{
    if (!filaActual(incidencias_, dm_.Incidencias())) return false;
    fields().store();
    dm_.Incidencias().edit();
    TfrmViajeIncidencia d(*sesion_, dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::EliminarIncidencia()
{
    if (!filaActual(incidencias_, dm_.Incidencias())) return false;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar esta incidencia?"), 2, true)) return false;
    fields().store();
    // Its invoice links go with it.
    db::RecordSet& f = dm_.IncidFacturas();
    {
        db::RecordSet::HooksOff sinReglas(f);
        while (f.isOpen() && !f.isEmpty()) f.remove();
    }
    dm_.Incidencias().remove();
    if (dm_.Viajes().state() != db::RecordSet::State::Browse) dm_.RecalculaTotalViaje();
    refrescaTotales();
    return true;
}

bool TfrmViajes::AnadirGasto()
{
    fields().store();
    dm_.NuevoGasto();
    TfrmViajeGasto d(dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::ModificarGasto()
{
    if (!filaActual(gastos_, dm_.Gastos())) return false;
    fields().store();
    dm_.Gastos().edit();
    TfrmViajeGasto d(dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::EliminarGasto()
{
    if (!filaActual(gastos_, dm_.Gastos())) return false;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar este gasto?"), 2, true)) return false;
    fields().store();
    dm_.Gastos().remove();
    if (dm_.Viajes().state() != db::RecordSet::State::Browse) dm_.RecalculaTotalViaje();
    refrescaTotales();
    return true;
}

// ---- saving and closing

void TfrmViajes::saveRecord()
{
    guardando_ = true;
    struct Fin {
        bool& b;
        ~Fin() { b = false; }
    } fin{guardando_};
    widgets::updateLookups(this);
    if (documentos_ && !documentos_->OrigenTabla.isEmpty() && !documentos_->PostPendiente()) throw db::Refused();
    // A stored trip whose number was changed by hand takes its saved rows along.
    db::RecordSet& viaje = dm_.Viajes();
    const QVariant antes = viaje.oldValue(QStringLiteral("CODIGO"));
    const QList<db::RecordSet*> hijos{&dm_.Lineas(), &dm_.Paradas(), &dm_.Incidencias(), &dm_.Gastos(), &dm_.IncidFacturas()};
    const bool mueve = viaje.state() == db::RecordSet::State::Edit && antes.isValid() && !antes.isNull()
                       && antes.toInt() != viaje.asInt(QStringLiteral("CODIGO"));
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
            db::RecordSet::HooksOff sinReglas(*h);
            const int fila = h->currentRow();
            for (int i = 0; i < h->rowCount(); ++i) {
                h->moveTo(i);
                if (h->asInt(campo) == nuevoCodigo) continue;
                h->edit();
                h->setValue(campo, nuevoCodigo);
                h->post();
            }
            if (fila >= 0 && fila < h->rowCount()) h->moveTo(fila);
        }
    }
    try {
        dm_.GuardarViaje();
    } catch (const db::Error& e) {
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
    nuevo_ = false;
    db::RecordSet& v = dm_.Viajes();
    refrescaTotales();
    if (OnAceptado) OnAceptado(int(v.asInt(QStringLiteral("EMPRESA"))), int(v.asInt(QStringLiteral("ANO"))), int(v.asInt(QStringLiteral("CODIGO"))));
}

bool TfrmViajes::handleSaveError(const db::Error& e)
{
    // Every failure keeps the window open with the user's entry; the transaction starts again.
    if (e.hasCode(db::codes::kLockConflict)) {
        MensajeAviso(QStringLiteral("La modificación de este transporte está bloqueada por otro usuario."), true);
        return true;
    }
    if (dm_.TransacViajes().isActive()) dm_.TransacViajes().rollback();
    if (e.hasCode(db::codes::kDeadlock) || e.hasCode(db::codes::kUpdateConflict)) {
        MensajeAviso(QStringLiteral("Otro usuario ha modificado el transporte; no se han podido guardar los cambios.\r\n\r\n") + e.message(), true);
        return true;
    }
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
    fields().store();
    masterdata::TfrmEmpCargaDescarga e(*sesion_, nullptr, this);
    e.muestra = [this](QDialog& d) { return corre(d); };
    const int codigo = e.Nuevo(true, v.asString(campo));
    if (codigo <= 0) return 0;
    dm_.RefrescarEmpresasDeCarga();
    if (v.state() == db::RecordSet::State::Browse) v.edit();
    v.setValue(campo, e.ResNombre);
    return codigo;
}

void TfrmViajes::done(int r)
{
    capas_->save();
    widgets::EditWindow::done(r);
}

void TfrmViajes::reject()
{
    bool hijos = false;
    for (db::RecordSet* r : {&dm_.Lineas(), &dm_.Paradas(), &dm_.Incidencias(), &dm_.Gastos(), &dm_.IncidFacturas()})
        hijos = hijos || pendiente(*r);
    if (!isModified() && hijos && !MensajePregunta(unsavedQuestion, unsavedDefaultButton, true)) return;
    widgets::EditWindow::reject();
}

void TfrmViajes::cancelRecord()
{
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

// ---------------------------------------------------------------- opening

TfrmViajes* AbreViaje(QWidget* parent, int anoViaje, int codigoViaje)
{
    if (auto* abierta = qobject_cast<TfrmViajes*>(widgets::openWindow(kVentana))) {
        widgets::bringToFront(abierta);
        return abierta;
    }
    TDMPrincipal* dm = DMPrincipal();
    if (!dm) return nullptr;
    auto* w = new TfrmViajes(dm->Contexto(), parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    const bool ok = codigoViaje == 0 ? w->Nuevo() : w->Modifica(anoViaje, codigoViaje);
    if (!ok) {
        delete w;
        return nullptr;
    }
    widgets::registerWindow(kVentana, w);
    widgets::showWindow(w);
    return w;
}

void InstalaVentanaViaje()
{
    widgets::registerOpener(kNuevoViaje, []() -> QWidget* { return AbreViaje(nullptr, 0, 0); });
}

} // namespace trips
