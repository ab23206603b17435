/*
 * Builds and runs the settings window of a service: general options, connection settings and a tab
 * for each company. The window edits a copy of the settings, datos_, loaded in the constructor and
 * written back by Aceptar. One set of company fields serves all the tabs, so guardaActual copies
 * the fields into the company at actual_ and muestra fills them from another. The tabs,
 * datos_.Empresas and codigos_ are parallel lists that must keep the same order and length.
 * cargando_ silences the tab bar's signal while code changes the tabs.
 */
#include "servicehost/ui/ConfigServicio.h"

#include "platform/CarpetaMaquina.h"

#include "base/Excepciones.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/ui/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace servicehost {

namespace {

// The row widget is created without a parent; the form layout it is added to gives it one, and
// with it an owner. The edit becomes a child of the row, so findChild still reaches it from the
// dialog.
QWidget* conUnidad(QLineEdit* edit, const QString& unidad)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edit);
    h->addWidget(new QLabel(unidad));
    h->addStretch();
    return w;
}

// The position in the list is the level itself: it is loaded and saved as currentIndex, so the
// order of NivelesRegistro must not change on its own.
QComboBox* listaNiveles(const QString& nombre, QStyle* estilo)
{
    auto* c = new QComboBox;
    c->setObjectName(nombre);
    const QStringList n = NivelesRegistro();
    // One icon for each level by index, so a sixth level name would need a sixth entry. The first
    // is a filler that the loop never uses, as level 0 has no icon.
    const QStyle::StandardPixmap iconos[] = {QStyle::SP_CustomBase, QStyle::SP_FileDialogDetailedView,
                                             QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                             QStyle::SP_MessageBoxCritical};
    for (int i = 0; i < n.size(); ++i) {
        if (i == 0)
            c->addItem(n[i]);
        else
            c->addItem(estilo->standardIcon(iconos[i]), n[i]);
    }
    return c;
}

} // namespace

// The object name is the key by which Edit finds the field later, so it must be unique in the
// window.
QLineEdit* TfrmServicioConfig::nuevoEdit(const QString& nombre)
{
    auto* e = new QLineEdit;
    e->setObjectName(nombre);
    return e;
}

