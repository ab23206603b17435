/*
 * Runs the invoicing of trips: a dialog lists the trips that still have lines without an invoice,
 * and the selected ones become new invoices or go on an invoice being edited. Consultar turns the
 * filter boxes into one SQL statement and opens it in the record set behind the grid; seleccion
 * reads the chosen rows back as trip ids, which Facturar or Anadir pass with the options to the
 * invoicing functions. Add mode starts with AnadirViajeFactura, which must be called before the
 * dialog is shown. The free functions at the end open the window, show the invoices made and hook
 * both into the rest of the program.
 */
#include "sales/ui/FacturacionViajes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/FacturaCampos.h"
#include "sales/ui/FacturasPrincipal.h"
#include "sales/ui/VentanaFactura.h"
#include "trips/ui/AccionesListaViajes.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace sales {

namespace {

// Ties a column alias of kSelect to its caption. The campo text must match the alias exactly,
// because the constructor finds the grid column through fieldIndex(campo). Captions hold accented
// letters and are read as UTF-8, the field names as Latin-1.
struct Columna {
    const char* campo;
    const char* titulo;
    bool visible;
};

// The list's columns in order, their captions and whether the grid shows them as designed.
const Columna kColumnas[] = {
    {"EMPRESA", "Empresa", false},
    {"ANO", "Año", true},
    {"CODVIAJE", "Código", true},
    {"CODCLIENTE", "Cod. cliente", true},
    {"BASEIMPONIBLE", "Base imp.", true},
    {"IVATOTAL", "IVA", true},
    {"TOTAL", "Total", true},
    {"FECHAESTIMADACARGA", "Carga", true},
    {"FECHAESTIMADAENTREGA", "Entrega", false},
    {"RAZONSOCIAL", "Razón social", false},
    {"NOMBRE", "Cliente", true},
    {"ESTADO", "Cód. estado", false},
    {"CLAVE", "Clave", false},
    {"POBCARGA", "Población origen", true},
    {"POBDESCARGA", "Población destino", true},
    {"HORASCONDUCTOR", "Horas", true},
    {"OBSERVACIONESGENERALES", "Observaciones", false},
    {"OBSERVACIONESTRANSPORTISTA", "Observaciones del transportista", false},
    {"ORDERCLIENTE", "Ref. cliente", true},
    {"ORDER2CLIENTE", "Ref. cliente 2ª", false},
    {"CLIENTEDELEGACION", "Delegación cli.", true},
    {"BLNUMBER", "Bill of Lading", false},
    {"REFERENCIAINTERNA", "Ref. interna", false},
    {"ORIGENEMPRESANOMBRE", "Empresa origen", false},
    {"DESTINOEMPRESANOMBRE", "Empresa destino", false},
    {"KILOMETROS", "Km.", true},
    {"MERCANCIAPESO", "Peso", true},
    {"INCIDENCIASCUENTA", "Nº incidencias", false},
    {"INCIDENCIASPDTES", "Nº incidencias pdtes.", false},
    {"TRANSCODIGO", "Cód. trans.", false},
    {"TRANSNOMBRE", "Transportista", false},
    {"VEHICMATRICULA", "Vehículo", false},
    {"REMOLQUEMATRICULA", "Remolque", true},
    {"CONTENEDOR", "Contenedor", false},
    {"EMPRESASCARGADESCARGA", "Empresas C/D", false},
    {"CLIOBSERVACIONES", "Observaciones cli.", false},
    {"CLIOBSERVACIONESADMIN", "Observaciones admin. cli.", false},
    {"PENDIENTE", "Pendiente", false},
    {"MERCANCIADESCRIPCION", "Mercancía", false},
    {"DELEGACIONNOMBRE", "Delegación", false},
    {"DOCUMENTACIONDEVUELTA", "Doc. devuelta", true},
    {"FECHADEVOLUCIONDOCUMENTACION", "Devolución doc.", false},
    {"TRANSPESTADONOMBRE", "Estado", true},
};

// One row per trip with at least one line still to invoice (of the concept type, when one is
// chosen); the counted columns cover all the trip's lines and incidents.
const char* kSelect =
    "SELECT V.EMPRESA, V.ANO, V.CODIGO AS CODVIAJE, V.CODCLIENTE, V.BASEIMPONIBLE, V.IVATOTAL, V.TOTAL, "
    "V.FECHAESTIMADACARGA, V.FECHAESTIMADAENTREGA, C.RAZONSOCIAL, C.NOMBRE, V.ESTADO, V.CLAVE, V.POBCARGA, V.POBDESCARGA, "
    "V.HORASCONDUCTOR, V.OBSERVACIONESGENERALES, V.OBSERVACIONESTRANSPORTISTA, V.ORDERCLIENTE, V.ORDER2CLIENTE, "
    "V.CLIENTEDELEGACION, V.BLNUMBER, V.REFERENCIAINTERNA, V.ORIGENEMPRESANOMBRE, V.DESTINOEMPRESANOMBRE, V.KILOMETROS, "
    "V.MERCANCIAPESO, "
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I WHERE I.EMPRESA = V.EMPRESA AND I.VIAJEANO = V.ANO AND I.VIAJECODIGO = V.CODIGO) "
    "AS INCIDENCIASCUENTA, "
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I WHERE I.EMPRESA = V.EMPRESA AND I.VIAJEANO = V.ANO AND I.VIAJECODIGO = V.CODIGO "
    "AND COALESCE(I.RESUELTA, 0) = 0) AS INCIDENCIASPDTES, "
    // A trip of one carrier names its own carrier and plates; one of several, those of its lines
    // still to invoice (a typed plate before the vehicle's).
    "IIF(COALESCE(V.TRANSPORTISTASVARIOS, 0) = 0, CAST(V.CODTRANSPORTISTA AS VARCHAR(250)), "
    "(SELECT CAST(LEFT(LIST(DISTINCT L.TRANSPORTISTA, ', '), 250) AS VARCHAR(250)) FROM VIAJESLINEAS L "
    "WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NULL %TL%)) AS TRANSCODIGO, "
    "IIF(COALESCE(V.TRANSPORTISTASVARIOS, 0) = 0, CAST(TR.NOMBRE AS VARCHAR(250)), "
    "(SELECT CAST(LEFT(LIST(DISTINCT T2.NOMBRE, ', '), 250) AS VARCHAR(250)) FROM VIAJESLINEAS L "
    "JOIN TRANSPORTISTAS T2 ON T2.EMPRESA = L.EMPRESA AND T2.CODIGO = L.TRANSPORTISTA "
    "WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NULL %TL%)) AS TRANSNOMBRE, "
    "IIF(COALESCE(V.TRANSPORTISTASVARIOS, 0) = 0, CAST(COALESCE(NULLIF(TRIM(V.VEHICULOMATRICULA), ''), VE.MATRICULA) AS VARCHAR(250)), "
    "(SELECT CAST(LEFT(LIST(DISTINCT COALESCE(NULLIF(TRIM(L.VEHICULOMATRICULA), ''), V2.MATRICULA), ', '), 250) AS VARCHAR(250)) "
    "FROM VIAJESLINEAS L LEFT JOIN VEHICULOS V2 ON V2.EMPRESA = L.EMPRESA AND V2.CODIGO = L.VEHICULO "
    "WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NULL %TL%)) AS VEHICMATRICULA, "
    "IIF(COALESCE(V.TRANSPORTISTASVARIOS, 0) = 0, CAST(COALESCE(NULLIF(TRIM(V.REMOLQUEMATRICULA), ''), RE.MATRICULA) AS VARCHAR(250)), "
    "(SELECT CAST(LEFT(LIST(DISTINCT COALESCE(NULLIF(TRIM(L.REMOLQUEMATRICULA), ''), R2.MATRICULA), ', '), 250) AS VARCHAR(250)) "
    "FROM VIAJESLINEAS L LEFT JOIN VEHICULOS R2 ON R2.EMPRESA = L.EMPRESA AND R2.CODIGO = L.REMOLQUE "
    "WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NULL %TL%)) AS REMOLQUEMATRICULA, "
    "V.CONTENEDOR, "
    "(SELECT CAST(LEFT(LIST(DISTINCT L.NOMBREEMPCARGADESCARGA, ', '), 250) AS VARCHAR(250)) FROM VIAJESLINEAS L "
    "WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS EMPRESASCARGADESCARGA, "
    "CAST(LEFT(C.OBSERVACIONES, 2048) AS VARCHAR(2048)) AS CLIOBSERVACIONES, "
    "CAST(LEFT(C.OBSERVACIONESADMIN, 2048) AS VARCHAR(2048)) AS CLIOBSERVACIONESADMIN, "
    "(SELECT SUM(COALESCE(L2.TOTALIMPORTE, 0) + COALESCE(L2.TOTALINCREMENTOESPECIAL1, 0) + COALESCE(L2.TOTALINCREMENTOESPECIAL2, 0)) "
    "FROM VIAJESLINEAS L2 WHERE L2.EMPRESA = V.EMPRESA AND L2.ANO = V.ANO AND L2.CODVIAJE = V.CODIGO AND L2.FACTURANUMERO IS NULL) "
    "AS PENDIENTE, "
    "V.MERCANCIADESCRIPCION, D.DELEGACIONESNOMBRE AS DELEGACIONNOMBRE, V.DOCUMENTACIONDEVUELTA, V.FECHADEVOLUCIONDOCUMENTACION, "
    "T.NOMBRE AS TRANSPESTADONOMBRE "
    "FROM VIAJES V "
    "LEFT JOIN CLIENTES C ON C.EMPRESA = :CE AND C.CODIGO = V.CODCLIENTE "
    "LEFT JOIN TRANSPORTISTAS TR ON TR.EMPRESA = V.EMPRESA AND TR.CODIGO = V.CODTRANSPORTISTA "
    "LEFT JOIN VEHICULOS VE ON VE.EMPRESA = V.EMPRESA AND VE.CODIGO = V.VEHICULOADMISIONCODIGO "
    "LEFT JOIN VEHICULOS RE ON RE.EMPRESA = V.EMPRESA AND RE.CODIGO = V.REMOLQUE "
    "LEFT JOIN DELEGACIONES D ON D.EMPRESA = :CE AND D.CODIGO = V.DELEGACION "
    "LEFT JOIN TRANSPESTADO T ON T.CODIGO = V.ESTADO "
    "WHERE V.EMPRESA = :E AND EXISTS (SELECT 1 FROM VIAJESLINEAS VL WHERE VL.EMPRESA = V.EMPRESA AND VL.ANO = V.ANO "
    "AND VL.CODVIAJE = V.CODIGO AND VL.FACTURANUMERO IS NULL %TV%";

