/*
 * Edits a user's profile in tabs, with the profile object as the single holder of the values. The
 * constructor builds the widgets and then ties each one to a column: the stored value is shown
 * first, and later edits go straight into the profile in memory. Nothing reaches the database
 * until accept() calls Guarda(), while leaving without accepting asks first and undoes the edits
 * with Cancela(). The flag cargando_ keeps the handlers quiet during construction. Changes in the
 * mail settings come back from the profile as a signal that shows or hides the fields they
 * concern.
 */
#include "core/ui/PerfilUsuario.h"
#include "core/ui/CorreoPrueba.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/EmpresaActual.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/Seguridad.h"
#include "core/ui/ColorTexto.h"
#include "core/DModPrincipal.h"
#include "db/Error.h"
#include "widgets/VelEditComboButton.h"
#include "output/MailPasswords.h"
#include "platform/SecretStore.h"

namespace {

// Each pair is the value to store and the caption to show. The value becomes the item data, which
// the enlaza overload for combos compares with the column and writes back.
QComboBox* lista(QWidget* parent, const QList<QPair<QVariant, QString>>& elementos)
{
    auto* c = new QComboBox(parent);
    for (const auto& [valor, texto] : elementos) c->addItem(texto, valor);
    return c;
}

// Delete clears a combo back to its first (default) item.
class BorraConSupr : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
            // The cast is unchecked, so this filter may be installed on a QComboBox and nothing
            // else.
            static_cast<QComboBox*>(o)->setCurrentIndex(0);
            // Consumes the key, so the combo does not handle it as well.
            return true;
        }
        return false;
    }
};

QIcon iconoColor(const QColor& color)
{
    QPixmap p(16, 12);
    p.fill(color);
    return QIcon(p);
}

// The named colours with their swatch; the first item (empty) is the default.
QComboBox* listaColores(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->addItem(QString(), QVariant());
    // The caption drops the first two characters of the name, while the item data keeps the full
    // name, which is the text stored in the profile.
    for (const QString& nombre : ColoresConNombre()) c->addItem(iconoColor(TextoAColor(nombre)), nombre.mid(2), nombre);
    return c;
}

// Shared by the SMTP and IMAP boxes. The numbers are what the profile stores and what
// EnviaPrueba() passes on, so changing one would alter the meaning of saved profiles.
QList<QPair<QVariant, QString>> seguridades()
{
    return {{0, QStringLiteral("Ninguna")}, {1, QStringLiteral("TLS")}, {2, QStringLiteral("STARTTLS")}};
}

} // namespace

