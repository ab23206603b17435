// The trip window's port-community and EDI pages: the trip's Valencia and Portic messages with
// sending and unlinking, and the customer EDI files received and sent for it.
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/UtilidadesFormato.h"
#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Registry.h"
#include "portmessages/InterpretarFicheroEDIOriginal.h"
#include "portmessages/ValenciaportACK.h"
#include "portmessages/ValenciaportUtil.h"
#include "trips/FicherosEDI.h"
#include "trips/ValenciaportEnvio.h"
#include "trips/ValenciaportViaje.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesEDIEnvios.h"
#include "widgets/GridLayout.h"
#include "widgets/GridView.h"
#include "core/Enganches.h"

namespace trips {

namespace {

// The unlink function can be empty, so callers test it as a boolean before calling it.
const DesenlazaPorticViaje& desenlacePortic() { return DesenlacePortic(); }

// A label that runs `accion` on a double click.
class EtiquetaDobleClic : public QLabel {
public:
    EtiquetaDobleClic(const QString& texto, std::function<void()> accion, QWidget* padre)
        : QLabel(texto, padre), accion_(std::move(accion))
    {
    }

protected:
    // The action is called without a test, so the label must be built with a non-empty one.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        accion_();
        e->accept();
    }

private:
    std::function<void()> accion_;
};

// The grid keeps a pointer to the record set, which therefore has to outlive it; the grid itself
// belongs to its parent widget. The set may still be closed at this point.
widgets::GridView* rejillaSoloLectura(db::RecordSet& r, const QString& nombre, QWidget* padre)
{
    auto* g = new widgets::GridView(padre);
    g->setObjectName(nombre);
    g->setRecords(&r);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

// Shows `visibles` (field, caption) in that order, the set's other columns hidden; sorted by
// `orden` when given.
void columnasVisibles(widgets::GridView* g, const QList<std::pair<QString, QString>>& visibles, const QString& orden = {})
{
    // The columns come from the open set, so on a closed one the call has no effect and must be
    // made again after opening.
    const db::RecordSet* r = g->records();
    if (!r || !r->isOpen()) return;
    widgets::GridLayout capa;
    int posicion = 0;
    QStringList nombres;
    for (const auto& [campo, titulo] : visibles) {
        // A field the set lacks takes up no position. With fields A, B, C and D and a request for
        // C, X and A, the result is C at 0 and A at 1, followed by B at 2 and D at 3, both hidden.
        if (r->fieldIndex(campo) < 0) continue;
        capa.columns << widgets::GridColumnState{campo, posicion++, 0, true};
        nombres << campo;
    }
    // Names are compared without regard to case; otherwise a field written differently in the list
    // and in the set would be added twice, once visible and once hidden.
    for (const QString& c : r->fieldNames())
        if (!nombres.contains(c, Qt::CaseInsensitive)) capa.columns << widgets::GridColumnState{c, posicion++, 0, false};
    capa.sortField = orden;
    g->applyLayout(capa);
    for (const auto& [campo, titulo] : visibles) {
        const int c = g->columnOf(campo);
        // An empty caption leaves the header alone, so a caller can choose columns without giving
        // their titles again.
        if (c >= 0 && !titulo.isEmpty()) g->model()->setHeaderData(c, Qt::Horizontal, titulo, Qt::DisplayRole);
    }
}

// Key and value name are shared by the reading in preparaPuerto and the writing in guardaPuerto;
// changing them loses the heights already kept.
const QString kClaveVentana = QStringLiteral("frmViajes");
const QString kAlturaRecibidos = QStringLiteral("pnlVpRecibidoHeight");

QString texto(const char* s) { return QString::fromUtf8(s); }

// Does not check the row itself: callers test it against rowCount() first.
QVariant valor(const db::RecordSet& r, int fila, const QString& campo) { return r.valueAt(fila, r.fieldIndex(campo)); }

} // namespace

// Builds the three pages once and connects their buttons and grids; the trip's data comes later,
// through cargaPuerto. Each page is created without a parent and passes to paginas_ when it is
// added as a tab, so paginas_ must already exist.
void TfrmViajes::preparaPuerto()
{
    // ---- Valenciaport
    vpPagina_ = new QWidget;
    vpPagina_->setObjectName(QStringLiteral("tsValenciaport"));
    auto* lVp = new QVBoxLayout(vpPagina_);
    auto* barraVp = new QHBoxLayout;
    vpDocumento = new QLabel(vpPagina_);
    vpDocumento->setObjectName(QStringLiteral("PCSDOCNUM"));
    vpEstado = new QLabel(vpPagina_);
    vpEstado->setObjectName(QStringLiteral("VPESTADOSTRING"));
    btnVpEnviar = new QPushButton(QStringLiteral("Enviar información"), vpPagina_);
    btnVpEnviar->setObjectName(QStringLiteral("btnVpEnviar"));
    btnVpRefrescar = new QPushButton(QStringLiteral("Refrescar"), vpPagina_);
    btnVpRefrescar->setObjectName(QStringLiteral("btnVpRefrescar"));
    btnVpDesenlazar = new QPushButton(QStringLiteral("Desenlazar"), vpPagina_);
    btnVpDesenlazar->setObjectName(QStringLiteral("btnVpDesenlazar"));
    btnVpDesenlazar->setToolTip(QStringLiteral("Eliminar el enlace con Valenciaport de este viaje"));
    barraVp->addWidget(new QLabel(texto("Nº Doc. PCS:"), vpPagina_));
    barraVp->addWidget(vpDocumento);
    barraVp->addSpacing(12);
    barraVp->addWidget(new QLabel(QStringLiteral("Estado:"), vpPagina_));
    barraVp->addWidget(vpEstado);
    barraVp->addStretch();
    barraVp->addWidget(btnVpEnviar);
    barraVp->addWidget(btnVpRefrescar);
    barraVp->addWidget(btnVpDesenlazar);
    lVp->addLayout(barraVp);
    vpSeparador = new QSplitter(Qt::Vertical, vpPagina_);
    vpSeparador->setObjectName(QStringLiteral("vpSeparador"));
    auto* cajaRecibidos = new QGroupBox(QStringLiteral("Mensajes recibidos"), vpSeparador);
    cajaRecibidos->setObjectName(QStringLiteral("pnlVpRecibido"));
    auto* lRec = new QVBoxLayout(cajaRecibidos);
    gridVpRecibido = rejillaSoloLectura(dm_.VpRecibido(), QStringLiteral("cxGridVpRecibido"), cajaRecibidos);
    lRec->addWidget(gridVpRecibido);
    auto* cajaEnviados = new QGroupBox(QStringLiteral("Mensajes enviados"), vpSeparador);
    auto* lEnv = new QVBoxLayout(cajaEnviados);
    gridVpEnviado = rejillaSoloLectura(dm_.VpEnviado(), QStringLiteral("cxGridVpEnviado"), cajaEnviados);
    lEnv->addWidget(gridVpEnviado);
    // Captions are set here by field name. The refresh methods later pass empty captions for most
    // of these columns, which leaves the headers alone.
    gridVpRecibido->setCaptions({{QStringLiteral("TIPO"), QStringLiteral("Tipo")}, {QStringLiteral("HEADERFUNCTION"), QStringLiteral("Función")},
                                 {QStringLiteral("HEADERNUMBER"), QStringLiteral("Nº mensaje")},
                                 {QStringLiteral("HEADERDATEANDTIME"), QStringLiteral("Fecha")},
                                 {QStringLiteral("CONTAINER1PLATENUMBER"), QStringLiteral("Contenedor")}});
    gridVpEnviado->setCaptions({{QStringLiteral("HEADERNUMBER"), QStringLiteral("Nº mensaje")}, {QStringLiteral("TIPO"), QStringLiteral("Tipo")},
                                {QStringLiteral("StrEstado"), QStringLiteral("Estado")},
                                {QStringLiteral("HEADERDATEANDTIME"), QStringLiteral("Fecha")},
                                {QStringLiteral("PCSDOCUMENTNUMBER"), QStringLiteral("Nº Doc. PCS")},
                                {QStringLiteral("CONTAINER1PLATENUMBER"), QStringLiteral("Contenedor")}});
    // The order matters: the received panel is pane 0, the one whose height guardaPuerto takes
    // from the front of the list of sizes.
    vpSeparador->addWidget(cajaRecibidos);
    vpSeparador->addWidget(cajaEnviados);
    // The received panel keeps its height; the sent one takes what is left.
    vpSeparador->setStretchFactor(0, 0);
    vpSeparador->setStretchFactor(1, 1);
    vpSeparador->setSizes({240, 240});
    // The signal comes from moving the handle and not from setSizes(), so neither the starting
    // sizes nor a restored height counts as a choice of the user.
    connect(vpSeparador, &QSplitter::splitterMoved, this, [this] { vpMovido_ = true; });
    lVp->addWidget(vpSeparador, 1);
    // Acknowledgements in the colour of their answer.
    gridVpRecibido->setRowStyle([](const db::RecordSet& r, int fila) {
        widgets::RowStyle estilo;
        // A row outside the set gets the plain style, since its values could not be read.
        if (fila < 0 || fila >= r.rowCount()) return estilo;
        const QVariant tipo = valor(r, fila, QStringLiteral("TIPO"));
        // Other message types keep the default look, as does an acknowledgement whose function is
        // none of the three below.
        if (ValenciaportUtil::StringToTipoMensaje(tipo.toString()) != vpACK) return estilo;
        // The comparisons are exact, so surrounding blanks must go first or a padded answer would
        // stay uncoloured.
        const QString funcion = valor(r, fila, QStringLiteral("HEADERFUNCTION")).toString().trimmed();
        if (funcion == QLatin1String("ACCEPTED")) estilo.background = QColor(0xC6, 0xEF, 0xCE);
        else if (funcion == QLatin1String("ACCEPTED_WITH_REMARKS")) estilo.background = QColor(0xFF, 0xEB, 0x9C);
        else if (funcion == QLatin1String("REJECTED")) estilo.background = QColor(0xFF, 0xC7, 0xCE);
        return estilo;
    });
    connect(btnVpEnviar, &QPushButton::clicked, this, [this] { EnviaValenciaport(); });
    connect(btnVpRefrescar, &QPushButton::clicked, this, [this] { RefrescaValenciaport(); });
    connect(btnVpDesenlazar, &QPushButton::clicked, this, [this] { DesenlazaValenciaport(); });
    connect(gridVpRecibido, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        // The view can be sorted, so its row number is not that of the record set; recordRowAt()
        // translates it before the message is looked up.
        if (i.isValid()) MuestraAcuseValenciaport(gridVpRecibido->recordRowAt(i.row()));
    });

