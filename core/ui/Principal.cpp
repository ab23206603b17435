/*
 * Builds and runs the program's main frame: menus, tool bar, a multi-document work area and a
 * bottom band with the open windows and the database in use. Menu items and tool bar buttons meet
 * in acciones_, a table keyed by lower-case object name that the permission code also uses. An
 * ordinary menu item leads to AbreVentana, which reuses an open child or creates one, and
 * MuestraChild frames it, restores its place and activates it. What is visible combines decisions
 * fixed at start-up with the permission catalogue, and the buttons then follow the menus. An
 * application-wide event filter records where children stood, while closeEvent saves the user's
 * settings before asking the children to close.
 */
#include "core/ui/Principal.h"
#include "widgets/WindowPolicy.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiSubWindow>
#include <algorithm>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTranslator>
#include <functional>

#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/CatalogoPermisos.h"
#include "core/Seguridad.h"
#include "core/ui/MenuPrincipal.h"
#include "core/ui/PerfilUsuario.h"
#include "core/ui/SeleccionEmpresa.h"
#include "core/ui/SeguridadVentanas.h"
#include "core/ui/UsuariosLogVentanas.h"
#include "core/ui/VentanaPendiente.h"
#include "platform/Registry.h"
#include "platform/Version.h"
#include "widgets/ListWindow.h"
#include "widgets/Permission.h"
#include "widgets/TaskBar.h"
#include "widgets/WindowRegistry.h"