// Keeps a pointer to config, which must outlive the dialog because Aceptar writes through it. The
// order matters: widgets first, then the data, then the signal connections, and the first company
// is shown last.
TfrmServicioConfig::TfrmServicioConfig(TConfig& config, const TParametrosEditorServicio& p, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      config_(&config)
{
    setWindowTitle(p.Titulo);
    setMinimumWidth(460);

    auto* opciones = new QGroupBox(QStringLiteral("Opciones"));
    auto* fo = new QFormLayout(opciones);
    logFichero_ = nuevoEdit(QStringLiteral("edtLogFichero"));
    frecuencia_ = nuevoEdit(QStringLiteral("edtFrecuencia"));
    caducidad_ = nuevoEdit(QStringLiteral("edtCaducidad"));
    eliminacion_ = nuevoEdit(QStringLiteral("edtEliminacion"));
    for (QLineEdit* e : {frecuencia_, caducidad_, eliminacion_})
        e->setMaximumWidth(90);
    nivelRegistro_ = listaNiveles(QStringLiteral("cbbNivelRegistro"), style());
    nivelEventos_ = listaNiveles(QStringLiteral("cbbNivelEventos"), style());
    fo->addRow(QStringLiteral("Fichero:"), logFichero_);
    fo->addRow(QStringLiteral("Frecuencia:"), conUnidad(frecuencia_, QStringLiteral("segundos")));
    fo->addRow(QStringLiteral("Caducidad:"), conUnidad(caducidad_, QStringLiteral("días")));
    fo->addRow(QStringLiteral("Eliminación:"), conUnidad(eliminacion_, QStringLiteral("días")));
    fo->addRow(QStringLiteral("Registro:"), nivelRegistro_);
    fo->addRow(QStringLiteral("Eventos:"), nivelEventos_);

    // Where and how the service reaches the web service and its databases.
    auto* conexion = new QGroupBox(QStringLiteral("Conexión"));
    auto* fc = new QFormLayout(conexion);
    urlProduccion_ = nuevoEdit(QStringLiteral("edtWSURLProduccion"));
    urlPruebas_ = nuevoEdit(QStringLiteral("edtWSURLPruebas"));
    for (QLineEdit* e : {urlProduccion_, urlPruebas_})
        e->setPlaceholderText(QStringLiteral("vacío: la dirección oficial"));
    ficheroCA_ = nuevoEdit(QStringLiteral("edtWSFicheroCA"));
    ficheroCA_->setPlaceholderText(QStringLiteral("vacío: los certificados del sistema"));
    auto* buscaCA = new QToolButton;
    buscaCA->setObjectName(QStringLiteral("btnWSFicheroCA"));
    buscaCA->setText(QStringLiteral("..."));
    buscaCA->setToolTip(QStringLiteral("Elegir el fichero de certificados"));
    auto* ca = new QWidget;
    auto* hca = new QHBoxLayout(ca);
    hca->setContentsMargins(0, 0, 0, 0);
    hca->addWidget(ficheroCA_);
    hca->addWidget(buscaCA);
    esperaMaxima_ = nuevoEdit(QStringLiteral("edtEsperaMaximaReconexion"));
    plazoRevision_ = nuevoEdit(QStringLiteral("edtPlazoRevision"));
    for (QLineEdit* e : {esperaMaxima_, plazoRevision_})
        e->setMaximumWidth(90);
    fc->addRow(QStringLiteral("URL producción:"), urlProduccion_);
    fc->addRow(QStringLiteral("URL pruebas:"), urlPruebas_);
    fc->addRow(QStringLiteral("Certificados CA:"), ca);
    fc->addRow(QStringLiteral("Reconexión BD:"), conUnidad(esperaMaxima_, QStringLiteral("segundos como máximo")));
    fc->addRow(QStringLiteral("Plazo por empresa:"), conUnidad(plazoRevision_, QStringLiteral("segundos por revisión (0: sin plazo)")));
    connect(buscaCA, &QToolButton::clicked, this, [this] {
        const QString f = Dialogos().openFileName(QStringLiteral("Fichero de certificados"), ficheroCA_->text(),
                                                  QStringLiteral("Certificados (*.pem *.crt);;Todos los ficheros (*)"));
        // An empty result means the file dialog was cancelled, and the path already in the field
        // stays.
        if (!f.isEmpty()) ficheroCA_->setText(f);
    });

    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("tbcEmpresas"));
    tabs_->setExpanding(false);
    auto* nueva = new QToolButton;
    nueva->setObjectName(QStringLiteral("btnEmpresaNueva"));
    nueva->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    nueva->setToolTip(QStringLiteral("Nueva empresa"));
    auto* eliminar = new QToolButton;
    eliminar->setObjectName(QStringLiteral("btnEmpresaEliminar"));
    eliminar->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    eliminar->setToolTip(QStringLiteral("Eliminar empresa"));
    auto* barra = new QHBoxLayout;
    barra->addWidget(tabs_, 1);
    barra->addWidget(nueva);
    barra->addWidget(eliminar);

    auto* ws = new QGroupBox(p.GrupoWebservice);
    auto* fw = new QFormLayout(ws);
    wsUser_ = nuevoEdit(QStringLiteral("edtWSUserLogin"));
    wsPassword_ = nuevoEdit(QStringLiteral("edtWSPassword"));
    wsPassword_->setEchoMode(QLineEdit::Password);
    wsOrganizacion_ = nuevoEdit(QStringLiteral("edtWSOrganizationCode"));
    wsTest_ = new QCheckBox;
    wsTest_->setObjectName(QStringLiteral("chkWSTest"));
    fw->addRow(p.EtiquetaOrganizacion, wsOrganizacion_);
    fw->addRow(QStringLiteral("Usuario:"), wsUser_);
    fw->addRow(QStringLiteral("Contraseña:"), wsPassword_);
    fw->addRow(QStringLiteral("Entorno Test:"), wsTest_);

    auto* bd = new QGroupBox(QStringLiteral("Base de datos"));
    auto* fb = new QFormLayout(bd);
    bdServidor_ = nuevoEdit(QStringLiteral("edtBDServidor"));
    bdRuta_ = nuevoEdit(QStringLiteral("edtBDRuta"));
    bdFichero_ = nuevoEdit(QStringLiteral("edtBDFichero"));
    bdUsuario_ = nuevoEdit(QStringLiteral("edtBDUsuario"));
    bdContrasena_ = nuevoEdit(QStringLiteral("edtBDContrasena"));
    bdContrasena_->setEchoMode(QLineEdit::Password);
    bdCodigo_ = nuevoEdit(QStringLiteral("edtBDCodigoEmpresa"));
    bdCodigo_->setMaximumWidth(90);
    fb->addRow(QStringLiteral("Servidor:"), bdServidor_);
    fb->addRow(QStringLiteral("Ruta:"), bdRuta_);
    fb->addRow(QStringLiteral("Fichero:"), bdFichero_);
    fb->addRow(QStringLiteral("Usuario:"), bdUsuario_);
    fb->addRow(QStringLiteral("Contraseña:"), bdContrasena_);
    fb->addRow(QStringLiteral("Cód. empresa:"), bdCodigo_);

    auto* aceptar = new QPushButton(QStringLiteral("&Aceptar"));
    aceptar->setDefault(true);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(aceptar);

    auto* todo = new QVBoxLayout(this);
    todo->addWidget(opciones);
    todo->addWidget(conexion);
    todo->addLayout(barra);
    todo->addWidget(ws);
    todo->addWidget(bd);
    todo->addLayout(abajo);

    // If reading throws, the assignment does not take place: the error is shown and the window is
    // filled from the initial values of datos_.
    try {
        datos_ = LeeConfigEditor(config);
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
    }
    logFichero_->setText(datos_.LogFichero);
    frecuencia_->setText(QString::number(datos_.Frecuencia));
    caducidad_->setText(QString::number(datos_.Caducidad));
    eliminacion_->setText(QString::number(datos_.Eliminacion));
    nivelRegistro_->setCurrentIndex(datos_.NivelRegistro);
    nivelEventos_->setCurrentIndex(datos_.NivelEventos);
    urlProduccion_->setText(datos_.WSURLProduccion);
    urlPruebas_->setText(datos_.WSURLPruebas);
    ficheroCA_->setText(datos_.WSFicheroCA);
    esperaMaxima_->setText(QString::number(datos_.EsperaMaximaReconexion));
    plazoRevision_->setText(QString::number(datos_.PlazoRevision));
    cargando_ = true;
    for (const TEmpresaEditor& e : datos_.Empresas) {
        tabs_->addTab(e.Datos.WSOrganizationCode);
        // The company code is kept as text beside the data, so that something that is not a number
        // survives a change of tab and can be reported by Aceptar.
        codigos_.append(QString::number(e.Datos.BDCodigoEmpresa));
    }
    cargando_ = false;

    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        if (cargando_)
            return;
        // Save before showing: guardaActual writes to actual_, still the tab being left, and
        // muestra then moves actual_ on. Going from tab 0 to tab 2, the fields go to company 0 and
        // are then filled from company 2. In the other order, company 2 would receive the fields
        // of company 0.
        guardaActual();
        muestra(i);
    });
    // textEdited fires when the user types, not on setText, so filling the fields in muestra does
    // not touch the tab titles.
    connect(wsOrganizacion_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (actual_ >= 0)
            tabs_->setTabText(actual_, t);
    });
    connect(nueva, &QToolButton::clicked, this, &TfrmServicioConfig::EmpresaNueva);
    connect(eliminar, &QToolButton::clicked, this, &TfrmServicioConfig::EmpresaEliminar);
    connect(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });

    // The window opens with at least one company, an empty one if none was stored.
    if (datos_.Empresas.empty())
        EmpresaNueva();
    else {
        cargando_ = true;
        tabs_->setCurrentIndex(0);
        cargando_ = false;
        // Called directly: the tab bar made its first tab current when it was added, before the
        // signal was connected, so nothing else would fill the fields.
        muestra(0);
    }
    // Notices from the reading wait until the window has its data.
    if (!datos_.Avisos.isEmpty())
        MensajeAviso(datos_.Avisos.join(QStringLiteral("\r\n")), true);
}