    // ---- Portic
    ptPagina_ = new QWidget;
    ptPagina_->setObjectName(QStringLiteral("tsPortic"));
    auto* lPt = new QVBoxLayout(ptPagina_);
    auto* barraPt = new QHBoxLayout;
    ptDocumento = new QLabel(ptPagina_);
    ptDocumento->setObjectName(QStringLiteral("PORTICDOCNUM"));
    ptEstado = new QLabel(ptPagina_);
    ptEstado->setObjectName(QStringLiteral("PTESTADOSTRING"));
    btnPtRefrescar = new QPushButton(QStringLiteral("Refrescar"), ptPagina_);
    btnPtRefrescar->setObjectName(QStringLiteral("btnPtRefrescar"));
    btnPtDesenlazar = new QPushButton(QStringLiteral("Desenlazar"), ptPagina_);
    btnPtDesenlazar->setObjectName(QStringLiteral("btnPtDesenlazar"));
    btnPtDesenlazar->setToolTip(QStringLiteral("Eliminar el enlace con Portic de este viaje"));
    barraPt->addWidget(new QLabel(texto("Nº doc. Portic:"), ptPagina_));
    barraPt->addWidget(ptDocumento);
    barraPt->addSpacing(12);
    barraPt->addWidget(new QLabel(QStringLiteral("Estado:"), ptPagina_));
    barraPt->addWidget(ptEstado);
    barraPt->addStretch();
    barraPt->addWidget(btnPtRefrescar);
    barraPt->addWidget(btnPtDesenlazar);
    lPt->addLayout(barraPt);
    auto* cajaPt = new QGroupBox(QStringLiteral("Mensajes recibidos"), ptPagina_);
    auto* lCajaPt = new QVBoxLayout(cajaPt);
    gridPtRecibido = rejillaSoloLectura(dm_.PtRecibido(), QStringLiteral("cxGridPtRecibido"), cajaPt);
    lCajaPt->addWidget(gridPtRecibido);
    gridPtRecibido->setCaptions({{QStringLiteral("HEADERDATEANDTIME"), QStringLiteral("Fecha")}, {QStringLiteral("HEADERTYPE"), QStringLiteral("Tipo")},
                                 {QStringLiteral("HEADERFUNCTION"), QStringLiteral("Función")},
                                 {QStringLiteral("DOCUMENTNUMBER"), QStringLiteral("Nº documento")},
                                 {QStringLiteral("RELEASENUMBER"), QStringLiteral("Nº release")},
                                 {QStringLiteral("ACCEPTANCENUMBER"), QStringLiteral("Nº aceptación")},
                                 {QStringLiteral("CONTAINERPLATENUMBER"), QStringLiteral("Contenedor")},
                                 {QStringLiteral("CONTAINERISOTYPE"), QStringLiteral("Tipo ISO")}});
    lPt->addWidget(cajaPt, 1);
    connect(btnPtRefrescar, &QPushButton::clicked, this, [this] { RefrescaPortic(); });
    connect(btnPtDesenlazar, &QPushButton::clicked, this, [this] { DesenlazaPortic(); });