namespace {

// Set by the constructor and cleared by the destructor when it still points to that window, so
// FrmPrincipal() gives null before and after the main window's life.
TfrmPrincipal* instance = nullptr;

// Serves both as the window's object name and as the name its placement is stored under; changing
// it loses the places already saved.
const QString kNombre = QStringLiteral("frmPrincipal");

// The work area: the program's colour with its picture at the bottom-right corner.
class AreaTrabajoPrincipal : public QMdiArea {
public:
    explicit AreaTrabajoPrincipal(QWidget* parent) : QMdiArea(parent)
    {
        setBackground(QColor(18, 97, 154));
        // Drawn once here, so that a repaint only copies the finished pixmap.
        imagen_ = Imagen();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // The base class fills the background, so it must paint before the picture or it would
        // cover it.
        QMdiArea::paintEvent(e);
        // QMdiArea is a scroll area: its contents are painted on the viewport, not on the widget
        // itself.
        QPainter p(viewport());
        // Anchored to the far corner: in a 1280 x 700 viewport the 537 x 236 picture starts at
        // (743, 464). In a smaller viewport the start turns negative and the picture is cut at the
        // left or top.
        p.drawPixmap(viewport()->width() - imagen_.width(), viewport()->height() - imagen_.height(), imagen_);
    }

private:
    static QPixmap Imagen()
    {
        QPixmap px(537, 236);
        px.fill(Qt::transparent);
        QPainter p(&px);
        p.setRenderHint(QPainter::Antialiasing);
        QFont grande(QStringLiteral("DejaVu Sans"), 54, QFont::Bold);
        p.setFont(grande);
        p.setPen(QColor(255, 255, 255, 200));
        // Both texts and the bar below them end at x = 510, which leaves 27 transparent pixels
        // between them and the right edge of the work area.
        p.drawText(QRect(0, 40, 510, 100), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Velmora"));
        QFont pequena(QStringLiteral("DejaVu Sans"), 14);
        p.setFont(pequena);
        p.setPen(QColor(255, 255, 255, 170));
        p.drawText(QRect(0, 140, 510, 30), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Transporte por carretera y contenedores"));
        p.fillRect(QRect(200, 185, 310, 4), QColor(255, 255, 255, 120));
        return px;
    }
    QPixmap imagen_;
};

// A tool-bar picture: a rounded tile with the button's initials.
QIcon IconoBarra(const QString& siglas, const QColor& color)
{
    // The same 24 x 24 as the tool bar's icon size, so the tile is shown there without scaling.
    QPixmap px(24, 24);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker(140));
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
    QFont f(QStringLiteral("DejaVu Sans"), 8, QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, siglas);
    return QIcon(px);
}

// Gives each item of a menu (or of the menu bar) an access key of its own, the first letter of
// a word where it can: a matching of items to letters, so an item only goes without one when
// every letter of its caption is taken by the others.
void AsignaAceleradores(const QList<QAction*>& acciones)
{
    QList<QAction*> items;
    QList<QList<QChar>> candidatas;
    QList<int> iniciales;  // how many of an item's candidates start a word
    // A value of -1 marks a letter that a caption had already fixed with '&'; the passes below
    // never move it.
    QHash<QChar, int> dueno;  // letter -> index in items
    for (QAction* a : acciones) {
        if (a->isSeparator() || a->text().isEmpty()) continue;
        const QString t = a->text();
        // A caption that comes with its access key keeps it: the letter is reserved and the item
        // takes no part in the matching.
        if (const int i = t.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < t.size()) {
            dueno.insert(t.at(i + 1).toLower(), -1);
            continue;
        }
        // Candidates run from best to worst: first the letters that start a word, then the
        // remaining letters and digits in reading order. "Cerrar todas" gives c, t, then e, r, a,
        // o, d, s, with 2 initials.
        QList<QChar> c;
        for (int i = 0; i < t.size(); ++i)
            if (t.at(i).isLetter() && (i == 0 || !t.at(i - 1).isLetterOrNumber()) && !c.contains(t.at(i).toLower())) c.append(t.at(i).toLower());
        iniciales.append(c.size());
        for (const QChar ch : t)
            if (ch.isLetterOrNumber() && !c.contains(ch.toLower())) c.append(ch.toLower());
        items.append(a);
        candidatas.append(c);
    }
    // An item holding the first letter of one of its words is only moved when nothing else helps.
    const auto inicial = [&](int i, QChar c) { return candidatas[i].indexOf(c) < iniciales[i]; };
    // One step of a bipartite matching by augmenting paths. Item i takes a free candidate, or else
    // asks the holder of one to move to another letter, which may in turn displace a third item.
    // vistas holds the letters already asked for, which ends the recursion. dueno changes only
    // along a path that succeeds, so a failed call leaves it as it was.
    std::function<bool(int, QSet<QChar>&, bool)> asigna = [&](int i, QSet<QChar>& vistas, bool respeta) {
        for (const QChar c : candidatas[i]) {
            if (!dueno.contains(c)) {
                dueno.insert(c, i);
                return true;
            }
        }
        for (const QChar c : candidatas[i]) {
            if (vistas.contains(c)) continue;
            // The loop above found no free candidate, so c always has an entry here and value()
            // cannot return its default of 0 by mistake.
            const int otro = dueno.value(c);
            // Reserved letters stay put, and while respeta is set so do the items that hold a
            // word's first letter.
            if (otro < 0 || (respeta && inicial(otro, c))) continue;
            vistas.insert(c);
            if (asigna(otro, vistas, respeta)) {
                dueno.insert(c, i);
                return true;
            }
        }
        return false;
    };
    // In the Ventanas menu, Siguiente takes s, Anterior a and Cerrar c. Cascada finds c, a and s
    // held and takes the free d; Mosaico takes m, and Cerrar todas, with c gone, takes t.
    for (int i = 0; i < items.size(); ++i) {
        QSet<QChar> vistas;
        if (!asigna(i, vistas, true)) {
            // The strict attempt marked letters whose holders may move now, so the second attempt
            // must start with an empty set. If it fails too, the item stays without an access key.
            vistas.clear();
            asigna(i, vistas, false);
        }
    }
    // Then each item in turn takes the best letter it can without moving the ones before it.
    std::function<bool(int, QSet<QChar>&, int)> reubica = [&](int j, QSet<QChar>& vistas, int fijos) {
        // Finds another letter for item j, displacing only items with an index above fijos. Since
        // fijos is 0 or more, the test otro <= fijos also protects the reserved letters, whose
        // value is -1.
        for (const QChar c : candidatas[j]) {
            if (!dueno.contains(c)) {
                dueno.insert(c, j);
                return true;
            }
        }
        for (const QChar c : candidatas[j]) {
            const int otro = dueno.value(c);
            if (vistas.contains(c) || otro <= fijos) continue;
            vistas.insert(c);
            if (reubica(otro, vistas, fijos)) {
                dueno.insert(c, j);
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < items.size(); ++i) {
        // Stays null when the matching found no letter for this item; the loop below then tries
        // its whole candidate list.
        QChar actual;
        for (auto it = dueno.cbegin(); it != dueno.cend(); ++it)
            if (it.value() == i) actual = it.key();
        for (const QChar c : candidatas[i]) {
            // Candidates are in order of preference, so on reaching the letter already held there
            // is nothing better left to try.
            if (c == actual) break;
            // value() returns 0 for a free letter as well as for one held by item 0, so libre has
            // to be known before otro means anything.
            const bool libre = !dueno.contains(c);
            const int otro = dueno.value(c);
            if (!libre && otro <= i) continue;
            // The item's old letter is released before the displaced one looks for a place, as it
            // may be just the letter that one needs. c starts in vistas so that it is not claimed
            // back.
            if (!actual.isNull()) dueno.remove(actual);
            dueno.insert(c, i);
            QSet<QChar> vistas{c};
            if (libre || reubica(otro, vistas, i)) break;
            // A failed reubica has changed nothing, so putting back these two entries restores the
            // matching in full.
            dueno.insert(c, otro);
            if (!actual.isNull()) dueno.insert(actual, i);
        }
    }
    for (auto it = dueno.cbegin(); it != dueno.cend(); ++it) {
        if (it.value() < 0) continue;
        QAction* a = items[it.value()];
        const QString t = a->text();
        int pos = -1;
        // The start of a word is preferred, as in the candidate list: for t in "Vista de tabla"
        // the mark goes before "tabla" (position 9), not inside "Vista" (position 3). The second
        // loop accepts the letter anywhere, and finds it because the key came from this same
        // caption.
        for (int i = 0; i < t.size() && pos < 0; ++i)
            if (t.at(i).toLower() == it.key() && (i == 0 || !t.at(i - 1).isLetterOrNumber())) pos = i;
        for (int i = 0; i < t.size() && pos < 0; ++i)
            if (t.at(i).toLower() == it.key()) pos = i;
        a->setText(t.left(pos) + QLatin1Char('&') + t.mid(pos));
    }
    // Access keys compete only within one menu, so each submenu is matched on its own with a fresh
    // set of letters.
    for (QAction* a : acciones)
        if (a->menu()) AsignaAceleradores(a->menu()->actions());
}

} // namespace

TfrmPrincipal* FrmPrincipal() { return instance; }

void ActivaTextosEspanol()
{
    // Set only after a successful load: later calls then return at once, while a failed load is
    // tried again on the next call.
    static QTranslator* traductor = nullptr;
    // The translator is owned by the application object and installed in it, so nothing can be
    // done before that exists.
    if (traductor || !qApp) return;
    auto* t = new QTranslator(qApp);
    if (t->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        traductor = t;
    } else {
        RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se encuentran los textos en español de Qt (qtbase_es.qm)."));
        delete t;
    }
}

// Without a security module or a profile, Usuarios, CambiarClave and PerfilUsuario return without
// doing anything.
TfrmPrincipal::TfrmPrincipal(QWidget* parent) : TfrmPrincipal(nullptr, nullptr, parent) {}

// Either pointer may be null and is tested before use; the destructor deletes neither. The order
// of the steps below matters, since the later ones use the actions and bars made by the earlier
// ones.
TfrmPrincipal::TfrmPrincipal(TdmSeguridad* seguridad, TdmSeguridadUserConfig* perfil, QWidget* parent)
    : QMainWindow(parent), filtro_(new FiltroMensajesDiferidos(this)), seguridad_(seguridad), perfil_(perfil)
{
    instance = this;
    ActivaTextosEspanol();
    setObjectName(kNombre);
    setWindowTitle(QStringLiteral("Velmora"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // An icon the application has already set is kept.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(IconoBarra(QStringLiteral("V"), QColor(18, 97, 154)));
    QToolTip::setFont(font());
    resize(1280, 800);

    // Needed before CreaMenus, whose Ventanas items connect straight to its slots, and before the
    // task bar, which is built on it.
    AreaTrabajo = new AreaTrabajoPrincipal(this);
    AreaTrabajo->setObjectName(QStringLiteral("AreaTrabajo"));
    setCentralWidget(AreaTrabajo);
    // Windows opened through the window kit go to the work area too.
    widgets::setWindowShower([this](QWidget* w) { MuestraChild(w); });

    CreaMenus();
    CreaBarraHerramientas();

    // The bottom band: the task bar and the database in use.
    auto* banda = new QToolBar(QStringLiteral("Ventanas abiertas"), this);
    banda->setObjectName(QStringLiteral("BandaTareas"));
    banda->setMovable(false);
    banda->setFloatable(false);
    // Disables the band's entry in the main window's context menu of bars, so the user cannot hide
    // it from there.
    banda->toggleViewAction()->setEnabled(false);
    BarraTareas = new widgets::TdsTaskBar(AreaTrabajo, banda);
    banda->addWidget(BarraTareas);
    // An open connection shows its own string and a closed one the configured string. Without a
    // data module only the label's prefix is seen.
    QString bd;
    if (TDMPrincipal* dm = DMPrincipal())
        bd = dm->IBCTransportes.isOpen() ? dm->IBCTransportes.params().connectionString() : dm->Configuracion.CadenaConexion();
    lblBaseDatos_ = new QLabel(QStringLiteral("Base de datos: ") + bd, banda);
    lblBaseDatos_->setObjectName(QStringLiteral("LblBaseDatos"));
    lblBaseDatos_->setContentsMargins(8, 0, 4, 0);
    banda->addWidget(lblBaseDatos_);
    addToolBar(Qt::BottomToolBarArea, banda);

    // The real windows built so far; every other item opens a placeholder.
    RegistraVentana(QStringLiteral("frmUsuariosLogPrincipal"), []() -> QWidget* {
        // The data module is looked up when the window is asked for, not when the factory is
        // registered. A null result makes AbreVentana give up rather than show a placeholder.
        TDMPrincipal* dm = DMPrincipal();
        return dm ? new TfrmUsuariosLogPrincipal(dm->Contexto()) : nullptr;
    });
    RegistraVentana(QStringLiteral("FrmUsuariosEspacio"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? new TFrmUsuariosEspacio(dm->Contexto()) : nullptr;
    });

    // Must follow the menus and the tool bar, because it checks the menu item and sets the bar's
    // visibility.
    LeePreferenciasUsuario();
    // The result is not needed: with nothing stored, the window keeps the 1280 x 800 set above.
    RestauraPosicionVentana(this, kNombre);
    // "Velmora - " and the company's name, following each company load.
    if (TEmpresaActual* e = EmpresaActual()) {
        // A company loaded before this window existed gave its signal too early to be heard, so
        // its title is set directly; later loads arrive through the connection.
        if (e->Sesion().EmpresaCodigo() >= 0) setWindowTitle(e->TituloVentana());
        connect(e, &TEmpresaActual::EmpresaCargada, this, [this, e] { setWindowTitle(e->TituloVentana()); });
    }

    // Set here only; company changes keep them.
    const TModoSeguridad modo = seguridad_ ? seguridad_->ModoSeguridad()
                                : DMPrincipal() ? DMPrincipal()->Contexto().ModoSeguridad : TModoSeguridad::msAbierto;
    // The mode comes from the security module, else from the session, else it is msAbierto. In
    // msAbierto both items are hidden, in msInterno both may show, and in other modes only the
    // profile may.
    EstableceVisibilidadFija(actCambiarClave, modo == TModoSeguridad::msInterno);
    EstableceVisibilidadFija(actPerfilUsuario, modo != TModoSeguridad::msAbierto);
    TDMPrincipal* dm = DMPrincipal();
    // The company's data is read only once its code shows that one is loaded; otherwise the item
    // stays hidden.
    const bool tipoConcepto = dm && dm->Contexto().EmpresaCodigo() > 0 && dm->Contexto().Empresa().EmpresaViajeTipoConcepto;
    EstableceVisibilidadFija(Accion(QStringLiteral("MnuTipoConceptoFacturacion")), tipoConcepto);
    // Has to come after the fixed decisions above, which it combines with the permissions.
    AplicaPermisosMenu();
    // The login that follows a company change applies the new company's permissions.
    if (dm)
        connect(&dm->Contexto(), &TContextoSesion::EmpresaCambiada, this, [this] { AplicaPermisosMenu(); });
    if (seguridad_) connect(seguridad_, &TdmSeguridad::PermisosCambiados, this, [this] { AplicaPermisosMenu(); });

    // Deferred notices and the keypad's decimal key are handled from here on.
    qApp->installEventFilter(filtro_);
    // Qt calls the filter installed last first, so this window sees an event before filtro_ does
    // and can replace a key press before it gets there.
    qApp->installEventFilter(this);
    // Every other window gets the catalogue's rules from the window kit; the menus are this one's.
    setProperty(widgets::kOwnPermissionPolicy, true);
    widgets::installWindowPolicy();
}

TfrmPrincipal::~TfrmPrincipal()
{
    // The filters go first, so that events raised while the window is being taken down no longer
    // reach eventFilter.
    qApp->removeEventFilter(this);
    qApp->removeEventFilter(filtro_);
    // The function registered with the window kit captures this window and must not outlive it.
    widgets::setWindowShower({});
    if (instance == this) instance = nullptr;
}

void TfrmPrincipal::CreaMenus()
{
    // Menus are keyed by caption and submenus by "menu/submenu", so the same submenu caption under
    // two menus gives two submenus. A menu is created when the table first names it, so the
    // table's order is the order on screen.
    QHash<QString, QMenu*> menus;
    for (const TItemMenu& item : ItemsMenuPrincipal()) {
        QMenu*& menu = menus[item.Menu];
        if (!menu) {
            menu = menuBar()->addMenu(item.Menu);
            menu->setObjectName(NombreMenu(item.Menu));
        }
        QMenu* destino = menu;
        if (!item.Submenu.isEmpty()) {
            QMenu*& sub = menus[item.Menu + QLatin1Char('/') + item.Submenu];
            if (!sub) {
                sub = menu->addMenu(item.Submenu);
                sub->setObjectName(NombreMenu(item.Submenu));
            }
            destino = sub;
        }
        // A separator has no name or handler, so it is not entered in acciones_.
        if (item.Tipo == TTipoItemMenu::Separador) {
            destino->addSeparator();
            continue;
        }
        QAction* a = destino->addAction(item.Texto);
        a->setObjectName(item.Accion);
        // Stored in lower case because Accion() lowers the name it is asked for.
        acciones_.insert(item.Accion.toLower(), a);
        // The item's full path, for example "Menu › Submenu › Texto", which AbreVentana hands to
        // the placeholder window.
        const QString funcion = item.Menu + QStringLiteral(" › ") + (item.Submenu.isEmpty() ? QString() : item.Submenu + QStringLiteral(" › ")) + item.Texto;
        // Items marked Propio are left unconnected here, as their behaviour is set apart from the
        // table. The others open the window named by their component.
        if (item.Tipo != TTipoItemMenu::Propio) {
            connect(a, &QAction::triggered, this, [this, c = item.Componente, funcion] { AbreVentana(c, funcion); });
        }
    }
    // These names must exist in the menu table: Accion() returns null for an unknown one, and
    // actBarraHerramientas is dereferenced two lines below.
    actSeleccionarEmpresa = Accion(QStringLiteral("MnuSeleccionarEmpresa"));
    actBarraHerramientas = Accion(QStringLiteral("MnuBarraHerramientas"));
    actBarraHerramientas->setCheckable(true);
    actUsuarios = Accion(QStringLiteral("MnuUsuarios"));
    actCambiarClave = Accion(QStringLiteral("MnuCambiarClave"));
    actRegistroAccesos = Accion(QStringLiteral("MnuRegistroAccesos"));
    actCuotas = Accion(QStringLiteral("MnuCuotas"));
    actPerfilUsuario = Accion(QStringLiteral("MnuPerfilUsuario"));
    connect(actSeleccionarEmpresa, &QAction::triggered, this, &TfrmPrincipal::SeleccionarEmpresa);
    connect(actUsuarios, &QAction::triggered, this, &TfrmPrincipal::Usuarios);
    connect(actCambiarClave, &QAction::triggered, this, &TfrmPrincipal::CambiarClave);
    connect(actPerfilUsuario, &QAction::triggered, this, &TfrmPrincipal::PerfilUsuario);

    // The frame's own: arranging the children and the program's version.
    QMenu* ventanas = menuBar()->addMenu(QStringLiteral("Ventanas"));
    ventanas->setObjectName(QStringLiteral("MnuVentanas"));
    QAction* a = ventanas->addAction(QStringLiteral("Siguiente"), AreaTrabajo, &QMdiArea::activateNextSubWindow);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    a = ventanas->addAction(QStringLiteral("Anterior"), AreaTrabajo, &QMdiArea::activatePreviousSubWindow);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
    a = ventanas->addAction(QStringLiteral("Cerrar"), AreaTrabajo, &QMdiArea::closeActiveSubWindow);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    ventanas->addSeparator();
    ventanas->addAction(QStringLiteral("Cascada"), AreaTrabajo, &QMdiArea::cascadeSubWindows);
    ventanas->addAction(QStringLiteral("Mosaico"), AreaTrabajo, &QMdiArea::tileSubWindows);
    ventanas->addAction(QStringLiteral("Cerrar todas"), AreaTrabajo, &QMdiArea::closeAllSubWindows);
    QMenu* ayuda = menuBar()->addMenu(QStringLiteral("Ayuda"));
    ayuda->setObjectName(QStringLiteral("MnuAyuda"));
    ayuda->addAction(QStringLiteral("Acerca de Velmora"), this, &TfrmPrincipal::AcercaDe)->setObjectName(QStringLiteral("MnuAcercaDe"));
    // "Salir" stands on the menu bar without items.
    actSalir = menuBar()->addAction(QStringLiteral("Salir"));
    actSalir->setObjectName(QStringLiteral("MnuSalir"));
    // Not a table item, so it is registered by hand, already in lower case, to let a permission
    // rule or Accion() find it.
    acciones_.insert(QStringLiteral("mnusalir"), actSalir);
    connect(actSalir, &QAction::triggered, this, &QWidget::close);
    // Runs last because it goes down through the submenus: an item added after this would get no
    // access key.
    AsignaAceleradores(menuBar()->actions());
}

void TfrmPrincipal::CreaBarraHerramientas()
{
    BarraHerramientas = new QToolBar(QStringLiteral("Barra de herramientas"), this);
    BarraHerramientas->setObjectName(QStringLiteral("BarraHerramientas"));
    BarraHerramientas->setMovable(false);
    BarraHerramientas->setIconSize(QSize(24, 24));
    BarraHerramientas->setStyleSheet(QStringLiteral("QToolBar#BarraHerramientas { background: rgb(136, 158, 190); border: none; }"));
    // The bar is switched from its own menu item, which also holds the state saved at exit; the
    // context menu must not change it separately.
    BarraHerramientas->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, BarraHerramientas);

    struct Boton {
        const char* nombre;
        const char* texto;
        const char* menu;  // the menu item it runs
        const char* siglas;
        QColor color;
    };
    // A row without a name is a separator. The five of them fill separadoresBarra_ in this order,
    // and AjustaBarraHerramientas addresses them by index, so adding or moving one means changing
    // the indices there.
    const Boton botones[] = {
        {"TbEmpresa", "Empresa", "MnuSeleccionarEmpresa", "E", QColor(70, 90, 130)},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"TbClientes", "Clientes", "MnuClientes", "Cl", QColor(40, 120, 180)},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"TbTransportistas", "Transportistas", "MnuTransportistas", "Tr", QColor(60, 140, 90)},
        {"TbConductores", "Conductores", "MnuConductores", "Co", QColor(60, 140, 90)},
        {"TbVehiculos", "Vehículos", "MnuVehiculos", "Ve", QColor(60, 140, 90)},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"TbTransportes", "Transportes", "MnuViajes", "Tp", QColor(200, 120, 40)},
        {"TbGrupajes", "Grupajes", "MnuGrupajes", "Gr", QColor(200, 120, 40)},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"TbFacturas", "Facturas", "MnuFacturas", "Fa", QColor(150, 60, 120)},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"TbFacturasAjenas", "Facturas recibidas y gastos", "MnuFacturasAjenas", "FR", QColor(150, 60, 60)},
    };
    for (const Boton& b : botones) {
        if (!b.nombre) {
            separadoresBarra_.append(BarraHerramientas->addSeparator());
            continue;
        }
        QAction* a = BarraHerramientas->addAction(IconoBarra(QString::fromLatin1(b.siglas), b.color), QString::fromUtf8(b.texto));
        a->setObjectName(QString::fromLatin1(b.nombre));
        acciones_.insert(a->objectName().toLower(), a);
        // The button runs its menu item instead of opening a window itself, so both ways behave
        // alike. The item is looked up at each click.
        connect(a, &QAction::triggered, this, [this, m = QString::fromLatin1(b.menu)] {
            if (QAction* item = Accion(m)) item->trigger();
        });
        if (QWidget* w = BarraHerramientas->widgetForAction(a)) w->setFixedSize(39, 40);
    }
    // Keeps the bar in step with the check mark. toggled is emitted only on a change, which is why
    // LeePreferenciasUsuario also sets the visibility itself.
    connect(actBarraHerramientas, &QAction::toggled, BarraHerramientas, &QToolBar::setVisible);
}

