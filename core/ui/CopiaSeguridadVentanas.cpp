/*
 * Puts on screen the making and restoring of backups: a main window to choose folder, options and
 * password, a progress window that runs one TCopiaSeguridad, and a red warning before data are
 * overwritten. Both buttons of the main window go through Prepara, which yields the parameters of
 * one run or nothing; they move into a TFrmBakBackup, which must get HazBackup or HazRestore, and
 * its callbacks, before it is shown, because showing it starts the run. The text of ruta_ is the
 * selected folder, and the user's registry keeps the last folder and the last copy's date. The
 * opener registered at the end joins these windows to the data module, and the accounting
 * functions installed separately add the ledger's databases and the notice after a restore.
 */
#include "base/UtilidadesFormato.h"
#include "core/ui/CopiaSeguridadVentanas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Enganches.h"
#include "core/IDialogs.h"
#include "core/OpcionesPrograma.h"
#include "core/Seguridad.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace Qt::StringLiterals;

namespace {

// Ends a folder with a slash so that a name can be appended directly: "/datos" gives "/datos/",
// and "/datos/" stays as it is. An empty text stays empty, since a lone slash would turn "no
// folder" into the root of the file system.
QString ConBarra(QString carpeta)
{
    if (!carpeta.isEmpty() && !carpeta.endsWith(u'/')) carpeta += u'/';
    return carpeta;
}

} // namespace

// ---- TFrmBakAvisoRestaurar ----

TFrmBakAvisoRestaurar::TFrmBakAvisoRestaurar(const QDate& fecha, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FrmBakAvisoRestaurar"_s);
    setWindowTitle(u"Confirmación de restauración"_s);
    // The window's own palette paints the background red. The labels, being its children, inherit
    // the white text.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(Qt::red));
    pal.setColor(QPalette::WindowText, QColor(Qt::white));
    setPalette(pal);
    auto* l = new QVBoxLayout(this);
    precaucion_ = new QLabel(u"¡¡PRECAUCIÓN!!"_s, this);
    QFont f = precaucion_->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    precaucion_->setFont(f);
    precaucion_->setAlignment(Qt::AlignCenter);
    // Blinking, it keeps its room: the lines below stay where they are.
    QSizePolicy sp = precaucion_->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    precaucion_->setSizePolicy(sp);
    l->addWidget(precaucion_);
    for (const QString& t : {u"Está a punto de sobreescribir sus datos actuales."_s, u"La copia de seguridad que se dispone a restaurar"_s,
                             u"fue realizada el "_s + QLocale().toString(fecha, QLocale::ShortFormat) + u"."_s,
                             u"¿Está seguro de que desea sustituir sus datos?"_s}) {
        auto* e = new QLabel(t, this);
        e->setAlignment(Qt::AlignCenter);
        l->addWidget(e);
    }
    auto* botones = new QHBoxLayout;
    si_ = new QPushButton(u"Sí, sobreescribir mis datos"_s, this);
    no_ = new QPushButton(u"No, cancelar el proceso"_s, this);
    // The confirming button starts disabled and only Parpadea enables it, so the warning has to
    // stay on screen for a while before anything can be accepted.
    si_->setEnabled(false);
    // A push button in a dialog becomes the default one when it gets the focus. With that turned
    // off here, Enter goes on meaning "No" even when the focus is on this button.
    si_->setAutoDefault(false);
    no_->setDefault(true);
    no_->setFocus();
    botones->addWidget(si_);
    botones->addWidget(no_);
    l->addLayout(botones);
    connect(si_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &TFrmBakAvisoRestaurar::Parpadea);
    timer_->start();
}

// Runs on each timer tick and serves two ends: it blinks the warning and counts the wait. Sixteen
// ticks of 500 ms make 8 seconds; then the button is enabled and the timer stops, so the count
// goes no further.
void TFrmBakAvisoRestaurar::Parpadea()
{
    if (++parpadeos_ >= 16) {
        // The button awake, the warning stays in sight.
        si_->setEnabled(true);
        precaucion_->setVisible(true);
        timer_->stop();
        return;
    }
    // A label also reports itself as not visible while its window is hidden. In that case it is
    // left marked as shown, and the blinking only alternates while the dialog is on screen.
    precaucion_->setVisible(!precaucion_->isVisible() || !isVisible());
}