    // ---- Historial EDI
    ediPagina_ = new QWidget;
    ediPagina_->setObjectName(QStringLiteral("tsHistorialEDI"));
    auto* lEdi = new QHBoxLayout(ediPagina_);
    auto* listas = new QSplitter(Qt::Vertical, ediPagina_);
    auto* cajaEntradas = new QGroupBox(QStringLiteral("Entradas"), listas);
    auto* lEntradas = new QHBoxLayout(cajaEntradas);
    gridEDIEntradas = rejillaSoloLectura(dm_.EDI(), QStringLiteral("cxGridEDIEntradas"), cajaEntradas);
    ediPaginas = new QTabWidget(cajaEntradas);
    ediInterpretado = new QPlainTextEdit(ediPaginas);
    ediOriginal = new QPlainTextEdit(ediPaginas);
    ediPaginas->addTab(ediInterpretado, QStringLiteral("Interpretado"));
    ediPaginas->addTab(ediOriginal, QStringLiteral("Original"));
    lEntradas->addWidget(gridEDIEntradas, 1);
    lEntradas->addWidget(ediPaginas, 2);
    auto* cajaSalidas = new QGroupBox(QStringLiteral("Salidas"), listas);
    auto* lSalidas = new QHBoxLayout(cajaSalidas);
    gridEDISalidas = rejillaSoloLectura(dm_.Envios(), QStringLiteral("cxGridEDISalidas"), cajaSalidas);
    ediSalida = new QPlainTextEdit(cajaSalidas);
    lSalidas->addWidget(gridEDISalidas, 1);
    lSalidas->addWidget(ediSalida, 2);
    // The panes show file contents: the user can select and copy but not change them, and long
    // lines scroll instead of being broken where the file has no break.
    for (QPlainTextEdit* m : {ediInterpretado, ediOriginal, ediSalida}) {
        m->setReadOnly(true);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    listas->addWidget(cajaEntradas);
    listas->addWidget(cajaSalidas);
    lEdi->addWidget(listas, 1);
    auto* lateral = new QGroupBox(ediPagina_);
    lateral->setObjectName(QStringLiteral("pnlEDIIdentificadores"));
    auto* fLateral = new QFormLayout(lateral);
    // Each pair joins a label to the trip column that its editor is bound to, and the column name
    // also becomes the editor's object name.
    for (const auto& [etiqueta, campo] : {std::pair{"Origen: ", "EDIBUZONORIGEN"}, std::pair{"Destino: ", "EDIBUZONDESTINO"},
                                          std::pair{"Enviador: ", "EDICODIGOENVIADOR"}, std::pair{"Receptor: ", "EDICODIGORECEPTOR"},
                                          std::pair{"ID MSG: ", "EDIDOCUMENTNUMBER"}}) {
        auto* ed = new QLineEdit(lateral);
        ed->setObjectName(QString::fromLatin1(campo));
        ed->setEnabled(false);
        // The identifiers start locked, and a double click on the label unlocks or locks its
        // editor again. The action holds a bare pointer to the editor, which is valid because
        // label and editor share the same parent.
        auto* et = new EtiquetaDobleClic(QString::fromUtf8(etiqueta), [ed] { ed->setEnabled(!ed->isEnabled()); }, lateral);
        fLateral->addRow(et, ed);
        // Bound through the window's own binder, so a changed identifier is stored together with
        // the rest of the trip's fields.
        fields().bind(ed, QString::fromLatin1(campo));
        ediEtiquetas << et;
        ediIdentificadores << ed;
    }
    btnNuevoEnvio = new QPushButton(texto("Nuevo envío"), lateral);
    btnNuevoEnvio->setObjectName(QStringLiteral("btnNuevoEnvio"));
    fLateral->addRow(btnNuevoEnvio);
    lEdi->addWidget(lateral);
    connect(btnNuevoEnvio, &QPushButton::clicked, this, [this] { NuevoEnvioEDI(); });
    // A single click loads the files here, while the Valenciaport grid asks for a double click
    // because it answers with a message box.
    connect(gridEDIEntradas, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) MuestraEntradaEDI(gridEDIEntradas->recordRowAt(i.row()));
    });
    connect(gridEDISalidas, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) MuestraSalidaEDI(gridEDISalidas->recordRowAt(i.row()));
    });

    // The tabs follow this order and not the one in which the pages were built.
    paginas_->addTab(ediPagina_, QStringLiteral("Historial EDI"));
    paginas_->addTab(vpPagina_, QStringLiteral("Valenciaport"));
    paginas_->addTab(ptPagina_, QStringLiteral("Portic"));

    // The received panel's height, per user.
    const platform::Registry r(platform::Registry::Root::CurrentUser);
    const QString clave = KeyInicial + QLatin1Char('\\') + kClaveVentana;
    // When the registry cannot be read, or holds no height or one that is not positive, the even
    // split set above stays.
    if (r.error().isEmpty() && r.valueExists(clave, kAlturaRecibidos)) {
        const int alto = r.readInteger(clave, kAlturaRecibidos);
        if (alto > 0) vpSeparador->setSizes({alto, 100});
    }
}