// Gives null when no field has that name.
QLineEdit* TfrmServicioConfig::Edit(const QString& nombre) const
{
    return findChild<QLineEdit*>(nombre);
}

void TfrmServicioConfig::guardaActual()
{
    // With actual_ at -1, as after a deletion, the fields belong to no company and nothing is
    // stored.
    if (actual_ < 0 || actual_ >= int(datos_.Empresas.size()))
        return;
    TConfigEmpresa& c = datos_.Empresas[size_t(actual_)].Datos;
    c.WSOrganizationCode = wsOrganizacion_->text();
    c.WSUserLogin = wsUser_->text();
    c.WSPassword = wsPassword_->text();
    c.WSTest = wsTest_->isChecked();
    c.BDServidor = bdServidor_->text();
    c.BDRuta = bdRuta_->text();
    c.BDFichero = bdFichero_->text();
    c.BDUsuario = bdUsuario_->text();
    c.BDContrasena = bdContrasena_->text();
    // Stored as typed; it becomes a number in Aceptar.
    codigos_[actual_] = bdCodigo_->text();
}

void TfrmServicioConfig::muestra(int i)
{
    // Set before the range check, so an index of -1 is remembered too and the next guardaActual
    // does nothing.
    actual_ = i;
    if (i < 0 || i >= int(datos_.Empresas.size()))
        return;
    const TConfigEmpresa& c = datos_.Empresas[size_t(i)].Datos;
    wsOrganizacion_->setText(c.WSOrganizationCode);
    wsUser_->setText(c.WSUserLogin);
    wsPassword_->setText(c.WSPassword);
    wsTest_->setChecked(c.WSTest);
    bdServidor_->setText(c.BDServidor);
    bdRuta_->setText(c.BDRuta);
    bdFichero_->setText(c.BDFichero);
    bdUsuario_->setText(c.BDUsuario);
    bdContrasena_->setText(c.BDContrasena);
    bdCodigo_->setText(codigos_[i]);
}

