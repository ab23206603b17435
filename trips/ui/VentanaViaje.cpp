#include "trips/ui/VentanaViaje.h"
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

} // namespace

QList<std::pair<QString, QString>> ColumnasLineasViaje(const TAjustesEmpresa& e, const QString& tituloTipoIva)
{
    QList<std::pair<QString, QString>> c{{"CONCEPTO", "Concepto"}, {"KILOMETROS", "Cantidad"}, {"TIPOUNIDADES", "Unidades"},
                                         {"IMPORTE", "Precio"}, {"TOTALIMPORTE", "Importe"}, {"TIPOIVA", tituloTipoIva},
                                         {"TOTALTRANSPORTISTA", "Importe trans."}};
    if (e.EmpresaViajeLineaCargaDescarga) {
        // Loading and unloading per line: the loading company's columns named as such, no load type.
        c << std::pair<QString, QString>{"NOMBREEMPCARGADESCARGA", "Empresa carga"} << std::pair<QString, QString>{"CIFEMPCARGADESCARGA", "NIF carga"}
          << std::pair<QString, QString>{"DELEGACIONEMPCARGADESCARGA", "Delegación carga"}
          << std::pair<QString, QString>{"DIRECCIONEMPCARGADESCARGA", "Dirección carga"}
          << std::pair<QString, QString>{"CODPOSTALEMPCARGADESCARGA", "Cód. postal carga"}
          << std::pair<QString, QString>{"POLIGONOEMPCARGADESCARGA", "Polígono carga"}
          << std::pair<QString, QString>{"LOCALIDADEMPCARGADESCARGA", "Localidad carga"}
          << std::pair<QString, QString>{"PROVINCIAEMPCARGADESCARGA", "Provincia carga"}
          << std::pair<QString, QString>{"PAISEMPCARGADESCARGA", "País carga"}
          << std::pair<QString, QString>{"TELEFONOEMPRESADECARGA", "Teléfono carga"}
          << std::pair<QString, QString>{"HORARIOEMPCARGADESCARGA", "Horario carga"} << std::pair<QString, QString>{"FECHAESTIMADA", "Fecha carga"}
          << std::pair<QString, QString>{"ORDENDELCLIENTE", "Ref. carga"};
        c << std::pair<QString, QString>{"NOMBREEMPDESCARGA", "Empresa descarga"} << std::pair<QString, QString>{"NIFDESCARGA", "NIF descarga"}
          << std::pair<QString, QString>{"DELEGACIONDESCARGA", "Delegación descarga"}
          << std::pair<QString, QString>{"DIRECCIONDESCARGA", "Dirección descarga"}
          << std::pair<QString, QString>{"CODPOSTALDESCARGA", "Cód. postal descarga"}
          << std::pair<QString, QString>{"POLIGONODESCARGA", "Polígono descarga"}
          << std::pair<QString, QString>{"LOCALIDADDESCARGA", "Localidad descarga"}
          << std::pair<QString, QString>{"PROVINCIADESCARGA", "Provincia descarga"}
          << std::pair<QString, QString>{"PAISDESCARGA", "País descarga"} << std::pair<QString, QString>{"TELEFONODESCARGA", "Teléfono descarga"}
          << std::pair<QString, QString>{"HORARIODESCARGA", "Horario descarga"}
          << std::pair<QString, QString>{"FECHAESTIMADADESCARGA", "Fecha descarga"}
          << std::pair<QString, QString>{"REFERENCIADESCARGA", "Ref. descarga"};
    } else {
        c << std::pair<QString, QString>{"TIPOCARGA", "Tipo"} << std::pair<QString, QString>{"NOMBREEMPCARGADESCARGA", "Empresa"}
          << std::pair<QString, QString>{"LOCALIDADEMPCARGADESCARGA", "Localidad"} << std::pair<QString, QString>{"FECHAESTIMADA", "Fecha"}
          << std::pair<QString, QString>{"ORDENDELCLIENTE", "Ref. cliente"};
    }
    if (e.EmpresaViajeLineaRemitente)
        c << std::pair<QString, QString>{"REMITENTE", "Remitente"} << std::pair<QString, QString>{"CONSIGNATARIO", "Consignatario"};
    return c;
}

