/*
 * Composes an e-mail with attachments and sends it by the account's channel. A caller creates the
 * window, fills its public fields and calls Enviar: channels MAPI and OUTL pass the message on
 * without showing the window, while any other shows it and aceptar sends through TfrmCorreoEnvio.
 * The paths in anexos_ are shared by the list, the related-document buttons and the send.
 * RefrescaAnexos must follow each change to them, because the Delete key uses the list row as an
 * index into anexos_. Address searches go to the object installed in gBuscadores, or to
 * BuscadorBasico when that slot is null.
 */
#include "output/ui/CorreoElectronico.h"

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/Enganches.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/CorreoOutlook.h"
#include "output/DesktopMailClient.h"
#include "output/Documentos.h"
#include "output/MailError.h"
#include "output/UtilMRU.h"
#include "output/ui/CorreoEnvio.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Installed searches by kind (Clientes, Transportistas, Conductores).
IBuscadorDirecciones* gBuscadores[3] = {nullptr, nullptr, nullptr};

// The built-in searches: contacts and drivers that have an address, the preset owner first.
class BuscadorBasico : public IBuscadorDirecciones {
public:
    explicit BuscadorBasico(TContextoSesion& sesion) : sesion_(sesion) {}

    // Fills a list with the rows of the kind's query and returns the address of the one accepted
    // by Aceptar or a double click. Cancelling, or accepting an empty list, gives nullopt.
    // Exceptions from the database are left to buscaDireccion.
    std::optional<QString> Busca(Tipo tipo, int preset, QWidget* parent) override
    {
        QString sql;
        int empresa = sesion_.EmpresaCodigo();
        switch (tipo) {
        case Tipo::Clientes:
            // Customer contacts can belong to another company code: with own code 1 and
            // EmpresaClientesEmpresa at 3 the search uses 3, and with 0 it stays at 1.
            empresa = sesion_.EmpresaClientesEmpresa() > 0 ? sesion_.EmpresaClientesEmpresa() : empresa;
            // A null surname would make the whole joined name null, hence the COALESCE; TRIM then
            // drops the space left at the end.
            sql = QStringLiteral("SELECT TRIM(NOMBRE || ' ' || COALESCE(APELLIDO1, '')) AS NOMBRE, EMAIL,"
                                 " IIF(CODIGO = :PRESET, 0, 1) AS PRIMERO FROM CONTACTOS");
            break;
        case Tipo::Transportistas:
            // The preset is compared with the carrier's code, not with one of the contact, so
            // several contacts of that carrier can come first.
            sql = QStringLiteral("SELECT NOMBRE, EMAIL, IIF(TRANSPORTISTA = :PRESET, 0, 1) AS PRIMERO"
                                 " FROM TRANSPORTISTASCONTACTOS");
            break;
        case Tipo::Conductores:
            sql = QStringLiteral("SELECT NOMBRE, EMAIL, IIF(CODIGO = :PRESET, 0, 1) AS PRIMERO FROM CONDUCTORES");
            break;
        }
        // Columns 3 and 1 are PRIMERO and the name, so each SELECT above must keep its column
        // order. With preset 25, rows whose code is 25 get 0 and lead; the others get 1 and follow
        // by name.
        sql += QStringLiteral(" WHERE EMPRESA = :EMPRESA AND EMAIL IS NOT NULL AND EMAIL <> '' ORDER BY 3, 1");
        QDialog d(parent);
        d.setWindowTitle(tipo == Tipo::Clientes ? QStringLiteral("Contactos de clientes")
                         : tipo == Tipo::Transportistas ? QStringLiteral("Contactos de transportistas")
                                                        : QStringLiteral("Conductores"));
        auto* lay = new QVBoxLayout(&d);
        auto* lista = new QListWidget(&d);
        lay->addWidget(lista);
        auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
        bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
        lay->addWidget(bb);
        QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        QObject::connect(lista, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
        db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, sql);
        q.bind(QStringLiteral("PRESET"), preset).bind(QStringLiteral("EMPRESA"), empresa);
        q.execute();
        while (q.next()) {
            auto* it = new QListWidgetItem(q.field(QStringLiteral("NOMBRE")).asString() + QStringLiteral(" <")
                                               + q.field(QStringLiteral("EMAIL")).asString() + QStringLiteral(">"),
                                           lista);
            // The row's text joins name and address; the bare address is kept apart so that the
            // result needs no parsing.
            it->setData(Qt::UserRole, q.field(QStringLiteral("EMAIL")).asString());
        }
        // The rows are already copied into the list, so the transaction ends here and does not
        // stay open while the user chooses.
        t.commit();
        if (lista->count())
            lista->setCurrentRow(0);
        d.resize(420, 360);
        if (d.exec() != QDialog::Accepted || !lista->currentItem())
            return std::nullopt;
        return lista->currentItem()->data(Qt::UserRole).toString();
    }

private:
    TContextoSesion& sesion_;
};

}