// Writes the height of the received panel for the current user. It reads the live splitter, so it
// has to run while the page still exists.
void TfrmViajes::guardaPuerto()
{
    // Only a height the user chose is kept.
    if (!vpSeparador || !vpMovido_) return;
    const QList<int> alturas = vpSeparador->sizes();
    // A panel folded down to nothing is not kept, so the last useful height remains. Sizes of 310
    // and 170 store 310.
    if (alturas.isEmpty() || alturas.first() <= 0) return;
    try {
        platform::Registry r(platform::Registry::Root::CurrentUser);
        if (r.error().isEmpty()) r.writeInteger(KeyInicial + QLatin1Char('\\') + kClaveVentana, kAlturaRecibidos, alturas.first());
    } catch (const std::exception&) {
        // A layout preference that cannot be kept is not worth a message.
    }
}

// Reopens one of the port message sets for the trip now loaded. It is closed first because the
// parameters of the former trip must be replaced before the query runs again.
void TfrmViajes::abreCola(db::RecordSet& r)
{
    const db::RecordSet& v = dm_.Viajes();
    r.close();
    r.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    r.setParam(QStringLiteral("ANO"), int(v.asInt(QStringLiteral("ANO"))));
    r.setParam(QStringLiteral("CODIGO"), int(v.asInt(QStringLiteral("CODIGO"))));
    // An unlink not yet saved is seen through the trip's own transaction.
    db::Transaction& t = dm_.TransacViajes();
    // Both conditions count: once the trip's transaction has ended there is nothing left to read
    // through it, and the session's connection is used even with the flag still set.
    if (colaEnTransaccion_ && t.isActive()) r.open(t);
    else r.open(sesion_->Conexion());
    // Brings in the remaining rows before the callers measure the column widths.
    r.fetchAll();
}