// Blocks until the user answers. Only the "Sí" button gives true; "No", Escape and closing the
// window all give false.
bool TFrmBakAvisoRestaurar::MostrarAviso(const QDate& fechaRestaurar, QWidget* parent)
{
    TFrmBakAvisoRestaurar w(fechaRestaurar, parent);
    return w.exec() == QDialog::Accepted;
}

// ---- TFrmBakBackup ----

TFrmBakBackup::TFrmBakBackup(TParametrosCopia parametros, QWidget* parent)
    : QDialog(parent), copia_(std::make_unique<TCopiaSeguridad>(std::move(parametros)))
{
    setObjectName(u"FrmBakBackup"_s);
    setWindowTitle(u"Creando copia de seguridad"_s);
    auto* l = new QVBoxLayout(this);
    paso_ = new QLabel(this);
    animacion_ = new QLabel(this);
    animacion_->setAlignment(Qt::AlignCenter);
    barra_ = new QProgressBar(this);
    boton_ = new QPushButton(u"Cancelar"_s, this);
    boton_->setToolTip(u"Cancela la creación de la copia de seguridad"_s);
    l->addWidget(paso_);
    l->addWidget(animacion_);
    l->addWidget(barra_);
    l->addWidget(boton_, 0, Qt::AlignRight);
    resize(420, 150);
    // One button with two roles, told apart by terminado_: during the run it asks the copy to
    // cancel and leaves the window open, and after Ejecuta has finished it closes the window.
    connect(boton_, &QPushButton::clicked, this, [this] {
        if (terminado_) accept();
        else copia_->Cancela();
    });
    connect(copia_.get(), &TCopiaSeguridad::Titulo, this, &QWidget::setWindowTitle);
    connect(copia_.get(), &TCopiaSeguridad::Paso, paso_, &QLabel::setText);
    connect(copia_.get(), &TCopiaSeguridad::Progreso, this, [this](int valor, int maximo) {
        // A progress bar whose range is 0 to 0 shows a busy animation instead of a value, so the
        // maximum is kept at 1 or more. The value is then held inside the range: 120 of 100 shows
        // 100, and 5 of 0 shows 1 of 1.
        barra_->setMaximum(std::max(maximo, 1));
        barra_->setValue(std::clamp(valor, 0, std::max(maximo, 1)));
    });
    connect(copia_.get(), &TCopiaSeguridad::Animacion, this, [this](bool activa) {
        animacion_->setText(activa ? u"▤ ⇢ ▤"_s : QString());
    });
    // The closing message takes the place of the last step's text, in the same label.
    connect(copia_.get(), &TCopiaSeguridad::Final, paso_, &QLabel::setText);
}

TFrmBakBackup::~TFrmBakBackup() = default;

// Only notes what is to be done; the work begins when the window is shown. Calling it after that
// has no effect on a run already under way.
void TFrmBakBackup::HazBackup(const QString& donde, qint32 bloques)
{
    donde_ = donde;
    bloques_ = bloques;
    esBackup_ = true;
    setWindowTitle(u"Creando copia de seguridad"_s);
}

// The restoring counterpart of HazBackup, under the same rule of being called before the window is
// shown. The block count is left alone because a restore does not use it.
void TFrmBakBackup::HazRestore(const QString& donde)
{
    donde_ = donde;
    esBackup_ = false;
    setWindowTitle(u"Restaurando copia de seguridad"_s);
}

void TFrmBakBackup::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A window can receive several show events, for instance when it is hidden and shown again;
    // the flag lets just the first one start the run.
    if (!empezado_) {
        empezado_ = true;
        // A zero timer leaves the start to the event loop, so the show event ends first and the
        // run does not take place inside it.
        QTimer::singleShot(0, this, &TFrmBakBackup::Ejecuta);
    }
}

void TFrmBakBackup::reject()
{
    // Escape or closing the window cancels a run; once finished it closes.
    if (terminado_) QDialog::reject();
    else copia_->Cancela();
}

// Does the whole run in one call, on the window's own thread, and changes the window to its
// finished state when the call returns.
void TFrmBakBackup::Ejecuta()
{
    carpetaActual_ = QDir::currentPath();
    if (esBackup_) copia_->EjecutaBackup(donde_, bloques_);
    else copia_->EjecutaRestore(donde_);
    // The current folder belongs to the whole process, so it is put back in case the run has moved
    // it; relative paths elsewhere depend on it.
    QDir::setCurrent(carpetaActual_);
    animacion_->clear();
    barra_->setValue(barra_->maximum());
    // From here on the button and Escape close the window instead of asking for a cancellation.
    terminado_ = true;
    boton_->setText(u"Aceptar"_s);
    boton_->setToolTip(QString());
}