void InstalaBuscadorDirecciones(IBuscadorDirecciones* buscador)
{
    for (auto tipo : {IBuscadorDirecciones::Tipo::Clientes, IBuscadorDirecciones::Tipo::Transportistas,
                      IBuscadorDirecciones::Tipo::Conductores})
        InstalaBuscadorDirecciones(tipo, buscador);
}

// The kind's numeric value indexes both nombres and gBuscadores, so their order must follow the
// enum: Conductores is 2 and takes the third slot. Only the pointer is kept, so the object must
// live as long as it is installed.
void InstalaBuscadorDirecciones(IBuscadorDirecciones::Tipo tipo, IBuscadorDirecciones* buscador)
{
    static const char* const nombres[] = {"Clientes", "Transportistas", "Conductores"};
    enganches::Marca(QStringLiteral("InstalaBuscadorDirecciones(%1)").arg(QLatin1String(nombres[static_cast<int>(tipo)])), buscador != nullptr);
    gBuscadores[static_cast<int>(tipo)] = buscador;
}

// The session is held by reference and must outlive the window. The account and the folders are
// copied, so later changes to the caller's objects have no effect here.
TfrmCorreoElectronico::TfrmCorreoElectronico(TContextoSesion& sesion, const TEmailConfig& general,
                                             const TRutasDocumentos& rutas, QWidget* parent)
    : QDialog(parent), EmailConfigParams(general), sesion_(sesion),
      rutas_(std::make_unique<TRutasDocumentos>(rutas))
{
    setObjectName(QStringLiteral("frmCorreoElectronico"));
    setWindowTitle(QStringLiteral("Correo electrónico"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto combo = [this](const QString& nombre) {
        auto* c = new QComboBox(this);
        c->setObjectName(nombre);
        c->setEditable(true);
        // Text typed and confirmed with Enter stays in the edit field and is not added to the list
        // of recent addresses.
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    para_ = combo(QStringLiteral("cbPara"));
    cc_ = combo(QStringLiteral("cbCC"));
    cco_ = combo(QStringLiteral("cbCCO"));
    form->addRow(botonDireccion(QStringLiteral("Para"), para_), para_);
    form->addRow(botonDireccion(QStringLiteral("CC"), cc_), cc_);
    form->addRow(botonDireccion(QStringLiteral("CCO"), cco_), cco_);
    asunto_ = new QLineEdit(this);
    asunto_->setObjectName(QStringLiteral("edtAsunto"));
    form->addRow(QStringLiteral("Asunto:"), asunto_);
    lay->addLayout(form);

    mensaje_ = new QTextEdit(this);
    mensaje_->setObjectName(QStringLiteral("redtMensaje"));
    formato_ = new QToolBar(this);
    formato_->setObjectName(QStringLiteral("tbFormato"));
    // The format f starts empty and aplica sets one property in it, so the merge changes that
    // property and leaves the others alone: bold on italic text gives bold italic.
    auto formatoCaracter = [this](const QString& texto, auto aplica) {
        QAction* a = formato_->addAction(texto);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this, aplica](bool on) {
            QTextCharFormat f;
            aplica(f, on);
            mensaje_->mergeCurrentCharFormat(f);
        });
    };
    formatoCaracter(QStringLiteral("N"), [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    formatoCaracter(QStringLiteral("K"), [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
    formatoCaracter(QStringLiteral("S"), [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
    formatoCaracter(QStringLiteral("T"), [](QTextCharFormat& f, bool on) { f.setFontStrikeOut(on); });
    connect(formato_->addAction(QStringLiteral("Viñetas")), &QAction::triggered, this, [this] {
        mensaje_->textCursor().createList(QTextListFormat::ListDisc);
    });
    connect(formato_->addAction(QStringLiteral("Izquierda")), &QAction::triggered, this,
            [this] { mensaje_->setAlignment(Qt::AlignLeft); });
    connect(formato_->addAction(QStringLiteral("Centro")), &QAction::triggered, this,
            [this] { mensaje_->setAlignment(Qt::AlignHCenter); });
    connect(formato_->addAction(QStringLiteral("Derecha")), &QAction::triggered, this,
            [this] { mensaje_->setAlignment(Qt::AlignRight); });
    formato_->addSeparator();
    connect(formato_->addAction(QStringLiteral("Deshacer")), &QAction::triggered, mensaje_, &QTextEdit::undo);
    connect(formato_->addAction(QStringLiteral("Cortar")), &QAction::triggered, mensaje_, &QTextEdit::cut);
    connect(formato_->addAction(QStringLiteral("Copiar")), &QAction::triggered, mensaje_, &QTextEdit::copy);
    connect(formato_->addAction(QStringLiteral("Pegar")), &QAction::triggered, mensaje_, &QTextEdit::paste);
    connect(formato_->addAction(QStringLiteral("Eliminar")), &QAction::triggered, this,
            [this] { mensaje_->textCursor().removeSelectedText(); });
    lay->addWidget(formato_);
    lay->addWidget(mensaje_, 1);

    soloNombres_ = new QListWidget(this);
    soloNombres_->setObjectName(QStringLiteral("lstSoloNombres"));
    soloNombres_->setMaximumHeight(110);
    // Sends the list's key presses through eventFilter, where Delete takes out an attachment.
    soloNombres_->installEventFilter(this);
    lay->addWidget(soloNombres_);
    tamano_ = new QLabel(this);
    tamano_->setObjectName(QStringLiteral("lblTamano"));
    lay->addWidget(tamano_);

    auto* botones = new QHBoxLayout;
    auto boton = [this, botones](const QString& nombre, const QString& texto, bool visible) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(nombre);
        // Buttons in a dialog are auto-default unless told otherwise, and Enter in the subject
        // field could then press one of them.
        b->setAutoDefault(false);
        b->setVisible(visible);
        botones->addWidget(b);
        return b;
    };
    QPushButton* adjuntar = boton(QStringLiteral("btnAdjuntar"), QStringLiteral("Adjuntar"), true);
    // The related-document buttons start hidden. showEvent reveals the adding ones that suit
    // OrigenTabla, and each adding button later trades places with its removing one.
    docsTransportista_ = boton(QStringLiteral("btnDocsTransportista"), QStringLiteral("Docs. transportista"), false);
    quitaTransportista_ = boton(QStringLiteral("btnQuitarDocsTransportista"), QStringLiteral("Quitar docs. transportista"), false);
    docsConductor_ = boton(QStringLiteral("btnDocsConductor"), QStringLiteral("Docs. conductor"), false);
    quitaConductor_ = boton(QStringLiteral("btnQuitarDocsConductor"), QStringLiteral("Quitar docs. conductor"), false);
    docsFacturas_ = boton(QStringLiteral("btnDocsFacturas"), QStringLiteral("Docs. facturas"), false);
    quitaFacturas_ = boton(QStringLiteral("btnQuitarDocsFacturas"), QStringLiteral("Quitar docs. facturas"), false);
    botones->addStretch(1);
    QPushButton* aceptarB = boton(QStringLiteral("btnAceptar"), QStringLiteral("Aceptar"), true);
    QPushButton* cancelar = boton(QStringLiteral("btnCancelar"), QStringLiteral("Cancelar"), true);
    lay->addLayout(botones);
    connect(adjuntar, &QPushButton::clicked, this, &TfrmCorreoElectronico::adjuntar);
    connect(docsTransportista_, &QPushButton::clicked, this, [this] { anadeRelacionados(Relacionados::Transportista); });
    connect(quitaTransportista_, &QPushButton::clicked, this, [this] { quitaRelacionados(Relacionados::Transportista); });
    connect(docsConductor_, &QPushButton::clicked, this, [this] { anadeRelacionados(Relacionados::Conductor); });
    connect(quitaConductor_, &QPushButton::clicked, this, [this] { quitaRelacionados(Relacionados::Conductor); });
    connect(docsFacturas_, &QPushButton::clicked, this, [this] { anadeRelacionados(Relacionados::Facturas); });
    connect(quitaFacturas_, &QPushButton::clicked, this, [this] { quitaRelacionados(Relacionados::Facturas); });
    connect(aceptarB, &QPushButton::clicked, this, &TfrmCorreoElectronico::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 520);

    // Recent addresses of this user.
    mru_ = std::make_unique<TMRUList>(sesion_, QStringLiteral("Emails"));
    QStringList recientes;
    try {
        mru_->LoadItems(recientes);
    } catch (const std::exception&) {
        // Without the list the window still sends.
    }
    for (QComboBox* c : {para_, cc_, cco_}) {
        c->addItems(recientes);
        // Adding items to an empty combo selects the first one, so without this reset the window
        // would open with a recent address already set as recipient.
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    para_->model()->sort(0);
    // The formatting bar is shown or hidden only here, from the account passed in; changing
    // EmailHTML afterwards does not move it.
    formato_->setVisible(EmailConfigParams.EmailHTML);
}

TfrmCorreoElectronico::~TfrmCorreoElectronico()
{
    // An exception that left a destructor would end the program, so a failed deletion becomes a
    // warning.
    try {
        EliminarAdjuntosTemporales();
    } catch (const std::exception& e) {
        MensajeAviso(QStringLiteral("Ha ocurrido un problema eliminando los adjuntos temporales:") + kCrLf
                     + TextoExcepcion(e), true);
    }
}

// Builds the button beside an address field, with one menu entry for each kind of search. The
// result of a search goes to destino, the field the button belongs to.
QToolButton* TfrmCorreoElectronico::botonDireccion(const QString& texto, QComboBox* destino)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("btn") + texto);
    b->setText(texto);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(b);
    struct Item { QString nombre, texto; IBuscadorDirecciones::Tipo tipo; };
    for (const Item& it : {Item{QStringLiteral("mniclientes"), QStringLiteral("Clientes"), IBuscadorDirecciones::Tipo::Clientes},
                           Item{QStringLiteral("mnitransportistas"), QStringLiteral("Transportistas"),
                                IBuscadorDirecciones::Tipo::Transportistas},
                           Item{QStringLiteral("mniconductores"), QStringLiteral("Conductores"),
                                IBuscadorDirecciones::Tipo::Conductores}}) {
        QAction* a = menu->addAction(it.texto);
        a->setObjectName(it.nombre);
        // The lambda runs long after the loop's temporary items are gone, so it captures a copy of
        // the kind.
        const auto tipo = it.tipo;
        connect(a, &QAction::triggered, this, [this, tipo, destino] { buscaDireccion(tipo, destino); });
    }
    b->setMenu(menu);
    // The main part repeats the last search.
    connect(b, &QToolButton::clicked, this, [this, menu] {
        // CurrentSearching starts as "clientes", so a first click triggers the action named
        // "mniclientes". The three address buttons share this value: after a driver search from
        // Para, a click on CC searches drivers too. A value that matches no action does nothing.
        for (QAction* a : menu->actions())
            if (a->objectName() == QStringLiteral("mni") + CurrentSearching)
                a->trigger();
    });
    return b;
}

void TfrmCorreoElectronico::buscaDireccion(IBuscadorDirecciones::Tipo tipo, QComboBox* destino)
{
    // Stored before the search runs, so a cancelled or failed search also becomes the one to
    // repeat. The words must match the menu's object names after "mni".
    CurrentSearching = tipo == IBuscadorDirecciones::Tipo::Clientes         ? QStringLiteral("clientes")
                       : tipo == IBuscadorDirecciones::Tipo::Transportistas ? QStringLiteral("transportistas")
                                                                            : QStringLiteral("conductores");
    // Built on each call but used only when the slot for this kind is null.
    BuscadorBasico basico(sesion_);
    IBuscadorDirecciones* instalado = gBuscadores[static_cast<int>(tipo)];
    IBuscadorDirecciones& b = instalado ? *instalado : static_cast<IBuscadorDirecciones&>(basico);
    // Drivers have no preset code in this window, so they get 0.
    const int preset = tipo == IBuscadorDirecciones::Tipo::Clientes         ? CliCodigo
                       : tipo == IBuscadorDirecciones::Tipo::Transportistas ? TransCodigo
                                                                            : 0;
    std::optional<QString> email;
    try {
        email = b.Busca(tipo, preset, this);
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
        return;
    }
    // Cancelling and an empty address both leave the field as it was.
    if (!email || email->trimmed().isEmpty())
        return;
    const QString actual = destino->currentText();
    // A chosen address is added after the existing ones: A in the field and B chosen give A;B.
    destino->setEditText(actual.isEmpty() ? *email : actual + QStringLiteral(";") + *email);
    destino->setFocus();
}

void TfrmCorreoElectronico::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    const bool viajes = OrigenTabla == QLatin1String("viajes");
    const bool facturas = OrigenTabla == QLatin1String("facturas");
    // A visible removing button means that set is already attached, so its adding button must stay
    // hidden when the window is shown again. Records other than "viajes" and "facturas" get none
    // of the adding buttons.
    docsTransportista_->setVisible(viajes && !quitaTransportista_->isVisible());
    docsConductor_->setVisible(viajes && !quitaConductor_->isVisible());
    docsFacturas_->setVisible(facturas && !quitaFacturas_->isVisible());
    RefrescaAnexos();
}

bool TfrmCorreoElectronico::eventFilter(QObject* o, QEvent* e)
{
    if (o == soloNombres_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        const int i = soloNombres_->currentRow();
        // Row i stands for anexos_[i]. The check covers an empty selection, which gives -1, and a
        // list that no longer matches the paths. Only the entry goes; the file stays on disk.
        if (i >= 0 && i < anexos_.size()) {
            anexos_.removeAt(i);
            RefrescaAnexos();
        }
        // Delete is consumed even when nothing was removed, so the list widget does not handle it
        // as well.
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// Rebuilds the list from anexos_ in the same order, one row for each path, and adds up the sizes.
// It keeps no selection, since clear empties the list first.
void TfrmCorreoElectronico::RefrescaAnexos()
{
    soloNombres_->clear();
    qint64 total = 0;
    for (const QString& f : anexos_) {
        const QFileInfo info(f);
        // A file that is not there counts as 0 bytes but keeps its row, so rows and paths stay
        // aligned.
        const qint64 size = info.exists() ? info.size() : 0;
        total += size;
        // A path without an entry gives an empty string, and the file's own name is shown instead.
        const QString nombre = NombresAnexos.value(f);
        soloNombres_->addItem((nombre.isEmpty() ? info.fileName() : nombre) + QStringLiteral(" (") + TamanoTexto(size) + QStringLiteral(")"));
    }
    tamano_->setText(QStringLiteral("Tamaño adjuntos: ") + TamanoTexto(total));
}

void TfrmCorreoElectronico::adjuntar()
{
    const QString f = Dialogos().openFileName(QStringLiteral("Adjuntar"), QString(), QStringLiteral("Todos (*)"));
    // An empty name means that no file was chosen.
    if (f.isEmpty())
        return;
    anexos_.append(f);
    RefrescaAnexos();
}

// Asks the database for the document paths of the record in OrigenID1 to OrigenID4. Invoices have
// their own query; for the other kinds OrigenTabla names the record's table and the two flags
// select carrier or driver documents.
QStringList TfrmCorreoElectronico::relacionados(Relacionados r) const
{
    TDMDocumentos dm(sesion_.Conexion(), sesion_.EmpresaCodigo(), sesion_.EmpresaClientesEmpresa(), *rutas_);
    QStringList ficheros;
    if (r == Relacionados::Facturas)
        dm.ObtenerListaDocumentosFactura(ficheros, nullptr, OrigenID1, OrigenID2, OrigenID3, OrigenID4);
    else
        dm.ObtenerListaDocumentos(ficheros, nullptr, OrigenID1, OrigenID2, OrigenID3, OrigenID4, OrigenTabla,
                                  r == Relacionados::Transportista, r == Relacionados::Conductor, false, false);
    return ficheros;
}

// Attaches the record's documents of one kind. On an error or an empty result it tells the user
// and leaves both attachments and buttons unchanged, so the user can try again.
void TfrmCorreoElectronico::anadeRelacionados(Relacionados r)
{
    QStringList ficheros;
    try {
        ficheros = relacionados(r);
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
        return;
    }
    if (ficheros.isEmpty()) {
        MensajeInformacion(QStringLiteral("No hay documentos relacionados para adjuntar."), true);
        return;
    }
    anexos_ += ficheros;
    RefrescaAnexos();
    QPushButton* anadir = r == Relacionados::Transportista ? docsTransportista_
                          : r == Relacionados::Conductor   ? docsConductor_
                                                           : docsFacturas_;
    QPushButton* quitar = r == Relacionados::Transportista ? quitaTransportista_
                          : r == Relacionados::Conductor   ? quitaConductor_
                                                           : quitaFacturas_;
    // Swapping the buttons keeps the same set from being added twice by clicking;
    // quitaRelacionados swaps them back.
    anadir->setVisible(false);
    quitar->setVisible(true);
}

// Undoes anadeRelacionados by running the same query again and taking out the paths it returns
// now; no record is kept of what was added.
void TfrmCorreoElectronico::quitaRelacionados(Relacionados r)
{
    QStringList ficheros;
    try {
        ficheros = relacionados(r);
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
        return;
    }
    // Paths are compared as text and each copy is removed, including one attached by hand with the
    // same path.
    for (const QString& f : ficheros)
        anexos_.removeAll(f);
    RefrescaAnexos();
    QPushButton* anadir = r == Relacionados::Transportista ? docsTransportista_
                          : r == Relacionados::Conductor   ? docsConductor_
                                                           : docsFacturas_;
    QPushButton* quitar = r == Relacionados::Transportista ? quitaTransportista_
                          : r == Relacionados::Conductor   ? quitaConductor_
                                                           : quitaFacturas_;
    quitar->setVisible(false);
    anadir->setVisible(true);
}

// HTML is returned as one string per line, plain text as a single string with its line breaks
// inside.
QStringList TfrmCorreoElectronico::cuerpo() const
{
    if (EmailConfigParams.EmailHTML)
        return mensaje_->toHtml().split(QLatin1Char('\n'));
    return QStringList{mensaje_->toPlainText()};
}

// Reports the first path that is not an existing file, a folder included, and stops there. With no
// attachments it returns true.
bool TfrmCorreoElectronico::adjuntosPresentes()
{
    for (const QString& f : anexos_)
        if (!QFileInfo(f).isFile()) {
            MensajeError(QStringLiteral("Ha ocurrido un error enviando el correo electrónico:") + kCrLf
                         + mail::missingAttachmentText(f), true);
            return false;
        }
    return true;
}

// Copies the window's fields into the send dialog, which sends while exec runs, and closes this
// window only after a successful send.
void TfrmCorreoElectronico::aceptar()
{
    TfrmCorreoEnvio envio(this);
    TCorreoEnvio& m = envio.Correo;
    // The account's sender address (its SMTP login only when it has none), so a relay without
    // login sends too.
    m.SetCuenta(EmailConfigParams);
    // Lets the send dialog close by itself when all went well; otherwise it waits for Aceptar with
    // the log in view.
    envio.Cerrar = true;
    m.SetToAddress(para_->currentText());
    m.SetToCarbonCopy(cc_->currentText());
    m.SetToBlindCarbonCopy(cco_->currentText());
    // Runs parallel to anexos_: index 2 here names the attachment at index 2 there. An empty
    // string marks one without a name of its own.
    QStringList nombres;
    for (const QString& f : anexos_) nombres << NombresAnexos.value(f);
    m.SetAttachment(anexos_, nombres);
    m.SetAsunto(asunto_->text());
    m.SetCuerpo(cuerpo());
    envio.exec();
    EnvioCorrecto = envio.EnvioCorrecto();
    if (!EnvioCorrecto)
        return;   // the window stays open for another attempt
    // Reached only after a successful send, so addresses from failed attempts do not enter the
    // recent list.
    for (QComboBox* cb : {para_, cc_, cco_})
        mru_->Add(cb->currentText());
    accept();
}

// Chooses the route from EmailTipoEnvio. The desktop routes read the same widgets as the window,
// so callers fill the fields in the same way for each channel.
void TfrmCorreoElectronico::Enviar()
{
    const QString canal = EmailConfigParams.EmailTipoEnvio;
    // Every account that does not hand the message to the desktop's client sends by SMTP from
    // this window (an account whose channel was never chosen too: nothing is ever dropped).
    if (canal != QLatin1String("MAPI") && canal != QLatin1String("OUTL")) {
        muestraModal(this);
        return;
    }
    // The window is not shown on this route, so its invoice button cannot be clicked and the
    // documents are attached here. If there are none, the user is told and the message still goes
    // on.
    if (OrigenTabla == QLatin1String("facturas"))
        anadeRelacionados(Relacionados::Facturas);
    // Checked after the invoice documents are added, so that they are covered too.
    if (!adjuntosPresentes())
        return;
    try {
        if (canal == QLatin1String("MAPI")) {
            mail::DesktopMail d;
            d.to = para_->currentText().trimmed();
            d.subject = asunto_->text();
            d.attachments = anexos_;
            mail::DesktopMailClient::open(d);
        } else {
            // Joining with a line feed undoes the split made in cuerpo, which gives back the HTML
            // as the editor produced it.
            const QString body = EmailConfigParams.EmailHTML ? cuerpo().join(QLatin1Char('\n')) : mensaje_->toPlainText();
            TMailOutlook::Execute(para_->currentText(), cc_->currentText(), cco_->currentText(), asunto_->text(),
                                  EmailConfigParams.EmailHTML, body, anexos_);
        }
    } catch (const mail::MailError& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error enviando el correo electrónico:") + kCrLf + e.message(), true);
    }
}

// Deletes the files listed in AdjuntosTemporales and throws one exception naming those that could
// not be removed. Files already gone are passed over, and one failure does not stop the rest.
void TfrmCorreoElectronico::EliminarAdjuntosTemporales()
{
    QStringList fallidos;
    for (const QString& f : AdjuntosTemporales)
        if (QFileInfo::exists(f) && !QFile::remove(f))
            fallidos.append(f);
    // Cleared before the throw, so a later call, such as the destructor's, does not try or report
    // the same files again.
    AdjuntosTemporales.clear();
    if (!fallidos.isEmpty())
        throw EVelmora(QStringLiteral("No se han podido eliminar: ") + fallidos.join(QStringLiteral(", ")));
}