// Call it after columnasVisibles, which decides what is hidden; hidden columns are left out of the
// measuring.
void TfrmViajes::ajustaColumnas(widgets::GridView* g)
{
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c)) g->resizeColumnToContents(c);
}

// Fills the three pages for the trip just loaded, and does nothing while there is no trip record.
void TfrmViajes::cargaPuerto()
{
    const db::RecordSet& v = dm_.Viajes();
    if (!v.isOpen() || v.isEmpty()) return;
    // A newly loaded trip has no unlink waiting to be saved. The flag has to be cleared before the
    // two refreshes, because abreCola reads it to choose the transaction.
    colaEnTransaccion_ = false;
    RefrescaValenciaport();
    RefrescaPortic();
    // A new trip not yet written has nothing to send.
    btnVpEnviar->setEnabled(!(nuevo_ && sesion_->Empresa().EmpresaAccionCrearRegistro != 1));
    // Without an unlink function the button stays off, and DesenlazaPortic makes the same test
    // again for calls that do not come from the button.
    btnPtDesenlazar->setEnabled(bool(desenlacePortic()));
    dm_.AbreEDI(int(v.asInt(QStringLiteral("ANO"))), int(v.asInt(QStringLiteral("CODIGO"))));
    dm_.EDI().fetchAll();
    dm_.Envios().fetchAll();
    // The columns are chosen after AbreEDI because columnasVisibles needs open sets to know their
    // fields.
    columnasVisibles(gridEDIEntradas, {{QStringLiteral("FECHADESCARGA"), QStringLiteral("Fecha Fichero")},
                                       {QStringLiteral("NOMBREDELFICHEROORIGINAL"), QStringLiteral("NombreDelFichero")}});
    columnasVisibles(gridEDISalidas, {{QStringLiteral("FECHAENVIO"), QStringLiteral("Fecha")},
                                      {QStringLiteral("HORAENVIO"), QStringLiteral("Hora")},
                                      {QStringLiteral("TIPOENVIO"), QStringLiteral("Tipo")},
                                      {QStringLiteral("NOMBREFICHERO"), QStringLiteral("Fichero")}});
}