// Ignores case and returns null for a name that was never registered, so callers must test the
// result unless they know the name exists.
QAction* TfrmPrincipal::Accion(const QString& nombre) const { return acciones_.value(nombre.toLower()); }

// Records a decision that permissions cannot overturn: AplicaPermisosMenu shows an action only if
// this value is true as well. A null action is ignored, so an item missing from the table does no
// harm.
void TfrmPrincipal::EstableceVisibilidadFija(QAction* a, bool visible)
{
    if (!a) return;
    visibilidadFija_.insert(a, visible);
    a->setVisible(visible);
}

void TfrmPrincipal::AplicaPermisosMenu()
{
    // What a previous application hid comes back first.
    QHash<QAction*, bool> visible;
    // The catalogue as the security module loaded it (the program's rules and any the office
    // keeps besides), the same rules that keep the windows closed wherever they open.
    const QList<TPermisoMenu> permisos = seguridad_ && seguridad_->Activa()
                                             ? PermisosMenu(ReglasFormulario(*seguridad_, kFormularioPrincipal))
                                             : PermisosMenuPrincipal();
    // Each action starts as visible and is combined with every rule that names it, so one refusal
    // is enough to hide it: allowed, then refused, gives true && false. Names not found are
    // skipped, and an action no rule names is not touched here.
    for (const TPermisoMenu& p : permisos) {
        const bool puede = widgets::allowed(p.Permiso);
        for (const QString& n : p.Acciones)
            if (QAction* a = Accion(n)) visible[a] = visible.value(a, true) && puede;
        // A menu is shown or hidden through its menuAction(); the search is recursive, so a rule
        // can name a submenu too.
        for (const QString& n : p.Menus)
            if (auto* m = menuBar()->findChild<QMenu*>(n)) visible[m->menuAction()] = visible.value(m->menuAction(), true) && puede;
    }
    // An action without a fixed decision counts as true. A permitted actCambiarClave therefore
    // still stays hidden when the security mode ruled it out.
    for (auto it = visible.cbegin(); it != visible.cend(); ++it)
        it.key()->setVisible(it.value() && visibilidadFija_.value(it.key(), true));
    // Last, because the buttons are derived from the visibility just given to the menus and items.
    AjustaBarraHerramientas();
}