namespace {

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

namespace {

// A titled (or plain) group whose rows are a caption and the editors of one or more columns.
struct Rejilla {
    QWidget* caja;
    QGridLayout* g;
    int filas = 0;
};

} // namespace

TFrameViajeModo::TFrameViajeModo(TDMViajes& dm, widgets::FieldBinder& campos, int modo, QWidget* parent)
    : QWidget(parent), Modo(modo), dm_(&dm), campos_(&campos)
{
    setObjectName(QStringLiteral("FrameViajeModo%1").arg(modo));
    ejecuta = [](QDialog& d) { return d.exec(); };
    const TAjustesEmpresa& e = dm.Empresa();
    db::RecordSet& viaje = dm.Viajes();
    const int clase = modo == 4 || modo == 5 ? 3 : modo;
    const int empresa = dm.Sesion().EmpresaCodigo();

    // The lists the frame's lookups read.
    if (!dm.Conductores().isOpen()) dm.RefrescarConductores();
    if (!dm.Vehiculos().isOpen()) dm.RefrescarVehiculos();
    if (!dm.Remolques().isOpen()) dm.RefrescarRemolques();
    if (!dm.ClienteDelegacion().isOpen()) dm.RefrescaClienteDelegacion();
    if (!dm.CliContactos().isOpen()) dm.RefrescaContactosCliente();
    if (!dm.TransContactos().isOpen())
        dm.RefrescaContactosTransportista(viaje.isOpen() && !viaje.isEmpty() ? int(viaje.asInt(QStringLiteral("CODTRANSPORTISTA"))) : 0);

    auto* principal = new QVBoxLayout(this);
    auto* desplaza = new QScrollArea(this);
    desplaza->setWidgetResizable(true);
    desplaza->setFrameShape(QFrame::NoFrame);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->addWidget(desplaza);
    auto* contenido = new QWidget(desplaza);
    desplaza->setWidget(contenido);
    auto* columnasFrame = new QHBoxLayout(contenido);
    auto* izquierda = new QVBoxLayout;
    auto* derecha = new QVBoxLayout;
    columnasFrame->addLayout(izquierda, 1);
    columnasFrame->addLayout(derecha, 1);

    QHash<QWidget*, QString> campoDe;
    QHash<QString, QLabel*> etiquetaDe;
    auto registra = [&](QWidget* w, const QString& campo) {
        w->setObjectName(campo);
        controles_.insert(campo, w);
        campoDe.insert(w, campo);
    };
    auto grupo = [&](QVBoxLayout* lado, const QString& titulo) {
        QWidget* caja = titulo.isNull() ? new QWidget(contenido) : new QGroupBox(titulo, contenido);
        auto* g = new QGridLayout(caja);
        if (titulo.isNull()) g->setContentsMargins(0, 0, 0, 0);
        g->setColumnStretch(1, 1);
        lado->addWidget(caja);
        return Rejilla{caja, g};
    };
    auto panel = [&](Rejilla& padre) {
        auto* w = new QWidget(padre.caja);
        auto* g = new QGridLayout(w);
        g->setContentsMargins(0, 0, 0, 0);
        g->setColumnStretch(1, 1);
        padre.g->addWidget(w, padre.filas++, 0, 1, 2);
        return Rejilla{w, g};
    };
    // One row: its caption and the editors; a QLabel among them captions the editors after it.
    auto fila = [&](Rejilla& r, const QString& etiqueta, const QList<QWidget*>& ws) {
        auto* cabeza = new QLabel(etiqueta, r.caja);
        r.g->addWidget(cabeza, r.filas, 0);
        auto* h = new QHBoxLayout;
        QString actual = etiqueta;
        QLabel* actualLabel = cabeza;
        for (QWidget* w : ws) {
            w->setParent(r.caja);
            h->addWidget(w, qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w) ? 0 : 1);
            if (auto* l = qobject_cast<QLabel*>(w); l && !campoDe.contains(w)) {
                actual = l->text();
                actualLabel = l;
                continue;
            }
            const QString campo = campoDe.value(w);
            if (campo.isEmpty()) continue;
            if (!etiquetas_.contains(campo)) {
                auto* c = qobject_cast<QCheckBox*>(w);
                etiquetas_.insert(campo, c ? c->text() : actual);
            }
            if (!etiquetaDe.contains(campo) && !qobject_cast<QCheckBox*>(w)) etiquetaDe.insert(campo, actualLabel);
        }
        r.g->addLayout(h, r.filas++, 1);
    };
    auto et = [&](const QString& t) { return new QLabel(t, contenido); };
    auto texto = [&](const QString& campo) {
        auto* ed = new QLineEdit(contenido);
        const int largo = viaje.fieldIndex(campo) >= 0 ? viaje.fieldDef(viaje.fieldIndex(campo)).size : 0;
        if (largo > 0) ed->setMaxLength(largo);
        campos.bind(ed, campo);
        registra(ed, campo);
        return ed;
    };
    auto numero = [&](const QString& campo) {
        auto* ed = new QLineEdit(contenido);
        ed->setAlignment(Qt::AlignRight);
        campos.bind(ed, campo);
        registra(ed, campo);
        return ed;
    };
    auto dinero = [&](const QString& campo, int decimales) {
        auto* ed = new QLineEdit(contenido);
        ed->setAlignment(Qt::AlignRight);
        campos.bindMoney(ed, campo, decimales);
        registra(ed, campo);
        return ed;
    };
    auto memo = [&](const QString& campo, int maximo) {
        auto* m = new QPlainTextEdit(contenido);
        m->setMaximumHeight(90);
        campos.bind(m, campo);
        registra(m, campo);
        if (maximo > 0)
            connect(m, &QPlainTextEdit::textChanged, m, [m, maximo] {
                const QString t = m->toPlainText();
                if (t.size() <= maximo) return;
                QSignalBlocker b(m);
                m->setPlainText(t.left(maximo));
                m->moveCursor(QTextCursor::End);
            });
        return m;
    };
    // A date with its hour and minute; the earliest date stands for none.
    auto fechaHora = [&](const QString& campo) {
        auto* f = new QDateTimeEdit(contenido);
        f->setCalendarPopup(true);
        f->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
        f->setMinimumDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        f->setSpecialValueText(QStringLiteral(" "));
        campos.bind(f, campo);
        registra(f, campo);
        return f;
    };
    auto marca = [&](const QString& campo, const QString& titulo, const QVariant& si = 1, const QVariant& no = 0) {
        auto* c = new QCheckBox(titulo, contenido);
        campos.bind(c, campo, si, no);
        registra(c, campo);
        return c;
    };
    auto busca = [&](const QString& campo, db::RecordSet& lista, const QString& mostrar) {
        auto* c = new widgets::TVelEditComboButton(contenido);
        c->SetLookup(&lista, QStringLiteral("CODIGO"), mostrar);
        widgets::bindLookup(campos, &viaje, c, campo);
        registra(c, campo);
        return c;
    };
    // A list of a company table stored by its code; with `apagados`, rows whose column is 1 are
    // listed in grey and cannot be chosen (a stored one still shows).
    auto tabla = [&](const QString& campo, const QString& sql, const QString& mostrar, const QString& apagados = QString()) {
        auto r = std::make_unique<db::RecordSet>();
        r->setSelectSql(sql);
        r->setParam(QStringLiteral("EMPRESA"), empresa);
        r->open(dm.Sesion().Conexion());
        auto* c = new QComboBox(contenido);
        c->addItem(QString(), QVariant());
        for (int i = 0; i < r->rowCount(); ++i) {
            r->moveTo(i);
            c->addItem(r->asString(mostrar), r->value(QStringLiteral("CODIGO")));
            if (!apagados.isEmpty() && r->asInt(apagados) == 1)
                if (auto* m = qobject_cast<QStandardItemModel*>(c->model())) m->item(c->count() - 1)->setEnabled(false);
        }
        listas_.push_back(std::move(r));
        campos.bind(c, campo);
        registra(c, campo);
        return c;
    };
    // A text column offered the values of a list of the module; other text is kept as typed.
    auto lista = [&](const QString& campo, db::RecordSet& origen, const QString& columna) {
        auto* c = new QComboBox(contenido);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        auto rellena = [c, &origen, columna] {
            const QString actual = c->currentText();
            QSignalBlocker b(c);
            c->clear();
            if (origen.isOpen()) {
                const int fila0 = origen.currentRow();
                for (int i = 0; i < origen.rowCount(); ++i) {
                    origen.moveTo(i);
                    c->addItem(origen.asString(columna));
                }
                if (fila0 >= 0 && fila0 < origen.rowCount()) origen.moveTo(fila0);
            }
            c->setEditText(actual);
        };
        rellena();
        connect(&origen, &db::RecordSet::opened, c, rellena);
        connect(&origen, &db::RecordSet::reset, c, rellena);
        campos.bind(c->lineEdit(), campo);
        registra(c, campo);
        // The binder's editor is the line edit; a pick from the list is written at once.
        connect(c, &QComboBox::activated, c, [c] { emit c->lineEdit()->editingFinished(); });
        return c;
    };
    auto movimientos = [&] {
        movimiento = new QComboBox(contenido);
        const QStringList textos = {"Export", "Import", "Extend", "Transbordo", "Traslado", "Cancelación exp.", "Export con IVA",
                                    "Import sin IVA"};
        const QStringList codigos = {"Export", "Import", "Extend", "Transb", "Trasla", "CanExp", "ExpIVA", "ImpIVA"};
        for (int i = 0; i < textos.size(); ++i) movimiento->addItem(textos[i], codigos[i]);
        campos.bind(movimiento, QStringLiteral("MOVIMIENTOTIPO"));
        campos.clearOnDelete(movimiento);
        registra(movimiento, QStringLiteral("MOVIMIENTOTIPO"));
        return movimiento;
    };
    auto delegacion = [&] {
        auto* c = tabla(QStringLiteral("DELEGACION"),
                        QStringLiteral("SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :EMPRESA ORDER BY 2"),
                        QStringLiteral("DELEGACIONESNOMBRE"));
        campos.clearOnDelete(c);
        // General cargo and places: any key but Enter drops the list down.
        if (clase == 3 || clase == 6) c->installEventFilter(this);
        return c;
    };
    auto ruta = [&] {
        auto* c = tabla(QStringLiteral("RUTA"),
                        QStringLiteral("SELECT CODIGO, NOMBRE, CASE WHEN CANCELADA = 1 THEN 1 ELSE 0 END AS APAGADA FROM RUTA "
                                       "WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                        QStringLiteral("NOMBRE"), QStringLiteral("APAGADA"));
        SigueRutas(c, listas_.back().get());
        campos.clearOnDelete(c);
        c->installEventFilter(this);
        return c;
    };
    auto intermediario = [&] {
        return tabla(QStringLiteral("INTERMEDIARIO"),
                     QStringLiteral("SELECT CODIGO, NOMBRE FROM INTERMEDIARIOS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                     QStringLiteral("NOMBRE"));
    };
    auto procedencia = [&] { return busca(QStringLiteral("PROCEDENCIA"), dm.Clientes(), QStringLiteral("NOMBRE")); };
    auto tipoVehiculo = [&] {
        auto r = std::make_unique<db::RecordSet>();
        r->setSelectSql(QStringLiteral("SELECT NOMBRE FROM TIPOVEHICULO ORDER BY NOMBRE"));
        r->open(dm.Sesion().Conexion());
        auto* c = lista(QStringLiteral("VEHICULOTIPO"), *r, QStringLiteral("NOMBRE"));
        listas_.push_back(std::move(r));
        return c;
    };
    auto tipoContenedor = [&] {
        return tabla(QStringLiteral("CONTENEDORTIPO"),
                     QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOCONTENEDORES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                     QStringLiteral("NOMBRE"));
    };
    // A record button beside a lookup.
    auto ficha = [&](const QString& nombre, const std::function<void()>& abre) {
        auto* b = new QPushButton(QStringLiteral("Ficha"), contenido);
        b->setObjectName(nombre);
        b->setToolTip(QStringLiteral("Ver la ficha"));
        b->setMaximumWidth(50);
        connect(b, &QPushButton::clicked, this, abre);
        return b;
    };
    auto clienteGrupo = [&](Rejilla& g, const QString& etiquetaRef, bool order2) {
        cliente = busca(QStringLiteral("CODCLIENTE"), dm.Clientes(), QStringLiteral("NOMBRE"));
        connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, [this] { BuscaCliente(); });
        btnFichaCliente = ficha(QStringLiteral("btnFichaCliente"), [this] { AbreFichaCliente(); });
        fila(g, QStringLiteral("Cliente:"), {cliente, btnFichaCliente, et(QStringLiteral("Deleg.:")),
                                             lista(QStringLiteral("CLIENTEDELEGACION"), dm.ClienteDelegacion(), QStringLiteral("DESCRIPCION"))});
        referencia = texto(QStringLiteral("ORDERCLIENTE"));
        QList<QWidget*> refs{referencia};
        if (order2) refs << texto(QStringLiteral("ORDER2CLIENTE"));
        fila(g, etiquetaRef, refs);
    };
    auto contactoCliente = [&](Rejilla& g) {
        Rejilla p = panel(g);
        p.caja->setObjectName(QStringLiteral("pnlContactoCliente"));
        fila(p, QStringLiteral("Contacto:"), {lista(QStringLiteral("CLICONTACTO"), dm.CliContactos(), QStringLiteral("NOMBRECOMPLETO")),
                                              et(QStringLiteral("E-mail:")), texto(QStringLiteral("CLICONTACTOEMAIL"))});
        p.caja->setVisible(e.EmpresaViajeContactoCliente);
    };
    auto contactoTransportista = [&](Rejilla& g) {
        Rejilla p = panel(g);
        p.caja->setObjectName(QStringLiteral("pnlContactoTransportista"));
        fila(p, QStringLiteral("Contacto:"),
             {lista(QStringLiteral("TRANSCONTACTO"), dm.TransContactos(), QStringLiteral("NOMBRECOMPLETO")), et(QStringLiteral("E-mail:")),
              texto(QStringLiteral("TRANSCONTACTOEMAIL"))});
        p.caja->setVisible(e.EmpresaViajeContactoTransportista);
    };
    auto nuevoTransportista = [&] {
        transportista = busca(QStringLiteral("CODTRANSPORTISTA"), dm.Transportistas(), QStringLiteral("NOMBRE"));
        connect(transportista, &widgets::TVelEditComboButton::ButtonClick, this, [this] { BuscaTransportista(); });
        btnFichaTransportista = ficha(QStringLiteral("btnFichaTransportista"), [this] { AbreFichaTransportista(); });
        return transportista;
    };
    auto nuevoConductor = [&] {
        conductor = busca(QStringLiteral("CODCONDUCTOR"), dm.Conductores(), QStringLiteral("NOMCOMPLETO"));
        connect(conductor, &widgets::TVelEditComboButton::ButtonClick, this, [this] { BuscaConductor(); });
        btnFichaConductor = ficha(QStringLiteral("btnFichaConductor"), [this] { AbreFichaConductor(); });
        return conductor;
    };
    auto nuevoVarios = [&](const QString& titulo) {
        varios = marca(QStringLiteral("TRANSPORTISTASVARIOS"), titulo);
        return varios;
    };
    // The plates: the vehicle and trailer lists, and the typed plates (mode 2 offers the
    // vehicles' plates while typing the truck's).
    auto placas = [&](bool camionConLista) {
        vehiculo = busca(QStringLiteral("VEHICULOADMISIONCODIGO"), dm.Vehiculos(), QStringLiteral("MATRICULA"));
        remolque = busca(QStringLiteral("REMOLQUE"), dm.Remolques(), QStringLiteral("MATRICULA"));
        QWidget* camion;
        if (camionConLista) {
            auto* c = lista(QStringLiteral("VEHICULOMATRICULA"), dm.Vehiculos(), QStringLiteral("MATRICULA"));
            c->lineEdit()->setMaxLength(15);
            vehiculoMatricula = c->lineEdit();
            camion = c;
        } else {
            vehiculoMatricula = texto(QStringLiteral("VEHICULOMATRICULA"));
            camion = vehiculoMatricula;
        }
        remolqueMatricula = texto(QStringLiteral("REMOLQUEMATRICULA"));
        return std::pair{QList<QWidget*>{vehiculo, camion}, QList<QWidget*>{remolque, remolqueMatricula}};
    };
    auto comision = [&](const QString& campo) {
        auto* ed = dinero(campo, 2);
        ed->setEnabled(false);
        return ed;
    };
    auto lugares = [&](Rejilla& g, const QString& carga, const QString& descarga) {
        pobCarga = texto(QStringLiteral("POBCARGA"));
        pobDescarga = texto(QStringLiteral("POBDESCARGA"));
        fila(g, carga, {fechaHora(QStringLiteral("FECHAESTIMADACARGA")), pobCarga});
        fila(g, descarga, {fechaHora(QStringLiteral("FECHAESTIMADAENTREGA")), pobDescarga});
    };
    auto mercancias = [&](Rejilla& g, bool metros) {
        mercancia = texto(QStringLiteral("MERCANCIADESCRIPCION"));
        peso = dinero(QStringLiteral("MERCANCIAPESO"), qMax(0, e.EmpresaUnidadPesoDecimales));
        QList<QWidget*> ws{numero(QStringLiteral("BULTOSNUM")), et(QStringLiteral("Peso:")), peso, et(QStringLiteral("Volumen:")),
                           dinero(QStringLiteral("MERCANCIAVOLUMEN"), 4)};
        if (metros) ws << et(QStringLiteral("Metros:")) << dinero(QStringLiteral("MERCANCIAMETROS"), 2);
        fila(g, QStringLiteral("Bultos:"), ws);
        fila(g, QStringLiteral("Mercancía:"), {mercancia});
    };
    const QStringList ladoComun{"CODTRANSPORTISTA", "VEHICULOADMISIONCODIGO", "VEHICULOMATRICULA", "REMOLQUEMATRICULA", "REMOLQUE"};

    if (clase == 1) {
        Rejilla cli = grupo(izquierda, QStringLiteral("Datos del cliente"));
        clienteGrupo(cli, QStringLiteral("Orden cliente:"), false);
        Rejilla tr = grupo(izquierda, QStringLiteral("Datos del transportista"));
        fila(tr, QStringLiteral("Transportista:"), {nuevoTransportista(), btnFichaTransportista});
        fila(tr, QStringLiteral("Conductor:"), {nuevoConductor(), btnFichaConductor});
        const auto [camion, rem] = placas(false);
        fila(tr, QStringLiteral("Vehículo:"), camion);
        fila(tr, QStringLiteral("Remolque:"), rem);
        fila(tr, QStringLiteral("Comisión transportista:"), {comision(QStringLiteral("COMISIONTRANSPORTISTA"))});
        fila(tr, QStringLiteral("Comisión del conductor:"), {comision(QStringLiteral("COMISIONCONDUCTOR"))});
        fila(tr, QStringLiteral("Calcular comisiones con"), {marca(QStringLiteral("USARDESCUENTOENTRANSPORTISTA"), QStringLiteral("Dto.")),
                                                             marca(QStringLiteral("USARDESCUENTOENCONDUCTOR"), QStringLiteral("Dto."))});
        Rejilla tp = grupo(derecha, QStringLiteral("Datos del transporte"));
        fila(tp, QStringLiteral("Fecha:"), {fechaHora(QStringLiteral("FECHAESTIMADACARGA"))});
        pobCarga = texto(QStringLiteral("POBCARGA"));
        pobDescarga = texto(QStringLiteral("POBDESCARGA"));
        fila(tp, QStringLiteral("Carga/Descarga:"), {pobCarga, pobDescarga});
        fila(tp, QStringLiteral("Entréguese:"), {texto(QStringLiteral("ENTREGUESE"))});
        fila(tp, QStringLiteral("Admítase:"), {texto(QStringLiteral("ADMITASE"))});
        contenedor = texto(QStringLiteral("CONTENEDOR"));
        fila(tp, QStringLiteral("Contenedor:"), {contenedor, et(QStringLiteral("Tipo:")), tipoContenedor()});
        peso = dinero(QStringLiteral("MERCANCIAPESO"), qMax(0, e.EmpresaUnidadPesoDecimales));
        fila(tp, QStringLiteral("Kg.:"), {peso, et(QStringLiteral("Precinto:")), texto(QStringLiteral("PRECINTO"))});
        fila(tp, QStringLiteral("Observaciones:"), {memo(QStringLiteral("OBSERVACIONESGENERALES"), 2048)});
        ladoTransportista_ = ladoComun + QStringList{"CODCONDUCTOR"};
        bloqueoCliente_ = {"CODCLIENTE", "CLIENTEDELEGACION", "ORDERCLIENTE"};
        bloqueoTransportista_ = ladoTransportista_;
        bloqueoComun_ = {"USARDESCUENTOENTRANSPORTISTA", "USARDESCUENTOENCONDUCTOR", "FECHAESTIMADACARGA", "POBCARGA", "POBDESCARGA",
                         "CONTENEDOR", "CONTENEDORTIPO", "ADMITASE", "ENTREGUESE", "MERCANCIAPESO", "PRECINTO"};
    } else if (clase == 2) {
        Rejilla gen = grupo(izquierda, QString());
        fila(gen, QStringLiteral("Movimiento:"), {movimientos(), et(QStringLiteral("Delegación:")), delegacion()});
        fila(gen, QStringLiteral("Procedencia:"), {procedencia(), et(QStringLiteral("Intermediario:")), intermediario()});
        Rejilla cli = grupo(izquierda, QStringLiteral("Cliente"));
        clienteGrupo(cli, QStringLiteral("Ref.:"), true);
        contactoCliente(cli);
        Rejilla tr = grupo(izquierda, QStringLiteral("Transportista"));
        fila(tr, QStringLiteral("Transportista:"), {nuevoTransportista(), btnFichaTransportista, nuevoVarios(QStringLiteral("Varios"))});
        fila(tr, QStringLiteral("Importe trans.:"), {comision(QStringLiteral("COMISIONTRANSPORTISTA")),
                                                     marca(QStringLiteral("USARDESCUENTOENTRANSPORTISTA"), QStringLiteral("Dto."))});
        contactoTransportista(tr);
        fila(tr, QStringLiteral("Conductor:"), {nuevoConductor(), btnFichaConductor});
        fila(tr, QStringLiteral("Importe cond.:"), {comision(QStringLiteral("COMISIONCONDUCTOR")),
                                                    marca(QStringLiteral("USARDESCUENTOENCONDUCTOR"), QStringLiteral("Dto."))});
        Rejilla tp = grupo(derecha, QStringLiteral("Datos del transporte"));
        const auto [camion, rem] = placas(true);
        fila(tp, QStringLiteral("Camión"), camion);
        fila(tp, QStringLiteral("Remolque"), rem);
        contenedor = texto(QStringLiteral("CONTENEDOR"));
        auto* item = numero(QStringLiteral("CONTENEDORITEMNUMBER"));
        item->setReadOnly(true);
        fila(tp, QStringLiteral("Contenedor"), {contenedor, item});
        fila(tp, QStringLiteral("Tipo de contenedor"), {tipoContenedor()});
        fila(tp, QStringLiteral("Precintos entrega/admisión"), {texto(QStringLiteral("PRECINTO")), texto(QStringLiteral("PRECINTOADMISION"))});
        for (const bool adm : {false, true}) {
            const QString campo = adm ? QStringLiteral("ADMITASE") : QStringLiteral("ENTREGUESE");
            auto* boton = new QPushButton(QStringLiteral("..."), contenido);
            boton->setObjectName(QStringLiteral("btn") + campo);
            boton->setMaximumWidth(30);
            connect(boton, &QPushButton::clicked, this, [this, adm] { EntregueseAdmitase(adm); });
            auto* pin = texto(adm ? QStringLiteral("OALOCATORCODE") : QStringLiteral("OELOCATORCODE"));
            pin->setReadOnly(!e.EmpresaViajePinLocatorEditable);
            fila(tp, adm ? QStringLiteral("Admítase:") : QStringLiteral("Entréguese:"), {texto(campo), boton, pin});
        }
        lugares(tp, QStringLiteral("Carga:"), QStringLiteral("Descarga:"));
        fila(tp, QStringLiteral("Ref. carga:"), {memo(QStringLiteral("REFERENCIACARGA"), 0)});
        fila(tp, QStringLiteral("Buque:"), {texto(QStringLiteral("BUQUE")), et(QStringLiteral("Destino:")), texto(QStringLiteral("BUQUEDESTINO")),
                                            et(QStringLiteral("Escala:")), texto(QStringLiteral("NUMEROESCALA"))});
        fila(tp, QStringLiteral("Transitario:"), {texto(QStringLiteral("TRANSITARIOANO")), numero(QStringLiteral("TRANSITARIOCODIGO")),
                                                  et(QStringLiteral("Booking:")), texto(QStringLiteral("BOOKING"))});
        fila(tp, QStringLiteral("Naviera:"), {tabla(QStringLiteral("NAVIERA"),
                                                    QStringLiteral("SELECT CODIGO, NOMBRE FROM NAVIERAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                                                    QStringLiteral("NOMBRE")),
                                              et(QStringLiteral("Ref. prov.:")), texto(QStringLiteral("CONTAINERPROVIDERREFERENCE"))});
        fila(tp, QStringLiteral("B/L:"), {texto(QStringLiteral("BLNUMBER")), et(QStringLiteral("Bultos:")), numero(QStringLiteral("BULTOSNUM"))});
        mercancia = texto(QStringLiteral("MERCANCIADESCRIPCION"));
        fila(tp, QStringLiteral("Mercancia:"), {mercancia, et(QStringLiteral("Volumen:")), dinero(QStringLiteral("MERCANCIAVOLUMEN"), 4)});
        const int dp = qMax(0, e.EmpresaUnidadPesoDecimales);
        peso = dinero(QStringLiteral("MERCANCIAPESO"), dp);
        fila(tp, QStringLiteral("Carga:"), {peso, et(QStringLiteral("Tara:")), dinero(QStringLiteral("PESOCONTENEDORTARA"), dp),
                                            et(QStringLiteral("Bruto:")), dinero(QStringLiteral("PESOCONTENEDORTOTAL"), dp),
                                            et(QStringLiteral("Peso total:")), dinero(QStringLiteral("PESOCONJUNTO"), dp)});
        fila(tp, QStringLiteral("Temp.:"), {numero(QStringLiteral("TEMPERATURAMAXIMO")), et(QStringLiteral("ºC")),
                                            marca(QStringLiteral("ISLSP"), QStringLiteral("LSP")),
                                            marca(QStringLiteral("TRANSPORTECEDIDO"), QStringLiteral("Cedido")),
                                            marca(QStringLiteral("ENGANCHE"), QStringLiteral("Enganche")),
                                            marca(QStringLiteral("CUBACONTENEDOR"), QStringLiteral("Cuba"), QStringLiteral("CUBA"),
                                                  QStringLiteral("CONTENEDOR"))});
        ladoTransportista_ = ladoComun + QStringList{"CODCONDUCTOR"};
        bloqueoCliente_ = {"CODCLIENTE", "CLIENTEDELEGACION", "ORDERCLIENTE", "ORDER2CLIENTE"};
        bloqueoTransportista_ = {"CODTRANSPORTISTA", "CODCONDUCTOR", "VEHICULOMATRICULA", "VEHICULOADMISIONCODIGO", "REMOLQUEMATRICULA",
                                 "REMOLQUE"};
        bloqueoComun_ = {"USARDESCUENTOENTRANSPORTISTA", "USARDESCUENTOENCONDUCTOR", "FECHAESTIMADACARGA", "FECHAESTIMADAENTREGA",
                         "CONTENEDOR", "CONTENEDORTIPO", "PRECINTO", "PRECINTOADMISION", "REFERENCIACARGA", "ADMITASE", "ENTREGUESE",
                         "POBCARGA", "POBDESCARGA", "BOOKING", "MOVIMIENTOTIPO", "NAVIERA", "BULTOSNUM", "TRANSPORTECEDIDO",
                         "CUBACONTENEDOR", "ISLSP", "ENGANCHE", "TEMPERATURAMAXIMO", "MERCANCIADESCRIPCION", "PESOCONJUNTO",
                         "PESOCONTENEDORTOTAL", "PESOCONTENEDORTARA", "MERCANCIAPESO", "MERCANCIAVOLUMEN", "BLNUMBER", "BUQUEDESTINO",
                         "BUQUE", "NUMEROESCALA"};
    } else if (clase == 3) {
        Rejilla cli = grupo(izquierda, QStringLiteral("Datos del cliente"));
        clienteGrupo(cli, QStringLiteral("Ref.:"), true);
        Rejilla gen = grupo(izquierda, QString());
        fila(gen, QStringLiteral("Movimiento:"), {movimientos()});
        fila(gen, QStringLiteral("Delegación:"), {delegacion(), et(QStringLiteral("Ruta:")), ruta()});
        fila(gen, QStringLiteral("Procedencia:"), {procedencia(), et(QStringLiteral("Intermediario:")), intermediario()});
        Rejilla tr = grupo(izquierda, QStringLiteral("Datos del transportista"));
        fila(tr, QStringLiteral("Transportista:"), {nuevoTransportista(), btnFichaTransportista, nuevoVarios(QStringLiteral("Varios"))});
        fila(tr, QStringLiteral("Conductor:"), {nuevoConductor(), btnFichaConductor});
        fila(tr, QStringLiteral("Importe trans.:"), {comision(QStringLiteral("COMISIONTRANSPORTISTA")),
                                                     marca(QStringLiteral("USARDESCUENTOENTRANSPORTISTA"), QStringLiteral("Dto.")),
                                                     et(QStringLiteral("Importe cond.:")), comision(QStringLiteral("COMISIONCONDUCTOR")),
                                                     marca(QStringLiteral("USARDESCUENTOENCONDUCTOR"), QStringLiteral("Dto."))});
        Rejilla tp = grupo(derecha, QStringLiteral("Datos del transporte"));
        fila(tp, QStringLiteral("Tipo:"), {tipoVehiculo()});
        const auto [camion, rem] = placas(false);
        fila(tp, QStringLiteral("Matrículas:"), camion + rem);
        lugares(tp, QStringLiteral("Recogida:"), QStringLiteral("Entrega:"));
        Rejilla merc = panel(tp);
        panelMercancia = merc.caja;
        mercancias(merc, true);
        Rejilla ext = panel(tp);
        panelExtendido = ext.caja;
        fila(ext, QStringLiteral("Temp.:"), {numero(QStringLiteral("TEMPERATURAMAXIMO")), et(QStringLiteral("ºC")), et(QStringLiteral("Palets:")),
                                             numero(QStringLiteral("PALETS")), marca(QStringLiteral("INTERCAMBIOPALETS"), QStringLiteral("Intercambio"))});
        Rejilla km = panel(tp);
        panelKilometros = km.caja;
        auto* etiquetaFin = et(QStringLiteral("Fin:"));
        fila(km, QStringLiteral("Km. inicio:"), {numero(QStringLiteral("KMINICIO")), etiquetaFin, numero(QStringLiteral("KMFIN")),
                                                 et(QStringLiteral("Vacío:")), numero(QStringLiteral("KMVACIO"))});
        if (!e.EmpresaViajeKmInicioFin) {
            etiquetaFin->setText(QStringLiteral("Km.:"));
            etiquetas_.insert(QStringLiteral("KMFIN"), QStringLiteral("Km.:"));
        }
        {
            Rejilla obs = panel(tp);
            panelObservaciones = obs.caja;
            fila(obs, QStringLiteral("Observaciones:"), {memo(QStringLiteral("OBSERVACIONESGENERALES"), 2048)});
            // 3: no goods; 5: remarks; 3 and 4: no remarks.
            panelMercancia->setVisible(modo != 3);
            panelObservaciones->setVisible(modo == 5);
        }
        panelExtendido->setVisible(e.EmpresaViajeDatosMercanciaExtendidos);
        panelKilometros->setVisible(e.EmpresaViajeKilometrajeVehiculos);
        ladoTransportista_ = ladoComun + QStringList{"VEHICULOTIPO", "CODCONDUCTOR", "KMINICIO", "KMFIN", "KMVACIO"};
        bloqueoCliente_ = {"CODCLIENTE", "CLIENTEDELEGACION", "ORDERCLIENTE", "ORDER2CLIENTE"};
        bloqueoTransportista_ = {"CODTRANSPORTISTA", "CODCONDUCTOR", "VEHICULOMATRICULA", "VEHICULOADMISIONCODIGO", "REMOLQUEMATRICULA",
                                 "REMOLQUE"};
        bloqueoComun_ = {"USARDESCUENTOENTRANSPORTISTA", "USARDESCUENTOENCONDUCTOR", "FECHAESTIMADACARGA", "FECHAESTIMADAENTREGA",
                         "POBCARGA", "POBDESCARGA", "MOVIMIENTOTIPO", "BULTOSNUM", "TEMPERATURAMAXIMO", "MERCANCIADESCRIPCION",
                         "MERCANCIAPESO", "MERCANCIAVOLUMEN", "INTERCAMBIOPALETS", "KMINICIO", "KMFIN", "KMVACIO"};
    } else if (clase == 6) {
        if (!dm.EmpCargaDescarga().isOpen() || !dm.EmpDescarga().isOpen()) dm.RefrescarEmpresasDeCarga();
        Rejilla cli = grupo(izquierda, QStringLiteral("Datos del cliente"));
        clienteGrupo(cli, QStringLiteral("Ref.:"), true);
        Rejilla gen = grupo(izquierda, QString());
        // The route, or in its place the internal reference under the company's name for it.
        const QString refInterna = e.EmpresaViajeDescRefInterna.trimmed().isEmpty() ? QStringLiteral("Ref. interna")
                                                                                     : e.EmpresaViajeDescRefInterna.trimmed();
        fila(gen, QStringLiteral("Ruta:"), {ruta()});
        fila(gen, refInterna + QStringLiteral(":"), {texto(QStringLiteral("REFERENCIAINTERNA"))});
        fila(gen, QStringLiteral("Delegación:"), {delegacion()});
        fila(gen, QStringLiteral("Procedencia:"), {procedencia(), et(QStringLiteral("Intermediario:")), intermediario()});
        Rejilla tr = grupo(izquierda, QStringLiteral("Datos del transportista"));
        fila(tr, QStringLiteral("Transportista:"), {nuevoTransportista(), btnFichaTransportista, nuevoVarios(QStringLiteral("Varios"))});
        fila(tr, QStringLiteral("Conductor:"), {nuevoConductor(), btnFichaConductor});
        auto* tipoHoras = new QComboBox(contenido);
        tipoHoras->addItem(QString(), QVariant());
        for (const auto& [t, n] : {std::pair{"NORMAL", 1}, std::pair{"EXTRA", 2}, std::pair{"FESTIVO", 3}})
            tipoHoras->addItem(QString::fromLatin1(t), n);
        campos.bind(tipoHoras, QStringLiteral("TIPOHORAS"));
        registra(tipoHoras, QStringLiteral("TIPOHORAS"));
        fila(tr, QStringLiteral("Horas:"), {dinero(QStringLiteral("HORASCONDUCTOR"), 2), tipoHoras});
        auto dietas = std::make_unique<db::RecordSet>();
        dietas->setSelectSql(QStringLiteral("SELECT TIPODIETA FROM DIETASTIPOS WHERE EMPRESA = :EMPRESA ORDER BY TIPODIETA"));
        dietas->setParam(QStringLiteral("EMPRESA"), empresa);
        dietas->open(dm.Sesion().Conexion());
        fila(tr, QStringLiteral("Dietas:"), {lista(QStringLiteral("DIETASTIPO"), *dietas, QStringLiteral("TIPODIETA")),
                                             dinero(QStringLiteral("DIETASIMPORTE"), 2)});
        fila(tr, QStringLiteral("Dietas 2:"), {lista(QStringLiteral("DIETASTIPO2"), *dietas, QStringLiteral("TIPODIETA")),
                                               dinero(QStringLiteral("DIETASIMPORTE2"), 2)});
        listas_.push_back(std::move(dietas));
        fila(tr, QStringLiteral("Importe trans.:"), {comision(QStringLiteral("COMISIONTRANSPORTISTA")),
                                                     marca(QStringLiteral("USARDESCUENTOENTRANSPORTISTA"), QStringLiteral("Dto."))});
        fila(tr, QStringLiteral("Importe cond.:"), {comision(QStringLiteral("COMISIONCONDUCTOR")),
                                                    marca(QStringLiteral("USARDESCUENTOENCONDUCTOR"), QStringLiteral("Dto."))});
        const auto [camion, rem] = placas(false);
        fila(tr, QStringLiteral("Matrículas:"), camion + rem);
        Rejilla tp = grupo(izquierda, QStringLiteral("Datos del transporte"));
        Rejilla merc = panel(tp);
        panelMercancia = merc.caja;
        mercancia = texto(QStringLiteral("MERCANCIADESCRIPCION"));
        peso = dinero(QStringLiteral("MERCANCIAPESO"), qMax(0, e.EmpresaUnidadPesoDecimales));
        fila(merc, QStringLiteral("Bultos:"), {numero(QStringLiteral("BULTOSNUM")), et(QStringLiteral("Peso:")), peso,
                                               et(QStringLiteral("Volumen:")), dinero(QStringLiteral("MERCANCIAVOLUMEN"), 4)});
        fila(merc, QStringLiteral("Mercancía:"), {mercancia});
        Rejilla ext = panel(tp);
        panelExtendido = ext.caja;
        fila(ext, QStringLiteral("Temp.:"), {numero(QStringLiteral("TEMPERATURAMAXIMO")), et(QStringLiteral("ºC")),
                                             marca(QStringLiteral("INTERCAMBIOPALETS"), QStringLiteral("Intercambio palets"))});
        auto* obs = new QTabWidget(contenido);
        obs->setObjectName(QStringLiteral("pgcObservaciones"));
        obs->addTab(memo(QStringLiteral("OBSERVACIONESGENERALES"), 2048), QStringLiteral("Internas"));
        obs->addTab(memo(QStringLiteral("OBSERVACIONESTRANSPORTISTA"), 2048), QStringLiteral("Transportista"));
        etiquetas_.insert(QStringLiteral("OBSERVACIONESGENERALES"), QStringLiteral("Internas"));
        etiquetas_.insert(QStringLiteral("OBSERVACIONESTRANSPORTISTA"), QStringLiteral("Transportista"));
        obs->setMaximumHeight(120);
        tp.g->addWidget(obs, tp.filas++, 0, 1, 2);
        Rejilla km = panel(tp);
        panelKilometros = km.caja;
        auto* etiquetaFin = et(QStringLiteral("F.:"));
        fila(km, QStringLiteral("Km.:"), {numero(QStringLiteral("KMINICIO")), etiquetaFin, numero(QStringLiteral("KMFIN")),
                                          et(QStringLiteral("V.:")), numero(QStringLiteral("KMVACIO"))});
        if (!e.EmpresaViajeKmInicioFin) {
            etiquetaFin->setText(QStringLiteral("Km.:"));
            etiquetas_.insert(QStringLiteral("KMFIN"), QStringLiteral("Km.:"));
        }
        panelExtendido->setVisible(e.EmpresaViajeDatosMercanciaExtendidos);
        panelKilometros->setVisible(e.EmpresaViajeKilometrajeVehiculos);
        zonaParadas = new QGroupBox(QStringLiteral("Paradas"), contenido);
        new QVBoxLayout(zonaParadas);
        izquierda->addWidget(zonaParadas, 1);

        // The loading and unloading places.
        auto provincias = std::make_unique<db::RecordSet>();
        provincias->setSelectSql(QStringLiteral("SELECT DISTINCT PROVINCIA FROM PROVINCIAS WHERE PROVINCIA IS NOT NULL ORDER BY 1"));
        provincias->open(dm.Sesion().Conexion());
        auto paises = [&](const QString& campo) {
            auto r = std::make_unique<db::RecordSet>();
            r->setSelectSql(QStringLiteral("SELECT TRIM(CODIGO) AS CODIGO, NOMBRE FROM PAISES ORDER BY NOMBRE"));
            r->open(dm.Sesion().Conexion());
            auto* c = new QComboBox(contenido);
            c->addItem(QString(), QVariant());
            for (int i = 0; i < r->rowCount(); ++i) {
                r->moveTo(i);
                c->addItem(r->asString(QStringLiteral("NOMBRE")), r->asString(QStringLiteral("CODIGO")));
            }
            listas_.push_back(std::move(r));
            campos.bind(c, campo);
            registra(c, campo);
            return c;
        };
        auto* lugaresFila = new QHBoxLayout;
        derecha->addLayout(lugaresFila);
        for (const bool descarga : {false, true}) {
            const QString p = descarga ? QStringLiteral("DESTINO") : QStringLiteral("ORIGEN");
            auto* caja = new QGroupBox(descarga ? QStringLiteral("Descarga:") : QStringLiteral("Carga:"), contenido);
            caja->setObjectName(descarga ? QStringLiteral("pnlDescarga") : QStringLiteral("pnlCarga"));
            auto* g = new QGridLayout(caja);
            g->setColumnStretch(1, 1);
            lugaresFila->addWidget(caja, 1);
            Rejilla r{caja, g};
            if (!descarga) {
                auto* tarifica = marca(QStringLiteral("TARIFACPORIGEN"), QStringLiteral("Tarificar por C. P. origen"));
                auto* soloCliente = new QCheckBox(QStringLiteral("Ver solo lugares de carga del cliente"), contenido);
                soloCliente->setObjectName(QStringLiteral("chkVerSoloCliente"));
                connect(soloCliente, &QCheckBox::clicked, this, [this](bool si) { dm_->ActualizaParamEmpresaCarga(si); });
                controles_.insert(QStringLiteral("VERSOLOCLIENTE"), soloCliente);
                fila(r, QString(), {tarifica, soloCliente});
            }
            const QString persona = descarga ? QStringLiteral("CONSIGNATARIO") : QStringLiteral("REMITENTE");
            auto* quien = busca(persona, dm.Clientes(), QStringLiteral("NOMBRE"));
            connect(quien, &widgets::TVelEditComboButton::ButtonClick, this, [this, persona] { BuscaCliente(persona); });
            auto* fichaQuien = ficha(QStringLiteral("btnFicha") + persona, [this, persona] { AbreFichaCliente(persona); });
            auto* nuevoQuien = new QPushButton(QStringLiteral("+"), contenido);
            nuevoQuien->setObjectName(QStringLiteral("btnNuevo") + persona);
            nuevoQuien->setToolTip(QStringLiteral("Nueva ficha de cliente"));
            nuevoQuien->setMaximumWidth(30);
            connect(nuevoQuien, &QPushButton::clicked, this, [this, descarga] { NuevoClienteLugar(descarga); });
            fila(r, descarga ? QStringLiteral("Consignatario:") : QStringLiteral("Remitente:"), {quien, fichaQuien, nuevoQuien});
            quien->setVisible(e.EmpresaViajeLineaRemitente);
            fichaQuien->setVisible(e.EmpresaViajeLineaRemitente);
            nuevoQuien->setVisible(e.EmpresaViajeLineaRemitente);
            if (QLabel* l = etiquetaDe.value(persona)) l->setVisible(e.EmpresaViajeLineaRemitente);
            db::RecordSet& empresas = descarga ? dm.EmpDescarga() : dm.EmpCargaDescarga();
            db::RecordSet& localidades = descarga ? dm.EmpDescargaLocalidades() : dm.EmpCargaDescargaLocalidades();
            db::RecordSet& direcciones = descarga ? dm.EmpDescargaDirecciones() : dm.EmpCargaDescargaDirecciones();
            auto* nombre = lista(p + QStringLiteral("EMPRESANOMBRE"), empresas, QStringLiteral("NOMBRE"));
            (descarga ? destinoEmpresa : origenEmpresa) = nombre->lineEdit();
            auto* nuevaEmpresa = new QPushButton(QStringLiteral("+"), contenido);
            nuevaEmpresa->setObjectName(descarga ? QStringLiteral("btnNuevaEmpresaDescarga") : QStringLiteral("btnNuevaEmpresaCarga"));
            nuevaEmpresa->setToolTip(QStringLiteral("Añadir un registro de empresa de carga/descarga"));
            nuevaEmpresa->setMaximumWidth(30);
            connect(nuevaEmpresa, &QPushButton::clicked, this, [this, descarga] { NuevaEmpresaLugar(descarga); });
            auto* copia = new QPushButton(QStringLiteral("Cliente"), contenido);
            copia->setObjectName(descarga ? QStringLiteral("btnCopiarClienteDescarga") : QStringLiteral("btnCopiarClienteCarga"));
            copia->setToolTip(descarga ? QStringLiteral("Copiar los datos del cliente como lugar de descarga")
                                       : QStringLiteral("Copiar los datos del cliente como lugar de carga"));
            copia->setMaximumWidth(60);
            connect(copia, &QPushButton::clicked, this, [this, descarga] { CopiaClienteLugar(descarga); });
            fila(r, QStringLiteral("Empresa:"), {nombre, nuevaEmpresa, copia});
            fila(r, QStringLiteral("NIF/CIF:"), {texto(p + QStringLiteral("EMPRESANIF"))});
            fila(r, QStringLiteral("Delegación:"), {lista(p + QStringLiteral("EMPRESADELEGACION"), localidades, QStringLiteral("DELEGACION"))});
            fila(r, QStringLiteral("Dirección:"), {lista(p + QStringLiteral("EMPRESADIRECCION"), direcciones, QStringLiteral("DIRECOMPPOL"))});
            fila(r, QStringLiteral("Teléfono:"), {lista(p + QStringLiteral("EMPRESATELEFONO"), direcciones, QStringLiteral("TELEFONO"))});
            fila(r, QStringLiteral("C. P.:"), {texto(p + QStringLiteral("CODIGOPOSTAL"))});
            const QString pob = descarga ? QStringLiteral("POBDESCARGA") : QStringLiteral("POBCARGA");
            auto* localidad = lista(pob, localidades, QStringLiteral("DELEGACION"));
            (descarga ? pobDescarga : pobCarga) = localidad->lineEdit();
            fila(r, QStringLiteral("Localidad:"), {localidad});
            fila(r, QStringLiteral("Provincia:"), {lista(p + QStringLiteral("PROVINCIA"), *provincias, QStringLiteral("PROVINCIA"))});
            fila(r, QStringLiteral("País:"), {paises(p + QStringLiteral("PAISCODIGO"))});
            fila(r, QStringLiteral("Fecha y hora:"),
                 {fechaHora(descarga ? QStringLiteral("FECHAESTIMADAENTREGA") : QStringLiteral("FECHAESTIMADACARGA"))});
            fila(r, QStringLiteral("Horario:"), {texto(p + QStringLiteral("HORARIO"))});
            if (descarga) fila(r, QStringLiteral("Ref. desc. cliente:"), {texto(QStringLiteral("REFERENCIAENTREGA"))});
            else fila(r, QStringLiteral("Ref. carga cliente:"), {memo(QStringLiteral("REFERENCIACARGA"), 0)});
        }
        listas_.push_back(std::move(provincias));
        ladoTransportista_ = ladoComun + QStringList{"CODCONDUCTOR", "KMINICIO", "KMFIN", "KMVACIO"};
        bloqueoCliente_ = {"CODCLIENTE", "CLIENTEDELEGACION", "ORDERCLIENTE", "ORDER2CLIENTE"};
        bloqueoTransportista_ = {"CODTRANSPORTISTA", "CODCONDUCTOR", "VEHICULOMATRICULA", "VEHICULOADMISIONCODIGO", "REMOLQUEMATRICULA",
                                 "REMOLQUE"};
        bloqueoComun_ = {"USARDESCUENTOENTRANSPORTISTA", "USARDESCUENTOENCONDUCTOR", "FECHAESTIMADACARGA", "FECHAESTIMADAENTREGA",
                         "REFERENCIACARGA", "REMITENTE", "CONSIGNATARIO", "ORIGENEMPRESANOMBRE", "ORIGENEMPRESANIF",
                         "ORIGENEMPRESADELEGACION", "ORIGENEMPRESADIRECCION", "ORIGENCODIGOPOSTAL", "POBCARGA", "ORIGENPROVINCIA",
                         "ORIGENEMPRESATELEFONO", "ORIGENHORARIO", "VERSOLOCLIENTE", "BULTOSNUM", "MERCANCIADESCRIPCION",
                         "TEMPERATURAMAXIMO", "MERCANCIAPESO", "MERCANCIAVOLUMEN", "INTERCAMBIOPALETS", "DESTINOEMPRESANOMBRE",
                         "DESTINOEMPRESANIF", "DESTINOEMPRESADELEGACION", "DESTINOEMPRESADIRECCION", "DESTINOCODIGOPOSTAL",
                         "POBDESCARGA", "DESTINOPROVINCIA", "DESTINOEMPRESATELEFONO", "DESTINOHORARIO", "REFERENCIAENTREGA", "KMINICIO",
                         "KMFIN", "KMVACIO"};
    } else if (clase == 7) {
        Rejilla cli = grupo(izquierda, QStringLiteral("Cliente"));
        clienteGrupo(cli, QStringLiteral("Ref.:"), false);
        contactoCliente(cli);
        Rejilla tr = grupo(izquierda, QStringLiteral("Transportista"));
        fila(tr, QStringLiteral("Transportista:"), {nuevoTransportista(), btnFichaTransportista});
        fila(tr, QString(), {nuevoVarios(QStringLiteral("Varios transportistas"))});
        fila(tr, QStringLiteral("Importe trans.:"), {comision(QStringLiteral("COMISIONTRANSPORTISTA"))});
        contactoTransportista(tr);
        Rejilla tp = grupo(derecha, QStringLiteral("Datos del transporte"));
        const auto [camion, rem] = placas(false);
        fila(tp, QStringLiteral("Matrículas:"), camion + rem);
        fila(tp, QStringLiteral("Tipo:"), {tipoVehiculo()});
        lugares(tp, QStringLiteral("Recogida:"), QStringLiteral("Entrega:"));
        mercancias(tp, true);
        fila(tp, QString(), {marca(QStringLiteral("MERCANCIAADR"), QStringLiteral("ADR")),
                             marca(QStringLiteral("INTERCAMBIOPALETS"), QStringLiteral("Intercambio palets"))});
        fila(tp, QStringLiteral("Observaciones internas:"), {memo(QStringLiteral("OBSERVACIONESGENERALES"), 2048)});
        fila(tp, QStringLiteral("Observaciones para el transportista:"), {memo(QStringLiteral("OBSERVACIONESTRANSPORTISTA"), 2048)});
        ladoTransportista_ = ladoComun + QStringList{"VEHICULOTIPO", "TRANSCONTACTO", "TRANSCONTACTOEMAIL"};
        bloqueoCliente_ = {"CODCLIENTE", "CLIENTEDELEGACION", "ORDERCLIENTE", "ORDER2CLIENTE"};
        bloqueoTransportista_ = {"CODTRANSPORTISTA", "VEHICULOMATRICULA", "VEHICULOADMISIONCODIGO", "REMOLQUEMATRICULA", "REMOLQUE"};
        bloqueoComun_ = {"FECHAESTIMADACARGA", "FECHAESTIMADAENTREGA", "POBCARGA", "POBDESCARGA", "BULTOSNUM", "MERCANCIADESCRIPCION",
                         "MERCANCIAPESO", "MERCANCIAVOLUMEN", "MERCANCIAMETROS", "MERCANCIAADR", "INTERCAMBIOPALETS"};
    } else if (clase == 8) {
        Rejilla gen = grupo(izquierda, QString());
        fila(gen, QStringLiteral("Delegación:"), {delegacion()});
        fila(gen, QStringLiteral("Procedencia:"), {procedencia(), et(QStringLiteral("Intermediario:")), intermediario()});
        Rejilla cli = grupo(izquierda, QStringLiteral("Cliente"));
        clienteGrupo(cli, QStringLiteral("Ref.:"), true);
        Rejilla tr = grupo(izquierda, QStringLiteral("Transportista"));
        fila(tr, QStringLiteral("Transportista:"), {nuevoTransportista(), btnFichaTransportista});
        const auto [camion, rem] = placas(false);
        fila(tr, QStringLiteral("Matrículas:"), camion + rem);
        fila(tr, QStringLiteral("Imp.:"), {comision(QStringLiteral("COMISIONTRANSPORTISTA"))});
        Rejilla tp = grupo(derecha, QStringLiteral("Transporte"));
        fila(tp, QStringLiteral("Fecha recogida:"), {fechaHora(QStringLiteral("FECHAESTIMADACARGA")), et(QStringLiteral("Fecha entrega:")),
                                                     fechaHora(QStringLiteral("FECHAESTIMADAENTREGA"))});
        mercancias(tp, true);
        fila(tp, QStringLiteral("Observaciones:"), {memo(QStringLiteral("OBSERVACIONESGENERALES"), 2048)});
        ladoTransportista_ = ladoComun;
        bloqueoCliente_ = {"CODCLIENTE", "CLIENTEDELEGACION", "ORDERCLIENTE", "ORDER2CLIENTE"};
        bloqueoTransportista_ = ladoComun;
        bloqueoComun_ = {"FECHAESTIMADACARGA", "FECHAESTIMADAENTREGA", "BULTOSNUM", "MERCANCIADESCRIPCION", "MERCANCIAPESO",
                         "MERCANCIAVOLUMEN"};
    }
    izquierda->addStretch();
    derecha->addStretch();

    // Company settings.
    auto muestra = [&](const QString& campo, bool si) {
        for (QWidget* w : controles_.values(campo)) w->setVisible(si);
        if (QLabel* l = etiquetaDe.value(campo); l && l->text() != QLatin1String("Cliente:")) l->setVisible(si);
    };
    auto apaga = [&](const QString& campo) {
        for (QWidget* w : controles_.values(campo)) w->setEnabled(false);
    };
    muestra(QStringLiteral("VEHICULOMATRICULA"), e.EmpresaViajeMatriculaTexto);
    muestra(QStringLiteral("VEHICULOADMISIONCODIGO"), !e.EmpresaViajeMatriculaTexto);
    muestra(QStringLiteral("REMOLQUEMATRICULA"), e.EmpresaViajeRemolqueTexto);
    muestra(QStringLiteral("REMOLQUE"), !e.EmpresaViajeRemolqueTexto);
    // The plates share their row's caption: it stays.
    for (const char* c : {"VEHICULOMATRICULA", "VEHICULOADMISIONCODIGO", "REMOLQUEMATRICULA", "REMOLQUE"})
        if (QLabel* l = etiquetaDe.value(QString::fromLatin1(c))) l->setVisible(true);
    muestra(QStringLiteral("CLIENTEDELEGACION"), e.EmpresaViajeDelegacionCliente);
    muestra(QStringLiteral("ORDER2CLIENTE"), e.EmpresaViajeUsarOrder2Cliente && clase != 7 && clase != 1);
    if (e.EmpresaViajeGenerarInfoCD && clase != 6) {
        QStringList derivados{"FECHAESTIMADACARGA", "POBCARGA", "POBDESCARGA"};
        if (clase == 8) derivados = {"FECHAESTIMADACARGA", "FECHAESTIMADAENTREGA"};
        else if (clase != 1) derivados << QStringLiteral("FECHAESTIMADAENTREGA");
        for (const QString& c : derivados) apaga(c);
    }
    if (clase == 6) {
        // The route or, in its place, the internal reference.
        muestra(QStringLiteral("RUTA"), e.EmpresaViajeRutas);
        muestra(QStringLiteral("REFERENCIAINTERNA"), !e.EmpresaViajeRutas);
        if (e.EmpresaViajeGenerarInfoCD)
            for (const char* c : {"ORIGENEMPRESANOMBRE", "ORIGENEMPRESANIF", "ORIGENEMPRESADELEGACION", "ORIGENEMPRESADIRECCION",
                                  "ORIGENEMPRESATELEFONO", "ORIGENCODIGOPOSTAL", "POBCARGA", "ORIGENPROVINCIA", "ORIGENPAISCODIGO",
                                  "ORIGENHORARIO", "FECHAESTIMADACARGA", "REFERENCIACARGA", "DESTINOEMPRESANOMBRE", "DESTINOEMPRESANIF",
                                  "DESTINOEMPRESADELEGACION", "DESTINOEMPRESADIRECCION", "DESTINOEMPRESATELEFONO", "DESTINOCODIGOPOSTAL",
                                  "POBDESCARGA", "DESTINOPROVINCIA", "DESTINOPAISCODIGO", "DESTINOHORARIO", "FECHAESTIMADAENTREGA",
                                  "REFERENCIAENTREGA"})
                apaga(QString::fromLatin1(c));
    }
    if (clase == 3 || clase == 6) {
        muestra(QStringLiteral("KMVACIO"), e.EmpresaViajeKmVacio);
        muestra(QStringLiteral("KMINICIO"), e.EmpresaViajeKmInicioFin);
        if (!e.EmpresaViajeKmInicioFin)
            if (QLabel* l = etiquetaDe.value(QStringLiteral("KMINICIO"))) l->setVisible(false);
        muestra(QStringLiteral("PROCEDENCIA"), e.EmpresaViajeProcedenciaIntermediario);
        muestra(QStringLiteral("INTERMEDIARIO"), e.EmpresaViajeProcedenciaIntermediario);
        if (clase == 3) muestra(QStringLiteral("RUTA"), e.EmpresaViajeRutas);
    }
    if (varios) connect(varios, &QCheckBox::clicked, this, [this] { variosCambiado(); });

    // Container numbers are upper case as typed.
    if (contenedor)
        connect(contenedor, &QLineEdit::textEdited, this, [this](const QString& t) {
            const int p = contenedor->cursorPosition();
            contenedor->setText(t.toUpper());
            contenedor->setCursorPosition(p);
        });
}

TFrameViajeModo::~TFrameViajeModo() = default;

QWidget* TFrameViajeModo::Control(const QString& campo) const
{
    const QList<QWidget*> ws = Controles(campo);
    return ws.isEmpty() ? nullptr : ws.last();
}

QList<QWidget*> TFrameViajeModo::Controles(const QString& campo) const { return controles_.values(campo.toUpper()); }

QString TFrameViajeModo::Etiqueta(const QString& campo) const { return etiquetas_.value(campo.toUpper()); }

void TFrameViajeModo::ControlPermitirCambioFacturado(bool permitirFac, bool permitirFacRec)
{
    auto apaga = [this](const QStringList& lista) {
        for (const QString& c : lista)
            for (QWidget* w : controles_.values(c)) w->setEnabled(false);
    };
    if (!permitirFac) apaga(bloqueoCliente_);
    if (!permitirFacRec) {
        apaga(bloqueoTransportista_);
        if (varios && varios->isChecked()) varios->setEnabled(false);
    }
    if (!permitirFac || !permitirFacRec) apaga(bloqueoComun_);
}

void TFrameViajeModo::ControlTransportistasVarios(bool varios_, bool grupaje, bool permitirFac, bool permitirFacRec)
{
    // An invoiced trip keeps the lock.
    if (!permitirFac || !permitirFacRec) return;
    if (varios) varios->setEnabled(!grupaje);
    // Several carriers keep carrier, vehicles and driver per line; a groupage fixes them.
    const bool cabecera = !varios_ && !grupaje;
    for (const QString& c : ladoTransportista_)
        for (QWidget* w : controles_.values(c)) w->setEnabled(cabecera);
}

void TFrameViajeModo::variosCambiado()
{
    db::RecordSet& v = dm_->Viajes();
    if (!v.isOpen() || v.isEmpty()) return;
    const bool permiso = PermisoCambioFacturado(dm_->Sesion());
    const bool fac = vacio(v, QStringLiteral("FACTURAS")) || permiso;
    const bool facRec = vacio(v, QStringLiteral("FACTURASRECIBIDAS")) || permiso;
    ControlTransportistasVarios(v.asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1, dm_->HayGrupaje(), fac, facRec);
}

bool TFrameViajeModo::eventFilter(QObject* o, QEvent* ev)
{
    if (ev->type() == QEvent::KeyPress)
        if (auto* c = qobject_cast<QComboBox*>(o); c && c->isEnabled()) {
            const int k = static_cast<QKeyEvent*>(ev)->key();
            const bool ignora = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Delete || k == Qt::Key_Tab ||
                                k == Qt::Key_Backtab || k == Qt::Key_Escape || k == Qt::Key_Shift || k == Qt::Key_Control ||
                                k == Qt::Key_Alt || k == Qt::Key_Meta;
            if (!ignora && !c->view()->isVisible()) c->showPopup();
        }
    return QWidget::eventFilter(o, ev);
}

namespace {

// The trip in edit for a value the frame writes itself.
db::RecordSet& viajeEnEdicion(TDMViajes& dm, widgets::FieldBinder& campos)
{
    campos.store();
    db::RecordSet& v = dm.Viajes();
    if (v.state() == db::RecordSet::State::Browse) v.edit();
    return v;
}

// Writes a code chosen in a search into the frame's lookup of that column.
void ponCodigo(QWidget* control, int codigo)
{
    if (auto* l = qobject_cast<widgets::TVelEditComboButton*>(control)) {
        l->SetValue(QString::number(codigo));
        l->UpdateRecord();
    }
}

} // namespace

bool TFrameViajeModo::AbreFichaCliente(const QString& campo)
{
    db::RecordSet& v = dm_->Viajes();
    campos_->store();
    if (!v.isOpen() || v.isEmpty() || v.isNull(campo)) return false;
    const int codigo = int(v.asInt(campo));
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmCliente"))) {
        // Mode 6 opens it modally only when none is open; the others bring it forward.
        if (Modo != 6) widgets::bringToFront(abierta);
        return false;
    }
    if (Modo == 6) {
        masterdata::TfrmCliente f(dm_->Sesion(), nullptr, this);
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        f.ModificaCliente(codigo, true);
        return true;
    }
    auto* f = new masterdata::TfrmCliente(dm_->Sesion());
    if (!f->ModificaCliente(codigo, false)) {
        delete f;
        return false;
    }
    return true;
}

bool TFrameViajeModo::AbreFichaTransportista()
{
    db::RecordSet& v = dm_->Viajes();
    campos_->store();
    if (!v.isOpen() || v.isEmpty() || v.isNull(QStringLiteral("CODTRANSPORTISTA"))) return false;
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmTransportista"))) {
        widgets::bringToFront(abierta);
        MensajeInformacion(QStringLiteral("Ya tenía abierta una ficha de ") + QStringLiteral("transportista") +
                               QStringLiteral(", que es la mostrada."),
                           true);
        return false;
    }
    // The window owns its module: it is freed after the window's editors.
    auto* modulo = new masterdata::TDMTransportistas(dm_->Sesion());
    auto* f = new masterdata::TfrmTransportista(dm_->Sesion(), *modulo);
    modulo->setParent(f);
    if (!f->Modifica(int(v.asInt(QStringLiteral("CODTRANSPORTISTA"))))) {
        delete f;
        return false;
    }
    return true;
}

bool TFrameViajeModo::AbreFichaConductor()
{
    db::RecordSet& v = dm_->Viajes();
    campos_->store();
    if (!v.isOpen() || v.isEmpty() || v.isNull(QStringLiteral("CODCONDUCTOR"))) return false;
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmConductor"))) {
        widgets::bringToFront(abierta);
        return false;
    }
    auto* modulo = new masterdata::TDMConductores(dm_->Sesion());
    auto* f = new masterdata::TfrmConductor(dm_->Sesion(), *modulo);
    modulo->setParent(f);
    if (!f->Modifica(int(v.asInt(QStringLiteral("CODCONDUCTOR"))))) {
        delete f;
        return false;
    }
    return true;
}

bool TFrameViajeModo::BuscaCliente(const QString& campo)
{
    masterdata::TDMClientes modulo(dm_->Sesion());
    masterdata::TfrmClienteBusqueda d(modulo, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    ponCodigo(Control(campo), d.Codigo);
    return true;
}

bool TFrameViajeModo::BuscaTransportista()
{
    masterdata::TDMTransportistas modulo(dm_->Sesion());
    masterdata::TfrmTransportistasBusqueda d(modulo, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    ponCodigo(transportista, d.Codigo);
    return true;
}

bool TFrameViajeModo::BuscaConductor()
{
    masterdata::TDMConductores modulo(dm_->Sesion());
    masterdata::TfrmConductoresBusqueda d(modulo, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    ponCodigo(conductor, d.Codigo);
    return true;
}

bool TFrameViajeModo::CopiaClienteLugar(bool descarga)
{
    if (!dm_->Viajes().isOpen() || dm_->Viajes().isEmpty()) return false;
    db::RecordSet& v = viajeEnEdicion(*dm_, *campos_);
    const QString p = descarga ? QStringLiteral("DESTINO") : QStringLiteral("ORIGEN");
    const QString pob = descarga ? QStringLiteral("POBDESCARGA") : QStringLiteral("POBCARGA");
    if (!v.asString(p + QStringLiteral("EMPRESANOMBRE")).isEmpty() || !v.asString(pob).isEmpty()) {
        const QString pregunta = descarga ? QStringLiteral("¿Desea sobreescribir los datos de la descarga por los del cliente?")
                                          : QStringLiteral("¿Desea sobreescribir los datos de la carga por los del cliente?");
        if (!MensajePregunta(pregunta, 2, true)) return false;
    }
    db::RecordSet& c = dm_->ClienteDirCarga();
    dm_->AbreClienteDirCarga(v.isNull(QStringLiteral("CODCLIENTE")) ? 0 : int(v.asInt(QStringLiteral("CODCLIENTE"))));
    const bool hay = !c.isEmpty();
    auto de = [&](const QString& campo) { return hay ? c.value(campo) : QVariant(); };
    const QList<std::pair<QString, QString>> copias = {
        {QStringLiteral("EMPRESANOMBRE"), QStringLiteral("NOMBRE")},   {QStringLiteral("EMPRESANIF"), QStringLiteral("NIF")},
        {QStringLiteral("EMPRESATIPOVIA"), QStringLiteral("TIPOVIA")}, {QStringLiteral("EMPRESANUMERO"), QStringLiteral("NUMERO")},
        {QStringLiteral("EMPRESAPUERTA"), QStringLiteral("PUERTA")},   {QStringLiteral("EMPRESAESCALERA"), QStringLiteral("ESCALERA")},
        {QStringLiteral("EMPRESADIRECCION"), QStringLiteral("DIRECCIONPOSTAL")},
        {QStringLiteral("CODIGOPOSTAL"), QStringLiteral("CODPOSTAL")}, {QStringLiteral("PROVINCIA"), QStringLiteral("PROVINCIA")},
        {QStringLiteral("PAISCODIGO"), QStringLiteral("PAISCODIGO")},  {QStringLiteral("EMPRESATELEFONO"), QStringLiteral("TELEFONO")}};
    for (const auto& [destino, origen] : copias) v.setValue(p + destino, de(origen));
    v.setValue(pob, de(QStringLiteral("LOCALIDAD")));
    v.setValue(p + QStringLiteral("EMPRESADELEGACION"), QVariant());
    v.setValue(p + QStringLiteral("HORARIO"), QVariant());
    c.close();
    return true;
}

int TFrameViajeModo::NuevaEmpresaLugar(bool descarga)
{
    if (!dm_->Viajes().isOpen() || dm_->Viajes().isEmpty()) return 0;
    campos_->store();
    const QString campo = descarga ? QStringLiteral("DESTINOEMPRESANOMBRE") : QStringLiteral("ORIGENEMPRESANOMBRE");
    masterdata::TfrmEmpCargaDescarga f(dm_->Sesion(), nullptr, this);
    f.muestra = [this](QDialog& d) { return ejecuta(d); };
    const int codigo = f.Nuevo(true, dm_->Viajes().asString(campo));
    if (codigo <= 0) return 0;
    dm_->RefrescarEmpresasDeCarga();
    db::RecordSet& v = viajeEnEdicion(*dm_, *campos_);
    v.setValue(campo, f.ResNombre);
    return codigo;
}

bool TFrameViajeModo::NuevoClienteLugar(bool descarga)
{
    if (!dm_->Viajes().isOpen() || dm_->Viajes().isEmpty()) return false;
    if (widgets::openWindow(QStringLiteral("frmCliente"))) return false;
    campos_->store();
    masterdata::TfrmCliente f(dm_->Sesion(), nullptr, this);
    f.setAttribute(Qt::WA_DeleteOnClose, false);
    if (!f.NuevoCliente(true) || f.ResCodigo <= 0) return false;
    dm_->RefrescarClientes();
    ponCodigo(Control(descarga ? QStringLiteral("CONSIGNATARIO") : QStringLiteral("REMITENTE")), f.ResCodigo);
    return true;
}

void TFrameViajeModo::EntregueseAdmitase(bool admitase)
{
    db::RecordSet& v = dm_->Viajes();
    if (!v.isOpen() || v.isEmpty()) return;
    campos_->store();
    const QString titulo = admitase ? QStringLiteral("Admítase") : QStringLiteral("Entréguese");
    const QString prefijo = admitase ? QStringLiteral("ADMITASE") : QStringLiteral("ENTREGUESE");
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmViajeEntregueseAdmitaseInfo"));
    d.setWindowTitle(titulo);
    auto* f = new QFormLayout(&d);
    widgets::FieldBinder b(&v, &d);
    for (const auto& [etiqueta, sufijo] : {std::pair{titulo + QStringLiteral(":"), QString()}, std::pair{QStringLiteral("NIF:"), QStringLiteral("NIF")},
                                           std::pair{QStringLiteral("Dirección:"), QStringLiteral("DIRECCION")},
                                           std::pair{QStringLiteral("Población:"), QStringLiteral("POBLACION")}}) {
        auto* ed = new QLineEdit(&d);
        ed->setObjectName(prefijo + sufijo);
        const int i = v.fieldIndex(prefijo + sufijo);
        if (i >= 0 && v.fieldDef(i).size > 0) ed->setMaxLength(v.fieldDef(i).size);
        f->addRow(etiqueta, ed);
        b.bind(ed, prefijo + sufijo);
    }
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), &d);
    aceptar->setDefault(true);
    f->addRow(QString(), aceptar);
    connect(aceptar, &QPushButton::clicked, &d, [&d, &b] {
        if (b.store()) d.accept();
    });
    b.load();
    ejecuta(d);
    b.store();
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
    fecha = new widgets::DateBox(this);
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
    verificacion = new widgets::DateBox(this);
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
            ed->setObjectName(campo);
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

    preparaPuerto();

    // The trip's audit log.
    registroPagina_ = new QWidget;
    registroPagina_->setObjectName(QStringLiteral("tsRegistro"));
    auto* lReg = new QVBoxLayout(registroPagina_);
    auto* barraReg = new QHBoxLayout;
    btnRefrescarRegistro = new QPushButton(QStringLiteral("Refrescar"), registroPagina_);
    btnExportarRegistro = new QPushButton(QStringLiteral("Exportar"), registroPagina_);
    filtrarFecha = new QCheckBox(QStringLiteral("Filtrar fecha de"), registroPagina_);
    registroDesde = new widgets::DateBox(reloj::hoy().addDays(-30), registroPagina_);
    registroHasta = new widgets::DateBox(reloj::hoy(), registroPagina_);
    for (QDateEdit* d : {registroDesde, registroHasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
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
        sumas->addWidget(l, fila % 7, (fila / 7) * 2);
        sumas->addWidget(ed, fila % 7, (fila / 7) * 2 + 1);
        etiquetasSumas_.insert(ed->objectName(), l);
        ++fila;
    }
    etiquetaImpuesto = etiquetasSumas_.value(QStringLiteral("IVATOTAL"));
    etiquetaImpuesto->setObjectName(QStringLiteral("lblTotalImpuesto"));
    totalImpuesto = findChild<QLineEdit*>(QStringLiteral("IVATOTAL"));
    beneficio = findChild<QLineEdit*>(QStringLiteral("MARGEN"));
    total = findChild<QLineEdit*>(QStringLiteral("TOTAL"));
    // Expenses and incidents totals only where the company records them.
    for (const auto& [campo, ver] : {std::pair{"IMPORTEGASTOS", sesion.Empresa().EmpresaViajeGastos},
                                     std::pair{"IMPORTEINCIDENCIAS", sesion.Empresa().EmpresaViajeIncidencias}}) {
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

bool TfrmViajes::NuevoValenciaport(int id)
{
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
    fields().load();
    refrescaTotales();
    marcaObservaciones();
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
    columnas(lineas_, ColumnasLineasViaje(sesion_->Empresa(), tituloTipoIva_));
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
    for (QWidget* w : tiposIncremento) w->setEnabled(fac);
    for (QWidget* w : incrementosTransportista) w->setEnabled(facRec);
}

void TfrmViajes::refrescaTotales()
{
    db::RecordSet& v = dm_.Viajes();
    if (!v.isOpen() || v.isEmpty()) return;
    codigo->setText(QStringLiteral("%1/%2").arg(v.asInt(QStringLiteral("ANO"))).arg(v.asInt(QStringLiteral("CODIGO"))));
    // The read-only totals follow the module's figures as they change.
    for (QLineEdit* ed : cifras_)
        if (v.fieldIndex(ed->objectName()) >= 0)
            ed->setText(FormateaImporte(v.asCurrency(ed->objectName()), 2));
    totalImpuesto->setText(FormateaImporte(v.asCurrency(campoImpuesto_), 2));
    facturasRecibidas->setToolTip(v.asString(QStringLiteral("FACRECSEGUNPROV")));
    usuarioNombre->setText(nombreUsuario(usuarios_, v.value(QStringLiteral("USUARIO"))));
}

void TfrmViajes::RefrescaRegistro()
{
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

void TfrmViajes::storeAll()
{
    fields().store();
    widgets::updateLookups(this);
}

bool TfrmViajes::AnadirLinea()
{
    storeAll();
    // A company that values by branch needs the trip's branch before any line.
    if (sesion_->Empresa().EmpresaViajeDelegacionObligatoria && dm_.Viajes().asInt(QStringLiteral("DELEGACION")) <= 0) {
        MensajeAviso(QStringLiteral("No se puede valorar un transporte sin delegación especificada."), true);
        return false;
    }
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
    storeAll();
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
    storeAll();
    dm_.EliminaLinea();
    refrescaTotales();
    return true;
}

bool TfrmViajes::AnadirParada()
{
    storeAll();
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
    storeAll();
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
    storeAll();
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
    storeAll();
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
    storeAll();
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
    storeAll();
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
    storeAll();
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
    guardaPuerto();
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

// ---------------------------------------------------------------- Portic

bool TfrmViajes::NuevoPortic(int porticId)
{
    if (!Nuevo()) return false;
    PorticID = porticId;
    return true;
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

bool ViajeEnEdicion()
{
    auto* abierta = qobject_cast<TfrmViajes*>(widgets::openWindow(kVentana));
    if (!abierta) return false;
    const db::RecordSet& v = abierta->Modulo().Viajes();
    return v.isOpen() && (v.state() != db::RecordSet::State::Browse || v.pendingCount() > 0);
}

void InstalaVentanaViaje()
{
    widgets::registerOpener(kNuevoViaje, []() -> QWidget* { return AbreViaje(nullptr, 0, 0); });
    InstalaVentanasListaViajes();
}

} // namespace trips