// Takes the document number and status from the trip record in memory, and the messages from the
// database. It does not read the trip again, so values changed but not yet saved are the ones
// shown.
void TfrmViajes::RefrescaValenciaport()
{
    const db::RecordSet& v = dm_.Viajes();
    vpDocumento->setText(v.asString(QStringLiteral("PCSDOCNUM")));
    vpEstado->setText(v.asString(QStringLiteral("VPESTADOSTRING")));
    abreCola(dm_.VpRecibido());
    abreCola(dm_.VpEnviado());
    // Opening comes first, then the choice of columns and last their widths, since each step works
    // on the result of the one before.
    columnasVisibles(gridVpRecibido, {{QStringLiteral("TIPO"), {}},
                                      {QStringLiteral("HEADERFUNCTION"), {}},
                                      {QStringLiteral("HEADERNUMBER"), {}},
                                      {QStringLiteral("HEADERDATEANDTIME"), {}},
                                      {QStringLiteral("CONTAINER1PLATENUMBER"), {}}});
    columnasVisibles(gridVpEnviado, {{QStringLiteral("HEADERNUMBER"), {}},
                                     {QStringLiteral("TIPO"), {}},
                                     {QStringLiteral("STRESTADO"), QStringLiteral("Estado")},
                                     {QStringLiteral("HEADERDATEANDTIME"), {}},
                                     {QStringLiteral("PCSDOCUMENTNUMBER"), {}},
                                     {QStringLiteral("CONTAINER1PLATENUMBER"), {}}});
    ajustaColumnas(gridVpRecibido);
    ajustaColumnas(gridVpEnviado);
}

// Follows the same steps as RefrescaValenciaport with a single set of messages, here sorted by
// their header date.
void TfrmViajes::RefrescaPortic()
{
    const db::RecordSet& v = dm_.Viajes();
    ptDocumento->setText(v.asString(QStringLiteral("PORTICDOCNUM")));
    ptEstado->setText(v.asString(QStringLiteral("PTESTADOSTRING")));
    abreCola(dm_.PtRecibido());
    columnasVisibles(gridPtRecibido,
                     {{QStringLiteral("HEADERDATEANDTIME"), {}},
                      {QStringLiteral("HEADERTYPE"), {}},
                      {QStringLiteral("HEADERFUNCTION"), {}},
                      {QStringLiteral("DOCUMENTNUMBER"), {}},
                      {QStringLiteral("RELEASENUMBER"), {}},
                      {QStringLiteral("ACCEPTANCENUMBER"), {}},
                      {QStringLiteral("CONTAINERPLATENUMBER"), {}},
                      {QStringLiteral("CONTAINERISOTYPE"), {}}},
                     QStringLiteral("HEADERDATEANDTIME"));
    ajustaColumnas(gridPtRecibido);
}

// Returns the identifier given by the send, and reloads the message lists only when it is
// positive, that is, when something new can appear in them.
int TfrmViajes::EnviaValenciaport()
{
    // The send reads the trip record, so text still in the editors has to be stored before it.
    fields().store();
    // A trip without port document number is told so and sends nothing.
    const int id = EnviaInformacionValenciaport(*sesion_, dm_.Viajes());
    if (id > 0) RefrescaValenciaport();
    return id;
}

// Empties the link columns in the record in memory; they reach the database when the trip is
// saved. A record already in edit or insert keeps its state.
void TfrmViajes::limpiaEnlace(const QStringList& campos)
{
    db::RecordSet& v = dm_.Viajes();
    if (v.state() == db::RecordSet::State::Browse) v.edit();
    for (const QString& c : campos) v.setValue(c, QVariant());
    // The editors are loaded again so that they show the emptied columns; otherwise a later store
    // could bring the old text back.
    RecargaCampos();
}

// Removes the trip's link with Valenciaport after asking. The message rows and the trip columns
// are changed but not committed here, so both wait for the trip to be saved. False means that
// there was no link or that the user declined.
bool TfrmViajes::DesenlazaValenciaport()
{
    fields().store();
    db::RecordSet& v = dm_.Viajes();
    // A number made only of blanks counts as no link.
    if (v.asString(QStringLiteral("PCSDOCNUM")).trimmed().isEmpty()) {
        MensajeInformacion(QStringLiteral("Este viaje no tiene asignación en Valenciaport."), true);
        return false;
    }
    if (!MensajePregunta(QStringLiteral("Al desenlazar un viaje de Valenciaport se mantiene la información existente pero deja de "
                                        "recibir actualizacions o poder enviar novedades.\r\n¿Desea desenlazar este viaje de "
                                        "Valenciaport?"),
                         2, true))
        return false;
    // In the trip's transaction: the queue rows follow the trip when it is saved.
    db::Transaction& t = dm_.TransacViajes();
    // A transaction already running is joined, so that the unlink ends together with the other
    // pending changes of the trip.
    if (!t.isActive()) t.start();
    TValenciaportViaje mensajes(t, sesion_->EmpresaCodigo());
    // Year and code have to be set before EliminaViaje(), which takes no arguments and acts on the
    // trip they name.
    mensajes.AnoViaje = int(v.asInt(QStringLiteral("ANO")));
    mensajes.CodigoViaje = int(v.asInt(QStringLiteral("CODIGO")));
    mensajes.EliminaViaje();
    // Must be set before the refresh below: abreCola then reads through the trip's transaction,
    // where the rows just changed can be seen. cargaPuerto clears it with the next load.
    colaEnTransaccion_ = true;
    // With PCSDOCNUM emptied, a second unlink stops at the first check with the message that there
    // is no assignment.
    limpiaEnlace({QStringLiteral("PCSDOCNUM"), QStringLiteral("VALENCIAPORTESTADO"), QStringLiteral("VALENCIAPORTACKESTADO")});
    RefrescaValenciaport();
    return true;
}