// The list's statement; with a parameter name, only the lines of that concept type count.
QString sentenciaLista(const QString& parametroConcepto)
{
    // kSelect ends inside the parenthesis of its EXISTS, so a caller must append ")" before any
    // further condition. The marker %TL% stands in the four subqueries for carriers and plates,
    // %TV% in that EXISTS. PENDIENTE has no marker: it adds up all the uninvoiced lines of the
    // trip even when a concept type is chosen.
    QString sql = QString::fromLatin1(kSelect);
    const auto filtro = [&](const char* alias) {
        // With the parameter name "TC" and alias "L" this gives " AND L.TIPOCONCEPTO LIKE :TC";
        // with an empty name the marker just disappears. The same parameter name is used at every
        // marker, so the caller sets one value for all of them.
        return parametroConcepto.isEmpty() ? QString()
                                           : QStringLiteral(" AND %1.TIPOCONCEPTO LIKE :").arg(QLatin1String(alias)) + parametroConcepto;
    };
    sql.replace(QStringLiteral("%TL%"), filtro("L"));
    sql.replace(QStringLiteral("%TV%"), filtro("VL"));
    return sql;
}

// A null result means that nothing is chosen. The filters, the options and the concept type check
// all rely on this to tell "no choice" from a real code.
QVariant elegido(const QComboBox* c)
{
    return c->currentIndex() < 0 ? QVariant() : c->currentData();
}

// Selects the entry whose stored code equals the value. A null value, or a code that is not in the
// list, leaves the box without a selection, since findData then returns -1.
void elige(QComboBox* c, const QVariant& v)
{
    c->setCurrentIndex(v.isValid() && !v.isNull() ? c->findData(v) : -1);
}

} // namespace

// This name is both the object name of the dialog and the key under which its opener is
// registered, so the two stay equal by coming from here.
QString NombreVentanaFacturarViajes()
{
    return QStringLiteral("frmFacturarViajes");
}