// Hiding a menu does not change the isVisible() of the actions inside it. Where a button depends
// on its menu as well, both are therefore checked: Facturas needs MnuVentas and MnuFacturas.
void TfrmPrincipal::AjustaBarraHerramientas()
{
    // A name that is not found counts as hidden, and so hides its button.
    const auto item = [this](const char* n) {
        QAction* a = Accion(QString::fromLatin1(n));
        return a && a->isVisible();
    };
    const auto menu = [this](const char* n) {
        auto* m = menuBar()->findChild<QMenu*>(QString::fromLatin1(n));
        return m && m->menuAction()->isVisible();
    };
    const bool empresa = menu("MnuEmpresa") && item("MnuSeleccionarEmpresa");
    const bool clientes = item("MnuClientes"), transportistas = item("MnuTransportistas"), conductores = item("MnuConductores"),
               vehiculos = item("MnuVehiculos"), transportes = menu("MnuTransportes") && item("MnuViajes"),
               grupajes = menu("MnuTransportes") && item("MnuGrupajes"), facturas = menu("MnuVentas") && item("MnuFacturas"),
               ajenas = menu("MnuCompras") && item("MnuFacturasAjenas");
    // The buttons are used without a null check, so CreaBarraHerramientas must have run, and a
    // button renamed there must be renamed here.
    Accion(QStringLiteral("TbEmpresa"))->setVisible(empresa);
    Accion(QStringLiteral("TbClientes"))->setVisible(clientes);
    Accion(QStringLiteral("TbTransportistas"))->setVisible(transportistas);
    Accion(QStringLiteral("TbConductores"))->setVisible(conductores);
    Accion(QStringLiteral("TbVehiculos"))->setVisible(vehiculos);
    Accion(QStringLiteral("TbTransportes"))->setVisible(transportes);
    Accion(QStringLiteral("TbGrupajes"))->setVisible(grupajes);
    Accion(QStringLiteral("TbFacturas"))->setVisible(facturas);
    Accion(QStringLiteral("TbFacturasAjenas"))->setVisible(ajenas);
    // The separators follow the groups around them, so that no stray line is left: with only
    // Facturas visible, just number 3 is shown.
    separadoresBarra_[0]->setVisible(empresa && clientes);
    separadoresBarra_[1]->setVisible(transportistas || conductores || vehiculos);
    separadoresBarra_[2]->setVisible(vehiculos || transportes || grupajes);
    separadoresBarra_[3]->setVisible(facturas);
    separadoresBarra_[4]->setVisible(ajenas);
}