void TfrmServicioConfig::EmpresaNueva()
{
    // The fields still hold the company shown, so they are stored before muestra replaces them
    // with the new one's empty values.
    guardaActual();
    datos_.Empresas.push_back(TEmpresaEditor{});
    codigos_.append(QStringLiteral("0"));
    // Both calls below can emit currentChanged: addTab does when the bar was empty,
    // setCurrentIndex when the tab changes. The handler is held off and muestra is called once,
    // when the three lists have the new entry.
    cargando_ = true;
    const int i = tabs_->addTab(QString());
    tabs_->setCurrentIndex(i);
    cargando_ = false;
    muestra(i);
}

// Takes the current tab's company out of the three lists without asking; the stored settings do
// not change until Aceptar.
void TfrmServicioConfig::EmpresaEliminar()
{
    const int i = tabs_->currentIndex();
    if (i < 0 || i >= int(datos_.Empresas.size()))
        return;
    datos_.Empresas.erase(datos_.Empresas.begin() + i);
    codigos_.removeAt(i);
    // The fields still show the deleted company. Deleting 1 of companies 0, 1 and 2 moves the old
    // 2 to position 1, and with actual_ still at 1 the next guardaActual would overwrite it with
    // the deleted data.
    actual_ = -1;
    // removeTab picks another current tab and signals it; the handler must not run before the next
    // company is chosen below.
    cargando_ = true;
    tabs_->removeTab(i);
    cargando_ = false;
    if (datos_.Empresas.empty()) {
        tabs_->setCurrentIndex(-1);
        return;
    }
    // The company that moved into the gap, or the last one. Of three, deleting 0 shows the new 0,
    // and deleting 2 gives min(2, 1) = 1.
    const int siguiente = std::min(i, int(datos_.Empresas.size()) - 1);
    cargando_ = true;
    tabs_->setCurrentIndex(siguiente);
    cargando_ = false;
    // The tab bar may already be on this tab, and then setCurrentIndex emits nothing, so the
    // fields are filled here.
    muestra(siguiente);
}