// The body builds the layout, fills the lists, opens an empty result to set up the grid, sets the
// starting values and connects the signals last. Because of that order the starting values trigger
// no slot, and ActivaBotones is called by hand at the end.
TfrmFacturarViajes::TfrmFacturarViajes(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), cliente(new QLineEdit(this)), nombreCliente(new QLabel(this)), estado(new QComboBox(this)),
      clave(new QLineEdit(this)), cliDelegacion(new QComboBox(this)), delegacionPropia(new QComboBox(this)),
      etiquetaTipoConcepto(new QLabel(QStringLiteral("Tipo concepto:"), this)), tipoConcepto(new QComboBox(this)),
      porFecha(new QCheckBox(QStringLiteral("Fecha de"), this)), tipoFecha(new QComboBox(this)), desde(new widgets::DateBox(this)),
      hasta(new widgets::DateBox(this)), sinIncidencias(new QCheckBox(QStringLiteral("Sin incidencias pendientes"), this)),
      consultar(new QPushButton(QStringLiteral("Consultar"), this)), opciones(new QGroupBox(QStringLiteral("Opciones"), this)),
      etiquetaModo(new QLabel(QStringLiteral("Modo de facturación:"), this)), modo(new QComboBox(this)), detalle(new QComboBox(this)),
      conceptoUnico(new QCheckBox(QStringLiteral("Unificar líneas por tipo de IVA con un único concepto \"Servicios ofrecidos\""), this)),
      ordenRejilla(new QCheckBox(QStringLiteral("Crear las líneas de factura según el orden de la rejilla"), this)),
      nuevasFacturas(new QGroupBox(QStringLiteral("Datos de las nuevas facturas"), this)),
      fecha(new widgets::DateBox(QDate(), this)), vencimiento(new widgets::DateBox(QDate(), this)), formaPago(new QComboBox(this)),
      cuenta(new QComboBox(this)), direccionEnvio(new QComboBox(this)), proximaFactura(new QLabel(this)),
      rejilla(new widgets::GridView(this)), progreso(new QLabel(this)),
      seleccionarTodo(new QPushButton(QStringLiteral("Sel. todos"), this)), facturar(new QPushButton(QStringLiteral("&Facturar"), this)),
      anadir(new QPushButton(QStringLiteral("&Añadir"), this)), terminar(new QPushButton(QStringLiteral("&Terminar"), this)),
      sesion_(sesion)
{
    setObjectName(NombreVentanaFacturarViajes());
    setWindowTitle(QStringLiteral("Facturar viajes"));
    const TAjustesEmpresa& e = sesion.Empresa();
    // This transaction serves only the grid's record set and is started further down, just before
    // the first open. The small lookups in lista use transactions of their own.
    transaccion_ = std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});

    // Filters.
    auto* filtros = new QGroupBox(QStringLiteral("Filtros"), this);
    auto* gf = new QGridLayout(filtros);
    cliente->setObjectName(QStringLiteral("dbedtCliente"));
    cliente->setMaximumWidth(90);
    auto* filaCliente = new QHBoxLayout;
    filaCliente->addWidget(cliente);
    filaCliente->addWidget(nombreCliente, 1);
    gf->addWidget(new QLabel(QStringLiteral("Cliente:"), filtros), 0, 0);
    gf->addLayout(filaCliente, 0, 1, 1, 3);
    gf->addWidget(new QLabel(QStringLiteral("Delegación cli.:"), filtros), 1, 0);
    gf->addWidget(cliDelegacion, 1, 1);
    gf->addWidget(new QLabel(QStringLiteral("Delegación:"), filtros), 1, 2);
    gf->addWidget(delegacionPropia, 1, 3);
    gf->addWidget(new QLabel(QStringLiteral("Estado:"), filtros), 2, 0);
    gf->addWidget(estado, 2, 1);
    gf->addWidget(new QLabel(QStringLiteral("Clave:"), filtros), 2, 2);
    gf->addWidget(clave, 2, 3);
    gf->addWidget(etiquetaTipoConcepto, 3, 0);
    gf->addWidget(tipoConcepto, 3, 1);
    gf->addWidget(sinIncidencias, 3, 2, 1, 2);
    auto* filaFechas = new QHBoxLayout;
    filaFechas->addWidget(porFecha);
    filaFechas->addWidget(tipoFecha);
    filaFechas->addWidget(new QLabel(QStringLiteral("desde"), filtros));
    filaFechas->addWidget(desde);
    filaFechas->addWidget(new QLabel(QStringLiteral("hasta"), filtros));
    filaFechas->addWidget(hasta);
    filaFechas->addStretch();
    filaFechas->addWidget(consultar);
    gf->addLayout(filaFechas, 4, 0, 1, 4);
    tipoFecha->addItems({QStringLiteral("Carga"), QStringLiteral("Entrega")});
    for (QDateEdit* d : {desde, hasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }

    // Options and the data of the new invoices.
    auto* go = new QGridLayout(opciones);
    modo->addItems({QStringLiteral("Todo en una factura"), QStringLiteral("Una factura por viaje")});
    detalle->addItems({QStringLiteral("Simple"), QStringLiteral("Detallado")});
    go->addWidget(etiquetaModo, 0, 0);
    go->addWidget(modo, 0, 1);
    go->addWidget(new QLabel(QStringLiteral("Concepto de las líneas:"), opciones), 1, 0);
    go->addWidget(detalle, 1, 1);
    go->addWidget(conceptoUnico, 2, 0, 1, 2);
    go->addWidget(ordenRejilla, 3, 0, 1, 2);
    auto* gn = new QGridLayout(nuevasFacturas);
    // Empty must be allowed before the box is cleared. An empty due date reaches the options as
    // the box's empty value; an empty invoice date makes the preview of the next code fall back to
    // today's year.
    vencimiento->setAllowEmpty(true);
    vencimiento->clear();
    fecha->setAllowEmpty(true);
    gn->addWidget(new QLabel(QStringLiteral("Fecha:"), nuevasFacturas), 0, 0);
    gn->addWidget(fecha, 0, 1);
    gn->addWidget(new QLabel(QStringLiteral("Vencimiento:"), nuevasFacturas), 0, 2);
    gn->addWidget(vencimiento, 0, 3);
    gn->addWidget(new QLabel(QStringLiteral("Forma de pago:"), nuevasFacturas), 1, 0);
    gn->addWidget(formaPago, 1, 1, 1, 3);
    gn->addWidget(new QLabel(QStringLiteral("Cuenta:"), nuevasFacturas), 2, 0);
    gn->addWidget(cuenta, 2, 1, 1, 3);
    gn->addWidget(new QLabel(QStringLiteral("Dir. envío:"), nuevasFacturas), 3, 0);
    gn->addWidget(direccionEnvio, 3, 1, 1, 3);
    auto* filaProxima = new QHBoxLayout;
    filaProxima->addWidget(new QLabel(QStringLiteral("Próxima factura:"), this));
    QFont negrita = proximaFactura->font();
    negrita.setBold(true);
    proximaFactura->setFont(negrita);
    proximaFactura->setObjectName(QStringLiteral("lblProximaFactura"));
    filaProxima->addWidget(proximaFactura, 1);
    go->addLayout(filaProxima, 4, 0, 1, 2);

    auto* botones = new QVBoxLayout;
    for (QPushButton* b : {facturar, anadir, seleccionarTodo, terminar}) botones->addWidget(b);
    botones->addStretch();
    // The window starts in the mode for new invoices. AnadirViajeFactura later swaps the two
    // buttons.
    anadir->hide();
    facturar->setObjectName(QStringLiteral("btnAceptar"));
    anadir->setObjectName(QStringLiteral("btnAceptarDesdeFacturas"));

    auto* arriba = new QHBoxLayout;
    arriba->addWidget(filtros, 2);
    arriba->addWidget(opciones, 1);
    arriba->addWidget(nuevasFacturas, 1);
    arriba->addLayout(botones);
    progreso->setAlignment(Qt::AlignCenter);
    progreso->setObjectName(QStringLiteral("lblProgreso"));
    QFont grande = progreso->font();
    grande.setPointSize(grande.pointSize() + 4);
    grande.setBold(true);
    progreso->setFont(grande);
    progreso->hide();
    auto* principal = new QVBoxLayout(this);
    principal->addLayout(arriba);
    principal->addWidget(rejilla, 1);
    principal->addWidget(progreso, 1);

    // Lists of the filters and of the new invoices' data.
    const QVariantMap ce{{QStringLiteral("E"), sesion.EmpresaClientesEmpresa()}};
    // Each row is a code and its text; the code becomes the item data that elegido returns.
    // QComboBox selects the first item added to an empty box, so without the final -1 every filter
    // would start with a value and narrow the list.
    auto llena = [](QComboBox* c, const QList<QPair<QVariant, QString>>& filas) {
        c->clear();
        for (const auto& [codigo, texto] : filas) c->addItem(texto, codigo);
        c->setCurrentIndex(-1);
    };
    llena(estado, lista(QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPESTADO ORDER BY NOMBRE")));
    // Delegations are read from the company that holds the customers, which the session gives
    // separately from its own company. Payment terms and bank accounts below are read with the
    // session's own company code.
    llena(delegacionPropia, lista(QStringLiteral("SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :E "
                                                 "ORDER BY DELEGACIONESNOMBRE"), ce));
    llena(tipoConcepto, lista(QStringLiteral("SELECT CODIGO, CONCEPTO FROM TIPOCONCEPTO ORDER BY CONCEPTO")));
    llena(formaPago, lista(QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :E ORDER BY NOMBRE"),
                           {{QStringLiteral("E"), sesion.EmpresaCodigo()}}));
    llena(cuenta, lista(QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :E ORDER BY CODIGO"),
                        {{QStringLiteral("E"), sesion.EmpresaCodigo()}}));
    // Code 0 means no customer, so both address boxes start empty without a query.
    cargaDirecciones(0);

    // The grid: its design layout, then the user's.
    viajes_.setSelectSql(sentenciaLista(QString()) + QStringLiteral(") AND 1 = 0"));
    viajes_.setParam(QStringLiteral("E"), sesion.EmpresaCodigo());
    viajes_.setParam(QStringLiteral("CE"), sesion.EmpresaClientesEmpresa());
    transaccion_->start();
    // The condition 1 = 0 returns no rows, but the open result already has its columns. The calls
    // to fieldIndex below need them to hide columns before the user has run a query. The
    // parameters E and CE still have to be set, because the statement names them.
    viajes_.open(*transaccion_);
    for (const Columna& c : kColumnas) viajes_.setLabel(QString::fromLatin1(c.campo), QString::fromUtf8(c.titulo));
    // Amounts and hours with two decimals, kilometres whole, weight with up to two, dates to the minute.
    for (const char* c : {"BASEIMPONIBLE", "IVATOTAL", "TOTAL", "PENDIENTE", "HORASCONDUCTOR"})
        rejilla->setColumnMask(QString::fromLatin1(c), QStringLiteral("#,##0.00"));
    rejilla->setColumnMask(QStringLiteral("KILOMETROS"), QStringLiteral("#,##0"));
    rejilla->setColumnMask(QStringLiteral("MERCANCIAPESO"), QStringLiteral("#,##0.##"));
    // Only the displayed text changes: a null date shows as blank, and the value in the record set
    // remains a date and time.
    for (const char* c : {"FECHAESTIMADACARGA", "FECHAESTIMADAENTREGA", "FECHADEVOLUCIONDOCUMENTACION"})
        viajes_.onGetText(QString::fromLatin1(c), [](const db::RecordSet&, const QVariant& v) {
            return v.isNull() || !v.isValid() ? QString() : v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
        });
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    // Year and trip code are enough to identify a row, because the statement restricts the list to
    // one company.
    rejilla->setKeyFields({QStringLiteral("ANO"), QStringLiteral("CODVIAJE")});
    rejilla->setRecords(&viajes_);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    rejilla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const Columna& c : kColumnas)
        rejilla->setColumnHidden(viajes_.fieldIndex(QString::fromLatin1(c.campo)), !c.visible);
    QList<widgets::FooterSummary> pies;
    for (const auto& [campo, mascara] : {std::pair{"BASEIMPONIBLE", "#,##0.00"}, std::pair{"IVATOTAL", "#,##0.00"},
                                         std::pair{"TOTAL", "#,##0.00"}, std::pair{"HORASCONDUCTOR", "#,###.##"},
                                         std::pair{"MERCANCIAPESO", "#,##0"}, std::pair{"KILOMETROS", "#,##0"}}) {
        widgets::FooterSummary f;
        f.field = QString::fromLatin1(campo);
        f.mask = QString::fromLatin1(mascara);
        pies << f;
    }
    rejilla->setFooter(pies);
    // The design layout is taken after masks, hidden columns and footer are in place and before
    // the user's stored layout is loaded. In the opposite order the user's changes would count as
    // the default.
    rejilla->takeDefaultLayout();
    rejilla->loadLayout();

    // Starting values from the company.
    tipoFecha->setCurrentIndex(e.EmpresaViajeFiltroFecha == 3 ? 1 : 0);
    // The range starts 30 days back, so on 31 March it runs from 1 March to 31 March, both
    // included. It has no effect until the date box is ticked, which it is not at the start.
    desde->setDate(reloj::hoy().addDays(-30));
    hasta->setDate(reloj::hoy());
    modo->setCurrentIndex(e.EmpresaTipoFactura >= 1 && e.EmpresaTipoFactura <= 2 ? e.EmpresaTipoFactura - 1 : -1);
    // Same conversion as for the mode: 1 gives "Simple", 2 gives "Detallado", anything else no
    // selection. Without a detail level neither Facturar nor Añadir is enabled.
    detalle->setCurrentIndex(e.EmpresaFacturaDetalleLineas >= 1 && e.EmpresaFacturaDetalleLineas <= 2 ? e.EmpresaFacturaDetalleLineas - 1 : -1);
    conceptoUnico->setChecked(e.EmpresaFacturaDetalleImpresio == 1);
    ordenRejilla->setChecked(true);
    elige(cuenta, e.EmpresaBancoPrincipal);
    // With the setting off, the hidden box keeps its empty selection, so elegido returns null and
    // no filter by concept type is applied anywhere.
    etiquetaTipoConcepto->setVisible(e.EmpresaViajeTipoConcepto);
    tipoConcepto->setVisible(e.EmpresaViajeTipoConcepto);
    {
        // The invoice module is created just to ask for the date of a new invoice and is destroyed
        // at the end of this block.
        TDMFacturas dm(sesion_);
        fecha->setValue(dm.FechaNuevaFactura());
    }

    // Consultar throws on a bad filter or a failed query, and an exception must not leave a Qt
    // slot, so it is turned into a message here.
    connect(consultar, &QPushButton::clicked, this, [this] {
        try {
            Consultar();
        } catch (const std::exception& ex) {
            MensajeError(QString::fromUtf8(ex.what()), true);
        }
    });
    connect(seleccionarTodo, &QPushButton::clicked, this, &TfrmFacturarViajes::SeleccionarTodo);
    connect(facturar, &QPushButton::clicked, this, &TfrmFacturarViajes::Facturar);
    connect(anadir, &QPushButton::clicked, this, &TfrmFacturarViajes::Anadir);
    connect(terminar, &QPushButton::clicked, this, &QDialog::reject);
    connect(modo, &QComboBox::currentIndexChanged, this, &TfrmFacturarViajes::ActivaBotones);
    connect(detalle, &QComboBox::currentIndexChanged, this, &TfrmFacturarViajes::ActivaBotones);
    // A view gets a new selection model whenever a model is set on it, so this connection has to
    // come after setRecords. Made earlier, it could listen to a selection model no longer in use.
    connect(rejilla->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmFacturarViajes::ActivaBotones);
    connect(cliente, &QLineEdit::editingFinished, this, &TfrmFacturarViajes::clienteSalido);
    // The shipping address follows the customer's branch; both boxes hold the same rows and codes,
    // so the lookup finds the entry. A change in the own delegation box runs the same copy, which
    // replaces a shipping address picked by hand.
    auto copiaDireccion = [this] { elige(direccionEnvio, elegido(cliDelegacion)); };
    connect(cliDelegacion, &QComboBox::currentIndexChanged, this, copiaDireccion);
    connect(delegacionPropia, &QComboBox::currentIndexChanged, this, copiaDireccion);
    connect(rejilla, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        // The view row is mapped to the record row first, since the two can differ. A row without
        // year or code opens nothing.
        const int fila = rejilla->recordRowAt(i.row());
        const QVariant ano = viajes_.valueAt(fila, viajes_.fieldIndex(QStringLiteral("ANO")));
        const QVariant numero = viajes_.valueAt(fila, viajes_.fieldIndex(QStringLiteral("CODVIAJE")));
        if (ano.isNull() || numero.isNull()) return;
        trips::TfrmViajes* v = trips::AbreViaje(this, ano.toInt(), numero.toInt());
        if (!v) return;
        // The trip window calls back when it is accepted, and by then this dialog may have been
        // destroyed. The QPointer is null in that case and no query is run.
        QPointer<TfrmFacturarViajes> yo(this);
        v->OnAceptado = [yo](int, int, int) {
            if (yo) yo->Consultar();
        };
    });
    resize(1200, 720);
    ActivaBotones();
}