void TfrmPrincipal::RegistraVentana(const QString& componente, TFabricaVentana fabrica)
{
    // Keys ignore case, and registering a component again replaces its factory.
    fabricas_.insert(componente.toLower(), std::move(fabrica));
}

QWidget* TfrmPrincipal::AbreVentana(const QString& componente, const QString& funcion)
{
    // A component already open is brought to the front and returned before permissions are looked
    // at, so repeating a menu item does not create a second window.
    if (QWidget* abierta = BuscarChildren(componente)) return abierta;
    // A hidden item run all the same (its tool bar button, a shortcut) opens nothing forbidden.
    if (!widgets::mayOpenWindow(componente)) return nullptr;
    QWidget* w = nullptr;
    if (const auto it = fabricas_.constFind(componente.toLower()); it != fabricas_.constEnd()) {
        // A registered factory takes precedence over the window kit's opener, and the placeholder
        // is used when neither exists.
        w = it.value()();
        if (!w) return nullptr;
    } else if (const widgets::Opener abre = widgets::opener(componente)) {
        // The subsystem opens it through the window kit, which puts it in the work area.
        return abre();
    } else {
        w = new TfrmPendiente(componente, funcion);
    }
    // The object name is how DevuelveChild finds the window again and the name its placement is
    // stored under. It must be set before MuestraChild, which restores the place by it.
    w->setObjectName(componente);
    MuestraChild(w);
    return w;
}