// The profile is held by reference and must outlive the dialog. Widgets are all created before any
// is tied to its column, and the tying comes before the first AplicaVisibilidad().
TfrmSeguridadUserConfig::TfrmSeguridadUserConfig(TdmSeguridadUserConfig& perfil, QWidget* parent)
    : QDialog(parent), perfil_(perfil)
{
    setObjectName(QStringLiteral("frmSeguridadUserConfig"));
    setWindowTitle(QStringLiteral("Perfil de usuario"));
    // Closed either way: the e-mail accounts and profile values of the company are read again.
    connect(this, &QDialog::finished, this, [] {
        if (TEmpresaActual* empresa = EmpresaActual()) {
            try {
                // The failure is caught here because an exception must not escape from a slot into
                // Qt's event loop.
                empresa->RefrescarUsuario();
            } catch (const std::exception& e) {
                MensajeError(TextoExcepcion(e));
            }
        }
    });
    cargando_ = true;
    auto* raiz = new QVBoxLayout(this);
    paginas = new QTabWidget(this);
    raiz->addWidget(paginas, 1);

    auto* datos = new QWidget(paginas);
    auto* fd = new QFormLayout(datos);
    auto* nombre = new QLabel(perfil_.Valor(QStringLiteral("FULLNAME")).toString(), datos);
    delegacion = new widgets::TVelEditComboButton(datos);
    delegacion->setObjectName(QStringLiteral("delegacion"));
    // Without the main data module the field gets no lookup list, but its code is still loaded and
    // stored.
    if (TDMPrincipal* dm = DMPrincipal())
        delegacion->SetLookup(&dm->Consulta(TConsulta::Delegaciones), QStringLiteral("CODIGO"), QStringLiteral("DELEGACIONESNOMBRE"));
    email = new QLineEdit(datos);
    email->setMaxLength(100);
    telefono = new QLineEdit(datos);
    telefono->setMaxLength(50);
    fd->addRow(QStringLiteral("Usuario:"), nombre);
    fd->addRow(QStringLiteral("Delegación:"), delegacion);
    fd->addRow(QStringLiteral("E-mail:"), email);
    fd->addRow(QStringLiteral("Teléfono:"), telefono);
    paginas->addTab(datos, QStringLiteral("Datos"));

    auto* conf = new QWidget(paginas);
    auto* fc = new QFormLayout(conf);
    verAgenda = new QCheckBox(QStringLiteral("Mostrar la agenda al iniciar"), conf);
    agendaFiltro = lista(conf, {{0, QStringLiteral("Pendientes")}, {1, QStringLiteral("Pendientes y futuras")},
                                {2, QStringLiteral("Futuras")}, {3, QStringLiteral("Terminadas")}, {4, QStringLiteral("Todas")}});
    agendaDesde = new QSpinBox(conf);
    agendaHasta = new QSpinBox(conf);
    // A stored number outside this range is shown clamped, yet the profile keeps it until the user
    // changes the box, as the value is set before the handler is connected.
    for (QSpinBox* s : {agendaDesde, agendaHasta}) s->setRange(0, 9999);
    zoom = lista(conf, {{1, QStringLiteral("Ancho de página")}, {2, QStringLiteral("Página completa")}, {3, QStringLiteral("100%")}});
    rutaSubida = new QLineEdit(conf);
    rutaSubida->setMaxLength(255);
    // The blank first item carries a null value and means that no mode is set; Delete returns to
    // it.
    viajeModo = lista(conf, {{QVariant(), QString()},
                             {1, QStringLiteral("Transporte simplificado de contenedores")},
                             {2, QStringLiteral("Transporte de contenedores")},
                             {3, QStringLiteral("General con valoración sin bultos")},
                             {4, QStringLiteral("General con valoración")},
                             {5, QStringLiteral("General con valoración con observaciones")},
                             {6, QStringLiteral("Trayecto con origen y destino")},
                             {7, QStringLiteral("Agencia sin flota propia")},
                             {8, QStringLiteral("Grupajes")}});
    // The combo is the filter's parent and destroys it, so each combo needs a filter of its own.
    viajeModo->installEventFilter(new BorraConSupr(viajeModo));
    fc->addRow(QString(), verAgenda);
    fc->addRow(QStringLiteral("Filtro de agenda:"), agendaFiltro);
    fc->addRow(QStringLiteral("Días anteriores:"), agendaDesde);
    fc->addRow(QStringLiteral("Días posteriores:"), agendaHasta);
    fc->addRow(QStringLiteral("Zoom de informes:"), zoom);
    fc->addRow(QStringLiteral("Carpeta inicial de subida:"), rutaSubida);
    fc->addRow(QStringLiteral("Modo de viajes:"), viajeModo);
    seleccionCasillas = new QCheckBox(QStringLiteral("Selección con casillas"), conf);
    seleccionPermanente = new QCheckBox(QStringLiteral("Selección permanente"), conf);
    sumaSeleccion = new QCheckBox(QStringLiteral("Sumar sólo las filas seleccionadas"), conf);
    filtroSeleccionados = new QCheckBox(QStringLiteral("Filtrar sólo por valores seleccionados"), conf);
    for (QCheckBox* c : {seleccionCasillas, seleccionPermanente, sumaSeleccion, filtroSeleccionados}) {
        // Without the third state, a box loaded as checked or clear could not be clicked back to
        // null, the company's value.
        c->setTristate(true);
        c->setToolTip(QStringLiteral("Sin marcar del todo: el valor de la empresa"));
        fc->addRow(QString(), c);
    }
    auto* visual = new QGroupBox(QStringLiteral("Visualización de transportes"), conf);
    auto* gv = new QGridLayout(visual);
    gv->addWidget(new QLabel(QStringLiteral("Texto"), visual), 0, 1);
    gv->addWidget(new QLabel(QStringLiteral("Fondo"), visual), 0, 2);
    gv->addWidget(new QLabel(QStringLiteral("Estilo"), visual), 0, 3);
    // The order of these rows is repeated in the `columnas` table further down, which ties them by
    // index. Row 1, for example, is \"Facturado:\" and goes with the TRANSFACTURADO columns;
    // moving one means moving the other.
    const QString titulos[4] = {QStringLiteral("Fecha vencida:"), QStringLiteral("Facturado:"),
                                QStringLiteral("Parcialmente facturado:"), QStringLiteral("Pendiente de valoración:")};
    for (int i = 0; i < 4; ++i) {
        EstiloViaje& e = estilos[i];
        e.color = listaColores(visual);
        e.fondo = listaColores(visual);
        e.fuente = lista(visual, {{QVariant(), QString()},
                                  {QStringLiteral("B"), QStringLiteral("Negrita")},
                                  {QStringLiteral("I"), QStringLiteral("Cursiva")},
                                  {QStringLiteral("U"), QStringLiteral("Subrayado")},
                                  {QStringLiteral("S"), QStringLiteral("Tachado")}});
        for (QComboBox* c : {e.color, e.fondo, e.fuente}) c->installEventFilter(new BorraConSupr(c));
        gv->addWidget(new QLabel(titulos[i], visual), i + 1, 0);
        gv->addWidget(e.color, i + 1, 1);
        gv->addWidget(e.fondo, i + 1, 2);
        gv->addWidget(e.fuente, i + 1, 3);
    }
    fc->addRow(visual);
    paginas->addTab(conf, QStringLiteral("Configuración"));

    auto* correo = new QWidget(paginas);
    auto* lc = new QVBoxLayout(correo);
    usarEmpresa = new QCheckBox(QStringLiteral("Usar configuración de correo de la empresa"), correo);
    lc->addWidget(usarEmpresa);
    auto* ft = new QFormLayout;
    etiquetaTipo = new QLabel(QStringLiteral("Tipo de envío:"), correo);
    tipoEnvio = lista(correo, {{QStringLiteral("IMAP"), QStringLiteral("Servidor IMAP/SMTP")},
                               {QStringLiteral("MAPI"), QStringLiteral("MAPI (Thunderbird/Outlook)")},
                               {QStringLiteral("OUTL"), QStringLiteral("OLE Automation Outlook")}});
    ft->addRow(etiquetaTipo, tipoEnvio);
    lc->addLayout(ft);
    html = new QCheckBox(QStringLiteral("Enviar correo HTML"), correo);
    lc->addWidget(html);
    panelServidor = new QWidget(correo);
    auto* gs = new QGridLayout(panelServidor);
    gs->setContentsMargins(0, 0, 0, 0);
    // Builds one server box and fills the member pointers through the reference parameters. It
    // returns the box's form so that the caller can add rows, as the IMAP side does for its sent
    // folder.
    const auto servidor = [&](const QString& titulo, QLineEdit*& srv, QLineEdit*& puerto, QComboBox*& seg, QLineEdit*& usu,
                              QLineEdit*& clave, int columna) {
        auto* caja = new QGroupBox(titulo, panelServidor);
        auto* f = new QFormLayout(caja);
        srv = new QLineEdit(caja);
        puerto = new QLineEdit(caja);
        puerto->setValidator(new QIntValidator(0, 65535, puerto));
        seg = lista(caja, seguridades());
        usu = new QLineEdit(caja);
        clave = new QLineEdit(caja);
        clave->setEchoMode(QLineEdit::Password);
        // The stored password is not loaded into the field; the hint says that leaving it empty
        // keeps the one already stored.
        clave->setPlaceholderText(QStringLiteral("(sin cambios)"));
        f->addRow(QStringLiteral("Servidor:"), srv);
        f->addRow(QStringLiteral("Puerto:"), puerto);
        f->addRow(QStringLiteral("Seguridad:"), seg);
        f->addRow(QStringLiteral("Usuario:"), usu);
        f->addRow(QStringLiteral("Contraseña:"), clave);
        gs->addWidget(caja, 0, columna);
        return f;
    };
    servidor(QStringLiteral("SMTP"), smtpServidor, smtpPuerto, smtpSeguridad, smtpUsuario, smtpClave, 0);
    QFormLayout* fi = servidor(QStringLiteral("IMAP"), imapServidor, imapPuerto, imapSeguridad, imapUsuario, imapClave, 1);
    imapCarpeta = new QLineEdit(panelServidor);
    fi->addRow(QStringLiteral("Carpeta de enviados:"), imapCarpeta);
    auto* fr = new QFormLayout;
    nombreRemitente = new QLineEdit(panelServidor);
    fr->addRow(QStringLiteral("Nombre remitente:"), nombreRemitente);
    gs->addLayout(fr, 1, 0, 1, 2);
    probar = new QPushButton(QStringLiteral("Probar"), panelServidor);
    gs->addWidget(probar, 2, 1, Qt::AlignRight);
    lc->addWidget(panelServidor);
    lc->addStretch();
    paginas->addTab(correo, QStringLiteral("E-mail"));

    firma = new QPlainTextEdit(paginas);
    paginas->addTab(firma, QStringLiteral("Firma"));

    auto* botones = new QDialogButtonBox(this);
    aceptar = botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    cancelar = botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    raiz->addWidget(botones);

    {
        const QVariant d = perfil_.Valor(QStringLiteral("DELEGACION"));
        // Set before connecting, so loading the value does not count as an edit.
        delegacion->SetValue(d.isNull() ? QString() : d.toString());
        connect(delegacion, &widgets::TVelEditComboButton::Exited, this, &TfrmSeguridadUserConfig::guardaDelegacion);
    }
    enlaza(email, QStringLiteral("EMAIL"));
    enlaza(telefono, QStringLiteral("TELEFONO"));
    enlaza(verAgenda, QStringLiteral("VERAGENDA"));
    enlaza(agendaFiltro, QStringLiteral("AGENDAFILTRO"));
    for (auto [s, campo] : {std::pair{agendaDesde, "AGENDADIASDESDE"}, std::pair{agendaHasta, "AGENDADIASHASTA"}}) {
        // A copy of the column name is captured by the handler, which outlives this turn of the
        // loop.
        const QString c = QString::fromLatin1(campo);
        s->setValue(perfil_.Valor(c).toInt());
        connect(s, &QSpinBox::valueChanged, this, [this, c](int v) {
            if (!cargando_) perfil_.EstableceValor(c, v);
        });
    }
    enlaza(zoom, QStringLiteral("ZOOMFACTOR"));
    enlaza(rutaSubida, QStringLiteral("RDPRUTAINICIALGESTOR"));
    enlaza(viajeModo, QStringLiteral("VIAJEMODO"));
    // Text colour, background and font style for each row, in the order of the combos in
    // `estilos`.
    const char* columnas[4][3] = {
        {"TRANSESTFECHAVENCIDACOLOR", "TRANSESTFECHAVENCIDAFONDO", "TRANSESTFECHAVENCIDAESTILOFUENT"},
        {"TRANSFACTURADOCOLOR", "TRANSFACTURADOFONDO", "TRANSFACTURADOESTILOFUEN"},
        {"TRANSSEMIFACTURADOCOLOR", "TRANSSEMIFACTURADOFONDO", "TRANSSEMIFACTURADOESTILOFUEN"},
        {"TRANSPENDIENTEVALORARCOLOR", "TRANSPENDIENTEVALORARFONDO", "TRANSPENDIENTEVALORARESTILOFUEN"}};
    for (int i = 0; i < 4; ++i) {
        enlazaColor(estilos[i].color, QString::fromLatin1(columnas[i][0]));
        enlazaColor(estilos[i].fondo, QString::fromLatin1(columnas[i][1]));
        enlaza(estilos[i].fuente, QString::fromLatin1(columnas[i][2]));
    }
    enlazaOpcion(seleccionCasillas, QStringLiteral("CHECKBOXMULTISELECT"));
    enlazaOpcion(seleccionPermanente, QStringLiteral("GRIDSELECCIONPERMANENTE"));
    enlazaOpcion(sumaSeleccion, QStringLiteral("GRIDSUMASELECCION"));
    enlazaOpcion(filtroSeleccionados, QStringLiteral("GRIDFILTROSELECCIONADOS"));
    enlaza(usarEmpresa, QStringLiteral("EMAILUSEEMPRESACONFIG"));
    enlaza(tipoEnvio, QStringLiteral("EMAILTIPOENVIO"));
    enlaza(html, QStringLiteral("EMAILHTML"));
    enlaza(smtpServidor, QStringLiteral("EMAILSMTPSERVIDOR"));
    enlaza(smtpPuerto, QStringLiteral("EMAILSMTPPUERTO"), true);
    enlaza(smtpSeguridad, QStringLiteral("EMAILSMTPSEGURIDAD"));
    enlaza(smtpUsuario, QStringLiteral("EMAILSMTPUSUARIO"));
    enlazaClave(smtpClave, QStringLiteral("EMAILSMTPCLAVE"));
    enlaza(imapServidor, QStringLiteral("EMAILIMAPSERVIDOR"));
    enlaza(imapPuerto, QStringLiteral("EMAILIMAPPUERTO"), true);
    enlaza(imapSeguridad, QStringLiteral("EMAILIMAPSEGURIDAD"));
    enlaza(imapUsuario, QStringLiteral("EMAILIMAPUSUARIO"));
    enlazaClave(imapClave, QStringLiteral("EMAILIMAPCLAVE"));
    enlaza(imapCarpeta, QStringLiteral("EMAILIMAPCARPETAENVIADOS"));
    enlaza(nombreRemitente, QStringLiteral("EMAILNOMBRE"));
    firma->setPlainText(perfil_.Valor(QStringLiteral("EMAILFIRMA")).toString());
    connect(firma, &QPlainTextEdit::textChanged, this, [this] {
        if (!cargando_) perfil_.EstableceValor(QStringLiteral("EMAILFIRMA"), firma->toPlainText());
    });

    connect(&perfil_, &TdmSeguridadUserConfig::CambioCorreo, this, &TfrmSeguridadUserConfig::AplicaVisibilidad);
    // The result is dropped here; the lambda also keeps the button's checked argument out of the
    // call.
    connect(probar, &QPushButton::clicked, this, [this] { EnviaPrueba(); });
    cargando_ = false;
    // Called once by hand, as the signal connected above only reports later changes.
    AplicaVisibilidad();
    resize(640, 520);
}