// Does for Portic what DesenlazaValenciaport does for Valenciaport, except that the message rows
// are handled by the registered function. It too leaves the commit to the saving of the trip.
bool TfrmViajes::DesenlazaPortic()
{
    fields().store();
    db::RecordSet& v = dm_.Viajes();
    if (v.asString(QStringLiteral("PORTICDOCNUM")).trimmed().isEmpty()) {
        MensajeInformacion(QStringLiteral("Este viaje no tiene asignación en Portic."), true);
        return false;
    }
    // Tested before the question, so the user is not asked to confirm something that cannot be
    // done.
    if (!desenlacePortic()) return false;
    if (!MensajePregunta(QStringLiteral("Al desenlazar un viaje de Portic se mantiene la información existente pero deja de recibir "
                                        "actualizacions o poder enviar novedades.\r\n¿Desea desenlazar este viaje de Portic?"),
                         2, true))
        return false;
    db::Transaction& t = dm_.TransacViajes();
    if (!t.isActive()) t.start();
    // The function receives the trip's own transaction, so its changes stand or fall with those of
    // the trip.
    desenlacePortic()(t, sesion_->EmpresaCodigo(), int(v.asInt(QStringLiteral("ANO"))), int(v.asInt(QStringLiteral("CODIGO"))));
    colaEnTransaccion_ = true;
    limpiaEnlace({QStringLiteral("PORTICDOCNUM"), QStringLiteral("PORTICESTADO")});
    RefrescaPortic();
    return true;
}

// Builds the text for the acknowledgement in one row of the received messages, and sets rechazo,
// when given, to tell whether it was a rejection. A closed set, a row out of range or another type
// of message gives an empty text. Errors in parsing or in the query pass to the caller as
// exceptions.
QString TfrmViajes::TextoAcuseValenciaport(int fila, bool* rechazo)
{
    if (rechazo) *rechazo = false;
    db::RecordSet& r = dm_.VpRecibido();
    if (!r.isOpen() || fila < 0 || fila >= r.rowCount()) return {};
    if (ValenciaportUtil::StringToTipoMensaje(valor(r, fila, QStringLiteral("TIPO")).toString()) != vpACK) return {};
    const auto acuse = TValenciaportACK::CreateXML(valor(r, fila, QStringLiteral("XML")).toString());
    // The send time is the header time of the sent message the acknowledgement answers.
    QDateTime enviado;
    {
        // The lookup has a short transaction of its own, committed straight away, and so does not
        // touch the trip's.
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // If several sent messages carry the same header number, the one with the highest ID is
        // taken.
        db::Query q(t, QStringLiteral("SELECT FIRST 1 HEADERDATEANDTIME FROM VALENCIAPORTENVIADO WHERE HEADERNUMBER = :H ORDER BY ID DESC"));
        q.bind(QStringLiteral("H"), acuse->MessageNumber()).execute();
        // Without a matching row, or with a null date, enviado stays an invalid date and the text
        // is built all the same.
        if (q.next() && !q.field(0).isNull()) enviado = q.field(0).asVariant().toDateTime();
        q.close();
        t.commit();
    }
    const QString hora = FechaHoraTexto(true, false, enviado);
    const QString funcion = acuse->Header_Function().trimmed();
    QStringList lineas;
    // An answer other than these three gives no opening sentence, only the remarks and errors. If
    // those are empty too, the whole text is empty.
    if (funcion == QLatin1String("REJECTED")) {
        lineas << texto("La información enviada a las ") + hora + QStringLiteral(" ha sido rechazada.");
        if (rechazo) *rechazo = true;
    } else if (funcion == QLatin1String("ACCEPTED_WITH_REMARKS")) {
        lineas << texto("La información enviada a las ") + hora + QStringLiteral(" ha sido aceptada, con salvedades.");
    } else if (funcion == QLatin1String("ACCEPTED")) {
        lineas << texto("La información enviada a las ") + hora + QStringLiteral(" ha sido aceptada.");
    }
    // The empty string makes a blank line before the heading. An accepted message with the remark
    // X gives four lines: the sentence, a blank one, Observaciones: and X.
    if (!acuse->Remark().isEmpty()) lineas << QString() << QStringLiteral("Observaciones:") << acuse->Remark();
    if (!acuse->ErrorDescription().isEmpty()) lineas << QString() << QStringLiteral("Errores detectados:") << acuse->ErrorDescription();
    return lineas.join(QStringLiteral("\r\n"));
}

