/*
 * Builds the driver window, its search dialog and the drivers list around a shared TDMConductores
 * module. The list creates that module and hands it to the search and listing dialogs; the driver
 * window edits the module's current driver record through bound fields. Nuevo or Modifica first
 * puts the module on a record and then shows the window, which ends in saveRecord or cancelRecord.
 * Account, IBAN and photo changes pass through the module, and the window then refreshes what it
 * shows. Documents and tariffs are confirmed in separate steps around the driver's own save.
 */
#include "masterdata/ui/VentanasConductores.h"

#include "masterdata/SincronizaIban.h"
#include "widgets/IbanEntry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QImageReader>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "masterdata/ui/AyudasFichas.h"
#include "output/ui/FrameDocumentos.h"
#include "masterdata/ui/VentanasConductoresListados.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "masterdata/Transportistas.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"

namespace masterdata {

using namespace fichas;

namespace {

// Both names act as keys as well as labels: kFicha is the window's object name and is also given
// to the list's base, while kLista is used to register, open and configure the list. A change must
// reach every use, which is why they are constants.
const QString kFicha = QStringLiteral("frmConductor");
const QString kLista = QStringLiteral("frmConductoresPrincipal");

// Scales the picture to fit inside the label without distorting it: in the 160 x 200 label an 800
// x 600 photo becomes 160 x 120. A null image removes the previous picture and leaves a text in
// its place, so one driver's photo does not stay on show for the next.
void muestraFoto(QLabel* etiqueta, const QImage& imagen)
{
    if (imagen.isNull()) {
        etiqueta->setPixmap(QPixmap());
        etiqueta->setText(QStringLiteral("(sin foto)"));
        return;
    }
    etiqueta->setPixmap(QPixmap::fromImage(imagen.scaled(etiqueta->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace

// Keeps a pointer to the caller's module without owning it, so the module must outlive the window.
TfrmConductor::TfrmConductor(TContextoSesion& sesion, TDMConductores& modulo, QWidget* parent)
    : fichas::FichaTercero(sesion, parent), modulo_(&modulo)
{
    setObjectName(kFicha);
    setWindowTitle(QStringLiteral("Conductor"));
    // The window deletes itself when closed, so it must be created with new and no plain pointer
    // to it may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setRecords(&modulo.Conductor());
    const QVariantMap empresa{{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}};
    abreConsulta(paises_, sesion.Conexion(), QStringLiteral("SELECT TRIM(CODIGO) AS CODIGO, NOMBRE FROM PAISES ORDER BY NOMBRE"));
    // Contract types belong to the session's company, unlike the countries above, which are read
    // without a company filter.
    abreConsulta(contratos_, sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOCONTRATO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                 empresa);

    creaPaginas();
    auto* datos = new QWidget;
    auto* rejilla = new QGridLayout(datos);
    auto* f1 = new QFormLayout;
    auto* f2 = new QFormLayout;
    rejilla->addLayout(f1, 0, 0);
    rejilla->addLayout(f2, 0, 1);
    const fichas::Formulario form(fields(), this);
    auto* codigo = new QLineEdit(this);
    codigo->setObjectName(QStringLiteral("edtCodigo"));
    codigo->setReadOnly(true);
    f1->addRow(QStringLiteral("Código:"), codigo);
    fields().bind(codigo, QStringLiteral("CODIGO"));
    // The same table object is built in several calls, so the text and date rows can alternate
    // with combos and other special rows while keeping their place in the two columns.
    widgets::FieldTable tabla(fields(), &modulo.Conductor());
    tabla.build({
        form.filaTexto(QStringLiteral("NIF:"), QStringLiteral("NIF"), 35),
        form.filaTexto(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250),
        form.filaTexto(QStringLiteral("Primer apellido:"), QStringLiteral("APELLIDO1"), 250),
        form.filaTexto(QStringLiteral("Segundo apellido:"), QStringLiteral("APELLIDO2"), 250),
        form.filaTexto(QStringLiteral("Vía:"), QStringLiteral("TIPOVIA"), 10),
        form.filaTexto(QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250),
        form.filaTexto(QStringLiteral("Número:"), QStringLiteral("NUMERO"), 6),
        form.filaTexto(QStringLiteral("Puerta:"), QStringLiteral("PUERTA"), 6),
        form.filaTexto(QStringLiteral("Escalera:"), QStringLiteral("ESCALERA"), 1),
        form.filaTexto(QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250),
        form.filaTexto(QStringLiteral("Código postal:"), QStringLiteral("CODPOSTAL"), 10),
        form.filaTexto(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250),
    }, nullptr, f1);
    // The editor can be fetched by field name only after the build above has created it.
    nif = tabla.editorAs<QLineEdit>(QStringLiteral("NIF"));
    // Accepts unaccented letters and digits only, so 12345678Z can be typed but 12.345.678-Z
    // cannot. The star also lets the field stay empty.
    nif->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), nif));
    form.lista(f1, QStringLiteral("País:"), QStringLiteral("PAISCODIGO"), paises_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    tabla.build({
        form.filaTexto(QStringLiteral("Teléfono:"), QStringLiteral("TELEFONO"), 35),
        form.filaTexto(QStringLiteral("Móvil:"), QStringLiteral("MOVIL"), 35),
        form.filaTexto(QStringLiteral("E-mail:"), QStringLiteral("EMAIL"), 250),
    }, nullptr, f1);
    filaTransportista(f1, modulo.Conductor());
    auto* tractor = new QComboBox(this);
    auto* remolque = new QComboBox(this);
    f1->addRow(QStringLiteral("Vehículo:"), tractor);
    f1->addRow(QStringLiteral("Remolque:"), remolque);
    // Filling a combo disturbs its selection, so the fields are loaded again afterwards to select
    // the record's own vehicle and trailer.
    auto rellenaVehiculos = [this, tractor, remolque] {
        llena(tractor, modulo_->Tractores(), QStringLiteral("CODIGO"), QStringLiteral("MATRICULA"));
        llena(remolque, modulo_->Remolques(), QStringLiteral("CODIGO"), QStringLiteral("MATRICULA"));
        fields().load();
    };
    fields().bind(tractor, QStringLiteral("VEHICULO"));
    fields().bind(remolque, QStringLiteral("REMOLQUE"));
    fields().clearOnDelete(tractor);
    fields().clearOnDelete(remolque);
    // The opening of Tractores refills both combos; nothing here listens to Remolques. The
    // trailers must therefore be open before the tractors for both lists to be current.
    connect(&modulo.Tractores(), &db::RecordSet::opened, this, rellenaVehiculos);
    tabla.build({
        form.filaDia(QStringLiteral("Fecha de alta:"), QStringLiteral("FECHADEALTA")),
        form.filaDia(QStringLiteral("Fecha de baja:"), QStringLiteral("FECHADEBAJA")),
        form.filaDia(QStringLiteral("Nacimiento:"), QStringLiteral("NACIMIENTO")),
        form.filaTexto(QStringLiteral("Carnet:"), QStringLiteral("TIPOCARNET1"), 50),
        form.filaDia(QStringLiteral("Caducidad carnet:"), QStringLiteral("FECHACADUCACARNET")),
        form.filaTexto(QStringLiteral("Carnet 2:"), QStringLiteral("TIPOCARNET2"), 50),
        form.filaDia(QStringLiteral("Caducidad carnet 2:"), QStringLiteral("CADUCIDADCARNET2")),
        form.filaTexto(QStringLiteral("Carnet 3:"), QStringLiteral("TIPOCARNET3"), 50),
        form.filaDia(QStringLiteral("Caducidad carnet 3:"), QStringLiteral("CADUCIDADCARNET3")),
        form.filaTexto(QStringLiteral("CAP:"), QStringLiteral("TIPOCAP"), 50),
        form.filaDia(QStringLiteral("Caducidad CAP:"), QStringLiteral("CADUCIDADCAP")),
        form.filaTexto(QStringLiteral("Tarjeta tacógrafo:"), QStringLiteral("TACOGRAFONUMERO"), 50),
        form.filaDia(QStringLiteral("Caducidad tacógrafo:"), QStringLiteral("TACOGRAFOCADUCIDAD")),
        form.filaDia(QStringLiteral("Última descarga:"), QStringLiteral("TACOGRAFOULTIMADESCARGA")),
        form.filaDia(QStringLiteral("Próxima descarga:"), QStringLiteral("TACOGRAFOPROXIMADESCARGA")),
    }, nullptr, f2);
    form.lista(f2, QStringLiteral("Tipo de contrato:"), QStringLiteral("TIPOCONTRATO"), contratos_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    tabla.build({
        form.filaDia(QStringLiteral("Vencimiento contrato:"), QStringLiteral("VENCIMIENTOCONTRATO")),
        form.filaDia(QStringLiteral("Última revisión:"), QStringLiteral("REVISIONULTIMA")),
        form.filaDia(QStringLiteral("Próxima revisión:"), QStringLiteral("REVISIONPROXIMA")),
    }, nullptr, f2);
    // The domestic account in its four parts (digits only) and the IBAN in nine groups; the
    // module keeps both in step.
    auto* ccc = new QHBoxLayout;
    // Each length serves twice, as the maximum number of digits and as the stretch factor: the
    // 10-digit number gets two and a half times the share of a 4-digit part. The four parts add up
    // to 20 digits. The validator does not demand a full part, so an incomplete account can still
    // be typed.
    for (const auto& [campo, largo] : {std::pair{"CODENTIDAD", 4}, std::pair{"CODOFICINA", 4}, std::pair{"CODDC", 2},
                                       std::pair{"CODNUMCUENTA", 10}}) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("edt") + QString::fromLatin1(campo));
        e->setMaxLength(largo);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        ccc->addWidget(e, largo);
        fields().bind(e, QString::fromLatin1(campo));
        cuenta << e;
    }
    f2->addRow(QStringLiteral("Cuenta:"), ccc);
    auto* entradaIban = new widgets::IbanEntry(this, QStringLiteral("edtIBAN"));
    entradaIban->bind(fields(), CamposCuenta().grupos);
    // A complete IBAN goes to PegaIBAN as one text instead of being written box by box, so the
    // module receives it whole.
    entradaIban->assignWhole = [this](const QString& t) { PegaIBAN(t); };
    grupos = entradaIban->boxes();
    copiarIban = new QPushButton(QStringLiteral("Copiar"), this);
    copiarIban->setObjectName(QStringLiteral("btnCopiarIBAN"));
    connect(copiarIban, &QPushButton::clicked, this, [this] {
        // Stores the editors first, so that the IBAN read from the record includes what has just
        // been typed.
        fields().store();
        QApplication::clipboard()->setText(modulo_->Conductor().asString(QStringLiteral("IBAN")));
    });
    entradaIban->row()->addWidget(copiarIban);
    f2->addRow(QStringLiteral("IBAN:"), entradaIban);
    // The other side of the account is recomputed by the module: show it at once.
    connect(&modulo.Conductor(), &db::RecordSet::fieldChanged, this, [this](int, int indice) {
        // The test is by prefix: CODOFICINA or IBAN3 reloads the editors, TELEFONO does not.
        // CODIGO and CODPOSTAL also start with COD and so reload them too; CODTRANSPORTISTA is the
        // one such name left out. A new field starting with COD or IBAN would join in without
        // further code.
        const QString campo = modulo_->Conductor().fieldDef(indice).name;
        if (campo.startsWith(QStringLiteral("IBAN")) || (campo.startsWith(QStringLiteral("COD")) && campo != QStringLiteral("CODTRANSPORTISTA")))
            fields().load();
    });
    form.texto(f2, QStringLiteral("BIC:"), QStringLiteral("BICSWIFT"), 11);
    auto* columnaFoto = new QVBoxLayout;
    foto = new QLabel(QStringLiteral("(sin foto)"), this);
    foto->setFixedSize(160, 200);
    foto->setAlignment(Qt::AlignCenter);
    foto->setFrameShape(QFrame::StyledPanel);
    auto* cargar = new QPushButton(QStringLiteral("Cargar foto..."), this);
    connect(cargar, &QPushButton::clicked, this, [this] {
        const QString f = Dialogos().openFileName(QStringLiteral("Foto del conductor"), QString(),
                                                  QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.bmp)"));
        // An empty name means the file dialog was cancelled, and the current photo stays.
        if (!f.isEmpty()) CargaFoto(f);
    });
    columnaFoto->addWidget(foto);
    columnaFoto->addWidget(cargar);
    columnaFoto->addStretch();
    rejilla->addLayout(columnaFoto, 0, 2);
    auto* notas = new QPlainTextEdit(this);
    notas->setMaximumHeight(60);
    rejilla->addWidget(notas, 1, 0, 1, 3);
    fields().bind(notas, QStringLiteral("OBSERVACIONES"));
    paginas_->addTab(datos, QStringLiteral("Datos generales"));

    paginaTarifas_ = new QWidget;
    auto* lTarifas = new QVBoxLayout(paginaTarifas_);
    auto* fTarifas = new QFormLayout;
    auto* porcentaje = new QLineEdit(this);
    fields().bindMoney(porcentaje, QStringLiteral("PORCENTAJEPRECIOVENTA"), 4);
    auto* gratificacion = new QLineEdit(this);
    fields().bindMoney(gratificacion, QStringLiteral("GRATIFICACIONKM"), 4);
    fTarifas->addRow(QStringLiteral("Porcentaje sobre precio de venta:"), porcentaje);
    fTarifas->addRow(QStringLiteral("Gratificación por km. recorrido:"), gratificacion);
    lTarifas->addLayout(fTarifas);
    const int indiceTarifas = paginas_->addTab(paginaTarifas_, QStringLiteral("Tarifas"));
    // Without the permission the tab is hidden, not removed: the page still exists, its two fields
    // stay bound and antesDeCargar still fills it.
    paginas_->setTabVisible(indiceTarifas, sesion.Puede(QStringLiteral("ConductoresTarifas")));
    // The record, company and transaction are passed as functions, so the base class asks the
    // module for them when it needs them instead of keeping what was current at construction.
    configura({kFicha, &TRutasDocumentos::RutaDocumentosConductores, QStringLiteral("conductores"),
               [this]() -> db::RecordSet& { return modulo_->Conductor(); }, [this] { return modulo_->Empresa(); },
               [this]() -> db::Transaction& { return modulo_->Transaccion(); }, {}},
              new TframeDocumentos(sesion, this), kLista);
    // Goes in right after the general data and moves the tariffs tab one place on, so
    // indiceTarifas is no longer valid from here. That is why the visibility is set earlier.
    paginas_->insertTab(1, documentos_, QStringLiteral("Documentos"));
    connect(modulo_, &TDMConductores::CambiaClave, this, &TfrmConductor::claveCambiada);
    resize(1100, 700);
}

// Does nothing while the record is in Browse state, as there is no edit to receive the text.
// Otherwise the editors are stored before the module assigns the IBAN; without that, the final
// load would overwrite pending typing in other fields with old values.
void TfrmConductor::PegaIBAN(const QString& texto)
{
    db::RecordSet& c = modulo_->Conductor();
    if (c.state() == db::RecordSet::State::Browse) return;
    fields().store();
    modulo_->AsignaIBAN(texto);
    fields().load();
}

// Decodes the file and encodes it again as JPEG, so a PNG or BMP also reaches the module as JPEG.
// The module is touched only after both steps succeed; a failure shows a message, returns false
// and leaves the earlier photo in place.
bool TfrmConductor::CargaFoto(const QString& fichero)
{
    QImageReader lector(fichero);
    // Applies the orientation stored in the picture to its pixels. The new JPEG does not carry
    // that mark, so without this a photo taken with the camera turned would be kept lying on its
    // side.
    lector.setAutoTransform(true);
    const QImage imagen = lector.read();
    if (imagen.isNull()) {
        MensajeError(QStringLiteral("Error: ") + lector.errorString(), true);
        return false;
    }
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    if (!imagen.save(&b, "JPG")) {
        MensajeError(QStringLiteral("Error: no se pudo convertir la imagen a JPEG."), true);
        return false;
    }
    modulo_->EstableceFoto(jpeg);
    muestraFoto(foto, imagen);
    return true;
}

// Prepares what the bound fields do not cover: the tariffs page and the photo.
void TfrmConductor::antesDeCargar()
{
    const QString metodo = sesion_->Empresa().EmpresaTipoTarifa;
    // Trayecto and Concepto are kept as the company has them; any other setting, an empty one
    // included, gives Kilometraje.
    montaTarifas(paginaTarifas_, TipoTitular::Conductor,
                 metodo == QLatin1String("Trayecto") || metodo == QLatin1String("Concepto") ? metodo : QStringLiteral("Kilometraje"));
    const QString fichero = modulo_->FicheroImagen();
    // A missing file counts as no photo, and one that cannot be decoded yields a null image, so
    // both end in the same placeholder.
    muestraFoto(foto, !fichero.isEmpty() && QFile::exists(fichero) ? QImage(fichero) : QImage());
}

bool TfrmConductor::Nuevo()
{
    modulo_->Nuevo();
    return muestra();
}

// The module moves to the driver first, and its result goes to muestra, which decides what is
// returned.
bool TfrmConductor::Modifica(int codigo) { return muestra(modulo_->Modifica(codigo)); }

TfrmConductor::~TfrmConductor() = default;

// Lookups and documents are settled before Guardar, because it writes the driver. When Guardar
// returns false, db::Refused leaves the method at once, so the tariffs are not confirmed for a
// driver that was not saved.
void TfrmConductor::saveRecord()
{
    widgets::updateLookups(this);
    confirmaDocumentos();
    if (!modulo_->Guardar()) throw db::Refused();
    confirmaTarifas();
}

// Drops the driver's changes and then the tariffs', which are kept apart and would otherwise
// remain pending.
void TfrmConductor::cancelRecord()
{
    modulo_->Cancelar();
    descartaTarifas();
}

// ---- search ----

TfrmConductoresBusqueda::TfrmConductoresBusqueda(TDMConductores& modulo, QWidget* parent)
    : TfrmBusquedaTercero(QStringLiteral("Buscar conductor"),
                          {QStringLiteral("Codigo"), QStringLiteral("NIF"), QStringLiteral("Nombre"), QStringLiteral("Telefono")}, 2,
                          {QStringLiteral("CODIGO"), QStringLiteral("NIF"), QStringLiteral("NOMBRE"), QStringLiteral("TELEFONO")},
                          [&modulo](int criterio, const QString& texto) {
                              // The criterion number is cast straight to BusquedaConductor, so the
                              // four captions above must follow the order of that enumeration. A
                              // failed search returns null instead of a result set. The module is
                              // captured by reference and must outlive the dialog.
                              return modulo.Busca(static_cast<BusquedaConductor>(criterio), texto) ? &modulo.Busqueda() : nullptr;
                          },
                          parent)
{
    finish(640, 420);
}

TfrmConductoresPrincipal::TfrmConductoresPrincipal(TContextoSesion& sesion, QWidget* parent)
    : ListaFichas(sesion, kFicha, std::make_unique<TDMConductores>(sesion), parent)
{
    // One company setting gives the starting state of both the list's filter and the check box
    // below, so the two agree when the window opens.
    const bool activos = sesion.Empresa().EmpresaConductoresVerSoloActivos;
    empiezaLista(kLista, QStringLiteral("Conductores"), activos);
    ocultaSalvo(grid(), {QStringLiteral("CODIGO"), QStringLiteral("NIF"), QStringLiteral("NOMCOMP"), QStringLiteral("LOCALIDAD"),
                         QStringLiteral("TELEFONO"), QStringLiteral("MOVIL"), QStringLiteral("NOMTRANS"), QStringLiteral("FECHACADUCACARNET"),
                         QStringLiteral("CADUCIDADCAP"), QStringLiteral("TACOGRAFOPROXIMADESCARGA"), QStringLiteral("REVISIONPROXIMA")});
    columnasLista(grid(), {});
    buscar = toolBar()->addAction(QStringLiteral("&Buscar"));
    // "&Listado" opens the drivers listing.
    listado = addPrintout(QStringLiteral("&Listado"), [this] {
        TfrmConductoresListado d(*sesion_, modulo_, this);
        d.exec();
    });
    casillaSoloActivos(QStringLiteral("Ver sólo conductores activos"), activos);
    connect(buscar, &QAction::triggered, this, [this] {
        // With an empty list there is nothing to find, so the dialog is not opened.
        if (modulo_->Lista().isEmpty()) return;
        TfrmConductoresBusqueda d(*modulo_, this);
        if (d.exec() == QDialog::Accepted) muestraBuscado(d.Codigo);
    });
    reabreAlGuardar();
}

// A second window is not opened, since it would edit the same Conductor record of the shared
// module. The request is then ignored without a message.
void TfrmConductoresPrincipal::createRecord()
{
    if (Ficha()) return;
    nuevaFicha()->Nuevo();
}

void TfrmConductoresPrincipal::editRecord(const QVariantMap& key)
{
    // With a driver window already open, that one comes to the front and the chosen row is not
    // loaded, which protects the edit in progress.
    if (fichaAlFrente(Ficha())) return;
    abreClave(key, &TfrmConductor::Modifica);
}

// Stops without a message when no row is chosen or a driver window is open. After the user agrees,
// the trips are counted: a driver with even one is kept and the reason shown.
void TfrmConductoresPrincipal::deleteRecord(const QVariantMap& key)
{
    if (key.isEmpty() || Ficha()) return;
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de eliminar este conductor?"), 1, true)) return;
    const int codigo = key.value(QStringLiteral("CODIGO")).toInt();
    if (modulo_->Viajes(codigo) > 0) {
        MensajeError(QStringLiteral("No se puede eliminar porque este conductor esta asignado a algun viaje"), true);
        return;
    }
    // The list is read again only after a successful deletion; otherwise it still matches the
    // data.
    if (modulo_->Elimina(codigo)) reabre();
}

TfrmConductoresPrincipal* AbreConductores(TContextoSesion& sesion)
{
    return abreLista<TfrmConductoresPrincipal>(kLista, [&] { return new TfrmConductoresPrincipal(sesion); });
}

// Registers a function, not a window: the list is created when that function is called with a
// session.
void InstalaVentanasConductores() { instalaLista(kLista, [](TContextoSesion& s) { return AbreConductores(s); }); }

} // namespace masterdata