TfrmFacturarViajes::~TfrmFacturarViajes()
{
    // The layout is saved while the grid still exists, because child widgets are deleted after
    // this body. The record set is closed before its transaction ends, and a rollback loses
    // nothing, as the transaction only served to read the list.
    rejilla->saveLayout();
    viajes_.close();
    if (transaccion_->isActive()) transaccion_->rollback();
}

// Returns the first two columns of each row as code and text, so a statement must select at least
// two. It runs in a short transaction of its own and can be called while the grid's record set is
// open. The cursor is closed before the commit.
QList<QPair<QVariant, QString>> TfrmFacturarViajes::lista(const QString& sql, const QVariantMap& params)
{
    QList<QPair<QVariant, QString>> r;
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    t.start();
    db::Query q(t, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    while (q.next()) r.append({q.field(0).asVariant(), q.field(1).asString()});
    q.close();
    t.commit();
    return r;
}

// Fills the customer's branch filter and the shipping address with the same rows. A code of 0 or
// less just empties both, and neither box ends with a selection.
void TfrmFacturarViajes::cargaDirecciones(int codigo)
{
    QList<QPair<QVariant, QString>> filas;
    if (codigo > 0) {
        try {
            filas = lista(QStringLiteral("SELECT CODIGO, DESCRIPCION FROM CLIENTESDIRECCIONES WHERE CLIENTE = :C AND EMPRESA = :E "
                                         "ORDER BY DESCRIPCION"),
                          {{QStringLiteral("C"), codigo}, {QStringLiteral("E"), sesion_.EmpresaClientesEmpresa()}});
        } catch (const std::exception&) {
            filas.clear();   // the branch filter simply stays empty
        }
    }
    for (QComboBox* c : {cliDelegacion, direccionEnvio}) {
        // The blocker keeps clear, addItem and setCurrentIndex from firing currentIndexChanged.
        // Otherwise the copy of the branch to the shipping address would run while the boxes are
        // half filled.
        const QSignalBlocker b(c);
        c->clear();
        for (const auto& [cod, texto] : filas) c->addItem(texto, cod);
        c->setCurrentIndex(-1);
    }
}

// Runs when the customer box is left or Enter is pressed, and directly from AnadirViajeFactura. It
// checks the customer, shows the name and reloads the address boxes; the trip list itself does not
// change until Consultar.
void TfrmFacturarViajes::clienteSalido()
{
    const QString texto = cliente->text().trimmed();
    bool ok = false;
    const int codigo = texto.toInt(&ok);
    if (!texto.isEmpty() && ok && codigo > 0) {
        bool autorizado = false;
        // A true answer means that this customer is not accepted: code and name are cleared, the
        // focus returns to the box and the rest is skipped. The check needs the main module and is
        // passed over when there is none.
        if (TDMPrincipal* dm = DMPrincipal(); dm && dm->AvisoClienteFactura(codigo, autorizado, true)) {
            cliente->clear();
            nombreCliente->clear();
            cliente->setFocus();
            return;
        }
        const auto nombre = lista(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"),
                                  {{QStringLiteral("E"), sesion_.EmpresaClientesEmpresa()}, {QStringLiteral("C"), codigo}});
        // A code that the customers' company does not have shows a blank name; no error is raised.
        nombreCliente->setText(nombre.isEmpty() ? QString() : nombre.front().second);
    } else {
        nombreCliente->clear();
    }
    // toInt leaves ok false for an empty text or one like "abc", which gives 0. A text like "-3"
    // does convert, and cargaDirecciones treats it as no customer too.
    cargaDirecciones(ok ? codigo : 0);
}

// Puts the dialog in add mode for one customer and runs the first query. Only the address of dm is
// kept, so dm must outlive the dialog. The invoice data group is hidden because the invoice
// already exists.
void TfrmFacturarViajes::AnadirViajeFactura(TDMFacturas& dm, int codigoCliente, const QList<TIdDocumento>& viajesEnFactura)
{
    dmFactura_ = &dm;
    etiquetaModo->hide();
    modo->hide();
    facturar->hide();
    nuevasFacturas->hide();
    anadir->show();
    conceptoUnico->hide();
    // setText does not emit editingFinished, so clienteSalido has to be called by hand below to
    // load the name and the addresses.
    cliente->setText(QString::number(codigoCliente));
    cliente->setEnabled(false);
    clienteSalido();
    // Set before Consultar, which adds one exclusion to the statement for each of these trips. A
    // trip already on the invoice is therefore not offered again.
    excluidos_ = viajesEnFactura;
    Consultar();
}

// Rebuilds the statement from the filter boxes, reopens the list and refreshes the payment term,
// the invoice code and the buttons. It can throw, so callers in slots catch and show the error.
void TfrmFacturarViajes::Consultar()
{
    viajes_.close();
    // Filters.
    QVariant codigoCliente;
    if (!cliente->text().trimmed().isEmpty()) codigoCliente = cliente->text().trimmed().toInt();
    QVariant clavePedida;
    // An empty key adds no condition. A text such as "12a" is refused with a message before the
    // statement is run.
    if (!clave->text().trimmed().isEmpty()) {
        bool ok = false;
        clavePedida = clave->text().trimmed().toInt(&ok);
        if (!ok) throw db::Refused(QStringLiteral("'%1' no es un valor entero válido.").arg(clave->text().trimmed()));
    }
    QVariantMap p{{QStringLiteral("E"), sesion_.EmpresaCodigo()}, {QStringLiteral("CE"), sesion_.EmpresaClientesEmpresa()}};
    const QVariant concepto = elegido(tipoConcepto);
    const bool porConcepto = concepto.isValid() && !concepto.isNull();
    // The parameter appears in the statement only when a concept type is chosen, so it is given a
    // value only then. The ")" added on the following line closes the EXISTS left open by kSelect,
    // and the later conditions are appended after it.
    if (porConcepto) p.insert(QStringLiteral("TC"), concepto);
    QString sql = sentenciaLista(porConcepto ? QStringLiteral("TC") : QString()) + QLatin1Char(')');
    // Adds the SQL text and its parameter together or neither of them, so the statement never
    // names a parameter without a value. A null value means that the filter is not in use.
    auto condicion = [&](const QString& texto, const QString& nombre, const QVariant& valor) {
        if (!valor.isValid() || valor.isNull()) return;
        sql += QStringLiteral(" AND ") + texto;
        p.insert(nombre, valor);
    };
    condicion(QStringLiteral("V.CODCLIENTE = :CLI"), QStringLiteral("CLI"), codigoCliente);
    condicion(QStringLiteral("V.ESTADO = :EST"), QStringLiteral("EST"), elegido(estado));
    condicion(QStringLiteral("V.CLAVE = :CLA"), QStringLiteral("CLA"), clavePedida);
    // The trip stores the customer's branch as text, so the comparison uses the text shown in the
    // box and not the code behind it.
    if (cliDelegacion->currentIndex() >= 0 && !cliDelegacion->currentText().trimmed().isEmpty())
        condicion(QStringLiteral("V.CLIENTEDELEGACION = :CDEL"), QStringLiteral("CDEL"), cliDelegacion->currentText());
    condicion(QStringLiteral("V.DELEGACION = :DEL"), QStringLiteral("DEL"), elegido(delegacionPropia));
    // The cast drops the time of day, so the last day counts in full: with 31/03 as the end, a
    // trip loading on 31/03 at 18:30 is listed. Without the cast it would fall after midnight of
    // that day and be lost.
    if (porFecha->isChecked()) {
        const QString campo = tipoFecha->currentIndex() == 1 ? QStringLiteral("V.FECHAESTIMADAENTREGA") : QStringLiteral("V.FECHAESTIMADACARGA");
        sql += QStringLiteral(" AND CAST(%1 AS DATE) BETWEEN :DESDE AND :HASTA").arg(campo);
        p.insert(QStringLiteral("DESDE"), desde->date());
        p.insert(QStringLiteral("HASTA"), hasta->date());
    }
    // An incident whose RESUELTA is null counts as pending, the same rule as in the
    // INCIDENCIASPDTES column. Trips without incidents pass the filter.
    if (sinIncidencias->isChecked())
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM VIAJESINCIDENCIAS I WHERE I.EMPRESA = V.EMPRESA AND I.VIAJEANO = V.ANO "
                              "AND I.VIAJECODIGO = V.CODIGO AND COALESCE(I.RESUELTA, 0) = 0)");
    for (int i = 0; i < excluidos_.size(); ++i) {
        // Each excluded trip gets its own numbered pair of parameters: the first uses :XA0 and
        // :XN0, the second :XA1 and :XN1. One arg call replaces both occurrences of %1.
        sql += QStringLiteral(" AND NOT (V.ANO = :XA%1 AND V.CODIGO = :XN%1)").arg(i);
        p.insert(QStringLiteral("XA%1").arg(i), excluidos_[i].ano);
        p.insert(QStringLiteral("XN%1").arg(i), excluidos_[i].numero);
    }
    sql += QStringLiteral(" ORDER BY V.EMPRESA, V.CODCLIENTE, V.ANO, V.CODIGO");

    // Committed data only: the transaction is restarted before each query.
    if (transaccion_->isActive()) transaccion_->commit();
    transaccion_->start();
    viajes_.setSelectSql(sql);
    for (auto it = p.begin(); it != p.end(); ++it) viajes_.setParam(it.key(), it.value());
    viajes_.open(*transaccion_);
    for (const Columna& c : kColumnas) viajes_.setLabel(QString::fromLatin1(c.campo), QString::fromUtf8(c.titulo));

    // The customer's payment term and the next invoice's code.
    if (!codigoCliente.isNull()) {
        const auto fp = lista(QStringLiteral("SELECT CODFORMAPAGO, SERIEFACTURA FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"),
                              {{QStringLiteral("E"), sesion_.EmpresaClientesEmpresa()}, {QStringLiteral("C"), codigoCliente}});
        // Each query sets the payment term again, so one picked by hand lasts until the next
        // query. For a customer that is not found, or whose code is null or below 1, the box is
        // left empty.
        const QVariant codigo = fp.isEmpty() ? QVariant() : fp.front().first;
        if (codigo.isNull() || codigo.toInt() < 1) formaPago->setCurrentIndex(-1);
        else elige(formaPago, codigo);
    } else {
        formaPago->setCurrentIndex(-1);
    }
    // In add mode the code shown is that of the invoice being edited. Otherwise the series is
    // worked out from the own delegation and the customer, and the next number in it is previewed.
    if (dmFactura_) {
        const db::RecordSet& f = dmFactura_->Factura();
        proximaFactura->setText(CodigoFactura(sesion_.Empresa(), int(f.asInt(QStringLiteral("ANO"))), f.asString(QStringLiteral("SERIE")),
                                              int(f.asInt(QStringLiteral("NUMERO")))));
    } else {
        TDMFacturas dm(sesion_);
        const QVariant delegacion = elegido(delegacionPropia);
        muestraProximaFactura(dm.SerieFactura(delegacion.isNull() ? QVariant() : QVariant(delegacion.toString()), codigoCliente));
    }
    ActivaBotones();
}