// ---- TFrmBakMain ----

TFrmBakMain::TFrmBakMain(TParametros parametros, bool esNube, platform::Registry* usuario, QWidget* parent,
                         const QString& carpetaEmpresa)
    : QDialog(parent), parametros_(std::move(parametros)), esNube_(esNube), usuario_(usuario)
{
    setObjectName(u"FrmBakMain"_s);
    setWindowTitle(u"Copia de seguridad"_s);
    auto* l = new QVBoxLayout(this);

    dispositivo_ = new QGroupBox(u"Dispositivo"_s, this);
    auto* ld = new QVBoxLayout(dispositivo_);
    unidades_ = new QComboBox(dispositivo_);
    // The root path is stored both as text and as data: SeleccionaCarpeta looks a volume up by
    // that data. Volumes that are not ready, such as an empty disc drive, are left out.
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady()) unidades_->addItem(v.rootPath(), v.rootPath());
    ld->addWidget(unidades_);
    auto* lr = new QHBoxLayout;
    ruta_ = new QLabel(dispositivo_);
    nueva_ = new QPushButton(u"+"_s, dispositivo_);
    nueva_->setToolTip(u"Nueva carpeta"_s);
    lr->addWidget(ruta_, 1);
    lr->addWidget(nueva_);
    ld->addLayout(lr);
    modelo_ = new QFileSystemModel(this);
    modelo_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The model reads nothing from disk until it is given a root path; the empty one covers all
    // the drives. What the tree shows is narrowed later with setRootIndex.
    modelo_->setRootPath(QString());
    carpetas_ = new QTreeView(dispositivo_);
    carpetas_->setModel(modelo_);
    // Column 0 is the folder's name; size, type and date are hidden.
    for (int c = 1; c < modelo_->columnCount(); ++c) carpetas_->hideColumn(c);
    carpetas_->header()->hide();
    ld->addWidget(carpetas_);
    auto* ls = new QHBoxLayout;
    total_ = new QLabel(dispositivo_);
    libre_ = new QLabel(dispositivo_);
    ls->addWidget(total_);
    ls->addWidget(libre_);
    ld->addLayout(ls);

    auto* opciones = new QGroupBox(u"Opciones"_s, this);
    auto* lo = new QVBoxLayout(opciones);
    registro_ = new QCheckBox(u"&Generar registro detallado de las operaciones"_s, opciones);
    registro_->setChecked(true);
    porCopia_ = new QCheckBox(u"Crear una &carpeta distinta para cada copia"_s, opciones);
    lo->addWidget(registro_);
    lo->addWidget(porCopia_);

    // The password of the archives, typed twice as in the program's settings and never shown.
    auto* clave = new QGroupBox(u"Contraseña de las copias"_s, this);
    clave->setObjectName(u"gbClaveCopias"_s);
    auto* lc = new QFormLayout(clave);
    estadoClave_ = new QLabel(clave);
    estadoClave_->setObjectName(u"lblEstadoClave"_s);
    estadoClave_->setWordWrap(true);
    claveNueva_ = new QLineEdit(clave);
    claveNueva_->setObjectName(u"edtClaveCopias"_s);
    claveConfirmacion_ = new QLineEdit(clave);
    claveConfirmacion_->setObjectName(u"edtConfirmacionClave"_s);
    for (QLineEdit* e : {claveNueva_, claveConfirmacion_}) {
        e->setEchoMode(QLineEdit::Password);
        // The typed passwords are wiped when the dialog finishes, whether it was accepted or
        // rejected, so they do not stay in the boxes of a closed window.
        connect(this, &QDialog::finished, e, &QLineEdit::clear);
    }
    lc->addRow(estadoClave_);
    lc->addRow(u"Nueva contraseña:"_s, claveNueva_);
    lc->addRow(u"Confirmar contraseña:"_s, claveConfirmacion_);

    ultima_ = new QLabel(this);
    crear_ = new QPushButton(u"&Crear copia"_s, this);
    crear_->setToolTip(u"Guarda una copia del estado actual de los datos en discos"_s);
    restaurar_ = new QPushButton(u"&Restaurar copia"_s, this);
    restaurar_->setToolTip(u"Restaura un estado fallido de los datos a partir de una copia anterior"_s);
    auto* lb = new QHBoxLayout;
    lb->addStretch();
    lb->addWidget(crear_);
    lb->addWidget(restaurar_);

    if (esNube_) {
        l->addWidget(opciones);
        l->addWidget(clave);
        l->addLayout(lb);
        // These widgets are children of the window but go into no layout in this mode. Left
        // visible, they would be drawn over the others at the top left corner.
        dispositivo_->hide();
        ultima_->hide();
        restaurar_->hide();
        resize(420, 280);
    } else {
        l->addWidget(dispositivo_, 1);
        l->addWidget(opciones);
        l->addWidget(clave);
        l->addWidget(ultima_);
        l->addLayout(lb);
        resize(480, 640);
    }

    // Connected after the volumes have been added, so filling the list does not fire it. When the
    // user picks a drive, the tree is rooted there and the drive's root becomes the selected
    // folder.
    connect(unidades_, &QComboBox::currentIndexChanged, this, [this] {
        const QString raiz = unidades_->currentData().toString();
        carpetas_->setRootIndex(modelo_->index(raiz));
        SeleccionaCarpeta(raiz);
        RefrescaUnidad();
    });
    connect(carpetas_, &QTreeView::clicked, this, [this](const QModelIndex& i) { SeleccionaCarpeta(modelo_->filePath(i)); });
    connect(nueva_, &QPushButton::clicked, this, &TFrmBakMain::NuevaCarpeta);
    connect(crear_, &QPushButton::clicked, this, &TFrmBakMain::CrearCopia);
    connect(restaurar_, &QPushButton::clicked, this, &TFrmBakMain::RestaurarCopia);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, &TFrmBakMain::RefrescaUnidad);

    // The default way of showing the progress window, modally. It is a replaceable function, and
    // whatever replaces it has to show the window, since that is what starts the run.
    MuestraProgreso = [](TFrmBakBackup& w) { w.exec(); };

    MuestraEstadoClave();
    if (!esNube_) {
        // The folder used last time is taken again only if it still exists, which may not be so
        // with a removable disk or a network share.
        const QString ult = usuario_ ? LeeUltimaCarpeta(*usuario_) : QString();
        if (!ult.isEmpty() && QDir(ult).exists()) {
            SeleccionaCarpeta(ult);
        } else {
            // The company's "Copias" folder (made when missing), else the data folder's.
            QString inicial = carpetaEmpresa.trimmed();
            // A relative or empty path is discarded before mkpath is tried, as it would be created
            // under whatever the current folder happens to be. An absolute path that cannot be
            // created also falls back to the data folder.
            if (!QDir::isAbsolutePath(inicial) || !QDir().mkpath(inicial))
                inicial = platform::SpecialFolders::dataHome() + u"/Copias"_s;
            QDir().mkpath(inicial);
            SeleccionaCarpeta(inicial);
        }
        MuestraUltimaCopia();
    }
}