// Listens to textEdited, which fires for the user's typing and not for setText. Blank text is
// stored as null; with `numero` the trimmed text becomes an integer, so \" 587\" is stored as 587,
// while other text keeps its spaces.
void TfrmSeguridadUserConfig::enlaza(QLineEdit* e, const QString& campo, bool numero)
{
    const QVariant v = perfil_.Valor(campo);
    e->setText(v.isNull() ? QString() : v.toString());
    connect(e, &QLineEdit::textEdited, this, [this, campo, numero](const QString& t) {
        if (cargando_) return;
        if (t.trimmed().isEmpty()) perfil_.EstableceValor(campo, QVariant());
        else perfil_.EstableceValor(campo, numero ? QVariant(t.trimmed().toInt()) : QVariant(t));
    });
}

// A null or unknown value selects the first item. That is display only: the handler is connected
// afterwards, so the column keeps what it had until the user picks another item.
void TfrmSeguridadUserConfig::enlaza(QComboBox* c, const QString& campo)
{
    const QVariant v = perfil_.Valor(campo);
    int i = 0;
    if (!v.isNull()) {
        // Both sides are compared as text, so a column holding the number 2 matches an item whose
        // data is 2, and padding blanks in a text column do not prevent a match.
        for (int k = 0; k < c->count(); ++k)
            if (!c->itemData(k).isNull() && c->itemData(k).toString() == v.toString().trimmed()) i = k;
    }
    c->setCurrentIndex(i);
    connect(c, &QComboBox::currentIndexChanged, this, [this, c, campo](int k) {
        // Items with null data, such as the blank first one, clear the column.
        if (!cargando_) perfil_.EstableceValor(campo, k < 0 ? QVariant() : c->itemData(k));
    });
}