// Shows the highest number of the series in that year plus one: 42 when the last is 41, and 1 when
// there is none. The number is only read, not reserved. The year comes from the invoice date, or
// from today when that box is empty.
void TfrmFacturarViajes::muestraProximaFactura(const QString& serie)
{
    const int ano = fecha->value().isValid() ? fecha->value().year() : reloj::hoy().year();
    // The empty second column is there because lista always reads two fields from each row.
    const auto max = lista(QStringLiteral("SELECT COALESCE(MAX(NUMERO), 0) + 1, '' FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S"),
                           {{QStringLiteral("E"), sesion_.EmpresaCodigo()}, {QStringLiteral("A"), ano}, {QStringLiteral("S"), serie}});
    const int numero = max.isEmpty() ? 1 : max.front().first.toInt();
    proximaFactura->setText(CodigoFactura(sesion_.Empresa(), ano, serie, numero));
}

// Invoicing needs a detail level, at least one selected row and, outside add mode, an invoicing
// mode. Must be called after whatever changes one of these without a signal, as Consultar does
// after reloading the list.
void TfrmFacturarViajes::ActivaBotones()
{
    const bool habilitado = detalle->currentIndex() >= 0 && !rejilla->selectedRecordRows().isEmpty()
                            && (modo->currentIndex() >= 0 || DesdeFactura());
    facturar->setEnabled(habilitado);
    anadir->setEnabled(habilitado);
    // Enter presses the default button. It runs the query until the choices are complete and
    // afterwards the invoicing button of the current mode.
    facturar->setDefault(habilitado && !DesdeFactura());
    anadir->setDefault(habilitado && DesdeFactura());
    consultar->setDefault(!habilitado);
}