// Stores the fields shown, checks the numbers, addresses and paths, writes the settings and
// closes. Returns false, with the window still open and the typed text in place, at the first
// problem. Some values may already be in datos_ by then, but nothing has been written to the
// configuration, and the next attempt reads the fields again.
bool TfrmServicioConfig::Aceptar()
{
    guardaActual();
    try {
        // The second argument is the label of the field, to name it when its text is rejected.
        datos_.Frecuencia = NumeroCampo(frecuencia_->text(), QStringLiteral("Frecuencia"));
        datos_.Caducidad = NumeroCampo(caducidad_->text(), QStringLiteral("Caducidad"));
        datos_.Eliminacion = NumeroCampo(eliminacion_->text(), QStringLiteral("Eliminación"));
        datos_.WSURLProduccion = DireccionCampo(urlProduccion_->text(), QStringLiteral("URL producción"));
        datos_.WSURLPruebas = DireccionCampo(urlPruebas_->text(), QStringLiteral("URL pruebas"));
        datos_.WSFicheroCA = FicheroCampo(ficheroCA_->text(), QStringLiteral("Certificados CA"));
        datos_.EsperaMaximaReconexion = NumeroCampo(esperaMaxima_->text(), QStringLiteral("Reconexión BD"));
        datos_.PlazoRevision = NumeroCampo(plazoRevision_->text(), QStringLiteral("Plazo por empresa"));
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
        return false;
    }
    // Goes through all the companies, since a wrong code may be on a tab that is not being shown.
    for (int i = 0; i < codigos_.size(); ++i) {
        try {
            datos_.Empresas[size_t(i)].Datos.BDCodigoEmpresa = NumeroCampo(codigos_[i], QStringLiteral("Cód. empresa"));
        } catch (const std::exception& e) {
            const QString nombre = datos_.Empresas[size_t(i)].Datos.WSOrganizationCode;
            // cargando_ is false here, so the change of tab runs the usual handler and the
            // rejected code is in view behind the message. If the tab was already current there is
            // no signal and none is needed.
            tabs_->setCurrentIndex(i);
            // A company without a code is named by its position counted from 1: the first tab is
            // "Empresa 1".
            MensajeError(QStringLiteral("Empresa %1: ").arg(nombre.isEmpty() ? QString::number(i + 1) : nombre) + TextoExcepcion(e), true);
            return false;
        }
    }
    datos_.NivelRegistro = nivelRegistro_->currentIndex();
    datos_.NivelEventos = nivelEventos_->currentIndex();
    datos_.LogFichero = logFichero_->text();
    try {
        // Reached once all the fields have converted. If writing fails, the window stays open and
        // the user can try again.
        GuardaConfigEditor(*config_, datos_);
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
        return false;
    }
    accept();
    return true;
}

// Runs the editor as a whole program. Returns 1 when the configuration reports a problem at
// opening, and 0 otherwise, whether the window was accepted or just closed.
int EjecutaEditorServicio(int argc, char** argv, const TParametrosEditorServicio& parametros)
{
    // The services' settings, not the main program's.
    platform::EstableceTipoPrograma(platform::TipoPrograma::Servicio);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(parametros.Titulo);
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Installed after QApplication, which widgets need, and before the configuration is opened, so
    // that a problem there can be shown in a box.
    QtDialogs dialogs;
    InstalaDialogos(&dialogs);
    int codigo = 0;
    {
        TConfig config(parametros.Servicio);
        if (!config.problema().isEmpty()) {
            MensajeError(config.problema(), true);
            codigo = 1;
        } else {
            // Declared after config and so destroyed before it, which keeps the window's pointer
            // valid throughout.
            TfrmServicioConfig ventana(config, parametros);
            ventana.exec();
        }
    }
    // dialogs is a local object: its pointer is withdrawn before it is destroyed, and after the
    // window that uses it has gone.
    InstalaDialogos(nullptr);
    return codigo;
}

} // namespace servicehost