// Works like the combo version of enlaza, but compares colours instead of texts, so a colour
// stored in another notation still finds its named item.
void TfrmSeguridadUserConfig::enlazaColor(QComboBox* c, const QString& campo)
{
    const QColor guardado = TextoAColor(perfil_.Valor(campo).toString());
    int i = 0;
    if (guardado.isValid()) {
        // The search starts at 1 because item 0 is the default, which lets i == 0 mean \"not
        // found\" after the loop.
        for (int k = 1; k < c->count() && i == 0; ++k)
            if (TextoAColor(c->itemData(k).toString()) == guardado) i = k;
        if (i == 0) {
            // A colour without a name: offered as it is stored.
            const QString texto = ColorATexto(guardado);
            c->addItem(iconoColor(guardado), texto, texto);
            // The item just added is the last one: a list of 20 items becomes 21 and the new one
            // has index 20.
            i = c->count() - 1;
        }
    }
    c->setCurrentIndex(i);
    connect(c, &QComboBox::currentIndexChanged, this, [this, c, campo](int k) {
        // Item 0 means the default and is stored as null, not as a colour.
        if (!cargando_) perfil_.EstableceValor(campo, k <= 0 ? QVariant() : c->itemData(k));
    });
}

// Runs when the field is left, and again from accept() and puedeCerrar(), because the dialog may
// be closed by keyboard while the field still has the focus.
void TfrmSeguridadUserConfig::guardaDelegacion()
{
    if (cargando_) return;
    const QString texto = delegacion->Value().trimmed();
    bool ok = false;
    const int codigo = texto.toInt(&ok);
    // Text that is not a whole number, including an empty field, clears the delegation: \"12\"
    // stores 12 and \"12a\" stores null.
    const QVariant nuevo = ok ? QVariant(codigo) : QVariant();
    const QVariant actual = perfil_.Valor(QStringLiteral("DELEGACION"));
    // Equal values are not written, so merely passing through the field leaves the profile
    // untouched and raises no question on cancelling. Null equals only null: a stored 0 and an
    // empty field count as different.
    if (nuevo.isNull() ? actual.isNull() : (!actual.isNull() && actual.toInt() == codigo)) return;
    perfil_.EstableceValor(QStringLiteral("DELEGACION"), nuevo);
}