void TFrmBakMain::MuestraEstadoClave()
{
    bool configurada = false;
    try {
        configurada = !LeeClaveCopias().isEmpty();
    } catch (const std::exception&) {
        // Without a readable store there is none: the run says why.
    }
    estadoClave_->setText(configurada ? u"La contraseña de las copias está configurada. Escriba otra para cambiarla."_s
                                      : u"No se ha configurado la contraseña de las copias de seguridad: escríbala dos veces."_s);
}

// Free space in whole KB: 2048 bytes give 2 and 1023 give 0. An invalid or unready volume, or one
// that reports a negative size, gives 0, so callers need no separate error case.
qint64 TFrmBakMain::EspDisp(const QString& unidad)
{
    const QStorageInfo s(unidad);
    return s.isValid() && s.isReady() && s.bytesAvailable() > 0 ? s.bytesAvailable() / 1024 : 0;
}

qint64 TFrmBakMain::EspTot(const QString& unidad)
{
    const QStorageInfo s(unidad);
    return s.isValid() && s.isReady() && s.bytesTotal() > 0 ? s.bytesTotal() / 1024 : 0;
}

// The label is the only record of the selection, so its text must stay a plain path with no
// caption or shortening.
QString TFrmBakMain::CarpetaSeleccionada() const
{
    return ruta_->text();
}