// Shows a rejection as a warning and the other answers as information. A failure in building the
// text becomes an error message, so no exception of that kind reaches the grid's double click.
bool TfrmViajes::MuestraAcuseValenciaport(int fila)
{
    bool rechazo = false;
    QString t;
    try {
        t = TextoAcuseValenciaport(fila, &rechazo);
    } catch (const std::exception& e) {
        MensajeError(QString::fromUtf8(e.what()), true);
        return false;
    }
    // An empty text means there is nothing to tell, as on a row that is not an acknowledgement, so
    // no box appears.
    if (t.isEmpty()) return false;
    if (rechazo) MensajeAviso(t, true);
    else MensajeInformacion(t, true);
    return true;
}

// Loads one received file into its two panes, first the interpreted form and then the original.
// The path is made from the row's own company, year and code, and not from those of the trip.
bool TfrmViajes::MuestraEntradaEDI(int fila)
{
    db::RecordSet& r = dm_.EDI();
    if (!r.isOpen() || fila < 0 || fila >= r.rowCount()) return false;
    const QString ruta = RutaFicheroEDIRecibido(sesion_->Empresa().RutaDocumentosEDI, valor(r, fila, QStringLiteral("EMPRESA")).toInt(),
                                                valor(r, fila, QStringLiteral("ANO")).toInt(),
                                                valor(r, fila, QStringLiteral("CODIGO")).toInt());
    try {
        // If the interpretation throws, the pane gets the result for an empty path, so it does not
        // go on showing the file of the row chosen before.
        ediInterpretado->setPlainText(InterpretarFicheroEDIOriginal(ruta));
    } catch (const std::exception&) {
        ediInterpretado->setPlainText(InterpretarFicheroEDIOriginal(QString()));
    }
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        MensajeError(QStringLiteral("No se puede abrir el fichero \"%1\".").arg(QDir::toNativeSeparators(ruta)), true);
        return false;
    }
    // Latin-1 turns each byte into one character, so reading cannot fail on a byte that would be
    // invalid in UTF-8.
    ediOriginal->setPlainText(QString::fromLatin1(f.readAll()));
    return true;
}

// Sent files are found by company and stored file name, where received ones go by company, year
// and code. There is just one pane, because nothing is interpreted here.
bool TfrmViajes::MuestraSalidaEDI(int fila)
{
    db::RecordSet& r = dm_.Envios();
    if (!r.isOpen() || fila < 0 || fila >= r.rowCount()) return false;
    const QString ruta = RutaFicheroEDIEnviado(sesion_->Empresa().RutaDocumentosEDI, valor(r, fila, QStringLiteral("EMPRESA")).toInt(),
                                               valor(r, fila, QStringLiteral("NOMBREFICHERO")).toString());
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        MensajeError(QStringLiteral("No se puede abrir el fichero \"%1\".").arg(QDir::toNativeSeparators(ruta)), true);
        return false;
    }
    ediSalida->setPlainText(QString::fromLatin1(f.readAll()));
    return true;
}

// Opens the window for a new EDI send on this trip and reloads the list of sent files afterwards,
// whatever the outcome, because the window's result is not looked at.
void TfrmViajes::NuevoEnvioEDI()
{
    // The send window works on the same data module, so the identifiers and other fields just
    // typed must be in the record before it opens.
    fields().store();
    {
        // The inner block destroys the window before the sets it may have used are opened again.
        TfrmViajesEDIEnvios ventana(dm_, this);
        corre(ventana);
    }
    const db::RecordSet& v = dm_.Viajes();
    if (v.isOpen() && !v.isEmpty()) {
        dm_.AbreEDI(int(v.asInt(QStringLiteral("ANO"))), int(v.asInt(QStringLiteral("CODIGO"))));
        dm_.Envios().fetchAll();
    }
    // This window is brought back to the front once the other has closed.
    raise();
    activateWindow();
}

} // namespace trips