// For two-state columns: only 1 shows as checked, and null looks the same as 0. A click stores 1
// or 0, never null.
void TfrmSeguridadUserConfig::enlaza(QCheckBox* c, const QString& campo)
{
    c->setChecked(perfil_.Valor(campo).toInt() == 1);
    connect(c, &QCheckBox::toggled, this, [this, campo](bool on) {
        if (!cargando_) perfil_.EstableceValor(campo, on ? 1 : 0);
    });
}

// For columns where null has its own meaning: null is the half-checked state, 1 checked and any
// other value clear.
void TfrmSeguridadUserConfig::enlazaOpcion(QCheckBox* c, const QString& campo)
{
    const QVariant v = perfil_.Valor(campo);
    c->setCheckState(v.isNull() ? Qt::PartiallyChecked : v.toInt() == 1 ? Qt::Checked : Qt::Unchecked);
    // stateChanged is needed rather than toggled, because Qt counts half-checked as checked and
    // going from one to the other would emit no toggled.
    connect(c, &QCheckBox::stateChanged, this, [this, campo](int estado) {
        const auto e = Qt::CheckState(estado);
        if (!cargando_) perfil_.EstableceValor(campo, e == Qt::PartiallyChecked ? QVariant() : QVariant(e == Qt::Checked ? 1 : 0));
    });
}