// Position of the first entry equal to the text, ignoring case, or -1: "VENTANA" in {"Linea",
// "Ventana"} gives 1. The number follows the list's order, so reordering the list changes the
// cases.
int TfrmPrincipal::StringToCase(const QString& texto, const QStringList& lista)
{
    for (int i = 0; i < lista.size(); ++i)
        if (lista[i].compare(texto, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Returns the window inside the frame, not the frame, and leaves the active window as it is; null
// when none has that name.
QWidget* TfrmPrincipal::DevuelveChild(const QString& nombre) const
{
    for (QMdiSubWindow* w : AreaTrabajo->subWindowList())
        if (w->widget() && w->widget()->objectName().compare(nombre, Qt::CaseInsensitive) == 0)
            return w->widget();
    return nullptr;
}

QWidget* TfrmPrincipal::BuscarChildren(const QString& nombre)
{
    QWidget* w = DevuelveChild(nombre);
    if (!w) return nullptr;
    if (qobject_cast<QMdiSubWindow*>(w->parentWidget())) widgets::bringToFront(w);
    return w;
}

// With alFrente false this only asks whether the window is open and moves nothing.
bool TfrmPrincipal::BuscarChildren(const QString& nombre, bool alFrente)
{
    return alFrente ? BuscarChildren(nombre) != nullptr : DevuelveChild(nombre) != nullptr;
}

// True means the window was already open and the user has been told so; false means there is none.
bool TfrmPrincipal::BuscarChildren(const QString& nombre, const QString& sustantivo)
{
    if (!BuscarChildren(nombre)) return false;
    MensajeAviso(QStringLiteral("Ya tenía abierta una ficha de %1, que es la mostrada.").arg(sustantivo));
    return true;
}

namespace {

// A frame larger than the work area (a small screen, a place kept from a larger one) is made to
// fit inside it, its window's editors scrolling, so that its buttons stay in sight.
void CabeEnArea(QMdiSubWindow* sub, const QRect& area)
{
    // An area without size would shrink the frame to nothing, so the frame is left alone.
    if (area.isEmpty()) return;
    QRect g = sub->geometry();
    // The size is cut before moving, so that the frame can fit. In a 1000 x 600 area, a 1200 x 400
    // frame at (700, 500) becomes 1000 wide and moves to (0, 200). The left and top edges are
    // corrected last.
    g.setWidth(std::min(g.width(), area.width()));
    g.setHeight(std::min(g.height(), area.height()));
    if (g.right() > area.right()) g.moveRight(area.right());
    if (g.bottom() > area.bottom()) g.moveBottom(area.bottom());
    if (g.left() < area.left()) g.moveLeft(area.left());
    if (g.top() < area.top()) g.moveTop(area.top());
    // Setting the geometry only on a real change avoids needless move and resize events, which
    // eventFilter would record.
    if (g != sub->geometry()) sub->setGeometry(g);
}

} // namespace

void TfrmPrincipal::MuestraChild(QWidget* child)
{
    // The window in front now comes back when this one closes.
    QMdiSubWindow* abridor = AreaTrabajo->currentSubWindow();
    // The current child is read before this call, because the new frame becomes the active one
    // further down. For the first child it is null.
    QMdiSubWindow* sub = AreaTrabajo->addSubWindow(child);
    // Closing deletes the frame together with its window, so the next AbreVentana builds a new
    // one.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    widgets::setOpener(sub, abridor);
    // A list opened for the first time fills the work area, not the few rows of its size hint.
    if (!RestauraPosicionVentana(sub, child->objectName()) && qobject_cast<widgets::ListWindow*>(child)
        && !AreaTrabajo->viewport()->rect().isEmpty())
        sub->setGeometry(AreaTrabajo->viewport()->rect());
    // A frame's state set while it is hidden is lost when it is shown.
    const bool maximizada = sub->windowState() & Qt::WindowMaximized;
    child->show();
    // A maximised frame fills the area by itself; fitting it would change its geometry. Any other
    // is fitted after show(), once its size is settled.
    if (maximizada) sub->showMaximized();
    else CabeEnArea(sub, AreaTrabajo->viewport()->rect());
    AreaTrabajo->setActiveSubWindow(sub);
}

// Gives -1 for no data module, for code 0 and for negative codes alike, so callers have a single
// value for "no company".
int TfrmPrincipal::CodigoEmpresaCargada() const
{
    TDMPrincipal* dm = DMPrincipal();
    return dm && dm->Contexto().EmpresaCodigo() > 0 ? dm->Contexto().EmpresaCodigo() : -1;
}

void TfrmPrincipal::LeePreferenciasUsuario()
{
    const platform::Registry user(platform::Registry::Root::CurrentUser);
    if (!user.error().isEmpty()) {
        // Defaults apply; the file is left as it is (and is not written at exit).
        RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se leen las preferencias del usuario: ") + user.error());
        // The bar is hidden explicitly: the action starts unchecked, so setChecked(false) emits no
        // toggled signal.
        actBarraHerramientas->setChecked(false);
        BarraHerramientas->setVisible(false);
        return;
    }
    // Allows GuardaPreferenciasUsuario to write at exit. After a failed read it stays false, so
    // that defaults do not replace what is stored.
    preferenciasLeidas_ = true;
    Preferencias = TPreferenciasUsuario::Lee(user);
    ModoLineas = Preferencias.ModoLineas;
    FacRecModoLineas = Preferencias.FacRecModoLineas;
    Estilos.AplicaPreferencias(Preferencias);
    actBarraHerramientas->setChecked(Preferencias.MenuBar);
    // Needed besides the check mark: when the stored value is false the action does not change,
    // and without this line the new bar would appear.
    BarraHerramientas->setVisible(Preferencias.MenuBar);
}

void TfrmPrincipal::GuardaPreferenciasUsuario()
{
    if (!preferenciasLeidas_) return;
    try {
        platform::Registry user(platform::Registry::Root::CurrentUser);
        // The hive is opened afresh at exit and may fail now even though it could be read at
        // start-up.
        if (!user.error().isEmpty()) {
            RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se guardan las preferencias del usuario: ") + user.error());
            return;
        }
        TPreferenciasUsuario::Guarda(user, CodigoEmpresaCargada(), actBarraHerramientas->isChecked());
    } catch (const std::exception& e) {
        // Stops the exception here, so that closeEvent can go on and the program can still be
        // closed.
        MensajeError(QStringLiteral("No se pudieron guardar las preferencias: ") + QString::fromUtf8(e.what()), true);
    }
}

void TfrmPrincipal::GuardaUltimaEmpresa()
{
    // When the current-company object exists it does the saving; what follows covers running
    // without one.
    if (TEmpresaActual* actual = EmpresaActual()) {
        actual->GuardaUltimaEmpresa();
        return;
    }
    const int empresa = CodigoEmpresaCargada();
    // The company goes into a user's profile, so it needs both modules, a user code of 1 or more
    // and a loaded company. Without them nothing is saved and nothing is reported.
    if (!seguridad_ || !perfil_ || seguridad_->Usuario() < 1 || empresa < 0) return;
    try {
        perfil_->EstableceUltimaEmpresa(empresa);
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se guarda la última empresa del usuario: ") + QString::fromUtf8(e.what()));
    }
}

void TfrmPrincipal::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Show events come again, for instance after the window has been hidden, but the agenda is
    // offered only the first time.
    if (!mostrada_) {
        mostrada_ = true;
        MostrarAgenda();
    }
}

void TfrmPrincipal::MostrarAgenda()
{
    TDMPrincipal* dm = DMPrincipal();
    // Called on the first show and after a change of company. Nothing opens unless the window is
    // visible, a company is loaded and the user's setting asks for the agenda.
    if (!isVisible() || !dm || dm->Contexto().EmpresaCodigo() <= 0 || !dm->Contexto().Empresa().UsuarioVerAgenda) return;
    if (QAction* a = Accion(QStringLiteral("MnuAgenda"))) a->trigger();
}

void TfrmPrincipal::closeEvent(QCloseEvent* e)
{
    // Both are saved before the children are asked, so they are written even if a child then keeps
    // the program open.
    GuardaPreferenciasUsuario();
    GuardaUltimaEmpresa();
    // Children close last-opened first; one that refuses keeps the program running.
    const auto subs = AreaTrabajo->subWindowList(QMdiArea::CreationOrder);
    // Walks a copy of the list, as closing a child changes the work area's own. If one refuses,
    // those already closed stay closed.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (!(*it)->close()) {
            e->ignore();
            return;
        }
    }
    // Reached only when the children have agreed to close, so a cancelled exit does not store the
    // main window's place.
    GuardaPosicionVentana(this, kNombre);
    e->accept();
}

