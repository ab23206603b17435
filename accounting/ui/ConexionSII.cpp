/*
 * Builds and runs the window that edits two stored settings, the test server and the CA file, and
 * imports client certificates into almacen_. The two halves are saved differently: Importa acts at
 * once on the store, while the settings wait in their boxes until accept checks and writes them.
 * The constructor reads the settings into servidorLeido_ and caLeido_, and accept compares against
 * these to decide what to write. refresca rebuilds the certificate list from the store, at opening
 * and after an import.
 */
#include "accounting/ui/ConexionSII.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"

using namespace Qt::StringLiterals;

namespace sii {

TfrmConexionSII::TfrmConexionSII(TAlmacenCertificados almacen, QWidget* parent) : QDialog(parent), almacen_(std::move(almacen))
{
    setObjectName(u"frmConexionSII"_s);
    setWindowTitle(u"Conexión con el SII"_s);
    const TSIIServidores porDefecto;

    auto* servidores = new QGroupBox(u"Servicio de la AEAT"_s, this);
    servidorPruebas = new QLineEdit(servidores);
    servidorPruebas->setObjectName(u"edtServidorPruebas"_s);
    // The default address is only a hint: the box itself stays empty, and accept lets an empty
    // server through without checking it as a URL.
    servidorPruebas->setPlaceholderText(porDefecto.pruebas);
    // A file's box with the button that picks it.
    const auto conBoton = [](QWidget* padre, const QString& nombre, QLineEdit*& caja, QPushButton*& boton) {
        // caja and boton are references to the window's members, so this call is what gives them a
        // value; neither may be used before it. The widgets belong to padre, and the row gets its
        // owner when the form layout takes it in.
        caja = new QLineEdit(padre);
        caja->setObjectName(nombre);
        boton = new QPushButton(u"..."_s, padre);
        boton->setFixedWidth(32);
        auto* fila = new QHBoxLayout;
        fila->addWidget(caja, 1);
        fila->addWidget(boton);
        return fila;
    };
    QHBoxLayout* filaCA = conBoton(servidores, u"edtCertificadosCA"_s, certificadosCA, elegirCA);
    certificadosCA->setPlaceholderText(u"Los del sistema"_s);
    auto* fs = new QFormLayout(servidores);
    fs->addRow(u"Servidor de pruebas:"_s, servidorPruebas);
    fs->addRow(u"Certificados CA:"_s, filaCA);

    auto* cajaAlmacen = new QGroupBox(u"Certificados de cliente"_s, this);
    certificados = new QListWidget(cajaAlmacen);
    certificados->setObjectName(u"lstCertificados"_s);
    certificados->setMaximumHeight(110);
    QHBoxLayout* filaFichero = conBoton(cajaAlmacen, u"edtFicheroCertificado"_s, fichero, elegirFichero);
    clave = new QLineEdit(cajaAlmacen);
    clave->setObjectName(u"edtClaveCertificado"_s);
    clave->setEchoMode(QLineEdit::Password);
    importar = new QPushButton(u"&Importar certificado"_s, cajaAlmacen);
    importar->setObjectName(u"btnImportar"_s);
    // Push buttons in a dialog are auto-default; without this, the import button would take over
    // the Enter key from aceptar while it has the focus.
    importar->setAutoDefault(false);
    auto* fa = new QFormLayout(cajaAlmacen);
    fa->addRow(certificados);
    fa->addRow(u"Fichero (.p12, .pfx):"_s, filaFichero);
    fa->addRow(u"Contraseña:"_s, clave);
    fa->addRow(QString(), importar);

    aceptar = new QPushButton(u"&Aceptar"_s, this);
    aceptar->setDefault(true);
    cancelar = new QPushButton(u"&Cancelar"_s, this);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* l = new QVBoxLayout(this);
    l->addWidget(servidores);
    l->addWidget(cajaAlmacen);
    l->addLayout(botones);
    resize(520, sizeHint().height());

    connect(elegirCA, &QPushButton::clicked, this, [this] {
        const QString f = Dialogos().openFileName(u"Certificados CA"_s, certificadosCA->text(), u"Certificados PEM (*.pem *.crt);;Todos (*)"_s);
        // A cancelled picker gives an empty name, and the path already in the box is then kept.
        if (!f.isEmpty()) certificadosCA->setText(f);
    });
    connect(elegirFichero, &QPushButton::clicked, this, [this] {
        const QString f = Dialogos().openFileName(u"Certificado de la empresa"_s, fichero->text(),
                                                  u"Certificados PKCS#12 (*.p12 *.pfx);;Todos (*)"_s);
        if (!f.isEmpty()) fichero->setText(f);
    });
    connect(importar, &QPushButton::clicked, this, &TfrmConexionSII::Importa);
    connect(aceptar, &QPushButton::clicked, this, &TfrmConexionSII::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The typed password does not outlive the window.
    connect(this, &QDialog::finished, clave, &QLineEdit::clear);

    // A failed read is reported but the window still opens. The value not read stays empty both in
    // its box and in its remembered copy, so accept does not write it unless the user types
    // something.
    try {
        servidorLeido_ = LeeConfiguracion(u"SII"_s, u"ServidorPruebas"_s).trimmed();
        caLeido_ = LeeConfiguracion(u"SII"_s, u"CertificadosCA"_s).trimmed();
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
    }
    servidorPruebas->setText(servidorLeido_);
    certificadosCA->setText(caLeido_);
    refresca();
}

void TfrmConexionSII::refresca()
{
    QStringList nombres;
    ListaCertificados(nombres, almacen_);
    // Sorted without regard to case, so that names differing in capitals do not fall into separate
    // groups.
    nombres.sort(Qt::CaseInsensitive);
    certificados->clear();
    certificados->addItems(nombres);
}

// Runs from the button, but the bool also lets a caller know the outcome. CertificadoImportado is
// assigned only when ImportaCertificado returns, so a failed attempt keeps the name of an earlier
// successful one.
bool TfrmConexionSII::Importa()
{
    if (fichero->text().trimmed().isEmpty()) {
        MensajeAviso(u"Indique el fichero del certificado de la empresa (.p12 o .pfx)."_s, true);
        fichero->setFocus();
        return false;
    }
    try {
        CertificadoImportado = ImportaCertificado(fichero->text().trimmed(), clave->text(), almacen_);
    } catch (const std::exception& e) {
        // The password is dropped after a failure too, while the file path stays, so a retry needs
        // only the password typed again.
        clave->clear();
        MensajeError(TextoExcepcion(e), true);
        clave->setFocus();
        return false;
    }
    clave->clear();
    fichero->clear();
    refresca();
    // MatchFixedString compares the whole text without regard to case. refresca must come first,
    // since the new entry is not in the list until then.
    const QList<QListWidgetItem*> i = certificados->findItems(CertificadoImportado, Qt::MatchFixedString);
    if (!i.isEmpty()) certificados->setCurrentItem(i.first());
    MensajeInformacion(u"Importado el certificado «%1». Queda elegido como certificado de la empresa."_s.arg(CertificadoImportado), true);
    return true;
}

// Both boxes are checked before either is written, so a wrong CA path does not leave a new server
// already stored.
void TfrmConexionSII::accept()
{
    const QString servidor = servidorPruebas->text().trimmed();
    if (!servidor.isEmpty()) {
        const QUrl url(servidor, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty() || !url.path(QUrl::FullyEncoded).remove(u'/').isEmpty()) {
            MensajeAviso(u"La dirección «%1» del servidor de pruebas no es válida: debe empezar por https:// seguido del servidor."_s
                             .arg(servidor),
                         true);
            servidorPruebas->setFocus();
            return;
        }
    }
    const QString ca = certificadosCA->text().trimmed();
    if (!ca.isEmpty() && !QFileInfo(ca).isFile()) {
        MensajeAviso(u"El fichero «%1» de «Certificados CA» no existe."_s.arg(QDir::toNativeSeparators(ca)), true);
        certificadosCA->setFocus();
        return;
    }
    try {
        // Only what changed is written: a settings file the user cannot write stays as it was.
        if (servidor != servidorLeido_) EscribeConfiguracion(u"SII"_s, u"ServidorPruebas"_s, servidor);
        if (ca != caLeido_) EscribeConfiguracion(u"SII"_s, u"CertificadosCA"_s, ca);
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
        return;
    }
    // Reached only when the writes needed have succeeded; after a failure the old copies remain
    // and a second try writes every value that still differs from them.
    servidorLeido_ = servidor;
    caLeido_ = ca;
    QDialog::accept();
}

QString MuestraConexionSII(QWidget* parent)
{
    TfrmConexionSII d(TAlmacenCertificados::DelUsuario(), parent);
    d.exec();
    // The result of exec is not consulted: an import has already changed the store, so its name is
    // returned even if the window was then cancelled.
    return d.CertificadoImportado;
}

} // namespace sii