void TfrmFacturarViajes::SeleccionarTodo()
{
    rejilla->clearSelection();
    rejilla->selectAll();
}

// Reads the ids of the selected rows from the record set. With the grid order box ticked they stay
// in the order selectedRecordRows gives, which sets the order of the invoice lines. The customer
// is filled in only when asked for.
TViajesId TfrmFacturarViajes::seleccion(bool conCliente) const
{
    TViajesId r;
    const int cAno = viajes_.fieldIndex(QStringLiteral("ANO")), cNum = viajes_.fieldIndex(QStringLiteral("CODVIAJE")),
              cCli = viajes_.fieldIndex(QStringLiteral("CODCLIENTE"));
    for (int fila : rejilla->selectedRecordRows()) {
        TIdViaje id;
        id.Ano = viajes_.valueAt(fila, cAno).toInt();
        id.Numero = viajes_.valueAt(fila, cNum).toInt();
        if (conCliente) id.Cliente = viajes_.valueAt(fila, cCli).toInt();
        r << id;
    }
    if (!ordenRejilla->isChecked())
        std::stable_sort(r.begin(), r.end(), [](const TIdViaje& a, const TIdViaje& b) {
            // Orders by customer, then year, then trip number: customer 7 trip 2024/12, customer 3
            // trip 2025/4 and customer 7 trip 2023/90 become 3 2025/4, 7 2023/90, 7 2024/12.
            return std::tie(a.Cliente, a.Ano, a.Numero) < std::tie(b.Cliente, b.Ano, b.Numero);
        });
    return r;
}