// A typed password is stored enciphered by the machine's secret store; it is never shown.
void TfrmSeguridadUserConfig::enlazaClave(QLineEdit* e, const QString& campo)
{
    connect(e, &QLineEdit::editingFinished, this, [this, e, campo] {
        // An empty field means \"keep the stored password\", so a password cannot be erased from
        // here.
        if (cargando_ || e->text().isEmpty()) return;
        perfil_.EstableceValor(campo, platform::SecretStore::forMachine().protect(e->text(), mail::MailPasswords::secretName()));
    });
}

// Reads the profile, not the widgets, so it must run after a change has been written there. Hiding
// a field does not clear its column: the user's own mail settings come back when the company's are
// switched off.
void TfrmSeguridadUserConfig::AplicaVisibilidad()
{
    const bool propia = perfil_.Valor(QStringLiteral("EMAILUSEEMPRESACONFIG")).toInt() != 1;
    // No type yet reads as the first one, which the combo shows.
    const QString tipo = perfil_.Valor(QStringLiteral("EMAILTIPOENVIO")).toString().trimmed();
    const bool imap = tipo.isEmpty() || tipo == QLatin1String("IMAP");
    etiquetaTipo->setVisible(propia);
    tipoEnvio->setVisible(propia);
    html->setVisible(propia);
    // The server boxes need both conditions. With MAPI chosen, for instance, the type, the HTML
    // box and the signature remain and only this panel goes.
    panelServidor->setVisible(propia && imap);
    paginas->setTabVisible(paginas->indexOf(firma), propia);
}