// The single place that changes the selected folder: it brings the label, the drive list, the tree
// and the sizes into line. Each caller, be it a click, a new folder or the start-up, goes through
// it.
void TFrmBakMain::SeleccionaCarpeta(const QString& carpeta)
{
    // Makes the path absolute and removes dots and repeated or trailing slashes, so
    // "/datos/x/../Copias/" becomes "/datos/Copias".
    const QString limpia = QDir::cleanPath(QDir(carpeta).absolutePath());
    ruta_->setText(limpia);
    const QStorageInfo s(limpia);
    const int i = unidades_->findData(s.rootPath());
    // A volume that is not in the list gives -1, and the drive shown is then left as it was.
    if (i >= 0 && i != unidades_->currentIndex()) {
        // Without the blocker, changing the drive would fire the handler connected in the
        // constructor, which selects the drive's root and would overwrite the folder just chosen.
        const QSignalBlocker b(unidades_);
        unidades_->setCurrentIndex(i);
        carpetas_->setRootIndex(modelo_->index(s.rootPath()));
    }
    const QModelIndex idx = modelo_->index(limpia);
    if (idx.isValid()) {
        carpetas_->setCurrentIndex(idx);
        carpetas_->scrollTo(idx);
    }
    RefrescaUnidad();
}

// Reads the sizes again for the selected folder and enables the buttons to match. F5 calls it too,
// for example after a disk has been plugged in.
void TFrmBakMain::RefrescaUnidad()
{
    const QString carpeta = CarpetaSeleccionada();
    const qint64 tot = EspTot(carpeta);
    const qint64 disp = tot >= 1 ? EspDisp(carpeta) : 0;
    // The sizes are in KB; each shown in the unit that fits it ("258,02 GB").
    total_->setText(u"Total: "_s + TamanoTexto(tot * 1024));
    libre_->setText(u"Disponible: "_s + TamanoTexto(disp * 1024));
    // F5 also works in cloud mode, where no local folder is selected and the total is 0. The check
    // keeps that from disabling the create button, whose copy goes to the company's UNC path.
    if (!esNube_) {
        crear_->setEnabled(tot > 0);
        restaurar_->setEnabled(tot > 0);
    }
    // In a folder that cannot be read there is nothing to browse or create. The drive list stays
    // enabled, and choosing another drive runs this test again.
    const bool legible = QDir(carpeta).isReadable();
    carpetas_->setEnabled(legible);
    nueva_->setEnabled(legible);
}

void TFrmBakMain::MuestraUltimaCopia()
{
    const std::optional<QDate> f = usuario_ ? LeeUltimaCopia(*usuario_) : std::nullopt;
    if (!f) {
        ultima_->setText(u"Nunca se ha hecho copia de seguridad"_s);
        ultima_->setStyleSheet(u"color: #800000;"_s);
        return;
    }
    ultima_->setText(u"Última copia de seguridad: "_s + QLocale().toString(*f, QLocale::ShortFormat));
    // Black up to three days after the last copy and dark red from the fourth: a copy made on the
    // 10th still shows black on the 13th and turns red on the 14th.
    ultima_->setStyleSheet(f->daysTo(reloj::hoy()) <= 3 ? u"color: black;"_s : u"color: #800000;"_s);
}

void TFrmBakMain::NuevaCarpeta()
{
    QString nombre = u"Copia Velmora"_s;
    if (!Dialogos().inputText(u"Nueva carpeta"_s, u"Nombre de la nueva carpeta:"_s, nombre)) return;
    nombre = nombre.trimmed();
    // A name, not a path: the folder goes right under the selected one.
    if (nombre.isEmpty() || nombre.contains(u'/') || nombre.contains(u'\\') || nombre == u"."_s || nombre == u".."_s) {
        Dialogos().messageBox(u"El nombre de la carpeta no es válido."_s, mbOK | mbIconWarning);
        return;
    }
    const QDir padre(CarpetaSeleccionada());
    // mkpath also succeeds when the folder is already there, so typing an existing name simply
    // selects that folder.
    if (!padre.mkpath(nombre)) {
        Dialogos().messageBox(u"No se ha podido crear la carpeta "_s + padre.filePath(nombre), mbOK | mbIconError);
        return;
    }
    SeleccionaCarpeta(padre.filePath(nombre));
}