// Gives the detail level as the text the invoicing functions take; false means that the user
// stopped the process. The flag only selects which of the two message boxes asks the question.
bool TfrmFacturarViajes::eligeDetalle(QString& texto, bool preguntaSiNo)
{
    texto = detalle->currentIndex() == 0 ? QStringLiteral("simple") : QStringLiteral("detallado");
    // Choosing a concept type invoices just part of a trip, which the simple mode does not allow.
    // The question comes up only for that combination; a yes switches this run to detailed and
    // leaves the box as it was.
    if (texto != QLatin1String("simple") || elegido(tipoConcepto).isNull()) return true;
    const bool sigue = preguntaSiNo
        ? MensajePregunta(QStringLiteral("No se puede facturar de forma parcial en modo simple. ¿Desea continuar facturando de forma detallada?"),
                          1, true)
        : MensajeConfirmacion(QStringLiteral("No se puede facturar de forma parcial en modo simple.\r\n"
                                             "¿Desea continuar facturando en modo detallado o cancelar el proceso?"),
                              2);
    if (!sigue) return false;
    texto = QStringLiteral("detallado");
    return true;
}

// Collects the options for new invoices. Detalle is not set here, because it depends on the answer
// given in eligeDetalle; Facturar fills it in afterwards.
TOpcionesFacturacionViajes TfrmFacturarViajes::opcionesElegidas() const
{
    TOpcionesFacturacionViajes o;
    o.EnLaMismaFactura = modo->currentIndex();
    o.ConceptoUnico = conceptoUnico->isChecked();
    o.FechaFactura = fecha->value();
    // With nothing chosen, elegido returns null and toInt makes it 0. The same holds for the
    // account and the shipping address, so 0 stands for no choice in these three.
    o.FormaPago = elegido(formaPago).toInt();
    o.Cuenta = elegido(cuenta).toInt();
    o.FechaVencimiento = vencimiento->value();
    o.DireccionEnvio = elegido(direccionEnvio).toInt();
    o.TipoConcepto = elegido(tipoConcepto).toString();
    const QVariant delegacion = elegido(delegacionPropia);
    if (!delegacion.isNull()) o.Delegacion = delegacion.toString();
    QPointer<QLabel> etiqueta(progreso);
    // The run blocks the interface thread, so the label would not be repainted without
    // processEvents. That call also delivers clicks and keys; ocupado has hidden the buttons by
    // then.
    o.Progreso = [etiqueta](const QString& t) {
        if (etiqueta) etiqueta->setText(t);
        QCoreApplication::processEvents();
    };
    return o;
}

// Calls must come in pairs, true before the work and false after it. Qt keeps override cursors on
// a stack, so a missing second call would leave the wait cursor on for the whole application.
void TfrmFacturarViajes::ocupado(bool si, const QString& texto)
{
    // Outside the busy state the invoicing button reappears only in the mode for new invoices; in
    // add mode its place is taken by the button handled on the next line.
    for (QPushButton* b : {facturar, seleccionarTodo, terminar, consultar}) b->setVisible(!si && !(b == facturar && DesdeFactura()));
    anadir->setVisible(!si && DesdeFactura());
    rejilla->setVisible(!si);
    progreso->setVisible(si);
    progreso->setText(texto);
    if (si) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
    // Lets the window paint the progress text before the caller starts its long work on this same
    // thread.
    QCoreApplication::processEvents();
}

