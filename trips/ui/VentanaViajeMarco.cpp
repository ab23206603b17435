/*
 * Builds the editing frame of a trip, with a layout chosen by mode, and finds an editor or its
 * caption by column name. The constructor works in a fixed order: it opens the lists the lookups
 * read, defines lambdas that create an editor, bind it to a trip column and register it, lays out
 * the groups of the mode, and last applies the company's settings. Those settings act by column
 * name on what was registered, so they must follow the layout. Values pass between editors and
 * trip through the shared field binder, and record sets opened here are kept in listas_ while the
 * frame lives.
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

// ---------------------------------------------------------------- mode frames

namespace {

// A titled (or plain) group whose rows are a caption and the editors of one or more columns.
struct Rejilla {
    // The widget that holds the grid. fila moves its editors into it, so hiding caja hides the
    // whole block.
    QWidget* caja;
    QGridLayout* g;
    // Next free row of the grid. fila and panel use it and then advance it, which is why both take
    // the struct by reference: with a copy, two rows would land in the same cells.
    int filas = 0;
};

} // namespace

// The module and the binder are kept as plain pointers and not owned, so both must outlive the
// frame. The widgets are children of the frame and go with it.
TFrameViajeModo::TFrameViajeModo(TDMViajes& dm, widgets::FieldBinder& campos, int modo, QWidget* parent)
    : QWidget(parent), Modo(modo), dm_(&dm), campos_(&campos)
{
    setObjectName(QStringLiteral("FrameViajeModo%1").arg(modo));
    // Default way to run a dialog: modal, giving back its result code. It is held as a callable,
    // so another way of running dialogs can be put in its place.
    ejecuta = [](QDialog& d) { return d.exec(); };
    const TAjustesEmpresa& e = dm.Empresa();
    db::RecordSet& viaje = dm.Viajes();
    // Modes 4 and 5 share the layout of 3 and differ from it only in the panels they show: modo 5
    // gives clase 3, while modo 7 stays 7. From here on clase tells what is built, and modo is
    // asked again only for those panels. A value with no branch below, such as 9, leaves both
    // columns without groups.
    const int clase = modo == 4 || modo == 5 ? 3 : modo;
    const int empresa = dm.Sesion().EmpresaCodigo();

    // The lists the frame's lookups read.
    if (!dm.Conductores().isOpen()) dm.RefrescarConductores();
    // Lists that are already open are left as they are, so another frame on the same module does
    // not read them again.
    if (!dm.Vehiculos().isOpen()) dm.RefrescarVehiculos();
    if (!dm.Remolques().isOpen()) dm.RefrescarRemolques();
    if (!dm.ClienteDelegacion().isOpen()) dm.RefrescaClienteDelegacion();
    if (!dm.CliContactos().isOpen()) dm.RefrescaContactosCliente();
    // These contacts belong to one carrier: the trip's own, or code 0 when no trip is loaded.
    if (!dm.TransContactos().isOpen())
        dm.RefrescaContactosTransportista(viaje.isOpen() && !viaje.isEmpty() ? int(viaje.asInt(QStringLiteral("CODTRANSPORTISTA"))) : 0);

    auto* principal = new QVBoxLayout(this);
    auto* desplaza = new QScrollArea(this);
    // Lets contenido grow with the scroll area, so that the two columns fill the available width
    // instead of staying at their preferred size.
    desplaza->setWidgetResizable(true);
    desplaza->setFrameShape(QFrame::NoFrame);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->addWidget(desplaza);
    auto* contenido = new QWidget(desplaza);
    desplaza->setWidget(contenido);
    desplazable = desplaza;
    auto* pila = new QVBoxLayout(contenido);
    auto* columnasFrame = new QHBoxLayout;
    pila->addLayout(columnasFrame);
    auto* izquierda = new QVBoxLayout;
    auto* derecha = new QVBoxLayout;
    // Both columns get the same stretch factor and so share the width equally.
    columnasFrame->addLayout(izquierda, 1);
    columnasFrame->addLayout(derecha, 1);

    // Working maps that live only while the constructor runs. campoDe tells fila which column an
    // editor shows, and etiquetaDe remembers the label that captions a column, so that the
    // settings at the end can hide the label with its editor.
    QHash<QWidget*, QString> campoDe;
    QHash<QString, QLabel*> etiquetaDe;
    // Makes an editor known under its column name, which also becomes its object name. It must run
    // before fila places the editor: fila looks the column up, and a widget without one is placed
    // but has no caption recorded.
    auto registra = [&](QWidget* w, const QString& campo) {
        w->setObjectName(campo);
        controles_.insert(campo, w);
        campoDe.insert(w, campo);
    };
    // A null title gives a plain widget without margins. The test is isNull, so an empty but
    // non-null title would still make a group box. Only column 1, where the editors go, stretches;
    // the captions in column 0 keep their width.
    auto grupo = [&](QVBoxLayout* lado, const QString& titulo) {
        QWidget* caja = titulo.isNull() ? new QWidget(contenido) : new QGroupBox(titulo, contenido);
        auto* g = new QGridLayout(caja);
        if (titulo.isNull()) g->setContentsMargins(0, 0, 0, 0);
        g->setColumnStretch(1, 1);
        lado->addWidget(caja);
        return Rejilla{caja, g};
    };
    // A block inside a group that spans both columns and takes one row of its parent. Being a
    // widget of its own, it can be hidden with all its rows in one call. Its editors stay bound
    // and registered while hidden, so Control still finds them.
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
        // Example: the caption "Bultos:" with BULTOSNUM, "Peso:", MERCANCIAPESO, "Volumen:",
        // MERCANCIAVOLUMEN. The first editor is recorded under "Bultos:"; then each label replaces
        // the current caption, so the weight gets "Peso:" and the volume "Volumen:".
        for (QWidget* w : ws) {
            // Editors are created under contenido, because the block they end in is not known
            // then. Moving them to the block's widget makes them show and hide with it.
            w->setParent(r.caja);
            // Check boxes and labels get no stretch and keep their natural width. The other
            // widgets share the rest, a button only up to its maximum width.
            h->addWidget(w, qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w) ? 0 : 1);
            // A label without a column is taken as a caption, even "ºC". That one never reaches an
            // editor: it is followed either by "Palets:", which replaces it at once, or by check
            // boxes, which use their own text.
            if (auto* l = qobject_cast<QLabel*>(w); l && !campoDe.contains(w)) {
                actual = l->text();
                actualLabel = l;
                continue;
            }
            const QString campo = campoDe.value(w);
            // Buttons have no column: they take their place in the row but record no caption.
            if (campo.isEmpty()) continue;
            // The first caption recorded for a column stays; placing the column again would not
            // change it. A check box is recorded under its own text and not under the label before
            // it.
            if (!etiquetas_.contains(campo)) {
                auto* c = qobject_cast<QCheckBox*>(w);
                etiquetas_.insert(campo, c ? c->text() : actual);
            }
            // Check boxes are left out, so hiding one of them does not take away the row's
            // caption, which belongs to its neighbours.
            if (!etiquetaDe.contains(campo) && !qobject_cast<QCheckBox*>(w)) etiquetaDe.insert(campo, actualLabel);
        }
        r.g->addLayout(h, r.filas++, 1);
    };
    auto et = [&](const QString& t) { return new QLabel(t, contenido); };
    auto texto = [&](const QString& campo) {
        auto* ed = new QLineEdit(contenido);
        // The column's declared size becomes the typing limit. A column the trip record does not
        // have gives index -1 and so a size of 0, and the editor then keeps Qt's default limit.
        const int largo = viaje.fieldIndex(campo) >= 0 ? viaje.fieldDef(viaje.fieldIndex(campo)).size : 0;
        if (largo > 0) ed->setMaxLength(largo);
        campos.bind(ed, campo);
        registra(ed, campo);
        return ed;
    };
    // Looks like dinero but is bound as a plain field, with no number of decimals given; it serves
    // counts, kilometres and the temperature.
    auto numero = [&](const QString& campo) {
        auto* ed = new QLineEdit(contenido);
        ed->setAlignment(Qt::AlignRight);
        campos.bind(ed, campo);
        registra(ed, campo);
        return ed;
    };
    // The caller fixes the decimals: 2 for amounts, metres and hours, 4 for volumes, and the
    // company's own setting for weights.
    auto dinero = [&](const QString& campo, int decimales) {
        auto* ed = new QLineEdit(contenido);
        ed->setAlignment(Qt::AlignRight);
        campos.bindMoney(ed, campo, decimales);
        registra(ed, campo);
        return ed;
    };
    // QPlainTextEdit has no length limit of its own, so the text is checked after each change. A
    // maximo of 0 means no limit, and then no check is connected.
    auto memo = [&](const QString& campo, int maximo) {
        auto* m = new QPlainTextEdit(contenido);
        m->setMaximumHeight(90);
        campos.bind(m, campo);
        registra(m, campo);
        if (maximo > 0)
            connect(m, &QPlainTextEdit::textChanged, m, [m, maximo] {
                const QString t = m->toPlainText();
                if (t.size() <= maximo) return;
                // setPlainText would emit textChanged again, so the editor's signals are blocked
                // while the text is cut. It also sends the cursor to the start, hence the move to
                // the end. Example: with maximo 2048, a paste that brings the text to 2100
                // characters keeps the first 2048.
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
        // Qt shows the special text only when the value equals the minimum, so 30/12/1899 00:00
        // appears blank. The text must be a space: an empty string would switch the feature off
        // and that date would be shown.
        f->setMinimumDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        f->setSpecialValueText(QStringLiteral(" "));
        campos.bind(f, campo);
        registra(f, campo);
        return f;
    };
    // si and no are the values bound to the checked and the unchecked box, 1 and 0 unless the
    // caller gives others. CUBACONTENEDOR, for example, uses the texts CUBA and CONTENEDOR.
    auto marca = [&](const QString& campo, const QString& titulo, const QVariant& si = 1, const QVariant& no = 0) {
        auto* c = new QCheckBox(titulo, contenido);
        campos.bind(c, campo, si, no);
        registra(c, campo);
        return c;
    };
    // A lookup on one of the module's lists: the trip keeps the CODIGO and the user sees the
    // mostrar column. The list is borrowed from the module, so it is not put in listas_.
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
        // The SQL of each caller filters by :EMPRESA, so the codes of other companies are not
        // offered.
        r->setParam(QStringLiteral("EMPRESA"), empresa);
        r->open(dm.Sesion().Conexion());
        auto* c = new QComboBox(contenido);
        // The blank first entry carries an invalid QVariant as its data, so it stands for no code
        // and gives the user a way to leave the column without one.
        c->addItem(QString(), QVariant());
        for (int i = 0; i < r->rowCount(); ++i) {
            r->moveTo(i);
            c->addItem(r->asString(mostrar), r->value(QStringLiteral("CODIGO")));
            // count() - 1 is the entry just added. The cast succeeds because a QComboBox uses a
            // QStandardItemModel unless it is given another model.
            if (!apagados.isEmpty() && r->asInt(apagados) == 1)
                if (auto* m = qobject_cast<QStandardItemModel*>(c->model())) m->item(c->count() - 1)->setEnabled(false);
        }
        // The record set has to outlive this lambda: ruta takes it from the back of listas_ right
        // after the call. The vector holds owning pointers, so the record set keeps its address
        // when the vector grows.
        listas_.push_back(std::move(r));
        campos.bind(c, campo);
        registra(c, campo);
        return c;
    };
    // A text column offered the values of a list of the module; other text is kept as typed.
    auto lista = [&](const QString& campo, db::RecordSet& origen, const QString& columna) {
        // The combo keeps a reference to origen and refills on its signals, so origen must live as
        // long as the combo can be refilled. The module's lists stay with the module; a list
        // opened in this constructor has to be moved into listas_. The combo is what gets
        // registered, although the binder works on its line edit.
        QComboBox* c = listaDeTexto(contenido, campos, campo, origen, columna);
        registra(c, campo);
        return c;
    };
    auto movimientos = [&] {
        movimiento = new QComboBox(contenido);
        // Both lists run in parallel: the text at an index is shown and the code at the same index
        // is stored, so "Transbordo" is kept as "Transb". A new movement must go into both lists
        // at the same position, because the loop counts textos and indexes codigos with it.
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
        // The CASE turns a null CANCELADA into 0, so that only routes marked with 1 are greyed.
        auto* c = tabla(QStringLiteral("RUTA"),
                        QStringLiteral("SELECT CODIGO, NOMBRE, CASE WHEN CANCELADA = 1 THEN 1 ELSE 0 END AS APAGADA FROM RUTA "
                                       "WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                        QStringLiteral("NOMBRE"), QStringLiteral("APAGADA"));
        // The back of listas_ is the record set that tabla has just stored for this combo. Opening
        // another list between the two calls would hand over the wrong one.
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
        // The trip keeps the name of the vehicle type and not a code, and the query has no company
        // filter, so this goes through lista with a record set of its own instead of tabla.
        auto r = std::make_unique<db::RecordSet>();
        r->setSelectSql(QStringLiteral("SELECT NOMBRE FROM TIPOVEHICULO ORDER BY NOMBRE"));
        r->open(dm.Sesion().Conexion());
        auto* c = lista(QStringLiteral("VEHICULOTIPO"), *r, QStringLiteral("NOMBRE"));
        // Moving the pointer passes on the ownership only; the record set that the combo listens
        // to stays where it is. It must come after lista, because r is null once moved.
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
    // The customer block that every layout uses. Besides placing the rows it sets cliente,
    // btnFichaCliente and referencia. With order2 the second reference goes in the same row as the
    // first, so both share one caption, which matters when the settings hide the second.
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
    // The panel is built whatever the company uses and then hidden if it does not work with
    // customer contacts, so the code that looks for these columns finds them in both cases.
    // contactoTransportista follows the same pattern.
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
    // Creates the lookup and its record button together but returns only the lookup. The button is
    // left in btnFichaTransportista, where the caller picks it up for the same row. nuevoConductor
    // works in the same way.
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
        // Both ways of giving a plate are built side by side, the lookup and the typed text, and
        // the company's settings later leave one of each pair visible. The result is one list for
        // the truck and one for the trailer, which a layout places in two rows or joins in one.
        vehiculo = busca(QStringLiteral("VEHICULOADMISIONCODIGO"), dm.Vehiculos(), QStringLiteral("MATRICULA"));
        remolque = busca(QStringLiteral("REMOLQUE"), dm.Remolques(), QStringLiteral("MATRICULA"));
        QWidget* camion;
        if (camionConLista) {
            auto* c = lista(QStringLiteral("VEHICULOMATRICULA"), dm.Vehiculos(), QStringLiteral("MATRICULA"));
            // Unlike texto, lista takes no limit from the column's size, so the limit is set here.
            c->lineEdit()->setMaxLength(15);
            // The member points at a line edit in both cases, so the code that uses it need not
            // know whether a list stands behind it. Control("VEHICULOMATRICULA") returns the combo
            // in this case.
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
        // Commissions are shown here and not typed, so the editor is disabled from the start.
        ed->setEnabled(false);
        return ed;
    };
    // Puts each place in a row with its date, and sets pobCarga and pobDescarga. The layout with a
    // single date and the one with full address blocks set those two members themselves.
    auto lugares = [&](Rejilla& g, const QString& carga, const QString& descarga) {
        pobCarga = texto(QStringLiteral("POBCARGA"));
        pobDescarga = texto(QStringLiteral("POBDESCARGA"));
        fila(g, carga, {fechaHora(QStringLiteral("FECHAESTIMADACARGA")), pobCarga});
        fila(g, descarga, {fechaHora(QStringLiteral("FECHAESTIMADAENTREGA")), pobDescarga});
    };
    auto mercancias = [&](Rejilla& g, bool metros) {
        mercancia = texto(QStringLiteral("MERCANCIADESCRIPCION"));
        // A negative setting is raised to 0: with -1 the weight has no decimals, with 3 it has
        // three.
        peso = dinero(QStringLiteral("MERCANCIAPESO"), qMax(0, e.EmpresaUnidadPesoDecimales));
        QList<QWidget*> ws{numero(QStringLiteral("BULTOSNUM")), et(QStringLiteral("Peso:")), peso, et(QStringLiteral("Volumen:")),
                           dinero(QStringLiteral("MERCANCIAVOLUMEN"), 4)};
        if (metros) ws << et(QStringLiteral("Metros:")) << dinero(QStringLiteral("MERCANCIAMETROS"), 2);
        fila(g, QStringLiteral("Bultos:"), ws);
        fila(g, QStringLiteral("Mercancía:"), {mercancia});
    };
    // Columns of the carrier's side that every layout has. Each branch starts from them for
    // ladoTransportista_ and also fills the three bloqueo lists. The entries of all these lists
    // are the names used in registra, so an editor that is renamed or added there has to be
    // followed up here.
    const QStringList ladoComun{"CODTRANSPORTISTA", "VEHICULOADMISIONCODIGO", "VEHICULOMATRICULA", "REMOLQUEMATRICULA", "REMOLQUE"};

    if (clase == 1) {
        Rejilla cli = grupo(izquierda, QStringLiteral("Datos del cliente"));
        clienteGrupo(cli, QStringLiteral("Orden cliente:"), false);
        Rejilla tr = grupo(izquierda, QStringLiteral("Datos del transportista"));
        // A braced list is evaluated from left to right, so nuevoTransportista() has already set
        // btnFichaTransportista when the second element reads it. With the two swapped, the row
        // would get whatever the member held before. The other rows with a record button depend on
        // the same order.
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
        // One date serves the whole transport in this layout, which is why the two places are
        // built by hand below and not through lugares.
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
        // The driver is added because this layout has an editor for it; layouts 7 and 8 have none
        // and leave it out.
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
        // Read-only and not disabled, so the user can still select and copy the number.
        auto* item = numero(QStringLiteral("CONTENEDORITEMNUMBER"));
        item->setReadOnly(true);
        fila(tp, QStringLiteral("Contenedor"), {contenedor, item});
        fila(tp, QStringLiteral("Tipo de contenedor"), {tipoContenedor()});
        fila(tp, QStringLiteral("Precintos entrega/admisión"), {texto(QStringLiteral("PRECINTO")), texto(QStringLiteral("PRECINTOADMISION"))});
        // The first pass builds ENTREGUESE with OELOCATORCODE, the second ADMITASE with
        // OALOCATORCODE. The click handler captures adm by value, so each button keeps its own
        // side after the loop has ended.
        for (const bool adm : {false, true}) {
            const QString campo = adm ? QStringLiteral("ADMITASE") : QStringLiteral("ENTREGUESE");
            auto* boton = new QPushButton(QStringLiteral("..."), contenido);
            boton->setObjectName(QStringLiteral("btn") + campo);
            boton->setMaximumWidth(30);
            connect(boton, &QPushButton::clicked, this, [this, adm] { EntregueseAdmitase(adm); });
            auto* pin = texto(adm ? QStringLiteral("OALOCATORCODE") : QStringLiteral("OELOCATORCODE"));
            // The locator code can be typed only when the company's setting allows it; otherwise
            // it is just shown.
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
        // One number of decimals for the four weights of the row, so that load, tare, gross and
        // total appear with the same precision.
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
        // Truck and trailer are joined in one row, so four editors stand under one caption. Hiding
        // one of them later hides that caption too, and the settings have to bring it back.
        fila(tp, QStringLiteral("Matrículas:"), camion + rem);
        lugares(tp, QStringLiteral("Recogida:"), QStringLiteral("Entrega:"));
        // Goods, extended data, kilometres and remarks each get a panel of their own, because the
        // mode and the company's settings show or hide them independently. They appear in the
        // order in which they take their row here.
        Rejilla merc = panel(tp);
        panelMercancia = merc.caja;
        mercancias(merc, true);
        Rejilla ext = panel(tp);
        panelExtendido = ext.caja;
        fila(ext, QStringLiteral("Temp.:"), {numero(QStringLiteral("TEMPERATURAMAXIMO")), et(QStringLiteral("ºC")), et(QStringLiteral("Palets:")),
                                             numero(QStringLiteral("PALETS")), marca(QStringLiteral("INTERCAMBIOPALETS"), QStringLiteral("Intercambio"))});
        Rejilla km = panel(tp);
        panelKilometros = km.caja;
        // Kept in a variable because its text may change after the row is built.
        auto* etiquetaFin = et(QStringLiteral("Fin:"));
        fila(km, QStringLiteral("Km. inicio:"), {numero(QStringLiteral("KMINICIO")), etiquetaFin, numero(QStringLiteral("KMFIN")),
                                                 et(QStringLiteral("Vacío:")), numero(QStringLiteral("KMVACIO"))});
        // Without start and end readings the KMINICIO editor is hidden further down and KMFIN
        // remains as the only reading, so "Fin:" would make no sense. The label changes, and the
        // entry that fila has already recorded in etiquetas_ is overwritten too, so that Etiqueta
        // returns the same text as the screen.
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
        // These two panels depend on the company alone and not on which of the three modes is in
        // use.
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
        // Only this layout reads the loading and unloading companies, so they are opened here and
        // not with the common lists at the top.
        if (!dm.EmpCargaDescarga().isOpen() || !dm.EmpDescarga().isOpen()) dm.RefrescarEmpresasDeCarga();
        Rejilla cli = grupo(izquierda, QStringLiteral("Datos del cliente"));
        clienteGrupo(cli, QStringLiteral("Ref.:"), true);
        Rejilla gen = grupo(izquierda, QString());
        // The route, or in its place the internal reference under the company's name for it.
        const QString refInterna = e.EmpresaViajeDescRefInterna.trimmed().isEmpty() ? QStringLiteral("Ref. interna")
                                                                                     : e.EmpresaViajeDescRefInterna.trimmed();
        // This row and the next are both built for every company; the settings at the end hide one
        // of them.
        fila(gen, QStringLiteral("Ruta:"), {ruta()});
        fila(gen, refInterna + QStringLiteral(":"), {texto(QStringLiteral("REFERENCIAINTERNA"))});
        fila(gen, QStringLiteral("Delegación:"), {delegacion()});
        fila(gen, QStringLiteral("Procedencia:"), {procedencia(), et(QStringLiteral("Intermediario:")), intermediario()});
        Rejilla tr = grupo(izquierda, QStringLiteral("Datos del transportista"));
        fila(tr, QStringLiteral("Transportista:"), {nuevoTransportista(), btnFichaTransportista, nuevoVarios(QStringLiteral("Varios"))});
        fila(tr, QStringLiteral("Conductor:"), {nuevoConductor(), btnFichaConductor});
        auto* tipoHoras = new QComboBox(contenido);
        // The blank entry stands for no type of hours; the others carry 1, 2 or 3 as their data.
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
        // Both allowance combos read this record set, so it is handed over only after the second
        // one is built: once moved, dietas is null and could not be dereferenced.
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
        // The memos go into tabs and never pass through fila, so nobody has recorded a caption for
        // them. The tab titles are entered by hand to let Etiqueta answer for these columns too.
        etiquetas_.insert(QStringLiteral("OBSERVACIONESGENERALES"), QStringLiteral("Internas"));
        etiquetas_.insert(QStringLiteral("OBSERVACIONESTRANSPORTISTA"), QStringLiteral("Transportista"));
        obs->setMaximumHeight(120);
        // Takes a row by hand, as panel does, so the counter must be advanced here or the next
        // panel would overlap the tabs.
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
        // The layout attaches itself to the box through its parent argument, so the pointer need
        // not be kept. Only the empty box and its layout are made here.
        new QVBoxLayout(zonaParadas);
        izquierda->addWidget(zonaParadas, 1);

        // The loading and unloading places.
        auto provincias = std::make_unique<db::RecordSet>();
        provincias->setSelectSql(QString::fromLatin1(kSqlProvincias));
        provincias->open(dm.Sesion().Conexion());
        // Countries are not kept by company and their code is read as trimmed text, so tabla does
        // not fit. Each call opens a record set of its own, one for the loading and one for the
        // unloading side.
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
        // The same block is built twice, loading first. p is the prefix of the column names: with
        // descarga true, p + "EMPRESANIF" gives DESTINOEMPRESANIF. The click handlers capture
        // descarga and persona by value, because the variables of the loop are gone when a button
        // is pressed.
        for (const bool descarga : {false, true}) {
            const QString p = descarga ? QStringLiteral("DESTINO") : QStringLiteral("ORIGEN");
            auto* caja = new QGroupBox(descarga ? QStringLiteral("Descarga:") : QStringLiteral("Carga:"), contenido);
            caja->setObjectName(descarga ? QStringLiteral("pnlDescarga") : QStringLiteral("pnlCarga"));
            auto* g = new QGridLayout(caja);
            g->setColumnStretch(1, 1);
            lugaresFila->addWidget(caja, 1);
            Rejilla r{caja, g};
            // Pricing by the postcode of origin and the filter by customer concern the loading
            // place, so only the first pass adds them.
            if (!descarga) {
                auto* tarifica = marca(QStringLiteral("TARIFACPORIGEN"), QStringLiteral("Tarificar por C. P. origen"));
                auto* soloCliente = new QCheckBox(QStringLiteral("Ver solo lugares de carga del cliente"), contenido);
                soloCliente->setObjectName(QStringLiteral("chkVerSoloCliente"));
                // clicked comes only from the user, not from setChecked, so setting the box from
                // code does not filter the list again.
                connect(soloCliente, &QCheckBox::clicked, this, [this](bool si) { dm_->ActualizaParamEmpresaCarga(si); });
                // Entered by hand because it is not a column of the trip: it is not bound, it
                // keeps its own object name and fila records no caption for it.
                // Control("VERSOLOCLIENTE") finds it like any other editor.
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
            // Works only after fila, which is what records the caption of persona; before that the
            // lookup gives null and the caption would stay on screen without its editors.
            if (QLabel* l = etiquetaDe.value(persona)) l->setVisible(e.EmpresaViajeLineaRemitente);
            // The lists of this side. The combos for name, branch, address, telephone and town
            // read them and refill by themselves when the module reads them again, keeping the
            // text that was typed.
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
            // The towns offered are the DELEGACION values of the same list that feeds the branch
            // combo; any other town can be typed. pobCarga and pobDescarga get the line edit, so
            // they are plain line edits in this layout too.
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
        // Both passes of the loop share this record set, so ownership is handed over only now.
        // Moving it inside the loop would leave a null pointer for the second side.
        listas_.push_back(std::move(provincias));
        ladoTransportista_ = ladoComun + QStringList{"CODCONDUCTOR", "KMINICIO", "KMFIN", "KMVACIO"};
        bloqueoCliente_ = {"CODCLIENTE", "CLIENTEDELEGACION", "ORDERCLIENTE", "ORDER2CLIENTE"};
        bloqueoTransportista_ = {"CODTRANSPORTISTA", "CODCONDUCTOR", "VEHICULOMATRICULA", "VEHICULOADMISIONCODIGO", "REMOLQUEMATRICULA",
                                 "REMOLQUE"};
        // VERSOLOCLIENTE is the one entry that is not a trip column; it works here because the
        // check box was registered under that key.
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
        // With no driver editor in this layout, CODCONDUCTOR is missing from both carrier lists;
        // the vehicle type and the contact count as the carrier's side instead.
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
        // This layout shows the two dates without towns, so the settings below disable just these
        // two when loading data is generated.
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
    // Takes up the spare height below the groups, so that they stay together at the top. In layout
    // 6 the box of stops has stretch 1 and this has 0, so there the box gets the spare height on
    // the left.
    izquierda->addStretch();
    derecha->addStretch();
    if (clase == 2) {
        // Port haulage: the lines below the groups, where the frame is tall enough for them.
        grupoValoracion = new QGroupBox(QStringLiteral("Trayecto/Valoración"), contenido);
        grupoValoracion->setObjectName(QStringLiteral("gbValoracion"));
        new QVBoxLayout(grupoValoracion);
        // Starts hidden, so the groups have the whole height until there is room for it.
        grupoValoracion->setVisible(false);
        pila->addWidget(grupoValoracion, 1);
        columnas_ = columnasFrame;
        // The frame filters the scroll area's events, which include its changes of size; columnas_
        // and grupoValoracion are kept as members so that the columns and the box can be reached
        // outside the constructor.
        desplaza->installEventFilter(this);
    }

    // Company settings.
    auto muestra = [&](const QString& campo, bool si) {
        for (QWidget* w : controles_.values(campo)) w->setVisible(si);
        if (QLabel* l = etiquetaDe.value(campo); l && l->text() != QLatin1String("Cliente:")) l->setVisible(si);
    };
    // Disables the editors and leaves the caption as it is, so the value stays readable but cannot
    // be changed here.
    auto apaga = [&](const QString& campo) {
        for (QWidget* w : controles_.values(campo)) w->setEnabled(false);
    };
    // Each setting chooses one editor of a pair. With EmpresaViajeMatriculaTexto on, the typed
    // plate of the truck is shown and its lookup hidden; off, the other way round. The trailer has
    // its own setting, so a company can type one plate and pick the other.
    muestra(QStringLiteral("VEHICULOMATRICULA"), e.EmpresaViajeMatriculaTexto);
    muestra(QStringLiteral("VEHICULOADMISIONCODIGO"), !e.EmpresaViajeMatriculaTexto);
    muestra(QStringLiteral("REMOLQUEMATRICULA"), e.EmpresaViajeRemolqueTexto);
    muestra(QStringLiteral("REMOLQUE"), !e.EmpresaViajeRemolqueTexto);
    // The plates share their row's caption: it stays.
    for (const char* c : {"VEHICULOMATRICULA", "VEHICULOADMISIONCODIGO", "REMOLQUEMATRICULA", "REMOLQUE"})
        if (QLabel* l = etiquetaDe.value(QString::fromLatin1(c))) l->setVisible(true);
    muestra(QStringLiteral("CLIENTEDELEGACION"), e.EmpresaViajeDelegacionCliente);
    // Layouts 1 and 7 do not build the second reference. In the others, hiding it also hides the
    // caption of the row, which is why the next step shows that caption again.
    muestra(QStringLiteral("ORDER2CLIENTE"), e.EmpresaViajeUsarOrder2Cliente && clase != 7 && clase != 1);
    // The second reference shares the first one's caption: it stays.
    if (QLabel* l = etiquetaDe.value(QStringLiteral("ORDERCLIENTE"))) l->setVisible(true);
    // With this setting the dates and places are not to be typed in the frame. Layout 8 has only
    // the two dates, layout 1 has no delivery date, and the others lose both dates and both
    // places: for layout 2 that is four columns. Layout 6 has a longer list of its own below.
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
        // Disables the address, schedule, date and reference of both sides. REMITENTE and
        // CONSIGNATARIO are not in the list and keep working.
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
        // KMINICIO is the first editor of its row and owns the row's caption, so that goes too.
        // KMFIN has its own label, already changed to "Km.:", and the row still reads correctly.
        muestra(QStringLiteral("KMINICIO"), e.EmpresaViajeKmInicioFin);
        if (!e.EmpresaViajeKmInicioFin)
            if (QLabel* l = etiquetaDe.value(QStringLiteral("KMINICIO"))) l->setVisible(false);
        // Origin and intermediary depend on one setting in these layouts; layouts 2 and 8 show
        // them whatever the company has chosen.
        muestra(QStringLiteral("PROCEDENCIA"), e.EmpresaViajeProcedenciaIntermediario);
        muestra(QStringLiteral("INTERMEDIARIO"), e.EmpresaViajeProcedenciaIntermediario);
        // Layout 6 has already settled the route above, together with the internal reference.
        if (clase == 3) muestra(QStringLiteral("RUTA"), e.EmpresaViajeRutas);
    }
    // Only the layouts that call nuevoVarios have this box, hence the test. clicked is used so
    // that loading a trip into the box does not count as a change made by the user.
    if (varios) connect(varios, &QCheckBox::clicked, this, [this] { variosCambiado(); });

    // Container numbers are upper case as typed.
    if (contenedor)
        connect(contenedor, &QLineEdit::textEdited, this, [this](const QString& t) {
            // setText moves the cursor to the end, so its position is saved and put back;
            // otherwise a letter typed in the middle would send the next one to the end. setText
            // does not emit textEdited, so this handler does not call itself.
            const int p = contenedor->cursorPosition();
            contenedor->setText(t.toUpper());
            contenedor->setCursorPosition(p);
        });
}

// Members are destroyed before the QWidget base deletes the child widgets, so the record sets in
// listas_ go before the combos they fill. Their signal connections end with them.
TFrameViajeModo::~TFrameViajeModo() = default;

// Returns null when the layout has no editor for the column, so the caller has to test it. If a
// column has several editors, values() lists the newest first, and last() is therefore the one
// registered first.
QWidget* TFrameViajeModo::Control(const QString& campo) const
{
    const QList<QWidget*> ws = Controles(campo);
    return ws.isEmpty() ? nullptr : ws.last();
}

// Keys are registered in upper case, so converting the name makes the search ignore case:
// "pobCarga" finds POBCARGA. An unknown column gives an empty list.
QList<QWidget*> TFrameViajeModo::Controles(const QString& campo) const { return controles_.values(campo.toUpper()); }

// Gives the caption shown beside the column's editor, colon included where the screen has one, as
// in "Peso:", or the check box's own text. A column without a recorded caption gives an empty
// string.
QString TFrameViajeModo::Etiqueta(const QString& campo) const { return etiquetas_.value(campo.toUpper()); }

} // namespace trips