// Checks the password boxes and builds the parameters of one run. Nothing is returned when the run
// must not start, and the user has by then been told why, so callers just leave. Empty boxes mean
// the stored password is used; text in either one requires both to pass the validation.
std::optional<TParametrosCopia> TFrmBakMain::Prepara(bool copia)
{
    const QString nueva = claveNueva_->text(), confirmacion = claveConfirmacion_->text();
    // The common way out for password problems: both boxes are emptied, the reason is shown and
    // the focus returns to the first box for another try.
    const auto rechaza = [this](const QString& motivo, quint16 icono) -> std::optional<TParametrosCopia> {
        claveNueva_->clear();
        claveConfirmacion_->clear();
        Dialogos().messageBox(motivo, mbOK | icono);
        claveNueva_->setFocus();
        return std::nullopt;
    };
    if (!nueva.isEmpty() || !confirmacion.isEmpty()) {
        const QString motivo = ValidaClaveCopias(nueva, confirmacion);
        if (!motivo.isEmpty()) return rechaza(motivo, mbIconWarning);
        // A copy keeps it as this installation's password; a restore only tries it.
        if (copia) {
            try {
                GuardaClaveCopias(nueva, confirmacion);
            } catch (const std::exception& e) {
                return rechaza(TextoExcepcion(e), mbIconError);
            }
        }
    }
    // The typed text already lives in the local variables, so the boxes can be emptied before the
    // run. The state label is refreshed after saving, to reflect a password stored just now.
    claveNueva_->clear();
    claveConfirmacion_->clear();
    MuestraEstadoClave();
    try {
        TParametrosCopia p = parametros_();
        // A password typed now wins over the stored one. This is how a copy made under another
        // password is restored without changing this installation's own.
        if (!nueva.isEmpty()) p.Clave = nueva;
        p.Registro = registro_->isChecked();
        p.Usuario = usuario_;
        if (p.Clave.isEmpty())
            return rechaza(u"No se ha configurado la contraseña de las copias de seguridad.\r\nEscríbala dos veces en "
                           u"«Contraseña de las copias», en esta misma ventana."_s,
                           mbIconWarning);
        return p;
    } catch (const std::exception& e) {
        Dialogos().messageBox(TextoExcepcion(e), mbOK | mbIconError);
        return std::nullopt;
    }
}

void TFrmBakMain::CrearCopia()
{
    std::optional<TParametrosCopia> p = Prepara(true);
    if (!p) return;
    QString destino = esNube_ ? p->RutaUNC : CarpetaSeleccionada();
    destino = ConBarra(destino);
    // The folder is noted before the dated subfolder is added, because this is the one remembered
    // for next time. Remembering the dated one would nest the next copy's folder inside it.
    const QString elegida = destino;
    if (porCopia_->isChecked()) destino += u"Copia Velmora "_s + reloj::hoy().toString(u"yyyy-MM-dd"_s) + u"/"_s;
    TFrmBakBackup w(std::move(*p), this);
    w.HazBackup(destino, BloquesSinDividir);
    MuestraProgreso(w);
    if (!esNube_) {
        // The date is read again from the registry rather than assumed from the run, so a run that
        // recorded nothing leaves the label as it was.
        MuestraUltimaCopia();
        if (usuario_) GuardaUltimaCarpeta(*usuario_, QDir::cleanPath(elegida));
        RefrescaUnidad();
    }
}

void TFrmBakMain::RestaurarCopia()
{
    // The button is hidden in cloud mode; this also covers a direct call.
    if (esNube_) return;
    std::optional<TParametrosCopia> p = Prepara(false);
    if (!p) return;
    TFrmBakBackup w(std::move(*p), this);
    // The callbacks are set before the window is shown, as the run may need them from its start.
    // Holding the window by reference is sound because it lives on this stack frame until the run
    // is over.
    w.Copia().ConfirmaRestauracion = [&w](const QDate& fecha) { return TFrmBakAvisoRestaurar::MostrarAviso(fecha, &w); };
    w.Copia().CierraConexiones = CierraConexiones;
    w.Copia().ReabreConexiones = ReabreConexiones;
    w.HazRestore(ConBarra(CarpetaSeleccionada()));
    MuestraProgreso(w);
    // What follows a restore happens only if the run ended without error and the caller gave a
    // function for it.
    if (!w.Error() && TrasRestaurar) TrasRestaurar(w.Copia());
}

namespace {
// The one shared set of accounting functions, created on first use so that it does not depend on
// the order in which static objects are built. Until something is installed its functions are
// empty, and those who use them check for that.
TContabilidadCopias& contabilidadCopias()
{
    static TContabilidadCopias c;
    return c;
}
} // namespace