// Composes the account from what is on screen, so settings can be tried before they are saved;
// nothing is written to the profile.
bool TfrmSeguridadUserConfig::EnviaPrueba()
{
    // The password typed now, else the stored one; both reach the sender enciphered.
    const auto clave = [this](QLineEdit* e, const QString& campo) {
        // The typed text is protected under the same secret name that enlazaClave uses for
        // storing, so the sender gets the same form of password in either case.
        return e->text().isEmpty() ? perfil_.Valor(campo).toString()
                                   : platform::SecretStore::forMachine().protect(e->text(), mail::MailPasswords::secretName());
    };
    TCorreoPrueba prueba;
    TEmailConfig& a = prueba.cuenta;
    // Fixed because the button sits in the server panel, which is shown only for this type.
    a.EmailTipoEnvio = QStringLiteral("IMAP");
    a.EmailSMTPServidor = smtpServidor->text().trimmed();
    a.EmailSMTPPuerto = smtpPuerto->text().toInt();
    a.EmailSMTPSeguridad = smtpSeguridad->currentData().toInt();
    a.EmailSMTPUsuario = smtpUsuario->text().trimmed();
    a.EmailSMTPClave = clave(smtpClave, QStringLiteral("EMAILSMTPCLAVE"));
    a.EmailFrom = RemitenteCuenta(a.EmailSMTPUsuario, email->text());
    // Without a sender name, the SMTP user takes its place.
    a.EmailNombre = nombreRemitente->text().trimmed().isEmpty() ? a.EmailSMTPUsuario : nombreRemitente->text().trimmed();
    a.EmailIMAPSeguridad = imapSeguridad->currentData().toInt();
    // A port typed as 0 leaves the account's IMAP server and port at their initial values. An
    // empty port does not count as 0 here: the server is passed on, with port 0 from toInt().
    if (imapPuerto->text().trimmed() != QLatin1String("0")) {
        a.EmailIMAPServidor = imapServidor->text().trimmed();
        a.EmailIMAPPuerto = imapPuerto->text().toInt();
    }
    a.EmailIMAPUsuario = imapUsuario->text().trimmed();
    a.EmailIMAPClave = clave(imapClave, QStringLiteral("EMAILIMAPCLAVE"));
    a.EmailIMAPCarpetaEnviados = imapCarpeta->text().trimmed();
    prueba.asunto = kAsuntoPrueba;
    prueba.cuerpo = QStringList{QStringLiteral("Mensaje de prueba desde Velmora."),
                                QStringLiteral("Si ha recibido este correo, el sistema de envío está bien configurado.")};
    return EnviaCorreoPrueba(prueba, this);
}

// Saves the profile and closes; on a database error it stays open, with the edits still in the
// profile for another try.
void TfrmSeguridadUserConfig::accept()
{
    // Aceptar can be reached by a shortcut with the focus still in a password field, whose text
    // has then not been stored. Emitting the signal runs the handler of enlazaClave, which skips
    // empty fields.
    for (QLineEdit* e : {smtpClave, imapClave}) emit e->editingFinished();
    guardaDelegacion();
    try {
        perfil_.Guarda();
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
        return;
    }
    QDialog::accept();
}

// Decides for both ways of leaving, reject() and the window's close event. It returns false only
// when the user chooses to go on editing, and it discards the changes when he does not.
bool TfrmSeguridadUserConfig::puedeCerrar()
{
    // A delegation typed but not yet handed over must reach the profile before Modificado() is
    // asked, or it would be lost without a question.
    if (result() != QDialog::Accepted) guardaDelegacion();
    // An accepted result means that accept() has already saved, so a close event arriving after it
    // passes without a question.
    if (!perfil_.Modificado() || result() == QDialog::Accepted) return true;
    if (!MensajePregunta(kPreguntaCancelar, 2, true)) return false;
    // The profile object lives on after the dialog, so the unsaved values have to be taken back
    // from it.
    perfil_.Cancela();
    return true;
}

// Reached from Cancelar and from the Escape key, which QDialog sends here.
void TfrmSeguridadUserConfig::reject()
{
    if (puedeCerrar()) QDialog::reject();
}

// Closing the window from its frame does not go through reject() here, so the question is put from
// this handler too; ignoring the event keeps the window open.
void TfrmSeguridadUserConfig::closeEvent(QCloseEvent* event)
{
    if (puedeCerrar()) event->accept();
    else event->ignore();
}