// Installed on the application, so it sees the events of every object in the interface, not just
// this window's. Apart from the replaced key, events are observed and passed on.
bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The keypad's decimal key types the locale's comma.
        auto* k = static_cast<QKeyEvent*>(e);
        // The ordinary full stop lacks the keypad modifier and is left alone. Press and release
        // are both replaced, so the receiver gets a matching pair. The new event carries Key_Comma
        // and does not meet this condition when it passes through the filter again.
        if ((k->modifiers() & Qt::KeypadModifier) && k->key() == Qt::Key_Period
            && QLocale().decimalPoint() == QStringLiteral(",")) {
            QKeyEvent coma(k->type(), Qt::Key_Comma, k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                           k->nativeModifiers(), QStringLiteral(","), k->isAutoRepeat(), k->count());
            QCoreApplication::sendEvent(watched, &coma);
            return true;
        }
        break;
    }
    // Geometry is recorded only while the frame is neither maximised nor minimised: a 600 x 400
    // frame that is then maximised keeps 600 x 400 as its normal size.
    case QEvent::Move:
    case QEvent::Resize:
        // A child's normal place, kept while it is maximised so that it is saved and restored.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && sub->mdiArea() == AreaTrabajo
                                                               && !(sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
            sub->setProperty(kGeometriaNormal, sub->geometry());
        break;
    // The filter runs before the frame handles its close, so the frame and its window are still
    // there to be read.
    case QEvent::Close:
        // A child's place is remembered under its component name.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && sub->mdiArea() == AreaTrabajo && sub->widget())
            GuardaPosicionVentana(sub, sub->widget()->objectName());
        // A child that closes itself ("Aceptar", "Cancelar") takes its frame and task-bar button
        // with it; checked once the close is done, as the child may refuse it.
        else if (auto* w = qobject_cast<QWidget*>(watched); w && !w->isWindow()) {
            // A frame that is closing also closes its child, so this branch is reached in that
            // case too. The check below then finds the frame hidden, or never runs because the
            // timer is dropped along with its frame.
            auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
            if (sub && sub->mdiArea() == AreaTrabajo && sub->widget() == w)
                QTimer::singleShot(0, sub, [sub, child = QPointer<QWidget>(w), nombre = w->objectName()] {
                    // A frame no longer visible is already being closed, and a child that still
                    // exists and is not hidden has refused. The child may be deleted by now, so it
                    // is held by a QPointer and its name was copied beforehand.
                    if (!sub->isVisible() || (child && !child->isHidden())) return;
                    // Not closed again: the child has already answered its close.
                    GuardaPosicionVentana(sub, nombre);
                    // Hidden at once so that it leaves the screen; deleteLater leaves the deletion
                    // to the event loop.
                    sub->hide();
                    sub->deleteLater();
                });
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TfrmPrincipal::AcercaDe()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Acerca de Velmora"),
                    QStringLiteral("Velmora\nVersión %1").arg(platform::programVersion()), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("AcercaDe"));
    // The caption is set by hand, so it is in Spanish even when ActivaTextosEspanol did not find
    // Qt's translation.
    box.addButton(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    box.exec();
}

void TfrmPrincipal::Usuarios()
{
    TDMPrincipal* dm = DMPrincipal();
    if (!seguridad_ || !dm) return;
    auto* d = new TfrmSeguridadOpciones(dm->Contexto(), *seguridad_, this);
    // open() returns immediately, so the dialog lives on the heap and deletes itself when closed.
    d->setAttribute(Qt::WA_DeleteOnClose);
    connect(d, &QDialog::finished, this, [] {
        // The data module is looked up again because the dialog finishes long after this method
        // has returned.
        if (TDMPrincipal* m = DMPrincipal()) m->RefrescaUsuarios();
    });
    d->open();
}

void TfrmPrincipal::CambiarClave()
{
    if (!seguridad_) return;
    auto* d = new TfrmCambiarClave(*seguridad_, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
}

// Runs the menu item, so a call from code does the same as a click on it.
void TfrmPrincipal::RegistroAccesos() { actRegistroAccesos->trigger(); }

void TfrmPrincipal::CuotasAlmacenamiento() { actCuotas->trigger(); }

void TfrmPrincipal::PerfilUsuario()
{
    if (!seguridad_ || !perfil_) return;
    // The notice covers both the lack of a valid user and a profile that does not open. After this
    // point the profile is open for the dialog to edit.
    if (seguridad_->Usuario() <= 0 || !perfil_->Abre()) {
        MensajeAviso(kSinUsuarioPerfil, false);
        return;
    }
    auto* d = new TfrmSeguridadUserConfig(*perfil_, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Closed either way: the profile is read again and its branch applies.
    connect(d, &QDialog::finished, this, [this] {
        // Checked and opened again, as this runs when the dialog finishes. A DELEGACION that is
        // empty or not a number is applied as 0.
        if (!perfil_ || !seguridad_ || !perfil_->Abre()) return;
        seguridad_->EstableceUsuDelegacion(perfil_->Valor(QStringLiteral("DELEGACION")).toInt());
    });
    d->open();
}

void TfrmPrincipal::SeleccionarEmpresa()
{
    // The company can be changed only with an empty work area, so no child stays open across the
    // change. This is checked before the choice is offered.
    if (!AreaTrabajo->subWindowList().isEmpty()) {
        MensajeAviso(TEmpresaActual::kCerrarVentanas);
        return;
    }
    TEmpresaActual* empresa = EmpresaActual();
    if (!empresa) return;
    switch (MuestraSeleccionEmpresa(*empresa, this)) {
    case TEmpresaActual::TEleccion::Error:
        // The chosen company could not be loaded: nothing of the session can be trusted.
        close();
        // Ends the event loop with a failure code, so the caller of the program can tell this from
        // a normal exit.
        QApplication::exit(1);
        return;
    case TEmpresaActual::TEleccion::Elegida:
        // The new company's profile may ask for the agenda.
        MostrarAgenda();
        return;
    case TEmpresaActual::TEleccion::Cancelada:
        return;
    }
}