void InstalaContabilidadCopias(TContabilidadCopias contabilidad)
{
    // Has to come before the move: afterwards the parameter's function can no longer be relied on
    // to tell whether one was given.
    enganches::Marca(u"InstalaContabilidadCopias"_s, bool(contabilidad.Propias));
    contabilidadCopias() = std::move(contabilidad);
}

const TContabilidadCopias& ContabilidadCopias() { return contabilidadCopias(); }

// Chooses the notice about a ledger that did not come back with the copy. A ledger kept elsewhere
// (ajena) comes first; otherwise the first own database whose file is missing from restauradas is
// named. With own files A and B and only A restored, the text speaks of B; with both restored it
// is empty, meaning there is nothing to tell.
QString AvisoContabilidadRestaurada(const QString& ajena, const QList<TBaseCopia>& propias, const QStringList& restauradas,
                                    const QDate& fechaCopia)
{
    const QString desde = u"los asientos hechos desde el %1, día de la copia, siguen en ella y no se corresponden con los "
                          u"documentos restaurados, que vuelven a estar sin asiento."_s.arg(QLocale().toString(fechaCopia, QLocale::ShortFormat));
    if (!ajena.isEmpty())
        return u"La contabilidad %1 no se guarda en las copias de la empresa (es de otro programa, o está en otro servidor): "_s.arg(ajena)
            + desde;
    for (const TBaseCopia& b : propias)
        if (!restauradas.contains(b.Fichero))
            return b.Nombre + u" no está en esta copia, hecha sin ella: "_s + desde;
    return {};
}

void InstalaVentanaCopiaSeguridad()
{
    // The opener runs the window modally by itself and then returns null, so the caller receives
    // no window to show. Everything the callbacks hold by reference or address, such as the
    // registry and the window, lives until exec returns.
    widgets::registerOpener(u"FrmBakMain"_s, []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        const bool nube = LeeConfiguracion(u"Opciones"_s, u"EsNube"_s, u"0"_s) == u"1"_s;
        platform::Registry usuario(platform::Registry::Root::CurrentUser);
        // Prepara calls this for every run instead of once at opening, so each run gets the
        // settings, the company's paths and the password as they are at that moment.
        auto parametros = [dm] {
            TParametrosCopia p;
            // The database password is deciphered for this run only.
            p.BD = LeeConfiguracionBD().Parametros();
            const TAjustesEmpresa& e = dm->Contexto().Empresa();
            p.RutaLocal = e.EmpresaBakRutaLocal;
            p.RutaUNC = e.EmpresaBakRutaUNC;
            p.Clave = LeeClaveCopias();
            // The company's accounting database goes with it.
            if (ContabilidadCopias().Propias) p.Otras = ContabilidadCopias().Propias(dm->Contexto());
            return p;
        };
        TFrmBakMain w(parametros, nube, &usuario, QApplication::activeWindow(), dm->Contexto().Empresa().EmpresaBakRutaUNC);
        w.CierraConexiones = [dm] { dm->Desconecta(); };
        w.ReabreConexiones = [dm] {
            // The company's code is taken before reconnecting, so that the same company can be
            // selected again afterwards. If the connection fails, neither permissions nor company
            // are loaded, since both come after it.
            const int empresa = dm->Contexto().EmpresaCodigo();
            if (!dm->Conecta()) return;
            if (TdmSeguridad* s = DMSeguridad()) s->RefrescaPermisos();
            if (TEmpresaActual* e = EmpresaActual()) e->SeleccionaEmpresa(empresa);
        };
        // A ledger that did not come back with the copy keeps the entries of documents the copy
        // has without them: the clerk is told, and offered to link them again.
        w.TrasRestaurar = [dm, &w](const TCopiaSeguridad& copia) {
            const TContabilidadCopias& c = ContabilidadCopias();
            // Without a function to link the entries again, or with the database still closed, no
            // notice is prepared.
            if (!c.Reenlaza || !dm->IBCTransportes.isOpen()) return;
            const QString aviso = AvisoContabilidadRestaurada(c.Ajena ? c.Ajena(dm->Contexto()) : QString(), copia.Otras(),
                                                              copia.Restauradas(), copia.FechaCopia());
            if (!aviso.isEmpty()) c.Reenlaza(dm->Contexto(), aviso, &w);
        };
        w.exec();
        return nullptr;
    });
}