// Asks about the detail level first, then reads the selection and options, runs the invoicing and
// queries the list again. Stopping at the question or having no rows selected leaves everything as
// it was.
void TfrmFacturarViajes::Facturar()
{
    QString texto;
    if (!eligeDetalle(texto, true)) return;
    const TViajesId ids = seleccion(true);
    if (ids.isEmpty()) return;
    TOpcionesFacturacionViajes o = opcionesElegidas();
    o.Detalle = texto;
    ocupado(true, QStringLiteral("Facturando transportes seleccionados"));
    try {
        TDMFacturas dm(sesion_);
        // Assigned only when the run returns. If it throws, facturadas_ keeps the result of the
        // previous run.
        facturadas_ = FacturaMultiplesViajes(dm, ids, o);
    } catch (const db::Refused& r) {
        // The run stops here: the user is told so even when the refusing rule said nothing.
        MensajeError(r.message().isEmpty()
                         ? QStringLiteral("La facturación se ha detenido sin terminar: otro usuario está facturando o modificando "
                                          "alguno de los transportes seleccionados. Revise los transportes pendientes y vuelva a facturarlos.")
                         : r.message(),
                     true);
    } catch (const std::exception& ex) {
        MensajeError(QString::fromUtf8(ex.what()), true);
    }
    // The list is queried again after a failed run too, so that it shows what is still to invoice
    // at that point. The window remains busy until this second query has ended.
    progreso->setText(QStringLiteral("Facturación terminada. Recalculando filtro..."));
    QCoreApplication::processEvents();
    try {
        Consultar();
    } catch (const std::exception& ex) {
        MensajeError(QString::fromUtf8(ex.what()), true);
    }
    ocupado(false, QString());
}

// Puts the selected trips on the invoice being edited and closes the dialog if that succeeds.
// Without an invoice, that is, outside add mode, it does nothing.
void TfrmFacturarViajes::Anadir()
{
    if (!dmFactura_) return;
    QString texto;
    if (!eligeDetalle(texto, false)) return;
    const TViajesId ids = seleccion(false);
    if (ids.isEmpty()) return;
    // Only detail level, concept type and delegation are passed. Mode, single concept and the data
    // of new invoices belong to controls that add mode hides, so those options keep their default
    // values.
    TOpcionesFacturacionViajes o;
    o.Detalle = texto;
    o.TipoConcepto = elegido(tipoConcepto).toString();
    const QVariant delegacion = elegido(delegacionPropia);
    if (!delegacion.isNull()) o.Delegacion = delegacion.toString();
    ocupado(true, QStringLiteral("Añadiendo transportes seleccionados a la factura"));
    try {
        FacturaMultiplesViajesMismaFactura(*dmFactura_, ids, o, true);
    } catch (const db::Refused& r) {
        // The busy state ends before the message is shown, so that the message box does not appear
        // under the wait cursor. A refusal without text shows nothing, and in both cases the
        // dialog stays open with the selection still there.
        ocupado(false, QString());
        if (!r.message().isEmpty()) MensajeError(r.message(), true);
        return;
    } catch (const std::exception& ex) {
        ocupado(false, QString());
        MensajeError(QString::fromUtf8(ex.what()), true);
        return;
    }
    ocupado(false, QString());
    accept();
}

void AbreFacturarViajes(TContextoSesion& sesion, QWidget* parent)
{
    // open returns at once and leaves the window running, so the dialog lives on the heap and
    // deletes itself when closed.
    auto* w = new TfrmFacturarViajes(sesion, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setModal(true);
    w->open();
}

// One invoice opens in its own window. Several are shown selected in the invoice list, and an
// empty list opens nothing.
void AbreFacturasCreadas(TContextoSesion& sesion, const QList<TFacturaViajes>& facturas)
{
    if (facturas.isEmpty()) return;
    if (facturas.size() == 1) {
        AbreFactura(sesion, TClaveFactura{facturas.front().Ano, facturas.front().Serie, facturas.front().Numero});
        return;
    }
    TfrmFacturasPrincipal* lista = AbreFacturasPrincipal(sesion);
    if (!lista) return;
    // The invoices have just been created, so the list is reloaded before they are looked for.
    lista->RefrescaGrid();
    const auto clave = [](const TFacturaViajes& f) {
        return QVariantMap{{QStringLiteral("SERIE"), f.Serie}, {QStringLiteral("ANO"), f.Ano}, {QStringLiteral("NUMERO"), f.Numero}};
    };
    // Positioned on the first (its year, or all years), then every one of them selected.
    if (!lista->Reposiciona(TIdFactura{facturas.front().Ano, facturas.front().Serie, facturas.front().Numero})) return;
    // focusKey moves the current row, so each index is collected right after its own move. An
    // invoice the list cannot find is left out of the selection.
    QItemSelection seleccion;
    for (const TFacturaViajes& f : facturas)
        if (lista->focusKey(clave(f))) seleccion.select(lista->grid()->currentIndex(), lista->grid()->currentIndex());
    lista->focusKey(clave(facturas.front()));
    // Applied after the last move of the focus. ClearAndSelect drops whatever those moves left
    // selected, and Rows widens each collected cell to its full row.
    lista->grid()->selectionModel()->select(seleccion, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Connects the dialog with the window registry, the invoice window and the trip list. The
// functions installed here run later and look up the main module at that moment, so it need not
// exist yet when this is called.
void InstalaVentanasFacturacionViajes()
{
    widgets::registerOpener(NombreVentanaFacturarViajes(), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        auto* w = new TfrmFacturarViajes(dm->Contexto());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setModal(true);
        w->open();
        return w;
    });
    TfrmFactura::InstalaAnadirViajes([](TDMFacturas& dm, QWidget* padre) {
        // This dialog can live on the stack because exec returns only once it is closed; dm
        // therefore remains valid for as long as the dialog points to it.
        TfrmFacturarViajes w(dm.Sesion(), padre);
        w.AnadirViajeFactura(dm, int(dm.Factura().asInt(QStringLiteral("CLICODIGO"))), dm.ViajesInsertados);
        w.exec();
    });
    // Invoices the trips marked in the trip list directly, without opening this dialog. The ids
    // are first copied into the type the invoicing functions take.
    trips::AccionesListaViajes().Facturar = [](QWidget*, const QList<trips::TIdViajeLista>& lista) {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return;
        TViajesId ids;
        for (const trips::TIdViajeLista& v : lista) {
            TIdViaje id;
            id.Ano = v.Ano;
            id.Numero = v.Numero;
            id.Cliente = v.Cliente;
            ids << id;
        }
        try {
            const QList<TFacturaViajes> hechas = FacturaViajesDeLista(dm->Contexto(), ids);
            // The clerk is told what was made and may open it: one invoice in its window,
            // several in the invoice list with them selected.
            const QString texto = TextoFacturasCreadas(dm->Contexto(), hechas);
            // An empty text means that there is nothing to tell, so no question is asked. The
            // invoices are opened only if the user says yes.
            if (!texto.isEmpty() && MensajePregunta(texto, 1, true)) AbreFacturasCreadas(dm->Contexto(), hechas);
        } catch (const db::Refused& r) {
            // A refusal without text ends the action without a message, as in Anadir; Facturar, in
            // contrast, shows a text of its own in that case.
            if (!r.message().isEmpty()) MensajeError(r.message(), true);
        } catch (const std::exception& ex) {
            MensajeError(QString::fromUtf8(ex.what()), true);
        }
    };
}

} // namespace sales
