/*
 * Shows and edits carriers: a list window, the edit window it opens, and the dialogs for
 * searching, copying and keeping a carrier's addresses. The list creates the data module; the edit
 * window binds its widgets to that module's carrier record and opens child dialogs on its
 * contacts, addresses and banks. An edit starts in Nuevo(), Modifica() or Consulta(), which call
 * the module before muestra() shows the record. Saving runs through Guardar(), where the
 * antesDeConfirmar callback writes the documents along with the carrier, and the tariffs are
 * confirmed after it succeeds. Signals from the module then bring the list up to date.
 */
#include "masterdata/ui/VentanasTransportistas.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/EnlacesFichas.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "masterdata/ui/VentanasTransportistasListados.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace masterdata {

using namespace fichas;

namespace {

// Besides naming the edit window, this string goes to the documents frame's settings and to the
// list's base class, so the three uses share one constant.
const QString kFicha = QStringLiteral("frmTransportista");
// The key under which the list is opened and installed at the end of the code; the edit window
// also passes it to configura().
const QString kLista = QStringLiteral("frmTransportistasPrincipal");

} // namespace

// ---- edit window ----

TfrmTransportista::TfrmTransportista(TContextoSesion& sesion, TDMTransportistas& modulo, QWidget* parent)
    : fichas::FichaTercero(sesion, parent), modulo_(&modulo), moduloVivo_(&modulo)
{
    setObjectName(kFicha);
    setWindowTitle(QStringLiteral("Transportista"));
    setAttribute(Qt::WA_DeleteOnClose);
    setRecords(&modulo.Transportista());
    db::Connection& cx = sesion.Conexion();
    // TRIM takes any padding off the country code, so the keys of the combo's items carry none
    // when PAISCODIGO is matched against them.
    abreConsulta(paises_, cx, QStringLiteral("SELECT TRIM(CODIGO) AS CODIGO, NOMBRE FROM PAISES ORDER BY NOMBRE"));
    // Payment terms belong to a company, so they are filtered by the session's one; countries,
    // homologation types and tax types are read without a company.
    abreConsulta(formasPago_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                 {{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}});
    abreConsulta(homologaciones_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOSHOMOLOGACION ORDER BY NOMBRE"));
    abreConsulta(tiposImpuesto_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO WHERE ACTIVADO = 1 ORDER BY NOMBRE"));

    // Header: the code (a double click lets it be changed), the date and, under security, the
    // creating user and the user the carrier is shared with.
    codigo = addText(QStringLiteral("Código:"), QStringLiteral("CODIGO"));
    // The code starts read-only and codigoEditable() provides the way to unlock it; saveRecord()
    // locks it again once the change is stored.
    codigo->setReadOnly(true);
    codigoEditable(codigo, true);
    auto* insercion = fecha(this);
    // Disabled because the insertion date is shown for information; it is still bound, so it
    // follows the record.
    insercion->setEnabled(false);
    form()->addRow(QStringLiteral("Fecha:"), insercion);
    fields().bind(insercion, QStringLiteral("INSERCION"));
    // In msAbierto mode neither user widget is created, which is why antesDeCargar() tests usuario
    // before writing to it.
    if (sesion.ModoSeguridad != TModoSeguridad::msAbierto) {
        auto* filaUsuarios = new QHBoxLayout;
        usuario = new QLabel(this);
        usuario->setObjectName(QStringLiteral("lblUsuario"));
        usuarioCompartido = fichas::Formulario(fields(), this).usuarioCompartido(usuarios_, cx);
        filaUsuarios->addWidget(usuario, 1);
        filaUsuarios->addWidget(usuarioCompartido, 1);
        form()->addRow(QStringLiteral("Usuarios:"), filaUsuarios);
    }
    creaPaginas();

    const fichas::Formulario form(fields(), this);

    // "Transportista"
    auto* datos = new QWidget;
    auto* rejillaDatos = new QGridLayout(datos);
    auto* gGeneral = new QGroupBox(QStringLiteral("General"), datos);
    auto* fGeneral = new QFormLayout(gGeneral);
    nombre = form.texto(fGeneral, QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    form.texto(fGeneral, QStringLiteral("PCS Code:"), QStringLiteral("PCSCODE"), 4);
    form.texto(fGeneral, QStringLiteral("Razón social:"), QStringLiteral("RAZONSOCIAL"), 250);
    nif = form.texto(fGeneral, QStringLiteral("NIF:"), QStringLiteral("NIF"), 35);
    // Letters without accents and digits are accepted, and so is an empty box; spaces, dots and
    // hyphens cannot be typed.
    nif->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), nif));
    // textEdited is emitted for the user's typing and not for setText(), so writing the text back
    // in capitals does not call this again: "b12" becomes "B12" in one pass.
    connect(nif, &QLineEdit::textEdited, nif, [this](const QString& t) { nif->setText(t.toUpper()); });
    form.casilla(fGeneral, QStringLiteral("Colaborador"), QStringLiteral("COLABORADOR"));
    form.texto(fGeneral, QStringLiteral("Vía:"), QStringLiteral("TIPOVIA"), 10);
    form.texto(fGeneral, QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250);
    form.texto(fGeneral, QStringLiteral("Nº:"), QStringLiteral("NUMERO"));
    form.texto(fGeneral, QStringLiteral("Esc.:"), QStringLiteral("ESCALERA"), 1);
    form.texto(fGeneral, QStringLiteral("Pta.:"), QStringLiteral("PUERTA"));
    form.texto(fGeneral, QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250);
    form.texto(fGeneral, QStringLiteral("Cód. postal:"), QStringLiteral("CODPOSTAL"), 10);
    form.texto(fGeneral, QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    pais = new QComboBox(this);
    llena(pais, paises_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    fGeneral->addRow(QStringLiteral("País:"), pais);
    fields().bind(pais, QStringLiteral("PAISCODIGO"));
    form.texto(fGeneral, QStringLiteral("Teléfonos:"), QStringLiteral("TELEFONO"), 35);
    // The empty label places the second telephone under the first, so that both read as
    // "Teléfonos:".
    form.texto(fGeneral, QString(), QStringLiteral("TELEFONO2"), 35);
    form.texto(fGeneral, QStringLiteral("Fax:"), QStringLiteral("FAX"), 35);
    form.texto(fGeneral, QStringLiteral("E-mail:"), QStringLiteral("EMAIL"), 250);
    form.dia(fGeneral, QStringLiteral("Baja:"), QStringLiteral("FECHABAJA"));
    // Takes rows 0 to 2 of the left column, level with the three groups stacked on the right
    // (invoicing, contacts, documentation); vehicles and notes then span both columns in rows 3
    // and 4.
    rejillaDatos->addWidget(gGeneral, 0, 0, 3, 1);

    auto* gFact = new QGroupBox(QStringLiteral("Facturación"), datos);
    auto* fFact = new QFormLayout(gFact);
    form.lista(fFact, QStringLiteral("% Impuesto:"), QStringLiteral("TIPOIMPUESTO"), tiposImpuesto_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"))
        ->setObjectName(QStringLiteral("cbTipoImpuesto"));
    form.dinero(fFact, QStringLiteral("% IVA:"), QStringLiteral("TIPOIVA"));
    form.claseIva(fFact);
    form.dinero(fFact, QStringLiteral("% IRPF:"), QStringLiteral("TIPOIRPF"));
    form.dinero(fFact, QStringLiteral("% R. E.:"), QStringLiteral("TIPORE"));
    form.dinero(fFact, QStringLiteral("% Dto.:"), QStringLiteral("DESCUENTO"));
    auto* forma = new QComboBox(this);
    llena(forma, formasPago_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    fFact->addRow(QStringLiteral("Forma de pago:"), forma);
    fields().bind(forma, QStringLiteral("FORMAPAGO"));
    auto* dias = new QHBoxLayout;
    for (const char* c : {"DIAPAGO1", "DIAPAGO2", "DIAPAGO3"}) {
        auto* e = new QLineEdit(this);
        // Zero to two digits, so a payment day that is not used can be left empty.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), e));
        dias->addWidget(e);
        fields().bind(e, QString::fromLatin1(c));
    }
    fFact->addRow(QStringLiteral("Días de pago:"), dias);
    auto* filaBanco = new QHBoxLayout;
    bancoPreferido_ = new QComboBox(this);
    nuevoBanco = new QPushButton(QStringLiteral("+"), this);
    nuevoBanco->setFixedWidth(28);
    filaBanco->addWidget(bancoPreferido_, 1);
    filaBanco->addWidget(nuevoBanco);
    fFact->addRow(QStringLiteral("Banco pref.:"), filaBanco);
    fields().bind(bancoPreferido_, QStringLiteral("BANCOPREFERIDO"));
    bancoPreferido_->setObjectName(QStringLiteral("cbBancoPreferido"));
    fields().clearOnDelete(bancoPreferido_);
    // Neither box is bound to a field: the carrier stores the bank's code alone, and
    // muestraDetalles() copies the IBAN and SWIFT from the chosen bank's row.
    ibanPreferido = cajaLectura(this, QStringLiteral("edtIbanPreferido"));
    swiftPreferido = cajaLectura(this, QStringLiteral("edtSwiftPreferido"));
    fFact->addRow(QStringLiteral("IBAN:"), ibanPreferido);
    fFact->addRow(QStringLiteral("SWIFT:"), swiftPreferido);
    connect(bancoPreferido_, &QComboBox::currentIndexChanged, this, [this] { muestraDetalles(); });
    // NuevoBanco() is an argument, so its dialog has run to the end before bancoPreferidoNuevo()
    // starts and receives the result.
    connect(nuevoBanco, &QPushButton::clicked, this, [this] { bancoPreferidoNuevo(NuevoBanco(), modulo_->Transportista(), modulo_->Bancos()); });
    form.casilla(fFact, QStringLiteral("Recalcular vtos. según envío de documentación"), QStringLiteral("VTOSENVIODOC"));
    form.texto(fFact, QStringLiteral("Subcuenta:"), QStringLiteral("SUBCUENTA"), 15);
    rejillaDatos->addWidget(gFact, 0, 1);

    auto* gContactos = new QGroupBox(QStringLiteral("Contactos"), datos);
    auto* fContactos = new QFormLayout(gContactos);
    nuevoContacto = form.contactos(
        fContactos,
        {{QStringLiteral("Contacto ppal.:"), QStringLiteral("CONTACTOPRINCIPAL")},
         {QStringLiteral("Cto. facturación:"), QStringLiteral("CONTACTOFACTURACION")},
         {QStringLiteral("Cto. pagos:"), QStringLiteral("CONTACTOPAGOS")}},
        listasContactos_, detallesContacto_, [this] { return NuevoContactoDialogo(); },
        [this](const QString& campo, int n) {
            // Edits still in the widgets go into the record first. With the order reversed, the
            // combo's old choice could be stored over the new contact's code set on the next line.
            fields().store();
            modulo_->Transportista().setValue(campo, n);
            // Refilling comes last, when the new contact is among the rows and the field already
            // holds its code, so the combo can show it.
            rellenaListas();
        },
        [this] { muestraDetalles(); });
    rejillaDatos->addWidget(gContactos, 1, 1);

    auto* gDocs = new QGroupBox(QStringLiteral("Documentación"), datos);
    auto* fDocs = new QFormLayout(gDocs);
    form.dia(fDocs, QStringLiteral("Vto. seguro:"), QStringLiteral("VENCIMIENTOSEGURO"));
    homologacion = form.lista(fDocs, QStringLiteral("Homologación:"), QStringLiteral("HOMOLOGACION"), homologaciones_, QStringLiteral("CODIGO"),
                              QStringLiteral("NOMBRE"));
    homologacion->setObjectName(QStringLiteral("cbHomologacion"));
    form.dia(fDocs, QStringLiteral("Fecha homol.:"), QStringLiteral("FECHAHOMOLOGACION"));
    form.dia(fDocs, QStringLiteral("Vto. tarjeta tte.:"), QStringLiteral("CADUCIDADTARJETATRANSPORTE"));
    form.dia(fDocs, QStringLiteral("Recepción cert.:"), QStringLiteral("FECHARECEPCIONCERTIFICADO"));
    form.dia(fDocs, QStringLiteral("Cad. certificado:"), QStringLiteral("CADUCIDADCERTIFICADO"));
    form.dia(fDocs, QStringLiteral("Recep. cert. S.S.:"), QStringLiteral("FECHARECEPCIONCERTIFICADOSS"));
    form.dia(fDocs, QStringLiteral("Cad. cert. S.S.:"), QStringLiteral("CADUCIDADCERTIFICADOSS"));
    rejillaDatos->addWidget(gDocs, 2, 1);
    auto* gVehiculos = new QGroupBox(QStringLiteral("Vehículos:"), datos);
    auto* lVehiculos = new QVBoxLayout(gVehiculos);
    auto* hVehiculos = new QHBoxLayout;
    // The plates, seven per row.
    matriculas_ = new QTableWidget(0, kMatriculasPorFila, gVehiculos);
    matriculas_->setObjectName(QStringLiteral("tblMatriculas"));
    matriculas_->horizontalHeader()->hide();
    matriculas_->verticalHeader()->hide();
    matriculas_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Cells are for choosing a vehicle and not for typing; with single selection,
    // VehiculoElegido() has at most one plate to report.
    matriculas_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    matriculas_->setSelectionMode(QAbstractItemView::SingleSelection);
    matriculas_->setShowGrid(false);
    matriculas_->setMinimumHeight(70);
    hVehiculos->addWidget(matriculas_, 1);
    auto* vBotones = new QVBoxLayout;
    nuevoVehiculo = new QPushButton(QStringLiteral("Nuevo"), gVehiculos);
    nuevoVehiculo->setObjectName(QStringLiteral("btnNuevoVehiculo"));
    modificarVehiculo = new QPushButton(QStringLiteral("Modificar"), gVehiculos);
    modificarVehiculo->setObjectName(QStringLiteral("btnModificarVehiculo"));
    eliminarVehiculo = new QPushButton(QStringLiteral("Eliminar"), gVehiculos);
    eliminarVehiculo->setObjectName(QStringLiteral("btnEliminarVehiculo"));
    vBotones->addWidget(nuevoVehiculo);
    vBotones->addWidget(modificarVehiculo);
    vBotones->addWidget(eliminarVehiculo);
    vBotones->addStretch();
    hVehiculos->addLayout(vBotones);
    lVehiculos->addLayout(hVehiculos);
    // Without an installed vehicle window the buttons stay off.
    for (QPushButton* b : {nuevoVehiculo, modificarVehiculo}) b->setEnabled(static_cast<bool>(masterdata::abreVehiculo()));
    // The namespace is written out because inside the class the plain name abreVehiculo would find
    // the member function. The state is read once, here, so the vehicle functions have to be
    // installed before the window is built.
    eliminarVehiculo->setEnabled(static_cast<bool>(masterdata::eliminaVehiculo()));
    connect(nuevoVehiculo, &QPushButton::clicked, this, [this] { abreVehiculo(true); });
    connect(modificarVehiculo, &QPushButton::clicked, this, [this] { abreVehiculo(false); });
    connect(eliminarVehiculo, &QPushButton::clicked, this, [this] { EliminaVehiculo(); });
    connect(matriculas_, &QTableWidget::cellDoubleClicked, this, [this] {
        // A double click ignores the button, so its state is checked here; otherwise the grid
        // would still offer a change that the button refuses.
        if (modificarVehiculo->isEnabled()) abreVehiculo(false);
    });
    // This is where the plates are redrawn when the module reports reloaded vehicles;
    // abreVehiculo() itself asks for the reload and leaves the table alone.
    connect(&modulo, &TDMTransportistas::VehiculosRefrescados, this, [this] { rellenaListas(); });
    rejillaDatos->addWidget(gVehiculos, 3, 0, 1, 2);
    auto* gNotas = new QGroupBox(QStringLiteral("Observaciones"), datos);
    auto* fNotas = new QFormLayout(gNotas);
    for (const auto& [etiqueta, campo] : {std::pair{"Observaciones generales:", "OBSERVACIONES"},
                                          std::pair{"Observaciones\nadministrativas:", "OBSERVACIONESADMIN"}}) {
        auto* t = new QPlainTextEdit(this);
        t->setMaximumHeight(60);
        fNotas->addRow(QString::fromUtf8(etiqueta), t);
        fields().bind(t, QString::fromLatin1(campo));
    }
    rejillaDatos->addWidget(gNotas, 4, 0, 1, 2);
    paginas_->addTab(datos, QStringLiteral("Transportista"));

    // "Datos ampliados"
    auto* ampliados = new QWidget;
    auto* lAmpliados = new QVBoxLayout(ampliados);
    contactos_ = rejilla(modulo.Contactos(), {QStringLiteral("CODIGO")}, this);
    direcciones_ = rejilla(modulo.Direcciones(), {QStringLiteral("CODIGO")}, this);
    bancos_ = rejilla(modulo.Bancos(), {QStringLiteral("CODIGO")}, this);
    // The code returned by NuevoContactoDialogo() is dropped here, because adding a contact from
    // this section does not make it the preferred one; the rows of the "Contactos" group do use
    // it.
    seccionHijos(ampliados, QStringLiteral("Contactos"), contactos_, [this] { NuevoContactoDialogo(); },
                 [this] { dialogoHijo([this] { return new TfrmClienteContacto(modulo_->Contactos(), this); }, modulo_->Contactos(), false, contactos_); },
                 [this] { borraHijo(contactos_, modulo_->Contactos(), QStringLiteral("¿Esta seguro de eliminar este contacto?")); });
    // Both address actions differ in one flag, so they share this lambda. They capture it by copy:
    // it is a local variable, and the buttons are pressed long after the constructor has returned.
    auto direccion = [this](bool nueva) {
        dialogoHijo([this] { return new TfrmTransportistaDireccion(modulo_->Direcciones(), this); }, modulo_->Direcciones(), nueva, direcciones_);
    };
    seccionHijos(ampliados, QStringLiteral("Direcciones"), direcciones_, [direccion] { direccion(true); }, [direccion] { direccion(false); },
                 [this] { borraHijo(direcciones_, modulo_->Direcciones(), QStringLiteral("¿Esta seguro de eliminar esta dirección?")); });
    seccionHijos(ampliados, QStringLiteral("Bancos"), bancos_, [this] { NuevoBanco(); },
                 [this] { dialogoHijo([this] { return dialogoBanco(); }, modulo_->Bancos(), false, bancos_); },
                 [this] { borraHijo(bancos_, modulo_->Bancos(), QStringLiteral("¿Esta seguro de eliminar este banco?")); });
    auto* gReferencias = new QGroupBox(QStringLiteral("Referencias"), ampliados);
    auto* fReferencias = new QFormLayout(gReferencias);
    form.texto(fReferencias, QStringLiteral("Id. bolsa de cargas:"), QStringLiteral("IDBOLSACARGAS"), 50);
    lAmpliados->addWidget(gReferencias);
    paginas_->addTab(ampliados, QStringLiteral("Datos ampliados"));

    // "Avisos"
    auto* pAvisos = new QWidget;
    auto* lAvisos = new QVBoxLayout(pAvisos);
    cajasAvisos(fields(), &modulo.Transportista(), pAvisos, lAvisos, QStringLiteral("Texto de aviso:"), QStringLiteral("Nivel de alerta:"));
    auto* otros = new QGroupBox(QStringLiteral("Otros"), pAvisos);
    auto* lOtros = new QVBoxLayout(otros);
    // Text of the notice, text of the block and field of the notice. The order matters:
    // actualizaBloqueos() pairs the boxes with its own list of fields by position, so a row added
    // or moved here must be added or moved there too.
    const QList<std::tuple<const char*, const char*, const char*>> pares = {
        {"certificado está caducado", "certificado caducado", "AVISOCERTIFICADO"},
        {"póliza de seguro ha vencido", "póliza de seguro vencida", "AVISOSEGURO"},
        {"homologación está caducada", "homologación caducada", "AVISOHOMOLOGACION"},
        {"tarjeta de transporte está caducada", "tarjeta de transporte caducada", "AVISOTARJETATRANSPORTE"}};
    for (const auto& [informar, bloquear, campo] : pares) {
        const QString c = QString::fromLatin1(campo);
        // "certificado" is the one masculine noun of the four, hence "Informar si el certificado
        // está caducado" but "Informar si la póliza de seguro ha vencido".
        QString articulo = c == QLatin1String("AVISOCERTIFICADO") ? QStringLiteral("el ") : QStringLiteral("la ");
        avisos << form.casilla(lOtros, QStringLiteral("Informar si ") + articulo + QString::fromUtf8(informar), c);
        // The block's field is the notice's field plus a suffix: AVISOSEGURO gives
        // AVISOSEGUROBLOQUEAR.
        bloqueos << form.casilla(lOtros, QStringLiteral("Bloquear por ") + QString::fromUtf8(bloquear), c + QStringLiteral("BLOQUEAR"));
        // aplicaPermisos() finds the box by this object name, for example chkAVISOSEGUROBLOQUEAR,
        // so the "chk" prefix and the field name must not be changed on one side alone.
        bloqueos.last()->setObjectName(QStringLiteral("chk") + c + QStringLiteral("BLOQUEAR"));
        connect(bloqueos.last(), &QCheckBox::toggled, this, [this] {
            // The tick has to be in the record before actualizaBloqueos() asks the module about
            // it. The load() in between shows in the widgets whatever the record changed in
            // response.
            fields().store();
            fields().load();
            actualizaBloqueos();
        });
    }
    lAvisos->addWidget(otros);
    lAvisos->addStretch();
    paginas_->addTab(pAvisos, QStringLiteral("Avisos"));

    // "Documentos": the documents frame in the carriers' transaction.
    configura({kFicha, &TRutasDocumentos::RutaDocumentosTransportistas, QStringLiteral("transportistas"),
               [this]() -> db::RecordSet& { return modulo_->Transportista(); }, [this] { return modulo_->Empresa(); },
               [this]() -> db::Transaction& { return modulo_->Transaccion(); }, [this] { return modulo_->HayCambios(); }},
              new TframeDocumentos(sesion, this), kLista);
    paginas_->addTab(documentos_, QStringLiteral("Documentos"));

    // "Tarifas": the carrier's tariffs, built once the carrier is known.
    paginaTarifas_ = new QWidget;
    auto* lTarifas = new QVBoxLayout(paginaTarifas_);
    lTarifas->setContentsMargins(0, 0, 0, 0);
    auto* fPorcentaje = new QFormLayout;
    form.numero(fPorcentaje, QStringLiteral("Porcentaje sobre precio de venta:"), QStringLiteral("PORCENTAJEPRECIOVENTA"));
    lTarifas->addLayout(fPorcentaje);
    paginas_->addTab(paginaTarifas_, QStringLiteral("Tarifas"));

    // Leaving the first page of a carrier still being inserted stores it.
    connect(paginas_, &QTabWidget::currentChanged, this, [this](int pagina) {
        db::RecordSet& t = modulo_->Transportista();
        // The tests run left to right, so store() is reached only when a carrier being inserted
        // leaves the first page; changing tabs on an existing carrier writes nothing. If store()
        // refuses, there is no save.
        if (pagina == 0 || t.state() != db::RecordSet::State::Insert || !fields().store()) return;
        const bool guardado = modulo_->Guardar();
        // Told of the result in both cases, as in saveRecord(), so the documents can follow a
        // failed save as well as a good one.
        documentosTrasGuardar(guardado);
        if (guardado) {
            // The carrier now exists, so the record goes on as an edit. That also takes it out of
            // the Insert state, and further tab changes stop at the test above instead of saving
            // again.
            t.edit();
            start();
        }
    });
    connect(&modulo.Transportista(), &db::RecordSet::fieldChanged, this, [this] { actualizaBloqueos(); });
    // The documents are written with the carrier, and moved to a changed code, in its save.
    modulo.antesDeConfirmar = [this] { documentosAntesDeConfirmar(modulo_->EnBaseDeDatos()); };
    // Has to come after the pages and boxes are built: it looks up the tariffs tab by its widget
    // and the block boxes by their object names.
    aplicaPermisos();
    resize(980, 760);
}

TfrmTransportista::~TfrmTransportista()
{
    // The callback captures this window, so it must be removed before the window goes, or the
    // module's next save would call into a destroyed object. moduloVivo_ is tested because the
    // module may have gone first.
    if (moduloVivo_) moduloVivo_->antesDeConfirmar = nullptr;
}

void TfrmTransportista::aplicaPermisos()
{
    // "TransportistasTarifas" shows the tariffs; "TransportistasBloqueos" lets the blocks be
    // changed (transports, invoices, certificate, insurance, homologation).
    paginas_->setTabVisible(paginas_->indexOf(paginaTarifas_), sesion_->Puede(QStringLiteral("TransportistasTarifas")));
    // With this right the block boxes stay as they were built and there is nothing more to do.
    if (sesion_->Puede(QStringLiteral("TransportistasBloqueos"))) return;
    const QStringList campos = {QStringLiteral("AVISOTRANSBLOQUEAR"), QStringLiteral("AVISOFACBLOQUEAR"),
                                QStringLiteral("AVISOCERTIFICADOBLOQUEAR"), QStringLiteral("AVISOSEGUROBLOQUEAR"),
                                QStringLiteral("AVISOHOMOLOGACIONBLOQUEAR")};
    // A field whose box is not found is passed over. The boxes stay disabled afterwards, since
    // actualizaBloqueos() changes the notices in avisos and not the blocks.
    for (const QString& campo : campos)
        if (auto* c = findChild<QCheckBox*>(QStringLiteral("chk") + campo)) c->setEnabled(false);
}

// Opens the installed vehicle window for this carrier. Vehicle code 0 stands for a new one; to
// modify, a plate must be selected, and without one nothing opens.
void TfrmTransportista::abreVehiculo(bool nuevo)
{
    const AbreVehiculoFn abre = masterdata::abreVehiculo();
    if (!abre) return;
    int vehiculo = 0;
    if (!nuevo) {
        vehiculo = VehiculoElegido();
        if (vehiculo <= 0) return;
    }
    abre(this, modulo_->Transportista().value(QStringLiteral("CODIGO")).toInt(), vehiculo);
    // Reloaded whatever happened in the vehicle window, as its result is not looked at here.
    modulo_->RefrescarVehiculos();
}

// Returns the vehicle code kept in the selected cell, or 0 when there is none. The current item
// can remain current after being deselected, so both conditions are tested; blank cells after the
// last plate have no item and also give 0.
int TfrmTransportista::VehiculoElegido() const
{
    const QTableWidgetItem* i = matriculas_->currentItem();
    return i && i->isSelected() ? i->data(Qt::UserRole).toInt() : 0;
}

// Looks for the code cell by cell, skipping those without an item. When the vehicle is not shown
// it returns false and leaves the selection as it was.
bool TfrmTransportista::SeleccionaVehiculo(int codigo)
{
    for (int f = 0; f < matriculas_->rowCount(); ++f)
        for (int c = 0; c < matriculas_->columnCount(); ++c)
            if (QTableWidgetItem* i = matriculas_->item(f, c); i && i->data(Qt::UserRole).toInt() == codigo) {
                matriculas_->setCurrentItem(i);
                i->setSelected(true);
                return true;
            }
    return false;
}

// Reads by rows from left to right, the way muestraMatriculas() fills the table, so the plates
// come out in the order of the vehicle records.
QStringList TfrmTransportista::Matriculas() const
{
    QStringList r;
    for (int f = 0; f < matriculas_->rowCount(); ++f)
        for (int c = 0; c < matriculas_->columnCount(); ++c)
            if (const QTableWidgetItem* i = matriculas_->item(f, c)) r << i->text();
    return r;
}

void TfrmTransportista::EliminaVehiculo()
{
    const EliminaVehiculoFn elimina = masterdata::eliminaVehiculo();
    const int vehiculo = VehiculoElegido();
    // Checked before the question, so the user is not asked to confirm when there is nothing
    // selected or no function to delete with.
    if (!elimina || vehiculo <= 0) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de eliminar este vehiculo?"), 2, true)) return;
    // Vehicles are reloaded if the deletion went through; the lists are refilled in either case.
    if (elimina(this, vehiculo)) modulo_->RefrescarVehiculos();
    rellenaListas();
}

void TfrmTransportista::muestraMatriculas()
{
    // Must be read before clearContents(), which destroys the items holding the selection and the
    // codes.
    const int elegido = VehiculoElegido();
    const db::RecordSet& v = modulo_->Vehiculos();
    // A closed record set counts as no vehicles, which leaves the table empty.
    const int n = v.isOpen() ? v.rowCount() : 0;
    matriculas_->clearContents();
    // Division rounded up, with seven plates per row: 7 vehicles give 13 / 7 = 1 row, 8 give 14 /
    // 7 = 2, and none gives 6 / 7 = 0.
    matriculas_->setRowCount((n + kMatriculasPorFila - 1) / kMatriculasPorFila);
    for (int i = 0; i < n; ++i) {
        auto* item = new QTableWidgetItem(v.valueAt(i, v.fieldIndex(QStringLiteral("MATRICULA"))).toString());
        // The code travels hidden in the cell, so selecting, modifying and deleting do not depend
        // on the plate's text or position.
        item->setData(Qt::UserRole, v.valueAt(i, v.fieldIndex(QStringLiteral("CODIGO"))));
        item->setTextAlignment(Qt::AlignCenter);
        // Quotient and remainder give the cell: the tenth vehicle, i = 9, goes to row 1, column 2.
        // The table takes ownership of the item.
        matriculas_->setItem(i / kMatriculasPorFila, i % kMatriculasPorFila, item);
    }
    // The previous choice is found by code, since a reload may have moved it; if that vehicle is
    // gone, nothing is selected.
    if (elegido > 0) SeleccionaVehiculo(elegido);
}

// Fills the read-only boxes that go with the chosen contacts and the preferred bank, using the
// module's child rows. It runs on a change of choice and at the end of rellenaListas().
void TfrmTransportista::muestraDetalles()
{
    for (const DetalleContacto& d : detallesContacto_) muestraDetalleContacto(d, modulo_->Contactos(), QStringLiteral("CODIGO"));
    muestraElegido(bancoPreferido_, modulo_->Bancos(), QStringLiteral("CODIGO"),
                   {{ibanPreferido, QStringLiteral("IBAN")}, {swiftPreferido, QStringLiteral("BICSWIFT")}});
}

// ---- address dialog ----

TfrmTransportistaDireccion::TfrmTransportistaDireccion(db::RecordSet& direcciones, QWidget* parent) : widgets::EditWindow(parent)
{
    setObjectName(QStringLiteral("frmTransportistaDireccion"));
    setWindowTitle(QStringLiteral("Dirección"));
    setRecords(&direcciones);
    const QList<QPair<const char*, const char*>> campos = {
        {"Descripción:", "DESCRIPCION"}, {"Tipo vía:", "TIPOVIA"}, {"Dirección:", "DIRECCION"}, {"Nº:", "NUMERO"},
        {"Pta.:", "PUERTA"}, {"Esc.:", "ESCALERA"}, {"Localidad:", "LOCALIDAD"}, {"Código postal:", "CODPOSTAL"},
        {"Provincia:", "PROVINCIA"}, {"País:", "PAIS"}};
    // The labels hold accented letters and are read as UTF-8; the field names are plain ASCII, for
    // which Latin-1 is enough.
    for (const auto& [etiqueta, campo] : campos) addText(QString::fromUtf8(etiqueta), QString::fromLatin1(campo));
    unsavedQuestion = QStringLiteral("¿Esta seguro de querer cancelar?");
}

// A refusal is shown here with its reason, then replaced by a bare Refused: the exception still
// stops the save, without carrying the text that the user has just read.
void TfrmTransportistaDireccion::saveRecord()
{
    try {
        records()->post();
    } catch (const db::Refused& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error guardando la dirección:\r\n") + e.message(), true);
        throw db::Refused();
    }
}

// Covers the database errors that saveRecord() does not catch. Returning true reports the error as
// dealt with, the message having been shown here.
bool TfrmTransportistaDireccion::handleSaveError(const db::Error& e)
{
    MensajeError(QStringLiteral("Ha ocurrido un error guardando la dirección:\r\n") + TextoErrorBaseDatos(e), true);
    return true;
}

// The true asks for a new row; the modify action of the "Bancos" section uses the same dialog with
// false.
bool TfrmTransportista::NuevoBanco() { return dialogoHijo([this] { return dialogoBanco(); }, modulo_->Bancos(), true, bancos_); }

QDialog* TfrmTransportista::dialogoBanco()
{
    // The customers' bank dialog is reused on the carrier's bank rows, and its object name is
    // changed so that it can be told apart from the customers' one.
    auto* d = new TfrmClienteBancos(modulo_->Bancos(), modulo_->IbanBancos(), this);
    d->setObjectName(QStringLiteral("frmTransportistaBanco"));
    return d;
}

// Besides showing the dialog it returns the contact's CODIGO through nuevoHijo(), which the
// contact rows of the first page need to set their field.
int TfrmTransportista::NuevoContactoDialogo()
{
    return nuevoHijo(
        [this] {
            auto* d = new TfrmClienteContacto(modulo_->Contactos(), this);
            d->setObjectName(QStringLiteral("frmTransportistaContacto"));
            return d;
        },
        modulo_->Contactos(), QStringLiteral("CODIGO"));
}

// Brings everything that depends on child rows into line with the module: combos, grids, plates,
// notices and detail boxes. Call it after contacts, banks or vehicles have changed.
void TfrmTransportista::rellenaListas()
{
    // The combos show the record's choice again as their items arrive (the binder does it).
    for (QComboBox* combo : listasContactos_) llena(combo, modulo_->Contactos(), QStringLiteral("CODIGO"), QStringLiteral("NOMCOMPLETO"));
    llena(bancoPreferido_, modulo_->Bancos(), QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD"));
    ocultaSalvo(contactos_, {QStringLiteral("NOMCOMPLETO"), QStringLiteral("TELEFONO"), QStringLiteral("MOVIL"), QStringLiteral("EMAIL"),
                             QStringLiteral("OBSERVACIONES")});
    ocultaSalvo(direcciones_, {QStringLiteral("DESCRIPCION"), QStringLiteral("DIRECCION"), QStringLiteral("LOCALIDAD"), QStringLiteral("TELEFONO")});
    ocultaSalvo(bancos_, {QStringLiteral("ENTIDAD"), QStringLiteral("BICSWIFT"), QStringLiteral("IBAN")});
    muestraMatriculas();
    actualizaBloqueos();
    // Goes last because the detail boxes follow the choices in the combos, which have just been
    // refilled above.
    muestraDetalles();
}

void TfrmTransportista::actualizaBloqueos()
{
    // Can be called before a carrier is loaded, when there are no fields to ask about.
    if (!modulo_->Transportista().isOpen()) return;
    const QStringList campos = {QStringLiteral("AVISOCERTIFICADO"), QStringLiteral("AVISOSEGURO"), QStringLiteral("AVISOHOMOLOGACION"),
                                QStringLiteral("AVISOTARJETATRANSPORTE")};
    // Position i in avisos belongs to campos[i], in the order the "Avisos" page created the boxes.
    // A notice is disabled while the module reports it as blocked and enabled again when it no
    // longer does.
    for (int i = 0; i < avisos.size(); ++i) avisos[i]->setEnabled(!modulo_->AvisoBloqueado(campos[i]));
}

// Prepares what is not bound to a field: the tariffs, which need the carrier, and the creating
// user, whose name is looked up from the code in USUARIO.
void TfrmTransportista::antesDeCargar()
{
    montaTarifas(paginaTarifas_, TipoTitular::Transportista, sesion_->Empresa().EmpresaTipoTarifa);
    if (usuario) usuario->setText(NombreUsuario(sesion_->Conexion(), modulo_->Transportista().value(QStringLiteral("USUARIO"))));
}

bool TfrmTransportista::Nuevo()
{
    modulo_->Nuevo();
    return muestra();
}

// The module's result is passed to muestra() instead of being tested here, unlike in Consulta(),
// which must stop before it turns the window read-only.
bool TfrmTransportista::Modifica(int codigo) { return muestra(modulo_->Modifica(codigo)); }

bool TfrmTransportista::Consulta(int codigo)
{
    // On failure it leaves before any control is disabled.
    if (!modulo_->Consulta(codigo)) return false;
    // The documents are shown, not changed.
    for (QToolBar* barra : documentos_->findChildren<QToolBar*>()) barra->setEnabled(false);
    // Disabling the toolbars would still leave dropping files on the frame as a way to add
    // documents.
    documentos_->setAcceptDrops(false);
    SoloConsulta(this, aceptar, cancelar, {}, modulo_->Transportista(), sesion_->Empresa().EmpresaClientesCrearContactos);
    return muestra();
}

// Stores the carrier and then its tariffs. A failed save throws before confirmaTarifas(), so
// tariffs are not confirmed for a carrier that was not stored.
void TfrmTransportista::saveRecord()
{
    const bool guardado = modulo_->Guardar();
    documentosTrasGuardar(guardado);
    if (!guardado) throw db::Refused();
    codigo->setReadOnly(true);
    confirmaTarifas();
}

// The counterpart of saveRecord(): pending tariffs are dropped together with the carrier's
// changes.
void TfrmTransportista::cancelRecord()
{
    modulo_->Cancelar();
    descartaTarifas();
}

// ---- search ----

TfrmTransportistasBusqueda::TfrmTransportistasBusqueda(TDMTransportistas& modulo, QWidget* parent)
    : TfrmBusquedaTercero(QStringLiteral("Buscar transportista"),
                          {QStringLiteral("Codigo"), QStringLiteral("NIF"), QStringLiteral("Nombre"), QStringLiteral("Razon Social"),
                           QStringLiteral("Localidad"), QStringLiteral("Telefono")},
                          2, {QStringLiteral("NIF"), QStringLiteral("NOMBRE"), QStringLiteral("TELEFONO")},
                          [&modulo](int criterio, const QString& texto) {
                              // The criterion's number is cast directly to BusquedaTransportista,
                              // so the captions above and the enumeration's values must keep the
                              // same order. A null result tells the dialog that the search gave it
                              // no records.
                              return modulo.Busca(static_cast<BusquedaTransportista>(criterio), texto) ? &modulo.Busqueda() : nullptr;
                          },
                          parent)
{
    // The same record set that the search callback returns, so the grid shows what Busca() leaves
    // in it.
    rejilla->setRecords(&modulo.Busqueda());
    rejilla->setKeyFields({QStringLiteral("CODIGO")});
    finish(560, 420);
}

// ---- copy ----

TfrmTransportistasOpcionesCopiarTransportistas::TfrmTransportistasOpcionesCopiarTransportistas(TContextoSesion& sesion,
                                                                                               TDMTransportistas& modulo, QWidget* parent)
    : QDialog(parent), modulo_(&modulo)
{
    setWindowTitle(QStringLiteral("Copiar transportistas"));
    auto* l = new QVBoxLayout(this);
    texto_ = new QLabel(this);
    l->addWidget(texto_);
    empresa = filaEmpresaDestino(this, l, empresas_, sesion);
    conductores = new QCheckBox(QStringLiteral("Copiar conductores"), this);
    vehiculos = new QCheckBox(QStringLiteral("Copiar vehículos"), this);
    tarifas = new QCheckBox(QStringLiteral("Copiar tarifas"), this);
    for (QCheckBox* c : {conductores, vehiculos, tarifas}) {
        // All three extras start ticked; the user unticks what should not be copied.
        c->setChecked(true);
        l->addWidget(c);
    }
    botonesIniciar(this, l, [this] { Iniciar(); });
}

// Despite its name this copies nothing: it writes the dialog's text from Transportistas, so that
// list has to be filled first. The copying is done in Iniciar().
void TfrmTransportistasOpcionesCopiarTransportistas::CopiarTransportista()
{
    // A single carrier is named by its code, such as "Realizar copia del transportista 15";
    // otherwise the general wording is used.
    texto_->setText(Transportistas.size() == 1 ? QStringLiteral("Realizar copia del transportista %1").arg(Transportistas.first())
                                               : QStringLiteral("Realizar copia de los transportistas seleccionados"));
}

void TfrmTransportistasOpcionesCopiarTransportistas::Iniciar()
{
    copiaAEmpresa(
        this, empresa, Transportistas,
        [this](int codigo, int destino) {
            // The boxes are read when the copy is made, so what counts is their state after
            // "Iniciar" and not when the dialog opened.
            return modulo_->DuplicaTransportista(codigo, destino, conductores->isChecked(), vehiculos->isChecked(), tarifas->isChecked());
        },
        QStringLiteral("Debe indicar la empresa en la que copiar."));
}

// ---- list ----

TfrmTransportistasPrincipal::TfrmTransportistasPrincipal(TContextoSesion& sesion, QWidget* parent)
    : ListaFichas(sesion, kFicha, std::make_unique<TDMTransportistas>(sesion), parent)
{
    // Read once and used both for opening the list and for the check box, so that the box starts
    // in agreement with the rows shown.
    const bool activos = sesion.Empresa().EmpresaTransportistasVerSoloActivos;
    empiezaLista(kLista, QStringLiteral("Transportistas"), activos);
    // Several carriers can be marked at a time, which the copy action uses through
    // codigosElegidos().
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ocultaSalvo(grid(), {QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("NIF"), QStringLiteral("DIRECCIONPOSTAL"),
                         QStringLiteral("LOCALIDAD"), QStringLiteral("TELEFONO")});
    // Columns the list does not offer.
    for (const char* campo : {"EMPRESA", "EMAIL", "TIPOHOMOLOGACION", "PAISNOMBRE", "SERIE", "PCSCODE", "SUBCUENTA", "TIPORE", "CLASEIVA",
                              "AVISOTRANSNIVEL", "AVISOFACNIVEL", "FORMAPAGO", "PAISCODIGO", "CONTACTOPRINCIPAL", "USUARIO",
                              "USUARIOCOMPARTIDO", "AVISOCERTIFICADOBLOQUEAR", "AVISOSEGUROBLOQUEAR", "AVISOHOMOLOGACIONBLOQUEAR"})
        grid()->withholdColumn(QString::fromLatin1(campo));
    columnasLista(grid(), {{"CODIGO", 70}, {"NOMBRE", 240}, {"NIF", 100}, {"DIRECCIONPOSTAL", 240},
                          {"LOCALIDAD", 150}, {"TELEFONO", 110}});
    copiar = toolBar()->addAction(QStringLiteral("&Copiar"));
    buscar = toolBar()->addAction(QStringLiteral("&Buscar"));
    // "&Imprimir" prints the carriers listing.
    addPrintout(QStringLiteral("&Imprimir"), [this] {
        // With no current row the key has no CODIGO and the listing receives 0.
        TfrmTransportistaListado d(*sesion_, currentKey().value(QStringLiteral("CODIGO")).toInt(), modulo_, this);
        d.exec();
    });
    casillaSoloActivos(QStringLiteral("Ver sólo transportistas activos"), activos);
    connect(copiar, &QAction::triggered, this, [this] {
        const QList<int> codigos = codigosElegidos();
        if (codigos.isEmpty()) return;
        TfrmTransportistasOpcionesCopiarTransportistas d(*sesion_, *modulo_, this);
        d.Transportistas = codigos;
        // Called after the codes are assigned, because the text depends on how many there are.
        d.CopiarTransportista();
        d.exec();
        // Refreshed whether the dialog was accepted or closed, staying on the current row.
        refresh(currentKey());
    });
    connect(buscar, &QAction::triggered, this, [this] {
        // With no carriers in the list there is nothing to search, and the dialog is not opened.
        if (modulo_->Lista().isEmpty()) return;
        TfrmTransportistasBusqueda d(*modulo_, this);
        if (d.exec() == QDialog::Accepted) muestraBuscado(d.Codigo);
    });
    connect(modulo_, &TDMTransportistas::Guardado, this, [this](int codigo) {
        // A positive code makes the list go to the saved carrier; any other value refreshes it
        // without a row to look for.
        refresh(codigo > 0 ? QVariantMap{{QStringLiteral("CODIGO"), codigo}} : QVariantMap());
    });
    // Other users' changes.
    connect(modulo_, &TDMTransportistas::CambioTransportistas, this, [this] { refresh(currentKey()); });
    // Listening starts once the signals are connected, so a change reported straight away already
    // has a receiver.
    modulo_->EscuchaCambios();
    const QString admin = QStringLiteral("TransportistasAdmin");
    // One right governs all five of the list's permissions. The copy action was added separately,
    // so it is switched with the same right on the next line.
    setPermissions({admin, admin, admin, admin, admin});
    copiar->setEnabled(sesion.Puede(admin));
    // Carriers blocked for trips or invoices drawn red.
    coloreaFilas(grid(), &modulo_->Lista(), false, sesion.Empresa().EmpresaClientesVerBloqueados);
}

void TfrmTransportistasPrincipal::createRecord()
{
    // One carrier window at a time: if one is open it is brought to the front. Here the user asked
    // for a new carrier and gets another on screen, so a message explains it; editing and
    // consulting do the same without one.
    if (fichaAlFrente(Ficha())) {
        MensajeInformacion(QStringLiteral("Ya tenía abierta una ficha de transportista, que es la mostrada."), true);
        return;
    }
    nuevaFicha()->Nuevo();
}

void TfrmTransportistasPrincipal::editRecord(const QVariantMap& key)
{
    if (fichaAlFrente(Ficha())) return;
    // abreClave() receives the member function to call, so editing and consulting share the way of
    // opening and differ in this argument.
    abreClave(key, &TfrmTransportista::Modifica);
}

void TfrmTransportistasPrincipal::consultRecord(const QVariantMap& key)
{
    if (fichaAlFrente(Ficha())) return;
    abreClave(key, &TfrmTransportista::Consulta);
}

void TfrmTransportistasPrincipal::deleteRecord(const QVariantMap& key)
{
    // Nothing is deleted while a carrier window is open; that window is shown instead.
    if (key.isEmpty() || fichaAlFrente(Ficha())) return;
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de eliminar este transportista?"), 2, true)) return;
    const int codigo = key.value(QStringLiteral("CODIGO")).toInt();
    // An empty reason means the carrier may be deleted. It is asked after the confirmation, so a
    // carrier that must stay gives the question first and then the explanation.
    const QString motivo = modulo_->MotivoNoEliminar(codigo);
    if (!motivo.isEmpty()) {
        MensajeError(motivo, true);
        return;
    }
    // Refreshed without a key, since the row that was current no longer exists; if the deletion
    // fails the list stays as it is.
    if (modulo_->Elimina(codigo)) refresh();
}

TfrmTransportistasPrincipal* AbreTransportistas(TContextoSesion& sesion)
{
    // The window is built inside the lambda, so none is created unless abreLista() calls it.
    return abreLista<TfrmTransportistasPrincipal>(kLista, [&] { return new TfrmTransportistasPrincipal(sesion); });
}

// Registers the opener under kLista. The session arrives as an argument at opening time, so none
// is needed or kept when this is installed.
void InstalaVentanasTransportistas() { instalaLista(kLista, [](TContextoSesion& s) { return AbreTransportistas(s); }); }

} // namespace masterdata
